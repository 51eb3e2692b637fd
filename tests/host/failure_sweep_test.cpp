// The sweep that many tests use to refuse every allocation or write in turn
// must visit each one exactly once and stop after the run's last (or after
// as many attempts as it is told).
#include <gtest/gtest.h>

#include <vector>

#include "failure_sweep.h"
#include "fixtures.h"

namespace zoltest {
namespace {

class Sweep : public HostFixture {
 protected:
  // A run of three allocations from the task's pool: the positions that
  // were refused (1-based), all released again.
  std::vector<int> three_allocations() {
    std::vector<int> refused;
    std::vector<void*> blocks;
    for (int k = 1; k <= 3; ++k) {
      void* b = task().pool().allocate(16, zolhost::kAllocZeroed);
      if (b == nullptr) {
        refused.push_back(k);
      } else {
        blocks.push_back(b);
      }
    }
    for (void* b : blocks) task().pool().release(b);
    return refused;
  }
};

TEST_F(Sweep, RefusesEachAllocationOnceAndStopsAfterTheLast) {
  struct Case {
    const char* name;
    bool on_pool;
    int64_t last;
    int attempts;  // without `last`: up to the first refusal not reached
  };
  const Case cases[] = {{"any pool", false, 0, 4},
                        {"the task's pool", true, 0, 4},
                        {"two", false, 2, 2},
                        {"five", true, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> seen;
    for (FailureSweep sweep(FailureSweep::kAllocations, c.last); sweep.next();) {
      if (c.on_pool) {
        sweep.arm(task().pool());
      } else {
        sweep.arm(host());
      }
      const std::vector<int> refused = three_allocations();
      sweep.disarm();
      seen.push_back(sweep.n());
      if (sweep.n() <= 3) {
        EXPECT_TRUE(sweep.reached()) << sweep.n();
        EXPECT_EQ(refused, std::vector<int>{static_cast<int>(sweep.n())});
      } else {
        EXPECT_FALSE(sweep.reached());
        EXPECT_TRUE(refused.empty());
      }
    }
    EXPECT_EQ(static_cast<int>(seen.size()), c.attempts);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int64_t>(i) + 1);
    EXPECT_NE(task().pool().allocate(16, zolhost::kAllocZeroed), nullptr) << "a refusal outlived its attempt";
  }
  EXPECT_FALSE(host().allocation_failure_pending());
}

// A sweep left while armed (a failed assertion returns early) withdraws
// its refusal.
TEST_F(Sweep, LeavingTheLoopWithdrawsTheRefusal) {
  {
    FailureSweep sweep(FailureSweep::kAllocations);
    ASSERT_TRUE(sweep.next());
    sweep.arm(host());
  }
  EXPECT_FALSE(host().allocation_failure_pending());
  EXPECT_TRUE(three_allocations().empty());
}

}  // namespace
}  // namespace zoltest
