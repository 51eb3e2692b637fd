// The page control buttons: the button bar at the end of every page group.
#pragma once

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The bar's buttons side by side: SVG Controls (x 1 to 101), Index (102 to
// 202), then the four navigation buttons, 200 units wide, centred on the
// page where it is wide enough (606 units) and right after Index where it
// is not, so that no button ever lies over another.
constexpr int32_t kNavigationStart = 203;
constexpr int32_t kNavigationWidth = 200;

// The x where the navigation buttons begin.
int32_t navigation_origin(const SvgWriter* W);

// The width the root shows when the pages have button bars: the page's,
// or the bar's (403) when the page is narrower.
int32_t bar_page_width(const SvgWriter* W);

// A height and the 20 units of the button bar below it, held to 32 bits (a
// page of 2^31 - 1 rows and its bar would pass them).
int32_t bar_page_height(int32_t height);

// Writes the button bar of page `counters.page` (of an ended document when
// `document_ended` is 1). Sets `tooltip_lines` to 1 when `tooltips` is 1 and
// it is still 0.
void write_paging_buttons(SvgWriter* W);

}  // namespace zolpdsvg
