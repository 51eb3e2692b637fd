// What the engine answers through the module agrees with what FreeType
// answers when asked directly; and every allocation of a whole run (engine,
// a face of each format, glyph caches, glyph loads) fails in turn cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "binding/pool_memory.h"
#include "case_names.h"
#include "failure_sweep.h"
#include "font_fixture.h"
#include "fonts/glyph_cache.h"
#include "fonts/engine_codes.h"

namespace zoltest {
namespace {

using zolhost::kFontEngine;
using zolhost::kOutOfMemory;

int32_t px(FT_Pos value) { return static_cast<int32_t>(std::lround(static_cast<double>(value) / 64.0)); }

struct AgreeCase {
  const char* name;
  const char* key;
  const std::string* path;
  int index;
  const char* text;  // UTF-8
  std::vector<uint16_t> codes;
};

class EngineAnswers : public FontFixture, public ::testing::WithParamInterface<AgreeCase> {};

TEST_P(EngineAnswers, AgreeWithTheEngineAskedDirectly) {
  const AgreeCase& c = GetParam();
  load_registry(font_key(c.key, *c.path, c.index));
  zolpdsvg::FontEngine* engine = open_engine();
  FT_Face face = nullptr;
  ASSERT_EQ(open_face(engine, c.key, &face), 0);
  ASSERT_EQ(FT_Set_Char_Size(face, 0, 768, 96, 96), 0);
  zolpdsvg::GlyphCache* cache = nullptr;
  ASSERT_EQ(zolpdsvg::yugftcinit(&cache, face, 0), 0);
  EXPECT_EQ(cache->encoding, 24);  // the Unicode map
  // The cache has its own transcoder (UTF-8 -> 24) beside the device's.
  EXPECT_NE(cache->transcoder, nullptr);
  EXPECT_EQ(zolhost::open_transcoder_count(host()), 2);

  const uint16_t* units = nullptr;
  int32_t units_len = 0;
  const auto* text = reinterpret_cast<const uint8_t*>(c.text);
  ASSERT_EQ(zolpdsvg::yugftse2fe(env(), record()->font_transcoder, &record()->unicode_buffer,
                                 &record()->unicode_buffer_size, text, static_cast<int32_t>(std::strlen(c.text)),
                                 &units, &units_len),
            0);
  ASSERT_EQ(std::vector<uint16_t>(units, units + units_len / 2), c.codes);

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face ref = nullptr;
  ASSERT_EQ(FT_New_Face(library, c.path->c_str(), c.index, &ref), 0);
  ASSERT_EQ(FT_Set_Char_Size(ref, 0, 768, 96, 96), 0);
  EXPECT_EQ(cache->size_ascent, px(ref->size->metrics.ascender));
  EXPECT_EQ(cache->size_descender, px(ref->size->metrics.descender));
  EXPECT_EQ(cache->size_height, px(ref->size->metrics.height));
  EXPECT_EQ(cache->size_max_advance, px(ref->size->metrics.max_advance));
  const bool fixed = (ref->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0;

  for (uint16_t code : c.codes) {
    SCOPED_TRACE(code);
    zolpdsvg::GlyphNode* node = nullptr;
    ASSERT_EQ(zolpdsvg::yugftcload(cache, code, &node, 1), 0);
    const FT_UInt index = FT_Get_Char_Index(ref, code);
    ASSERT_NE(index, 0u);
    EXPECT_EQ(node->glyph_index, index);
    EXPECT_EQ(node->code, code);
    ASSERT_EQ(FT_Load_Glyph(ref, index, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH), 0);
    const FT_Glyph_Metrics& m = ref->glyph->metrics;
    EXPECT_EQ(node->hori_advance, px(m.horiAdvance));
    EXPECT_EQ(node->advance, fixed ? px(ref->size->metrics.max_advance) : px(m.horiAdvance));
    EXPECT_EQ(node->left, px(m.horiBearingX));
    EXPECT_EQ(node->right, px(m.horiBearingX) + px(m.width));
    EXPECT_EQ(node->metrics[1], px(m.height));
    EXPECT_EQ(node->metrics[3], px(m.horiBearingY));
    EXPECT_EQ(node->ascent, px(ref->size->metrics.ascender));
    EXPECT_EQ(node->descent, -px(ref->size->metrics.descender));
    // The face's glyph slot holds this glyph's outline, point for point.
    EXPECT_EQ(node->loaded, 1);
    EXPECT_EQ(cache->loaded_node, node);
    const FT_Outline& ours = face->glyph->outline;
    const FT_Outline& theirs = ref->glyph->outline;
    ASSERT_EQ(ours.n_points, theirs.n_points);
    ASSERT_EQ(ours.n_contours, theirs.n_contours);
    EXPECT_GT(ours.n_points, 0);
    for (int i = 0; i < ours.n_points; ++i) {
      EXPECT_EQ(ours.points[i].x, theirs.points[i].x) << i;
      EXPECT_EQ(ours.points[i].y, theirs.points[i].y) << i;
      EXPECT_EQ(ours.tags[i], theirs.tags[i]) << i;
    }
    for (int i = 0; i < ours.n_contours; ++i) EXPECT_EQ(ours.contours[i], theirs.contours[i]);
  }
  FT_Done_Face(ref);
  FT_Done_FreeType(library);
  zolpdsvg::yugftcfree(cache);
  close_engine(engine);
  // The conversion buffer stays with the device record for later texts.
  zolpdsvg::free_block(env()->pool, record()->unicode_buffer);
  EXPECT_TRUE(held_messages().empty());
  EXPECT_TRUE(nothing_left());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, EngineAnswers,
    ::testing::Values(AgreeCase{"TrueType", "<ttf> Sans", &kDejaVuSans, 0, "Ag\xC3\xA9\xE2\x82\xAC",
                                {0x41, 0x67, 0xE9, 0x20AC}},
                      AgreeCase{"FixedWidth", "<ttf> Mono", &kDejaVuMono, 0, "Wi.", {0x57, 0x69, 0x2E}},
                      AgreeCase{"Type1", "<at1> Nimbus", &kNimbusSans, 0, "Ag\xC3\xA9\xC3\x9F",
                                {0x41, 0x67, 0xE9, 0xDF}},
                      AgreeCase{"Collection", "<ttf> Hei Mono", &kMicroHei, 1, "A\xE4\xB8\xAD\xE6\x96\x87",
                                {0x41, 0x4E2D, 0x6587}}),
    [](const ::testing::TestParamInfo<AgreeCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------ failing allocations

class FailingAllocations : public FontFixture {
 protected:
  FailingAllocations() {
    load_registry(font_key("<ttf> Sans", kDejaVuSans) + font_key("<at1> Nimbus", kNimbusSans) +
                  font_key("<ttf> Hei Mono", kMicroHei, 1));
  }

  // The engine; a face of each format opened twice (the second open shares
  // the first's face), at two sizes with a glyph cache each and glyph loads
  // that take turns; everything released and closed again. The first
  // failing status.
  int32_t run() {
    zolpdsvg::FontEngine* engine = nullptr;
    zolhost::Converter* transcoder = nullptr;
    int32_t status = zolpdsvg::yugftopen(env(), &transcoder, &engine);
    for (const char* key : {"<ttf> Sans", "<at1> Nimbus", "<ttf> Hei Mono"}) {
      if (status != 0) break;
      FT_Face faces[2] = {};
      zolpdsvg::GlyphCache* caches[2] = {};
      const zolpdsvg::FaceSize sizes[2] = {{768, 96, 96}, {1000, 72, 72}};
      for (int i = 0; i < 2; ++i) {
        if (status == 0) status = open_face(engine, key, &faces[i]);
        if (status == 0)
          status = zolpdsvg::yugftmsg("FT_Set_Char_Size", env(), zolpdsvg::yugftsetsize(faces[i], sizes[i]));
        if (status == 0) status = zolpdsvg::yugftcinit(&caches[i], faces[i], 0);
      }
      for (uint16_t code : {uint16_t{'A'}, uint16_t{'g'}}) {
        for (zolpdsvg::GlyphCache* cache : caches) {
          zolpdsvg::GlyphNode* node = nullptr;
          if (status == 0) status = zolpdsvg::yugftcload(cache, code, &node, 1);
        }
      }
      for (int i = 0; i < 2; ++i) {
        zolpdsvg::yugftcfree(caches[i]);
        zolpdsvg::yugftdoneface(faces[i]);
      }
    }
    zolpdsvg::yugftclose(transcoder, engine);
    return status;
  }
};

// Memory the engine is refused is out of memory, whatever the engine made
// of the refusal: never "the font engine failed".
TEST_F(FailingAllocations, EachFailureIsOutOfMemoryAndLeavesNothing) {
  int64_t failures = 0;
  for (FailureSweep sweep(FailureSweep::kAllocations); sweep.next();) {
    SCOPED_TRACE(sweep.n());
    host().messages().clear();
    sweep.arm(host());
    const int32_t status = run();
    sweep.disarm();
    const bool failed = sweep.reached();
    ASSERT_TRUE(nothing_left());
    if (!failed) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(held_messages().empty());
      break;
    }
    ++failures;
    EXPECT_EQ(status, kOutOfMemory);
    // The engine's lack of memory is told in at most one held message, and
    // one that says so.
    const std::vector<std::string> held = held_messages();
    EXPECT_LE(held.size(), 1u);
    for (const std::string& text : held) EXPECT_NE(text.find("out of memory"), std::string::npos) << text;
  }
  EXPECT_GT(failures, 100);
  RecordProperty("allocations_failed", static_cast<int>(failures));
}

}  // namespace
}  // namespace zoltest
