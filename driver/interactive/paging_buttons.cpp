// The page control buttons: the show strip and the controls group of six
// buttons at the end of a page group (and of the index page).
//
// Every piece goes through the append step; the pieces that begin a line of
// their own kind set the column (svg_begin), the others take the column
// rule. The bar's shapes lie between y = -20 and y = 0 of the group it is
// written into.
//
// A button is an `a` element (no link target) around a group that carries
// the click and pointer handlers; inside it the face (a rounded rectangle
// of class RectClass, id "button" b P), the label or arrows, and the
// tooltip twin: the same rectangle, fully transparent, on top of the face,
// holding the optional tooltip line (a feMerge carrier). The script finds
// the face by its id; the twin has none, so every id of the document is
// unique. A button that does nothing is a bare group with its label and
// arrows in DisabledClass.
#include "interactive/paging_buttons.h"

#include "binding/text_helpers.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

// One navigation button (first, previous, next, last page).
struct NavigationButton {
  Piece click;          // " onclick=\"displayX("
  Piece over;           // "onmouseover=\"MouseOver(evt, b, "
  Piece out;            // "onmouseout=\"MouseOut(evt, b, "
  Piece id;             // "<rect id=\"buttonb"
  int32_t rect_x;       // offset of the rectangle from the origin
  Piece rect;           // the rectangle's first piece after its x
  Piece face_end;       // the end of the face
  Piece twin_end;       // the end of the twin's start tag
  int32_t first_x;      // offset of the first content element
  bool first_is_label;  // false: an arrow
  int32_t second_x;     // offset of the second content element
  bool second_is_label;
  Piece arrow;          // "\" y=\"-17\" xlink:href=\"#...arrow\" "
  Piece label;          // the label's piece after its x
  Piece label_disabled;
  Piece label_active;
  Piece tooltip;        // the twin's tooltip line
};

constexpr Piece kNone{""};

constexpr NavigationButton kFirst{
    " onclick=\"displayPage1(", "onmouseover=\"MouseOver(evt, 3, ", "onmouseout=\"MouseOut(evt, 3, ",
    "<rect id=\"button3", 0, "\" rx=\"5\" y=\"-20\" ", "width=\"50\" height=\"20\" class=\"RectClass\"/>\r\n",
    "width=\"50\" height=\"20\" class=\"RectClass\" opacity=\"0\">\r\n", 16, false, 25, false,
    "\" y=\"-17\" xlink:href=\"#leftarrow\" ", kNone, kNone, kNone,
    "<feMerge>Click to go to page 1</feMerge>\r\n"};
constexpr NavigationButton kPrevious{
    " onclick=\"displayPrevPage(", "onmouseover=\"MouseOver(evt, 4, ", "onmouseout=\"MouseOut(evt, 4, ",
    "<rect id=\"button4", 50, "\" rx=\"5\" y=\"-20\" width=\"50\" height=\"20\"", " class=\"RectClass\"/>\r\n",
    " class=\"RectClass\" opacity=\"0\">\r\n", 53, false, 64, true, "\" y=\"-17\" xlink:href=\"#leftarrow\" ",
    "\"  y=\"-5\" ", "class=\"DisabledClass\">Prev</text>\r\n", "class=\"ActiveClass\">Prev</text>\r\n",
    "<feMerge>Click to go to previous page</feMerge>\r\n"};
constexpr NavigationButton kNext{
    " onclick=\"displayNextPage(", "onmouseover=\"MouseOver(evt, 5, ", "onmouseout=\"MouseOut(evt, 5, ",
    "<rect id=\"button5", 100, "\" rx=\"5\" y=\"-20\" width=\"50\" height=\"20\" ", "class=\"RectClass\"/>\r\n",
    "class=\"RectClass\" opacity=\"0\">\r\n", 140, false, 105, true, "\" y=\"-17\" xlink:href=\"#rightarrow\" ",
    "\" y=\"-5\" ", "class=\"DisabledClass\">Next</text>\r\n", "class=\"ActiveClass\">Next</text>\r\n",
    "<feMerge>Click to go to next page</feMerge>\r\n"};
constexpr NavigationButton kLast{
    " onclick=\"displayLastPage(", "onmouseover=\"MouseOver(evt, 6, ", "onmouseout=\"MouseOut(evt, 6, ",
    "<rect id=\"button6", 150, "\" rx=\"5\" y=\"-20\" ", "width=\"50\" height=\"20\" class=\"RectClass\"/>\r\n",
    "width=\"50\" height=\"20\" class=\"RectClass\" opacity=\"0\">\r\n", 166, false, 175, false,
    "\" y=\"-17\" xlink:href=\"#rightarrow\" ", kNone, kNone, kNone, "<feMerge>Click to go to last page</feMerge>\r\n"};

