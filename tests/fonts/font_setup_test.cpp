// The fonts of a document's opening (the default font, its fall-back on
// "ZOL Monospace" and the messages that say so) and the face set-up of a
// record: character size, SVG family names, embedding permission.
#include <gtest/gtest.h>

#include <string>

#include "converters.h"
#include "font_document.h"

namespace zoltest {
namespace {

// After the opening, default_font() already has its face, names and size, with no request from the
// test. Its strings are read through their length fields, since the family name, for one, is
// followed by a blank and not by a null. The use count of -1 also holds for the fall-back font of
// the next test.
TEST_F(FontDocument, TheDefaultFontIsThePrintersDefault) {
  ASSERT_EQ(open_document(), 0);
  zolhost::SvgFontRecord* font = default_font();
  EXPECT_EQ(face_identity(font->face), file_identity(kMonoFile));
  EXPECT_EQ(font->use_count, -1);
  EXPECT_EQ(std::string(font->typeface, static_cast<size_t>(font->typeface_len)), "<ttf> DejaVu Sans Mono");
  EXPECT_EQ(std::string(font->format, static_cast<size_t>(font->format_len)), "TrueType");
  EXPECT_EQ(std::string(font->family_name, static_cast<size_t>(font->family_name_len)), "DejaVu Sans Mono");
  EXPECT_STREQ(font->actual.typeface_name, "<ttf> DejaVu Sans Mono");
  EXPECT_EQ(font->size, 120);
  EXPECT_EQ(font->family_class, zolhost::kFamilyCourier);
  // The same file measured on its own at 120 tenths of a point and 96 dots per inch, an em of 12 *
  // 96 / 72 = 16 pixels, gives the expected values.
  Reference ref(kMonoFile, 120, 96);
  EXPECT_EQ(W->fonts.ascent, ref.ascent());
  EXPECT_EQ(W->fonts.descent, ref.descent());
  // FreeType keeps max_advance in 1/64 pixel, so it has to be converted before the comparison.
  EXPECT_EQ(W->fonts.max_advance, Reference::px(ref.face()->size->metrics.max_advance));
  EXPECT_TRUE(driver_messages(host()).empty());
  close_document();
  EXPECT_TRUE(nothing_left());
}

TEST_F(FontDocument, AnUnusableDefaultFallsBackOnTheBuiltInFamily) {
  load_registry(kBrokenDefault);
  ASSERT_EQ(open_document(), 0);
  zolhost::SvgFontRecord* font = default_font();
  EXPECT_EQ(face_identity(font->face), file_identity(kMonoFile));
  // The request itself carries the fall-back's name afterwards, not that of the typeface that
  // failed.
  EXPECT_STREQ(font->request.typeface_name, "ZOL Monospace");
  EXPECT_STREQ(font->request.face_name, "ZOL Monospace");
  EXPECT_EQ(font->use_count, -1);
  const auto messages = driver_messages(host());
  ASSERT_EQ(messages.size(), 1u);
  // One message covers the whole substitution, so it has to name both the typeface that failed and
  // the font used in its place.
  EXPECT_EQ(messages[0].number, 306);
  EXPECT_NE(messages[0].text.find("<ttf> Broken"), std::string::npos) << messages[0].text;
  EXPECT_NE(messages[0].text.find("DejaVu Sans Mono"), std::string::npos) << messages[0].text;
  close_document();
  EXPECT_TRUE(nothing_left());
}

TEST_F(FontDocument, AQueryOnlyOpeningSubstitutesSilently) {
  load_registry(kBrokenDefault);
  // The query flag changes the messages alone: the broken default is still replaced by the same
  // file and the opening still succeeds.
  ASSERT_EQ(open_document(96, true), 0);
  EXPECT_EQ(face_identity(default_font()->face), file_identity(kMonoFile));
  EXPECT_TRUE(driver_messages(host()).empty());
}

TEST_F(FontDocument, NoFontAtAllFailsTheOpening) {
  load_registry(std::string(kBrokenDefault) + kNoFallback);
  EXPECT_NE(open_document(), 0);
  const auto messages = driver_messages(host());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, 307);
  EXPECT_NE(messages[0].text.find("SVG"), std::string::npos) << messages[0].text;
  // Closing is due even after a failed opening, and must leave nothing behind from the part that
  // was done.
  close_document();
  EXPECT_TRUE(nothing_left());
}

TEST_F(FontDocument, TheCharacterSizeFollowsTheResolutionOrTheOutlineFactor) {
  ASSERT_EQ(open_document(300), 0);
  zolhost::SvgFontRecord* font = request_typeface("DejaVu Sans", 120);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->face->size->metrics.x_ppem, 50);  // 12 points at 300 dpi
  Reference ref(kSansFile, 120, 300);
  EXPECT_EQ(font->height, ref.height());
  // While glyphs are embedded the face is set at the outline factor.
  W->fonts.embedding_glyphs = 1;
  // At a factor of 72 a size of 130 gives 13 * 72 / 72 = 13 pixels per em; the device's 300 dots
  // per inch would give 54.
  W->fonts.glyph_outline_factor = 72;
  zolhost::SvgFontRecord* outlines = request_typeface("DejaVu Sans", 130);
  ASSERT_NE(outlines, nullptr);
  EXPECT_EQ(outlines->face->size->metrics.x_ppem, 13);
  W->fonts.embedding_glyphs = 0;
}

