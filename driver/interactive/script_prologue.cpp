// The start of the document's script block: the global variables and the
// `Init` function that the root element's onload hook calls.
//
// Every document gets the block's opening, `SVGDocument` and `SVGRoot`, and
// an `Init` that binds them. A document with tooltips (tooltips on and a
// tooltip line written) also gets the point `TrueCoords`, the variables of
// its tooltip groups bound to their elements by id (each id ends in the
// tooltip index, as the groups' ids do), the pointer listeners and the class
// change of the tooltip texts for the one old browser that needs it. A
// document with page control buttons shows its first page from `Init`, and
// with one page also sets the view box to the page and the first page's
// translation. A document whose pages run on below each other sets the view
// box to hold them all (unless an option gave the view box). Where the root
// is sized by the script (script_writer.h), `Init` then gives it the width
// and height of its view box: one unit, one CSS pixel.
//
// The variables of a tooltip group are declared and bound exactly when the
// group is written (tooltip_groups.cpp): the area tooltip's when a hot-spot
// area was written, one line element per tooltip line up to eight; the
// single tooltip's when `single_tooltip` holds.
#include "interactive/script_prologue.h"

#include "interactive/hot_spots.h"
#include "interactive/paging_buttons.h"
#include "interactive/script_writer.h"

namespace zolpdsvg {

namespace {

// The script variables and ids of a tooltip group's group, box and text.
struct GroupNames {
  ScriptText variable;
  ScriptText id;  // the id without the tooltip index
};
constexpr GroupNames kAreaNames[3] = {{"toolTip", "ToolTip"}, {"tipBox", "tipbox"}, {"tipText", "tipText"}};
constexpr GroupNames kSingleNames[4] = {
    {"singleTip", "singleTip"}, {"singleBox", "singlebox"}, {"singleText", "singleText"}, {"tipfeMerge", "tipfeMerge"}};

bool area_tooltip(const SvgWriter* W) { return W->interactive.area_tooltips == 1; }

// "   var NAME = null;\r\n"
void declare(SvgWriter* W, Column column, ScriptText name) {
  script_joined(W, column, {"   var ", name, " = null;\r\n"});
}
void declare_line(SvgWriter* W, ScriptText carrier) {
  script_joined(W, Column::kTest, {"   var tip", carrier, " = null;\r\n"});
}

// The global variables.
void globals(SvgWriter* W) {
  script_begin(W, "<script type=\"text/ecmascript\"><![CDATA[\r\n");
  script_append(W, "   var SVGDocument = null;\r\n");
  script_append(W, "   var SVGRoot = null;\r\n");
  if (!tooltip_script_written(W)) return;
  script_begin(W, "   var TrueCoords = null;\r\n");
  if (single_tooltip(W)) {
    for (int k = 0; k < 4; ++k) declare(W, k == 0 ? Column::kSet : Column::kTest, kSingleNames[k].variable);
  }
  if (area_tooltip(W)) {
    for (int k = 0; k < 3; ++k) declare(W, k == 0 ? Column::kSet : Column::kTest, kAreaNames[k].variable);
    for (int32_t k = 1; k <= kAreaCarrierCount; ++k) {
      if (k == 1 || k == 5) script_reset(W);
      if (W->interactive.tooltip_lines >= k) declare_line(W, kAreaCarriers[k - 1]);
    }
  }
  script_append(W, "   var lastElement = null;\r\n");
}

// "      VARIABLE = SVGDocument.getElementById('ID" N "');\r\n", one unit.
void bind(SvgWriter* W, Column column, const GroupNames& names, int32_t n) {
  script_numbered(W, column, {"      ", names.variable, " = SVGDocument.getElementById('", names.id, n, "');\r\n"});
}
void bind_line(SvgWriter* W, ScriptText carrier, int32_t n) {
  script_numbered(W, Column::kTest,
                  {"      tip", carrier, " = SVGDocument.getElementById('tip", carrier, n, "');\r\n"});
}

// The head of `Init` and the bindings of the tooltip groups' elements.
void bindings(SvgWriter* W) {
  script_begin(W, "   function Init(evt) {\r\n");
  script_begin(W, "      SVGDocument = evt.target.ownerDocument;\r\n");
  script_append(W, "      SVGRoot = SVGDocument.documentElement;\r\n");
  if (!tooltip_script_written(W)) return;
  const int32_t n = tooltip_index(W);
  script_begin(W, "      TrueCoords = SVGRoot.createSVGPoint();\r\n");
  if (area_tooltip(W)) {
    for (int k = 0; k < 3; ++k) bind(W, k == 2 ? Column::kSet : Column::kTest, kAreaNames[k], n);
    for (int32_t k = 1; k <= kAreaCarrierCount; ++k) {
      if (k == 4 || k == 6) script_reset(W);
      if (W->interactive.tooltip_lines >= k) bind_line(W, kAreaCarriers[k - 1], n);
    }
  }
  script_reset(W);
  if (single_tooltip(W)) {
    for (const GroupNames& names : kSingleNames) bind(W, Column::kTest, names, n);
  }
}

// The pointer listeners, the old browser's text class, the first page and
// the end of `Init`.
void listeners_and_first_page(SvgWriter* W) {
  if (tooltip_script_written(W)) {
    const int32_t n = tooltip_index(W);
    script_begin(W, "      SVGRoot.addEventListener('mousemove', ShowTooltip, false);\r\n");
    script_append(W, "      SVGRoot.addEventListener('mouseout', HideTooltip, false);\r\n");
    script_begin(W, "      if (navigator.appName == 'Microsoft Internet Explorer') {\r\n");
    if (W->interactive.area_tooltips != 0) {
      script_numbered(W, Column::kTest, {"         tiptextNode = SVGDocument.getElementById('tipText", n, "');\r\n"});
      script_append(W, "         if (tiptextNode != null)\r\n");
      script_append(W, "            tiptextNode.setAttributeNS(null, 'class', 'ietiptext');\r\n");
    }
    script_reset(W);
    if (single_tooltip(W)) {
      script_numbered(W, Column::kTest,
                      {"         singletextNode = SVGDocument.getElementById('singleText", n, "');\r\n"});
      script_append(W, "         if (singletextNode != null)\r\n");
      script_append(W, "            singletextNode.setAttributeNS(null, 'class', 'ietiptext' );\r\n");
    }
    script_append(W, "      }\r\n");
  }
  script_reset(W);
  if (W->interactive.control_buttons == 1) {
    script_begin(W, "      var Page1Pointer = SVGDocument.getElementById(\"Page1\");\r\n");
    script_append(W, "      if (Page1Pointer != null)\r\n");
    script_append(W, "         Page1Pointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n");
    if (W->counters.page == 1) {
      script_numbered(W, Column::kTest,
                      {"      SVGRoot.setAttributeNS(null, 'viewBox', '0 0 ", W->settings.width, " ",
                       W->settings.height, "');\r\n"});
      script_begin(W, "      if (Page1Pointer != null)\r\n");
      script_append(W, "         Page1Pointer.setAttributeNS(null, 'transform', 'translate(0, 0)');\r\n");
    }
  }
  // Pages that run on lie below the first: the view box grows to hold them
  // all.
  int32_t shown_height = W->settings.height;
  if (W->interactive.control_buttons == 1 && W->counters.page > 1)
    shown_height = bar_page_height(W->settings.height);
  if (W->settings.page_layout != 1 && W->settings.page_view_box == 1 && W->page.offset > W->settings.height) {
    script_numbered(W, Column::kTest,
                    {"      SVGRoot.setAttributeNS(null, 'viewBox', '0 0 ", W->settings.width, " ", W->page.offset,
                     "');\r\n"});
    shown_height = W->page.offset;
  }
  // One unit one CSS pixel: the root is as large as its view box.
  const bool bar_width = W->interactive.control_buttons == 1 && W->counters.page > 1;
  script_root_size(W, "      ", bar_width ? bar_page_width(W) : W->settings.width, shown_height);
  script_append(W, "};\r\n");
}

}  // namespace

void init_script(SvgWriter* W) {
  globals(W);
  bindings(W);
  listeners_and_first_page(W);
}

}  // namespace zolpdsvg
