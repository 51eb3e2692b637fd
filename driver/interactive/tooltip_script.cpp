// The tooltip functions of the document's script block:
//
// - GetTrueCoords(evt): the pointer's position in the root element's user
//   space (the space of the pages and the tooltip groups) into
//   `TrueCoords`: through the root element's screen transform, so that the
//   position is right in a scrolled or zoomed view and on every page of a
//   document whose pages run on below each other; a viewer without a screen
//   transform gets the window's size divided by the page size, less the
//   root's translation.
// - HideTooltip(evt): hides the tooltip groups (the root's mouseout
//   listener).
// - ShowTooltip(evt): the root's mousemove listener. Reads the tooltip
//   lines that the element under the pointer carries (an element without a
//   carrier, or with an empty one, gives an empty line), puts each line
//   into its line element of the tooltip group and shows exactly the lines
//   that are not empty, then shows the group beside the pointer: to its
//   right and below it, moved left at the page's right edge, and above the
//   pointer where the box would cross the lower edge of the pointer's page.
//   The box is sized from the text's bounding box, that is from the lines
//   shown.
//
// The area tooltip (lines feFuncA .. feTile, group "ToolTip"N) is handled
// when a hot-spot area was written, up to `tooltip_lines` lines; the single
// tooltip (line feMerge, group "singleTip"N) when `single_tooltip` holds.
#include "interactive/tooltip_script.h"

#include <climits>

#include "interactive/hot_spots.h"
#include "interactive/script_writer.h"

