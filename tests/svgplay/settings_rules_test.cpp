// The rules the driver and svgplay share, held together: the document's
// settings (one list, include/host/settings.def) as the driver names them,
// as svgplay checks them and as docs/registry.md's table gives them; each
// flag read one way wherever it acts, and svgplay's words for it; the
// arguments the driver keeps in 16 bits refused beyond them.
#include <gtest/gtest.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "document/device_options.h"
#include "host/settings.h"
#include "registry/keywords.h"
#include "registry_checks.h"
#include "script.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"
#include "text_count.h"

namespace {

using zolhost::SettingKind;
using zolhost::SettingRow;

const std::string kSource = ZOL_SOURCE_DIR;

// ------------------------------------------------------------ the list

// What a setting takes, as docs/registry.md's "takes" column writes it
// (a number in its shortest form that reads back).
std::string number_text(double v) {
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}
std::string takes_text(const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::kFlag: return "1 on, any other value off";
    case SettingKind::kInteger:
    case SettingKind::kReal:
      if (std::isinf(row.high)) return number_text(row.low) + " and above";
      return number_text(row.low) + " to " + number_text(row.high);
    case SettingKind::kText: return "at most " + number_text(row.high) + " bytes";
    case SettingKind::kKeyword:
    case SettingKind::kWord: break;
  }
  std::string words;
  for (int k = 0; row.words[k] != nullptr; ++k) words += std::string(k > 0 ? ", `" : "`") + row.words[k] + "`";
  return words;
}
// What the driver takes for a setting unset, or outside what it takes, as
// the "unset" and "outside" columns write it.
std::string value_text(const SettingRow& row, const zolhost::SettingValue& value) {
  using Form = zolhost::SettingValue::Form;
  switch (value.form) {
    case Form::kNumber:
      if (row.kind == SettingKind::kFlag) return zolhost::flag_on(static_cast<int64_t>(value.number)) ? "on" : "off";
      return number_text(value.number);
    case Form::kText: return std::string("`") + value.text + "`";
    case Form::kHeld: return "the nearer of " + number_text(row.low) + " and " + number_text(row.high);
    case Form::kEvery: break;
  }
  // A text too long is taken for unset; every number of the kind is taken.
  return row.kind == SettingKind::kText ? "unset's" : "none";
}
std::string type_text(SettingKind kind) {
  switch (kind) {
    case SettingKind::kFlag:
    case SettingKind::kInteger: return "integer";
    case SettingKind::kReal: return "real";
    default: return "text";
  }
}

// The cells of docs/registry.md's table of document options (`page`), a
// row each: name, type, what it takes, unset and outside (the meaning
// left out).
constexpr size_t kHeldCells = 5;
std::vector<std::vector<std::string>> documented_settings(const std::string& page) {
  const size_t section = page.find("\n## Document options\n");
  const size_t head = page.find("| value | type | takes | unset | outside | meaning |", section);
  std::vector<std::vector<std::string>> rows;
  if (section == std::string::npos || head == std::string::npos) return rows;
  size_t at = page.find('\n', page.find('\n', head) + 1) + 1;  // past the rule line
  while (at < page.size() && page[at] == '|') {
    const size_t end = page.find('\n', at);
    const std::string line = page.substr(at, end - at);
    std::vector<std::string> cells;
    for (size_t from = 1, bar; (bar = line.find(" |", from)) != std::string::npos && cells.size() < kHeldCells;
         from = bar + 2) {
      std::string cell = line.substr(from, bar - from);
      while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
      cells.push_back(cell);
    }
    rows.push_back(cells);
    at = end + 1;
  }
  return rows;
}

// Where the manual's table (`page`) says other than the rows of the list:
// a line a cell that differs ("NAME: COLUMN is CELL, the list's VALUE"),
// or one for a table of another length.
std::vector<std::string> manual_differences(const std::string& page, const std::vector<SettingRow>& rows) {
  const std::vector<std::vector<std::string>> documented = documented_settings(page);
  if (documented.size() != rows.size())
    return {"the table has " + std::to_string(documented.size()) + " rows, the list " + std::to_string(rows.size())};
  static const char* const kColumns[kHeldCells] = {"the name", "the type", "what it takes", "unset", "outside"};
  std::vector<std::string> differences;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SettingRow& row = rows[i];
    const std::string listed[kHeldCells] = {std::string("`") + row.name + "`", type_text(row.kind), takes_text(row),
                                            value_text(row, row.unset), value_text(row, row.otherwise)};
    for (size_t k = 0; k < kHeldCells; ++k) {
      const std::string cell = k < documented[i].size() ? documented[i][k] : std::string("missing");
      if (cell != listed[k])
        differences.push_back(std::string(row.name) + ": " + kColumns[k] + " is " + cell + ", the list's " + listed[k]);
    }
  }
  return differences;
}

