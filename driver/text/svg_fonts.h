// The embedded SVG fonts: one font definition per font record whose glyph
// cache holds glyphs, made from the glyph outlines captured while text was
// measured.
#pragma once

#include <cstdint>

#include "fonts/font_record.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes the SVG font definitions of the font chain from `first` on, inside
// the document's definitions block. Returns 0.
int32_t def_svgfonts(TaskEnvironment* task, SvgWriter* W, SvgFontRecord* first);

}  // namespace zolpdsvg
