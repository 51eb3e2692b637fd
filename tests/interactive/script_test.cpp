// The document's script block: the globals and `Init` (init_script) and the
// tooltip functions (tooltip_script), written on a writer of their own for
// each kind of document, checked against the tooltip groups of the same
// document, parsed by node, and compared between the two ends of the sink.
#include <cstring>
#include <filesystem>
#include <set>

#include "interactive/script_prologue.h"
#include "interactive/tooltip_script.h"
#include "interactive_fixture.h"
#include "svgplay_support.h"
#include "text_count.h"

namespace zoltest {
namespace {

// The writer fields the script depends on.
struct Config {
  int16_t tooltips = 1;
  int32_t lines = 3;
  int16_t area = 1;
  int32_t description = 0;
  int16_t buttons = 0;
  int32_t pages = 1;
  int32_t height = 1056;
  int32_t offset = 1056;
};

std::string describe(const Config& c) {
  return "tooltips " + std::to_string(c.tooltips) + ", lines " + std::to_string(c.lines) + ", area " +
         std::to_string(c.area) + ", description " + std::to_string(c.description) + ", buttons " +
         std::to_string(c.buttons) + ", pages " + std::to_string(c.pages) + ", height " + std::to_string(c.height) +
         ", offset " + std::to_string(c.offset);
}

// What stands between `open` and the next `close` after it, for every
// `open` in `text`, in order (line ends included).
std::vector<std::string> between(const std::string& text, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const size_t from = at + open.size();
    const size_t to = text.find(close, from);
    if (to == std::string::npos) break;
    found.push_back(text.substr(from, to - from));
  }
  return found;
}

// For every line that begins with `head` and holds `mark` after it, the
// word between them (a line whose text there holds a blank is not one).
std::vector<std::string> words(const std::string& text, const std::string& head, const std::string& mark) {
  std::vector<std::string> found;
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find("\r\n", line);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(line, end - line);
    const size_t at = l.find(mark, head.size());
    if (l.compare(0, head.size(), head) == 0 && at != std::string::npos) {
      const std::string word = l.substr(head.size(), at - head.size());
      if (!word.empty() && word.find(' ') == std::string::npos) found.push_back(word);
    }
    line = end + 2;
  }
  return found;
}
std::set<std::string> as_set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// The page edges the placement's tests name, in order: N of every line
// "if (TrueCoords.y >= N)" and "if (TrueCoords.y + Number(outline.height)
// + 35 >= N)", after "else " too.
std::vector<int32_t> edge_tests(const std::string& text) {
  std::vector<int32_t> found;
  for (size_t line = 0; line < text.size();) {
    size_t end = text.find("\r\n", line);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(line, end - line);
    line = end + 2;
    l.erase(0, l.find_first_not_of(' '));
    if (l.rfind("else ", 0) == 0) l.erase(0, 5);
    static const std::string kHeads[] = {"if (TrueCoords.y >= ", "if (TrueCoords.y + Number(outline.height) + 35 >= "};
    for (const std::string& head : kHeads) {
      if (l.rfind(head, 0) != 0 || l.back() != ')') continue;
      const std::string number = l.substr(head.size(), l.size() - head.size() - 1);
      if (!number.empty() && number.find_first_not_of("-0123456789") == std::string::npos)
        found.push_back(std::stoi(number));
    }
  }
  return found;
}

// `node --check` over script texts, each wrapped in a function of its own
// so that one run checks them all. Empty when they parse.
std::string node_check(const std::vector<std::string>& scripts) {
  const zoltest::TempFolder folder("script-check");
  std::string all;
  for (const std::string& s : scripts) all += "(function () {\n" + s + "\n});\n";
  zoltest::write_file(folder.file("scripts.js"), all);
  const zoltest::ProgramRun run = zoltest::run_program("node", {"--check", "scripts.js"}, folder.path());
  return run.status == 0 ? "" : run.err + run.out;
}

// The script is written into the document buffer (compression method 4),
// which holds it whole.
class Script : public WriterFixture {
 protected:
  void SetUp() override {
    start(kInMemory);
    SetUpTooltipText();
  }
  void SetUpTooltipText() {
    W->interactive.tooltip_font_size = 12;
    W->interactive.tooltip_opacity = 0.8;
  }

