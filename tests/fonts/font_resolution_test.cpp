// The font resolution on a registry of its own: printer-resident fonts,
// the alias groups, the family table, indirect names, the closest weight
// and style, the character set, and the failures it returns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_names.h"
#include "font_fixture.h"
#include "fonts/font_names.h"
#include "fonts/font_record.h"
#include "fonts/font_resolution.h"

namespace zoltest {
namespace {

// Drives yugpgfd with one request per table row and checks the status first, then the typeface,
// code, character set and descriptor it fills in. The rows depend on the order of entries here:
// Engine lists Bold before Normal and Resident the reverse, so a tie between them ends
// differently, and NoId comes last so that a set without an ID must be passed over. "Both" has a
// different target in each alias group, which shows the group that was read. The remaining tests
// change one printer setting and check the blank stripping on its own.
const char kRegistry[] = R"REG(
[CORE\PRINTING\FREETYPE]
[CORE\PRINTING\PRINTERS\P\PRINTER SETUP\FONTS\Resident\ATTRIBUTES]
Type = 0
Family = 7
Format = "Printer"
[CORE\PRINTING\PRINTERS\P\PRINTER SETUP\FONTS\Resident\WEIGHTS]
Normal = 4
Bold = 8
[CORE\PRINTING\PRINTERS\P\PRINTER SETUP\FONTS\Resident\STYLES]
Regular = 1
[CORE\PRINTING\PRINTERS\P\PRINTER SETUP\FONTS\Resident\CHARACTER SETS\Latin]
ID = 1
[CORE\PRINTING\PRINTERS\P\PRINTER SETUP\FONTS\Resident\CHARACTER SETS\Greek]
ID = 7
[CORE\PRINTING\PRINTERS\P\PRINTER SETUP\FONTS\Resident\CODE\104]
[CORE\PRINTING\PRINTERS\P\ADVANCED\FONT FAMILIES]
Helvetica = "<Body>"
Courier = "Resident"
Times = "<Unknown>"
[CORE\PRINTING\PRINTERS\P\DEFAULT SETTINGS]
Font Character Set = "Greek"
[CORE\PRINTING\PRINTERS\Q\ADVANCED\FONT FAMILIES]
Symbol = "<ttf> Engine"
[CORE\PRINTING\PRINTERS\R\ADVANCED]
[QDR\FONTS]
Body = "Engine"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\ATTRIBUTES]
Type = 0
Family = 2
Format = "TrueType"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\WEIGHTS]
Bold = 8
Normal = 4
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\STYLES]
Regular = 1
Italic = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\CHARACTER SETS\Cyrillic]
ID = 5
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\CHARACTER SETS\NoId]
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\CODE\104]
[CORE\PRINTING\FREETYPE\FONTS\<ttf> Engine\CODE\108]
[CORE\PRINTING\FREETYPE\FONTS\<ttf> EmptySets\ATTRIBUTES]
Type = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> EmptySets\CHARACTER SETS]
[CORE\PRINTING\FREETYPE\FONTS\<ttf> EmptySets\CODE\104]
[CORE\PRINTING\FREETYPE\FONTS\<ttf> NoSets\ATTRIBUTES]
Type = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> NoSets\CODE\104]
[CORE\PRINTING\FREETYPE\FONTS\<ttf> NoAttributes\CHARACTER SETS\W]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> NoCode\ATTRIBUTES]
Type = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> NoCode\CHARACTER SETS\W]
ID = 1
[CORE\PRINTING\ALIAS\FONTS\SVG]
Both = "<ttf> Engine"
Resident = "<ttf> Engine"
[CORE\PRINTING\ALIAS\FONTS\FREETYPE]
Both = "Resident"
Later = "<ttf> Engine"
)REG";

