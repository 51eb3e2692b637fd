// The hidden tooltip groups at the end of the document, into which the
// tooltip script copies the lines of the hot spot under the pointer:
//
//   <g id="ToolTipN" visibility="hidden" pointer-events="none">
//      <rect id="tipboxN" x="0" y="0" width="88" height="20" rx="2" ry="2" fill="white" stroke="black" opacity="O"/>
//      <text id="tipTextN" x="5" y="Y" font-family="F" font-size="S"
//         ><tspan id="tipfeFuncAN" x="5"><![CDATA[ ]]></tspan
//            ><tspan id="tipfeFuncBN" x="5" dy="S" ><![CDATA[ ]]></tspan   (up to tipfeTileN)
//      ></text>
//   </g>
//   <g id="singleTipN" ...> the same with singleboxN, singleTextN and one
//   line element tipfeMergeN </g>
//
// No blank stands between the text's line elements: the document keeps
// its blanks, and a browser that counts them (Firefox) would size the box
// around the lines by them too.
//
// N is the page count, plus 1 when the pages have control buttons and there
// is more than one page; the script prologue forms the same number.
#include <climits>
#include <cstdint>

#include "interactive/hot_spots.h"
#include "interactive/markup_text.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

// The opening piece of line elements 2 to 8 (nine blanks first, then the
// end of the tag before).
constexpr Piece kLineElements[kTooltipLines - 1] = {
    "         ><tspan id=\"tipfeFuncB", "         ><tspan id=\"tipfeFuncG", "         ><tspan id=\"tipfeFuncR",
    "         ><tspan id=\"tipfeFlood", "         ><tspan id=\"tipfeBlend", "         ><tspan id=\"tipfeOffset",
    "         ><tspan id=\"tipfeTile",
};

// The baseline of the tooltip text for font size `size`.
int32_t baseline(int32_t size) {
  if (size <= 20) return saturate32(static_cast<int64_t>(size) + 2);
  return static_cast<int32_t>(static_cast<double>(size) - static_cast<double>(size) * 0.15);
}

// The text element's start tag, from `x="5" y="` on, all but its ">":
// each line element's line begins with the end of the tag before it.
void text_attributes(SvgWriter* W) {
  svg_append(W, "\" x=\"5\" y=\"");
  svg_coordinate(W, baseline(W->interactive.tooltip_font_size));
  svg_append(W, "\" font-family=\"");
  // The family is host text like any other: converted and escaped.
  int32_t family = W->interactive.tooltip_family_len;
  if (family > static_cast<int32_t>(sizeof W->interactive.tooltip_family)) family = sizeof W->interactive.tooltip_family;
  write_markup_text(W, W->interactive.tooltip_family, family, MarkupPlace::kAttribute);
  svg_append(W, "\" font-size=\"");
  svg_coordinate(W, W->interactive.tooltip_font_size);
  svg_append(W, "\"\r\n");
}

void area_group(SvgWriter* W, int32_t n) {
  svg_begin(W, "<g id=\"ToolTip");
  svg_append_number(W, n);
  svg_append(W, "\" visibility=\"hidden\" pointer-events=\"none\">\r\n");
  svg_begin(W, "   <rect id=\"tipbox");
  svg_append_number(W, n);
  svg_append(W, "\" x=\"0\" y=\"0\" width=\"88\" height=\"20\" rx=\"2\" ry=\"2\" fill=\"white\" stroke=\"black\"");
  svg_append(W, " opacity=\"");
  svg_decimal(W, W->interactive.tooltip_opacity);
  svg_append(W, "\"/>\r\n");
  svg_text_open(W, "   ");
  svg_append(W, " id=\"tipText");
  svg_append_number(W, n);
  text_attributes(W);
  svg_begin(W, "      ><tspan id=\"tipfeFuncA");
  svg_append_number(W, n);
  svg_append(W, "\" x=\"5\"><![CDATA[ ]]></tspan\r\n");
  for (int32_t k = 2; k <= kTooltipLines; ++k) {
    svg_reset_column(W);
    if (W->interactive.tooltip_lines < k) continue;
    svg_append(W, kLineElements[k - 2]);
    svg_append_number(W, n);
    svg_append(W, "\" x=\"5\" dy=\"");
    svg_coordinate(W, W->interactive.tooltip_font_size);
    svg_append(W, "\" ><![CDATA[ ]]></tspan\r\n");
  }
  svg_append(W, "   ></text>\r\n");
  svg_append(W, "</g>\r\n");
}

void single_group(SvgWriter* W, int32_t n) {
  svg_begin(W, "<g id=\"singleTip");
  svg_append_number(W, n);
  svg_append(W, "\" visibility=\"hidden\" pointer-events=\"none\">\r\n");
  svg_begin(W, "   <rect id=\"singlebox");
  svg_append_number(W, n);
  svg_append(W, "\" x=\"0\" y=\"0\" width=\"88\" height=\"20\" ");
  svg_append(W, "rx=\"2\" ry=\"2\" fill=\"white\" stroke=\"black\" opacity=\"");
  svg_decimal(W, W->interactive.tooltip_opacity);
  svg_append(W, "\"/>\r\n");
  svg_text_open(W, "   ");
  svg_append(W, " id=\"singleText");
  svg_append_number(W, n);
  text_attributes(W);
  svg_begin(W, "      ><tspan id=\"tipfeMerge");
  svg_append_number(W, n);
  svg_append(W, "\" x=\"5\"><![CDATA[ ]]></tspan\r\n");
  svg_append(W, "   ></text>\r\n");
  svg_append(W, "</g>\r\n");
}

}  // namespace

int32_t tooltip_index(const SvgWriter* W) {
  const bool paged = W->interactive.control_buttons == 1 && W->counters.page > 1;
  return paged && W->counters.page < INT32_MAX ? W->counters.page + 1 : W->counters.page;
}

bool single_tooltip(const SvgWriter* W) {
  return (W->interactive.control_buttons == 1 && W->counters.page > 1) || W->interactive.page_tooltips == 1;
}

void define_tooltip(SvgWriter* W) {
  const int32_t n = tooltip_index(W);
  if (W->interactive.area_tooltips == 1) area_group(W, n);
  if (single_tooltip(W)) single_group(W, n);
}

}  // namespace zolpdsvg
