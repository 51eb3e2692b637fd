// Glyph outlines flattened into straight segments.
//
// An engine outline (contours of on-curve points with second- and
// third-order control points) becomes contours of points joined by straight
// lines: every curve is replaced by `steps` points at equal parameter
// steps, the last of them its end point. A contour whose first and last
// points are both on the curve repeats its first point at the end.
//
// Only the low two bits of a point's tag count: 1 on the curve, 0 the
// control point of a quadratic curve (a run of them has implied on-curve
// midpoints), 2 a control point of a cubic curve (in pairs), 3 not valid.
// The flattening masks the outline's own tags to those bits.
//
// Nothing in the module uses these routines yet.
#pragma once

#include <cstdint>

#include "binding/driver_status.h"
#include "fonts/engine_host.h"

namespace zolpdsvg {

// A point of the flattened outline.
struct OutlinePoint {
  double x;
  double y;
};

// The result, filled for the caller; both arrays come from the task's pool
// and are the caller's after a successful return.
struct FlattenedOutline {
  int16_t contour_count;   // the outline's contour count
  int64_t point_count;     // points written; -1 when the outline is not valid
  int64_t* contour_ends;   // per contour, the index of its last point
  OutlinePoint* points;    // point_count points (x, y) in the outline's units
};
static_assert(offsetof(FlattenedOutline, point_count) == 8);
static_assert(offsetof(FlattenedOutline, contour_ends) == 16);
static_assert(offsetof(FlattenedOutline, points) == 24);

// Flattens `outline` with `steps` points per curve (a negative count counts
// as 0). 0 (also for an outline without points or contours: no arrays);
// kOutlineNotValid when the outline is not valid (a contour starting with a cubic
// control point, a point of tag 3 outside a quadratic run, an unpaired cubic
// control point, a cubic pair not followed by an on-curve point within its
// contour, contour ends that do not rise within the points, or more points
// than 32 bits count): point count -1, no arrays; kOutOfMemory: no arrays.
int32_t yugftgetoutline(zolhost::TaskEnvironment* task, FT_Outline* outline, FlattenedOutline* output, int32_t steps);
// The number of points the flattening writes; 0 for an outline without
// points or contours; -1 when it is not valid (as above).
int32_t NumPoints(const FT_Outline* outline, int32_t steps);
// The first point of contour `contour`, which starts at `*position`, into
// both `first` and `current`: an on-curve first point itself (the position
// moves past it); for a quadratic control point the contour's last point
// when that is on the curve, else the midpoint of the two (the position
// stays). kOutlineNotValid for a cubic control point.
int32_t SetFirstPoint(const FT_Outline* outline, OutlinePoint* first, OutlinePoint* current, int32_t* position,
                      int32_t contour);
// Append the points of one quadratic or cubic curve from P0 (not written)
// to its end point at `points[*last + 1]` on, advancing `*last`; a step
// count below 1 writes nothing.
void Bezier3(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, int32_t steps, OutlinePoint* points, int64_t* last);
void Bezier4(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3, int32_t steps, OutlinePoint* points,
             int64_t* last);

}  // namespace zolpdsvg