std::string manual_page() { return zoltest::read_file(kSource + "/docs/registry.md"); }
std::vector<SettingRow> listed_rows() { return {std::begin(zolhost::kSettingRows), std::end(zolhost::kSettingRows)}; }

// A setting of another name, kind or range in the driver, in svgplay's
// checks or in the manual fails here.
TEST(SettingsList, TheDriverSvgplayAndTheManualHoldTheSameSettings) {
  ASSERT_EQ(zolpdsvg::kDeviceOptionCount, zolhost::kSettingCount);
  // The driver's names, in the order it reads them (its requests are
  // indexed by zolhost::Setting).
  for (int32_t i = 0; i < zolhost::kSettingCount; ++i)
    EXPECT_STREQ(zolpdsvg::yuggpre_attr[i], zolhost::kSettingRows[i].name);
  EXPECT_STREQ(zolpdsvg::yuggpre_attr[static_cast<int>(zolhost::Setting::Tooltips)], "Tooltips");
  EXPECT_STREQ(zolpdsvg::yuggpre_attr[static_cast<int>(zolhost::Setting::IndexView)], "Index View");

  // The words the driver looks up (its keyword tables, of fixed rooms)
  // are the list's.
  const auto same_words = [](const zolpdsvg::KeywordEntry* table, int32_t rows, const char* const* words) {
    if (rows != zolhost::word_count(words)) return false;
    for (int32_t i = 0; i < rows; ++i)
      if (std::string(table[i].name) != words[i]) return false;
    return true;
  };
  EXPECT_TRUE(same_words(zolpdsvg::yugpcompress_list, 3, zolhost::kSwitchWords));
  EXPECT_TRUE(same_words(zolpdsvg::yugpfontembed_list, 3, zolhost::kSwitchWords));
  EXPECT_TRUE(same_words(zolpdsvg::yugpcontrolbuttons_list, 3, zolhost::kSwitchWords));
  EXPECT_TRUE(same_words(zolpdsvg::yugpcmplookup_list, 13, zolhost::kMethodWords));

  // svgplay's rules under ADVANCED begin with the list's rows.
  const svgplay::PrinterRegistryKey* advanced = nullptr;
  for (const svgplay::PrinterRegistryKey& key : svgplay::printer_registry_keys())
    if (std::string(key.path) == "ADVANCED") advanced = &key;
  ASSERT_NE(advanced, nullptr);
  ASSERT_GE(advanced->values.size(), static_cast<size_t>(zolhost::kSettingCount));
  for (int32_t i = 0; i < zolhost::kSettingCount; ++i) {
    const SettingRow& row = zolhost::kSettingRows[i];
    const svgplay::ValueRule& rule = advanced->values[static_cast<size_t>(i)];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(rule.name, row.name);
    switch (row.kind) {
      case SettingKind::kFlag:
        EXPECT_TRUE(rule.flag);
        [[fallthrough]];
      case SettingKind::kInteger:
      case SettingKind::kReal:
        EXPECT_EQ(rule.kind, row.kind == SettingKind::kReal ? svgplay::ValueKind::kReal : svgplay::ValueKind::kInteger);
        EXPECT_EQ(rule.low, row.low);
        EXPECT_EQ(rule.high, row.high);
        break;
      case SettingKind::kText:
        EXPECT_EQ(rule.kind, svgplay::ValueKind::kText);
        EXPECT_EQ(rule.most, static_cast<int>(row.high));
        break;
      case SettingKind::kKeyword:
      case SettingKind::kWord:
        EXPECT_EQ(rule.kind, svgplay::ValueKind::kWord);
        EXPECT_EQ(rule.words, row.words);
        EXPECT_EQ(rule.with_case, row.kind == SettingKind::kKeyword);
        break;
    }
  }

  // The manual's table: a row a setting, in the list's order, each with
  // its name, type, what it takes and what the driver takes unset and
  // outside that.
  EXPECT_EQ(manual_differences(manual_page(), listed_rows()), std::vector<std::string>())
      << "docs/registry.md, \"Document options\"";
}

