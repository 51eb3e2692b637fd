// Text extents, text boxes, character metrics and font information,
// compared with what FreeType itself measures for the same face and size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "case_names.h"
#include "failure_sweep.h"
#include "font_document.h"
#include "host/status.h"
#include "host_transcoders.h"

namespace zoltest {
namespace {

// (int)(v + 0.5), dropping the fraction toward zero, as box corners are
// rounded.
int32_t half_up(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// The file is the one the typeface and weight must resolve to. Sizes are in decipoints, so 120 is
// 12 points, which at 96 dpi makes 16 pixels per em.
struct ExtentCase {
  const char* name;
  const char* typeface;
  int32_t size, weight, dpi;
  const std::string* file;
  std::string text;  // UTF-8, the host's text encoding
};

class Extents : public FontDocument, public ::testing::WithParamInterface<ExtentCase> {};

TEST_P(Extents, AgreeWithTheEngineAlone) {
  const ExtentCase& c = GetParam();
  ASSERT_EQ(open_document(c.dpi), 0);
  zolhost::SvgFontRecord* font = request_typeface(c.typeface, c.size, c.weight);
  ASSERT_NE(font, nullptr);
  Reference ref(*c.file, c.size, c.dpi);
  // Checked before any measurement: if the request had resolved to another face, the differences
  // below would say nothing about the measuring code.
  ASSERT_EQ(face_identity(font->face), face_identity(ref.face()));

  int32_t status = -1;
  const zolhost::TextExtent e = extent(font, c.text, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(e.width, ref.width(code_points(c.text)));
  EXPECT_EQ(e.ascent, ref.ascent());
  EXPECT_EQ(e.descent, ref.descent());
  EXPECT_EQ(font->height, ref.height());

  // The box: from the descent down to the height above it, as wide as the
  // text, y growing downward.
  zolhost::TextBox box{};
  ASSERT_EQ(zolpdsvg::yugqtbp(handle(), font, reinterpret_cast<const uint8_t*>(c.text.data()),
                              static_cast<int32_t>(c.text.size()), &box),
            0);
  const int32_t top = half_up(e.descent - ref.height());
  // Corners are x, y pairs in the order upper left, lower left, lower right, upper right. With a
  // descent of 4, a height of 19 and a width of 50 they are (0, -15), (0, 4), (50, 4), (50, -15).
  const int16_t expected[8] = {0, static_cast<int16_t>(top), 0, static_cast<int16_t>(e.descent),
                               static_cast<int16_t>(e.width), static_cast<int16_t>(e.descent),
                               static_cast<int16_t>(e.width), static_cast<int16_t>(top)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(box.corner[i], expected[i]) << i;
}

// The literal is split after \x9F because the following e is a hexadecimal digit and would
// otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Fonts, Extents,
    ::testing::Values(ExtentCase{"Ascii", "DejaVu Sans", 120, 4, 96, &kSansFile, "Sales 2024, Q3 (forecast)"},
                      ExtentCase{"AsciiBoldLarge", "DejaVu Sans", 240, 9, 96, &kSansBoldFile, "Hello, World!"},
                      ExtentCase{"Latin1Letters", "DejaVu Serif", 100, 4, 300, &kSerifFile,
                                 "Gr\xC3\xBC\xC3\x9F" "e, \xC3\xA9t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich"},
                      ExtentCase{"EuroAndGreek", "DejaVu Sans", 120, 4, 96, &kSansFile,
                                 "\xE2\x82\xAC 12,50 \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1"},
                      ExtentCase{"Monospace", "ZOL Monospace", 90, 4, 72, &kMonoFile, "x = 42; // \xC2\xB1\xC2\xB5"},
                      ExtentCase{"Ideographs", "WenQuanYi Micro Hei", 120, 4, 96, &kMicroHei,
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD"},
                      ExtentCase{"OneCharacter", "DejaVu Sans", 120, 4, 96, &kSansFile, "W"}),
    [](const ::testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

class Queries : public FontDocument {
 protected:
  void SetUp() override { ASSERT_EQ(open_document(), 0); }
  // The length is passed apart from the text so that a test can give zero or a negative one.
  zolhost::TextBox box(zolhost::SvgFontRecord* font, const std::string& text, int32_t length, int32_t* status) {
    zolhost::TextBox b{};
    // A recognisable value in the corners shows whether a call wrote the box or left it alone.
    for (int16_t& v : b.corner) v = 77;
    *status = zolpdsvg::yugqtbp(handle(), font, reinterpret_cast<const uint8_t*>(text.data()), length, &b);
    return b;
  }
};

TEST_F(Queries, TheDefaultFontAnswersForNoRecord) {
  const zolhost::TextExtent mine = extent(nullptr, "Default");
  // The default font must match this file at 12 points and 96 dpi, the document's resolution when
  // a test names none.
  Reference ref(kMonoFile, 120, 96);
  EXPECT_EQ(mine.width, ref.width(code_points("Default")));
  // The average width: the sample "(/hAg" and its NUL over six.
  EXPECT_EQ(default_font()->avg_width, ref.width({'(', '/', 'h', 'A', 'g', 0}) / 6);
  // Keeps the comparison above from passing with zero on both sides.
  EXPECT_GT(default_font()->avg_width, 0);
}

TEST_F(Queries, EmptyNegativeAndStickyAnswers) {
  int32_t status = -1;
  // Starts nonzero, so the zero sum below proves that a call with no text overwrites the extent.
  zolhost::TextExtent e = zolhost::TextExtent{5, 5, 5};
  EXPECT_EQ(zolpdsvg::yugdtxs(handle(), nullptr, reinterpret_cast<const uint8_t*>("x"), 0, &e), 0);
  EXPECT_EQ(e.ascent + e.descent + e.width, 0);
  EXPECT_EQ(zolpdsvg::yugdtxs(handle(), nullptr, reinterpret_cast<const uint8_t*>("x"), -4, &e), 0);
  EXPECT_EQ(e.ascent + e.descent + e.width, 0);
  // A box of no text is zero; one of a negative length is that of a zero
  // extent: its corners depend on the height alone.
  zolhost::TextBox b = box(nullptr, "x", 0, &status);
  EXPECT_EQ(status, 0);
  for (int16_t v : b.corner) EXPECT_EQ(v, 0);
  b = box(nullptr, "x", -1, &status);
  EXPECT_EQ(status, 0);
  // A zero extent has a descent of 0, so the top corner is 0 minus the font's height.
  EXPECT_EQ(b.corner[1], half_up(-default_font()->height));
  EXPECT_EQ(b.corner[4], 0);
  // A sticky status is answered by the measurements, not by the font
  // information.
  W->outcome.stored = zolhost::kFileIo;
  extent(nullptr, "abc", &status);
  EXPECT_EQ(status, zolhost::kFileIo);
  b = box(nullptr, "abc", 3, &status);
  EXPECT_EQ(status, zolhost::kFileIo);
  // The call that meets a stored status returns before writing the box, so the filler is still
  // there.
  EXPECT_EQ(b.corner[0], 77);
  zolhost::CharMetrics m{};
  EXPECT_EQ(zolpdsvg::yugdqch(handle(), nullptr, reinterpret_cast<const uint8_t*>("a"), &m), zolhost::kFileIo);
  zolhost::FontQueryInfo info{};
  // Succeeds although the status is still stored: font information is answered without regard to
  // it.
  EXPECT_EQ(zolpdsvg::yugdqft(handle(), nullptr, &info), 0);
  W->outcome.stored = 0;
}

TEST_F(Queries, CharacterMetricsOfTheFirstByte) {
  zolhost::SvgFontRecord* sans = request_typeface("DejaVu Sans");
  Reference ref(kSansFile, 120, 96);
  zolhost::CharMetrics m{};
  ASSERT_EQ(zolpdsvg::yugdqch(handle(), sans, reinterpret_cast<const uint8_t*>("Wx"), &m), 0);
  const FT_Glyph_Metrics& g = ref.metrics('W');
  EXPECT_EQ(m.left, Reference::px(g.horiBearingX));
  // The bearing and the width are converted separately and then added. FreeType gives both in 1/64
  // pixel, so converting their sum instead could differ by a pixel.
  EXPECT_EQ(m.right, Reference::px(g.horiBearingX) + Reference::px(g.width));
  EXPECT_EQ(m.advance, Reference::px(g.horiAdvance));
  EXPECT_EQ(m.ascent, ref.ascent());
  EXPECT_EQ(m.descent, ref.descent());
  // A fixed-width face answers its largest advance.
  Reference mono(kMonoFile, 120, 96);
  ASSERT_EQ(zolpdsvg::yugdqch(handle(), nullptr, reinterpret_cast<const uint8_t*>("i"), &m), 0);
  // The narrow letter i is asked for, yet the expected advance is the face's maximum and not one
  // taken from the glyph.
  EXPECT_EQ(m.advance, Reference::px(mono.face()->size->metrics.max_advance));
}

TEST_F(Queries, FontInformation) {
  zolhost::SvgFontRecord* serif = request_typeface("DejaVu Serif", 240, 9);
  zolhost::FontQueryInfo info{};
  ASSERT_EQ(zolpdsvg::yugdqft(handle(), serif, &info), 0);
  zolhost::FontDescriptor answered{};
  // The answer holds the descriptor as a block of bytes; it is copied over the start of a
  // FontDescriptor so that its fields can be read by name.
  std::memcpy(&answered, info.descriptor, sizeof info.descriptor);
  EXPECT_EQ(answered.family, zolhost::kFamilyTimes);
  EXPECT_EQ(answered.weight, 9);
  EXPECT_EQ(answered.size, 240);
  EXPECT_EQ(answered.charset_id, 1);
  EXPECT_EQ(info.ascent, serif->ascent);
  EXPECT_EQ(info.descent, serif->descent);
  EXPECT_EQ(info.max_advance, serif->max_advance);
  // No record: the default font.
  ASSERT_EQ(zolpdsvg::yugdqft(handle(), nullptr, &info), 0);
  std::memcpy(&answered, info.descriptor, sizeof info.descriptor);
  EXPECT_EQ(answered.family, zolhost::kFamilyCourier);
  EXPECT_EQ(info.ascent, default_font()->ascent);
  // No document: the built-in defaults and the status saying so.
  record()->dcb = nullptr;
  info = zolhost::FontQueryInfo{};
  // A marker in a field that the answer without a document must leave alone: the descriptor gets
  // defaults, but the metrics are not filled in.
  info.ascent = 99;
  EXPECT_EQ(zolpdsvg::yugdqft(handle(), nullptr, &info), zolpdsvg::kNoDocument);
  std::memcpy(&answered, info.descriptor, sizeof info.descriptor);
  EXPECT_EQ(answered.family, 2);
  EXPECT_EQ(answered.charset_id, 1);
  EXPECT_EQ(answered.size, 120);
  EXPECT_EQ(answered.style, 1);
  EXPECT_EQ(answered.weight, 4);
  EXPECT_EQ(answered.width, 2);
  EXPECT_EQ(info.ascent, 99);
  zolhost::TextExtent e{};
  EXPECT_EQ(zolpdsvg::yugdtxs(handle(), nullptr, reinterpret_cast<const uint8_t*>("x"), 1, &e),
            zolpdsvg::kNoDocument);
  // The document was detached from the record, not closed, so it is attached again before the test
  // ends.
  record()->dcb = dcb();
}

TEST_F(Queries, ABoxTurnsWithTheBaseline) {
  zolhost::FontDescriptor d = zolhost::default_font_request();
  d.typeface_name = "DejaVu Sans";
  // Angles count 1/64 of a degree, so 64 * 90 is a quarter turn.
  d.baseline_angle = 64 * 90;
  zolhost::SvgFontRecord* turned = request(d);
  ASSERT_NE(turned, nullptr);
  const zolhost::TextExtent e = extent(turned, "Turned");
  // The characters are not turned: the extent is that of level text.
  Reference ref(kSansFile, 120, 96);
  EXPECT_EQ(e.width, ref.width(code_points("Turned")));
  int32_t status = 0;
  const zolhost::TextBox b = box(turned, "Turned", 6, &status);
  ASSERT_EQ(status, 0);
  // A quarter turn counter-clockwise on the page: (x, y) goes to (y, -x).
  const int32_t top = e.descent - turned->height;
  // The box as it would be on a level line, in the same corner order as for unturned text; the
  // loop below turns it pair by pair.
  const int32_t level[8] = {0, top, 0, e.descent, e.width, e.descent, e.width, top};
  for (int i = 0; i < 8; i += 2) {
    EXPECT_EQ(b.corner[i], half_up(level[i + 1])) << i;
    // With a width of 50 and a top of -15, the upper right corner (50, -15) becomes (-15, -50):
    // the text now runs up the page, where y is negative.
    EXPECT_EQ(b.corner[i + 1], half_up(-level[i])) << i;
  }
}

TEST_F(Queries, TurnedCharacters) {
  zolhost::FontDescriptor d = zolhost::default_font_request();
  d.typeface_name = "DejaVu Sans";
  d.char_angle = 64 * 90;
  d.baseline_angle = 64 * 90;
  zolhost::SvgFontRecord* vertical = request(d);
  ASSERT_NE(vertical, nullptr);
  const std::string text = "ABC";
  int64_t extents = 0;
  int32_t tallest = 0;
  int32_t descent = 0;
  for (char ch : text) {
    zolpdsvg::GlyphNode* node = nullptr;
    // Loading the glyph through the cache gives the node the measurement itself uses, so the
    // expected sums come from the same numbers.
    ASSERT_EQ(zolpdsvg::yugftcload(vertical->glyph_cache, static_cast<uint16_t>(ch), &node, 0), 0);
    extents += node->vert_extent;
    tallest = std::max(tallest, node->vert_extent);
    descent = node->descent;
  }
  // Each glyph adds its vertical extent; the descent grows by each glyph's.
  const zolhost::TextExtent e = extent(vertical, text);
  EXPECT_EQ(e.width, extents);
  EXPECT_EQ(e.ascent, tallest);
  // One descent to start with and one more for each of the three letters makes four. The last
  // node's value stands for all of them, which requires the glyphs to share one descent.
  EXPECT_EQ(e.descent, 4 * descent);

  // Turned characters on a level line: a blank counts 0.9 of the
  // ascender across.
  d.char_angle = 64 * 30;
  d.baseline_angle = 0;
  zolhost::SvgFontRecord* slanted = request(d);
  ASSERT_NE(slanted, nullptr);
  zolpdsvg::GlyphNode* blank = nullptr;
  ASSERT_EQ(zolpdsvg::yugftcload(slanted->glyph_cache, ' ', &blank, 0), 0);
  // The factor turns degrees into radians. The absolute values make the direction of the turn
  // irrelevant to the width.
  const double c = std::fabs(std::cos(-30 * 0.0174532925199433));
  const double s = std::fabs(std::sin(-30 * 0.0174532925199433));
  const zolhost::TextExtent one = extent(slanted, " ");
  // At 30 degrees the cosine is about 0.866 and the sine 0.5. An advance of 5 and an ascender of
  // 15 would give 4.33 + 6.75 + 0.5 = 11.58, cut to 11.
  EXPECT_EQ(one.width, static_cast<int32_t>(blank->hori_advance * c + slanted->ascender * 0.9 * s + 0.5));
  EXPECT_EQ(one.descent, blank->descent);
}

TEST_F(Queries, SixteenBitTextIgnoresAnOddLastByte) {
  zolhost::FontDescriptor d = zolhost::default_font_request();
  d.typeface_name = "DejaVu Sans";
  d.charset_id = zolhost::kCharsetWide;
  zolhost::SvgFontRecord* wide = request(d);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->text_charset, zolhost::kCharsetWide);
  const uint16_t units[3] = {0x41, 0x20AC, 0x42};
  // Three units are 6 bytes, and one is left off: 5 bytes hold two whole units and half of the
  // third, so the expected width counts two characters.
  const std::string text(reinterpret_cast<const char*>(units), sizeof units - 1);
  Reference ref(kSansFile, 120, 96);
  EXPECT_EQ(extent(wide, text).width, ref.width({0x41, 0x20AC}));
}

TEST_F(Queries, ReorderedTextAndSymbolText) {
  // A session that asks for bidirectional text in a single-byte encoding.
  close_document();
  // SetUp has already opened a document, so that one is closed first and the encoding and
  // direction are in place when the next one opens.
  host().set_session_encoding(zolhost::kEncodingLatin1);
  task().set_bidirectional(true);
  ASSERT_EQ(open_document(), 0);
  zolhost::SvgFontRecord* sans = request_typeface("DejaVu Sans");
  // Reordering drops segment separators: a text of them alone is empty.
  int32_t status = -1;
  zolhost::TextExtent e = extent(sans, "\xFD\xFD", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e.width + e.ascent + e.descent, 0);
  Reference ref(kSansFile, 120, 96);
  // The separator between b and c adds no width. The literal is split because c is a hexadecimal
  // digit and would extend the escape.
  EXPECT_EQ(extent(sans, "ab\xFD" "c").width, ref.width({'a', 'b', 'c'}));
  // Symbol text is never reordered: each byte is a character.
  sans->family_class = zolhost::kFamilySymbol;
  // The same two bytes that measured as nothing above now count as two glyphs, because the
  // record's family class was changed in place.
  EXPECT_EQ(extent(sans, "\xFD\xFD").width, 2 * ref.advance(0xFD));
}

TEST_F(Queries, AFailureOnAnyCharacterIsReported) {
  zolhost::SvgFontRecord* sans = request_typeface("DejaVu Sans");
  Reference ref(kSansFile, 120, 96);
  // Buffers large enough already; the next allocation is the node of "X".
  extent(sans, "longer text than the next");
  // The warm-up text has neither a capital X nor a capital Y, so both glyphs still need nodes. The
  // argument 1 makes the next allocation fail, and 0 below turns the failure off.
  host().fail_any_allocation(1);
  int32_t status = 0;
  const zolhost::TextExtent e = extent(sans, "XY", &status);
  host().fail_any_allocation(0);
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  // The other character is measured.
  EXPECT_EQ(e.width, ref.advance('Y'));
  // The failed glyph is not remembered as missing and the status does not stick: the same text now
  // measures in full.
  EXPECT_EQ(extent(sans, "XY", &status).width, ref.width({'X', 'Y'}));
  EXPECT_EQ(status, 0);
}

TEST_F(Queries, OutlinesAreCopiedOnceWhileGlyphsAreEmbedded) {
  zolhost::SvgFontRecord* sans = request_typeface("DejaVu Sans");
  // Measured with embedding off, so the later pass has to add outlines to nodes already in the
  // cache rather than to new ones.
  extent(sans, "Ab A");  // the nodes exist without outlines
  W->fonts.embedding_glyphs = 1;
  const int64_t before = task().pool().live_blocks();
  int32_t status = -1;
  extent(sans, "Ab A", &status);
  ASSERT_EQ(status, 0);
  const int64_t after = task().pool().live_blocks();
  EXPECT_GT(after, before);
  extent(sans, "bAA ", &status);
  // The same characters in another order add no blocks, which shows that an outline already
  // attached to a node is reused.
  EXPECT_EQ(task().pool().live_blocks(), after);

  Reference ref(kSansFile, 120, 96);
  for (uint16_t code : {uint16_t{'A'}, uint16_t{'b'}}) {
    zolpdsvg::GlyphNode* node = nullptr;
    ASSERT_EQ(zolpdsvg::yugftcload(sans->glyph_cache, code, &node, 0), 0);
    ASSERT_NE(node->user_data, nullptr);
    const auto* block = static_cast<const zolpdsvg::EmbeddedGlyph*>(node->user_data);
    EXPECT_EQ(block->has_outline, 1);
    const zolpdsvg::GlyphOutline* copy = block->outline;
    // Called for its effect: it loads the glyph into the reference face's slot, from which the
    // outline is read next. The next load overwrites that slot, so the copy is compared inside the
    // loop.
    ref.metrics(code);
    const FT_Outline& o = ref.face()->glyph->outline;
    ASSERT_EQ(copy->n_points, o.n_points);
    ASSERT_EQ(copy->n_contours, o.n_contours);
    for (int i = 0; i < o.n_points; ++i) {
      EXPECT_EQ(copy->points[i][0], o.points[i].x);
      EXPECT_EQ(copy->points[i][1], o.points[i].y);
      // The low two bits of a FreeType tag say whether a point lies on the curve or is a conic or
      // cubic control point; the copy keeps just these.
      EXPECT_EQ(copy->tags[i], o.tags[i] & 3);
    }
    for (int i = 0; i < o.n_contours; ++i) EXPECT_EQ(copy->contours[i], o.contours[i]);
  }
  // A blank has an empty outline.
  zolpdsvg::GlyphNode* blank = nullptr;
  ASSERT_EQ(zolpdsvg::yugftcload(sans->glyph_cache, ' ', &blank, 0), 0);
  const auto* copy = static_cast<const zolpdsvg::EmbeddedGlyph*>(blank->user_data)->outline;
  EXPECT_EQ(copy->n_points, 0);
  // A blank still gets an outline record, so a reader must go by the point count before using the
  // points, which are null here.
  EXPECT_EQ(copy->points, nullptr);
  // Releasing the record releases the copies.
  W->fonts.embedding_glyphs = 0;
  zolpdsvg::yugdfrf(handle(), sans);
  close_document();
  EXPECT_TRUE(nothing_left());
}

TEST_F(Queries, ALackOfMemoryForAnOutlineEndsTheMeasurement) {
  zolhost::SvgFontRecord* sans = request_typeface("DejaVu Sans");
  extent(sans, "longer text than the next");
  // The count each failed pass must return to, with the measuring buffers already large enough for
  // the short text.
  const int64_t blocks = task().pool().live_blocks();
  // The outline record, then its tags, points and contours: the task's
  // pool gives nothing else during the measurement.
  for (FailureSweep sweep(FailureSweep::kAllocations, 4); sweep.next();) {
    SCOPED_TRACE(sweep.n());
    // Switched on for the measurement alone; with it left on, the cache lookup below could itself
    // copy an outline and hide the state the failure left behind.
    W->fonts.embedding_glyphs = 1;
    sweep.arm(task().pool());
    int32_t status = 0;
    extent(sans, "QR", &status);
    sweep.disarm();
    W->fonts.embedding_glyphs = 0;
    EXPECT_EQ(status, zolhost::kOutOfMemory);
    zolpdsvg::GlyphNode* node = nullptr;
    ASSERT_EQ(zolpdsvg::yugftcload(sans->glyph_cache, 'Q', &node, 0), 0);
    // The node of Q stays in the cache without an outline, and the unchanged block count shows
    // that a half-made copy was freed. The next pass therefore starts again from the outline
    // record, and its failure falls one allocation later.
    EXPECT_EQ(node->user_data, nullptr);
    EXPECT_EQ(task().pool().live_blocks(), blocks);
  }
  close_document();
  EXPECT_TRUE(nothing_left());
}

}  // namespace
}  // namespace zoltest
