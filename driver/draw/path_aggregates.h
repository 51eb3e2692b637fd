// The aggregate writers of the path subsystem: dots, lines and polylines as
// path data, and polygons as filled paths.
//
// Each takes the writer view, the aggregate record and (all but the polygon
// writer) the aggregate's offset. At the offset of the open group (or at
// (0, 0) with none open) the dot, line and polyline writers go on in the
// open group and the open path; at another offset they first finish the
// pending element and close the open group (the ungated close-pending
// step), then open a group translated by the offset unless it is (0, 0).
// No path is ever opened inside an element that waits for its fill or its
// end: such an element is finished first, in its group. The polygon writer
// keeps the group as its caller (the aggregate entry) left it. The dot,
// line and polygon writers store the element count in `aggregate_count`.
// The writers answer 0; a failed number is kept in the writer's `error`.
#pragma once

#include <cstdint>

#include "draw/user_aggregates.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Dots: "M" x " " y "L" x+1 " " y for every point, in one path (opened
// even for no points, so the element may have empty data).
int32_t svg_dots(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y);
// Lines: every element through `svg_line` (one of no length is stored with
// its end moved one unit to the right).
int32_t svg_lines(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y);
// Polylines: one subpath per run ("M" the first point, "L" each further
// one), no "z"; the path is left open. A polyline at the open offset that
// repeats every point of the polygon whose element is still pending is
// that polygon's outline instead: its stroke declarations (without
// "fill: none") are added to the polygon's open style attribute and the
// element is ended; nothing else is written. A polyline at the open offset
// releases the polygon's copy of its points either way.
int32_t svg_pln(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y);
// Polygons: one subpath per run, "z" after the last (the points after the
// last marker), then the closing quote, " style=\"" and the solid fill
// declarations, leaving the element open (`element.open` and `style_open`
// 1) for the next finishing step or its outline; keeps a copy of the points
// in `polygon_points` (none when the pool has no room). No points: nothing
// is written and no element is left open.
int32_t svg_pgn(SvgWriter* W, UserAggregate* aggregate);

}  // namespace zolpdsvg
