/*
 * Counts attempts and arms the nth refusal on one host or pool at a time. Both `arm` and `next`
 * disarm first, so no earlier refusal lingers.
 */
#include "failure_sweep.h"

#include "host_files.h"
#include "zolhost.h"

namespace zoltest {

bool FailureSweep::next() {
  disarm();
  // With last_ 3, n_ runs 1, 2, 3 and the fourth call returns false; without it, n_ > 0 lets the
  // first attempt start.
  if (last_ > 0 ? n_ >= last_ : n_ > 0 && !reached_) return false;
  ++n_;
  reached_ = false;
  return true;
}

void FailureSweep::arm(zolhost::Host& host) {
  disarm();
  host_ = &host;
  arm_host(host, what_, n_);
}

void FailureSweep::arm_host(zolhost::Host& host, What what, int64_t n) {
  if (what == kRecordWrites) {
    zolhost::fail_record_write(host, n);
  } else {
    host.fail_any_allocation(n);
  }
}

bool FailureSweep::refusal_pending(zolhost::Host& host, What what) {
  return what == kRecordWrites ? zolhost::record_write_failure_pending(host) : host.allocation_failure_pending();
}

void FailureSweep::arm(zolhost::Pool& pool) {
  disarm();
  pool_ = &pool;
  pool.fail_allocation(n_);
}

void FailureSweep::disarm() {
  if (pool_ != nullptr) {
    // Asked before the 0 below withdraws the refusal; the "or" keeps a hit from an earlier arming
    // in the same attempt.
    reached_ = reached_ || !pool_->failure_pending();
    pool_->fail_allocation(0);
  } else if (host_ != nullptr) {
    reached_ = reached_ || !refusal_pending(*host_, what_);
    arm_host(*host_, what_, 0);
  }
  host_ = nullptr;
  pool_ = nullptr;
}

}  // namespace zoltest
