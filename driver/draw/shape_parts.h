// Parts the shape writers share: the geometry of an arc of an ellipse, the
// pieces of a full ellipse and of an elliptical-arc segment, and the
// aggregate's translate group. (The finishing step the shapes run before an
// element of their own is close_pending's kBeforeShape form.)
//
// Geometry. Angles are in 1/64 degree, measured from the positive x
// direction and counter-clockwise on the page: the point at angle t lies at
// (x + rx cos t, y - ry sin t). The end of an arc lies at the start plus the
// signed sweep, never reduced to one turn. A point becomes a pixel by adding
// 0.5 and dropping the fraction (toward zero); a point beyond the 32-bit
// range is held at its end. A sweep of exactly 23040 is one full turn.
//
// Radii are lengths: the shapes write a negative radius as its magnitude
// and compute their points with it (the sign of an elliptical-arc radius
// carries no meaning), so no element or path ever carries a negative
// radius.
#pragma once

#include <cstdint>

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// One full turn, in 1/64 degree.
constexpr int32_t kFullTurn = 23040;

// The magnitude of a radius or an extent; the most negative value gives
// the largest.
int32_t shape_length(int32_t value);

// A point computed in double precision as a pixel: +0.5, then the fraction
// dropped toward zero; held to the 32-bit range.
int32_t shape_pixel(double value);

// The two end points of an arc and the flags of its SVG arc segment.
struct ArcEnds {
  int32_t x1, y1;     // start point
  int32_t x2, y2;     // end point
  bool large_arc;     // the sweep exceeds half a turn either way
  bool clockwise;     // the sweep is negative (clockwise on the page)
};
// The ends of the arc of the ellipse (x, y, rx, ry) from `angle1` over the
// sweep `angle2` (radii as given; callers pass lengths).
ArcEnds arc_ends(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2);

// True when an arc that is not the exact full turn of a full-ellipse
// element still goes all the way round: a sweep of a full turn or more
// either way, or one of more than half a turn whose ends round to the same
// pixel (an arc segment between coinciding ends draws nothing in SVG).
bool arc_goes_round(const ArcEnds& ends, int32_t angle2);

// Appends the whole ellipse as two elliptical-arc segments of half a turn
// each, from the start of `ends` through the point opposite it and back to
// the start, in the direction of the sweep (so the ellipse is centred where
// asked, whatever the rounding of its points). The caller has placed the
// pen at the start.
void write_full_turn(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                     const ArcEnds& ends);

// Appends an elliptical-arc segment: "A", rx, " ", ry, " ", 0, " ", the
// large-arc flag, " ", the sweep flag, " ", x2, " ", y2. The flags are the
// pieces "0" and "1", whatever the number format of the document.
void write_arc_segment(SvgWriter* W, int32_t rx, int32_t ry, const ArcEnds& ends);

// Appends the start of a full-ellipse element up to its last attribute's
// value: "<circle cx=.. cy=.. r=.." when the radii are equal, else
// "<ellipse cx=.. cy=.. rx=.. ry=..". The caller writes the quote and the
// style.
void write_ellipse_start(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry);

// Opens a `path` element when none is open: the column becomes 9 at
// "<path d=\"" (no line break before it) and `path_open` 1. True when it
// opened one.
bool open_shape_path(SvgWriter* W);

// Moves the aggregate's elements into the group of translation (x, y):
// nothing when that group is the one in force; otherwise the open group is
// closed and, unless (x, y) is (0, 0), one translated by (x, y) is opened;
// the translation in force becomes (x, y).
void enter_aggregate_group(SvgWriter* W, int32_t x, int32_t y);

}  // namespace zolpdsvg
