// Allocation failures of user aggregates: a failure injected at every
// allocation of a build step by step (creation, growth, markers, arc
// points, joining) leaves the step's aggregate as it was; the host's
// reallocation; the entries that answer zero.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "aggregate_fixture.h"
#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "draw/user_aggregates.h"
#include "failure_sweep.h"
#include "fixtures.h"
#include "routine_guard.h"

namespace zoltest {
namespace {

// --------------------------------------------------- allocation failures
//
// Each build makes aggregates of one kind step by step (creation, growth,
// markers, arc points, joining). A failure is injected at every allocation
// of the build in turn: the step that meets it answers out of memory and
// leaves its aggregate as it was (a join keeps what it made, and arc points
// handed over before the failure stay),
// the steps before it succeed, and releasing what was built empties the pool.

struct Objects {
  AggregateObject a, b, joined;
};

struct Step {
  const char* what;
  AggregateObject* target;  // null: the step may keep what it made before failing
  std::function<int32_t()> call;
};

struct Build {
  const char* name;
  std::function<std::vector<Step>(zolhost::DeviceHandle*, Objects&)> steps;
};

// What a failed step must not have changed.
struct Snapshot {
  void* aggregate = nullptr;
  int32_t count = 0, capacity = 0;
  void* elements = nullptr;
  std::vector<int> markers;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(AggregateObject* o) {
  Snapshot s;
  s.aggregate = o->aggregate;
  if (const UserAggregate* a = record_of(*o)) {
    s.count = a->count;
    s.capacity = a->capacity;
    s.elements = a->elements;
    s.markers = markers(a);
  }
  return s;
}

std::vector<Build> builds() {
  const auto& v = zolpdsvg::kUserAggregateVector;
  static const int16_t two_lines[] = {0, 0, 1, 1, 2, 2, 3, 3};
  return {
      {"points",
       [&v](zolhost::DeviceHandle* h, Objects& o) {
         return std::vector<Step>{
             {"build", &o.a, [h, &o] { return zolpdsvg::yugudbag(h, &o.a, 1, 0); }},
             {"point", &o.a, [&v, &o] { return v.yuguapnt(&o.a, 1, 1); }},
             {"point (grows)", &o.a, [&v, &o] { return v.yuguapnt(&o.a, 2, 2); }},
             {"end", &o.a, [&v, &o] { return v.yuguenda(&o.a); }},
             {"arc points (grow)", nullptr, [&v, &o] { return v.yuguaarc(&o.a, 0, 0, 10, 10, 0, 5760); }},
             {"build second", &o.b, [h, &o] { return zolpdsvg::yugudbag(h, &o.b, 2, 0); }},
             {"point", &o.b, [&v, &o] { return v.yuguapnt(&o.b, 3, 3); }},
             {"end", &o.b, [&v, &o] { return v.yuguenda(&o.b); }},
             {"point", &o.b, [&v, &o] { return v.yuguapnt(&o.b, 4, 4); }},
             {"join", nullptr, [h, &o] { return zolpdsvg::yugudjag(h, &o.joined, &o.a, &o.b); }},
         };
       }},
      {"lines",
       [&v](zolhost::DeviceHandle* h, Objects& o) {
         return std::vector<Step>{
             {"make", &o.a, [h, &o] { return zolpdsvg::yugudmag(h, &o.a, 1, 1, two_lines); }},
             {"line (grows)", &o.a, [&v, &o] { return v.yugualin(&o.a, 1, 2, 3, 4); }},
             {"line (grows)", &o.a, [&v, &o] { return v.yugualin(&o.a, 5, 6, 7, 8); }},
             {"make second", &o.b, [h, &o] { return zolpdsvg::yugudmag(h, &o.b, 2, 1, two_lines); }},
             {"join", nullptr, [h, &o] { return zolpdsvg::yugudjag(h, &o.joined, &o.a, &o.b); }},
         };
       }},
      {"boxes",
       [&v](zolhost::DeviceHandle* h, Objects& o) {
         return std::vector<Step>{
             {"build", &o.a, [h, &o] { return zolpdsvg::yugudbag(h, &o.a, 1, 2); }},
             {"box", &o.a, [&v, &o] { return v.yuguabox(&o.a, 1, 2, 3, 4); }},
             {"box (grows)", &o.a, [&v, &o] { return v.yuguabox(&o.a, 5, 6, 7, 8); }},
             {"build second", &o.b, [h, &o] { return zolpdsvg::yugudbag(h, &o.b, 1, 2); }},
             {"join", nullptr, [h, &o] { return zolpdsvg::yugudjag(h, &o.joined, &o.a, &o.b); }},
         };
       }},
      {"arcs",
       [&v](zolhost::DeviceHandle* h, Objects& o) {
         return std::vector<Step>{
             {"build", &o.a, [h, &o] { return zolpdsvg::yugudbag(h, &o.a, 1, 3); }},
             {"arc", &o.a, [&v, &o] { return v.yuguaarc(&o.a, 1, 2, 3, 4, 0, 90); }},
             {"arc (grows)", &o.a, [&v, &o] { return v.yuguaarc(&o.a, 5, 6, 7, 8, 0, 90); }},
             {"arc (grows)", &o.a, [&v, &o] { return v.yuguaarc(&o.a, 9, 9, 9, 9, 0, 90); }},
             {"build second", &o.b, [h, &o] { return zolpdsvg::yugudbag(h, &o.b, 3, 3); }},
             {"join", nullptr, [h, &o] { return zolpdsvg::yugudjag(h, &o.joined, &o.a, &o.b); }},
         };
       }},
  };
}

TEST_F(AggregateTest, AllocationFailureAtEveryStepOfABuild) {
  for (const Build& build : builds()) {
    SCOPED_TRACE(build.name);
    int64_t allocations = 0;
    {
      Objects o{holder(), holder(), holder()};
      const int64_t before = task().pool().allocations();
      for (const Step& step : build.steps(handle(), o)) ASSERT_EQ(step.call(), kOk) << step.what;
      allocations = task().pool().allocations() - before;
      release({&o.a, &o.b, &o.joined});
      ASSERT_TRUE(pools_empty());
    }
    ASSERT_GT(allocations, 3);
    for (zoltest::FailureSweep sweep(zoltest::FailureSweep::kAllocations, allocations); sweep.next();) {
      SCOPED_TRACE("allocation " + std::to_string(sweep.n()) + " of " + std::to_string(allocations) + " fails");
      Objects o{holder(), holder(), holder()};
      sweep.arm(task().pool());
      bool failed = false;
      for (const Step& step : build.steps(handle(), o)) {
        const Snapshot before = step.target != nullptr ? snapshot(step.target) : Snapshot{};
        const int32_t status = step.call();
        if (status == kOk) continue;
        failed = true;
        EXPECT_EQ(status, kOutOfMemory) << step.what;
        if (step.target != nullptr) {
          EXPECT_TRUE(snapshot(step.target) == before) << step.what << " changed";
        }
        break;
      }
      EXPECT_TRUE(failed);
      sweep.disarm();
      release({&o.a, &o.b, &o.joined});
      EXPECT_TRUE(pools_empty());
    }
  }
}

TEST_F(AggregateTest, HostReallocationCopiesAndKeepsTheOldBlockOnFailure) {
  zolhost::PoolObject* pool = env()->pool;
  auto* block = static_cast<uint8_t*>(zolpdsvg::vmalcp_handler(pool, 4, zolhost::kAllocZeroed));
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(i + 1);
  void* grown = nullptr;
  ASSERT_EQ(zolpdsvg::wmrealc(pool, block, int64_t{4}, &grown, int64_t{8}, 4), kOk);
  const auto* g = static_cast<const uint8_t*>(grown);
  EXPECT_EQ(std::vector<uint8_t>(g, g + 8), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(task().pool().live_blocks(), 1) << "the old block is released";

  void* untouched = &grown;
  task().pool().fail_allocation(1);
  EXPECT_EQ(zolpdsvg::wmrealc(pool, grown, int64_t{8}, &untouched, int64_t{16}, 4), kOutOfMemory);
  EXPECT_EQ(untouched, &grown) << "nothing stored";
  EXPECT_EQ(task().pool().block_size(grown), 8);

  // A block of another pool is refused, and counted as the host's fault:
  // the routine answers it (no exception crosses into the module) and
  // its error log names it.
  zolhost::Task other(&host(), "OTHER");
  const int64_t faults = zolhost::host_faults();
  EXPECT_EQ(zolpdsvg::wmrealc(other.env()->pool, grown, int64_t{8}, &untouched, int64_t{16}, 4), zolhost::kHostFault);
  EXPECT_EQ(host().foreign_releases(), 1);
  EXPECT_EQ(zolhost::host_faults(), faults + 1);
  ASSERT_FALSE(host().log().empty());
  EXPECT_EQ(host().log().back(),
            "ERROR: host routine wmrealc failed: zolhost: wmrealc of a block from another pool (OTHER)");
  EXPECT_EQ(untouched, &grown) << "nothing stored";
  zolpdsvg::free_block(pool, grown);
}

TEST_F(AggregateTest, UnusedEntriesAnswerZero) {
  EXPECT_EQ(zolpdsvg::yugudsim(), kOk);
  EXPECT_EQ(zolpdsvg::yugusime(), kOk);
}

}  // namespace
}  // namespace zoltest
