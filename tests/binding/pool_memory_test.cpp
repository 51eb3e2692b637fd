// Pool memory through the module's handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "binding/pool_memory.h"
#include "failure_sweep.h"
#include "fixtures.h"

namespace {

class PoolMemory : public zoltest::HostFixture {
 protected:
  void SetUp() override { mcn_main(host().anchor(), host().process_anchor()); }
  // The pool as the handlers take it. task().pool() is the host's side of the same pool, where the
  // tests set limits and read counts.
  zolhost::PoolObject* pool() { return env()->pool; }
};

// The handler returns null exactly when the pool refuses, for each of the
// first few allocations in turn.
TEST_F(PoolMemory, AllocationFailsExactlyWhenAsked) {
  for (zoltest::FailureSweep sweep(zoltest::FailureSweep::kAllocations, 4); sweep.next();) {
    const int nth = static_cast<int>(sweep.n());
    SCOPED_TRACE(nth);
    sweep.arm(task().pool());
    std::vector<void*> blocks;
    // Five allocations, one more than the sweep's bound of 4, so that success after a refusal is
    // checked too: with nth at 2, only the second may be null.
    for (int k = 1; k <= 5; ++k) {
      void* b = zolpdsvg::vmalcp_handler(pool(), 64, zolhost::kAllocZeroed);
      EXPECT_EQ(b == nullptr, k == nth) << "allocation " << k;
      if (b != nullptr) blocks.push_back(b);
    }
    for (void* b : blocks) zolpdsvg::vmfree_handler(pool(), b, 0, 4);
    EXPECT_TRUE(pools_empty());
  }
  EXPECT_TRUE(host().log().empty());  // the handler neither logs nor retries
}

TEST_F(PoolMemory, RecordsComeBackZeroFilledEvenAfterReuse) {
  for (int round = 0; round < 3; ++round) {
    auto* b = static_cast<uint8_t*>(zolpdsvg::vmalcp_handler(pool(), 4096, zolhost::kAllocZeroed));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
    // Dirties the whole block before it is freed, so that if the pool hands the same memory out
    // again, stale bytes show up in the next round.
    std::memset(b, 0x5A, 4096);
    zolpdsvg::vmfree_handler(pool(), b, 0, 4);
  }
}

TEST_F(PoolMemory, SizeZeroGivesADistinctBlock) {
  void* a = zolpdsvg::vmalcp_handler(pool(), 0, zolhost::kAllocZeroed);
  // The second block comes from the other handler, so both are held to the same rule. One shared
  // marker for empty blocks would fail the comparison and the count of 2.
  void* b = zolpdsvg::vmalloc_handler(pool(), 0, zolhost::kAllocZeroed);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(task().pool().live_blocks(), 2);
  zolpdsvg::free_block(pool(), a);
  zolpdsvg::free_block(pool(), b);
  EXPECT_TRUE(pools_empty());
}

TEST_F(PoolMemory, ByteBudgetRefusesTheAllocationThatWouldPassIt) {
  task().pool().set_byte_limit(100);
  void* a = zolpdsvg::vmalcp_handler(pool(), 60, zolhost::kAllocZeroed);
  EXPECT_NE(a, nullptr);
  // 60 + 41 = 101 would pass the limit of 100. The refused request is not charged, so the 40 that
  // follows brings the total to exactly 100 and is granted.
  EXPECT_EQ(zolpdsvg::vmalcp_handler(pool(), 41, zolhost::kAllocZeroed), nullptr);
  void* b = zolpdsvg::vmalcp_handler(pool(), 40, zolhost::kAllocZeroed);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(task().pool().live_bytes(), 100);
  zolpdsvg::free_block(pool(), a);
  zolpdsvg::free_block(pool(), b);
}

// A failure counted across every pool hits whichever pool allocates next.
TEST_F(PoolMemory, HostWideFailureCountsEveryPool) {
  // Counting runs over both pools: a is first, b from the general pool is second and refused, c is
  // third. A count kept per pool would have refused c, the second from its own pool.
  host().fail_any_allocation(2);
  void* a = zolpdsvg::vmalcp_handler(pool(), 8, zolhost::kAllocZeroed);
  void* b = zolpdsvg::vmalcp_handler(host().anchor()->general_pool, 8, zolhost::kAllocZeroed);
  void* c = zolpdsvg::vmalcp_handler(pool(), 8, zolhost::kAllocZeroed);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  zolpdsvg::free_block(pool(), a);
  zolpdsvg::free_block(pool(), c);
}

TEST_F(PoolMemory, NamedPoolsThroughTheKernelHandle) {
  const uint64_t attributes[3] = {0x8000000000000000ull, 0, 0};
  zolhost::KernelHandle* kernel = host().anchor()->kernel_handle;
  zolhost::PoolObject* named = kernel->create_pool(kernel, attributes, 0, "FTCACHE");
  ASSERT_NE(named, nullptr);
  void* b = named->named_allocate(named, 100, 0);
  ASSERT_NE(b, nullptr);
  // Reallocation may move the block, so the old pointer is overwritten and must not be used again.
  b = named->reallocate(named, b, 200, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(host().named_pools().size(), 1u);
  named->destroy(named);  // releases the pool with every block in it
  EXPECT_TRUE(host().named_pools().empty());
  EXPECT_TRUE(pools_empty());
}

TEST_F(PoolMemory, StringInitClearsTheRecordAndCallsTheObjectsRoutine) {
  struct Call {
    void* object;
    void* record;
    int32_t a;
    int32_t zero;
    uint32_t b;
  };
  // Static, because the routine below must capture nothing to convert to a plain function pointer,
  // and can still write to a static.
  static Call seen;
  alignas(8) uint8_t object[160] = {};
  auto routine = +[](void* o, void* r, int32_t a, int32_t z, uint32_t b) -> int32_t {
    seen = {o, r, a, z, b};
    return 99;
  };
  // The routine's address fills the object's last eight bytes, 152 to 159, where StringInit looks
  // for it.
  std::memcpy(object + 152, &routine, sizeof routine);
  alignas(8) uint8_t record[56];
  // Filled with ones so that bytes StringInit clears can be told from those it leaves.
  std::memset(record, 0xFF, sizeof record);
  // The routine returns 99 but the result is 0, so the routine's own status is not passed on.
  EXPECT_EQ(zolpdsvg::StringInit(object, -7, 0xFFFFFFF0u, record), 0);
  for (int off : {40, 44, 48}) {
    int32_t v;
    std::memcpy(&v, record + off, 4);
    EXPECT_EQ(v, 0) << off;
  }
  // The three cleared fields cover bytes 40 to 51; the neighbours on both sides, 39 and 52, must
  // keep their fill.
  EXPECT_EQ(record[39], 0xFF);
  EXPECT_EQ(record[52], 0xFF);
  EXPECT_EQ(seen.object, object);
  // StringInit takes the record last but hands it on second, and puts a 0 of its own between the
  // two numbers.
  EXPECT_EQ(seen.record, record);
  EXPECT_EQ(seen.a, -7);
  EXPECT_EQ(seen.zero, 0);
  EXPECT_EQ(seen.b, 0xFFFFFFF0u);
}

}  // namespace
