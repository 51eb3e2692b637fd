// The path data the embedded SVG fonts write for an outline given point
// by point, the outlines the writer refuses, and the copy of the engine's
// outline a glyph keeps (whole documents: svg_fonts_test.cpp).
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <vector>

#include "text/svg_fonts.h"
#include "text_fixture.h"

namespace zoltest {
namespace {

using zolpdsvg::GlyphOutline;

// ------------------------------------------------------------ outlines

struct P {
  int tag;  // 1 on the curve, 0 conic, 2 cubic
  int64_t x, y;
};
constexpr int on = 1, conic = 0, cubic = 2;

// An outline made of contours of points, with arrays of its own.
struct Outline {
  std::vector<int64_t> xy;
  std::vector<uint8_t> tags;
  std::vector<int16_t> ends;

  Outline(std::initializer_list<std::vector<P>> contours) {
    for (const auto& c : contours) {
      for (const P& p : c) {
        xy.push_back(p.x);
        xy.push_back(p.y);
        tags.push_back(static_cast<uint8_t>(p.tag));
      }
      ends.push_back(static_cast<int16_t>(tags.size() - 1));
    }
  }
  GlyphOutline record() {
    GlyphOutline o{};
    o.n_points = static_cast<int16_t>(tags.size());
    o.n_contours = static_cast<int16_t>(ends.size());
    o.points = tags.empty() ? nullptr : reinterpret_cast<int64_t(*)[2]>(xy.data());
    o.tags = tags.empty() ? nullptr : tags.data();
    o.contours = ends.empty() ? nullptr : ends.data();
    return o;
  }
};

class PathData : public TextFixture {
 protected:
  void SetUp() override { open_document(false); }
  // What the path writer writes for an outline at half scale, and its answer.
  std::string path(GlyphOutline o, int32_t* status = nullptr) {
    const size_t mark = all_written().size();
    const int32_t s = zolpdsvg::gen_svg_glyph(W, o, {0.5, 0.5});
    if (status != nullptr) *status = s;
    return all_written().substr(mark);
  }
};

// Each contour opens at its first point on the curve, runs with L, Q (the
// implied point between two conic control points as its end) and C, and
// closes; coordinates are scaled and rounded to whole units.
TEST_F(PathData, OutlinesBecomePathData) {
  struct Case {
    const char* name;
    Outline outline;
    const char* d;
  };
  std::vector<Case> cases = {
      {"lines", {{{on, 0, 0}, {on, 64, 0}, {on, 64, 64}}}, "M0 0L32 0L32 32L0 0Z"},
      {"one point", {{{on, 10, 20}}}, "M5 10L5 10Z"},
      {"two contours",
       {{{on, 0, 0}, {on, 64, 0}, {on, 64, 64}}, {{on, 10, 10}, {on, 20, 10}, {on, 20, 20}}},
       "M0 0L32 0L32 32L0 0ZM5 5L10 5L10 10L5 5Z"},
      {"rounding", {{{on, -3, -5}, {on, 3, 5}, {on, -1, 1}}}, "M-2 -3L2 3L-1 1L-2 -3Z"},
      {"conic", {{{on, 0, 0}, {conic, 50, 100}, {on, 100, 0}}}, "M0 0Q25 50 50 0 L0 0Z"},
      {"implied point",
       {{{on, 0, 0}, {conic, 20, 100}, {conic, 80, 100}, {on, 100, 0}}},
       "M0 0Q10 50 25 50 Q40 50 50 0 L0 0Z"},
      {"conic closes", {{{on, 0, 0}, {on, 100, 0}, {conic, 50, 100}}}, "M0 0L50 0Q25 50 0 0Z"},
      {"conic only",
       {{{conic, 0, 100}, {conic, 100, 100}, {conic, 100, 0}}},
       "M25 25Q0 50 25 50 Q50 50 50 25 Q50 0 25 25Z"},
      {"one conic point", {{{conic, 10, 20}}}, "M5 10Q5 10 5 10Z"},
      {"opens between conic points",
       {{{conic, 50, 100}, {on, 100, 0}, {conic, 0, 20}}},
       "M13 30Q25 50 50 0 Q0 10 13 30Z"},
      {"opens at the last point",
       {{{conic, 50, 100}, {on, 100, 0}, {on, 0, 0}}},
       "M0 0Q25 50 50 0 L0 0Z"},
      {"cubic", {{{on, 0, 0}, {cubic, 20, 100}, {cubic, 80, 100}, {on, 100, 0}}}, "M0 0C10 50 40 50 50 0L0 0Z"},
      {"cubic closes", {{{on, 0, 0}, {on, 100, 0}, {cubic, 80, 100}, {cubic, 20, 100}}}, "M0 0L50 0C40 50 10 50 0 0Z"},
      {"cubic ends on any point",
       {{{on, 0, 0}, {cubic, 20, 100}, {cubic, 80, 100}, {conic, 90, 50}, {on, 100, 0}}},
       "M0 0C10 50 40 50 45 25L50 0L0 0Z"},
      {"cubic opens",
       {{{cubic, 20, 100}, {cubic, 80, 100}, {on, 100, 0}, {on, 0, 0}}},
       "M0 0C10 50 40 50 50 0L0 0Z"},
      {"cubic points in a conic run",
       {{{on, 0, 0}, {conic, 20, 100}, {cubic, 40, 100}, {cubic, 80, 100}, {on, 100, 0}}},
       "M0 0Q10 50 15 50 Q20 50 30 50 Q40 50 50 0 L0 0Z"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t status = -1;
    EXPECT_EQ(path(c.outline.record(), &status), std::string("d=\"") + c.d + "\" ");
    EXPECT_EQ(status, 0);
  }
  // A contour that ends before its first point is passed over.
  Outline skipped{{{on, 0, 0}, {on, 64, 0}, {on, 64, 64}}, {{on, 10, 10}, {on, 20, 20}}};
  skipped.ends = {2, 1, 4};
  EXPECT_EQ(path(skipped.record()), "d=\"M0 0L32 0L32 32L0 0ZM5 5L10 10L5 5Z\" ");
  // Points without contours: an empty path; no points: nothing at all.
  Outline bare{{{on, 1, 1}}};
  bare.ends.clear();
  EXPECT_EQ(path(bare.record()), "d=\"\" ");
  EXPECT_EQ(path(GlyphOutline{}), "");
  EXPECT_SVG_SOUND(end_document());
}

// Outlines the writer cannot follow are refused whole: nothing is written.
TEST_F(PathData, MalformedOutlinesAreRefused) {
  struct Case {
    const char* name;
    Outline outline;
  };
  std::vector<Case> cases = {
      {"a cubic point without its pair", {{{on, 0, 0}, {cubic, 20, 100}, {on, 100, 0}}}},
      {"a cubic point before a conic one", {{{on, 0, 0}, {cubic, 20, 100}, {conic, 80, 100}, {on, 100, 0}}}},
      {"a lone cubic point", {{{cubic, 20, 100}}}},
      {"a cubic pair around the contour's start", {{{cubic, 20, 100}, {on, 100, 0}, {cubic, 80, 100}}}},
      {"a tag of 3", {{{on, 0, 0}, {3, 20, 100}, {on, 100, 0}}}},
  };
  Outline past{{{on, 0, 0}, {on, 10, 0}}};
  past.ends = {5};
  cases.push_back({"a contour past the points", past});
  Outline negative{{{on, 0, 0}, {on, 10, 0}}};
  negative.ends = {-1, 1};
  cases.push_back({"a negative contour end", negative});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(zolpdsvg::svg_outline_sound(c.outline.record()));
    int32_t status = 0;
    EXPECT_EQ(path(c.outline.record(), &status), "");
    EXPECT_EQ(status, zolpdsvg::kMalformedOutline);
  }
  EXPECT_FALSE(exited());
  EXPECT_SVG_SOUND(end_document());
}

// ------------------------------------------------------------ the copy

class OutlineCopy : public TextFixture {
 protected:
  void SetUp() override {
    open_document(false);
    font_ = use_font(typeface("DejaVu Sans"));
    ASSERT_NE(font_, nullptr);
  }
  // Puts a character's glyph into the face's slot.
  void load(uint16_t code) {
    zolpdsvg::GlyphNode* node = nullptr;
    ASSERT_EQ(zolpdsvg::yugftcload(font_->glyph_cache, code, &node, 1), 0);
  }
  FT_Outline& slot() { return font_->face->glyph->outline; }
  zolhost::SvgFontRecord* font_ = nullptr;
};

// The slot's outline is copied with its counts, contour ends and points;
// every tag keeps its two low bits, in the copy and in the engine's array.
TEST_F(OutlineCopy, CopiesTheSlotsOutline) {
  load('a');
  ASSERT_GT(slot().n_points, 2);
  slot().tags[0] = static_cast<char>(slot().tags[0] | 0x80);
  slot().tags[1] = static_cast<char>((slot().tags[1] & 3) | 0x04);
  const int64_t blocks = task().pool().live_blocks();
  GlyphOutline copy{};
  ASSERT_EQ(zolpdsvg::svg_store_outlines(font_, &copy), 0);
  EXPECT_EQ(task().pool().live_blocks(), blocks + 3);
  ASSERT_EQ(copy.n_points, slot().n_points);
  ASSERT_EQ(copy.n_contours, slot().n_contours);
  EXPECT_EQ(copy.flags, 0);
  for (int i = 0; i < copy.n_points; ++i) {
    EXPECT_EQ(copy.tags[i], slot().tags[i]);
    EXPECT_LE(slot().tags[i], 3);
    EXPECT_EQ(copy.points[i][0], slot().points[i].x);
    EXPECT_EQ(copy.points[i][1], slot().points[i].y);
  }
  for (int i = 0; i < copy.n_contours; ++i) EXPECT_EQ(copy.contours[i], slot().contours[i]);
  for (void* block : {static_cast<void*>(copy.tags), static_cast<void*>(copy.points), static_cast<void*>(copy.contours)})
    zolpdsvg::free_block(env()->pool, block);
}

// A blank has no points: nothing is allocated and the record stays as it was.
TEST_F(OutlineCopy, ABlankCopiesNothing) {
  load(' ');
  ASSERT_EQ(slot().n_points, 0);
  const int64_t blocks = task().pool().live_blocks();
  GlyphOutline copy{};
  copy.n_contours = 7;
  ASSERT_EQ(zolpdsvg::svg_store_outlines(font_, &copy), 0);
  EXPECT_EQ(copy.n_contours, 7);
  EXPECT_EQ(copy.tags, nullptr);
  EXPECT_EQ(task().pool().live_blocks(), blocks);
}

// Each of the three arrays refused: out of memory, nothing kept, the
// record's counts and the engine's tags untouched.
TEST_F(OutlineCopy, EachArrayRefused) {
  load('g');
  slot().tags[0] = static_cast<char>(slot().tags[0] | 0x80);
  const char tag = slot().tags[0];
  const int64_t blocks = task().pool().live_blocks();
  for (int64_t nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    GlyphOutline copy{};
    copy.n_points = 3;
    task().pool().fail_allocation(nth);
    EXPECT_EQ(zolpdsvg::svg_store_outlines(font_, &copy), zolhost::kOutOfMemory);
    task().pool().fail_allocation(0);
    EXPECT_EQ(copy.n_points, 3);
    EXPECT_EQ(copy.tags, nullptr);
    EXPECT_EQ(copy.points, nullptr);
    EXPECT_EQ(copy.contours, nullptr);
    EXPECT_EQ(slot().tags[0], tag);
    EXPECT_EQ(task().pool().live_blocks(), blocks);
  }
}

}  // namespace
}  // namespace zoltest
