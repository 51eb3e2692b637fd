// The shared graphics options block: found or created under its token,
// cached in the control record, released by its clean-up; and the
// substitution library record.
#include <cstring>
#include <string>
#include <vector>

#include "binding/graphics_blocks.h"
#include "graphics_fixture.h"

namespace zoltest {
namespace {

using namespace zolhost;
using zolpdsvg::getgzcom;
using zolpdsvg::ggxget;

class ControlBlocksTest : public GraphicsFixture {
 protected:
  // The slot named "__GCB_GOPTIONS" on the root anchor, or -1.
  int32_t options_slot() {
    int32_t slot = -1;
    ControlBlockAnchor* owner = nullptr;
    return blocks().find(blocks().root(), kTokenGraphicsOptions, &slot, &owner) == kOk ? slot : -1;
  }
  int64_t root_blocks() { return blocks().pool(blocks().root())->live_blocks(); }
};

// A value the defaults put at an offset, as bytes.
struct DefaultBytes {
  uint16_t offset;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> i16(int16_t v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)}; }
std::vector<uint8_t> i32(int32_t v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
std::vector<uint8_t> f64(double v) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST_F(ControlBlocksTest, OptionsBlockIsCreatedOnceCachedAndReleasedByItsCleanUp) {
  LookupSpy::install(host());
  GraphicsOptions* block = getgzcom(0);
  ASSERT_NE(block, nullptr);

  // Named on the default anchor's parent, held in that anchor's pool, cached.
  const int32_t slot = options_slot();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(blocks().record(blocks().root(), slot), block);
  EXPECT_EQ(blocks().plotr()->options, block);
  EXPECT_EQ(block->anchor, blocks().root());
  EXPECT_EQ(root_blocks(), 1);
  EXPECT_EQ(blocks().registrations(), 1u);

  // Its defaults.
  const DefaultBytes expected[] = {
      {0x000, i16(1)},
      {0x018, f64(-1.0)},
      {0x050, f64(-1.0)},
      {0x058, f64(0.0625)},
      {0x060, f64(-0.0625)},
      {0x107, {0x00}},  // just before the blank range
      {0x108, text("        ")},
      {0x110, text("        ")},  // the device name
      {0x148, text("        ")},
      {0x150, text("8.00    ")},
      {0x159, {10, 1, 13, 5}},
      {0x180, text("DEFAULT ")},
      {0x1A0, text("DEFAULT ")},
      {0x1C0, text("LOCAL   ZOLWTR  ")},
      {0x1E8, text("WORK    ")},
      {0x1F0, {0x00}},  // after the last text
      {0x210, i16(-1)},
      {0x228, i16(-1)},
      {0x22A, i16(1200)},
      {0x238, i16(2)},
      {0x23A, i16(-1)},
      {0x23C, i16(4)},
      {0x254, i16(3)},
      {0x25A, i16(20)},
      {0x266, i16(3)},
      {0x272, i16(3)},
      {0x2CE, {0x4A}},
      {0x2D0, {0x27, 0x88}},
      {0x2D3, text("    NG")},
      {0x966, i16(0)},
      {0x120A, i16(1)},
      {0x1214, i16(1)},
      {0x1640, i32(1)},
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(block);
  for (const DefaultBytes& d : expected)
    EXPECT_EQ(std::vector<uint8_t>(bytes + d.offset, bytes + d.offset + d.bytes.size()), d.bytes)
        << "offset 0x" << std::hex << d.offset;
  EXPECT_EQ(block->page_flags & kCopyPageDescription, kCopyPageDescription);
  EXPECT_EQ(block->transparency, 0);

  // Found again in the cache, with no look-up of the options token.
  LookupSpy::names.clear();
  EXPECT_EQ(getgzcom(0), block);
  EXPECT_EQ(LookupSpy::names, std::vector<std::string>{kTokenPlotr});
  EXPECT_EQ(root_blocks(), 1);

  // The host releases the slot: the clean-up frees the block and the cache.
  EXPECT_EQ(host().run_cleanups(), 1);
  EXPECT_EQ(blocks().plotr()->options, nullptr);
  EXPECT_EQ(options_slot(), -1);
  EXPECT_TRUE(nothing_held());

  // The next call makes a new block under the token again.
  LookupSpy::names.clear();
  GraphicsOptions* again = getgzcom(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(LookupSpy::names, (std::vector<std::string>{kTokenPlotr, kTokenGraphicsOptions}));
  EXPECT_EQ(blocks().plotr()->options, again);
  EXPECT_EQ(host().run_cleanups(), 1);
  EXPECT_TRUE(nothing_held());
}

TEST_F(ControlBlocksTest, CleanUpReleasesOwnedBuffersAndEveryCacheOfTheBlock) {
  GsublibRecord* gsublib = blocks().install_gsublib(kTokenGcbGsublib);
  GraphicsOptions* block = getgzcom(0);
  ASSERT_NE(block, nullptr);
  gsublib->options = block;  // as the options reader links it

  // Owned buffers come from the pool the host names for them.
  Pool& heap = host().general_pool();
  void* GraphicsOptions::*const owned[] = {&GraphicsOptions::list,       &GraphicsOptions::buffer_090,
                                           &GraphicsOptions::buffer_0a8, &GraphicsOptions::buffer_980,
                                           &GraphicsOptions::buffer_9c0, &GraphicsOptions::buffer_df0};
  for (auto field : owned) block->*field = heap.allocate(16, kAllocZeroed);
  block->text = static_cast<char*>(heap.allocate(6, kAllocZeroed));
  ASSERT_EQ(heap.live_blocks(), 7);

  EXPECT_EQ(host().run_cleanups(), 1);
  EXPECT_EQ(heap.live_blocks(), 0);
  EXPECT_EQ(blocks().plotr()->options, nullptr);
  EXPECT_EQ(gsublib->options, nullptr);
  EXPECT_TRUE(nothing_held());
}

// The control record may live above the anchor that holds the options
// block. The clean-up must free the block of its own slot (not the record
// of the same slot number on the control record's anchor) and still clear
// the cache.
TEST_F(ControlBlocksTest, CleanUpFreesOnlyItsOwnSlotWhenTheControlRecordLivesHigher) {
  ControlBlockAnchor* middle = blocks().create_anchor(blocks().root(), "CBMIDDLE");
  blocks().default_anchor()->parent = middle;
  blocks().remove_name(blocks().default_anchor(), kTokenPlotr);
  GraphicsControlRecord high{};
  const int32_t plotr_slot = blocks().name_record(blocks().root(), kTokenPlotr, &high);

  GraphicsOptions* block = getgzcom(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(high.options, block);
  EXPECT_EQ(block->anchor, middle);
  int32_t slot = -1;
  ControlBlockAnchor* owner = nullptr;
  ASSERT_EQ(blocks().find(middle, kTokenGraphicsOptions, &slot, &owner), kOk);
  ASSERT_EQ(slot, plotr_slot);  // the same slot number on two anchors

  EXPECT_EQ(host().run_cleanups(), 1);
  EXPECT_EQ(high.options, nullptr);
  EXPECT_EQ(blocks().record(blocks().root(), plotr_slot), &high);
  EXPECT_TRUE(nothing_held());
}

// What the host can fail, and what getgzcom then leaves behind.
struct CreationFailure {
  const char* name;
  ServiceSlot service;  // replaced by a failing routine (group -1: none)
  bool remove_plotr;
  const char* log_line;  // expected in the host log, or null
};

int32_t fail_ggcbini(ControlBlockAnchor**, int32_t) { return kNotProvided; }
int32_t fail_vir2g(void*, int64_t*, ControlBlockAnchor*, void*) { return kNotProvided; }
int32_t fail_wtrscrt(ControlBlockAnchor*, int32_t*, int32_t, int64_t) { return kNotProvided; }

void* failing_routine(ServiceSlot at) {
  if (at.group == kService_ggcbini.group && at.slot == kService_ggcbini.slot)
    return reinterpret_cast<void*>(&fail_ggcbini);
  if (at.group == kService_vir2g.group && at.slot == kService_vir2g.slot) return reinterpret_cast<void*>(&fail_vir2g);
  return reinterpret_cast<void*>(&fail_wtrscrt);
}

TEST_F(ControlBlocksTest, CreationFailuresGiveNullAndAllocateNothing) {
  const CreationFailure cases[] = {
      {"control block not prepared", kService_ggcbini, false, "Could not initialize PLOTR."},
      {"no control record", {-1, -1}, true, nullptr},
      {"registration refused", kService_vir2g, false, nullptr},
      {"slot refused", kService_wtrscrt, false, nullptr},
  };
  for (const CreationFailure& c : cases) {
    SCOPED_TRACE(c.name);
    Host fresh;
    ::mcn_main(fresh.anchor(), fresh.process_anchor());
    if (c.service.group >= 0) fresh.set_service(c.service, failing_routine(c.service));
    if (c.remove_plotr) fresh.control_blocks().remove_name(fresh.control_blocks().default_anchor(), kTokenPlotr);

    EXPECT_EQ(getgzcom(0), nullptr);
    EXPECT_EQ(fresh.control_blocks().plotr()->options, nullptr);
    EXPECT_TRUE(fresh.control_blocks().pools_with_blocks().empty());
    int32_t slot = -1;
    EXPECT_NE(fresh.control_blocks().find(fresh.control_blocks().root(), kTokenGraphicsOptions, &slot, nullptr), kOk);
    bool logged = false;
    for (const std::string& line : fresh.log()) logged |= c.log_line != nullptr && line == c.log_line;
    EXPECT_EQ(logged, c.log_line != nullptr);
  }
  ::mcn_main(host().anchor(), host().process_anchor());
}

// Out of memory for the block leaves a named, empty slot; nothing is
// cached, and the next call fills that slot.
TEST_F(ControlBlocksTest, OutOfMemoryIsNotCachedAndTheEmptySlotIsFilledLater) {
  blocks().pool(blocks().root())->fail_allocation(1);
  EXPECT_EQ(getgzcom(0), nullptr);
  ASSERT_FALSE(host().messages().empty());
  EXPECT_EQ(host().messages().back().text, "ERROR: Out of memory.");
  EXPECT_EQ(blocks().plotr()->options, nullptr);
  const int32_t slot = options_slot();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(blocks().record(blocks().root(), slot), nullptr);

  GraphicsOptions* block = getgzcom(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(options_slot(), slot);
  EXPECT_EQ(blocks().record(blocks().root(), slot), block);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(block) + 0x150, "8.00    ", 8), 0);
  EXPECT_EQ(blocks().registrations(), 1u);

  EXPECT_EQ(host().run_cleanups(), 1);
  EXPECT_EQ(blocks().plotr()->options, nullptr);
  EXPECT_TRUE(nothing_held());
}

TEST_F(ControlBlocksTest, SubstitutionLibraryOfTheOutputDeliveryTakesPrecedence) {
  struct Case {
    const char* name;
    bool qdr;
    bool gcb;
    bool qdr_empty;
    int expected;  // 0 none, 1 the output-delivery record, 2 the graphics one
  };
  const Case cases[] = {
      {"neither", false, false, false, 0},
      {"graphics only", false, true, false, 2},
      {"output delivery only", true, false, false, 1},
      {"both", true, true, false, 1},
      {"both, output delivery slot empty", true, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host fresh;
    ::mcn_main(fresh.anchor(), fresh.process_anchor());
    ControlBlocks& cb = fresh.control_blocks();
    GsublibRecord* qdr = c.qdr ? cb.install_gsublib(kTokenQdrGsublib) : nullptr;
    GsublibRecord* gcb = c.gcb ? cb.install_gsublib(kTokenGcbGsublib) : nullptr;
    if (c.qdr_empty) {
      int32_t slot = -1;
      ASSERT_EQ(cb.find(cb.default_anchor(), kTokenQdrGsublib, &slot, nullptr), kOk);
      cb.set_record(cb.default_anchor(), slot, nullptr);
    }
    GsublibRecord* const expected[] = {nullptr, qdr, gcb};
    EXPECT_EQ(ggxget(nullptr), expected[c.expected]);
    EXPECT_EQ(ggxget(cb.default_anchor()), expected[c.expected]);
    if (GsublibRecord* found = ggxget(nullptr)) {
      EXPECT_NE(found->picture, nullptr);
    }
  }
  ::mcn_main(host().anchor(), host().process_anchor());
}

}  // namespace
}  // namespace zoltest
