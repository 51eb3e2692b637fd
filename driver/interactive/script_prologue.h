// The start of the document's script block: its global variables and the
// `Init` function that the root element's onload hook calls.
#pragma once

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Opens the script block ("<script type=\"text/ecmascript\"><![CDATA[") and
// writes the global variables and `Init`. The end of the document closes
// the block after the other scripts.
void init_script(SvgWriter* W);

}  // namespace zolpdsvg
