// The path writers of single moves, draws, dots and lines.
#include "draw/path_writers.h"

#include <climits>

#include "writer/pending_element.h"

namespace zolpdsvg {

namespace {

constexpr RunPart path_tag = run_begin("<path d=\"");
constexpr RunPart moveto{"M"};
constexpr RunPart lineto{"L"};
constexpr RunPart blank{" "};

// Finishes what a new path must not continue; false when a path is open
// already (its data goes on).
bool path_to_open(SvgWriter* W) {
  if (W->element.path_open != 0) return false;
  if (W->element.fill_pending == 1) {
    finish_fill(W);
  } else if (W->element.open == 1 && W->element.style_open != 0) {
    finish_plain(W);
  }
  return true;
}

void path_opened(SvgWriter* W, bool data_open) {
  W->element.path_open = 1;
  if (data_open) W->element.path_data_open = 1;
}

[[gnu::always_inline]] inline void point_parts(RunCursor& run, const RunPart& command, int32_t x, int32_t y) {
  run.part(command);
  run.part(run_coordinate(x));
  run.part(blank);
  run.part(run_coordinate(y));
}

}  // namespace

void open_path(SvgWriter* W, bool data_open) {
  if (!path_to_open(W)) return;
  svg_append_run(W, path_tag);
  path_opened(W, data_open);
}

void path_point(SvgWriter* W, const RunPart& command, int32_t x, int32_t y) {
  RunCursor run(W);
  point_parts(run, command, x, y);
  run.end();
}

void svg_move(SvgWriter* W, int32_t x, int32_t y) {
  open_path(W, true);
  path_point(W, moveto, x, y);
  W->element.current_x = x;
  W->element.current_y = y;
}

void svg_draw(SvgWriter* W, int32_t x, int32_t y) {
  if (W->element.path_open == 0) {
    open_path(W, true);
    path_point(W, moveto, W->element.current_x, W->element.current_y);
  }
  path_point(W, lineto, x, y);
  W->element.current_x = x;
  W->element.current_y = y;
}

void svg_dot(SvgWriter* W, int32_t x, int32_t y) {
  open_path(W, true);
  path_point(W, moveto, x, y);
  path_point(W, lineto, x < INT32_MAX ? x + 1 : x - 1, y);
}

void svg_line(SvgWriter* W, AggregateLine* line) {
  int32_t x2 = line->x2;
  if (line->x1 == line->x2 && line->y1 == line->y2) {
    x2 = line->x2 + 1;
    if (x2 <= INT16_MAX) line->x2 = static_cast<int16_t>(x2);
  }
  // A move to the first end and a draw to the second, in one run.
  const bool opening = path_to_open(W);
  {
    RunCursor run(W);
    if (opening) run.part(path_tag);
    point_parts(run, moveto, line->x1, line->y1);
    point_parts(run, lineto, x2, line->y2);
    run.end();
  }
  if (opening) path_opened(W, true);
  W->element.current_x = x2;
  W->element.current_y = line->y2;
}

}  // namespace zolpdsvg
