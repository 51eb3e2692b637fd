// The path writers of single moves, draws, dots and lines.
#include "draw/path_writers.h"

#include <climits>

#include "writer/pending_element.h"

namespace zolpdsvg {

namespace {

constexpr Piece path_tag{"<path d=\""};
constexpr Piece moveto{"M"};
constexpr Piece lineto{"L"};
constexpr Piece blank{" "};

}  // namespace

void open_path(SvgWriter* W, bool data_open) {
  if (W->element.path_open != 0) return;
  if (W->element.fill_pending == 1) {
    finish_fill(W);
  } else if (W->element.open == 1 && W->element.style_open != 0) {
    finish_plain(W);
  }
  svg_begin(W, path_tag);
  W->element.path_open = 1;
  if (data_open) W->element.path_data_open = 1;
}

void path_point(SvgWriter* W, Piece command, int32_t x, int32_t y) {
  svg_append_run(W, {command, run_coordinate(x), blank, run_coordinate(y)});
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
  svg_move(W, line->x1, line->y1);
  svg_draw(W, x2, line->y2);
}

}  // namespace zolpdsvg