TEST_F(FontDocument, EmbeddableFacesAreNumberedWhileEmbeddingIsOn) {
  const std::string restricted = embedding_copy(kSerifFile, 2, "restricted.ttf");
  load_registry("[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Restricted\\ATTRIBUTES]\nType = 0\nFamily = 1\n"
                "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Restricted\\CHARACTER SETS\\Western]\nID = 1\n"
                "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Restricted\\CODE\\104]\nFile = \"" +
                restricted + "\"\n");
  ASSERT_EQ(open_document(), 0);
  // Requested before embedding is switched on: the permission is already recorded, but the font
  // gets no number and its name no suffix.
  zolhost::SvgFontRecord* plain = request_typeface("DejaVu Sans", 100);
  EXPECT_EQ(std::string(plain->family_name, static_cast<size_t>(plain->family_name_len)), "DejaVu Sans");
  EXPECT_EQ(plain->font_number, 0);
  EXPECT_EQ(plain->embeddable, 1);
  W->fonts.embedding = 1;
  zolhost::SvgFontRecord* first = request_typeface("DejaVu Sans", 110);
  // Placed between two embeddable fonts to show that a refused face uses up no number: the serif
  // font after it becomes Font2, not Font3.
  zolhost::SvgFontRecord* locked = request_typeface("Restricted", 110);
  zolhost::SvgFontRecord* second = request_typeface("DejaVu Serif", 110);
  EXPECT_EQ(std::string(first->family_name, static_cast<size_t>(first->family_name_len)), "DejaVu Sans Font1");
  EXPECT_EQ(first->font_number, 1);
  EXPECT_EQ(locked->embeddable, 0);
  EXPECT_EQ(std::string(locked->family_name, static_cast<size_t>(locked->family_name_len)), "DejaVu Serif");
  EXPECT_EQ(locked->font_number, 0);
  EXPECT_EQ(std::string(second->family_name, static_cast<size_t>(second->family_name_len)), "DejaVu Serif Font2");
  EXPECT_EQ(W->counters.font, 2);
  EXPECT_EQ(first->sfnt, 8);
}

TEST_F(FontDocument, TheFamilyNameGoesThroughTheRecordConverter) {
  zolhost::RecordingConverter upper(zolhost::upper_case);
  record()->record_converter = upper.get();
  ASSERT_EQ(open_document(), 0);
  zolhost::SvgFontRecord* font = request_typeface("DejaVu Serif");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(std::string(font->family_name, static_cast<size_t>(font->family_name_len)), "DEJAVU SERIF");
  EXPECT_EQ(font->family_name[font->family_name_len], ' ');
  // The converter is a local object, destroyed before the fixture is, so the record must not keep
  // a pointer to it.
  record()->record_converter = nullptr;
}

TEST_F(FontDocument, AnEmptySampleMeasuresTheBuiltInOne) {
  load_registry("[CORE\\PRINTING\\FREETYPE]\nAvgCharString = \"\"\n");
  ASSERT_EQ(open_document(), 0);
  Reference ref(kMonoFile, 120, 96);
  // The built-in sample has six codes, the closing 0 among them, so the sum of their widths is
  // divided by 6.
  EXPECT_EQ(default_font()->avg_width, ref.width({'(', '/', 'h', 'A', 'g', 0}) / 6);
  // Rules out a match between two zeros.
  EXPECT_GT(default_font()->avg_width, 0);
}

TEST_F(FontDocument, AGivenSampleMeasuresIt) {
  load_registry("[CORE\\PRINTING\\FREETYPE]\nAvgCharString = \"Wide\"\n");
  ASSERT_EQ(open_document(), 0);
  // A proportional face is needed here: in the fixed-width default font the letters of the sample
  // would not affect the average.
  zolhost::SvgFontRecord* sans = request_typeface("DejaVu Sans");
  Reference ref(kSansFile, 120, 96);
  EXPECT_EQ(sans->avg_width, ref.width({'W', 'i', 'd', 'e'}) / 4);
}

}  // namespace
}  // namespace zoltest
