// The aggregate entry: a batch of one primitive kind drawn in one call by
// the writer of that kind.
#include "binding/entries.h"
#include "draw/path_aggregates.h"
#include "draw/shape_aggregates.h"
#include "draw/user_aggregates.h"
#include "writer/entry_guard.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The box fill of a box aggregate's code, or -1 when the code draws none.
int32_t box_fill(int32_t code) {
  switch (code) {
    case 1: case 100: return 0;
    case 5: case 101: return 1;
    case 25: case 125: return 25;
    case 50: case 150: return 50;
    case 75: case 175: return 75;
    default: return -1;
  }
}

// The arc sub-code of an arc aggregate's code, or -1 (5 draws pies).
int32_t arc_code(int32_t code) {
  switch (code) {
    case 1: return 0;
    case 16: case 32: case 48: return code;
    default: return -1;
  }
}

// A polygon: finishes what is pending, manages the translation group, then
// the polygon writer leaves its element open for the next finishing step.
void draw_polygon(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y) {
  const bool waiting = W->element.open == 1 && W->element.style_open == 1;
  bool regroup = true;
  if (x == W->element.translate_x && y == W->element.translate_y) {
    // The polygon joins the open group unless an element is waiting.
    if (W->element.path_open == 1 && (W->element.path_data_open == 1 || waiting)) {
      finish_stroke(W);
    } else if (W->element.path_open != 1 && waiting) {
      if (W->element.fill_pending == 1) finish_fill(W);
      else finish_plain(W);
    } else {
      // Nothing waits for its end, but an open path or an element waiting
      // for its fill must still be finished before a new element begins.
      if (W->element.path_open == 1) finish_stroke(W);
      else if (W->element.fill_pending == 1) finish_fill(W);
      regroup = false;
    }
  } else {
    close_pending(W, PendingForm::kElementOnly);
  }
  if (regroup) {
    close_group(W);
    if (x != 0 || y != 0) open_group(W, x, y);
    W->element.translate_x = x;
    W->element.translate_y = y;
  }
  svg_pgn(W, aggregate);
  W->element.path_open = 0;
}

// Hands the aggregate to its writer; false when its kind and code have none.
bool draw(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y, int32_t code) {
  if (aggregate == nullptr) return false;
  switch (aggregate->type) {
    case kAggregatePoints:
      if (code == 4) {
        svg_dots(W, aggregate, x, y);
      } else if (code == 1) {
        svg_pln(W, aggregate, x, y);
      } else if (code == 5) {
        draw_polygon(W, aggregate, x, y);
      } else {
        return false;
      }
      return true;
    case kAggregateLines:
      if (W->element.fill_pending != 0) finish_fill(W);
      svg_lines(W, aggregate, x, y);
      return true;
    case kAggregateBoxes: {
      const int32_t fill = box_fill(code);
      if (fill < 0) return false;
      svg_boxes(W, aggregate, fill, x, y);
      return true;
    }
    case kAggregateArcs:
      if (code == 5) {
        svg_pies(W, aggregate, x, y);
        W->element.path_open = 0;
        return true;
      }
      if (arc_code(code) < 0) return false;
      svg_arcs(W, aggregate, arc_code(code), x, y);
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t yugdagg(DeviceHandle* h, int32_t x, int32_t y, AggregateObject* object, int32_t code) {
  return enter_output(h, [&](SvgDCB* dcb) {
    SvgWriter* W = &dcb->writer;
    resume_page(W);
    const bool drawn = draw(W, object != nullptr ? aggregate_of(object) : nullptr, x, y, code);
    W->nothing_drawn = 0;
    return drawn ? W->outcome.stored : kAggregateRequest;
  });
}

}  // namespace zolpdsvg
