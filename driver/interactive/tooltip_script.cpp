// The tooltip functions of the document's script block:
//
// - ScreenLeavesScrollOut(): whether the root's screen transform leaves
//   the window's scrolling out (below, screen_leaves_scroll_out).
// - GetTrueCoords(evt): the pointer's position in the root element's user
//   space (the space of the pages and the tooltip groups) into
//   `TrueCoords`: the pointer's place in the window, with the scroll added
//   where the root's screen transform leaves it out, through the inverse of
//   that transform, so that the position is right in a scrolled or zoomed
//   view, in every browser, and on every page of a document whose pages
//   run on below each other; a viewer without a screen transform gets the
//   window's size divided by the page size, less the root's translation.
//   Where a tooltip is placed it answers the part of the window that shows
//   (the window less its scroll bars, scrolled) in the same space, the same
//   way: its left, top, right and bottom.
// - HideTooltip(evt): hides the tooltip groups (the root's mouseout
//   listener).
// - ShowTooltip(evt): the root's mousemove listener. Reads the tooltip
//   lines that the element under the pointer carries (an element without a
//   carrier, or with an empty one, gives an empty line), puts each line
//   into its line element of the tooltip group and shows exactly the lines
//   that are not empty, then shows the group beside the pointer: to its
//   right and below it; moved left to end at the right edge where it would
//   cross it, and to start at the left edge where it would come near it
//   (the edges of the page and of the window's visible part, whichever is
//   further in; a box wider than the room between them starts at the left
//   one); above the pointer where the box would cross the lower edge of the
//   pointer's page, or that of the visible part when it fits above the
//   pointer within the visible part. The box is the text's bounding box
//   (that is, of the lines shown) and 10 around it, and every edge test
//   takes the box's own size.
//
// The area tooltip (lines feFuncA .. feTile, group "ToolTip"N) is handled
// when a hot-spot area was written, up to `tooltip_lines` lines; the single
// tooltip (line feMerge, group "singleTip"N) when `single_tooltip` holds.
#include "interactive/tooltip_script.h"

#include <climits>

#include "interactive/hot_spots.h"
#include "interactive/paging_buttons.h"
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
  return bar_page_height(height);
}

// The box that tells whether the root's screen transform leaves the
// window's scrolling out: the area tooltip's, else the single tooltip's
// (null when the document has neither group: no tooltip is placed).
const ScriptText* probe_box(const SvgWriter* W) {
  if (area_tooltip(W)) return &kAreaTooltip.box;
  if (single_tooltip(W)) return &kSingleTooltip.box;
  return nullptr;
}

// ScreenLeavesScrollOut(): whether the root's screen transform leaves the
// window's scrolling out, mapping to the document's canvas rather than to
// the window that clientX and clientY are measured in (Firefox's does,
// Chromium's includes the scroll). The tooltip box `box` tells it: taken
// through its own screen transform, its centre stands the scroll away from
// its centre as the window shows it (centres, since one browser counts the
// box's outline into its bounding rectangle and the other does not).
// Unscrolled, or in a viewer without the window's measures, it answers
// false at once, so an unscrolled view places every tooltip as before.
void screen_leaves_scroll_out(SvgWriter* W, ScriptText box) {
  script_begin(W, "function ScreenLeavesScrollOut()\r\n");
  script_begin(W, "{\r\n");
  script_begin(W, "   var scroll_x = window.pageXOffset;\r\n");
  script_begin(W, "   var scroll_y = window.pageYOffset;\r\n");
  script_joined(W, Column::kSet, {"   if (!(scroll_x || scroll_y) || !", box, ".getBoundingClientRect)\r\n"});
  script_begin(W, "      return false;\r\n");
  script_joined(W, Column::kSet, {"   var screen = ", box, ".getScreenCTM();\r\n"});
  script_begin(W, "   if (screen == null)\r\n");
  script_begin(W, "      return false;\r\n");
  script_joined(W, Column::kSet, {"   var seen = ", box, ".getBoundingClientRect();\r\n"});
  script_joined(W, Column::kSet, {"   var extent = ", box, ".getBBox();\r\n"});
  script_begin(W, "   var centre = SVGRoot.createSVGPoint();\r\n");
  script_begin(W, "   centre.x = extent.x + extent.width / 2;\r\n");
  script_begin(W, "   centre.y = extent.y + extent.height / 2;\r\n");
  script_begin(W, "   centre = centre.matrixTransform(screen);\r\n");
  script_begin(W, "   var shift_x = centre.x - (seen.left + seen.width / 2);\r\n");
  script_begin(W, "   var shift_y = centre.y - (seen.top + seen.height / 2);\r\n");
  script_begin(W, "   return Math.abs(shift_x - scroll_x) + Math.abs(shift_y - scroll_y) < Math.abs(shift_x) + Math.abs(shift_y);\r\n");
  script_begin(W, "};\r\n");
}

