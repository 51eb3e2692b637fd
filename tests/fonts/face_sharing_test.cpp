// Fonts of one face share it: one open face (one host file) for the fonts of
// every size, each measured and outlined at its own size however their uses
// take turns, the face closed with the last font released, and a document
// that makes thousands of fonts in memory near that of the few in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failure_sweep.h"
#include "font_document.h"

namespace zoltest {
namespace {

class FaceSharing : public FontDocument {
 protected:
  zolhost::Pool* engine_pool() {
    for (const auto& pool : host().named_pools())
      if (pool->name() == "FTMEMORY") return pool.get();
    return nullptr;
  }
  // The bytes every pool of the host holds now.
  int64_t live_bytes() {
    int64_t bytes = task().pool().live_bytes() + host().general_pool().live_bytes();
    for (const auto& pool : host().named_pools()) bytes += pool->live_bytes();
    return bytes;
  }
  int64_t open_files() { return zolhost::open_file_count(host()); }
  void release(zolhost::SvgFontRecord* font) { EXPECT_EQ(zolpdsvg::yugdfrf(handle(), font), 0); }
};

TEST_F(FaceSharing, FontsOfOneFaceShareItAndMeasureAtTheirOwnSizes) {
  ASSERT_EQ(open_document(), 0);
  const int64_t files = open_files();
  const int32_t sizes[3] = {100, 333, 77};
  std::vector<zolhost::SvgFontRecord*> fonts;
  for (int32_t size : sizes) fonts.push_back(request_typeface("DejaVu Sans", size));
  for (zolhost::SvgFontRecord* font : fonts) {
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->face, fonts[0]->face);
  }
  EXPECT_EQ(open_files(), files + 1);
  // Each turn loads glyphs new to its font after another font loaded its
  // own at another size.
  struct Turn {
    int font;
    const char* text;
  };
  const Turn turns[] = {{1, "Quick"}, {0, "brown"}, {2, "fox"}, {1, "jumps"}, {2, "over"}, {0, "lazy dog"}};
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.text);
    Reference ref(kSansFile, sizes[turn.font], 96);
    int32_t status = -1;
    const zolhost::TextExtent e = extent(fonts[turn.font], turn.text, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(e.width, ref.width(code_points(turn.text)));
    EXPECT_EQ(e.ascent, ref.ascent());
    EXPECT_EQ(e.descent, ref.descent());
    EXPECT_EQ(fonts[turn.font]->height, ref.height());
  }
  // The outlines copied while glyphs are embedded are those of each font's
  // own size, however the copies take turns.
  W->fonts.embedding_glyphs = 1;
  const char codes[] = {'g', 'W', '&', 'e'};
  for (int i = 0; i < 4; ++i) extent(fonts[i % 2], std::string(1, codes[i]));
  W->fonts.embedding_glyphs = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(codes[i]);
    zolhost::SvgFontRecord* font = fonts[i % 2];
    zolpdsvg::GlyphNode* node = nullptr;
    ASSERT_EQ(zolpdsvg::yugftcload(font->glyph_cache, static_cast<uint16_t>(codes[i]), &node, 0), 0);
    ASSERT_NE(node->user_data, nullptr);
    const zolpdsvg::GlyphOutline* copy = static_cast<const zolpdsvg::EmbeddedGlyph*>(node->user_data)->outline;
    Reference ref(kSansFile, sizes[i % 2], 96);
    ref.metrics(static_cast<uint32_t>(codes[i]));
    const FT_Outline& o = ref.face()->glyph->outline;
    ASSERT_EQ(copy->n_points, o.n_points);
    for (int p = 0; p < o.n_points; ++p) {
      EXPECT_EQ(copy->points[p][0], o.points[p].x) << p;
      EXPECT_EQ(copy->points[p][1], o.points[p].y) << p;
    }
  }
  close_document();
  EXPECT_TRUE(nothing_left());
}

TEST_F(FaceSharing, TheLastFontOfAFaceReleasedClosesIt) {
  ASSERT_EQ(open_document(), 0);
  const int64_t files = open_files();
  const int64_t engine_bytes = engine_pool()->live_bytes();
  zolhost::SvgFontRecord* small = request_typeface("DejaVu Sans", 100);
  zolhost::SvgFontRecord* large = request_typeface("DejaVu Sans", 200);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(open_files(), files + 1);
  release(small);
  EXPECT_EQ(open_files(), files + 1);
  Reference ref(kSansFile, 200, 96);
  EXPECT_EQ(extent(large, "Hello").width, ref.width(code_points("Hello")));
  release(large);
  EXPECT_EQ(open_files(), files);
  EXPECT_EQ(engine_pool()->live_bytes(), engine_bytes);
  // The face is opened again for a font that asks for it.
  zolhost::SvgFontRecord* again = request_typeface("DejaVu Sans", 100);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(open_files(), files + 1);
  EXPECT_EQ(extent(again, "Hello").width, Reference(kSansFile, 100, 96).width(code_points("Hello")));
  close_document();
  EXPECT_TRUE(nothing_left());
}

