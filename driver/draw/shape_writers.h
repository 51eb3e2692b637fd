// The shape writers: one rectangle, one arc, one pie, and the hatch pattern
// a hatch-filled rectangle refers to. The shape entries and the shape
// aggregates hand over to them.
#pragma once

#include <cstdint>

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes one rectangle, complete, with the fill declarations of `fill`
// (0 outline, 1 solid, 2 and above translucent, -999 outline, other
// negative values a hatch pattern defined just before it, its tile of side
// kHatchSpacing at the rectangle's corner); with
// transparency on, one of at least the page's size less a pixel is left
// out. A negative extent reaches back from the corner: the rectangle is
// written with the corner moved and the extent's length. The caller has
// finished every pending element except one whose style attribute is still
// open, which the writer ends itself.
void svg_rect(SvgWriter* W, int32_t x, int32_t y, int32_t w, int32_t h, int32_t fill);
// Writes one arc (angles in 1/64 degree, radii as lengths): a sweep of one
// full turn as a complete outlined circle or ellipse, after finishing what
// is open; any other sweep as path data joining the open path or opening
// one, left open, from (0x10) and back to (0x20) the centre as `arc_code`
// says.
void svg_arc(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
             int32_t arc_code);
// Writes one pie (angles in 1/64 degree, radii as lengths): a full turn as
// a complete filled circle or ellipse, after finishing what is open; any
// other sweep as a closed sector path from the centre joining the open path
// or opening one, left open and waiting for its fill (`fill_pending`).
void svg_pie(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2);
// Writes one hatch pattern definition for a negative fill value, its square
// tile of side `size` (at least 1) at (x, y); raises `counters.pattern`
// first. Its id is the one the fill declarations of that value name.
void define_pattern(SvgWriter* W, int32_t kind, int32_t size, int32_t x, int32_t y);
// The side of a hatched rectangle's tile: one hatch line (or one crossing)
// every so many units, whatever the rectangle's size.
constexpr int32_t kHatchSpacing = 24;

}  // namespace zolpdsvg
