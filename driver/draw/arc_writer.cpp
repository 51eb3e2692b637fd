// The arc writer: a full turn as a complete outlined `circle` or `ellipse`,
// every other sweep as path data with an elliptical-arc segment (two, for a
// sweep that goes all the way round), left open.
#include "draw/shape_parts.h"
#include "draw/shape_writers.h"
#include "writer/pending_element.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

constexpr Piece moveto{"M"};
constexpr Piece lineto{"L"};
constexpr Piece blank{" "};

// Arc code bits: the path begins at the centre / ends back at the centre.
constexpr int32_t kFromCentre = 0x10;
constexpr int32_t kToCentre = 0x20;

// The segment of a sweep beyond whole turns: from the start to the end,
// large when what is left of the sweep after its whole turns is more than
// half a turn.
ArcEnds beyond_full_turn(ArcEnds ends, int32_t angle2) {
  const int64_t sweep = angle2 < 0 ? -static_cast<int64_t>(angle2) : angle2;
  ends.large_arc = sweep % kFullTurn > kFullTurn / 2;
  return ends;
}

// Appends "M", x, " ", y (or `command` in place of "M").
void point(SvgWriter* W, Piece command, int32_t x, int32_t y) {
  svg_append(W, command);
  svg_coordinate(W, x);
  svg_append(W, blank);
  svg_coordinate(W, y);
}

// The full turn: whatever is open is finished, then the element with the
// stroke declarations, complete.
void full_ellipse(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  close_pending(W, PendingForm::kBeforeShape);
  svg_reset_column(W);
  write_ellipse_start(W, x, y, rx, ry);
  finish_stroke(W);
}

// Any other sweep: the arc's data joins the open path (a new subpath) or
// opens one; the path stays open for the next call to finish with the
// stroke declarations. A sweep that goes all the way round is written as
// the whole ellipse in two halves, then, for a sweep beyond a full turn,
// the rest of it to its end.
void open_arc(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
              int32_t arc_code) {
  const ArcEnds ends = arc_ends(x, y, rx, ry, angle1, angle2);
  const bool round = arc_goes_round(ends, angle2);
  if (open_shape_path(W)) W->element.path_data_open = 1;
  // Coinciding ends of a short sweep draw no arc segment; starting one pixel
  // higher leaves a mark of it.
  int32_t start_y = ends.y1;
  if (!round && ends.x1 == ends.x2 && ends.y1 == ends.y2) start_y = ends.y1 > INT32_MIN ? ends.y1 - 1 : ends.y1 + 1;
  if ((arc_code & kFromCentre) != 0) {
    point(W, moveto, x, y);
    point(W, lineto, ends.x1, start_y);
  } else {
    point(W, moveto, ends.x1, start_y);
  }
  if (round) {
    write_full_turn(W, x, y, rx, ry, angle1, ends);
    if (ends.x1 != ends.x2 || ends.y1 != ends.y2) write_arc_segment(W, rx, ry, beyond_full_turn(ends, angle2));
  } else {
    write_arc_segment(W, rx, ry, ends);
  }
  if ((arc_code & kToCentre) != 0) {
    point(W, lineto, x, y);
    W->element.current_x = x;
    W->element.current_y = y;
  } else {
    W->element.current_x = ends.x2;
    W->element.current_y = ends.y2;
  }
}

}  // namespace

void svg_arc(SvgWriter* W, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
             int32_t arc_code) {
  rx = shape_length(rx);
  ry = shape_length(ry);
  if (angle2 == kFullTurn) {
    full_ellipse(W, x, y, rx, ry);
  } else {
    open_arc(W, x, y, rx, ry, angle1, angle2, arc_code);
  }
}

}  // namespace zolpdsvg
