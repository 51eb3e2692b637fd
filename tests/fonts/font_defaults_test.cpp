// The printer's default font: which printer's settings stand, the host's
// font options, aliases, indirect names, the description made from the
// typeface's key, its format, and the font embedding keyword.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_names.h"
#include "font_fixture.h"
#include "fonts/font_defaults.h"
#include "fonts/font_record.h"
#include "host_options.h"

namespace zoltest {
namespace {

// Tests how the default font of the printer "SVG" is settled and what is made from it. Settings
// start as registry text, the host's print options can replace them, and the outcome is first a
// set of names with a size, then a font descriptor whose names the caller has to free. Each
// registry load adds to what is already there, so tests lay their changes over this text. Handle
// and pool counts at the end of tests catch registry keys or names left behind.
const char kPrinters[] = R"REG(
[CORE\PRINTING\PRINTERS\OTHER\DEFAULT SETTINGS]
Font Typeface = "Arial"
[CORE\PRINTING\PRINTERS\SVG\DEFAULT SETTINGS]
Font Size = 10.5
Font Weight = "Bold"
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Resident\ATTRIBUTES]
Family = 7
[CORE\PRINTING\ALIAS\FONTS\FREETYPE]
Resident = "<ttf> DejaVu Sans"
)REG";

struct DefaultsCase {
  const char* name;
  const char* current;     // the host's current printer
  bool default_form;       // ... given as a negative length
  const char* default_printer;  // "CORE\PRINTING" "Default Printer"; null: the registry's
  // Empty text, or a size of 0, means the host gives no such option and the printer's own setting
  // stands.
  const char* host_typeface;    // the host's font options
  const char* host_weight;
  int32_t host_size;
  const char* extra_registry;
  // The settings:
  const char* typeface;
  const char* weight;
  const char* style;
  const char* charset;
  // In tenths of a point and cut, not rounded: 10.5 in the registry gives 105, 9.99 gives 99.
  int32_t size;
};

class Defaults : public FontFixture, public ::testing::WithParamInterface<DefaultsCase> {};

// Goes by the counted length, which must not be negative, and needs no terminator.
std::string text_of(const zolpdsvg::CountedName& n) { return std::string(n.text, static_cast<size_t>(n.length)); }

TEST_P(Defaults, Settings) {
  const DefaultsCase& c = GetParam();
  // The case's text comes after kPrinters so that a repeated setting replaces the earlier one, as
  // Font Size 9.99 does 10.5.
  std::string registry = std::string(kPrinters) + c.extra_registry;
  if (c.default_printer != nullptr)
    registry += std::string("[CORE\\PRINTING]\nDefault Printer = \"") + c.default_printer + "\"\n";
  load_registry(registry);
  zolhost::PrintOptions& p = zolhost::print_options(host());
  p.current_printer = c.current;
  p.current_printer_default_form = c.default_form;
  p.font_typeface = c.host_typeface;
  p.font_weight = c.host_weight;
  p.font_size = c.host_size;
  zolpdsvg::CountedName printer{};
  zolpdsvg::set_counted_name(&printer, "SVG", 3);
  zolpdsvg::CountedName typeface, weight, style, charset;
  // Filled with junk, as size is with -1, so that the text and its length can only be right if the
  // call sets both.
  std::memset(&typeface, 'x', sizeof typeface);
  int32_t size = -1;
  zolpdsvg::yugpgetfontdefaults(env(), &printer, &typeface, &weight, &style, &charset, &size,
                                &zolpdsvg::kSvgFontGroup);
  EXPECT_EQ(text_of(typeface), c.typeface);
  EXPECT_EQ(text_of(weight), c.weight);
  EXPECT_EQ(text_of(style), c.style);
  EXPECT_EQ(text_of(charset), c.charset);
  EXPECT_EQ(size, c.size);
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

// The host's options count when its current printer is empty or is this one, in either letter
// case. With "OTHER" current, that printer's Arial is used and the host's options are ignored.
// When "Default" stands for another printer, neither printer's settings apply: the answer is
// Courier, Normal, 120. A negative length with a name other than "Default" behaves like no current
// printer. Case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Fonts, Defaults,
    ::testing::Values(
        DefaultsCase{"NoCurrentPrinter", "", false, nullptr, "", "", 0, "", "<ttf> DejaVu Sans Mono", "Bold",
                     "Regular", "Western", 105},
        DefaultsCase{"TheHostsFontOptions", "svg", false, nullptr, "DejaVu Serif", "Light", 140, "",
                     "<ttf> DejaVu Serif", "Light", "Regular", "Western", 140},
        DefaultsCase{"AnotherCurrentPrinter", "OTHER", false, nullptr, "DejaVu Serif", "Light", 140, "", "Arial",
                     "Normal", "Regular", "Western", 120},
        DefaultsCase{"DefaultNamingThisPrinter", "Default", true, "SVG", "DejaVu Serif", "", 0, "",
                     "<ttf> DejaVu Serif", "Bold", "Regular", "Western", 105},
        DefaultsCase{"DefaultNamingAnotherPrinter", "Default", true, "OTHER", "DejaVu Serif", "", 0, "", "Courier",
                     "Normal", "Regular", "Western", 120},
        DefaultsCase{"ANegativeLengthNotDefault", "Xyz", true, "OTHER", "", "", 0, "", "<ttf> DejaVu Sans Mono",
                     "Bold", "Regular", "Western", 105},
        DefaultsCase{"SizeTruncated", "", false, nullptr, "", "", 0,
                     "[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\nFont Size = 9.99\n", "<ttf> DejaVu Sans Mono",
                     "Bold", "Regular", "Western", 99},
        DefaultsCase{"ATypefaceWithoutKeyIsNotTaken", "", false, nullptr, "Nowhere", "", 0, "", "ZOL Monospace",
                     "Bold", "Regular", "Western", 105},
        DefaultsCase{"APrinterFontKeepsItsName", "", false, nullptr, "Resident", "", 0, "", "Resident", "Bold",
                     "Regular", "Western", 105},
        DefaultsCase{"AnIndirectNameKeepsItsName", "", false, nullptr, "<Sans>", "", 0, "", "<Sans>", "Bold",
                     "Regular", "Western", 105}),
    [](const ::testing::TestParamInfo<DefaultsCase>& info) { return std::string(info.param.name); });