// What a navigation button does on this bar.
struct ButtonState {
  bool link;      // enabled: link, handlers, ActiveClass
  bool disabled;  // DisabledClass
  bool tooltip;   // the twin carries its tooltip line
};

// The tooltip twin's start tag: the face's rectangle without its id.
void twin_start(SvgWriter* W, Piece rect_start) { svg_begin(W, rect_start); }

// An arrow or a label of a navigation button.
void content(SvgWriter* W, const NavigationButton& b, int32_t x, bool label, bool disabled) {
  if (label) {
    svg_text_open(W);
    svg_append(W, " x=\"");
    svg_append_number(W, x);
    svg_append(W, b.label);
    svg_append(W, disabled ? b.label_disabled : b.label_active);
  } else {
    svg_begin(W, "<use x=\"");
    svg_append_number(W, x);
    svg_append(W, b.arrow);
    svg_append(W, disabled ? Piece{"class=\"DisabledClass\"/>\r\n"} : Piece{"class=\"ActiveClass\"/>\r\n"});
  }
}

void navigation_button(SvgWriter* W, const NavigationButton& b, int32_t origin, ButtonState state, bool reset_before,
                       bool reset_after_group) {
  const int32_t page = W->counters.page;
  if (reset_before) svg_reset_column(W);
  if (state.link) svg_append(W, "<a>\r\n");
  svg_append(W, "<g");
  if (reset_after_group) svg_reset_column(W);
  if (state.link) {
    svg_append(W, b.click);
    svg_append_number(W, page);
    svg_append(W, {")\" ", b.over});
    svg_append_number(W, page);
    svg_append(W, {")\" ", b.out});
    svg_append_number(W, page);
    svg_append(W, ")\">\r\n");
  } else {
    svg_append(W, ">\r\n");
  }
  // The face.
  svg_begin(W, b.id);
  svg_append_number(W, page);
  svg_append(W, "\" x=\"");
  svg_append_number(W, origin + b.rect_x);
  svg_append(W, {b.rect, b.face_end});
  content(W, b, origin + b.first_x, b.first_is_label, state.disabled);
  content(W, b, origin + b.second_x, b.second_is_label, state.disabled);
  // The twin.
  twin_start(W, "<rect x=\"");
  svg_append_number(W, origin + b.rect_x);
  svg_append(W, {b.rect, b.twin_end});
  if (state.tooltip) svg_append(W, b.tooltip);
  svg_append(W, {"</rect>\r\n", "</g>\r\n"});
  if (state.link) svg_append(W, "</a>\r\n");
}

// Buttons 3 to 6.
void navigation_buttons(SvgWriter* W) {
  const int32_t page = W->counters.page;
  const int16_t index = W->interactive.in_index_page;
  const int16_t ended = W->document_ended;
  const bool tips = flag_on(W->interactive.tooltips);
  const int32_t origin = navigation_origin(W);

  const bool first_link = !(page <= 1);
  navigation_button(W, kFirst, origin, {first_link, page == 1, tips && first_link}, false, true);

  const bool previous_link = !(page <= 1 || index != 0);
  navigation_button(W, kPrevious, origin, {previous_link, page == 1 || index == 1, tips && previous_link && index == 0},
                    true, true);

  const bool next_link = ended == 0;
  navigation_button(W, kNext, origin, {next_link, ended == 1, tips && ended == 0 && index == 0}, true, false);

  const bool last_link = ended == 0 || index == 1;
  const bool last_disabled = !(ended != 1 || index != 0);
  navigation_button(W, kLast, origin, {last_link, last_disabled, tips && (ended == 0 || index == 1)}, true, true);
}

}  // namespace

int32_t navigation_origin(const SvgWriter* W) {
  const int32_t centred = W->settings.width / 2 - kNavigationWidth / 2;
  return centred < kNavigationStart ? kNavigationStart : centred;
}

int32_t bar_page_width(const SvgWriter* W) {
  const int32_t right = kNavigationStart + kNavigationWidth;
  return W->settings.width < right ? right : W->settings.width;
}

int32_t bar_page_height(int32_t height) { return saturate32(static_cast<int64_t>(height) + 20); }

