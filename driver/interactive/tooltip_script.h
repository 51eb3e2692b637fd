// The script functions that place, show and hide tooltips.
#pragma once

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes the tooltip functions into the open script block.
void tooltip_script(SvgWriter* W);

}  // namespace zolpdsvg