class DefaultFont : public FontFixture {
 protected:
  zolpdsvg::CountedName printer() {
    zolpdsvg::CountedName p{};
    zolpdsvg::set_counted_name(&p, "SVG", 3);
    return p;
  }
};

TEST_F(DefaultFont, DescriptionFromTheTypefacesKey) {
  const zolpdsvg::CountedName p = printer();
  zolhost::FontDescriptor d{};
  // Set beforehand to show that the call leaves this field as the caller had it.
  d.host52 = 1;
  ASSERT_EQ(zolpdsvg::yugpdefaultfontinfo(env(), &p, &d, &zolpdsvg::kFreetypeFontGroup), 0);
  EXPECT_STREQ(d.typeface_name, "<ttf> DejaVu Sans Mono");
  EXPECT_STREQ(d.face_name, "<ttf> DejaVu Sans Mono");
  // Compares the pointers, not the text: the two names are separate copies even when they read the
  // same.
  EXPECT_NE(d.face_name, d.typeface_name);
  EXPECT_EQ(d.family, zolhost::kFamilyCourier);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.attributes, 0);
  EXPECT_EQ(d.weight, 4);
  EXPECT_EQ(d.style, 1);
  EXPECT_EQ(d.charset_id, 1);
  EXPECT_EQ(d.size, 120);
  EXPECT_EQ(d.host52, 1);
  zolpdsvg::free_descriptor_names(env()->pool, &d);

  // Names the typeface does not list take the defaults.
  load_registry(
      "[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\nFont Weight = \"Heavy\"\nFont Style = \"Oblique\"\n"
      "Font Character Set = \"Cyrillic\"\n");
  // Cleared after the names are freed, so that neither old pointers nor old values can pass for
  // the second answer.
  d = zolhost::FontDescriptor{};
  ASSERT_EQ(zolpdsvg::yugpdefaultfontinfo(env(), &p, &d, &zolpdsvg::kFreetypeFontGroup), 0);
  EXPECT_EQ(d.weight, 4);
  // Oblique is a style this typeface lists, so it is kept, while Heavy and Cyrillic fall back to 4
  // and 1.
  EXPECT_EQ(d.style, 3);
  EXPECT_EQ(d.charset_id, 1);
  zolpdsvg::free_descriptor_names(env()->pool, &d);
  EXPECT_TRUE(pools_empty());
}

TEST_F(DefaultFont, AnIndirectTypefaceIsReadThroughTheNameItStandsFor) {
  zolhost::print_options(host()).font_typeface = "<Sans>";
  const zolpdsvg::CountedName p = printer();
  zolhost::FontDescriptor d{};
  ASSERT_EQ(zolpdsvg::yugpdefaultfontinfo(env(), &p, &d, &zolpdsvg::kFreetypeFontGroup), 0);
  EXPECT_STREQ(d.typeface_name, "<Sans>");
  // The family shows which key was read: Helvetica comes from the typeface behind "<Sans>", where
  // the plain default would give Courier.
  EXPECT_EQ(d.family, zolhost::kFamilyHelvetica);
  zolpdsvg::free_descriptor_names(env()->pool, &d);
}

