// User aggregates: batches of primitives of one kind that the host collects
// and has drawn in one call.
//
// The host holds each aggregate in its aggregate object (host/aggregates.h);
// the module owns the `UserAggregate` record the object points to, with the
// element array, the sub-aggregate markers and the bounding box. The entries
// that build, join, bound, rewrite and free it are the device entries
// `yugudwag`, `yugudbag`, `yugudmag`, `yugudjag`, `yugudsim` and the seven
// routines of the user-aggregate vector (declared in binding/entries.h).
//
// For the drawing entry (`yugdagg`), which `yugudwag` calls: it finds the
// record with `aggregate_of(object)` (null when the object holds none) and
// may read
// - `type`: 0 points, 1 lines, 2 boxes, 3 arcs; 4 and 5 are two 16-bit
//   values each with no drawing;
// - `count`: the elements in use;
// - `elements`: `count` elements of `element_size` bytes, laid out as the
//   element records below say for the type (every field a signed 16-bit
//   value; angles in 1/64 degree);
// - for points, `markers`: the chain of `SubAggregateEnd`s splitting the
//   elements into consecutive runs: the first marker's run is its first
//   `element_count` elements, the next marker's run follows, and the elements
//   after the last marker form one more run (possibly empty). A marker may
//   end a run of 0 elements. The markers' runs never add up to more than
//   `count`, so walking them never reads past the elements in use.
// It must neither read nor change the bounding box, the capacity or the
// markers' chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/globals.h"
#include "host/aggregates.h"

namespace zolpdsvg {

// Aggregate kinds (the record's `type`).
constexpr int32_t kAggregatePoints = 0;
constexpr int32_t kAggregateLines = 1;
constexpr int32_t kAggregateBoxes = 2;
constexpr int32_t kAggregateArcs = 3;
constexpr int32_t kAggregateTypeCount = 6;  // 4 and 5 hold two values each

// Element layouts by type.
struct AggregatePoint {  // types 0, 4, 5
  int16_t x, y;
};
struct AggregateLine {  // type 1
  int16_t x1, y1, x2, y2;
};
struct AggregateBoxElement {  // type 2: corner and size
  int16_t x, y, w, h;
};
struct AggregateArc {  // type 3: centre, radii, start angle, sweep
  int16_t x, y, rx, ry, a1, a2;
};
static_assert(sizeof(AggregatePoint) == 4);
static_assert(sizeof(AggregateLine) == 8);
static_assert(sizeof(AggregateBoxElement) == 8);
static_assert(sizeof(AggregateArc) == 12);

// One sub-aggregate marker: ends a run of `element_count` elements.
struct SubAggregateEnd {
  SubAggregateEnd* next;   // null for the last marker
  int32_t element_count;
};
static_assert(offsetof(SubAggregateEnd, next) == 0);
static_assert(offsetof(SubAggregateEnd, element_count) == 8);

// The bounding box as the host receives it from `yugugbox`.
struct AggregateBounds {
  int16_t x_min, y_min, x_max, y_max;
};

// The module's aggregate record (eye-catcher "YUGPAGGT").
struct UserAggregate {
  char tag[8];                // "YUGPAGGT"
  AggregateBounds box;        // x_min, y_min, x_max, y_max: what yugugbox hands out
  SubAggregateEnd* markers;   // first marker, or null
  void* elements;             // the element array
  int64_t element_bytes;      // capacity * element_size
  int32_t element_size;       // 4, 8 or 12 by type
  int32_t count;              // elements in use
  int32_t type;               // 0 to 5
  int32_t capacity;           // elements the array can hold (at least 1)
  int16_t bounds_valid;       // 1: the box covers every element; 0: recompute it
};
static_assert(offsetof(UserAggregate, tag) == 0);
static_assert(offsetof(UserAggregate, box) == 8);
static_assert(offsetof(UserAggregate, markers) == 16);
static_assert(offsetof(UserAggregate, elements) == 24);
static_assert(offsetof(UserAggregate, element_bytes) == 32);
static_assert(offsetof(UserAggregate, element_size) == 40);
static_assert(offsetof(UserAggregate, count) == 44);
static_assert(offsetof(UserAggregate, type) == 48);
static_assert(offsetof(UserAggregate, capacity) == 52);
static_assert(offsetof(UserAggregate, bounds_valid) == 56);

// The aggregate record an object holds, or null.
inline UserAggregate* aggregate_of(zolhost::AggregateObject* object) {
  return static_cast<UserAggregate*>(object->aggregate);
}

// Doubles the element array through `wmrealc` on `pool`. 0; the host's
// status when the array cannot grow (the record is then unchanged).
int32_t ExtendAggregate(zolhost::PoolObject* pool, UserAggregate* aggregate);

// Widens the box by one point / by two points (the first, then the second).
// Comparisons use the full 32-bit values; a bound outside the 16-bit range
// is stored as the nearest 16-bit value.
void Bounds1D(AggregateBounds* box, int32_t x, int32_t y);
void Bounds2D(AggregateBounds* box, int32_t xa, int32_t ya, int32_t xb, int32_t yb);

// The angle between two generated points of an arc, in radians: a full
// turn over the smaller radius, kept between 3 and 20 degrees (20 for a
// radius of 0).
double arc_step(int32_t rx, int32_t ry);

// Hands the points of an arc (centre, radii, start angle and sweep in 1/64
// degree) to the host's `yugapnt`, from the end angle back to the start
// angle. The status of the last call, or the first failing one's.
int32_t ArcPoints(zolhost::AggregateObject* object, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a1, int32_t a2);

// Fills a point aggregate with the points of an arc (centre, radii, start
// angle and sweep in 1/64 degree): the point at the end angle, the points
// between at the aggregate step (`arc_step`), the
// point at the start angle, for a sweep of a full turn or more the end point
// again; `flags` 0x20 puts the centre first, 0x10 last. Coordinates are
// rounded as (int)(v + 0.5) and cut to 16 bits. The aggregate's old element
// array is released and replaced (the aggregate becomes a point aggregate
// holding exactly these points). 0, or kOutOfMemory with the aggregate
// unchanged. A negative sweep counts as none.
int32_t genarcpoints(UserAggregate* aggregate, zolhost::TaskEnvironment* env, int32_t x, int32_t y, int32_t rx, int32_t ry,
                     int32_t a1, int32_t a2, int32_t flags);

// Takes nothing and answers 0; in neither vector.
int32_t yugusime();

}  // namespace zolpdsvg