  void configure(const Config& c) {
    W->interactive.tooltips = c.tooltips;
    W->interactive.tooltip_lines = c.lines;
    W->interactive.area_tooltips = c.area;
    W->interactive.page_tooltips = c.description > 0 ? 1 : 0;  // a page had its description written
    W->interactive.control_buttons = c.buttons;
    W->counters.page = c.pages;
    W->settings.width = 816;
    W->settings.height = c.height;
    W->page.offset = c.offset;
  }

  // The script block's text as the end of the document writes it, without
  // the block's end.
  std::string script(const Config& c, int32_t column = 0) {
    configure(c);
    clear_written();
    // A compressed document's buffer keeps the whole script (it grows in
    // place of handing its text to the deflate stream).
    W->document.writer = nullptr;
    W->column = column;
    zolpdsvg::init_script(W);
    if (W->interactive.tooltips == 1 && W->interactive.tooltip_lines > 0) zolpdsvg::tooltip_script(W);
    return written();
  }
  // The tooltip groups of the same document.
  std::string groups(const Config& c) {
    configure(c);
    clear_written();
    if (c.lines > 0) zolpdsvg::define_tooltip(W);
    return written();
  }
};

// The script's text after the block's opening.
std::string body(const std::string& script) {
  const std::string open = "<script type=\"text/ecmascript\"><![CDATA[\r\n";
  EXPECT_EQ(script.compare(0, open.size(), open), 0) << script.substr(0, 80);
  return script.substr(std::min(open.size(), script.size()));
}

std::vector<Config> every_kind() {
  std::vector<Config> all;
  for (int16_t tooltips : {0, 1, 2})
    for (int32_t lines : {0, 1, 3, 8, 9})
      for (int16_t area : {0, 1})
        for (int32_t description : {0, 7})
          for (auto [buttons, pages] : {std::pair<int16_t, int32_t>{0, 1}, {1, 1}, {1, 3}, {0, 3}})
            all.push_back(
                {tooltips, lines, area, description, buttons, pages, 1056, 1056 * (buttons == 0 ? pages : 1)});
  return all;
}

// For every kind of document: Init looks up exactly the tooltip elements
// the document's groups hold (and the first page with page buttons); every
// script variable it binds is declared; ShowTooltip reads, shows and places
// exactly the lines and groups that exist; and every script parses.
TEST_F(Script, BindsReadsAndShowsExactlyTheTooltipElementsOfTheDocument) {
  std::vector<std::string> scripts;
  for (const Config& c : every_kind()) {
    SCOPED_TRACE(describe(c));
    const std::string text = body(script(c));
    scripts.push_back(text);
    const std::string svg = groups(c);
    const bool block = c.tooltips == 1 && c.lines > 0;

    std::set<std::string> expected_ids = as_set(between(svg, " id=\"", "\""));
    if (!block) expected_ids.clear();
    if (c.buttons == 1) expected_ids.insert("Page1");
    std::set<std::string> looked_up = as_set(between(text, "getElementById('", "')"));
    for (const std::string& id : between(text, "getElementById(\"", "\")")) looked_up.insert(id);
    EXPECT_EQ(looked_up, expected_ids);

    const std::set<std::string> declared = as_set(words(text, "   var ", " = null;"));
    const std::set<std::string> bound = as_set(words(text, "      ", " = SVGDocument.getElementById"));
    for (const std::string& name : bound) EXPECT_TRUE(declared.count(name)) << name << " is bound, not declared";
    std::set<std::string> globals = bound;
    globals.insert({"SVGDocument", "SVGRoot"});
    if (block) globals.insert({"TrueCoords", "lastElement"});
    EXPECT_EQ(declared, globals);

    // The line elements bound, the carriers read and the lines shown are
    // the same set.
    std::set<std::string> lines;
    for (const std::string& name : bound)
      if (name.rfind("tipfe", 0) == 0) lines.insert(name.substr(3));
    EXPECT_EQ(as_set(between(text, "getElementsByTagName('", "')")), lines);
    EXPECT_EQ(as_set(words(text, "      tip", ".setAttributeNS(null, 'display'")), lines);
    // Each group that exists is hidden, shown and moved; no other is.
    std::set<std::string> groups_named;
    for (const char* g : {"toolTip", "singleTip"})
      if (bound.count(g)) groups_named.insert(g);
    EXPECT_EQ(as_set(words(text, "   ", ".setAttributeNS(null, 'visibility', 'hidden')")), groups_named);
    EXPECT_EQ(as_set(words(text, "      ", ".setAttributeNS(null, 'visibility', 'visible')")), groups_named);
    EXPECT_EQ(as_set(words(text, "      ", ".setAttributeNS(null, 'transform', 'translate(' +")), groups_named);
    // The placement reads the visible part that GetTrueCoords answers
    // exactly where a group is placed.
    const bool placed = !groups_named.empty();
    EXPECT_EQ(zoltest::occurrences(text, "   var view = GetTrueCoords( evt );\r\n"), placed ? 1u : 0u);
    EXPECT_EQ(zoltest::occurrences(text, "   return view;\r\n"), placed ? 1u : 0u);
    EXPECT_EQ(zoltest::occurrences(text, "view.") > 0, placed);
    if (block && c.area == 1 && c.lines >= 8 && c.description > 0) {
      EXPECT_EQ(bound.size(), 3u + 8u + 4u);
      EXPECT_EQ(groups_named.size(), 2u);
    }
    EXPECT_EQ(zoltest::occurrences(text, "addEventListener("), block ? 2u : 0u);
    EXPECT_EQ(zoltest::occurrences(text, "]]>"), 0u);
    // `Init` ends the first part in every document.
    EXPECT_EQ(zoltest::occurrences(text, "   function Init(evt) {\r\n"), 1u);
  }
  EXPECT_EQ(node_check(scripts), "");
}

