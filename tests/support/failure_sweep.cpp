#include "failure_sweep.h"

#include "host_files.h"
#include "zolhost.h"

namespace zoltest {

bool FailureSweep::next() {
  disarm();
  if (last_ > 0 ? n_ >= last_ : n_ > 0 && !reached_) return false;
  ++n_;
  reached_ = false;
  return true;
}

void FailureSweep::arm(zolhost::Host& host) {
  disarm();
  host_ = &host;
  if (what_ == kRecordWrites) {
    zolhost::fail_record_write(host, n_);
  } else {
    host.fail_any_allocation(n_);
  }
}

void FailureSweep::arm(zolhost::Pool& pool) {
  disarm();
  pool_ = &pool;
  pool.fail_allocation(n_);
}

void FailureSweep::disarm() {
  if (pool_ != nullptr) {
    reached_ = reached_ || !pool_->failure_pending();
    pool_->fail_allocation(0);
  } else if (host_ != nullptr && what_ == kRecordWrites) {
    reached_ = reached_ || !zolhost::record_write_failure_pending(*host_);
    zolhost::fail_record_write(*host_, 0);
  } else if (host_ != nullptr) {
    reached_ = reached_ || !host_->allocation_failure_pending();
    host_->fail_any_allocation(0);
  }
  host_ = nullptr;
  pool_ = nullptr;
}

}  // namespace zoltest
