// The aggregate writers of the path subsystem: dots, lines and polylines as
// path data, and polygons as filled paths.
//
// Each takes the writer view, the aggregate record and (all but the polygon
// writer) the aggregate's offset. The dot, line and polyline writers finish
// the pending element and the open aggregate group themselves when the
// offset differs from the open group's (`translate_x`, `translate_y`), then
// open a group translated by the offset unless it is (0, 0). The polygon
// writer keeps the group as its caller (the aggregate entry) left it. Each
// stores the element count in `aggregate_count`. Results are not examined.
#pragma once

#include <cstdint>

#include "document/svg_dcb.h"
#include "output/user_aggregates.h"

namespace zolpdsvg {

int32_t svg_dots(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y);
int32_t svg_lines(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y);
int32_t svg_pln(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y);
// Writes "<path d=\"", one closed subpath per run, the closing quote,
// " style=\"" and the fill declarations, leaving the element open
// (`element_open` and `style_open` 1) for the next finishing step.
int32_t svg_pgn(SvgWriter* W, UserAggregate* aggregate);

}  // namespace zolpdsvg
