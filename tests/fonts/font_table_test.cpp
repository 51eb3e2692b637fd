// The printer font table: one row per typeface, style, weight and character
// set that passes the host's filter, and its release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/entries.h"
#include "failure_sweep.h"
#include "host/fonts.h"
#include "font_fixture.h"

namespace zoltest {
namespace {

// The printer's own fonts, in place of those of the built-in registry.
const char kPrinterFonts[] = R"REG(
[-CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS]
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Alpha\ATTRIBUTES]
Family = 3
Width = 2
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Alpha\STYLES]
Regular = 1
Italic = 2
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Alpha\WEIGHTS]
Normal = 4
Bold = 9
Bolder = 11
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Alpha\CHARACTER SETS\A]
ID = 1
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Alpha\CHARACTER SETS\B]
ID = 5
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Alpha\CHARACTER SETS\C]
ID = 7
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Alpha\CHARACTER SETS\D]
ID = 9
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Beta\ATTRIBUTES]
Family = 2
Width = 1
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Beta\STYLES]
Regular = 1
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Beta\WEIGHTS]
Normal = 4
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Beta\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Gamma\ATTRIBUTES]
Family = 3
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Gamma\STYLES]
Regular = 1
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\Gamma\WEIGHTS]
Normal = 4
)REG";

// One table row copied into values of its own, so that it can still be compared after the table
// has been released.
struct Row {
  std::string name;
  int32_t style, weight, charset, width, family, spare;
  bool operator==(const Row&) const = default;
};

// Lets GoogleTest print a row in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.name << " s" << r.style << " w" << r.weight << " c" << r.charset << " W" << r.width << " f"
             << r.family << " " << r.spare;
}

class FontTables : public FontFixture {
 protected:
  FontTables() {
    load_registry(kPrinterFonts);
    // With this value the table holds the printer's own fonts alone, which the row counts below
    // depend on; EngineFontsForSomeDevices changes it to add the engine's.
    record()->information.capabilities = 10;
  }
  // The table's rows for a filter, after checking its counts and names.
  std::vector<Row> rows(int32_t family, int32_t width, int32_t style, int32_t weight, int32_t charset,
                        int32_t* status = nullptr) {
    // A criterion of -1 lets every value pass, and the criteria are combined: a row has to meet
    // all five.
    zolhost::FontDescriptor filter{};
    filter.family = family;
    filter.width = width;
    filter.style = style;
    filter.weight = weight;
    filter.charset_id = charset;
    // Starts as null so that a failed call can be seen to have handed out no table.
    zolhost::FontTable* table = nullptr;
    const int32_t s = zolpdsvg::yugdgft(handle(), &table, &filter);
    if (status != nullptr) *status = s;
    std::vector<Row> out;
    // On failure there is nothing to release, and the checks of handles and pools at the end are
    // not reached; a test that needs them after a failure makes them itself.
    if (s != 0) {
      EXPECT_EQ(table, nullptr);
      return out;
    }
    EXPECT_NE(table, nullptr);
    // The table is a set of parallel arrays, so the six other counts have to equal this one before
    // a row index may be used in all of them.
    const int32_t n = table->name_count;
    for (int32_t count : {table->charset_count, table->weight_count, table->width_count, table->style_count,
                          table->spare_count, table->family_count})
      EXPECT_EQ(count, n);
    // The names share one block with a fixed slot width: five characters for the longest name,
    // Alpha, and one for the terminator. Beta in row 24 therefore starts at byte 144, though it is
    // shorter.
    for (int32_t r = 0; r < n; ++r) {
      out.push_back(Row{table->names[r], table->styles[r], table->weights[r], table->charset_ids[r],
                        table->widths[r], table->families[r], table->spare[r]});
      // Each name in its slot of one block.
      EXPECT_EQ(table->names[r] - table->names[0], r * (5 + 1));
    }
    // The rows are copied by now; the names they came from go with the table.
    EXPECT_EQ(zolpdsvg::yugdfft(handle(), table), 0);
    EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
    EXPECT_TRUE(host().named_pools().empty());
    EXPECT_TRUE(pools_empty());
    return out;
  }
};

