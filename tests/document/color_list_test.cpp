// The colour list: defaults, load, query, modify, release, list and free,
// with handles, value texts, chains and pool accounting.
#include <string>
#include <vector>

#include "binding/entries.h"
#include "case_names.h"
#include "document_fixture.h"
#include "failure_sweep.h"

namespace zoltest {
namespace {

using zolhost::ColorItem;
using zolhost::RgbValue;
using zolpdsvg::ColorRecord;

constexpr uint8_t kShared = zolhost::kColorShared;
constexpr uint8_t kPrivate = zolhost::kColorPrivate;

// The handle of -1 and the changed mark of 0xEE are values a successful load overwrites, so a test
// can see whether a call reached the item at all.
ColorItem item(uint16_t r, uint16_t g, uint16_t b, uint8_t list = kShared, int64_t handle = -1) {
  ColorItem i{};
  i.handle = handle;
  i.red = r;
  i.green = g;
  i.blue = b;
  i.list = list;
  i.changed = 0xEE;
  return i;
}

// Every test starts with a document on a colour device that already holds the two default colours.
// A test that needs a monochrome device calls release() and then open(0).
class ColorListTest : public DocumentFixture {
 protected:
  void SetUp() override { open(1); }

  // A new document on a colour (1) or monochrome (0) device.
  void open(int16_t color_device) {
    // The device kind is set before the document and its default colours are made, so that both
    // are built for it.
    record()->color_device = color_device;
    open_document(kDirect);
    make_colors();
  }