// Init with page buttons: the first page shown, and for one page the view
// box set to the page and the first page's translation.
TEST_F(Script, PageButtonsShowTheFirstPageAndFitOnePage) {
  Config c;
  c.tooltips = 0;
  c.buttons = 1;
  const std::string one = script(c);
  EXPECT_NE(one.find("      var Page1Pointer = SVGDocument.getElementById(\"Page1\");\r\n"
                     "      if (Page1Pointer != null)\r\n"
                     "         Page1Pointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n"
                     "      SVGRoot.setAttributeNS(null, 'viewBox', '0 0 816 1056');\r\n"
                     "      if (Page1Pointer != null)\r\n"
                     "         Page1Pointer.setAttributeNS(null, 'transform', 'translate(0, 0)');\r\n"
                     "};\r\n"),
            std::string::npos)
      << one;
  c.pages = 3;
  const std::string three = script(c);
  EXPECT_NE(three.find("visible\");\r\n};\r\n"), std::string::npos) << three;
  EXPECT_EQ(three.find("viewBox"), std::string::npos);
  c.buttons = 0;
  EXPECT_EQ(script(c).find("Page1"), std::string::npos);
}

// The tooltip index: the page count, one more with page buttons and pages
// to move between; an index of any length stays inside its quoted id, with
// no line break in the string, whatever column the script begins at.
TEST_F(Script, TooltipIdsStayWholeWhateverTheIndex) {
  struct IndexCase {
    int16_t buttons;
    int32_t pages;
    const char* index;
  };
  const IndexCase cases[] = {{1, 3, "4"},
                             {1, 1, "1"},
                             {0, 3, "3"},
                             {1, 9999, "10000"},
                             {0, 10001, "10001"},
                             {0, 123456, "123456"},
                             {1, 2147483646, "2147483647"},
                             {1, 2147483647, "2147483647"}};
  std::vector<std::string> scripts;
  for (const IndexCase& k : cases) {
    for (int32_t column : {0, 200, 300}) {
      SCOPED_TRACE(std::string(k.index) + " from column " + std::to_string(column));
      Config c;
      c.lines = 8;
      c.description = 9;
      c.buttons = k.buttons;
      c.pages = k.pages;
      c.offset = 1056;
      const std::string text = script(c, column);
      // No line break inside a quoted id: every quote closes on its line.
      const std::vector<std::string> ids = between(text, "getElementById('", "');\r\n");
      EXPECT_EQ(ids.size(), zoltest::occurrences(text, "getElementById('"));
      for (const std::string& id : ids) {
        EXPECT_EQ(id.find_first_of("\r\n"), std::string::npos) << id;
        EXPECT_EQ(id.substr(id.size() - std::strlen(k.index)), k.index) << id;
      }
      EXPECT_EQ(ids.size(), 3u + 8u + 4u + 2u);
      // A column at 254 or more breaks no line before the block.
      EXPECT_EQ(text.compare(0, 7, "<script"), 0);
      // Below five digits the column actions break no line anywhere.
      if (std::strlen(k.index) < 5) {
        EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
      }
      scripts.push_back(body(text));
    }
  }
  EXPECT_EQ(node_check(scripts), "");
}

