// The substitute host's core: formatter, recorder, pools, task exit, loader.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "fixtures.h"
#include "host_registry.h"
#include "host_tasks.h"
#include "loader.h"
#include "zolhost.h"

namespace {

using zolhost::host_format_args;

TEST(HostFormat, Directives) {
  struct Case { std::string got, want; };
  const Case cases[] = {
      {host_format_args("zolpdsvg:Geometry: %i, %i, %i, %i", 1, -2, 3, 4), "zolpdsvg:Geometry: 1, -2, 3, 4"},
      {host_format_args("%1i%2i%6i", 1, 4, 42), "1 4    42"},
      {host_format_args("&#x%-6x;", 0xE9), "&#xe9    ;"},
      {host_format_args("#%02X%02X%02X;", 0xFF, 0x0A, 0), "#FF0A00;"},
      {host_format_args("%1zCould not initialize PLOTR."), "Could not initialize PLOTR."},
      {host_format_args("[%t]", 3, "abcdef"), "[abc]"},
      {host_format_args("%s and %c", "this", 'x'), "this and x"},
      {host_format_args("100%%"), "100%"},
      {host_format_args("%q"), "%q"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

class HostCore : public zoltest::HostFixture {};

TEST_F(HostCore, MessagesComeFromTheCatalogue) {
  auto ypmlog = reinterpret_cast<zolhost::ypmlog_fn*>(host().service(zolhost::kService_ypmlog));
  ypmlog(664, 106, 4, 10, "/tmp/a.svg");
  ASSERT_EQ(host().messages().size(), 1u);
  EXPECT_EQ(host().messages()[0].component, 664);
  EXPECT_EQ(host().messages()[0].number, 106);
  EXPECT_EQ(host().messages()[0].text, "NOTE: 4 records were written to the file /tmp/a.svg.");
}

// Refused and counted: a checker knows the fault by the count, whatever
// the log holds.
TEST_F(HostCore, ReleasingIntoTheWrongPoolIsCaught) {
  zolhost::Task other(&host(), "OTHER");
  void* block = task().pool().allocate(16, zolhost::kAllocZeroed);
  host().add_log("ERROR: a block was released into pool X, which did not give it");
  EXPECT_EQ(host().foreign_releases(), 0) << "a log line is no fault";
  EXPECT_THROW(other.pool().release(block), std::logic_error);
  EXPECT_EQ(host().foreign_releases(), 1);
  EXPECT_THROW(other.pool().reallocate(block, 32), std::logic_error);
  EXPECT_EQ(host().foreign_releases(), 2);
  task().pool().release(block);
  EXPECT_EQ(host().foreign_releases(), 2) << "a release into the right pool is none";
  EXPECT_TRUE(pools_empty());
}

// A block given again after a release (of any size, the pool keeping small
// ones for reuse) is zero-filled, has its own size, and is counted live.
TEST_F(HostCore, BlocksGivenAgainAreZeroFilled) {
  zolhost::Pool& pool = task().pool();
  const int64_t live = pool.live_blocks();
  for (const int64_t size : {0, 1, 40, 41, 200, 960, 5000}) {
    SCOPED_TRACE(size);
    std::vector<void*> held;
    for (int i = 0; i < 3; ++i) {
      void* block = pool.allocate(size, zolhost::kAllocZeroed);
      ASSERT_NE(block, nullptr);
      std::memset(block, 0xAB, static_cast<size_t>(size));
      held.push_back(block);
    }
    EXPECT_EQ(pool.live_blocks(), live + 3);
    for (void* block : held) pool.release(block);
    EXPECT_EQ(pool.live_blocks(), live);
    for (const int64_t again : {size, size + 7}) {
      auto* block = static_cast<unsigned char*>(pool.allocate(again, zolhost::kAllocZeroed));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(pool.block_size(block), again);
      EXPECT_TRUE(pool.owns(block));
      for (int64_t k = 0; k < again; ++k) ASSERT_EQ(block[k], 0) << "byte " << k;
      pool.release(block);
    }
  }
  EXPECT_TRUE(pools_empty());
}

// A block given again at a released block's address has a serial of its
// own (what tells a device's next document from the one before); a block
// that is not a live one of the pool has none.
TEST_F(HostCore, EveryBlockGivenHasASerialOfItsOwn) {
  zolhost::Pool& pool = task().pool();
  zolhost::Pool& other = host().general_pool();
  void* first = pool.allocate(200, zolhost::kAllocZeroed);
  ASSERT_NE(first, nullptr);
  const uint64_t first_serial = pool.block_serial(first);
  EXPECT_NE(first_serial, 0u);
  EXPECT_EQ(other.block_serial(first), 0u);
  pool.release(first);
  void* again = pool.allocate(200, zolhost::kAllocZeroed);
  ASSERT_NE(again, nullptr);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(again, first) << "outside the address sanitizer the released block is given again";
#endif
  EXPECT_NE(pool.block_serial(again), 0u);
  EXPECT_NE(pool.block_serial(again), first_serial);
  void* grown = pool.reallocate(again, 400);
  EXPECT_GT(pool.block_serial(grown), first_serial);
  EXPECT_EQ(pool.block_serial(nullptr), 0u);
  pool.release(grown);
  EXPECT_TRUE(pools_empty());
}

TEST_F(HostCore, LeakChecksNameThePools) {
  void* block = task().pool().allocate(16, zolhost::kAllocZeroed);
  const auto result = pools_empty();
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("TASK=1"), std::string::npos);
  task().pool().release(block);
}

TEST_F(HostCore, TaskExitIsCaughtAtTheBoundary) {
  EXPECT_EQ(boundary([] { return 5; }), 5);
  EXPECT_FALSE(exited());
  EXPECT_EQ(boundary([]() -> int32_t { throw zolhost::TaskExit{-7}; }), -7);
  EXPECT_TRUE(exited());
}

TEST_F(HostCore, LoaderReportsAMissingModule) {
  zolhost::ModuleLoader loader;
  EXPECT_FALSE(loader.load(host(), "/nonexistent/libzolpdsvg.so"));
  EXPECT_NE(loader.error().find("/nonexistent/libzolpdsvg.so"), std::string::npos);
}

// Hosts share the standard service vector until one changes a slot: the
// change is that host's alone, and the module reads it through the anchor.
// Each host's registry starts as the default, whatever another host did to
// its own.
TEST_F(HostCore, ServicesAndRegistryAreEachHostsOwn) {
  const zolhost::ServiceSlot at = zolhost::kService_yxclose;
  void* standard = host().service(at);
  ASSERT_NE(standard, nullptr);
  int marker = 0;
  host().set_service(at, &marker);
  zolhost::registry(host()).set_text("CORE\\PRINTING", "DEFAULT PRINTER", "OTHER");
  EXPECT_EQ(host().anchor()->service_groups[at.group][at.slot], &marker);
  {
    zolhost::Host other;
    EXPECT_EQ(other.service(at), standard);
    EXPECT_EQ(other.anchor()->service_groups[at.group][at.slot], standard);
    const zolhost::Registry::Value* printer = zolhost::registry(other).value("CORE\\PRINTING", "DEFAULT PRINTER");
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->bytes, "SVG");
  }
  EXPECT_EQ(host().service(at), &marker);
  host().set_service(at, standard);
  zolhost::registry(host()).load_default();
  EXPECT_EQ(zolhost::registry(host()).value("CORE\\PRINTING", "DEFAULT PRINTER")->bytes, "SVG");
}

// A pool refuses a block larger than the host's limit, as a host with a
// memory limit does, and goes on giving smaller ones.
TEST_F(HostCore, APoolRefusesABlockBeyondTheLimit) {
  zolhost::Pool& pool = task().pool();
  EXPECT_EQ(pool.allocate(zolhost::Pool::kLargestBlock + 1, 0), nullptr);
  EXPECT_EQ(pool.allocate(int64_t{1} << 34, 0), nullptr);
  void* block = pool.allocate(64, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(pool.reallocate(block, zolhost::Pool::kLargestBlock + 1), nullptr);
  pool.release(block);
  EXPECT_TRUE(pools_empty());
}

TEST_F(HostCore, DeviceRecordLeadsBackToItself) {
  EXPECT_EQ(handle()->device_record, record());
  EXPECT_EQ(record()->env, env());
  EXPECT_EQ(record()->env->pool, task().pool().object());
  EXPECT_EQ(std::string(record()->device_name, record()->device_name_length), "SVG");
}

}  // namespace
