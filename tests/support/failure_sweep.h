// Refuses a run's allocations or record writes one after another (the
// first, then the second, ...), the way a test proves that every failure is
// answered and leaves nothing behind:
//
//   for (FailureSweep sweep(FailureSweep::kAllocations); sweep.next();) {
//     ... set up ...
//     sweep.arm(host());  // the sweep's nth allocation from here is refused
//     const int32_t status = run();
//     sweep.disarm();
//     ... check the answer ...
//   }
//
// An attempt may also run in another process (a child that must not take
// the sweep down when it crashes): there `arm_host(host, what, n)` arms the
// child's host and `refusal_pending` tells afterwards whether the refusal
// was reached.
//
// `next` moves to the next n. With `last`, the sweep makes exactly `last`
// attempts (the body checks what each refusal did); without, it ends after
// the first attempt whose refusal was never reached (the run ended before
// its nth allocation or write, so no later one can be reached either). The
// body may also end it with `break`.
#pragma once

#include <cstdint>

namespace zolhost {
class Host;
class Pool;
}  // namespace zolhost

namespace zoltest {

class FailureSweep {
 public:
  enum What {
    kAllocations,   // allocations: of any pool of a host, or of one pool
    kRecordWrites,  // record writes to any file of a host
  };
  explicit FailureSweep(What what, int64_t last = 0) : what_(what), last_(last) {}
  ~FailureSweep() { disarm(); }
  FailureSweep(const FailureSweep&) = delete;
  FailureSweep& operator=(const FailureSweep&) = delete;

  // Moves to the next attempt; false when the sweep is over.
  bool next();
  // The attempt's number: its refusal is of the nth allocation or write.
  int64_t n() const { return n_; }
  // From here, the host refuses its nth allocation (in any pool) or record
  // write.
  void arm(zolhost::Host& host);
  // From here, the pool refuses its nth allocation.
  void arm(zolhost::Pool& pool);
  // Withdraws the refusal (`next` does too) and notes whether it was
  // reached. Call it while the host or pool armed is still there.
  void disarm();
  // Whether the attempt's refusal was reached.
  bool reached() const { return reached_; }

  // For an attempt run elsewhere: arms `host` to refuse its nth allocation
  // or record write from here, and tells whether that refusal is still to
  // come.
  static void arm_host(zolhost::Host& host, What what, int64_t n);
  static bool refusal_pending(zolhost::Host& host, What what);

 private:
  What what_;
  int64_t last_;
  int64_t n_ = 0;
  zolhost::Host* host_ = nullptr;  // armed on a host
  zolhost::Pool* pool_ = nullptr;  // or on a pool
  bool reached_ = true;
};

}  // namespace zoltest