// The page edges the placement tests against: with pages that run on, the
// lower edge of every page, last first (at most 1000 between the last and
// the first); else the page's (with page buttons, 20 more for the bar).
TEST_F(Script, PlacementTestsEveryPageEdge) {
  struct EdgeCase {
    int16_t buttons;
    int32_t pages;
    int32_t height;
    int32_t offset;
    std::vector<int32_t> edges;  // each written twice per tooltip
    int32_t scale_height;        // GetTrueCoords' page height
  };
  std::vector<int32_t> capped = {5000};
  for (int32_t e = 4999; e > 3999; --e) capped.push_back(e);
  capped.push_back(1);
  const EdgeCase cases[] = {
      {0, 1, 600, 600, {600}, 600},
      {0, 1, 600, 1200, {1200, 600}, 600},
      {0, 1, 600, 1201, {1201, 601, 600}, 600},
      {0, 1, 600, 1800, {1800, 1200, 600}, 600},
      {0, 1, 600, 3000, {3000, 2400, 1800, 1200, 600}, 600},
      {1, 3, 600, 1800, {620}, 620},
      {1, 1, 600, 1800, {600}, 600},
      // a page height of 0 or less never loops
      {0, 1, 0, 5, {5, 0}, 0},
      {0, 1, -600, 0, {0, -600}, -600},
      {0, 1, 1, 5000, capped, 1},
  };
  std::vector<std::string> scripts;
  for (const EdgeCase& k : cases) {
    SCOPED_TRACE("height " + std::to_string(k.height) + ", offset " + std::to_string(k.offset));
    Config c;
    c.lines = 2;
    c.description = 5;
    c.buttons = k.buttons;
    c.pages = k.pages;
    c.height = k.height;
    c.offset = k.offset;
    const std::string text = body(script(c));
    std::vector<int32_t> expected;
    for (int block = 0; block < 2; ++block)
      for (int32_t e : k.edges) expected.insert(expected.end(), {e, e});
    const std::vector<int32_t> found = edge_tests(text);
    EXPECT_EQ(found, expected);
    EXPECT_NE(text.find("window.innerHeight/" + std::to_string(k.scale_height) + ");"), std::string::npos);
    // Both tooltips go 25 below the pointer on every page.
    EXPECT_EQ(zoltest::occurrences(text, "var yPos = TrueCoords.y + Number(outline.height) + 25;"), 0u);
    scripts.push_back(text);
  }
  EXPECT_EQ(node_check(scripts), "");
}

// The lines of an earlier tooltip do not stay: every line element gets its
// display from the line the pointer's element carries, empty or not; and a
// carrier without text reads as an empty line.
TEST_F(Script, EveryLineIsShownOrHiddenAndEmptyCarriersReadEmpty) {
  Config c;
  c.lines = 8;
  c.description = 3;
  const std::string text = body(script(c));
  for (const char* name : kCarriers) {
    SCOPED_TRACE(name);
    const std::string n = name;
    EXPECT_NE(text.find("      if ( target" + n + " && target" + n + ".firstChild )\r\n         " + n +
                        "Value = target" + n + ".firstChild.nodeValue;\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("      }\r\n      tip" + n + ".setAttributeNS(null, 'display', " + n + "Display );\r\n"),
              std::string::npos);
  }
}

// The script is the same text whether the document is built in memory for
// compression or sent to the output directly.
TEST_F(Script, IsTheSameTextOnBothEndsOfTheSink) {
  Config c;
  c.lines = 8;
  c.description = 2;
  c.offset = 3 * 1056;
  const std::string buffered = script(c, 250);
  release();
  start(kDirect);
  SetUpTooltipText();
  configure(c);
  W->column = 250;
  zolpdsvg::init_script(W);
  zolpdsvg::tooltip_script(W);
  const std::string plain = finish();
  EXPECT_GT(plain.size(), 10000u);
  EXPECT_EQ(plain, buffered);
}

}  // namespace
}  // namespace zoltest
