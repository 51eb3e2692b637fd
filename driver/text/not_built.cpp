// Writers of the text subsystem that are not built yet. Each writes nothing
// and answers 0; the issue that builds a writer removes its stand-in here.
#include "text/svg_fonts.h"

namespace zolpdsvg {

// ---- embedded SVG fonts: not built yet
int32_t def_svgfonts(TaskEnvironment*, SvgWriter*, SvgFontRecord*) { return 0; }

}  // namespace zolpdsvg