void write_paging_buttons(SvgWriter* W) {
  const int32_t page = W->counters.page;
  const bool tips = flag_on(W->interactive.tooltips);
  const bool index = W->interactive.in_index_page != 0;

  // The show strip and the opening of the controls group.
  svg_begin(W, "<a>\r\n");
  svg_append(W, "<rect id=\"onbutton");
  svg_append_number(W, page);
  svg_append(W, "\" x=\"0\" y=\"-20\" height=\"19\" width=\"");
  svg_append_number(W, W->settings.width);
  svg_append(W, {"\" fill=\"#FFFFFF\" stroke=\"#FFFFFF\"", " visibility=\"hidden\" onclick=\"onButtonOff("});
  svg_append_number(W, page);
  svg_append(W, "); pageButtonsOn(");
  svg_append_number(W, page);
  svg_append(W, ")\">\r\n");
  if (tips) svg_append(W, "<feMerge>Click to toggle SVG control buttons bar</feMerge>\r\n");
  svg_append(W, {"</rect>\r\n", "</a>\r\n"});
  svg_begin(W, "<g id=\"controlsgroup");
  svg_append_number(W, page);
  svg_append(W, "\">\r\n");

  // Button 1: SVG Controls.
  svg_begin(W, "<a>\r\n");
  svg_append(W, {"<g ", "onclick=\"pageButtonsOff("});
  svg_append_number(W, page);
  svg_append(W, "); onButtonOn(");
  svg_append_number(W, page);
  svg_append(W, ")\" onmouseover=\"MouseOver(evt, 1, ");
  svg_append_number(W, page);
  svg_append(W, ")\" onmouseout=\"MouseOut(evt, 1, ");
  svg_append_number(W, page);
  svg_append(W, ")\">\r\n");
  svg_begin(W, "<rect id=\"button1");
  svg_append_number(W, page);
  svg_append(W, {"\" x=\"1\" rx=\"5\" y=\"-20\" ", "width=\"100\" height=\"20\" class=\"RectClass\"/>\r\n"});
  svg_text_open(W);
  svg_append(W, " x=\"6\" y=\"-5\" class=\"ActiveClass\">SVG Controls</text>\r\n");
  twin_start(W, "<rect x=\"1\" rx=\"5\" y=\"-20\" ");
  svg_append(W, "width=\"100\" height=\"20\" class=\"RectClass\" opacity=\"0\">\r\n");
  if (tips) svg_append(W, "<feMerge>Click to toggle SVG control buttons bar</feMerge>\r\n");
  svg_append(W, "</rect>\r\n");
  svg_begin(W, "</g>\r\n");
  svg_append(W, "</a>\r\n");

  // Button 2: Index (a bare group on the index page itself).
  svg_reset_column(W);
  if (!index) {
    svg_append(W, {"<a>\r\n", "<g", " onclick=\"gotoIndex("});
    svg_append_number(W, page);
    svg_append(W, {")\" ", "onmouseover=\"MouseOver(evt, 2, "});
    svg_append_number(W, page);
    svg_append(W, {")\" ", "onmouseout=\"MouseOut(evt, 2, "});
    svg_append_number(W, page);
    svg_append(W, ")\">\r\n");
  } else {
    svg_append(W, "<g>\r\n");
  }
  svg_begin(W, "<rect id=\"button2");
  svg_append_number(W, page);
  svg_append(W, {"\" x=\"102\" rx=\"5\" y=\"-20\" ", "width=\"100\" height=\"20\" class=\"RectClass\"/>\r\n"});
  svg_text_open(W);
  svg_append(W, " x=\"130\" y=\"-5\" ");
  svg_append(W, W->interactive.in_index_page == 1 ? Piece{"class=\"DisabledClass\">Index</text>\r\n"}
                                                  : Piece{"class=\"ActiveClass\">Index</text>\r\n"});
  twin_start(W, "<rect x=\"102\" rx=\"5\" y=\"-20\" ");
  svg_append(W, "width=\"100\" height=\"20\" class=\"RectClass\" opacity=\"0\">\r\n");
  if (tips && W->interactive.in_index_page == 0) svg_append(W, "<feMerge>Click to go to the index page</feMerge>\r\n");
  svg_append(W, {"</rect>\r\n", "</g>\r\n"});
  if (!index) svg_append(W, "</a>\r\n");

  navigation_buttons(W);

  svg_append(W, "</g>\r\n");

  if (tips && W->interactive.tooltip_lines == 0) W->interactive.tooltip_lines = 1;
}

}  // namespace zolpdsvg