TEST_F(FontTables, EveryCombinationInItsOrder) {
  const std::vector<Row> all = rows(-1, -1, -1, -1, -1);
  // Alpha gives 2 styles * 3 weights * 4 character sets = 24 rows and Beta one. Gamma has no
  // character set and gives none.
  ASSERT_EQ(all.size(), 25u);
  // The character set changes fastest, then the weight, then the style.
  EXPECT_EQ(all[0], (Row{"Alpha", 1, 4, 1, 2, 3, 0}));
  EXPECT_EQ(all[1], (Row{"Alpha", 1, 4, 5, 2, 3, 0}));
  EXPECT_EQ(all[3], (Row{"Alpha", 1, 4, 9, 2, 3, 0}));
  EXPECT_EQ(all[4], (Row{"Alpha", 1, 9, 1, 2, 3, 0}));
  EXPECT_EQ(all[12], (Row{"Alpha", 2, 4, 1, 2, 3, 0}));
  // Alpha's rows lie at 12 * style + 4 * weight + character set, counted from 0: the last of each
  // is 12 + 8 + 3 = 23.
  EXPECT_EQ(all[23], (Row{"Alpha", 2, 11, 9, 2, 3, 0}));
  EXPECT_EQ(all[24], (Row{"Beta", 1, 4, 1, 1, 2, 0}));
}

TEST_F(FontTables, Filters) {
  // Character set 1 leaves Alpha's 2 * 3 combinations of style and weight, and Beta's single row.
  EXPECT_EQ(rows(-1, -1, -1, -1, 1).size(), 7u);
  EXPECT_EQ(rows(3, -1, -1, -1, -1).size(), 24u);
  EXPECT_EQ(rows(-1, 1, -1, -1, -1).size(), 1u);
  // One style and one weight are fixed, so what remains is Alpha's four character sets.
  EXPECT_EQ(rows(-1, -1, 2, 11, -1).size(), 4u);
  // A filter nothing passes: a table of no rows.
  EXPECT_EQ(rows(8, -1, -1, -1, -1).size(), 0u);
}

TEST_F(FontTables, AFaultyTypefaceContributesNothingWhereverItIs) {
  // Gamma, the last typeface, has no character sets.
  const std::vector<Row> all = rows(-1, -1, -1, -1, -1);
  for (const Row& r : all) EXPECT_NE(r.name, "Gamma");
  // Nor does a typeface whose styles key is missing.
  load_registry("[-CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\FONTS\\Alpha\\STYLES]\n");
  // Alpha's 24 rows are gone while Beta's remains, so a fault in the first typeface does not end
  // the walk through the others.
  EXPECT_EQ(rows(-1, -1, -1, -1, -1).size(), 1u);
}

TEST_F(FontTables, EngineFontsForSomeDevices) {
  const size_t printer_rows = rows(-1, -1, -1, -1, -1).size();
  record()->information.capabilities = 4;
  zolhost::FontDescriptor any{};
  any.family = any.width = any.style = any.weight = any.charset_id = -1;
  zolhost::FontTable* table = nullptr;
  // Called directly and not through rows(), whose check of the name slots assumes that no name is
  // longer than five characters.
  ASSERT_EQ(zolpdsvg::yugdgft(handle(), &table, &any), 0);
  EXPECT_GT(static_cast<size_t>(table->name_count), printer_rows);
  bool engine_font = false;
  for (int32_t r = 0; r < table->name_count; ++r)
    engine_font = engine_font || std::string(table->names[r]) == "<ttf> DejaVu Sans Mono";
  EXPECT_TRUE(engine_font);
  zolpdsvg::yugdfft(handle(), table);
  // Releasing a null table is allowed and does nothing.
  zolpdsvg::yugdfft(handle(), nullptr);
  EXPECT_TRUE(pools_empty());
}

TEST_F(FontTables, NoFonts) {
  int32_t status = 0;
  // The key is deleted with what lies below it and then made again, so it exists but lists no
  // typeface. That has a status of its own, different from the one for a missing key further down.
  load_registry("[-CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\FONTS]\n[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER "
                "SETUP\\FONTS]\n");
  rows(-1, -1, -1, -1, -1, &status);
  EXPECT_EQ(status, static_cast<int32_t>(0x8000480c));
  load_registry("[-CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\FONTS]\n");
  rows(-1, -1, -1, -1, -1, &status);
  EXPECT_EQ(status, zolhost::kRegistryNotFound);
  // Needed here because rows() returns before its own pool check when the call fails.
  EXPECT_TRUE(host().named_pools().empty());
}

TEST_F(FontTables, EveryAllocationFailingInTurn) {
  // A run without failures counts the host allocations of one build and release, which sets the
  // length of the sweep.
  const int64_t before = host().total_allocations();
  rows(-1, -1, -1, -1, -1);
  const int64_t allocations = host().total_allocations() - before;
  // Keeps the sweep from passing without having tried anything.
  ASSERT_GT(allocations, 10);
  for (FailureSweep sweep(FailureSweep::kAllocations, allocations); sweep.next();) {
    sweep.arm(host());
    int32_t status = 0;
    // Besides the status, rows() checks that no table was handed out.
    rows(-1, -1, -1, -1, -1, &status);
    sweep.disarm();
    EXPECT_EQ(status, zolhost::kOutOfMemory) << sweep.n();
  }
}

}  // namespace
}  // namespace zoltest
