// Geometry, pieces, finishing step and group of the shape writers.
#include "draw/shape_parts.h"

#include <climits>
#include <cmath>

#include "binding/text_helpers.h"
#include "writer/pending_element.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

constexpr double kDegreesPerUnit = 0.015625;              // 1/64 degree
constexpr double kHalfTurnDegrees = 180.0;

constexpr Piece path_tag{"<path d=\""};
constexpr Piece arcto{"A"};
constexpr Piece blank{" "};
constexpr Piece dquote{"\" "};

}  // namespace

// Negating INT32_MIN would overflow, so that value is caught first and becomes INT32_MAX.
int32_t shape_length(int32_t value) {
  if (value >= 0) return value;
  return value == INT32_MIN ? INT32_MAX : -value;
}

int32_t shape_pixel(double value) {
  // Because the fraction is dropped toward zero, negative values round differently from positive
  // ones: 3.7 gives 4, but -3.7 becomes -3.2 and then -3.
  const double v = value + 0.5;
  return std::isnan(v) ? INT32_MAX : truncate32(v);
}

ArcEnds arc_ends(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2) {
  const double start_degrees = angle1 * kDegreesPerUnit;
  const double sweep_degrees = angle2 * kDegreesPerUnit;
  const double start = start_degrees * kRadiansPerDegree;
  // The angles are added as doubles, so a large start plus a large sweep cannot overflow 32 bits.
  const double end = (start_degrees + sweep_degrees) * kRadiansPerDegree;
  ArcEnds e{};
  e.x1 = shape_pixel(x + std::cos(start) * rx);
  e.y1 = shape_pixel(y - std::sin(start) * ry);
  e.x2 = shape_pixel(x + std::cos(end) * rx);
  e.y2 = shape_pixel(y - std::sin(end) * ry);
  // A sweep of exactly half a turn, 11520 or -11520, leaves the flag off.
  e.large_arc = std::fabs(sweep_degrees) > kHalfTurnDegrees;
  e.clockwise = sweep_degrees < 0.0;
  return e;
}

void write_arc_segment(SvgWriter* W, int32_t rx, int32_t ry, const ArcEnds& ends) {
  svg_append(W, arcto);
  svg_coordinate(W, rx);
  svg_append(W, blank);
  svg_coordinate(W, ry);
  svg_append(W, blank);
  svg_coordinate(W, 0);
  // SVG's sweep flag 1 means increasing angles, which run clockwise because y grows downward on
  // the page.
  svg_append(W, {blank, ends.large_arc ? Piece{"1"} : Piece{"0"}, blank, ends.clockwise ? Piece{"1"} : Piece{"0"},
                 blank});
  svg_coordinate(W, ends.x2);
  svg_append(W, blank);
  svg_coordinate(W, ends.y2);
}

bool arc_goes_round(const ArcEnds& ends, int32_t angle2) {
  const int64_t sweep = angle2 < 0 ? -static_cast<int64_t>(angle2) : angle2;
  if (sweep >= kFullTurn) return true;
  // Coinciding ends alone prove nothing. With centre (100, 100) and radius 10 from angle 0, sweeps
  // of 40 and 23000 both end on the start pixel (110, 100), but only the second goes round.
  return sweep > kFullTurn / 2 && ends.x1 == ends.x2 && ends.y1 == ends.y2;
}

void write_full_turn(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                     const ArcEnds& ends) {
  // The opposite point: half a turn on from the start, in the sweep's
  // direction.
  const ArcEnds half = arc_ends(x, y, rx, ry, angle1, ends.clockwise ? -kFullTurn / 2 : kFullTurn / 2);
  ArcEnds first = ends;
  // The copied flag describes the whole sweep and may be set; each half turn needs it off. The
  // direction is kept.
  first.large_arc = false;
  first.x2 = half.x2;
  first.y2 = half.y2;
  ArcEnds second = first;
  // Ending on the stored start pixel closes the outline exactly: (110, 100) to (90, 100) and back.
  second.x2 = ends.x1;
  second.y2 = ends.y1;
  write_arc_segment(W, rx, ry, first);
  write_arc_segment(W, rx, ry, second);
}

void write_ellipse_start(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  svg_append(W, {rx == ry ? Piece{"<circle "} : Piece{"<ellipse "}, "cx=\""});
  svg_coordinate(W, x);
  svg_append(W, {dquote, "cy=\""});
  svg_coordinate(W, y);
  if (rx == ry) {
    svg_append(W, {dquote, "r=\""});
    svg_coordinate(W, rx);
  } else {
    svg_append(W, {dquote, "rx=\""});
    svg_coordinate(W, rx);
    svg_append(W, {dquote, "ry=\""});
    svg_coordinate(W, ry);
  }
}

// Unlike open_path, this finishes no waiting element, so the pending step has to run beforehand.
bool open_shape_path(SvgWriter* W) {
  if (W->element.path_open != 0) return false;
  svg_begin(W, path_tag);
  W->element.path_open = 1;
  return true;
}

void enter_aggregate_group(SvgWriter* W, int32_t x, int32_t y) {
  if (x == W->element.translate_x && y == W->element.translate_y) return;
  // The caller must already have finished the open element, as begin_aggregate does, or the group
  // would end inside it.
  close_group(W);
  if (x != 0 || y != 0) open_group(W, x, y);
  W->element.translate_x = x;
  W->element.translate_y = y;
}

}  // namespace zolpdsvg
