// The hidden tooltip groups at the end of the document.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include "interactive_fixture.h"
#include "text_count.h"

namespace zoltest {
namespace {

// Checks the SVG text that define_tooltip writes for the hidden area and single tooltip groups.
// Each test sets fields of the shared W, calls groups() to run the writer and take its output,
// then searches that text or parses it with libxml. A group stands at top level, so the tests that
// parse wrap the output in an svg element to give it one root. W keeps its values between calls
// within a test, so a loop has to set again whatever an earlier pass changed.
class TooltipGroups : public HotSpotWriter {
 protected:
  void SetUp() override {
    HotSpotWriter::SetUp();
    // The exact text expected below depends on these values: the size 12 comes back both as
    // font-size and as the dy of a second line.
    set_family("ZOL Monospace Bold");
    W->interactive.tooltip_font_size = 12;
    W->interactive.tooltip_opacity = 0.8;
  }
  // Zeroes the whole field first, so a shorter name leaves no bytes of a longer one behind it. The
  // length is not checked here: the caller must pass a family that fits the field.
  void set_family(const std::string& family) {
    std::memset(W->interactive.tooltip_family, 0, sizeof W->interactive.tooltip_family);
    std::memcpy(W->interactive.tooltip_family, family.data(), family.size());
    W->interactive.tooltip_family_len = static_cast<int16_t>(family.size());
  }
  // Clears the earlier output first, so a test can call this repeatedly and each result holds one
  // run only.
  std::string groups() {
    clear_written();
    zolpdsvg::define_tooltip(W);
    return written();
  }
};

TEST_F(TooltipGroups, AreaAndSingleGroupsWithTheirLines) {
  W->interactive.area_tooltips = 1;
  W->interactive.tooltip_lines = 2;
  W->interactive.page_tooltips = 1;
  // The line breaks fall inside tags, before their closing ">", so they are markup and not text
  // between the tspans.
  EXPECT_EQ(groups(),
            "<g id=\"ToolTip1\" visibility=\"hidden\" pointer-events=\"none\">\r\n"
            "   <rect id=\"tipbox1\" x=\"0\" y=\"0\" width=\"88\" height=\"20\" rx=\"2\" ry=\"2\" fill=\"white\" "
            "stroke=\"black\" opacity=\"0.8\"/>\r\n"
            "   <text id=\"tipText1\" x=\"5\" y=\"14\" font-family=\"ZOL Monospace Bold\" font-size=\"12\"\r\n"
            "      ><tspan id=\"tipfeFuncA1\" x=\"5\"><![CDATA[ ]]></tspan\r\n"
            "         ><tspan id=\"tipfeFuncB1\" x=\"5\" dy=\"12\" ><![CDATA[ ]]></tspan\r\n"
            "   ></text>\r\n"
            "</g>\r\n"
            "<g id=\"singleTip1\" visibility=\"hidden\" pointer-events=\"none\">\r\n"
            "   <rect id=\"singlebox1\" x=\"0\" y=\"0\" width=\"88\" height=\"20\" rx=\"2\" ry=\"2\" fill=\"white\" "
            "stroke=\"black\" opacity=\"0.8\"/>\r\n"
            "   <text id=\"singleText1\" x=\"5\" y=\"14\" font-family=\"ZOL Monospace Bold\" font-size=\"12\"\r\n"
            "      ><tspan id=\"tipfeMerge1\" x=\"5\"><![CDATA[ ]]></tspan\r\n"
            "   ></text>\r\n"
            "</g>\r\n");
}

// The text nodes that stand directly in a text element of `svg` (between
// its line elements), each as "id: text".
std::vector<std::string> loose_text(const std::string& svg) {
  std::vector<std::string> found;
  // Blank text nodes are kept because XML_PARSE_NOBLANKS is not given; with it, the whitespace
  // looked for here could vanish.
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "groups.svg", nullptr, XML_PARSE_NONET);
  // An entry instead of an empty list, so that unreadable output cannot pass as having no loose
  // text.
  if (doc == nullptr) return {"not well-formed"};
  std::vector<xmlNodePtr> stack{xmlDocGetRootElement(doc)};
  while (!stack.empty()) {
    xmlNodePtr node = stack.back();
    stack.pop_back();
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) stack.push_back(child);
      // A tspan's own CDATA is not reported, since its parent is the tspan; any non-element child
      // directly under a text element is.
      if (xmlStrcmp(node->name, BAD_CAST "text") != 0 || child->type == XML_ELEMENT_NODE) continue;
      // Both calls return copies that must be released with xmlFree. The text element needs an id,
      // as xmlGetProp gives null without one.
      xmlChar* id = xmlGetProp(node, BAD_CAST "id");
      xmlChar* content = xmlNodeGetContent(child);
      found.push_back(std::string(reinterpret_cast<const char*>(id)) + ": '" +
                      reinterpret_cast<const char*>(content) + "'");
      xmlFree(content);
      xmlFree(id);
    }
  }
  xmlFreeDoc(doc);
  return found;
}