namespace zolpdsvg {

namespace {

// The most page edges a placement writes between the last page's and the
// first page's. Each is one more `else if` in a chain that a script parser
// reads by recursion, and a chain of a few thousand no longer parses; in a
// longer document the pages nearest its start are placed without their
// lower edge (the tooltip below the pointer).
constexpr int32_t kMostPageEdges = 1000;

// The names one tooltip's script uses.
struct Tooltip {
  ScriptText carrier;  // the carrier of its first line
  ScriptText group;    // the group's variable
  ScriptText box;      // the box's variable
  ScriptText text;     // the text's variable
};
constexpr Tooltip kAreaTooltip = {"feFuncA", "toolTip", "tipBox", "tipText"};
constexpr Tooltip kSingleTooltip = {"feMerge", "singleTip", "singleBox", "singleText"};

bool area_tooltip(const SvgWriter* W) { return W->interactive.area_tooltips == 1; }
bool paged(const SvgWriter* W) { return W->interactive.control_buttons == 1 && W->counters.page > 1; }

// The page height and 20 more for the button bar when pages have buttons.
int32_t page_limit(const SvgWriter* W) {
  const int32_t height = W->settings.height;
  if (!paged(W)) return height;
  return saturate32(static_cast<int64_t>(height) + 20);
}

void get_true_coords(SvgWriter* W) {
  script_begin(W, "function GetTrueCoords(evt)\r\n");
  script_append(W, "{\r\n");
  script_append(W, "   var scale_x = parseFloat(window.innerWidth/");
  script_integer(W, W->settings.width);
  script_append(W, ");\r\n");
  script_append(W, "   var scale_y = parseFloat(window.innerHeight/");
  script_integer(W, page_limit(W));
  script_append(W, ");\r\n");
  script_begin(W, "   var translation = SVGRoot.currentTranslate;\r\n");
  script_begin(W, "   TrueCoords.x = (evt.clientX - translation.x) / scale_x;\r\n");
  script_append(W, "   TrueCoords.y = (evt.clientY - translation.y) / scale_y;\r\n");
  script_begin(W, "   var matrix = SVGRoot.getScreenCTM ? SVGRoot.getScreenCTM() : null;\r\n");
  script_append(W, "   if (matrix != null && matrix.a * matrix.d - matrix.b * matrix.c != 0)\r\n");
  script_append(W, "   {\r\n");
  script_begin(W, "      TrueCoords.x = evt.clientX;\r\n");
  script_append(W, "      TrueCoords.y = evt.clientY;\r\n");
  script_append(W, "      var point = TrueCoords.matrixTransform(matrix.inverse());\r\n");
  script_begin(W, "      TrueCoords.x = point.x;\r\n");
  script_append(W, "      TrueCoords.y = point.y;\r\n");
  script_append(W, "   }\r\n");
  script_append(W, "};\r\n");
}

void hide_tooltip(SvgWriter* W) {
  script_begin(W, "function HideTooltip( evt )\r\n");
  script_append(W, "{\r\n");
  if (area_tooltip(W)) script_append(W, "   toolTip.setAttributeNS(null, 'visibility', 'hidden');\r\n");
  if (single_tooltip(W)) script_append(W, "   singleTip.setAttributeNS(null, 'visibility', 'hidden');\r\n");
  script_append(W, "};\r\n");
}

// The carrier `c` of the element under the pointer into cValue: its text,
// or nothing when the element has no such carrier or the carrier is empty.
void read_carrier(SvgWriter* W, ScriptText c) {
  script_joined(W, Column::kTest,
                {"      var target", c, " = targetElement.getElementsByTagName('", c, "').item(0);\r\n"});
  script_joined(W, Column::kTest, {"      if ( target", c, " && target", c, ".firstChild )\r\n"});
  script_joined(W, Column::kTest, {"         ", c, "Value = target", c, ".firstChild.nodeValue;\r\n"});
}

// The start of ShowTooltip: the line values of the element under the
// pointer.
void line_values(SvgWriter* W) {
  script_begin(W, "function ShowTooltip( evt )\r\n");
  script_append(W, "{\r\n");
  script_append(W, "   GetTrueCoords( evt );\r\n");
  script_reset(W);
  const bool area = area_tooltip(W);
  const bool single = single_tooltip(W);
  for (int32_t k = 1; area && k <= kAreaCarrierCount; ++k) {
    if (k == 6) script_reset(W);
    if (W->interactive.tooltip_lines >= k)
      script_joined(W, Column::kTest, {"   var ", kAreaCarriers[k - 1], "Value = '';\r\n"});
  }
  if (single) script_append(W, "   var feMergeValue = '';\r\n");
  script_append(W, "   var targetElement = evt.target;\r\n");
  script_begin(W, "   if ( lastElement != targetElement )\r\n");
  script_append(W, "   {\r\n");
  for (int32_t k = 1; area && k <= kAreaCarrierCount; ++k) {
    if (k >= 2) script_reset(W);
    if (W->interactive.tooltip_lines >= k) read_carrier(W, kAreaCarriers[k - 1]);
  }
  script_reset(W);
  if (single) read_carrier(W, kSingleCarrier);
}

// The line of carrier `c` into its line element "tip" c, shown when it is
// not empty and hidden when it is (so that no line of an earlier tooltip
// stays).
void show_line(SvgWriter* W, ScriptText c) {
  script_joined(W, Column::kTest, {"      var ", c, "Display = 'none';\r\n"});
  script_joined(W, Column::kTest, {"      if ( '' != ", c, "Value )\r\n"});
  script_append(W, "      {\r\n");
  script_joined(W, Column::kTest, {"         tip", c, ".firstChild.nodeValue = ", c, "Value;\r\n"});
  script_joined(W, Column::kTest, {"         ", c, "Display = 'inline';\r\n"});
  script_append(W, "      }\r\n");
  script_joined(W, Column::kTest, {"      tip", c, ".setAttributeNS(null, 'display', ", c, "Display );\r\n"});
  script_reset(W);
}

void show_lines(SvgWriter* W) {
  for (int32_t k = 1; area_tooltip(W) && k <= kAreaCarrierCount; ++k) {
    script_reset(W);
    if (W->interactive.tooltip_lines >= k) show_line(W, kAreaCarriers[k - 1]);
  }
  script_reset(W);
  if (single_tooltip(W)) show_line(W, kSingleCarrier);
  script_append(W, "   }\r\n");
}

// One placement pair against the page edge `edge`: below the pointer when
// the pointer is at or below the edge, above it when the box would reach
// the edge. The first pair of a chain and the last open with "if", those
// between with "else if" (and count their test line from 0).
enum class Pair { kFirst, kBetween, kFinal };
void placement_pair(SvgWriter* W, Pair pair, int32_t edge) {
  if (pair == Pair::kBetween) {
    script_begin(W, "      else if (TrueCoords.y >= ");
  } else {
    script_begin(W, "      if (TrueCoords.y >= ");
  }
  script_integer(W, edge);
  script_append(W, ")\r\n");
  script_append(W, "         var yPos = TrueCoords.y + 25;\r\n");
  if (pair == Pair::kFirst) {
    script_append(W, "      else if (TrueCoords.y + Number(outline.height) + 25 >= ");
  } else {
    script_begin(W, "      else if (TrueCoords.y + Number(outline.height) + 25 >= ");
  }
  script_integer(W, edge);
  script_append(W, ")\r\n");
  script_append(W, "         var yPos = TrueCoords.y - Number(outline.height) - 10;\r\n");
}

// Shows tooltip `t` beside the pointer when its first line is not empty.
void place(SvgWriter* W, const Tooltip& t) {
  const int32_t width = W->settings.width;
  const int32_t height = W->settings.height;
  const int32_t offset = W->page.offset;
  script_joined(W, Column::kSet, {"   if ( '' != ", t.carrier, "Value )\r\n"});
  script_append(W, "   {\r\n");
  script_joined(W, Column::kTest, {"      ", t.group, ".setAttributeNS(null, 'visibility', 'visible');\r\n"});
  script_joined(W, Column::kTest, {"      var outline = ", t.text, ".getBBox();\r\n"});
  script_append(W, "      if (TrueCoords.x + Number(outline.width) >= ");
  script_integer(W, width);
  script_append(W, ")\r\n");
  script_begin(W, "         var xPos = ");
  script_integer(W, width);
  script_append(W, " - Number(outline.width) - 10;\r\n");
  script_append(W, "      else if (TrueCoords.x < Number(outline.width))\r\n");
  script_append(W, "         var xPos = 0;\r\n");
  script_append(W, "      else\r\n");
  script_append(W, "         var xPos = TrueCoords.x - 10;\r\n");
  // Pages that run on below each other: the lower edge of every page, the
  // last page's first.
  if (W->interactive.control_buttons == 0 && offset > height) {
    placement_pair(W, Pair::kFirst, offset);
    if (height > 0) {
      int32_t edge = offset - height;
      for (int32_t n = 0; edge > height && n < kMostPageEdges; ++n, edge -= height)
        placement_pair(W, Pair::kBetween, edge);
    }
    script_append(W, "      else ");
  }
  placement_pair(W, Pair::kFinal, page_limit(W));
  script_append(W, "      else\r\n");
  script_append(W, "         var yPos = TrueCoords.y + 25;\r\n");
  script_begin(W, "      if (Number(outline.width == 0))\r\n");
  script_joined(W, Column::kTest, {"         ", t.box, ".setAttributeNS(null, 'width', Number(outline.width));\r\n"});
  script_append(W, "      else\r\n");
  script_joined(W, Column::kSet,
                {"         ", t.box, ".setAttributeNS(null, 'width', Number(outline.width) + 10);\r\n"});
  script_joined(W, Column::kTest,
                {"      ", t.box, ".setAttributeNS(null, 'height', Number(outline.height) + 10);\r\n"});
  script_joined(W, Column::kSet,
                {"      ", t.group, ".setAttributeNS(null, 'transform', 'translate(' + xPos + ',' + yPos + ')');\r\n"});
  script_begin(W, "   }\r\n");
}

}  // namespace

void tooltip_script(SvgWriter* W) {
  get_true_coords(W);
  hide_tooltip(W);
  line_values(W);
  show_lines(W);
  if (area_tooltip(W)) place(W, kAreaTooltip);
  if (single_tooltip(W)) place(W, kSingleTooltip);
  script_append(W, "};\r\n");
}

}  // namespace zolpdsvg
