// Device defaults from the host's printing options and registry fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binding/host_calls.h"
#include "case_names.h"
#include "document/device_defaults.h"
#include "../output/output_fixture.h"

namespace zoltest {
namespace {

// A registry with one printer, "P", and no settings of its own.
const std::string kBare = "[CORE\\PRINTING]\nDEFAULT PRINTER = \"P\"\n[CORE\\PRINTING\\PRINTERS\\P]\n";
// The header is left open on purpose: a case appends the rest of the key's name and the closing
// bracket, as in kP + "ADVANCED]\n".
const std::string kP = "[CORE\\PRINTING\\PRINTERS\\P\\";

// What the host asks for, in millimetres and dots per inch. The defaults are an upright Letter
// page without margins; at 300 dpi that is 215.9 / 25.4 * 300 = 2550 by 3300 dots, the size many
// cases expect. No case sets printer, so the registry's DEFAULT PRINTER decides which one is read.
struct HostOptions {
  std::string printer;
  std::string paper = "Letter";
  double left = 0, right = 0, top = 0, bottom = 0;
  double width = 215.9, height = 279.4;
  int16_t orientation = 0, host_paper = 0, x_dpi = 0, y_dpi = 0;
};

// One row: the registry, the host's options and the record's flags go in, and everything from
// width on is expected. Width and height are dots left inside the margins, cut to whole numbers.
// The margins are in the order of the device attributes (top, bottom, left, right), not in that of
// HostOptions or of margins() below.
struct DefaultsCase {
  const char* name;
  std::string registry;  // over an empty registry; "DEFAULT" for the built-in one
  HostOptions options;
  uint32_t flags;
  int32_t width, height;
  double x_dpi, y_dpi;
  double margins[4];     // top, bottom, left, right
  std::string paper;
  int32_t color_depth;
  int16_t reset;
};

HostOptions turned(int16_t orientation) {
  HostOptions o;
  o.orientation = orientation;
  return o;
}
// Left and right come first, so margins(130, 100) sets the two that narrow an upright page.
HostOptions margins(double left, double right, double top = 0, double bottom = 0) {
  HostOptions o;
  o.left = left;
  o.right = right;
  o.top = top;
  o.bottom = bottom;
  return o;
}
HostOptions paper(const std::string& name) {
  HostOptions o;
  o.paper = name;
  return o;
}
// A paper the host names without giving its size.
HostOptions paper_by_name(const std::string& name, int16_t orientation = 0) {
  HostOptions o;
  o.paper = name;
  // A size of zero sends the lookup to the global paper table; with the default 215.9 by 279.4
  // left in place, the host's own size would be used and the table's not seen.
  o.width = 0;
  o.height = 0;
  o.orientation = orientation;
  return o;
}
// A4 needs both keys here: the global one gives its size, and the empty MARGINS key makes it a
// paper of the printer. GlobalPaperWithoutPrinterMargins leaves the second out and keeps the
// host's 2550 by 3300.
const std::string kA4 = "[CORE\\PRINTING\\PAPER SIZES\\A4]\nUnits = \"mm\"\nWidth = 210.0\nHeight = 297.0\n" + kP +
                        "PRINTER SETUP\\PAPER SIZES\\A4\\MARGINS]\n";

// Serves both the table-driven test and the plain TEST_F tests below, which have no parameter and
// so must not call GetParam().
class DeviceDefaults : public OutputFixture, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(DeviceDefaults, PageOfTheDevice) {
  const DefaultsCase& c = GetParam();
  // The false drops the built-in registry, so a case sees only its own keys; "DEFAULT" skips the
  // load and keeps the built-in one, whose printer works at 96 dpi.
  if (c.registry != "DEFAULT") load_registry(c.registry, false);
  zolhost::PrintOptions& p = zolhost::print_options(host());
  p.printer = c.options.printer;
  p.paper = c.options.paper;
  p.margin_left = c.options.left;
  p.margin_right = c.options.right;
  p.margin_top = c.options.top;
  p.margin_bottom = c.options.bottom;
  p.paper_width = c.options.width;
  p.paper_height = c.options.height;
  p.orientation = c.options.orientation;
  p.host_paper = c.options.host_paper;
  p.x_dpi = c.options.x_dpi;
  p.y_dpi = c.options.y_dpi;
  // Only NoHostOrSettingsMargins sets a flag: with 0x10 the host's 10 mm and the settings' 20 mm
  // are both passed over and the paper's 5 mm stays.
  record()->flags = c.flags;
  zolpdsvg::DeviceAttributes a{};
  ASSERT_EQ(zolpdsvg::yugpgda(handle(), &a), 0);
  EXPECT_EQ(a.width, c.width);
  EXPECT_EQ(a.height, c.height);
  // The attributes hold dots per millimetre while the table is in dots per inch: 300 dpi is about
  // 11.811.
  EXPECT_DOUBLE_EQ(a.x_resolution, c.x_dpi / 25.4);
  EXPECT_DOUBLE_EQ(a.y_resolution, c.y_dpi / 25.4);
  // Margins may have gone through a unit conversion, such as 300 px at 300 dpi to 25.4 mm, so they
  // are compared with a tolerance.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.margins[i], c.margins[i], 1e-9) << "margin " << i;
  EXPECT_EQ(std::string(a.paper.text, static_cast<size_t>(a.paper.length)), c.paper);
  EXPECT_EQ(a.color_depth, c.color_depth);
  EXPECT_EQ(a.margin_reset, c.reset);
  // Keys opened on the way must be closed again, also when a lookup finds nothing.
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

// Ends inside the MARGINS key, so a case adds its margins straight after it, as in "Left =
// 30.0\n". Their unit stands one level up, in the PAPER SIZES key.
const std::string kLetterMargins = kP + "PRINTER SETUP\\PAPER SIZES]\nUnits = \"mm\"\n" + kP +
                                   "PRINTER SETUP\\PAPER SIZES\\Letter\\MARGINS]\n";

// Dots are cut, not rounded: A4 at 300 dpi is 2480.3 by 3507.9 and gives 2480 by 3507. Margins
// come off first: PaperMarginWins leaves 215.9 - 30 = 185.9 mm, or 2195 dots. In
// MarginsReplacedToFit the host's 130 + 100 mm exceed the page, so the settings' 20 replaces the
// left one and 95.9 mm remain, 1132 dots, with reset 2. When no choice fits, the margins become
// zero, the page is whole and reset is 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceDefaults,
    ::testing::Values(
        DefaultsCase{"BarePrinter", kBare, {}, 0, 2550, 3300, 300, 300, {0, 0, 0, 0}, "Letter", 0, 0},
        DefaultsCase{"BarePrinterTurned", kBare, turned(1), 0, 3300, 2550, 300, 300, {0, 0, 0, 0}, "Letter", 0, 0},
        DefaultsCase{"BuiltInRegistry", "DEFAULT", {}, 0, 816, 1056, 96, 96, {0, 0, 0, 0}, "Letter", 24, 0},
        DefaultsCase{"CentimetreMargins",
                     kBare + kP + "DEFAULT SETTINGS]\nMargin Units = \"cm\"\nMargin Left = 2.5\n", {}, 0, 2254, 3300,
                     300, 300, {0, 0, 25, 0}, "", 0, 0},
        // The host's margin stands for the settings' one; the paper's
        // margin wins when it is larger.
        DefaultsCase{"PaperMarginWins",
                     kBare + kP + "DEFAULT SETTINGS]\nMargin Units = \"mm\"\nMargin Left = 25.0\n" + kLetterMargins +
                         "Left = 30.0\n",
                     margins(10, 0), 0, 2195, 3300, 300, 300, {0, 0, 30, 0}, "Letter", 0, 0},
        // Registry margins are turned with the page: in orientation 1 the
        // upright Left is the page's top and the upright Top its right.
        DefaultsCase{"TurnedRegistryMargins",
                     kBare + kP + "DEFAULT SETTINGS]\nMargin Units = \"mm\"\nMargin Left = 25.0\nMargin Top = 10.0\n",
                     turned(1), 0, 3181, 2254, 300, 300, {25, 0, 0, 10}, "", 0, 0},
        DefaultsCase{"HostResolutionOneAxis", kBare, [] {
                       // Only the x resolution is given; it serves for both axes, so the page is
                       // 8.5 * 600 = 5100 by 11 * 600 = 6600 dots.
                       HostOptions o;
                       o.x_dpi = 600;
                       return o;
                     }(), 0, 5100, 6600, 600, 600, {0, 0, 0, 0}, "Letter", 0, 0},
        DefaultsCase{"RegistryResolution",
                     kBare + kP + "DEFAULT SETTINGS]\nResolution = \"R\"\n" + kP +
                         "PRINTER SETUP\\RESOLUTION\\R]\nXresolution = 600.0\nYresolution = 300.0\n",
                     {}, 0, 5100, 3300, 600, 300, {0, 0, 0, 0}, "", 0, 0},
        DefaultsCase{"RegistryResolutionTurned",
                     kBare + kP + "DEFAULT SETTINGS]\nResolution = \"R\"\n" + kP +
                         "PRINTER SETUP\\RESOLUTION\\R]\nXresolution = 600.0\nYresolution = 300.0\n",
                     turned(3), 0, 3300, 5100, 300, 600, {0, 0, 0, 0}, "", 0, 0},
        DefaultsCase{"ZeroResolutionKeepsTheDefault",
                     kBare + kP + "DEFAULT SETTINGS]\nResolution = \"R\"\n" + kP +
                         "PRINTER SETUP\\RESOLUTION\\R]\nXresolution = 0.0\nYresolution = 600.0\n",
                     {}, 0, 2550, 6600, 300, 600, {0, 0, 0, 0}, "", 0, 0},
        DefaultsCase{"MarginsReplacedToFit",
                     kBare + kP + "DEFAULT SETTINGS]\nMargin Units = \"mm\"\nMargin Left = 20.0\nMargin Right = 30.0\n",
                     margins(130, 100), 0, 1132, 3300, 300, 300, {0, 0, 20, 100}, "", 0, 2},
        DefaultsCase{"MarginsThatNeverFit",
                     kBare + kP + "DEFAULT SETTINGS]\nMargin Units = \"mm\"\nMargin Left = 200.0\n"
                                  "Margin Right = 150.0\n" +
                         kLetterMargins + "Left = 200.0\nRight = 150.0\n",
                     margins(130, 100), 0, 2550, 3300, 300, 300, {0, 0, 0, 0}, "Letter", 0, 6},
        DefaultsCase{"NoHostOrSettingsMargins",
                     kBare + kP + "DEFAULT SETTINGS]\nMargin Units = \"mm\"\nMargin Left = 20.0\n" + kLetterMargins +
                         "Left = 5.0\n",
                     margins(10, 0), 0x10, 2490, 3300, 300, 300, {0, 0, 5, 0}, "Letter", 0, 0},
        DefaultsCase{"PixelMarginsWithoutResolution",
                     kBare + kP + "DEFAULT SETTINGS]\nMargin Units = \"px\"\nMargin Left = 300.0\n", {}, 0, 2250, 3300,
                     300, 300, {0, 0, 25.4, 0}, "", 0, 0},
        DefaultsCase{"GlobalPaper",
                     kBare + kP + "DEFAULT SETTINGS]\nPaper Size = \"A4\"\n" +
                         "[CORE\\PRINTING\\PAPER SIZES\\A4]\nUnits = \"mm\"\nWidth = 210.0\nHeight = 297.0\n" + kP +
                         "PRINTER SETUP\\PAPER SIZES\\A4\\MARGINS]\n",
                     paper("A5"), 0, 2480, 3507, 300, 300, {0, 0, 0, 0}, "A4", 0, 0},
        DefaultsCase{"GlobalPaperWithoutPrinterMargins",
                     kBare + kP + "DEFAULT SETTINGS]\nPaper Size = \"A4\"\n" +
                         "[CORE\\PRINTING\\PAPER SIZES\\A4]\nUnits = \"mm\"\nWidth = 210.0\nHeight = 297.0\n",
                     paper("A5"), 0, 2550, 3300, 300, 300, {0, 0, 0, 0}, "A4", 0, 0},
        DefaultsCase{"GlobalPaperInPixels",
                     kBare + kP + "DEFAULT SETTINGS]\nPaper Size = \"Odd\"\n" +
                         "[CORE\\PRINTING\\PAPER SIZES\\Odd]\nUnits = \"px\"\nWidth = 600.0\nHeight = 900.0\n" + kP +
                         "PRINTER SETUP\\PAPER SIZES\\Odd\\MARGINS]\n",
                     paper("A5"), 0, 600, 900, 300, 300, {0, 0, 0, 0}, "Odd", 0, 0},
        DefaultsCase{"PaperSizeNotRead", kBare + kP + "DEFAULT SETTINGS]\n", paper("A5"), 0, 2550, 3300, 300, 300,
                     {0, 0, 0, 0}, "", 0, 0},
        DefaultsCase{"PaperAlias",
                     kBare + kLetterMargins + "Top = 10.0\n[CORE\\PRINTING\\ALIAS\\PAPER SIZES]\n"
                                              "US Letter = \"Letter\"\n",
                     paper("US Letter"), 0, 2550, 3181, 300, 300, {10, 0, 0, 0}, "US Letter", 0, 0},
        DefaultsCase{"HostPaper", kBare + kLetterMargins + "Top = 50.0\n", [] {
                       // With host_paper set the host's size and margins stand alone: 100 mm gives
                       // 1181 dots and 200 - 5 = 195 mm gives 2303. The 50 mm top margin in
                       // Letter's key is not applied, and the paper gets no name.
                       HostOptions o;
                       o.host_paper = 1;
                       o.width = 100;
                       o.height = 200;
                       o.top = 5;
                       return o;
                     }(), 0, 1181, 2303, 300, 300, {5, 0, 0, 0}, "", 0, 0},
        DefaultsCase{"ColorDepthMissingValue", kBare + kP + "ADVANCED]\n", {}, 0, 2550, 3300, 300, 300,
                     {0, 0, 0, 0}, "Letter", 1, 0},
        // A paper the host names without its size takes the size of the
        // global paper table (under its own name or its alias), else
        // Letter's: never a page of no size.
        DefaultsCase{"PaperByNameTakesItsSize", kBare + kA4, paper_by_name("A4"), 0, 2480, 3507, 300, 300,
                     {0, 0, 0, 0}, "A4", 0, 0},
        DefaultsCase{"PaperByNameTurned", kBare + kA4, paper_by_name("A4", 1), 0, 3507, 2480, 300, 300,
                     {0, 0, 0, 0}, "A4", 0, 0},
        DefaultsCase{"PaperByAliasTakesItsSize",
                     kBare + kA4 + "[CORE\\PRINTING\\ALIAS\\PAPER SIZES]\nEuro = \"A4\"\n", paper_by_name("Euro"), 0,
                     2480, 3507, 300, 300, {0, 0, 0, 0}, "Euro", 0, 0},
        DefaultsCase{"PaperByNameWithoutAGlobalSize", kBare + kP + "PRINTER SETUP\\PAPER SIZES\\Odd\\MARGINS]\n",
                     paper_by_name("Odd"), 0, 2550, 3300, 300, 300, {0, 0, 0, 0}, "Odd", 0, 0},
        DefaultsCase{"PaperByNameOnTheBuiltInPrinter", "DEFAULT", paper_by_name("A4"), 0, 793, 1122, 96, 96,
                     {0, 0, 0, 0}, "A4", 24, 0}),
    [](const ::testing::TestParamInfo<DefaultsCase>& info) { return std::string(info.param.name); });

// The host's margins are taken before the printer's key is looked for, so they are there even
// though the call fails.
TEST_F(DeviceDefaults, MissingPrinterStopsWithTheHostMarginsOnly) {
  zolhost::PrintOptions& p = zolhost::print_options(host());
  p.printer = "Ghost";
  p.margin_left = 7;
  zolpdsvg::DeviceAttributes a{};
  // A marker: finding 99 afterwards shows that the failed call stopped before the colour depth.
  a.color_depth = 99;
  EXPECT_EQ(zolpdsvg::yugpgda(handle(), &a), zolhost::kRegistryNotFound);
  EXPECT_EQ(a.margins[zolpdsvg::kMarginLeft], 7);
  EXPECT_EQ(a.width, 0);
  EXPECT_EQ(a.color_depth, 99);
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

TEST_F(DeviceDefaults, UnitsOfKeys) {
  // The same lines are put under the printer's key and under a top-level key U, so a lookup finds
  // its value name with or without a printer.
  const std::string units =
      "Cm = \"CM\"\nPt = \"pt\"\nMm = \"mm\"\nPx = \"px\"\nInches = \"in\"\nEmpty = \"\"\n"
      "Long = \"centimetres\"\n";
  load_registry(kBare + kP + "DEFAULT SETTINGS]\nRESOLUTION = \"R\"\n" + kP +
                    "PRINTER SETUP\\RESOLUTION\\R]\nXresolution = 200.0\nYresolution = 400.0\n" + kP + "U]\n" +
                    units + "[U]\n" + units,
                false);
  zolhost::RegistryKey printer = nullptr;
  ASSERT_EQ(zolpdsvg::yugporg(env(), "P", 1, &printer, nullptr, 0), 0);
  // The two axes differ, 200 and 400, to show which one is returned.
  EXPECT_DOUBLE_EQ(zolpdsvg::DevRes(env(), printer), 400.0);
  struct Case {
    const char* name;
    bool under_printer;  // "px" takes the printer's resolution
    double mm;
  };
  // Case does not matter ("CM" is 10 mm). A pixel depends on the printer: 25.4 / 400 mm with its
  // key, 25.4 / 300 without one. An empty value, a longer word such as "centimetres" and a missing
  // value all count as inches.
  const Case cases[] = {{"Cm", false, 10.0},         {"Pt", false, 25.4 / 72}, {"Mm", true, 1.0},
                        {"Px", true, 25.4 / 400},    {"Px", false, 25.4 / 300}, {"Inches", false, 25.4},
                        {"Empty", false, 25.4},      {"Long", false, 25.4},     {"Missing", true, 25.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double mm = zolpdsvg::getunits2mm(env(), c.under_printer ? printer : nullptr, "U", 1, c.name,
                                            static_cast<int32_t>(std::strlen(c.name)));
    EXPECT_DOUBLE_EQ(mm, c.mm);
  }
  // A key that does not exist falls back to inches as well, although "Cm" would name a value in U.
  EXPECT_DOUBLE_EQ(zolpdsvg::getunits2mm(env(), nullptr, "NOKEY", 5, "Cm", 2), 25.4);
  // The test opened this key itself and must close it before the handles are counted.
  zolpdsvg::yaaclos(env(), printer);
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

}  // namespace
}  // namespace zoltest
