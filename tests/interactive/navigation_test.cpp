// Page navigation written on a writer of its own: the button bar of a page
// and of the index page, the index page in both views with its extent and
// box, and the paging script (parsed by node, the same in both sinks).
#include <map>
#include <set>

#include "case_names.h"
#include "interactive/index_page.h"
#include "interactive/paging_buttons.h"
#include "interactive/paging_script.h"
#include "interactive_fixture.h"
#include "processes.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "text_count.h"

namespace zoltest {
namespace {

// Every id the text gives, with how often.
std::map<std::string, int> ids(const std::string& text) {
  std::map<std::string, int> found;
  const std::string open = " id=\"";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const size_t from = at + open.size();
    ++found[text.substr(from, text.find('"', from) - from)];
  }
  return found;
}

// The functions the onclick attributes call, in order, joined by blanks.
std::string clicks(const std::string& text) {
  std::string calls;
  const std::string open = "onclick=\"";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const size_t from = at + open.size();
    const std::string name = text.substr(from, text.find('(', from) - from);
    if (name == "pageButtonsOff" || name == "onButtonOff") continue;  // the strip and button 1
    if (!calls.empty()) calls += ' ';
    calls += name;
  }
  return calls;
}

// The text as the body of a document (for the well-formedness check).
std::string in_document(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\r\n" + body +
         "</svg>\r\n";
}

class Navigation : public WriterFixture {
 protected:
  void SetUp() override { start(kInMemory); }

  void configure(int32_t pages, int16_t tooltips = 1, int32_t width = 800, int32_t height = 600, int32_t view = 0) {
    W->counters.page = pages;
    W->interactive.tooltips = tooltips;
    W->interactive.control_buttons = 1;
    W->interactive.index_view = view;
    W->settings.width = width;
    W->settings.height = height;
    W->settings.y_dpi = 96;
  }
};

// ---------------------------------------------------------------- the bar

struct BarCase {
  const char* name;
  int32_t page;
  int16_t in_index, ended;
  const char* enabled;  // the calls of the enabled buttons, in order
  int disabled;         // labels and arrows in DisabledClass
};

const BarCase kBars[] = {
    {"MiddlePage", 3, 0, 0, "gotoIndex displayPage1 displayPrevPage displayNextPage displayLastPage", 0},
    {"FirstPage", 1, 0, 0, "gotoIndex displayNextPage displayLastPage", 4},
    {"LastPageAtTheEnd", 3, 0, 1, "gotoIndex displayPage1 displayPrevPage", 4},
    {"OnePageAtTheEnd", 1, 0, 1, "gotoIndex", 8},
    {"IndexPage", 4, 1, 1, "displayPage1 displayLastPage", 5},
};

class Bar : public Navigation, public ::testing::WithParamInterface<BarCase> {};