// A size the engine refuses fails its own font only: the face, set to no
// size then, is set to each other font's again before its next glyph.
TEST_F(FaceSharing, ASizeTheEngineRefusesLeavesTheOtherFontsAtTheirs) {
  ASSERT_EQ(open_document(), 0);
  const int64_t files = open_files();
  zolhost::SvgFontRecord* font = request_typeface("DejaVu Sans", 100);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(extent(font, "A").width, Reference(kSansFile, 100, 96).advance('A'));
  int32_t status = 0;
  EXPECT_EQ(request_typeface("DejaVu Sans", 491520, 4, 1, &status), default_font());
  EXPECT_EQ(status, zolhost::kFontEngine);
  EXPECT_EQ(open_files(), files + 1);
  EXPECT_EQ(extent(font, "Bq", &status).width, Reference(kSansFile, 100, 96).width({'B', 'q'}));
  EXPECT_EQ(status, 0);
  close_document();
  EXPECT_TRUE(nothing_left());
}

// A refusal of the engine's pool while fonts are made and measured, a face
// opened or shared and sized again, is out of memory and never "the font
// engine failed"; the document then closes with nothing left.
TEST_F(FaceSharing, TheEnginesLackOfMemoryIsOutOfMemory) {
  int64_t failures = 0;
  for (FailureSweep sweep(FailureSweep::kAllocations); sweep.next();) {
    SCOPED_TRACE(sweep.n());
    ASSERT_EQ(open_document(), 0);
    ASSERT_NE(request_typeface("DejaVu Sans", 100), nullptr);
    host().messages().clear();
    int32_t status = 0;
    sweep.arm(*engine_pool());
    for (const int32_t size : {200, 150}) {
      for (const char* typeface : {"DejaVu Serif", "DejaVu Sans"}) {
        zolhost::SvgFontRecord* font = status == 0 ? request_typeface(typeface, size, 4, 1, &status) : nullptr;
        if (status == 0) extent(font, std::string("Wave ") + typeface, &status);
      }
    }
    sweep.disarm();
    const std::vector<std::string> held = held_messages();
    close_document();
    ASSERT_TRUE(nothing_left());
    if (!sweep.reached()) {
      EXPECT_EQ(status, 0);
      break;
    }
    ++failures;
    EXPECT_EQ(status, zolhost::kOutOfMemory);
    for (const std::string& text : held) EXPECT_NE(text.find("out of memory"), std::string::npos) << text;
  }
  EXPECT_GT(failures, 10);
  RecordProperty("allocations_failed", static_cast<int>(failures));
}

// A document of many fonts: each font of a size of its own or of one size
// made again after its release, used and then released or kept. Memory is
// what the pools hold, sampled while each font is in use.
TEST_F(FaceSharing, ManyFontsTakeTheMemoryOfThoseInUse) {
  constexpr int kFonts = 2000;
  // A kept font holds its record and glyph cache, never a face of its own
  // (the face's tables alone are above 80 kB).
  constexpr int64_t kKeptFont = 12 * 1024;
  // What may come and go between one font and the next.
  constexpr int64_t kSlack = 16 * 1024;
  struct Case {
    const char* what;
    bool new_size;
    bool release;
  };
  const Case cases[] = {
      {"a size each, released", true, true},
      {"one size, made again after each release", false, true},
      {"a size each, kept", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(open_document(), 0);
    zolhost::Pool* engine = engine_pool();
    ASSERT_NE(engine, nullptr);
    int64_t first = 0;
    int64_t first_engine_peak = 0;
    int64_t most = 0;
    int64_t most_files = 0;
    for (int i = 0; i < kFonts; ++i) {
      zolhost::SvgFontRecord* font = request_typeface("DejaVu Sans", c.new_size ? 60 + i : 120);
      ASSERT_NE(font, nullptr) << i;
      int32_t status = -1;
      extent(font, "word " + std::to_string(i), &status);
      ASSERT_EQ(status, 0) << i;
      if (i == 0) {
        first = live_bytes();
        first_engine_peak = engine->peak_bytes();
      }
      most = std::max(most, live_bytes());
      most_files = std::max(most_files, open_files());
      if (c.release) release(font);
    }
    // One face for the default font, one for all the others.
    EXPECT_EQ(most_files, 2);
    EXPECT_LE(engine->peak_bytes(), first_engine_peak + kSlack);
    const int64_t bound = c.release ? first + kSlack : first + (kFonts - 1) * kKeptFont;
    EXPECT_LE(most, bound) << "first " << first;
    RecordProperty(std::string(c.release ? "released" : "kept") + (c.new_size ? "_sizes" : "_one_size") +
                       "_bytes_above_the_first",
                   static_cast<int>(most - first));
    close_document();
    EXPECT_TRUE(nothing_left());
  }
}

}  // namespace
}  // namespace zoltest
