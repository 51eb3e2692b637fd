// The shape aggregates: boxes as rectangles, arcs as arcs or as pies, each
// aggregate in the translate group of its offset.
#include "draw/shape_aggregates.h"

#include "draw/shape_parts.h"
#include "draw/shape_writers.h"
#include "writer/pending_element.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// What every member does first: takes the count, finishes the open element
// and moves into the aggregate's group. Returns the count.
int32_t begin_aggregate(SvgWriter* W, const UserAggregate* aggregate, int32_t x, int32_t y) {
  const int32_t count = aggregate->count;
  W->element.aggregate_count = count;
  close_pending(W, PendingForm::kBeforeShape);
  enter_aggregate_group(W, x, y);
  return count;
}

}  // namespace

int32_t svg_boxes(SvgWriter* W, UserAggregate* aggregate, int32_t fill, int32_t x, int32_t y) {
  const int32_t count = begin_aggregate(W, aggregate, x, y);
  const auto* boxes = static_cast<const AggregateBoxElement*>(aggregate->elements);
  for (int32_t i = 0; i < count; ++i) svg_rect(W, boxes[i].x, boxes[i].y, boxes[i].w, boxes[i].h, fill);
  return 0;
}

int32_t svg_arcs(SvgWriter* W, UserAggregate* aggregate, int32_t code, int32_t x, int32_t y) {
  const int32_t count = begin_aggregate(W, aggregate, x, y);
  const auto* arcs = static_cast<const AggregateArc*>(aggregate->elements);
  for (int32_t i = 0; i < count; ++i) {
    const AggregateArc& a = arcs[i];
    svg_arc(W, a.x, a.y, a.rx, a.ry, a.a1, a.a2, code);
  }
  return 0;
}

int32_t svg_pies(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y) {
  const int32_t count = begin_aggregate(W, aggregate, x, y);
  const auto* arcs = static_cast<const AggregateArc*>(aggregate->elements);
  for (int32_t i = 0; i < count; ++i) {
    const AggregateArc& a = arcs[i];
    svg_pie(W, a.x, a.y, a.rx, a.ry, a.a1, a.a2);
  }
  return 0;
}

}  // namespace zolpdsvg