// Each bar: the strip and the six buttons, the enabled ones with their
// handlers and tooltip lines, the disabled ones bare; every id once.
TEST_P(Bar, HasItsButtonsAndUniqueIds) {
  const BarCase& c = GetParam();
  for (int16_t tooltips : {1, 0}) {
    SCOPED_TRACE(tooltips);
    clear_written();
    configure(c.page, tooltips);
    W->interactive.in_index_page = c.in_index;
    W->document_ended = c.ended;
    W->interactive.tooltip_lines = 0;
    zolpdsvg::write_paging_buttons(W);
    const std::string bar = written();
    EXPECT_SVG_SOUND(in_document(bar));
    EXPECT_EQ(clicks(bar), c.enabled);
    EXPECT_EQ(static_cast<int>(zoltest::occurrences(bar, "DisabledClass")), c.disabled);
    const std::string p = std::to_string(c.page);
    std::map<std::string, int> expected = {{"onbutton" + p, 1}, {"controlsgroup" + p, 1}};
    for (int b = 1; b <= 6; ++b) expected["button" + std::to_string(b) + p] = 1;
    EXPECT_EQ(ids(bar), expected);
    // One tooltip line for the strip, button 1, and every enabled button.
    const size_t enabled = c.enabled[0] == '\0' ? 0 : zoltest::occurrences(std::string(c.enabled), " ") + 1;
    EXPECT_EQ(zoltest::occurrences(bar, "<feMerge>"), tooltips == 1 ? 2 + enabled : 0);
    EXPECT_EQ(W->interactive.tooltip_lines, tooltips == 1 ? 1 : 0);
    EXPECT_EQ(zoltest::occurrences(bar, "<a>"), 2 + enabled);
    EXPECT_NE(bar.find("MouseOver(evt, 1, " + p + ")"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Bar, ::testing::ValuesIn(kBars), [](const auto& info) { return info.param.name; });

// The navigation buttons sit around half the width, truncated toward zero,
// but never over SVG Controls and Index (x 1 to 202): on a page narrower
// than 606 they start right after Index.
TEST_F(Navigation, TheNavigationButtonsCentreOnTheWidth) {
  for (const auto& [width, first] : std::vector<std::pair<int32_t, std::string>>{
           {800, "300"}, {801, "300"}, {607, "203"}, {606, "203"}, {605, "203"}, {300, "203"}, {0, "203"},
           {-3, "203"}}) {
    clear_written();
    configure(2, 1, width);
    zolpdsvg::write_paging_buttons(W);
    EXPECT_NE(written().find("<rect id=\"button32\" x=\"" + first + "\""), std::string::npos) << width;
  }
}

// ------------------------------------------------------------ index page

// The index page in both views: its entries, the bar numbered one beyond
// the last page, the output file's name escaped, the page count restored.
TEST_F(Navigation, TheIndexPageListsEveryPage) {
  for (int32_t view : {0, 1}) {
    SCOPED_TRACE(view);
    clear_written();
    configure(8, 1, 800, 600, view);
    const std::string name = "a&b<c\"d'.svg";
    zolpdsvg::write_IndexPage(W, name.data(), static_cast<int32_t>(name.size()));
    const std::string page = written();
    EXPECT_SVG_SOUND(in_document(page));
    EXPECT_EQ(page.rfind("<g id=\"IndexPage\" visibility=\"hidden\" transform=\"translate(0,20)\">\r\n", 0), 0u);
    EXPECT_NE(page.find("SVG Index for a&amp;b&lt;c&quot;d&apos;.svg</text>"), std::string::npos);
    EXPECT_EQ(zoltest::occurrences(page, "gotoPage("), 8u);
    EXPECT_NE(page.find("gotoPage(8)"), std::string::npos);
    EXPECT_NE(page.find("id=\"controlsgroup9\""), std::string::npos);
    EXPECT_EQ(W->counters.page, 8);
    EXPECT_EQ(W->interactive.in_index_page, 0);
    EXPECT_EQ(W->interactive.index_extent, 0);
    EXPECT_EQ(W->interactive.index_box.width, 0);
    for (const auto& [id, n] : ids(page)) EXPECT_EQ(n, 1) << id;
    if (view == 1) {
      // Six to a row from x 75, y 90; the next row at y 180.
      EXPECT_NE(page.find("id=\"button79\" rx=\"5\" x=\"75\" y=\"90\""), std::string::npos);
      EXPECT_NE(page.find("id=\"button129\" rx=\"5\" x=\"625\" y=\"90\""), std::string::npos);
      EXPECT_NE(page.find("id=\"button149\" rx=\"5\" x=\"185\" y=\"180\""), std::string::npos);
      EXPECT_NE(page.find("<feMerge>Click to go to page 8</feMerge>"), std::string::npos);
    } else {
      EXPECT_NE(page.find("<rect  x=\"0\" y=\"0\" width=\"800\" height=\"600\" class=\"RectClass\"/>"),
                std::string::npos);
      EXPECT_NE(page.find("<a><text x=\"3\" y=\"242\""), std::string::npos);
    }
  }
}

struct ExtentCase {
  const char* name;
  int32_t view, pages, width, height;
  int32_t extent;                 // the index extent
  int32_t left, box_w, box_h;     // the index box (width 0: the page holds the index)
};

const ExtentCase kExtents[] = {
    {"FitsThePage", 1, 8, 800, 600, 0, 0, 0, 0},
    // the box also holds the whole button bar (403 units)
    {"ThumbnailsNarrowPage", 1, 5, 300, 600, 375, -175, 578, 600},
    {"ThumbnailsShortPage", 1, 6, 800, 150, 180, 0, 800, 170},
    {"ListShortPage", 0, 13, 500, 200, 601, 0, 503, 200},
    {"ListVeryShortPage", 0, 3, 800, 100, 110, 0, 800, 130},
};

class IndexExtent : public Navigation, public ::testing::WithParamInterface<ExtentCase> {};

// The index extent as the layout leaves it, and the box that holds every
// entry on the axis where they lie.
TEST_P(IndexExtent, CoversEveryEntry) {
  const ExtentCase& c = GetParam();
  configure(c.pages, 1, c.width, c.height, c.view);
  zolpdsvg::write_IndexPage(W, "x.svg", 5);
  EXPECT_SVG_SOUND(in_document(written()));
  EXPECT_EQ(W->interactive.index_extent, c.extent);
  EXPECT_EQ(W->interactive.index_box.left, c.left);
  EXPECT_EQ(W->interactive.index_box.width, c.box_w);
  EXPECT_EQ(W->interactive.index_box.height, c.box_h);
}

INSTANTIATE_TEST_SUITE_P(Layouts, IndexExtent, ::testing::ValuesIn(kExtents),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- script

std::string node_check(const std::string& script) {
  const TempFolder folder("paging-check");
  write_file(folder.file("paging.js"), script);
  const ProgramRun run = run_program("node", {"--check", "paging.js"}, folder.path());
  return run.status == 0 ? "" : run.err + run.out;
}

// The script over views, page counts and index boxes, in both sinks: it
// parses, is the same text in both, holds the bounds and the stale bar's
// cure, and its view boxes follow the index box.
TEST_F(Navigation, ThePagingScriptParsesInEveryForm) {
  for (int32_t view : {0, 1}) {
    for (int32_t pages : {1, 2, 7, 12}) {
      for (bool box : {false, true}) {
        SCOPED_TRACE(testing::Message() << "view " << view << ", pages " << pages << ", box " << box);
        std::string texts[2];
        for (int32_t method : {kInMemory, kDirect}) {
          release();
          start(method);
          configure(pages, 1, 816, 1056, view);
          if (box) W->interactive.index_box = {-175, 650, 1200};
          zolpdsvg::paging_script(W);
          texts[method == kInMemory ? 0 : 1] = method == kInMemory ? written() : finish();
        }
        const std::string& s = texts[0];
        EXPECT_EQ(s, texts[1]);
        EXPECT_EQ(node_check(s), "");
        EXPECT_EQ(s.find("]]>"), std::string::npos);
        EXPECT_NE(s.find("   if (page >= " + std::to_string(pages) + ") return;\r\n"), std::string::npos);
        EXPECT_NE(s.find("   if (page <= 1) return;\r\n"), std::string::npos);
        EXPECT_NE(s.find("   if (SVGDocument.getElementById(\"IndexPage\") == null) return;\r\n"), std::string::npos);
        const size_t index = s.find("function gotoIndex(page) {");
        const size_t next = s.find("function displayNextPage(page) {");
        ASSERT_LT(index, next);
        const std::string goto_index = s.substr(index, next - index);
        EXPECT_EQ(goto_index.find("pageButtonsOff(") != std::string::npos, true);
        if (box) {
          EXPECT_NE(goto_index.find("\"viewBox\", \"-175 0 650 1220\");"), std::string::npos);
          EXPECT_EQ(zoltest::occurrences(s, "\"viewBox\", \"0 0 816 1076\");"), 5u);
        } else {
          EXPECT_EQ(s.find("viewBox"), std::string::npos);
        }
        EXPECT_EQ(zoltest::occurrences(s, "function "), 12u);
      }
    }
  }
}

// A page as high as 32 bits hold, with its button bar: the view boxes the
// script sets stay whole numbers of 32 bits, never negative.
TEST_F(Navigation, APageAtTheLargestHeightKeepsItsViewBoxes) {
  for (const int32_t height : {INT32_MAX - 20, INT32_MAX}) {
    SCOPED_TRACE(height);
    clear_written();
    configure(2, 1, 403, height, 0);
    W->interactive.index_box = {-175, 650, INT32_MAX / 2};
    zolpdsvg::paging_script(W);
    const std::string s = written();
    EXPECT_EQ(zoltest::occurrences(s, "\"viewBox\", \"0 0 403 2147483647\");"), 5u) << s;
    EXPECT_NE(s.find("\"viewBox\", \"-175 0 650 1073741843\");"), std::string::npos) << s;
    EXPECT_EQ(s.find("\"viewBox\", \"0 0 403 -"), std::string::npos) << s;
    EXPECT_EQ(node_check(s), "");
  }
}

// The thumbnail scale fits the page into its cell (80 by 60 at most) and is
// never 0, whatever the page's size.
TEST_F(Navigation, TheThumbnailScaleFitsTheCell) {
  for (const auto& [width, height, scale] : std::vector<std::tuple<int32_t, int32_t, std::string>>{
           {800, 600, "0.1000"}, {816, 1056, "0.0568"}, {60, 40, "1"}, {0, 0, "1"},
           {2000000, 100, "0.0001"}, {100, -5, "0.8000"}}) {
    clear_written();
    configure(3, 1, width, height, 1);
    W->settings.y_dpi = 0;
    zolpdsvg::paging_script(W);
    EXPECT_NE(written().find(") scale( " + scale + ")\");"), std::string::npos) << width << "x" << height;
  }
}

}  // namespace
}  // namespace zoltest
