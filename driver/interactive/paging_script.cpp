// The paging script: twelve functions that move between the page groups,
// show the index page and switch the button bars, in this order: gotoPage,
// displayPage1, displayLastPage, gotoIndex, displayNextPage,
// displayPrevPage, MouseOver, MouseOut, pageButtonsOff, onButtonOn,
// onButtonOff, pageButtonsOn.
//
// What the functions promise in a viewer:
// - after any of them exactly one page group (or, in the THUMBNAIL index
//   view, the index page with every page laid out reduced over its entry)
//   and exactly one button bar are shown: a function that hides a page
//   also hides that page's bar, which would otherwise stay shown inside
//   its hidden page (a bar made visible keeps its own visibility);
// - Next and Previous stop at the last and the first page; the Index
//   button does nothing in a document without an index page;
// - the functions run in constant script size whatever the page count;
//   only the THUMBNAIL view walks over the page groups.
// - when the index page needs more room than a page, gotoIndex sets the
//   root's view box to the index box and every function that shows a page
//   sets it back to one page with its button bar; where the root is sized
//   by the script, its width and height follow (one unit, one CSS pixel).
//
// Each function begins with its head line, which sets the column; the
// other lines take the column rule unless a step sets the column.
#include "interactive/paging_script.h"

#include "interactive/paging_buttons.h"
#include "interactive/script_writer.h"

