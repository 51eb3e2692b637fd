// The script functions that move between pages, show the index page and
// switch the page buttons.
#pragma once

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes the paging functions into the open script block.
void paging_script(SvgWriter* W);

}  // namespace zolpdsvg