// The visible part's corners are the window's scrolled corner and that
// corner moved by the window's inner size less its scroll bars (the root's
// client size, where the viewer gives one).
void get_true_coords(SvgWriter* W) {
  const bool placed = probe_box(W) != nullptr;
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
  if (placed) {
    script_begin(W, "   var seen_width = SVGRoot.clientWidth || window.innerWidth;\r\n");
    script_begin(W, "   var seen_height = SVGRoot.clientHeight || window.innerHeight;\r\n");
    script_begin(W, "   var view = {left: -translation.x / scale_x, top: -translation.y / scale_y,\r\n");
    script_begin(W, "      right: (seen_width - translation.x) / scale_x, bottom: (seen_height - translation.y) / scale_y};\r\n");
  }
  script_begin(W, "   var matrix = SVGRoot.getScreenCTM ? SVGRoot.getScreenCTM() : null;\r\n");
  script_append(W, "   if (matrix != null && matrix.a * matrix.d - matrix.b * matrix.c != 0)\r\n");
  script_append(W, "   {\r\n");
  if (placed) {
    script_begin(W, "      var scroll_x = 0;\r\n");
    script_begin(W, "      var scroll_y = 0;\r\n");
    script_begin(W, "      if (ScreenLeavesScrollOut())\r\n");
    script_begin(W, "      {\r\n");
    script_begin(W, "         scroll_x = window.pageXOffset;\r\n");
    script_begin(W, "         scroll_y = window.pageYOffset;\r\n");
    script_begin(W, "      }\r\n");
    script_begin(W, "      TrueCoords.x = evt.clientX + scroll_x;\r\n");
    script_begin(W, "      TrueCoords.y = evt.clientY + scroll_y;\r\n");
    script_begin(W, "      var inverse = matrix.inverse();\r\n");
    script_begin(W, "      var point = TrueCoords.matrixTransform(inverse);\r\n");
  } else {
    script_begin(W, "      TrueCoords.x = evt.clientX;\r\n");
    script_append(W, "      TrueCoords.y = evt.clientY;\r\n");
    script_append(W, "      var point = TrueCoords.matrixTransform(matrix.inverse());\r\n");
  }
  script_begin(W, "      TrueCoords.x = point.x;\r\n");
  script_append(W, "      TrueCoords.y = point.y;\r\n");
  if (placed) {
    script_begin(W, "      var from = SVGRoot.createSVGPoint();\r\n");
    script_begin(W, "      from.x = scroll_x;\r\n");
    script_begin(W, "      from.y = scroll_y;\r\n");
    script_begin(W, "      var to = SVGRoot.createSVGPoint();\r\n");
    script_begin(W, "      to.x = scroll_x + seen_width;\r\n");
    script_begin(W, "      to.y = scroll_y + seen_height;\r\n");
    script_begin(W, "      from = from.matrixTransform(inverse);\r\n");
    script_begin(W, "      to = to.matrixTransform(inverse);\r\n");
    script_begin(W, "      view.left = Math.min(from.x, to.x);\r\n");
    script_begin(W, "      view.top = Math.min(from.y, to.y);\r\n");
    script_begin(W, "      view.right = Math.max(from.x, to.x);\r\n");
    script_begin(W, "      view.bottom = Math.max(from.y, to.y);\r\n");
  }
  script_append(W, "   }\r\n");
  if (placed) script_begin(W, "   return view;\r\n");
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
  if (probe_box(W) != nullptr) {
    script_append(W, "   var view = GetTrueCoords( evt );\r\n");
  } else {
    script_append(W, "   GetTrueCoords( evt );\r\n");
  }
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

// The index page, shown in place of the pages, reaches beyond a page where
// it has an index box: while it is shown, the edges of the pointer's page
// are the box's.
bool index_edges(const SvgWriter* W) { return paged(W) && W->interactive.index_box.width > 0; }

// An edge of the pointer's page in the placement: a number, or the name of
// the variable that holds it (a page's edge or the index box's, as the
// view shows one or the other).
struct Edge {
  int32_t value;
  const ScriptText* name;
};
void script_edge(SvgWriter* W, const Edge& edge) {
  if (edge.name != nullptr) {
    script_append(W, *edge.name);
  } else {
    script_integer(W, edge.value);
  }
}

constexpr ScriptText kPageBottom = "pageBottom";

// `left` and `right`, the edges a box keeps within: the page's (with an
// index box, the box's while the index page is visible), each moved in to
// the window's visible part where that ends first. With an index box also
// `pageBottom`: the lower edge of a page (its bar above it counted in), or
// the box's while the index page is visible; the placement tests against
// it.
void box_edges(SvgWriter* W) {
  script_begin(W, "   var left = 0;\r\n");
  script_begin(W, "   var right = ");
  script_integer(W, W->settings.width);
  script_append(W, ";\r\n");
  if (index_edges(W)) {
    const IndexBox& box = W->interactive.index_box;
    script_begin(W, "   var pageBottom = ");
    script_integer(W, page_limit(W));
    script_append(W, ";\r\n");
    script_begin(W, "   var indexPage = SVGDocument.getElementById('IndexPage');\r\n");
    script_begin(W, "   if (indexPage != null && indexPage.getAttribute('visibility') == 'visible')\r\n");
    script_begin(W, "   {\r\n");
    script_begin(W, "      left = ");
    script_integer(W, box.left);
    script_append(W, ";\r\n");
    script_begin(W, "      right = ");
    script_integer(W, saturate32(static_cast<int64_t>(box.left) + box.width));
    script_append(W, ";\r\n");
    script_begin(W, "      pageBottom = ");
    script_integer(W, bar_page_height(box.height));
    script_append(W, ";\r\n");
    script_begin(W, "   }\r\n");
  }
  script_begin(W, "   if (view.left > left)\r\n");
  script_begin(W, "      left = view.left;\r\n");
  script_begin(W, "   if (view.right < right)\r\n");
  script_begin(W, "      right = view.right;\r\n");
}

// One placement pair against the page edge `edge`: below the pointer when
// the pointer is at or below the edge, above it when the box (the text's
// height and 10 around it, 25 below the pointer) would reach the edge. The
// first pair of a chain opens with "if", every later one with "else if";
// a lone pair (no chain) opens with "if" and counts its test line from 0.
enum class Pair { kFirst, kBetween, kFinal };
void placement_pair(SvgWriter* W, Pair pair, const Edge& edge) {
  if (pair == Pair::kBetween) {
    script_begin(W, "      else if (TrueCoords.y >= ");
  } else {
    script_begin(W, "      if (TrueCoords.y >= ");
  }
  script_edge(W, edge);
  script_append(W, ")\r\n");
  script_append(W, "         var yPos = TrueCoords.y + 25;\r\n");
  if (pair == Pair::kFirst) {
    script_append(W, "      else if (TrueCoords.y + Number(outline.height) + 35 >= ");
  } else {
    script_begin(W, "      else if (TrueCoords.y + Number(outline.height) + 35 >= ");
  }
  script_edge(W, edge);
  script_append(W, ")\r\n");
  script_append(W, "         var yPos = TrueCoords.y - Number(outline.height) - 10;\r\n");
}

// Shows tooltip `t` beside the pointer when its first line is not empty.
void place(SvgWriter* W, const Tooltip& t) {
  const int32_t height = W->settings.height;
  const int32_t offset = W->page.offset;
  const bool named = index_edges(W);
  const Edge bottom = {page_limit(W), named ? &kPageBottom : nullptr};
  script_joined(W, Column::kSet, {"   if ( '' != ", t.carrier, "Value )\r\n"});
  script_append(W, "   {\r\n");
  script_joined(W, Column::kTest, {"      ", t.group, ".setAttributeNS(null, 'visibility', 'visible');\r\n"});
  script_joined(W, Column::kTest, {"      var outline = ", t.text, ".getBBox();\r\n"});
  script_append(W, "      if (TrueCoords.x + Number(outline.width) >= right)\r\n");
  script_begin(W, "         var xPos = right - Number(outline.width) - 10;\r\n");
  script_append(W, "      else if (TrueCoords.x - left < Number(outline.width))\r\n");
  script_append(W, "         var xPos = left;\r\n");
  script_append(W, "      else\r\n");
  script_append(W, "         var xPos = TrueCoords.x - 10;\r\n");
  // A box wider than the room shows its start.
  script_begin(W, "      if (xPos < left)\r\n");
  script_begin(W, "         xPos = left;\r\n");
  // Pages that run on below each other: the lower edge of every page, the
  // last page's first.
  if (W->interactive.control_buttons == 0 && offset > height) {
    placement_pair(W, Pair::kFirst, {offset, nullptr});
    if (height > 0) {
      int32_t edge = offset - height;
      for (int32_t n = 0; edge > height && n < kMostPageEdges; ++n, edge -= height)
        placement_pair(W, Pair::kBetween, {edge, nullptr});
    }
    placement_pair(W, Pair::kBetween, bottom);
  } else {
    placement_pair(W, Pair::kFinal, bottom);
  }
  script_append(W, "      else\r\n");
  script_append(W, "         var yPos = TrueCoords.y + 25;\r\n");
  // Below the pointer, a box that the window's visible part ends before its
  // lower edge stands above the pointer where it fits there.
  script_begin(W, "      if (yPos > TrueCoords.y && yPos + Number(outline.height) + 10 > view.bottom\r\n");
  script_begin(W, "          && TrueCoords.y - Number(outline.height) - 10 >= view.top)\r\n");
  script_begin(W, "         yPos = TrueCoords.y - Number(outline.height) - 10;\r\n");
  script_begin(W, "      if (Number(outline.width) == 0)\r\n");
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
  if (const ScriptText* box = probe_box(W)) screen_leaves_scroll_out(W, *box);
  get_true_coords(W);
  hide_tooltip(W);
  line_values(W);
  show_lines(W);
  if (probe_box(W) != nullptr) box_edges(W);
  if (area_tooltip(W)) place(W, kAreaTooltip);
  if (single_tooltip(W)) place(W, kSingleTooltip);
  script_append(W, "};\r\n");
}

}  // namespace zolpdsvg
