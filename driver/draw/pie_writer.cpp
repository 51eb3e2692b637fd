// The pie writer: a full turn as a complete filled `circle` or `ellipse`,
// every other sweep as a closed sector path from the centre, left open and
// waiting for its fill declarations.
#include "draw/shape_parts.h"
#include "draw/shape_writers.h"
#include "writer/pending_element.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

constexpr Piece moveto{"M"};
constexpr Piece lineto{"L"};
constexpr Piece blank{" "};
constexpr Piece closepath{"z"};

// The full turn: whatever is open is finished, then the element filled and
// outlined in the current colour (fill value 1), complete.
void full_ellipse(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  svg_reset_column(W);
  close_pending(W, PendingForm::kBeforeShape);
  write_ellipse_start(W, x, y, rx, ry);
  W->element.fill = 1;
  finish_fill(W);
}

// Any other sweep: "M" centre "L" start "A" .. end "z", joining the open
// path (the sectors of one aggregate form one path) or opening one; a sweep
// that goes all the way round is the whole ellipse, its arc in two halves
// (so a nearly full slice is filled, not a bare radius). The path waits for
// its fill (value 1); the current point is the centre.
void sector(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2) {
  const ArcEnds ends = arc_ends(x, y, rx, ry, angle1, angle2);
  open_shape_path(W);
  svg_append(W, moveto);
  svg_coordinate(W, x);
  svg_append(W, blank);
  svg_coordinate(W, y);
  svg_append(W, lineto);
  svg_coordinate(W, ends.x1);
  svg_append(W, blank);
  svg_coordinate(W, ends.y1);
  if (arc_goes_round(ends, angle2)) {
    write_full_turn(W, x, y, rx, ry, angle1, ends);
  } else {
    write_arc_segment(W, rx, ry, ends);
  }
  svg_append(W, closepath);
  W->element.fill = 1;
  W->element.fill_pending = 1;
  W->element.current_x = x;
  W->element.current_y = y;
}

}  // namespace

void svg_pie(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2) {
  rx = shape_length(rx);
  ry = shape_length(ry);
  if (angle2 == kFullTurn) {
    full_ellipse(W, x, y, rx, ry);
  } else {
    sector(W, x, y, rx, ry, angle1, angle2);
  }
}

}  // namespace zolpdsvg