TEST_F(DefaultFont, AnUnknownTypefaceFailsWithItsNamesSet) {
  load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\nFont Typeface = \"Missing Face\"\n");
  const zolpdsvg::CountedName p = printer();
  zolhost::FontDescriptor d{};
  // Failure still leaves names in the descriptor, so the caller has to free them whatever the
  // status.
  EXPECT_NE(zolpdsvg::yugpdefaultfontinfo(env(), &p, &d, &zolpdsvg::kFreetypeFontGroup), 0);
  EXPECT_STREQ(d.typeface_name, "Missing Face");
  EXPECT_EQ(d.size, 120);
  zolpdsvg::free_descriptor_names(env()->pool, &d);
  // Without memory for the names: no names at all.
  host().fail_any_allocation(2);
  d = zolhost::FontDescriptor{};
  // Here both names stay null and there is nothing to free; the pool check below shows that no
  // single copy is left over.
  EXPECT_EQ(zolpdsvg::yugpdefaultfontinfo(env(), &p, &d, &zolpdsvg::kFreetypeFontGroup), zolhost::kOutOfMemory);
  EXPECT_EQ(d.typeface_name, nullptr);
  EXPECT_EQ(d.face_name, nullptr);
  EXPECT_TRUE(pools_empty());
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

TEST_F(DefaultFont, TheFormatOfATypeface) {
  // Gives "Resident" a printer font and an alias; the next load deletes the printer font only.
  load_registry(kPrinters);
  // No printer font stands for the built-in family.
  load_registry("[-CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\FONTS]\n");
  const zolpdsvg::CountedName p = printer();
  zolpdsvg::SubcategoryName format{};
  EXPECT_EQ(zolpdsvg::yugpgetformat(env(), &p, "<ttf> DejaVu Sans Mono", &zolpdsvg::kFreetypeFontGroup, &format), 0);
  EXPECT_EQ(std::string(format.text, static_cast<size_t>(format.length)), "TrueType");
  EXPECT_EQ(zolpdsvg::yugpgetformat(env(), &p, "ZOL Monospace", &zolpdsvg::kFreetypeFontGroup, &format),
            zolhost::kRegistryNotFound);
  // The call before left a length of 8, so a failing call has to reset it to 0 itself.
  EXPECT_EQ(format.length, 0);
  // The alias of "Resident" is still in the registry, but it does not lend the name a format.
  EXPECT_EQ(zolpdsvg::yugpgetformat(env(), &p, "Resident", &zolpdsvg::kFreetypeFontGroup, &format),
            zolhost::kRegistryNotFound);
  EXPECT_EQ(format.length, 0);
  EXPECT_EQ(zolpdsvg::yugpgetformat(env(), &p, nullptr, &zolpdsvg::kFreetypeFontGroup, &format),
            zolhost::kRegistryNotFound);
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

TEST_F(DefaultFont, TheFontEmbeddingKeyword) {
  struct EmbedCase {
    const char* keyword;
    int64_t option;  // -1: not set
    int16_t on;
  };
  // NEVER and ALWAYS decide whatever the option says, in either letter case, and ALW is enough for
  // ALWAYS. OPTION follows the host's option: unset or 1 is on, 0 and 2 are off. An empty or
  // unknown keyword is off even with the option at 1.
  const EmbedCase cases[] = {{"NEVER", 1, 0},  {"never", -1, 0},  {"ALW", 0, 1},     {"ALWAYS", 0, 1},
                             {"", 1, 0},       {"MAYBE", 1, 0},   {"option", -1, 1}, {"OPTION", 1, 1},
                             {"OPT", 0, 0},    {"OPTION", 2, 0}};
  for (const EmbedCase& c : cases) {
    // The option outlasts each round, so the unset case has to remove what an earlier one stored;
    // storing 0 would mean off.
    if (c.option < 0)
      zolhost::clear_option(host(), zolpdsvg::kOptionFontEmbedding);
    else
      zolhost::set_number_option(host(), zolpdsvg::kOptionFontEmbedding, c.option);
    std::string keyword = c.keyword;
    EXPECT_EQ(zolpdsvg::yugpfontembed(env(), keyword.data(), static_cast<int32_t>(keyword.size())), c.on)
        << c.keyword << " " << c.option;
  }
}

// A name passes if the printer has a font key for it, or if it stands in angle brackets, whatever
// is inside them. "DejaVu Sans" is refused because the "<ttf>" prefix is not tried here, although
// yugpgetfontdefaults turns "DejaVu Serif" into "<ttf> DejaVu Serif".
TEST_F(DefaultFont, VerifyingATypeface) {
  load_registry(kPrinters);
  const zolpdsvg::CountedName p = printer();
  zolpdsvg::CountedName name{};
  zolpdsvg::set_counted_name(&name, "Resident", 8);
  EXPECT_EQ(zolpdsvg::VerifyTypeface(env(), &p, &name), 1);
  zolpdsvg::set_counted_name(&name, "<anything>", 10);
  EXPECT_EQ(zolpdsvg::VerifyTypeface(env(), &p, &name), 1);
  zolpdsvg::set_counted_name(&name, "DejaVu Sans", 11);
  EXPECT_EQ(zolpdsvg::VerifyTypeface(env(), &p, &name), 0);
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

}  // namespace
}  // namespace zoltest
