// Font requests of the host through the font request entry, resolved with
// the built-in registry: the typeface, family table, aliases and indirect
// names lead to the expected font file and face; what nothing serves gets
// the default font and the status.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "case_names.h"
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
        RequestCase{"EquallyCloseStylesTakeTheFirstListed", "Partial", nullptr, 2, 2, 4, &kSansFile, 2, 1, 4,
                    "<ttf> Partial"},
        // As in CSS, the built-in families serve italic with their oblique
        // face where they have no italic one, and the reverse.
        RequestCase{"ItalicOfAFamilyWithOnlyAnObliqueFace", "ZOL Sans", nullptr, 2, 2, 9, &kSansBoldObliqueFile, 2, 2,
                    9, "<ttf> DejaVu Sans"},
        RequestCase{"ObliqueOfAFamilyWithOnlyAnItalicFace", "ZOL Serif", nullptr, 2, 3, 4, &kSerifItalicFile, 1, 3, 4,
                    "<ttf> DejaVu Serif"},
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

// Typefaces of the printer's own (PRINTER SETUP\FONTS), each naming its
// font files in its code keys as engine fonts do, and engine typefaces of
// every kind of font code (ATTRIBUTES "Type" 1 to 7: the character set, the
// orientation digit and the size join the style and weight).
const std::string kPrinterTypefaces = [] {
  const std::string fonts = "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\FONTS\\";
  auto typeface = [&](const std::string& name, const std::string& codes) {
    return fonts + name + "\\ATTRIBUTES]\nType = 0\nFamily = 1\nWidth = 2\n" + fonts + name +
           "\\WEIGHTS]\nNormal = 4\nBold = 9\n" + fonts + name + "\\STYLES]\nRegular = 1\n" + fonts + name +
           "\\CHARACTER SETS\\Western]\nID = 1\n" + codes;
  };
  // The printer's default fonts go first, so the table lists only these.
  return "[-CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\FONTS]\n" +
         typeface("Printer Serif", fonts + "Printer Serif\\CODE\\104]\nFile = \"" + kSerifFile + "\"\n" + fonts +
                                       "Printer Serif\\CODE\\109]\nName = \"DejaVuSans-Bold\"\nType = \"ttf\"\n") +
         typeface("Printer Mono", fonts + "Printer Mono\\CODE\\104]\nPath = \"" +
                                      kDejaVuDirectory.substr(0, kDejaVuDirectory.size() - 1) +
                                      "\"\nName = \"DejaVuSansMono\"\nType = \"ttf\"\n");
}();

std::string coded_typeface(int kind, const std::string& code, const std::string& file) {
  const std::string key = "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Kind " + std::to_string(kind);
  return key + "\\ATTRIBUTES]\nType = " + std::to_string(kind) + "\nFamily = 2\n" + key +
         "\\WEIGHTS]\nNormal = 4\n" + key + "\\STYLES]\nRegular = 1\n" + key + "\\CHARACTER SETS\\Western]\nID = 1\n" +
         key + "\\CODE\\" + code + "]\nFile = \"" + file + "\"\n";
}

// Every typeface the printer's font table lists opens its own face, not the
// default font's.
TEST_F(FontDocument, EveryTypefaceOfThePrinterFontTableOpensItsFace) {
  load_registry(kPrinterTypefaces);
  ASSERT_EQ(open_document(), 0);
  zolhost::FontTable* table = nullptr;
  zolhost::FontDescriptor any{};
  any.family = any.width = any.style = any.weight = any.charset_id = -1;
  ASSERT_EQ(zolpdsvg::yugdgft(handle(), &table, &any), 0);
  const std::map<std::pair<std::string, int32_t>, std::string> expected = {
      {{"Printer Serif", 4}, kSerifFile},
      {{"Printer Serif", 9}, kSansBoldFile},
      {{"Printer Mono", 4}, kMonoFile},
      {{"Printer Mono", 9}, kMonoFile},  // its only code is the closest
  };
  ASSERT_EQ(table->name_count, static_cast<int32_t>(expected.size()));
  for (int32_t r = 0; r < table->name_count; ++r) {
    const std::string name = table->names[r];
    SCOPED_TRACE(name + " weight " + std::to_string(table->weights[r]));
    int32_t status = -1;
    zolhost::SvgFontRecord* font =
        request_typeface(table->names[r], 120, table->weights[r], table->styles[r], &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(font, default_font());
    EXPECT_EQ(face_identity(font->face), file_identity(expected.at({name, table->weights[r]})));
    EXPECT_EQ(font->actual.weight, table->weights[r]);
  }
  zolpdsvg::yugdfft(handle(), table);
}

// Every kind of font code opens the face its whole code names.
TEST_F(FontDocument, EveryKindOfFontCodeOpensItsFace) {
  struct Kind {
    int kind;
    const char* code;  // of a regular, normal request in character set 1, 12 points, orientation 0
    const std::string* file;
  };
  const Kind kinds[] = {
      {0, "104", &kSansFile},           {1, "104000001", &kSerifFile},    {2, "1041", &kMonoFile},
      {3, "1040000011", &kSansBoldFile}, {4, "1040120", &kSerifItalicFile}, {5, "1040000010120", &kMonoBoldFile},
      {6, "10410120", &kSansObliqueFile}, {7, "10400000110120", &kSansBoldObliqueFile},
  };
  std::string registry;
  for (const Kind& k : kinds) registry += coded_typeface(k.kind, k.code, *k.file);
  load_registry(registry);
  ASSERT_EQ(open_document(), 0);
  for (const Kind& k : kinds) {
    SCOPED_TRACE("kind " + std::to_string(k.kind));
    const std::string typeface = "<ttf> Kind " + std::to_string(k.kind);
    int32_t status = -1;
    zolhost::SvgFontRecord* font = request_typeface(typeface.c_str(), 120, 4, 1, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(font, default_font());
    EXPECT_EQ(face_identity(font->face), file_identity(*k.file));
  }
}

}  // namespace
}  // namespace zoltest
