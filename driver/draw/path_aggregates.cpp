// The aggregate writers of dots, lines, polylines and polygons.
#include "draw/path_aggregates.h"

#include <cstring>

#include "binding/pool_memory.h"
#include "draw/path_writers.h"
#include "writer/pending_element.h"
#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr Piece moveto{"M"};
constexpr Piece lineto{"L"};
constexpr Piece close_path{"z"};

// True when an aggregate at (x, y) goes on where the last one left off: in
// the open group at that offset, or outside any group at (0, 0).
bool at_open_offset(const SvgWriter* W, int32_t x, int32_t y) {
  return x == W->element.translate_x && y == W->element.translate_y;
}

// Moves to the offset (x, y): at the open offset nothing changes; at
// another, the pending element is finished and the open group closed, and a
// group translated by (x, y) opened unless it is (0, 0).
void enter_offset(SvgWriter* W, int32_t x, int32_t y) {
  if (at_open_offset(W, x, y)) return;
  close_pending(W, PendingForm::kUngated);
  if (x != 0 || y != 0) open_group(W, x, y);
  W->element.translate_x = x;
  W->element.translate_y = y;
}

// Writes the runs of a point aggregate as subpaths of the open path (opened
// when none is): each run ended by a marker, then the points after the last
// marker. Runs of no points write nothing; a marker's run is held to the
// points in use. The polygon's path closes its last run with "z" and keeps
// `path_data_open` as it was.
void write_runs(SvgWriter* W, const UserAggregate* aggregate, bool polygon) {
  const auto* p = static_cast<const AggregatePoint*>(aggregate->elements);
  const int32_t count = aggregate->count;
  int32_t i = 0;
  auto run = [&](int32_t n) {
    open_path(W, !polygon);
    path_point(W, moveto, p[i].x, p[i].y);
    for (int32_t j = i + 1; j < i + n; ++j) path_point(W, lineto, p[j].x, p[j].y);
    i += n;
  };
  for (const SubAggregateEnd* m = aggregate->markers; m != nullptr && i < count; m = m->next) {
    const int32_t n = m->element_count < count - i ? m->element_count : count - i;
    if (n > 0) run(n);
  }
  if (i < count) {
    run(count - i);
    if (polygon) svg_append(W, close_path);
  }
}

// True when the polyline repeats the polygon whose element is still the
// pending one: its style attribute open, nothing drawn since, and the same
// points.
bool outlines_polygon(const SvgWriter* W, const UserAggregate* aggregate) {
  if (W->element.open != 1 || W->element.style_open == 0 || W->element.path_open != 0 || W->element.fill_pending != 0)
    return false;
  if (W->element.aggregate_count != aggregate->count || aggregate->count < 2) return false;
  return std::memcmp(W->element.polygon_points, aggregate->elements,
                     static_cast<size_t>(aggregate->count) * sizeof(AggregatePoint)) == 0;
}

// Releases the copy of the last polygon's points.
void release_polygon_points(SvgWriter* W) {
  if (W->element.polygon_points != nullptr) vmfree_handler(W->env->pool, W->element.polygon_points, 0, 4);
  W->element.polygon_points = nullptr;
}

}  // namespace

int32_t svg_dots(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y) {
  W->element.aggregate_count = aggregate->count;
  enter_offset(W, x, y);
  // No dots: no path (an open path with no point would make the next draw
  // begin the path data with a line, and no point is the same as no path).
  if (aggregate->count <= 0) return 0;
  open_path(W, true);
  const auto* p = static_cast<const AggregatePoint*>(aggregate->elements);
  for (int32_t i = 0; i < aggregate->count; ++i) {
    path_point(W, moveto, p[i].x, p[i].y);
    path_point(W, lineto, p[i].x + 1, p[i].y);
  }
  return 0;
}

int32_t svg_lines(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y) {
  W->element.aggregate_count = aggregate->count;
  enter_offset(W, x, y);
  auto* lines = static_cast<AggregateLine*>(aggregate->elements);
  for (int32_t i = 0; i < aggregate->count; ++i) svg_line(W, &lines[i]);
  return 0;
}

int32_t svg_pln(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y) {
  if (at_open_offset(W, x, y) && W->element.polygon_points != nullptr) {
    W->element.polygon_outline = outlines_polygon(W, aggregate) ? 1 : 0;
    release_polygon_points(W);
  }
  if (W->element.polygon_outline == 1) {
    // The outline joins the polygon's own element. The group stays.
    finish_outline(W);
    return 0;
  }
  enter_offset(W, x, y);
  write_runs(W, aggregate, false);
  return 0;
}

int32_t svg_pgn(SvgWriter* W, UserAggregate* aggregate) {
  const int32_t count = aggregate->count;
  W->element.aggregate_count = count;
  release_polygon_points(W);
  if (count <= 0) return 0;  // no points: no element at all
  // The copy that lets a polyline over the same points be its outline; the
  // polygon is written in full without it.
  const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(AggregatePoint));
  W->element.polygon_points = vmalcp_handler(W->env->pool, bytes, kAllocZeroed);
  if (W->element.polygon_points != nullptr)
    std::memcpy(W->element.polygon_points, aggregate->elements, static_cast<size_t>(bytes));
  write_runs(W, aggregate, true);
  W->element.fill = 1;
  W->element.fill_pending = 1;
  W->element.open = 1;
  svg_append(W, {"\"", " style=\""});
  svg_fillstyle(W);
  return 0;
}

}  // namespace zolpdsvg