struct ResolutionCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // characters gtest accepts there.
  const char* name;
  const char* printer;
  const char* typeface;   // null: none
  const char* face_name;  // null: none
  // With no typeface or face name, family picks the FONT FAMILIES entry: on printer P, 2 reads
  // Helvetica, 1 reads Times and 0 ends at Courier. A charset of 0 accepts any set and gets the
  // first one listed.
  int32_t family, charset, weight, style;
  int32_t status;
  // Expected when the status is 0:
  const char* resolved_typeface = nullptr;
  // The CODE sub-key chosen, style before weight: style 1 with weight 8 gives "108". Where the
  // exact code is absent a close one is expected: style 2 with weight 4 has no "204" under Engine,
  // so the row expects "104" while the resolved style stays 2.
  const char* font_code = nullptr;
  // Rows with status 0 must set this and the other compared strings, since a null cannot be
  // compared with a std::string. An empty CHARACTER SETS key is expected as "".
  const char* charset_key = nullptr;
  // Rows that expect a failure leave these at zero, because the test reads them only when the
  // expected status is 0.
  int32_t resolved_charset = 0, resolved_weight = 0, resolved_style = 0, resolved_family = 0;
  const char* format = nullptr;
  // A face name loses its engine tag, so "<ttf> Engine" is expected as "Engine". A request by
  // family gets the name of the typeface its table entry leads to.
  const char* resolved_face = nullptr;  // null: none
};

class Resolution : public FontFixture, public ::testing::WithParamInterface<ResolutionCase> {
 protected:
  // gtest builds a new fixture for each row, so each one starts from a freshly loaded registry.
  Resolution() { load_registry(kRegistry, false); }
};

// Reads exactly length characters, so the comparison does not rely on a terminating null. The
// length must not be negative.
std::string text_of(const zolpdsvg::CountedName& n) { return std::string(n.text, static_cast<size_t>(n.length)); }

TEST_P(Resolution, Table) {
  const ResolutionCase& c = GetParam();
  zolhost::FontDescriptor request = zolhost::default_font_request();
  request.typeface_name = c.typeface;
  request.face_name = c.face_name;
  request.family = c.family;
  request.charset_id = c.charset;
  request.weight = c.weight;
  request.style = c.style;
  // No registry entry supplies a size, so this value must come back unchanged in the resolved
  // descriptor.
  request.size = 150;
  zolhost::FontDescriptor resolved{};
  zolpdsvg::FontResolution r{};
  // The printer name is an input although it sits in the result structure, so it must be set
  // before the call.
  zolpdsvg::set_counted_name(&r.printer_name, c.printer, static_cast<int32_t>(std::strlen(c.printer)));
  const int32_t status = zolpdsvg::yugpgfd(env(), &request, &resolved, &r, 0, &zolpdsvg::kSvgFontGroup);
  // A failed EXPECT lets the test go on, so the names are still freed below; an ASSERT would
  // return before that.
  EXPECT_EQ(status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(text_of(r.typeface), c.resolved_typeface);
    EXPECT_EQ(text_of(r.font_code), c.font_code);
    EXPECT_EQ(text_of(r.charset_key), c.charset_key);
    EXPECT_EQ(std::string(r.format.text, static_cast<size_t>(r.format.length)), c.format);
    EXPECT_EQ(resolved.charset_id, c.resolved_charset);
    EXPECT_EQ(resolved.weight, c.resolved_weight);
    EXPECT_EQ(resolved.style, c.resolved_style);
    EXPECT_EQ(resolved.family, c.resolved_family);
    EXPECT_EQ(resolved.size, 150);
    if (c.resolved_face == nullptr)
      EXPECT_EQ(resolved.face_name, nullptr);
    else
      EXPECT_STREQ(resolved.face_name, c.resolved_face);
    // The resolved descriptor's names are its own.
    EXPECT_EQ(resolved.typeface_name, nullptr);
  }
  // Runs for failed requests too, which works because resolved starts zeroed. It must come before
  // the pool check, or names still held would count as left over.
  zolpdsvg::free_descriptor_names(env()->pool, &resolved);
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
  EXPECT_TRUE(pools_empty());
}

// The row keeps only the pointer from c_str(), so the string has to outlive the tests. Its 300
// characters exceed the 256 that StripBlanks accepts, and the row expects kFontRequest rather than
// kRegistryNotFound.
const std::string kLongName(300, 'N');

