// The path writers: single moves, draws, dots and lines as path data.
//
// All four share one open `path` element: a writer opens it when none is
// open ("<path d=\"", the column set to 9 without a line break before it)
// and appends its commands, and the element stays open for the next call.
// A run of moves, draws, lines and dots is therefore one element whose data
// grows call by call until the close-pending step (document/
// pending_element.h) ends it with its stroke style. The writers write no
// style, close no element and open or close no group.
//
// Before a path is opened, an element that is no open path but still waits
// for its end (a pie waiting for its fill, a polygon whose style attribute
// is open) is finished, without the group step, so that a path never
// begins inside an unfinished element.
//
// Commands follow each other without separators ("M10 20L30 40M5 5"); the
// only blank is the one between the two numbers of a point. Numbers are
// written as coordinates (text_sink.h: `svg_coordinate`, which keeps a
// failure in the writer's `error`).
#pragma once

#include <cstdint>

#include "draw/user_aggregates.h"
#include "writer/svg_dcb.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

// Moves the pen to (x, y): "M" x " " y. The current point becomes (x, y).
void svg_move(SvgWriter* W, int32_t x, int32_t y);
// Draws from the current point to (x, y): "L" x " " y, after "M" and the
// current point when it has to open the path. The current point becomes
// (x, y).
void svg_draw(SvgWriter* W, int32_t x, int32_t y);
// A dot: the one-unit segment "M" x " " y "L" x+1 " " y (at the largest x,
// the unit to the left). The current point stays.
void svg_dot(SvgWriter* W, int32_t x, int32_t y);
// A line from (x1, y1) to (x2, y2): a move and a draw. A line of no length
// (both ends the same point), which would draw nothing, is written with its
// end one unit to the right, and that end is stored into `line` when it
// fits in 16 bits (so an aggregate's element drawn again reads the same); at
// x 32767 the end is written as 32768 and `line` stays. Every other line,
// a vertical one too, is written as given.
void svg_line(SvgWriter* W, AggregateLine* line);

// ---- for the aggregate writers

// Opens a path element when none is open (`path_open` 0): first finishes an
// element that waits for its fill or its end (no group step), then
// "<path d=\"" with the column set to 9; sets `path_open`, and
// `path_data_open` when `data_open` (every writer but the polygon's).
void open_path(SvgWriter* W, bool data_open);
// One point of path data: the command letter, x, " ", y.
void path_point(SvgWriter* W, const RunPart& command, int32_t x, int32_t y);

}  // namespace zolpdsvg