// A default changed on one side only, the manual's or the list's, is named
// by the cell it leaves behind.
TEST(SettingsList, ADefaultChangedOnOneSideIsNamed) {
  const auto font_size = static_cast<size_t>(zolhost::Setting::TooltipFontSize);
  const auto opacity = static_cast<size_t>(zolhost::Setting::TooltipOpacity);
  const auto index_view = static_cast<size_t>(zolhost::Setting::IndexView);
  const struct {
    const char* what;
    std::string from, to;                         // a change of the manual's text
    std::function<void(std::vector<SettingRow>&)> change;  // a change of the list
    std::vector<std::string> said;
  } cases[] = {
      {"the manual's unset font size",
       "| 1 to 2147483647 | 12 | 12 |",
       "| 1 to 2147483647 | 14 | 12 |",
       nullptr,
       {"Tooltip font-size: unset is 14, the list's 12"}},
      {"the list's unset font size", "", "", [&](std::vector<SettingRow>& rows) { rows[font_size].unset = 14; },
       {"Tooltip font-size: unset is 12, the list's 14"}},
      {"the list's opacity held no more", "", "",
       [&](std::vector<SettingRow>& rows) { rows[opacity].otherwise = 0.5; },
       {"Tooltip opacity: outside is the nearer of 0 and 1, the list's 0.5"}},
      {"the manual's word outside the index view's",
       "| `LIST` | `THUMBNAIL` |",
       "| `LIST` | `LIST` |",
       nullptr,
       {"Index View: outside is `LIST`, the list's `THUMBNAIL`"}},
      {"the list's unset index view", "", "", [&](std::vector<SettingRow>& rows) { rows[index_view].unset = "THUMBNAIL"; },
       {"Index View: unset is `LIST`, the list's `THUMBNAIL`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string page = manual_page();
    if (!c.from.empty()) {
      const size_t at = page.find(c.from);
      ASSERT_NE(at, std::string::npos);
      page.replace(at, c.from.size(), c.to);
    }
    std::vector<SettingRow> rows = listed_rows();
    if (c.change) c.change(rows);
    EXPECT_EQ(manual_differences(page, rows), c.said);
  }
}

// ------------------------------------------------------------ the flags

// A document that meets every place a flag acts: a page with a
// description, a hot spot and a rectangle of the page's size in a colour
// of its own; a second page; page buttons; version 1.1 (with a document
// type).
constexpr char kFlagScript[] =
    "open\n"
    "define-color teal 008080\n"
    "define-color ink 000000\n"
    "page name=P description=\"About P\"\n"
    "color teal\n"
    "rect 0 0 816 1056 fill=solid\n"
    "tooltip page=P points=\"10,10 90,90\" title=\"Spot\"\n"
    "end-page\n"
    "page name=Q\n"
    "color ink\n"
    "line 0 0 50 50\n"
    "end-page\n"
    "close\n";

struct FlagPlace {
  const char* what;
  bool (*acts)(const std::string& document);
};

struct FlagCase {
  const char* name;
  std::vector<FlagPlace> places;  // each holds for the flag on, and not off
};

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Each flag at 0, 1, 2, 3 and -1: only 1 is on (3 and -1 tell the rule from
// a read of the lowest bit).
TEST(FlagRule, EveryFlagValueIsReadOneWayEverywhereAndSaidSo) {
  const FlagCase cases[] = {
      {"DTD",
       {{"the XML declaration", [](const std::string& d) { return d.compare(0, 5, "<?xml") == 0; }},
        {"the document type", [](const std::string& d) { return holds(d, "<!DOCTYPE svg"); }}}},
      {"clipPath",
       {{"the clip box", [](const std::string& d) { return holds(d, "id=\"clipBox\""); }},
        {"both pages clipped", [](const std::string& d) { return zoltest::occurrences(d, "clip-path=\"url(#clipBox)\"") == 2; }}}},
      {"Tooltips",
       {{"the hot spot's group", [](const std::string& d) { return holds(d, "<g id=\"ToolTip"); }},
        {"the description's group", [](const std::string& d) { return holds(d, "<g id=\"singleTip"); }},
        {"the tooltip script", [](const std::string& d) { return holds(d, "function ShowTooltip"); }}}},
      {"Transparency",
       {{"no page buttons", [](const std::string& d) { return !holds(d, "id=\"button5"); }},
        {"no rectangle of the page's size", [](const std::string& d) { return !holds(d, "#008080"); }}}},
      // Animation acts only with the host's graphics options asking for
      // transparency (tests/document): here it changes nothing.
      {"Animation", {}},
  };
  const zoltest::TempFolder temp("svgplay-flags");
  const std::string& f = temp.path();
  zoltest::write_file(f + "/a.play", kFlagScript);
  for (const FlagCase& c : cases) {
    std::string off;  // the document with the flag at 0
    for (int value : {0, 1, 2, 3, -1}) {
      SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(value));
      std::vector<std::string> args = {"a.play", "-o", "a.svg"};
      svgtest::add_registry(args, f,
                            std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nVersion = \"SVG 1.1\"\n"
                                        "Control Buttons = \"ALWAYS\"\n") +
                                c.name + " = " + std::to_string(value) + "\n");
      const zoltest::ProgramRun run = svgtest::run_svgplay(args, f);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string document = zoltest::read_file(f + "/a.svg");
      EXPECT_SVG_SOUND(document);
      const bool on = zolhost::flag_on(value);
      EXPECT_EQ(on, value == 1);
      for (const FlagPlace& place : c.places) EXPECT_EQ(place.acts(document), on) << place.what;
      // Off is off everywhere: the same document as at 0.
      if (value == 0) off = document;
      if (!on) {
        EXPECT_TRUE(document == off) << "the document differs from the one with the flag at 0";
      }
      // svgplay says what the driver does with the value.
      const std::string said = std::string("svgplay: warning: [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED] ") + c.name +
                               " = " + std::to_string(value) +
                               " is outside the 0 to 1 the driver takes there: it reads it as off (only 1 is on)";
      EXPECT_EQ(svgtest::holds_line(run.err, said), value < 0 || value > 1) << run.err;
      const bool tooltips = std::string(c.name) == "Tooltips" && on;
      EXPECT_EQ(holds(run.err, "dropped: the printer's Tooltips option is off"), !tooltips) << run.err;
    }
  }
}

// ------------------------------------------------------- 16-bit values

// Each argument the driver keeps in 16 bits takes -32768 to 32767 and
// refuses more, at its line and column, naming the range.
TEST(ShortArguments, ValuesBeyondSixteenBitsAreRefusedWhereTheyStand) {
  struct RangeCase {
    const char* script;
    const char* error;  // "" when the script is taken
  };
  const RangeCase cases[] = {
      {"line 10 10 40000 10", "a.play:1:12: '40000' is out of range for 'x2' (-32768 to 32767: the driver keeps 16 "
                              "bits there)"},
      {"line 10 -32769 5 5", "a.play:1:9: '-32769' is out of range for 'y1' (-32768 to 32767: the driver keeps 16 "
                             "bits there)"},
      {"line x1=65546 y1=20 x2=0 y2=0", "a.play:1:9: '65546' is out of range for 'x1' (-32768 to 32767: the driver "
                                        "keeps 16 bits there)"},
      {"line -32768 0 32767 0", ""},
      {"aggregate a\nadd-point a 0 32768", "a.play:2:15: '32768' is out of range for 'y' (-32768 to 32767: the driver "
                                           "keeps 16 bits there)"},
      {"aggregate a kind=lines\nadd-line a 0 0 0x10000 0", "a.play:2:16: '0x10000' is out of range for 'x2' (-32768 "
                                                            "to 32767: the driver keeps 16 bits there)"},
      {"aggregate b kind=boxes\nadd-box b 5 60 40000 10", "a.play:2:16: '40000' is out of range for 'width' (-32768 "
                                                          "to 32767: the driver keeps 16 bits there)"},
      {"aggregate b kind=boxes\nadd-box b -32768 32767 1 1", ""},
      {"aggregate c kind=arcs\nadd-arc c 0 0 40000 5 0 90", "a.play:2:15: '40000' is out of range for 'rx' (-32768 "
                                                            "to 32767: the driver keeps 16 bits there)"},
      {"aggregate c kind=arcs\nadd-arc c 0 0 5 5 0 720", "a.play:2:21: '720' is out of range for 'sweep' (-512 to "
                                                         "511.984375 degrees: the driver keeps 16 bits of 1/64 degree "
                                                         "there)"},
      {"aggregate c kind=arcs\nadd-arc c 0 0 5 5 -512 511.984375", ""},
      // 32-bit where the driver keeps 32 bits.
      {"move 40000 10\ndraw 65546 20", ""},
      {"make-aggregate m kind=points values=0,40000", "a.play:1:37: '40000' is out of range in 'values' (-32768 to "
                                                      "32767)"},
  };
  const zoltest::TempFolder temp("svgplay-short-values");
  const std::string& f = temp.path();
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.script);
    zoltest::write_file(f + "/a.play", std::string("open\npage\n") + c.script + "\nclose\n");
    const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "-o", "a.svg"}, f);
    if (*c.error == '\0') {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
      continue;
    }
    EXPECT_EQ(run.status, 2) << run.err;
    // The script's line: two lines of its own come first.
    std::string error = c.error;
    const size_t colon = error.find(':');
    const size_t second = error.find(':', colon + 1);
    error.replace(colon + 1, second - colon - 1, std::to_string(std::stoi(error.substr(colon + 1)) + 2));
    EXPECT_TRUE(svgtest::holds_line(run.err, error)) << run.err;
  }
}

}  // namespace