namespace zolpdsvg {

namespace {

constexpr int32_t kThumbnailView = 1;

bool thumbnails(const SvgWriter* W) { return W->interactive.index_view == kThumbnailView; }
bool index_box(const SvgWriter* W) { return W->interactive.index_box.width > 0; }
int32_t page_count(const SvgWriter* W) { return W->counters.page; }

// The view box of one page and its button bar, when the index page may
// have changed it; then "}".
void view_box_and_end(SvgWriter* W) {
  script_reset(W);
  if (index_box(W)) {
    const int32_t height = bar_page_height(W->settings.height);
    script_append(W, "   SVGRoot.setAttributeNS(null, \"viewBox\", \"0 0 ");
    script_integer(W, bar_page_width(W));
    script_append(W, " ");
    script_integer(W, height);
    script_append(W, "\");\r\n");
    script_root_size(W, "   ", bar_page_width(W), height);
  }
  script_append(W, "}\r\n");
}

// "   var IndexPointer ...; if (...) IndexPointer...(visibility)"
void index_visibility(SvgWriter* W, bool visible) {
  script_append(W, "   var IndexPointer = SVGDocument.getElementById(\"IndexPage\");\r\n");
  script_append(W, "   if (IndexPointer != null) \r\n");
  script_append(W, visible ? ScriptText{"      IndexPointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n"}
                           : ScriptText{"      IndexPointer.setAttributeNS(null, \"visibility\", \"hidden\");\r\n"});
}

// The THUMBNAIL walk that shows page `shown` (a script expression) in its
// place and hides every other page.
void show_one_of_all(SvgWriter* W, ScriptText loop_head, void (*shown)(SvgWriter*)) {
  script_begin(W, loop_head);
  script_integer(W, page_count(W));
  script_append(W, "; i++) {\r\n");
  script_append(W, "      var pagePointer = SVGDocument.getElementById(\"Page\" + i);\r\n");
  script_append(W, "      if (pagePointer != null) {\r\n");
  shown(W);
  script_append(W,
                "            pagePointer.setAttributeNS(null, \"transform\", \"translate(0, 20) scale(1)\");\r\n");
  script_append(W, "            pagePointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n");
  script_append(W, "         }\r\n");
  script_begin(W, "         else\r\n");
  script_append(W, "            pagePointer.setAttributeNS(null, \"visibility\", \"hidden\");\r\n");
  script_append(W, "      }\r\n");
  script_append(W, "   }\r\n");
}

// The LIST body that hides page `page` (the caller's page).
void hide_calling_page(SvgWriter* W) {
  script_begin(W, "   var pagePointer = document.getElementById(\"Page\" + page);\r\n");
  script_append(W, "   if (pagePointer != null) \r\n");
  script_append(W, "      pagePointer.setAttribute(\"visibility\", \"hidden\");\r\n");
}

void goto_page(SvgWriter* W) {
  script_begin(W, "function gotoPage(page) {\r\n");
  script_append(W, "   pageButtonsOff(");
  script_integer(W, page_count(W) + 1);
  script_append(W, ");\r\n");
  index_visibility(W, false);
  script_reset(W);
  if (thumbnails(W)) {
    show_one_of_all(W, "   for (var i=0; i <= ", [](SvgWriter* w) { script_begin(w, "         if (i == page) {\r\n"); });
  } else {
    script_append(W, "      var pagePointer = SVGDocument.getElementById(\"Page\" + page);\r\n");
    script_append(W, "      if (pagePointer != null) \r\n");
    script_append(W, "         pagePointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n");
  }
  script_append(W, "   pageButtonsOn(page);\r\n");
  view_box_and_end(W);
}

void display_page_1(SvgWriter* W) {
  script_begin(W, "function displayPage1(page) {\r\n");
  script_append(W, "   pageButtonsOff(page);\r\n");
  if (thumbnails(W)) {
    show_one_of_all(W, "   for (var i=0; i <=", [](SvgWriter* w) { script_begin(w, "         if (i == 1) {\r\n"); });
  } else {
    hide_calling_page(W);
    script_begin(W, "   var page1Pointer = document.getElementById(\"Page1\");\r\n");
    script_append(W, "   if (page1Pointer != null) \r\n");
    script_append(W, "      page1Pointer.setAttribute(\"visibility\", \"visible\");\r\n");
  }
  script_begin(W, "   var IndexPointer = SVGDocument.getElementById(\"IndexPage\");\r\n");
  script_append(W, "   if (IndexPointer != null) \r\n");
  script_append(W, "      IndexPointer.setAttributeNS(null, \"visibility\", \"hidden\");\r\n");
  script_begin(W, "   pageButtonsOn(1);\r\n");
  view_box_and_end(W);
}

void display_last_page(SvgWriter* W) {
  script_begin(W, "function displayLastPage(page) {\r\n");
  script_append(W, "   pageButtonsOff(page);\r\n");
  if (thumbnails(W)) {
    show_one_of_all(W, "   for (var i=0; i <= ", [](SvgWriter* w) {
      script_begin(w, "         if (i == ");
      script_integer(w, w->counters.page);
      script_append(w, ") {\r\n");
    });
    script_reset(W);
  } else {
    hide_calling_page(W);
    script_begin(W, "   var lastPointer = document.getElementById(\"Page");
    script_integer(W, page_count(W));
    script_append(W, "\");\r\n");
    script_append(W, "   if (lastPointer != null) \r\n");
    script_append(W, "      lastPointer.setAttribute(\"visibility\", \"visible\");\r\n");
  }
  index_visibility(W, false);
  script_append(W, "   pageButtonsOn(");
  script_integer(W, page_count(W));
  script_append(W, ");\r\n");
  view_box_and_end(W);
}

// The scale of a page laid over its thumbnail entry: the page fits 80 by
// 60 units (the entry is 100 by 80, its label takes the top), never
// enlarged. Written with four decimals and never below 0.0001, so that a
// page of any size stays visible.
void thumbnail_scale(SvgWriter* W) {
  const int32_t width = W->settings.width;
  const int32_t height = W->settings.height;
  double scale = 1.0;
  if (width > 0 && 80.0 / width < scale) scale = 80.0 / width;
  if (height > 0 && 60.0 / height < scale) scale = 60.0 / height;
  auto ten_thousandths = static_cast<int32_t>(scale * 10000.0);
  if (ten_thousandths < 1) ten_thousandths = 1;
  if (ten_thousandths >= 10000) {
    script_append(W, "1");
    return;
  }
  char text[6] = {'0', '.', '0', '0', '0', '0'};
  for (int k = 5; k >= 2; --k) {
    text[k] = static_cast<char>('0' + ten_thousandths % 10);
    ten_thousandths /= 10;
  }
  svg_append(W, text, 6);
}

void goto_index(SvgWriter* W) {
  const int32_t row_start = W->settings.width / 2 - 315;
  script_begin(W, "function gotoIndex(page) {\r\n");
  // A document without its index page stays where it is.
  script_append(W, "   if (SVGDocument.getElementById(\"IndexPage\") == null) return;\r\n");
  if (thumbnails(W)) {
    script_append(W, "   var xpos= ");
    script_integer(W, row_start);
    script_append(W, ";\r\n");
    script_append(W, "   var ypos=125;\r\n");
    script_begin(W, "   for (var i=1; i <= ");
    script_integer(W, page_count(W));
    script_append(W, "; i++) {\r\n");
    script_append(W, "      var pagePointer = SVGDocument.getElementById(\"Page\" + i);\r\n");
    script_append(W, "      if (pagePointer != null) {\r\n");
    script_append(W, "         pageButtonsOff(i);\r\n");
    script_append(W, "         pagePointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n");
    script_begin(W, "         pagePointer.setAttributeNS(null, \"transform\",");
    script_append(W, "\"translate(\" + xpos + \",\" + ypos +\") scale( ");
    thumbnail_scale(W);
    script_append(W, ")\");\r\n");
    script_append(W, "         xpos += 110;\r\n");
    if (page_count(W) > 6) {
      script_append(W, "         if (i % 6 == 0) {\r\n");
      script_append(W, "            xpos = ");
      script_integer(W, row_start);
      script_append(W, ";\r\n");
      script_append(W, "            ypos += 90;\r\n");
      script_begin(W, "         }\r\n");
    }
    script_append(W, "      }\r\n");
    script_append(W, "   }\r\n");
  } else {
    // The calling page's bar goes with its page.
    script_append(W, "   pageButtonsOff(page);\r\n");
    hide_calling_page(W);
  }
  index_visibility(W, true);
  script_begin(W, "   pageButtonsOn(");
  script_integer(W, page_count(W) + 1);
  script_append(W, ");\r\n");
  script_reset(W);
  if (index_box(W)) {
    const IndexBox& box = W->interactive.index_box;
    script_append(W, "   SVGRoot.setAttributeNS(null, \"viewBox\", \"");
    script_integer(W, box.left);
    script_append(W, " 0 ");
    script_integer(W, box.width);
    script_append(W, " ");
    script_integer(W, bar_page_height(box.height));
    script_append(W, "\");\r\n");
    // The index keeps its own size: the window scrolls over it.
    script_root_size(W, "   ", box.width, bar_page_height(box.height));
  }
  script_append(W, "}\r\n");
}

// displayNextPage (`step` +1) or displayPrevPage (-1).
void display_neighbour(SvgWriter* W, bool next) {
  script_begin(W, next ? ScriptText{"function displayNextPage(page) {\r\n"}
                       : ScriptText{"function displayPrevPage(page) {\r\n"});
  // Nothing lies beyond the last or before the first page.
  if (next) {
    script_append(W, "   if (page >= ");
    script_integer(W, page_count(W));
    script_append(W, ") return;\r\n");
  } else {
    script_append(W, "   if (page <= 1) return;\r\n");
  }
  script_append(W, "   pageButtonsOff(page);\r\n");
  script_append(W, "   var pagePointer = SVGDocument.getElementById(\"Page\" + page);\r\n");
  script_append(W, "   if (pagePointer != null) \r\n");
  script_append(W, "      pagePointer.setAttributeNS(null, \"visibility\", \"hidden\");\r\n");
  if (next) {
    script_begin(W, "   page += 1;\r\n");
    script_append(W, "   var nextPagePointer = SVGDocument.getElementById(\"Page\" + page);\r\n");
    script_append(W, "   if (nextPagePointer != null) {\r\n");
    script_append(W, "      nextPagePointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n");
    script_begin(W,
                 "      nextPagePointer.setAttributeNS(null, \"transform\", \"translate(0, 20) scale(1)\");\r\n");
  } else {
    script_begin(W, "   page -= 1;\r\n");
    script_append(W, "   var prevPagePointer = SVGDocument.getElementById(\"Page\" + page);\r\n");
    script_append(W, "   if (prevPagePointer != null) {\r\n");
    script_begin(W, "      prevPagePointer.setAttributeNS(null, \"visibility\", \"visible\");\r\n");
    script_append(W,
                  "      prevPagePointer.setAttributeNS(null, \"transform\", \"translate(0, 20) scale(1)\");\r\n");
  }
  script_append(W, "   }\r\n");
  script_append(W, "   pageButtonsOn(page);\r\n");
  view_box_and_end(W);
}

// One of the six functions that set one attribute of one element.
struct Setter {
  ScriptText head;
  ScriptText lookup;
  ScriptText test;
  ScriptText set;
};
constexpr Setter kSetters[6] = {
    {"function MouseOver(evt, num, page) {\r\n",
     "   var buttonPointer = SVGDocument.getElementById(\"button\" + num + page);\r\n",
     "   if (buttonPointer != null) \r\n",
     "      buttonPointer.setAttributeNS(null, \"class\", \"RolloverRectClass\");\r\n"},
    {"function MouseOut(evt, num, page) {\r\n",
     "   var buttonPointer = SVGDocument.getElementById(\"button\" + num + page);\r\n",
     "   if (buttonPointer != null) \r\n", "      buttonPointer.setAttributeNS(null, \"class\", \"RectClass\");\r\n"},
    {"function pageButtonsOff(page) {\r\n",
     "   var controls = SVGDocument.getElementById(\"controlsgroup\" + page);\r\n", "   if (controls != null) \r\n",
     "      controls.setAttributeNS(null, \"visibility\", \"hidden\");\r\n"},
    {"function onButtonOn(page) {\r\n", "   var onButton = SVGDocument.getElementById(\"onbutton\" + page);\r\n",
     "   if (onButton != null) \r\n", "      onButton.setAttributeNS(null, \"visibility\", \"visible\");\r\n"},
    {"function onButtonOff(page) {\r\n", "   var onButton = SVGDocument.getElementById(\"onbutton\" + page);\r\n",
     "   if (onButton != null) \r\n", "      onButton.setAttributeNS(null, \"visibility\", \"hidden\");\r\n"},
    {"function pageButtonsOn(page) {\r\n",
     "   var controls = SVGDocument.getElementById(\"controlsgroup\" + page);\r\n", "   if (controls != null) \r\n",
     "      controls.setAttributeNS(null, \"visibility\", \"visible\");\r\n"},
};

}  // namespace

void paging_script(SvgWriter* W) {
  goto_page(W);
  display_page_1(W);
  display_last_page(W);
  goto_index(W);
  display_neighbour(W, true);
  display_neighbour(W, false);
  for (const Setter& s : kSetters) {
    script_begin(W, s.head);
    script_append(W, s.lookup);
    script_append(W, s.test);
    script_append(W, s.set);
    script_append(W, "}\r\n");
  }
}

}  // namespace zolpdsvg