// Character set 9 exists nowhere, so it exercises the fallbacks: Resident has the printer's
// "Greek" and gets 7, while Engine lacks it and gets 5 from Cyrillic, its last set with an ID.
// Weight 6 is 2 away from both 4 and 8, so the first listed wins. Family 1 leads to "<Unknown>",
// which has no value, and fails without falling back to Courier.
INSTANTIATE_TEST_SUITE_P(
    Fonts, Resolution,
    ::testing::Values(
        ResolutionCase{"PrinterResidentSkipsTheAliases", "P", "Resident", nullptr, 2, 1, 4, 1, 0, "Resident", "104",
                       "Latin", 1, 4, 1, 7, "Printer", nullptr},
        ResolutionCase{"FirstOfEquallyCloseWeights", "P", "Resident", nullptr, 2, 1, 6, 1, 0, "Resident", "104",
                       "Latin", 1, 4, 1, 7, "Printer", nullptr},
        ResolutionCase{"FirstOfEquallyCloseWeightsOtherOrder", "P", "<ttf> Engine", nullptr, 2, 1, 6, 1, 0,
                       "<ttf> Engine", "108", "Western", 1, 8, 1, 2, "TrueType", nullptr},
        ResolutionCase{"TheDriversAliasGroupFirst", "P", "Both", nullptr, 2, 1, 4, 2, 0, "<ttf> Engine", "104",
                       "Western", 1, 4, 2, 2, "TrueType", nullptr},
        ResolutionCase{"TheEngineAliasGroupNext", "P", "Later", nullptr, 2, 1, 4, 1, 0, "<ttf> Engine", "104",
                       "Western", 1, 4, 1, 2, "TrueType", nullptr},
        ResolutionCase{"AnEngineFontByItsName", "P", "Engine", "<ttf> Engine", 2, 1, 4, 1, 0, "<ttf> Engine", "104",
                       "Western", 1, 4, 1, 2, "TrueType", "Engine"},
        ResolutionCase{"AnIndirectTypeface", "P", "<Body>", nullptr, 2, 1, 4, 1, 0, "<ttf> Engine", "104",
                       "Western", 1, 4, 1, 2, "TrueType", nullptr},
        ResolutionCase{"AnIndirectFamilyEntry", "P", nullptr, nullptr, 2, 1, 4, 1, 0, "<ttf> Engine", "104",
                       "Western", 1, 4, 1, 2, "TrueType", "Engine"},
        ResolutionCase{"CourierForFamilyZero", "P", nullptr, nullptr, 0, 1, 4, 1, 0, "Resident", "104", "Latin", 1, 4,
                       1, 7, "Printer", "Resident"},
        ResolutionCase{"AnyCharacterSet", "P", "<ttf> Engine", nullptr, 2, 0, 4, 1, 0, "<ttf> Engine", "104",
                       "Western", 1, 4, 1, 2, "TrueType", nullptr},
        ResolutionCase{"TheCharacterSetAsked", "P", "<ttf> Engine", nullptr, 2, 5, 4, 1, 0, "<ttf> Engine", "104",
                       "Cyrillic", 5, 4, 1, 2, "TrueType", nullptr},
        ResolutionCase{"ThePrintersCharacterSet", "P", "Resident", nullptr, 2, 9, 4, 1, 0, "Resident", "104",
                       "Greek", 7, 4, 1, 7, "Printer", nullptr},
        ResolutionCase{"TheLastCharacterSetWithAnId", "P", "<ttf> Engine", nullptr, 2, 9, 4, 1, 0, "<ttf> Engine",
                       "104", "Cyrillic", 5, 4, 1, 2, "TrueType", nullptr},
        ResolutionCase{"NoCharacterSets", "P", "<ttf> EmptySets", nullptr, 2, 1, 4, 1, 0, "<ttf> EmptySets", "104", "",
                       43, 4, 1, 2, "", nullptr},
        ResolutionCase{"NoFamilyTable", "R", nullptr, nullptr, 2, 1, 4, 1, zolhost::kRegistryNotFound},
        ResolutionCase{"NeitherTheFamilyNorCourier", "Q", nullptr, nullptr, 2, 1, 4, 1, zolhost::kRegistryNotFound},
        ResolutionCase{"AnUnresolvedFamilyEntry", "P", nullptr, nullptr, 1, 1, 4, 1, zolhost::kRegistryNotFound},
        ResolutionCase{"NoTypefaceKey", "P", "Nowhere", nullptr, 2, 1, 4, 1, zolhost::kRegistryNotFound},
        ResolutionCase{"NoAttributes", "P", "<ttf> NoAttributes", nullptr, 2, 1, 4, 1, zolhost::kRegistryNotFound},
        ResolutionCase{"NoCharacterSetsKey", "P", "<ttf> NoSets", nullptr, 2, 1, 4, 1, zolhost::kRegistryNotFound},
        ResolutionCase{"NoCodes", "P", "<ttf> NoCode", nullptr, 2, 1, 4, 1, zolhost::kRegistryNotFound},
        ResolutionCase{"ANameReachingAnotherKey", "P", "<ttf> Engine\\CODE", nullptr, 2, 1, 4, 1,
                       zolhost::kRegistryNotFound},
        ResolutionCase{"ANameTooLong", "P", kLongName.c_str(), nullptr, 2, 1, 4, 1, zolhost::kFontRequest},
        ResolutionCase{"APrinterReachingAnotherKey", "P\\..", nullptr, nullptr, 2, 1, 4, 1,
                       zolhost::kRegistryNotFound}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.name); });