// Nothing stands between a tooltip text's line elements, not even a line
// end: a document keeps its blanks, and a browser that counts them sizes
// the tooltip's box by them.
TEST_F(TooltipGroups, NoBlankStandsBetweenTheLines) {
  for (int32_t lines : {1, 2, 8}) {
    SCOPED_TRACE(lines);
    W->interactive.area_tooltips = 1;
    W->interactive.tooltip_lines = lines;
    W->interactive.page_tooltips = 1;
    const std::string out = groups();
    // The single group adds one tspan of its own: 8 area lines make 9.
    EXPECT_EQ(zoltest::occurrences(out, "<tspan "), static_cast<size_t>(lines) + 1);
    EXPECT_EQ(loose_text("<svg>" + out + "</svg>"), std::vector<std::string>{});
  }
}

struct GroupCase {
  int16_t area_tooltips;
  int32_t tooltip_lines;
  int16_t control_buttons;
  int32_t page_count;
  // Only its sign matters: above 0 it turns page_tooltips on.
  int32_t description;
  const char* area_id;    // "" when no area group
  const char* single_id;  // "" when no single group
  size_t area_lines;
};

TEST_F(TooltipGroups, WhichGroupsTheirNumberAndTheirLineElements) {
  // Twelve lines are cut to 8. With control buttons, page count 3 gives number 4 and a single
  // group, while page count 1 gives number 1 and none.
  const GroupCase cases[] = {
      {1, 1, 0, 1, 0, "ToolTip1", "", 1},
      {1, 5, 0, 1, 0, "ToolTip1", "", 5},
      {1, 8, 0, 1, 0, "ToolTip1", "", 8},
      {1, 12, 0, 1, 0, "ToolTip1", "", 8},
      {0, 4, 0, 1, 0, "", "", 0},
      {1, 2, 1, 3, 0, "ToolTip4", "singleTip4", 2},
      {1, 1, 1, 1, 0, "ToolTip1", "", 1},
      {0, 1, 0, 2, 9, "", "singleTip2", 0},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area_tooltips << " " << c.tooltip_lines << " " << c.control_buttons << " "
                                    << c.page_count << " " << c.description);
    W->interactive.area_tooltips = c.area_tooltips;
    W->interactive.tooltip_lines = c.tooltip_lines;
    W->interactive.control_buttons = c.control_buttons;
    W->counters.page = c.page_count;
    W->interactive.page_tooltips = c.description > 0 ? 1 : 0;
    const std::string out = groups();
    // Without a closing quote the id matches as a prefix, so "ToolTip" finds any number; the
    // checks that add the quote pin the exact one.
    const auto has = [&](const char* id) { return out.find(std::string("<g id=\"") + id) != std::string::npos; };
    EXPECT_EQ(has("ToolTip"), *c.area_id != 0);
    EXPECT_EQ(has("singleTip"), *c.single_id != 0);
    EXPECT_TRUE(*c.area_id == 0 || has((std::string(c.area_id) + "\"").c_str()));
    EXPECT_TRUE(*c.single_id == 0 || has((std::string(c.single_id) + "\"").c_str()));
    // The single group's line id, tipfeMerge, shares the counted prefix, so it is taken off.
    EXPECT_EQ(zoltest::occurrences(out, "<tspan id=\"tipfe") - (*c.single_id != 0 ? 1 : 0), c.area_lines);
    EXPECT_EQ(xml_error("<svg>" + out + "</svg>"), "");
  }
}