  ColorRecord* color(int64_t handle) { return color_record(handle); }
  std::string text(int64_t handle) { return std::string(color(handle)->value_text, 8); }
  // The items are not const because the call writes each handle and changed mark back into them.
  int32_t load(std::vector<ColorItem>& items) {
    return zolpdsvg::yugdlcl(handle(), items.data(), static_cast<int32_t>(items.size()));
  }
  int32_t load1(ColorItem& i) { return zolpdsvg::yugdlcl(handle(), &i, 1); }
  void release1(int64_t h) {
    // Only the handle picks the colour to release; the zero components are filler.
    ColorItem i = item(0, 0, 0, kShared, h);
    zolpdsvg::yugdrcl(handle(), &i, 1);
  }
  // A query result of 0 counts as held. This works only with a document attached, since without
  // one the query returns 0 for a handle as well and leaves rgb alone.
  bool held(int64_t h) {
    uint16_t rgb[3] = {};
    return zolpdsvg::yugdqcl(handle(), h, rgb) == 0;
  }
  // The chain from its head, as handles.
  static std::vector<int64_t> chain(const ColorRecord* head) {
    std::vector<int64_t> handles;
    const ColorRecord* previous = nullptr;
    for (const ColorRecord* r = head; r != nullptr; previous = r, r = r->next) {
      EXPECT_EQ(r->prev, previous) << "broken back link at handle " << r->handle;
      handles.push_back(r->handle);
    }
    return handles;
  }
  // The call allocates the array and the caller gives it back through yugdfrg, so the values are
  // copied out first. Only the shared chain is listed, in chain order.
  std::vector<std::vector<uint16_t>> listed() {
    RgbValue* values = nullptr;
    int32_t count = -1;
    EXPECT_EQ(zolpdsvg::yugdlrg(handle(), &values, &count), 0);
    std::vector<std::vector<uint16_t>> out;
    for (int32_t i = 0; i < count; ++i) out.push_back({values[i].red, values[i].green, values[i].blue});
    zolpdsvg::yugdfrg(handle(), values);
    return out;
  }
  // Tests take this count before an action and compare it afterwards; a loaded colour accounts for
  // two blocks, its record and its node.
  int64_t blocks() { return task().pool().live_blocks(); }
};

// ---------------------------------------------------------------- defaults

TEST_F(ColorListTest, DefaultsOnAColourAndAMonochromeDevice) {
  for (int16_t device : {1, 0}) {
    SCOPED_TRACE(device != 0 ? "colour" : "monochrome");
    // SetUp has already opened the colour document, so only the monochrome pass needs a new one.
    if (device == 0) {
      release();
      open(0);
    }
    EXPECT_EQ(W->pen.background, 0);
    EXPECT_EQ(W->pen.foreground, 1);
    EXPECT_EQ(chain(block()->colors), (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(block()->unshared_colors, nullptr);
    for (int64_t h : {0, 1}) {
      const ColorRecord* r = color(h);
      EXPECT_EQ(std::string(r->kind, 8), h == 0 ? "BACKGRND" : "FOREGRND");
      EXPECT_EQ(std::string(r->request_tag, 8), "Request ");
      EXPECT_EQ(std::string(r->actual_tag, 8), "Actual  ");
      EXPECT_EQ(std::string(r->value_tag, 8), "SVG_CDEF");
      EXPECT_EQ(std::string(r->value_text, 32), std::string(h == 0 ? "#FFFFFF;" : "#000000;") + std::string(24, ' '));
      EXPECT_EQ(r->value_length, 9);
      // A use count of -1 marks a default colour, which loads do not count up and releases do not
      // remove.
      EXPECT_EQ(r->use_count, -1);
      EXPECT_EQ(r->handle, h);
    }
    EXPECT_EQ(std::string(W->pen.color_value, 8), "#000000;");
    EXPECT_EQ(W->pen.color, 1);
    uint16_t rgb[3] = {};
    EXPECT_EQ(zolpdsvg::yugdqcl(handle(), 0, rgb), 0);
    // The AND of the three components is 0xFFFF only if each of them is, so one check covers
    // white.
    EXPECT_EQ(rgb[0] & rgb[1] & rgb[2], 0xFFFF);
    EXPECT_EQ(listed(), (std::vector<std::vector<uint16_t>>{{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}}));
  }
}

// ------------------------------------------------------------------- load

struct LoadCase {
  std::string name;
  int16_t color_device;
  ColorItem request;
  int64_t handle;
  uint8_t changed;
  std::string text;
  std::vector<uint16_t> actual;
};

// The text takes the high byte of each 16-bit component without rounding, so 0x0AFF becomes 0A and
// 0x00FF becomes 00, while actual keeps all 16 bits. A private black does not reuse the default.
// On the monochrome device only exact white stays white; even 0xFFFE in one component turns the
// colour black.
const LoadCase kLoads[] = {
    {"white", 1, item(0xFFFF, 0xFFFF, 0xFFFF), 0, 0, "#FFFFFF;", {0xFFFF, 0xFFFF, 0xFFFF}},
    {"black", 1, item(0, 0, 0), 1, 0, "#000000;", {0, 0, 0}},
    {"a colour", 1, item(0x1234, 0x5678, 0x9ABC), 2, 0, "#12569A;", {0x1234, 0x5678, 0x9ABC}},
    {"small components", 1, item(0x0500, 0x0AFF, 0x00FF), 2, 0, "#050A00;", {0x0500, 0x0AFF, 0x00FF}},
    {"private black", 1, item(0, 0, 0, kPrivate), 2, 0, "#000000;", {0, 0, 0}},
    {"monochrome grey", 0, item(0x8000, 0x8000, 0x8000), 2, 1, "#000000;", {0, 0, 0}},
    {"monochrome white", 0, item(0xFFFF, 0xFFFF, 0xFFFF, kPrivate), 2, 0, "#FFFFFF;", {0xFFFF, 0xFFFF, 0xFFFF}},
    {"monochrome near white", 0, item(0xFFFF, 0xFFFF, 0xFFFE), 2, 1, "#000000;", {0, 0, 0}},
};

TEST_F(ColorListTest, LoadOneColour) {
  for (const LoadCase& c : kLoads) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case restarts the handles, which is what makes 2 the expected
    // number for each new colour.
    release();
    open(c.color_device);
    ColorItem i = c.request;
    ASSERT_EQ(load1(i), 0);
    EXPECT_EQ(i.handle, c.handle);
    EXPECT_EQ(i.changed, c.changed);
    EXPECT_EQ(text(i.handle), c.text);
    const ColorRecord* r = color(i.handle);
    EXPECT_EQ(std::vector<uint16_t>(r->actual, r->actual + 3), c.actual);
    EXPECT_EQ(std::vector<uint16_t>(r->requested, r->requested + 3),
              (std::vector<uint16_t>{c.request.red, c.request.green, c.request.blue}));
    uint16_t rgb[3] = {};
    EXPECT_EQ(zolpdsvg::yugdqcl(handle(), i.handle, rgb), 0);
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 3), c.actual);
    if (i.handle > 1) {
      EXPECT_EQ(std::string(r->kind, 8), c.color_device != 0 ? "RGB_CLR " : "MONOTONE");
      EXPECT_EQ(r->value_length, 9);
      EXPECT_EQ(std::string(r->value_tag, 8), "SVG_CDEF");
      // Shared colours count their loads from 1, while a private one has a single owner and stays
      // at 0.
      EXPECT_EQ(r->use_count, c.request.list == kPrivate ? 0 : 1);
    } else {
      EXPECT_EQ(color(i.handle)->use_count, -1);
    }
  }
}

TEST_F(ColorListTest, SharedColoursAreReusedAndPrivateOnesNever) {
  // All five items go through one call, so the third must already find the colour the first one
  // made. The private items in between have the same values but must neither be found nor find
  // anything.
  std::vector<ColorItem> items = {item(0x1000, 0x2000, 0x3000), item(0x1000, 0x2000, 0x3000, kPrivate),
                                  item(0x1000, 0x2000, 0x3000), item(0x1000, 0x2000, 0x3000, kPrivate),
                                  item(0x4000, 0x4000, 0x4000, 2)};
  ASSERT_EQ(load(items), 0);
  EXPECT_EQ(items[0].handle, 2);
  EXPECT_EQ(items[1].handle, 3);
  EXPECT_EQ(items[2].handle, 2);
  EXPECT_EQ(items[3].handle, 4);
  EXPECT_EQ(items[4].handle, 5);  // any list value but 1 is shared
  for (const ColorItem& i : items) EXPECT_EQ(i.changed, 0) << row_of(items, i);
  EXPECT_EQ(color(2)->use_count, 2);
  EXPECT_EQ(color(3)->use_count, 0);
  EXPECT_EQ(chain(block()->colors), (std::vector<int64_t>{5, 2, 1, 0}));
  EXPECT_EQ(chain(block()->unshared_colors), (std::vector<int64_t>{4, 3}));
  // The two private colours are missing from the listing, which holds just the four records of the
  // shared chain.
  EXPECT_EQ(listed(), (std::vector<std::vector<uint16_t>>{
                          {0x4000, 0x4000, 0x4000}, {0x1000, 0x2000, 0x3000}, {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}}));
}

// A second shared load of a colour the monochrome device shows as black
// finds it by its requested values.
TEST_F(ColorListTest, MonochromeReuseReportsNoChange) {
  release();
  open(0);
  ColorItem first = item(0x2000, 0x4000, 0x6000);
  ColorItem second = first;
  ASSERT_EQ(load1(first), 0);
  ASSERT_EQ(load1(second), 0);
  EXPECT_EQ(first.handle, second.handle);
  // The mark is set only by the load that creates the colour; the second gets the same black but
  // reports no change.
  EXPECT_EQ(first.changed, 1);
  EXPECT_EQ(second.changed, 0);
}

// ----------------------------------------------------------------- release

TEST_F(ColorListTest, ReleaseCountsLoadsDown) {
  ColorItem a = item(0x1000, 0x1000, 0x1000);
  ColorItem b = a;
  ColorItem p = item(0x1000, 0x1000, 0x1000, kPrivate);
  ASSERT_EQ(load1(a), 0);
  ASSERT_EQ(load1(b), 0);
  ASSERT_EQ(load1(p), 0);
  // Two loads share this handle, so the first release only lowers the count and the second removes
  // the colour. The private one has the same values but goes by its own handle, at its first
  // release.
  release1(a.handle);
  EXPECT_TRUE(held(a.handle));
  EXPECT_EQ(color(a.handle)->use_count, 1);
  release1(a.handle);
  EXPECT_FALSE(held(a.handle));
  release1(p.handle);
  EXPECT_FALSE(held(p.handle));
  EXPECT_EQ(chain(block()->colors), (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(block()->unshared_colors, nullptr);
  // Defaults and unknown handles stay as they are.
  for (int64_t h : {0, 1, 99, -1}) release1(h);
  EXPECT_TRUE(held(0));
  EXPECT_TRUE(held(1));
  EXPECT_EQ(color(0)->use_count, -1);
  // The sevens show that a query for an unknown handle returns its error without writing to rgb.
  uint16_t rgb[3] = {7, 7, 7};
  EXPECT_EQ(zolpdsvg::yugdqcl(handle(), 99, rgb), zolhost::kUnknownColor);
  EXPECT_EQ(rgb[0], 7);
}

TEST_F(ColorListTest, ReleasingTheCurrentColourOrTheBackground) {
  ColorItem a = item(0x1200, 0x3400, 0x5600);
  ColorItem bg = item(0xAA00, 0xBB00, 0xCC00);
  ASSERT_EQ(load1(a), 0);
  ASSERT_EQ(load1(bg), 0);
  // svg_color moves only the pen, so the matching status fields are set by hand. Both must name
  // the released colours for the fallbacks below to be seen.
  zolpdsvg::svg_color(W, a.handle);
  record()->status.color = a.handle;
  record()->status.background = bg.handle;
  // A path drawn in the colour and still waiting for its style.
  W->element.path_open = 1;
  W->pen.line_width = 1;
  zolpdsvg::svg_append(W, "<path d=\"M0 0L5 5");
  // The waiting path has to get its style before the pen falls back to the foreground. Otherwise
  // it would be drawn in black instead of #123456, the high bytes of the released colour.
  release1(a.handle);
  EXPECT_EQ(record()->status.color, W->pen.foreground);
  EXPECT_EQ(W->pen.color, W->pen.foreground);
  EXPECT_EQ(std::string(W->pen.color_value, 8), "#000000;");
  const std::string path = written();
  EXPECT_NE(path.find("stroke: #123456"), std::string::npos) << path;
  release1(bg.handle);
  EXPECT_EQ(record()->status.background, W->pen.background);
  EXPECT_EQ(record()->status.color, W->pen.foreground);
  const std::string text = end_document();
  EXPECT_SVG_SOUND("<svg>" + text.substr(0, text.size() - 10) + "</svg>");
}

TEST_F(ColorListTest, StickyStatusKeepsTheReleasedCurrentColour) {
  ColorItem a = item(0x1200, 0x3400, 0x5600);
  ASSERT_EQ(load1(a), 0);
  zolpdsvg::svg_color(W, a.handle);
  record()->status.color = a.handle;
  // With a failure already stored, the release still removes the colour but does not switch the
  // pen or the status to the foreground, so both keep a handle that is no longer held.
  W->outcome.stored = zolhost::kOutOfMemory;
  release1(a.handle);
  EXPECT_FALSE(held(a.handle));
  EXPECT_EQ(record()->status.color, a.handle);
  EXPECT_EQ(W->pen.color, a.handle);
  // Loading returns the sticky status and makes nothing.
  ColorItem b = item(1, 2, 3);
  const int64_t before = blocks();
  EXPECT_EQ(load1(b), zolhost::kOutOfMemory);
  EXPECT_EQ(b.handle, -1);
  EXPECT_EQ(blocks(), before);
}

// A released handle is never handed out again in the same document, and a
// released colour's memory is not kept longer than that needs.
TEST_F(ColorListTest, ReleasedHandlesAreNotGivenAgain) {
  // The base includes the defaults, so each later count is this number plus two blocks for every
  // colour still loaded.
  const int64_t base = blocks();
  ColorItem a = item(0x0100, 0x0200, 0x0300);
  ASSERT_EQ(load1(a), 0);
  ASSERT_EQ(a.handle, 2);
  release1(a.handle);
  EXPECT_FALSE(held(2));
  // Modifying the released handle must report it as unknown; were the handle still alive, the
  // stale item would change a colour instead.
  ColorItem stale = item(9, 9, 9, kShared, 2);
  zolpdsvg::yugdmcl(handle(), &stale, 1);
  EXPECT_EQ(stale.changed, zolhost::kColorUnknownHandle);
  EXPECT_EQ(listed().size(), 2u);
  // The same values again: a new colour with a new handle.
  ColorItem b = item(0x0100, 0x0200, 0x0300);
  ASSERT_EQ(load1(b), 0);
  EXPECT_EQ(b.handle, 3);
  EXPECT_FALSE(held(2));
  EXPECT_EQ(blocks(), base + 2) << "one colour: its record and its node";
  // Releasing an older colour frees it at once; the next handle goes on.
  ColorItem c = item(1, 1, 1);
  ColorItem d = item(2, 2, 2);
  ASSERT_EQ(load1(c), 0);
  ASSERT_EQ(load1(d), 0);
  // Handles 3, 4 and 5 are loaded at this point, six blocks above the base, and dropping 4 leaves
  // four.
  release1(c.handle);
  EXPECT_EQ(blocks(), base + 4);
  release1(d.handle);
  release1(b.handle);
  // With 3, 4 and 5 all released, the next handle is still 6: numbering follows what was given
  // out, not what is held, and private colours draw from the same sequence.
  ColorItem e = item(3, 3, 3, kPrivate);
  ASSERT_EQ(load1(e), 0);
  EXPECT_EQ(e.handle, 6);
  for (int64_t h : {2, 3, 4, 5}) EXPECT_FALSE(held(h)) << h;
  EXPECT_EQ(blocks(), base + 2);
  zolpdsvg::ReleaseColorList(block());
  EXPECT_EQ(W->color_resources, nullptr);
  EXPECT_EQ(block()->colors, nullptr);
  // A second release of the emptied list must do nothing.
  zolpdsvg::ReleaseColorList(block());
}

// Many shared colours loaded, reloaded, modified onto each other's values
// and released: every load finds the colour the chain search finds (the
// one nearest the head with those requested values), or makes a new one.
TEST_F(ColorListTest, ManyColoursFoundAsTheChainFindsThem) {
  // This plain walk from the head is the reference for the load: it returns the first record whose
  // requested values match, or -1.
  auto chain_first = [&](uint16_t r, uint16_t g, uint16_t b) -> int64_t {
    for (const ColorRecord* c = block()->colors; c != nullptr; c = c->next)
      if (c->requested[0] == r && c->requested[1] == g && c->requested[2] == b) return c->handle;
    return -1;
  };
  // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced. The
  // low eight bits are dropped because they repeat quickly in this kind of generator.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<int64_t> handles;
  int reused = 0;
  for (int step = 0; step < 6000; ++step) {
    // Of ten values, six load, two modify and two release. Until a first handle exists, each step
    // loads.
    const uint32_t what = next(10);
    // Few enough values that loads meet earlier colours and modified ones.
    const auto v = static_cast<uint16_t>(next(700) << 4);
    if (what < 6 || handles.empty()) {
      // The expectation has to be taken before the load, which may itself put a matching record at
      // the head.
      const int64_t expected = chain_first(v, 0x100, 0x200);
      ColorItem i = item(v, 0x100, 0x200);
      ASSERT_EQ(load1(i), 0);
      if (expected >= 0) {
        ASSERT_EQ(i.handle, expected) << "step " << step;
        ++reused;
      } else {
        // Handles are never taken out of this vector, so later steps also modify and release
        // colours that are already gone. The modify call returns 0 for those too.
        handles.push_back(i.handle);
      }
    } else if (what < 8) {
      ColorItem m = item(v, 0x100, 0x200, kShared, handles[next(static_cast<uint32_t>(handles.size()))]);
      EXPECT_EQ(zolpdsvg::yugdmcl(handle(), &m, 1), 0);
    } else {
      release1(handles[next(static_cast<uint32_t>(handles.size()))]);
    }
  }
  // These two bounds make sure the run met enough reuse and built a long enough chain to mean
  // something.
  EXPECT_GT(reused, 1000);
  EXPECT_GT(chain(block()->colors).size(), 100u);
}

// ------------------------------------------------------------------ modify

TEST_F(ColorListTest, ModifyKnownAndStaleHandles) {
  ColorItem a = item(0x1000, 0x1000, 0x1000);
  ASSERT_EQ(load1(a), 0);
  zolpdsvg::svg_color(W, a.handle);
  // The unknown handle 42 comes first to show that it is marked in its own item and does not keep
  // the second from being modified; the call as a whole returns 0.
  std::vector<ColorItem> items = {item(0x0F00, 0, 0, kShared, 42), item(0x0100, 0xFE00, 0x8000, kShared, a.handle)};
  EXPECT_EQ(zolpdsvg::yugdmcl(handle(), items.data(), 2), 0);
  EXPECT_EQ(items[0].changed, zolhost::kColorUnknownHandle);
  EXPECT_EQ(items[1].changed, 0);
  EXPECT_EQ(text(a.handle), "#01FE80;");
  EXPECT_EQ(std::string(W->pen.color_value, 8), "#01FE80;") << "the current colour shows the change";
  EXPECT_EQ(color(a.handle)->use_count, 1);
  // A later load finds it by its new values.
  ColorItem again = item(0x0100, 0xFE00, 0x8000);
  ASSERT_EQ(load1(again), 0);
  EXPECT_EQ(again.handle, a.handle);
  EXPECT_EQ(color(a.handle)->use_count, 2);
  EXPECT_EQ(zolpdsvg::yugdmcl(handle(), items.data(), 0), 0);
  EXPECT_EQ(zolpdsvg::yugdmcl(handle(), items.data(), -3), 0);
}

// A modified colour is shown as asked for, on a monochrome device too.
TEST_F(ColorListTest, ModifyOnAMonochromeDevice) {
  release();
  open(0);
  ColorItem a = item(0x8000, 0x8000, 0x8000);
  ASSERT_EQ(load1(a), 0);
  // Loading this grey gave black, but modifying does not reduce to black or white: the high bytes
  // 80, 40 and 20 go straight into the text.
  ColorItem m = item(0x8000, 0x4000, 0x2000, kShared, a.handle);
  zolpdsvg::yugdmcl(handle(), &m, 1);
  EXPECT_EQ(text(a.handle), "#804020;");
  uint16_t rgb[3] = {};
  ASSERT_EQ(zolpdsvg::yugdqcl(handle(), a.handle, rgb), 0);
  EXPECT_EQ(rgb[1], 0x4000);
}

// ------------------------------------------------- without a block, failures

TEST_F(ColorListTest, WithoutADocument) {
  // With the block detached only loading reports kNoDocument. The other calls return 0 and leave
  // their outputs alone, except that listing sets the count to 0.
  record()->dcb = nullptr;
  ColorItem i = item(1, 2, 3);
  EXPECT_EQ(load1(i), zolpdsvg::kNoDocument);
  uint16_t rgb[3] = {5, 5, 5};
  EXPECT_EQ(zolpdsvg::yugdqcl(handle(), 0, rgb), 0);
  EXPECT_EQ(rgb[0], 5);
  EXPECT_EQ(zolpdsvg::yugdmcl(handle(), &i, 1), 0);
  EXPECT_EQ(i.changed, 0xEE);
  EXPECT_EQ(zolpdsvg::yugdrcl(handle(), &i, 1), 0);
  // The address serves only as a marker and is never read through; it shows that the listing
  // leaves the pointer as it was.
  RgbValue* values = reinterpret_cast<RgbValue*>(&i);
  int32_t count = 9;
  EXPECT_EQ(zolpdsvg::yugdlrg(handle(), &values, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(values, reinterpret_cast<RgbValue*>(&i));
  EXPECT_EQ(zolpdsvg::yugdfrg(handle(), nullptr), 0);
  // The block is put back so that the counts of 0 and -1 are tried against a real document, where
  // they succeed without loading.
  record()->dcb = block();
  std::vector<ColorItem> none;
  EXPECT_EQ(zolpdsvg::yugdlcl(handle(), none.data(), 0), 0);
  EXPECT_EQ(zolpdsvg::yugdlcl(handle(), &i, -1), 0);
}

// Each allocation of a load failing in turn: the status, the elements
// before it loaded, and nothing kept that the list does not own.
TEST_F(ColorListTest, LoadAllocationFailures) {
  for (FailureSweep sweep(FailureSweep::kAllocations, 4); sweep.next();) {
    const int64_t nth = sweep.n();
    SCOPED_TRACE("allocation " + std::to_string(nth));
    release();
    open(1);
    const int64_t base = blocks();
    std::vector<ColorItem> items = {item(1, 1, 1), item(2, 2, 2, kPrivate)};
    // Arming after the document is open keeps its own allocations out of the count, so the numbers
    // 1 to 4 fall on the two loads.
    sweep.arm(task().pool());
    EXPECT_EQ(load(items), zolhost::kOutOfMemory);
    // Allocations 1 and 2 belong to the first colour, 3 and 4 to the second, so failing number 3
    // gives (3 - 1) / 2 = 1 loaded colour. A record whose node could not be had must be freed
    // again, or the block count would be one too high.
    const int64_t loaded = (nth - 1) / 2;  // record and node per colour
    EXPECT_EQ(blocks(), base + 2 * loaded);
    EXPECT_EQ(items[0].handle, loaded >= 1 ? 2 : -1);
    EXPECT_EQ(items[1].handle, -1);
    EXPECT_EQ(items[1].changed, nth == 4 ? 0 : 0xEE) << "a failed registration clears `changed`";
    EXPECT_EQ(chain(block()->colors).size(), 2u + (loaded >= 1 ? 1 : 0));
    EXPECT_EQ(block()->unshared_colors, nullptr);
    sweep.disarm();
  }
}

TEST_F(ColorListTest, ListingAllocationFailure) {
  RgbValue marker{};
  RgbValue* values = &marker;
  int32_t count = -1;
  task().pool().fail_allocation(1);
  EXPECT_EQ(zolpdsvg::yugdlrg(handle(), &values, &count), zolhost::kOutOfMemory);
  // The count is already set to the two defaults when the array cannot be allocated, so after a
  // failure it must not be taken as a sign that values points to anything.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(values, &marker);
}

// The defaults' allocations failing in turn: the status, empty chains, and
// the list releases the rest.
TEST_F(ColorListTest, DefaultsAllocationFailures) {
  release();
  for (FailureSweep sweep(FailureSweep::kAllocations, 4); sweep.next();) {
    const int64_t nth = sweep.n();
    SCOPED_TRACE("allocation " + std::to_string(nth));
    open_document(kDirect);
    const int64_t base = blocks();
    // The list is set up by hand instead of through make_colors, so that the sweep counts only the
    // allocations of InitializeColorList.
    ASSERT_EQ(zolpdsvg::yugprsalloc(env(), &W->color_resources, nullptr), 0);
    host().log().clear();
    sweep.arm(task().pool());
    EXPECT_EQ(zolpdsvg::InitializeColorList(env(), block(), 1), zolhost::kOutOfMemory);
    sweep.disarm();
    // The chains must be empty even when only the last allocation failed, so no half-built set of
    // defaults stays reachable.
    EXPECT_EQ(block()->colors, nullptr);
    EXPECT_EQ(block()->unshared_colors, nullptr);
    EXPECT_EQ(host().log().size(), nth >= 3 ? 1u : 0u) << "a failed registration is logged";
    zolpdsvg::ReleaseColorList(block());
    // The base was taken before the list itself was allocated, so this also proves that
    // ReleaseColorList gives back the list and not only its colours.
    EXPECT_EQ(blocks(), base);
    release();
  }
}

}  // namespace
}  // namespace zoltest