TEST_F(FontFixture, ThePrintersCharacterSetIsMatchedExactly) {
  // The appended section names P's DEFAULT SETTINGS key again, so its later value replaces
  // "Greek".
  load_registry(std::string(kRegistry) + "[CORE\\PRINTING\\PRINTERS\\P\\DEFAULT SETTINGS]\nFont Character Set = "
                                         "\"greek\"\n",
                false);
  zolhost::FontDescriptor request = zolhost::default_font_request();
  request.typeface_name = "Resident";
  // Neither typeface has a set with this ID, which makes the resolver turn to the printer's
  // setting.
  request.charset_id = 9;
  zolhost::FontDescriptor resolved{};
  zolpdsvg::FontResolution r{};
  zolpdsvg::set_counted_name(&r.printer_name, "P", 1);
  ASSERT_EQ(zolpdsvg::yugpgfd(env(), &request, &resolved, &r, 0, &zolpdsvg::kSvgFontGroup), 0);
  // "greek" names no sub-key byte for byte: the last one read stands.
  EXPECT_EQ(resolved.charset_id, 7);
  EXPECT_EQ(std::string(r.charset_key.text, static_cast<size_t>(r.charset_key.length)), "Greek");
  request.typeface_name = "<ttf> Engine";
  ASSERT_EQ(zolpdsvg::yugpgfd(env(), &request, &resolved, &r, 0, &zolpdsvg::kSvgFontGroup), 0);
  // Engine has no set of that name in any case, so Cyrillic, the last with an ID, is expected;
  // NoId after it does not count.
  EXPECT_EQ(resolved.charset_id, 5);
  zolpdsvg::free_descriptor_names(env()->pool, &resolved);
}

TEST(StripBlanks, Normalises) {
  char out[256];
  // A length of -1 means the input ends at its null. The result is the number of characters
  // written, which the next check uses to bound the output.
  EXPECT_EQ(zolpdsvg::StripBlanks("  a   b  c  ", -1, out), 5);
  EXPECT_EQ(std::string(out, 5), "a b c");
  EXPECT_EQ(zolpdsvg::StripBlanks("      ", 6, out), 0);
  const std::string fits(256, 'x');
  // Exactly 256 characters fill the buffer and leave no room for a terminator, so callers must go
  // by the returned length.
  EXPECT_EQ(zolpdsvg::StripBlanks(fits.c_str(), -1, out), 256);
  // The limit applies to the stripped text: 255 characters, one blank and "y" make 257, one too
  // many, so the result is -1.
  const std::string spaced = "  " + std::string(255, 'x') + " y ";
  EXPECT_EQ(zolpdsvg::StripBlanks(spaced.c_str(), -1, out), -1);
}

}  // namespace
}  // namespace zoltest
