// The page control buttons: the button bar at the end of every page group.
#pragma once

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes the button bar of page `counters.page` (of an ended document when
// `document_ended` is 1). Sets `tooltip_lines` to 1 when `tooltips` is 1 and
// it is still 0.
void write_paging_buttons(SvgWriter* W);

}  // namespace zolpdsvg
