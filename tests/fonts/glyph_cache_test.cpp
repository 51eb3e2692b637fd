// The glyph cache: pixel rounding, the character map choice, the symbol
// rule, loading the glyph slot only when needed, failed loads, attached
// data, and its pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "font_document.h"
#include "fonts/glyph_cache.h"

namespace zoltest {
namespace {

using zolhost::kFontEngine;
using zolhost::kOutOfMemory;
using zolpdsvg::GlyphCache;
using zolpdsvg::GlyphNode;

TEST(Pixels, RoundToTheNearestWholePixel) {
  struct Row {
    int64_t value;
    int32_t pixels;
  };
  const Row rows[] = {{0, 0},      {31, 0},     {32, 1},     {96, 2},           {-31, 0},
                      {-32, 0},    {-33, -1},   {-96, -1},   {-384, -6},        {-416, -6},
                      {-417, -7},  {768, 12},   {INT64_MAX, INT32_MAX},         {INT64_MIN, INT32_MIN},
                      {int64_t{INT32_MAX} * 64 + 64, INT32_MAX}};
  for (const Row& row : rows) EXPECT_EQ(zolpdsvg::pixels(row.value), row.pixels) << row.value;
}

TEST(Octets, MostSignificantFirst) {
  uint8_t b[4];
  zolpdsvg::GetOctets(0x12345678u, &b[0], &b[1], &b[2], &b[3]);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

class GlyphCacheTest : public FontFixture {
 protected:
  ~GlyphCacheTest() override { close(); }

  // The engine, a face of `file` at 12 points and 96 dots per inch, and its cache.
  void open(const std::string& file) {
    load_registry(font_key("<ttf> Test", file));
    engine_ = open_engine();
    ASSERT_EQ(open_face(engine_, "<ttf> Test", &face_), 0);
    ASSERT_EQ(FT_Set_Char_Size(face_, 0, 768, 96, 96), 0);
    ASSERT_EQ(zolpdsvg::yugftcinit(&cache_, face_, 0), 0);
    ASSERT_NE(cache_, nullptr);
  }
  void close() {
    if (cache_ != nullptr) zolpdsvg::yugftcfree(cache_);
    cache_ = nullptr;
    if (engine_ != nullptr) close_engine(engine_);
    engine_ = nullptr;
  }
  zolhost::Pool* pool_named(const std::string& name) {
    for (const auto& pool : host().named_pools())
      if (pool->name() == name) return pool.get();
    return nullptr;
  }
  GlyphNode* load(uint16_t code, int16_t with_glyph = 1) {
    GlyphNode* node = nullptr;
    EXPECT_EQ(zolpdsvg::yugftcload(cache_, code, &node, with_glyph), 0) << code;
    return node;
  }

  zolpdsvg::FontEngine* engine_ = nullptr;
  FT_Face face_ = nullptr;
  GlyphCache* cache_ = nullptr;
};

TEST_F(GlyphCacheTest, LivesInItsOwnPoolAndGoesWithIt) {
  open(kDejaVuSans);
  EXPECT_EQ(std::string(cache_->tag, 8), "FTCHNDL ");
  zolhost::Pool* pool = pool_named("FTCACHE");
  ASSERT_NE(pool, nullptr);
  // Five codes of three 256-code ranges: three pages, five nodes.
  for (uint16_t code : {uint16_t{'A'}, uint16_t{'B'}, uint16_t{0xE9}, uint16_t{0x20AC}, uint16_t{0x0410}}) load(code);
  EXPECT_EQ(pool->live_blocks(), 1 + 3 + 5);
  // Creation order, kept by the list.
  std::vector<int64_t> codes;
  GlyphNode* node = nullptr;
  ASSERT_EQ(zolpdsvg::yugftcfirst(cache_, &node, 0), 0);
  for (; node != nullptr; zolpdsvg::yugftcnext(&node, 0)) {
    EXPECT_EQ(std::string(node->tag, 8), "FTCNODE ");
    codes.push_back(node->code);
  }
  EXPECT_EQ(codes, (std::vector<int64_t>{'A', 'B', 0xE9, 0x20AC, 0x0410}));
  EXPECT_EQ(cache_->first_node->prev, nullptr);
  EXPECT_EQ(cache_->last_node->code, 0x0410);
  close();
  EXPECT_TRUE(nothing_left());
}

TEST_F(GlyphCacheTest, ALookupFindsTheNodeItMade) {
  open(kDejaVuSans);
  GlyphNode* first = load('A');
  EXPECT_EQ(first->is_new, 1);
  GlyphNode* again = load('A');
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->is_new, 0);
  GlyphNode* other = nullptr;
  ASSERT_EQ(zolpdsvg::yugftcgetnode(cache_, 'A', &other), 0);
  EXPECT_EQ(other, first);
  // A code the face has no glyph for gets glyph 0 and still a node.
  GlyphNode* missing = load(0xFFFF);
  EXPECT_EQ(missing->glyph_index, 0u);
  EXPECT_EQ(missing->code, 0xFFFF);
}

TEST_F(GlyphCacheTest, TheSlotIsReloadedOnlyForAnotherGlyph) {
  open(kDejaVuSans);
  GlyphNode* a = load('A');
  ASSERT_EQ(cache_->loaded_node, a);
  FT_Vector& first_point = face_->glyph->outline.points[0];
  const FT_Pos original = first_point.x;
  // Marks the slot's content: a reload would put the glyph's own back.
  first_point.x = original + 12345;
  load('A');
  EXPECT_EQ(face_->glyph->outline.points[0].x, original + 12345);
  // A lookup without loading leaves the slot as it is.
  GlyphNode* b = load('B', 0);
  EXPECT_EQ(cache_->loaded_node, b);  // its metrics were just loaded
  EXPECT_EQ(a->loaded, 0);
  EXPECT_EQ(b->loaded, 1);
  load('A');
  EXPECT_EQ(face_->glyph->outline.points[0].x, original);
  EXPECT_EQ(cache_->loaded_node, a);
  EXPECT_EQ(a->loaded, 1);
  EXPECT_EQ(b->loaded, 0);
}

// Two fonts of one face: one open face and file, each cache loading at its
// own size, and a load for one leaving the other without a glyph it
// believes in the slot.
TEST_F(GlyphCacheTest, CachesOfOneFaceTakeTurnsInItsSlotAtTheirSizes) {
  load_registry(font_key("<ttf> Test", kDejaVuSans));
  engine_ = open_engine();
  struct Font {
    zolpdsvg::FaceSize size;
    int32_t decipoints;  // the same size, for the reference
    FT_Face face = nullptr;
    GlyphCache* cache = nullptr;
  };
  Font fonts[2] = {{{768, 96, 96}, 120}, {{1920, 96, 96}, 300}};
  for (Font& f : fonts) {
    ASSERT_EQ(open_face(engine_, "<ttf> Test", &f.face), 0);
    ASSERT_EQ(zolpdsvg::yugftsetsize(f.face, f.size), 0);
    ASSERT_EQ(zolpdsvg::yugftcinit(&f.cache, f.face, 0), 0);
  }
  EXPECT_EQ(fonts[0].face, fonts[1].face);
  EXPECT_EQ(zolhost::open_file_count(host()), 1);
  // The slot's outline is the reference's, at the size of the cache that
  // loaded it last.
  const auto slot_holds = [&](const Font& f, uint32_t code) {
    Reference ref(kDejaVuSans, f.decipoints, 96);
    ref.metrics(code);
    const FT_Outline& want = ref.face()->glyph->outline;
    const FT_Outline& got = f.face->glyph->outline;
    if (got.n_points != want.n_points) return false;
    for (int i = 0; i < got.n_points; ++i)
      if (got.points[i].x != want.points[i].x || got.points[i].y != want.points[i].y) return false;
    return true;
  };
  GlyphNode* nodes[2] = {};
  for (int turn = 0; turn < 3; ++turn) {
    SCOPED_TRACE(turn);
    const int i = turn % 2;
    ASSERT_EQ(zolpdsvg::yugftcload(fonts[i].cache, 'A', &nodes[i], 1), 0);
    EXPECT_TRUE(slot_holds(fonts[i], 'A'));
    EXPECT_EQ(nodes[i]->loaded, 1);
    EXPECT_EQ(fonts[i].cache->loaded_node, nodes[i]);
    EXPECT_EQ(fonts[1 - i].cache->loaded_node, nullptr);
    if (nodes[1 - i] != nullptr) {
      EXPECT_EQ(nodes[1 - i]->loaded, 0);
    }
    Reference ref(kDejaVuSans, fonts[i].decipoints, 96);
    EXPECT_EQ(nodes[i]->hori_advance, Reference::px(ref.metrics('A').horiAdvance));
    EXPECT_EQ(fonts[i].cache->size_height, ref.height());
  }
  for (Font& f : fonts) {
    zolpdsvg::yugftcfree(f.cache);
    zolpdsvg::yugftdoneface(f.face);
    // The face stays open for the other font until its release.
    EXPECT_EQ(zolhost::open_file_count(host()), &f == &fonts[0] ? 1 : 0);
  }
  close();
  EXPECT_TRUE(nothing_left());
}

TEST_F(GlyphCacheTest, AFailedLoadLeavesNoNodeLoaded) {
  open(kDejaVuSans);
  GlyphNode* b = load('B');
  GlyphNode* a = load('A', 0);
  load('B');
  ASSERT_EQ(cache_->loaded_node, b);
  // A glyph the engine cannot load: the slot then holds no known glyph.
  a->glyph_index = static_cast<uint32_t>(face_->num_glyphs) + 5;
  GlyphNode* node = nullptr;
  EXPECT_EQ(zolpdsvg::yugftcload(cache_, 'A', &node, 1), kFontEngine);
  EXPECT_EQ(node, a);
  EXPECT_EQ(cache_->loaded_node, nullptr);
  EXPECT_EQ(a->loaded, 0);
  EXPECT_EQ(b->loaded, 0);
  EXPECT_EQ(held_messages(),
            std::vector<std::string>{"ERROR: The font engine routine FT_Load_Glyph failed: invalid argument."});
  // The same holds for a failed metrics fill.
  load('B');
  EXPECT_EQ(zolpdsvg::yugftcmetrics(b, static_cast<uint32_t>(face_->num_glyphs) + 5), kFontEngine);
  EXPECT_EQ(cache_->loaded_node, nullptr);
  EXPECT_EQ(b->loaded, 0);
  // And the next lookup loads the glyph again.
  EXPECT_EQ(load('B'), b);
  EXPECT_EQ(cache_->loaded_node, b);
}

TEST_F(GlyphCacheTest, FailedMetricsAreReportedAndTriedAgain) {
  open(kDejaVuSans);
  // The engine's first glyph load at this size needs blocks; the first is refused.
  pool_named("FTMEMORY")->fail_allocation(1);
  GlyphNode* node = nullptr;
  EXPECT_EQ(zolpdsvg::yugftcload(cache_, 'W', &node, 1), zolhost::kOutOfMemory);  // the engine's lack of memory
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->hori_advance, 0);
  EXPECT_EQ(node->loaded, 0);
  EXPECT_EQ(cache_->loaded_node, nullptr);
  EXPECT_EQ(held_messages(),
            std::vector<std::string>{"ERROR: The font engine routine FT_Load_Glyph failed: out of memory."});
  // The node stays; the next lookup fills its metrics and reports success.
  GlyphNode* again = nullptr;
  EXPECT_EQ(zolpdsvg::yugftcload(cache_, 'W', &again, 0), 0);
  EXPECT_EQ(again, node);
  EXPECT_EQ(again->is_new, 0);
  EXPECT_GT(again->hori_advance, 0);
  EXPECT_EQ(cache_->loaded_node, node);
}

TEST_F(GlyphCacheTest, NodesCarryTheFacesMetricsInPixels) {
  open(kDejaVuMono);
  GlyphNode* w = load('W');
  GlyphNode* dot = load('.');
  // A fixed-width face: every advance is the size's largest.
  EXPECT_EQ(w->advance, cache_->size_max_advance);
  EXPECT_EQ(dot->advance, cache_->size_max_advance);
  EXPECT_EQ(w->ascent, cache_->size_ascent);
  EXPECT_EQ(w->descent, -cache_->size_descender);
  EXPECT_GT(w->descent, 0);
  EXPECT_EQ(w->right - w->left, w->metrics[0]);
  EXPECT_EQ(w->vert_extent, w->metrics[1] + std::abs(w->metrics[6]));
  EXPECT_EQ(cache_->size_ascent, cache_->size_ascender);
}

struct MapCase {
  const char* name;
  std::vector<std::pair<int, int>> ids;  // the copy's character map records
  bool no_glyph_names;
  int32_t encoding;         // the cache's choice
  FT_Encoding selected;     // the face's map afterwards
  bool transcoder;
};

class CharacterMaps : public GlyphCacheTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(CharacterMaps, ThePreferenceTableDecides) {
  const MapCase& c = GetParam();
  open(cmap_copy(kDejaVuSans, c.ids, c.no_glyph_names, "maps.ttf"));
  EXPECT_EQ(cache_->encoding, c.encoding);
  if (c.selected == FT_ENCODING_NONE) {
    EXPECT_EQ(face_->charmap, nullptr);
  } else {
    ASSERT_NE(face_->charmap, nullptr);
    EXPECT_EQ(face_->charmap->encoding, c.selected);
  }
  EXPECT_EQ(cache_->transcoder != nullptr, c.transcoder);
  EXPECT_TRUE(held_messages().empty());
}

const std::pair<int, int> kKeep{-1, -1};

INSTANTIATE_TEST_SUITE_P(
    Fonts, CharacterMaps,
    ::testing::Values(
        MapCase{"Unicode", {}, false, 24, FT_ENCODING_UNICODE, true},
        // A symbol map ahead of the Unicode maps: Unicode still wins.
        MapCase{"UnicodeBeforeSymbol", {{3, 0}, kKeep, kKeep, kKeep, kKeep}, false, 24, FT_ENCODING_UNICODE, true},
        // Apple Roman maps ahead of a symbol map: the symbol map wins.
        MapCase{"SymbolBeforeAppleRoman", {{1, 0}, {1, 0}, kKeep, {3, 0}, {3, 0}}, false, 171, FT_ENCODING_MS_SYMBOL,
                true},
        // An encoding the host cannot transcode into: no transcoder, encoding 0.
        MapCase{"NoTranscoder", {{1, 0}, {1, 0}, kKeep, {1, 0}, {1, 0}}, true, 0, FT_ENCODING_APPLE_ROMAN, false}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST_F(GlyphCacheTest, WithoutACharacterMapCodesGoToTheEngineUnchanged) {
  open(cmap_copy(kDejaVuSans, {}, true, "nomap.ttf"));
  EXPECT_EQ(face_->num_charmaps, 0);
  EXPECT_EQ(cache_->encoding, 0);
  GlyphNode* node = load('A');
  EXPECT_EQ(node->code, 'A');
  EXPECT_EQ(node->glyph_index, 0u);
}

TEST_F(GlyphCacheTest, SymbolCodesAreLookedUpInThePrivateRange) {
  open(cmap_copy(kDejaVuSans, {{1, 0}, {1, 0}, kKeep, {3, 0}, {3, 0}}, false, "symbol.ttf"));
  ASSERT_EQ(cache_->encoding, 171);
  GlyphNode* node = load(0x41);
  EXPECT_EQ(node->code, 0xF041);
  EXPECT_EQ(node->glyph_index, FT_Get_Char_Index(face_, 0xF041));
  GlyphNode* same = load(0xF041);
  EXPECT_EQ(same, node);
  EXPECT_EQ(same->is_new, 0);
  // The rule belongs to the symbol map: the iteration lookup does not apply it.
  GlyphNode* plain = nullptr;
  ASSERT_EQ(zolpdsvg::yugftcgetnode(cache_, 0x41, &plain), 0);
  EXPECT_NE(plain, node);
  EXPECT_EQ(plain->code, 0x41);
}

TEST_F(GlyphCacheTest, AttachedDataIsResizedAndReleased) {
  open(kDejaVuSans);
  GlyphNode* node = load('A');
  zolhost::Pool* pool = pool_named("FTCACHE");
  const int64_t blocks = pool->live_blocks();
  ASSERT_EQ(zolpdsvg::yugftcsetuser(node, nullptr, 48), 0);
  ASSERT_NE(node->user_data, nullptr);
  EXPECT_EQ(node->user_data_len, 48);
  EXPECT_EQ(pool->block_size(node->user_data), 48);
  std::memset(node->user_data, 0x5A, 48);
  const char data[40] = "forty bytes of a caller's own data";
  ASSERT_EQ(zolpdsvg::yugftcsetuser(node, data, 40), 0);
  EXPECT_EQ(node->user_data_len, 40);
  EXPECT_EQ(pool->block_size(node->user_data), 40);
  EXPECT_EQ(std::memcmp(node->user_data, data, 40), 0);
  EXPECT_EQ(pool->live_blocks(), blocks + 1);
  zolpdsvg::yugftcfreeuser(node);
  EXPECT_EQ(node->user_data, nullptr);
  EXPECT_EQ(node->user_data_len, 0);
  EXPECT_EQ(pool->live_blocks(), blocks);
  zolpdsvg::yugftcfreeuser(node);  // nothing attached: nothing happens
  pool->fail_allocation(1);
  EXPECT_EQ(zolpdsvg::yugftcsetuser(node, data, 40), kOutOfMemory);
  EXPECT_EQ(node->user_data, nullptr);
  // Attached data goes with the cache.
  ASSERT_EQ(zolpdsvg::yugftcsetuser(node, data, 40), 0);
  close();
  EXPECT_TRUE(nothing_left());
}

TEST_F(GlyphCacheTest, OutOfMemoryWhileLookingUp) {
  open(kDejaVuSans);
  zolhost::Pool* pool = pool_named("FTCACHE");
  GlyphNode* node = reinterpret_cast<GlyphNode*>(&host());
  pool->fail_allocation(1);  // the page
  EXPECT_EQ(zolpdsvg::yugftcload(cache_, 'A', &node, 1), kOutOfMemory);
  EXPECT_EQ(node, nullptr);
  pool->fail_allocation(2);  // the node, after its page
  EXPECT_EQ(zolpdsvg::yugftcload(cache_, 'A', &node, 1), kOutOfMemory);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(load('A')->code, 'A');
  EXPECT_TRUE(held_messages().empty());
}

TEST_F(GlyphCacheTest, ACacheThatCannotBeMadeLeavesNothing) {
  load_registry(font_key("<ttf> Test", kDejaVuSans));
  engine_ = open_engine();
  ASSERT_EQ(open_face(engine_, "<ttf> Test", &face_), 0);
  ASSERT_EQ(FT_Set_Char_Size(face_, 0, 768, 96, 96), 0);
  const size_t pools = host().named_pools().size();
  host().fail_any_allocation(1);  // the cache record
  EXPECT_EQ(zolpdsvg::yugftcinit(&cache_, face_, 0), kOutOfMemory);
  EXPECT_EQ(cache_, nullptr);
  EXPECT_EQ(host().named_pools().size(), pools);
  host().drop_kernel_handle();
  mcn_main(host().anchor(), host().process_anchor());
  EXPECT_EQ(zolpdsvg::yugftcinit(&cache_, face_, 0), kOutOfMemory);
  EXPECT_EQ(cache_, nullptr);
  close();
  EXPECT_TRUE(nothing_left());
}

}  // namespace
}  // namespace zoltest