TEST_F(TooltipGroups, BaselineFollowsTheFontSize) {
  W->interactive.area_tooltips = 1;
  W->interactive.tooltip_lines = 1;
  // The pairs fit size + 2 up to 20, and from 21 on 85 percent cut to a whole number: 30 gives
  // 25.5, so 25.
  const int32_t sizes[][2] = {{12, 14}, {20, 22}, {21, 17}, {24, 20}, {30, 25}, {40, 34}};
  for (const auto& [size, y] : sizes) {
    W->interactive.tooltip_font_size = size;
    EXPECT_NE(groups().find("x=\"5\" y=\"" + std::to_string(y) + "\" font-family"), std::string::npos) << size;
  }
}

// The family is host text: escaped like any other, never a NUL byte, and
// its length never brings a line end into the text element's tag.
TEST_F(TooltipGroups, FontFamilyIsEscaped) {
  W->interactive.area_tooltips = 1;
  W->interactive.tooltip_lines = 1;
  // The length 23 takes in the NUL before D and the literal's terminator; both must vanish,
  // leaving D right before the closing quote.
  set_family(std::string("A\"B' onload='x' &<C>\0D", 23));
  std::string out = groups();
  EXPECT_NE(out.find("font-family=\"A&quot;B&apos; onload=&apos;x&apos; &amp;&lt;C&gt;D\""), std::string::npos) << out;
  std::memset(W->interactive.tooltip_family, 0, sizeof W->interactive.tooltip_family);
  // A full length over nothing but NULs must give an empty attribute.
  W->interactive.tooltip_family_len = sizeof W->interactive.tooltip_family;
  out = groups();
  EXPECT_NE(out.find("font-family=\"\" font-size"), std::string::npos) << out;
  set_family(std::string(250, 'f'));
  out = groups();
  EXPECT_NE(out.find("font-family=\"" + std::string(250, 'f') + "\" font-size"), std::string::npos);
  EXPECT_EQ(out.find('\0'), std::string::npos);
  EXPECT_EQ(xml_error("<svg>" + out + "</svg>"), "");
}

// The tooltip font family of a UTF-8 host: hostile values and the
// attribute value written (a broken sequence is U+FFFD, the characters
// after it stay).
TEST_F(TooltipGroups, FontFamilies) {
  W->interactive.area_tooltips = 1;
  W->interactive.tooltip_lines = 1;
  // A cut-off sequence (E2 82) becomes one U+FFFD, but C0 BC becomes two, as C0 can start no valid
  // sequence. Tabs and line ends are dropped. The split literals stop a hex escape from swallowing
  // the letter after it.
  const struct {
    std::string family, value;
  } cases[] = {
      {"Mono\xFF" "Bold", "Mono\xEF\xBF\xBD" "Bold"},
      {"Caf\xC3\xA9 \xE2\x82", "Caf\xC3\xA9 \xEF\xBF\xBD"},
      {"\xC0\xBC" "x\" y='z'", "\xEF\xBF\xBD\xEF\xBF\xBD" "x&quot; y=&apos;z&apos;"},
      {"A\tB\r\nC", "ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    set_family(c.family);
    const std::string out = groups();
    EXPECT_NE(out.find("font-family=\"" + c.value + "\" font-size"), std::string::npos) << out;
    EXPECT_EQ(xml_error("<svg>" + out + "</svg>"), "");
  }
}

}  // namespace
}  // namespace zoltest
