// Font requests of the host through the font request entry, resolved with
// the built-in registry: the typeface, family table, aliases and indirect
// names lead to the expected font file and face; what nothing serves gets
// the default font and the status.
#include <gtest/gtest.h>

#include <string>

#include "font_document.h"

namespace zoltest {
namespace {

// A typeface whose variants do not cover every weight and style it lists:
// requests of the missing variants get the closest one.
const char kPartialTypeface[] =
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Partial\\ATTRIBUTES]\nType = 0\nFamily = 2\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Partial\\WEIGHTS]\nNormal = 4\nBold = 9\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Partial\\STYLES]\nRegular = 1\nOblique = 3\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Partial\\CHARACTER SETS\\Western]\nID = 1\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Partial\\CODE\\304]\nName = \"DejaVuSans-Oblique\"\nType = \"ttf\"\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Partial\\CODE\\104]\nName = \"DejaVuSans\"\nType = \"ttf\"\n";

struct RequestCase {
  const char* name;
  const char* typeface;   // null: none
  const char* face_name;  // null: none
  int32_t family, style, weight;
  const std::string* file;  // the face expected; null: the request fails
  int32_t resolved_family, resolved_style, resolved_weight;
  const char* resolved_typeface;  // the record's resolved typeface
};

class Requests : public FontDocument, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, ResolveToTheExpectedFace) {
  const RequestCase& c = GetParam();
  load_registry(kPartialTypeface);
  ASSERT_EQ(open_document(), 0);
  zolhost::FontDescriptor d = zolhost::default_font_request();
  d.typeface_name = c.typeface;
  d.face_name = c.face_name;
  d.family = c.family;
  d.style = c.style;
  d.weight = c.weight;
  int32_t status = 0;
  zolhost::SvgFontRecord* font = request(d, &status);
  if (c.file == nullptr) {
    // Nothing serves the request: the default font answers with the status,
    // and no record is added.
    EXPECT_EQ(status, zolhost::kRegistryNotFound);
    EXPECT_EQ(font, default_font());
    EXPECT_EQ(chain().size(), 1u);
    EXPECT_EQ(default_font()->use_count, -1);
    return;
  }
  ASSERT_EQ(status, 0);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font, default_font());
  EXPECT_EQ(face_identity(font->face), file_identity(*c.file));
  EXPECT_EQ(font->actual.family, c.resolved_family);
  EXPECT_EQ(font->actual.style, c.resolved_style);
  EXPECT_EQ(font->actual.weight, c.resolved_weight);
  EXPECT_EQ(font->actual.charset_id, 1);
  EXPECT_STREQ(font->actual.typeface_name, c.resolved_typeface);
  EXPECT_EQ(font->use_count, 1);
  EXPECT_EQ(font->size, 120);
  EXPECT_EQ(font->family_class, c.resolved_family);
  // The request's own names are the record's copies.
  if (c.typeface != nullptr) {
    EXPECT_STREQ(font->request.typeface_name, c.typeface);
    EXPECT_NE(font->request.typeface_name, c.typeface);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, Requests,
    ::testing::Values(
        RequestCase{"Typeface", "DejaVu Sans", nullptr, 2, 1, 4, &kSansFile, 2, 1, 4, "<ttf> DejaVu Sans"},
        RequestCase{"Bold", "DejaVu Sans", nullptr, 2, 1, 9, &kSansBoldFile, 2, 1, 9, "<ttf> DejaVu Sans"},
        RequestCase{"BoldOblique", "DejaVu Sans", nullptr, 2, 3, 9, &kSansBoldObliqueFile, 2, 3, 9,
                    "<ttf> DejaVu Sans"},
        RequestCase{"BolderIsClosestToBold", "DejaVu Sans", nullptr, 2, 1, 11, &kSansBoldFile, 2, 1, 9,
                    "<ttf> DejaVu Sans"},
        RequestCase{"LighterIsClosestToNormal", "DejaVu Sans", nullptr, 2, 1, 3, &kSansFile, 2, 1, 4,
                    "<ttf> DejaVu Sans"},
        RequestCase{"EquallyCloseStylesTakeTheFirstListed", "DejaVu Sans", nullptr, 2, 2, 4, &kSansFile, 2, 1, 4,
                    "<ttf> DejaVu Sans"},
        RequestCase{"AnyStyleAndWeightTakeTheFirst", "DejaVu Sans", nullptr, 2, -1, -1, &kSansFile, 2, 1, 4,
                    "<ttf> DejaVu Sans"},
        RequestCase{"BuiltInFamilyAlias", "ZOL Monospace", nullptr, 2, 1, 4, &kMonoFile, 3, 1, 4,
                    "<ttf> DejaVu Sans Mono"},
        RequestCase{"BuiltInBoldFamily", "ZOL Monospace Bold", nullptr, 2, 1, 4, &kMonoBoldFile, 3, 1, 9,
                    "<ttf> DejaVu Sans Mono Bold"},
        RequestCase{"ProportionalFamilyAlias", "ZOL Sans", nullptr, 2, 3, 9, &kSansBoldObliqueFile, 2, 3, 9,
                    "<ttf> DejaVu Sans"},
        RequestCase{"EngineKeyName", "<ttf> DejaVu Serif", nullptr, 2, 2, 4, &kSerifItalicFile, 1, 2, 4,
                    "<ttf> DejaVu Serif"},
        RequestCase{"EngineKeyNameWithoutBlank", "<ttf>DejaVu Serif", nullptr, 2, 1, 4, &kSerifFile, 1, 1, 4,
                    "<ttf> DejaVu Serif"},
        RequestCase{"RunsOfBlanks", "  DejaVu   Sans  Mono ", nullptr, 2, 1, 9, &kMonoBoldFile, 3, 1, 9,
                    "<ttf> DejaVu Sans Mono"},
        RequestCase{"IndirectName", "<Serif>", nullptr, 2, 1, 4, &kSerifFile, 1, 1, 4, "<ttf> DejaVu Serif"},
        RequestCase{"IndirectBold", "<Monospace>", nullptr, 2, 1, 9, &kMonoBoldFile, 3, 1, 9,
                    "<ttf> DejaVu Sans Mono"},
        RequestCase{"FamilyTimes", nullptr, nullptr, 1, 1, 4, &kSerifFile, 1, 1, 4, "<ttf> DejaVu Serif"},
        RequestCase{"FamilyHelveticaBold", nullptr, nullptr, 2, 1, 9, &kSansBoldFile, 2, 1, 9, "<ttf> DejaVu Sans"},
        RequestCase{"FamilyCourier", nullptr, nullptr, 3, 1, 4, &kMonoFile, 3, 1, 4, "<ttf> DejaVu Sans Mono"},
        RequestCase{"FamilyWithoutEntryIsCourier", nullptr, nullptr, 4, 1, 4, &kMonoFile, 3, 1, 4,
                    "<ttf> DejaVu Sans Mono"},
        RequestCase{"FamilyElevenIsCourier", nullptr, nullptr, 11, 1, 4, &kMonoFile, 3, 1, 4,
                    "<ttf> DejaVu Sans Mono"},
        RequestCase{"NegativeFamilyIsCourier", nullptr, nullptr, -1, 1, 4, &kMonoFile, 3, 1, 4,
                    "<ttf> DejaVu Sans Mono"},
        RequestCase{"FaceNameInTheFamilyTable", nullptr, "ZOL  Sans ", 0, 1, 4, &kSansFile, 2, 1, 4,
                    "<ttf> DejaVu Sans"},
        RequestCase{"FaceNameNotInTheTable", nullptr, "Nothing Like It", 1, 1, 4, &kSerifFile, 1, 1, 4,
                    "<ttf> DejaVu Serif"},
        RequestCase{"MissingVariantTakesTheClosestCode", "Partial", nullptr, 2, 3, 9, &kSansObliqueFile, 2, 3, 9,
                    "<ttf> Partial"},
        RequestCase{"MissingVariantOfAStyleTakesTheStyle", "Partial", nullptr, 2, 1, 9, &kSansFile, 2, 1, 9,
                    "<ttf> Partial"},
        RequestCase{"NothingMatches", "No Such Font", nullptr, 2, 1, 4, nullptr, 0, 0, 0, nullptr},
        RequestCase{"IndirectNameWithoutValue", "<Nothing>", nullptr, 2, 1, 4, nullptr, 0, 0, 0, nullptr},
        RequestCase{"NameReachingAnotherKey", "DejaVu Sans\\CODE", nullptr, 2, 1, 4, nullptr, 0, 0, 0, nullptr}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// The face name of a family-table request is the request's (normalised);
// that of a standard family is the table's typeface without its engine tag.
TEST_F(FontDocument, ResolvedFaceNames) {
  ASSERT_EQ(open_document(), 0);
  zolhost::FontDescriptor d = zolhost::default_font_request();
  d.face_name = "  ZOL   Sans";
  zolhost::SvgFontRecord* by_face = request(d);
  ASSERT_NE(by_face, nullptr);
  EXPECT_STREQ(by_face->actual.face_name, "ZOL Sans");
  d.face_name = nullptr;
  d.family = zolhost::kFamilyTimes;
  zolhost::SvgFontRecord* by_family = request(d);
  ASSERT_NE(by_family, nullptr);
  EXPECT_STREQ(by_family->actual.face_name, "DejaVu Serif");
  // A typeface request keeps its face name, without an engine tag.
  d.typeface_name = "DejaVu Sans";
  d.size = 240;
  d.face_name = "<ttf> Shown Name";
  zolhost::SvgFontRecord* named = request(d);
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(named->actual.face_name, "Shown Name");
}

}  // namespace
}  // namespace zoltest
