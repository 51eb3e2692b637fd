// The shape writers: one rectangle, one arc, one pie, and the hatch pattern
// a hatch-filled rectangle refers to. The shape entries and the shape
// aggregates hand over to them.
#pragma once

#include <cstdint>

#include "document/svg_dcb.h"

namespace zolpdsvg {

// Writes one rectangle (or leaves it out under the transparency rule). The
// caller has finished every pending element except one whose style
// attribute is still open, which the writer ends itself.
void svg_rect(SvgWriter* W, int32_t x, int32_t y, int32_t w, int32_t h, int32_t fill);
// Writes one arc of the given arc code (angles in 1/64 degree).
void svg_arc(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
             int32_t arc_code);
// Writes one pie sector (angles in 1/64 degree).
void svg_pie(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2);
// Writes one hatch pattern definition for a negative fill value, its square
// tile of side `size` at (x, y); raises `pattern_counter` first.
void define_pattern(SvgWriter* W, int32_t kind, int32_t size, int32_t x, int32_t y);

}  // namespace zolpdsvg
