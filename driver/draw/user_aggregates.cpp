// User aggregates: building, growing, bounding, joining, rewriting and
// releasing the module's aggregate records.
#include "draw/user_aggregates.h"

#include <cmath>
#include <cstring>

#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "host/coordinates.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Element size in bytes by type.
constexpr int32_t kElementSize[kAggregateTypeCount] = {4, 8, 8, 12, 4, 4};

// The pool that owns the memory of aggregates of this device.
PoolObject* device_pool(DeviceRecord* device) { return env_pool(device->env); }

// The address of element `index`.
uint8_t* element_at(UserAggregate* aggregate, int32_t index) {
  return static_cast<uint8_t*>(aggregate->elements) + static_cast<int64_t>(index) * aggregate->element_size;
}

// The nearest value the box can hold.
int16_t box_value(int32_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// Widens the box by the bounding points of one stored element of the type:
// a point itself; a line's two ends; a box's corner and opposite corner; an
// arc's centre less and plus its radii. Sums are formed in 32 bits.
void bound_element(AggregateBounds* box, int32_t type, const uint8_t* element) {
  switch (type) {
    case kAggregateLines: {
      AggregateLine e;
      std::memcpy(&e, element, sizeof e);
      Bounds2D(box, e.x1, e.y1, e.x2, e.y2);
      break;
    }
    case kAggregateBoxes: {
      AggregateBoxElement e;
      std::memcpy(&e, element, sizeof e);
      Bounds2D(box, e.x, e.y, e.x + e.w, e.y + e.h);
      break;
    }
    case kAggregateArcs: {
      AggregateArc e;
      std::memcpy(&e, element, sizeof e);
      Bounds2D(box, e.x - e.rx, e.y - e.ry, e.x + e.rx, e.y + e.ry);
      break;
    }
    default: {
      AggregatePoint e;
      std::memcpy(&e, element, sizeof e);
      Bounds1D(box, e.x, e.y);
      break;
    }
  }
}

// Makes an empty aggregate of the type for `capacity` elements from the pool
// of the handle's device record and stores it in the object. A type outside
// 0 to 5 or a capacity below 1 gives the aggregate status; nothing is then
// allocated or stored.
int32_t create_aggregate(DeviceHandle* h, AggregateObject* object, int32_t capacity, int32_t type) {
  if (static_cast<uint32_t>(type) >= static_cast<uint32_t>(kAggregateTypeCount)) return kAggregateRequest;
  if (capacity < 1) return kAggregateRequest;
  PoolObject* pool = device_pool(h->device_record);
  auto* aggregate = alloc_record<UserAggregate>(pool);
  if (aggregate == nullptr) return kOutOfMemory;
  const int32_t size = kElementSize[type];
  const int64_t bytes = static_cast<int64_t>(size) * capacity;
  void* elements = vmalcp_handler(pool, bytes, kAllocZeroed);
  if (elements == nullptr) {
    free_block(pool, aggregate);
    return kOutOfMemory;
  }
  std::memcpy(aggregate->tag, "YUGPAGGT", 8);
  aggregate->box = AggregateBounds{-32767, -32767, 32767, 32767};
  aggregate->markers = nullptr;
  aggregate->elements = elements;
  aggregate->element_bytes = bytes;
  aggregate->element_size = size;
  aggregate->count = 0;
  aggregate->type = type;
  aggregate->capacity = capacity;
  aggregate->bounds_valid = 0;
  object->aggregate = aggregate;
  return kOk;
}

// Appends one element of the given type (its fields cut to 16 bits), growing
// the array first when it is full.
int32_t append_element(AggregateObject* object, int32_t type, const int16_t* fields) {
  UserAggregate* aggregate = aggregate_of(object);
  if (aggregate == nullptr || aggregate->type != type) return kAggregateRequest;
  if (aggregate->count >= aggregate->capacity) {
    const int32_t status = ExtendAggregate(object->pool, aggregate);
    if (status != kOk) return status;
  }
  uint8_t* element = element_at(aggregate, aggregate->count);
  std::memcpy(element, fields, static_cast<size_t>(aggregate->element_size));
  if (aggregate->bounds_valid == 1) bound_element(&aggregate->box, type, element);
  aggregate->count += 1;
  return kOk;
}

// Releases a chain of markers to the pool.
void release_markers(PoolObject* pool, SubAggregateEnd* marker) {
  while (marker != nullptr) {
    SubAggregateEnd* next = marker->next;
    free_block(pool, marker);
    marker = next;
  }
}

// Keeps the markers whose runs fit within `count` elements and releases the
// first one that would reach past them together with every one after it.
void fit_markers(PoolObject* pool, UserAggregate* aggregate, int32_t count) {
  int64_t covered = 0;
  SubAggregateEnd** link = &aggregate->markers;
  while (*link != nullptr && covered + (*link)->element_count <= count) {
    covered += (*link)->element_count;
    link = &(*link)->next;
  }
  release_markers(pool, *link);
  *link = nullptr;
}

// Appends a marker ending a run of `element_count` elements at `*tail` and
// moves `*tail` to its link. 0, or out of memory.
int32_t add_marker(PoolObject* pool, SubAggregateEnd*** tail, int32_t element_count) {
  auto* marker = alloc_record<SubAggregateEnd>(pool);
  if (marker == nullptr) return kOutOfMemory;
  marker->next = nullptr;
  marker->element_count = element_count;
  **tail = marker;
  *tail = &marker->next;
  return kOk;
}

// Appends copies of the source's markers, or one marker of all its elements
// when it has none.
int32_t copy_markers(PoolObject* pool, SubAggregateEnd*** tail, const UserAggregate* source) {
  if (source->markers == nullptr) return add_marker(pool, tail, source->count);
  for (const SubAggregateEnd* m = source->markers; m != nullptr; m = m->next) {
    const int32_t status = add_marker(pool, tail, m->element_count);
    if (status != kOk) return status;
  }
  return kOk;
}

// A generated arc coordinate as an integer: the fraction dropped towards
// zero (values beyond the 32-bit range held at its ends).
int32_t arc_coordinate(double value) {
  return std::isnan(value) ? INT32_MAX : truncate32(value);
}

}  // namespace

// ------------------------------------------------------------------ helpers

int32_t ExtendAggregate(PoolObject* pool, UserAggregate* aggregate) {
  if (aggregate->capacity > INT32_MAX / 2) return kOutOfMemory;
  void* grown = nullptr;
  const int32_t status =
      wmrealc(pool, aggregate->elements, aggregate->element_bytes, &grown, 2 * aggregate->element_bytes, 4);
  if (status != kOk) return status;
  if (grown == nullptr) return kOutOfMemory;
  aggregate->elements = grown;
  aggregate->element_bytes *= 2;
  aggregate->capacity *= 2;
  return kOk;
}

void Bounds1D(AggregateBounds* box, int32_t x, int32_t y) {
  if (x < box->x_min) box->x_min = box_value(x);
  if (x > box->x_max) box->x_max = box_value(x);
  if (y < box->y_min) box->y_min = box_value(y);
  if (y > box->y_max) box->y_max = box_value(y);
}

void Bounds2D(AggregateBounds* box, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  Bounds1D(box, xa, ya);
  Bounds1D(box, xb, yb);
}

double arc_step(int32_t rx, int32_t ry) {
  const int32_t smaller = rx < ry ? rx : ry;
  double step = kPi / 9;
  if (smaller != 0) {
    step = 2 * kPi / smaller;
    if (step > kPi / 9) step = kPi / 9;
    if (step < kPi / 60) step = kPi / 60;
  }
  return step;
}

int32_t ArcPoints(AggregateObject* object, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a1, int32_t a2) {
  const double step = arc_step(rx, ry);
  // The host's angles turn the other way.
  const double degrees = kPi / 180;
  const double theta_end = -((static_cast<double>(a1) + a2) / 64) * degrees;
  const double theta_start = -(static_cast<double>(a1) / 64) * degrees;

  auto hand_over = [&](double cosine, double sine) {
    return yugapnt(object, arc_coordinate(x + rx * cosine), arc_coordinate(y + ry * sine));
  };

  double cosine = std::cos(theta_end);
  double sine = std::sin(theta_end);
  int32_t status = hand_over(cosine, sine);
  if (status != kOk) return status;
  const double step_cosine = std::cos(step);
  const double step_sine = std::sin(step);
  for (double theta = theta_end + step; theta < theta_start; theta += step) {
    const double next_cosine = cosine * step_cosine - sine * step_sine;
    const double next_sine = sine * step_cosine + cosine * step_sine;
    cosine = next_cosine;
    sine = next_sine;
    status = hand_over(cosine, sine);
    if (status != kOk) return status;
  }
  return hand_over(std::cos(theta_start), std::sin(theta_start));
}

int32_t genarcpoints(UserAggregate* aggregate, TaskEnvironment* env, int32_t x, int32_t y, int32_t rx, int32_t ry,
                     int32_t a1, int32_t a2, int32_t flags) {
  const double step = arc_step(rx, ry);
  const double degrees = kRadiansPerDegree;
  const double theta_end = -((static_cast<double>(a1) + a2) / 64) * degrees;
  const double theta_start = -(static_cast<double>(a1) / 64) * degrees;
  const double sweep = (static_cast<double>(a2) / 64) * degrees;
  const int64_t between = sweep > 0 ? static_cast<int64_t>(sweep / step) : 0;
  const int64_t room = between + (flags == 0 ? 3 : 5);
  PoolObject* pool = env_pool(env);
  auto* points = static_cast<AggregatePoint*>(vmalcp_handler(pool, room * 4, kAllocZeroed));
  if (points == nullptr) return kOutOfMemory;

  int64_t n = 0;
  auto put = [&](double px, double py) {
    if (n >= room) return;
    points[n].x = static_cast<int16_t>(truncate32(px + 0.5));
    points[n].y = static_cast<int16_t>(truncate32(py + 0.5));
    ++n;
  };
  if ((flags & 0x20) != 0) put(x, y);
  double cosine = std::cos(theta_end);
  double sine = std::sin(theta_end);
  put(x + rx * cosine, y + ry * sine);
  const double step_cosine = std::cos(step);
  const double step_sine = std::sin(step);
  // The points between the ends; the room left for the start point, the
  // closing point and the centre bounds them whatever the rounding does.
  const int64_t last_between = room - 2 - ((flags & 0x10) != 0 ? 1 : 0);
  for (double theta = theta_end + step; theta < theta_start && n < last_between; theta += step) {
    const double next_cosine = cosine * step_cosine - sine * step_sine;
    const double next_sine = sine * step_cosine + cosine * step_sine;
    cosine = next_cosine;
    sine = next_sine;
    put(x + rx * cosine, y + ry * sine);
  }
  put(x + rx * std::cos(theta_start), y + ry * std::sin(theta_start));
  if (a2 >= 23040 || a2 <= -23040) put(x + rx * std::cos(theta_end), y + ry * std::sin(theta_end));
  if ((flags & 0x10) != 0) put(x, y);

  if (aggregate->elements != nullptr) free_block(pool, aggregate->elements);
  aggregate->elements = points;
  aggregate->element_bytes = room * 4;
  aggregate->element_size = 4;
  aggregate->capacity = static_cast<int32_t>(room);
  aggregate->type = kAggregatePoints;
  aggregate->count = static_cast<int32_t>(n);
  aggregate->bounds_valid = 0;
  return kOk;
}

int32_t yugusime() { return kOk; }

// ------------------------------------------------------ device entry vector

int32_t yugudbag(DeviceHandle* h, AggregateObject* object, int32_t capacity, int32_t type) {
  return create_aggregate(h, object, capacity, type);
}

int32_t yugudmag(DeviceHandle* h, AggregateObject* object, int32_t count, int32_t type, const void* elements) {
  const int32_t status = create_aggregate(h, object, count, type);
  if (status != kOk) return status;
  UserAggregate* aggregate = aggregate_of(object);
  std::memcpy(aggregate->elements, elements, static_cast<size_t>(aggregate->element_bytes));
  aggregate->count = count;
  return kOk;
}

int32_t yugudjag(DeviceHandle* h, AggregateObject* result, AggregateObject* first, AggregateObject* second) {
  const UserAggregate* a = aggregate_of(first);
  const UserAggregate* b = aggregate_of(second);
  if (a == nullptr || b == nullptr || a->type != b->type) return kAggregateRequest;
  if (a->type < kAggregatePoints || a->type > kAggregateArcs) return kAggregateRequest;
  const int64_t total = static_cast<int64_t>(a->count) + b->count;
  if (total > INT32_MAX) return kAggregateRequest;
  // Two empty aggregates join into an empty one that can still take elements.
  const int32_t status = create_aggregate(h, result, total > 0 ? static_cast<int32_t>(total) : 1, a->type);
  if (status != kOk) return status;

  UserAggregate* joined = aggregate_of(result);
  const int64_t first_bytes = static_cast<int64_t>(a->count) * a->element_size;
  if (a->count > 0) std::memcpy(joined->elements, a->elements, static_cast<size_t>(first_bytes));
  if (b->count > 0)
    std::memcpy(static_cast<uint8_t*>(joined->elements) + first_bytes, b->elements,
                static_cast<size_t>(static_cast<int64_t>(b->count) * b->element_size));
  joined->count = static_cast<int32_t>(total);
  if (joined->type != kAggregatePoints) return kOk;

  // Points keep their runs: the first aggregate's markers (or one run of all
  // its points), then the second's. A failure keeps what was made.
  PoolObject* pool = device_pool(h->device_record);
  SubAggregateEnd** tail = &joined->markers;
  const int32_t first_status = copy_markers(pool, &tail, a);
  if (first_status != kOk) return first_status;
  return copy_markers(pool, &tail, b);
}

int32_t yugudwag(DeviceHandle* h, AggregateObject* object, const void* elements, int32_t count, int32_t code,
                 int32_t /*unused*/) {
  UserAggregate* aggregate = aggregate_of(object);
  if (aggregate == nullptr || count < 0 || count > aggregate->capacity) return kAggregateRequest;
  if (count > 0)
    std::memmove(aggregate->elements, elements, static_cast<size_t>(static_cast<int64_t>(count) * aggregate->element_size));
  aggregate->count = count;
  // The old box and the runs past the new elements no longer describe them.
  aggregate->bounds_valid = 0;
  fit_markers(device_pool(object->device), aggregate, count);
  return yugdagg(h, 0, 0, object, code);
}

int32_t yugudsim() { return kOk; }

// --------------------------------------------------- user-aggregate vector

int32_t yuguapnt(AggregateObject* object, int32_t x, int32_t y) {
  const int16_t fields[2] = {low16(x), low16(y)};
  return append_element(object, kAggregatePoints, fields);
}

int32_t yugualin(AggregateObject* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int16_t fields[4] = {low16(x1), low16(y1), low16(x2), low16(y2)};
  return append_element(object, kAggregateLines, fields);
}

int32_t yuguabox(AggregateObject* object, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int16_t fields[4] = {low16(x), low16(y), low16(width), low16(height)};
  return append_element(object, kAggregateBoxes, fields);
}

int32_t yuguaarc(AggregateObject* object, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                 int32_t angle2) {
  const UserAggregate* aggregate = aggregate_of(object);
  if (aggregate == nullptr) return kAggregateRequest;
  if (aggregate->type == kAggregateArcs) {
    const int16_t fields[6] = {low16(x), low16(y), low16(rx), low16(ry), low16(angle1), low16(angle2)};
    return append_element(object, kAggregateArcs, fields);
  }
  if (aggregate->type == kAggregatePoints) return ArcPoints(object, x, y, rx, ry, angle1, angle2);
  return kOk;
}

int32_t yuguenda(AggregateObject* object) {
  UserAggregate* aggregate = aggregate_of(object);
  if (aggregate == nullptr) return kAggregateRequest;
  int64_t covered = 0;
  SubAggregateEnd** link = &aggregate->markers;
  while (*link != nullptr) {
    covered += (*link)->element_count;
    link = &(*link)->next;
  }
  return add_marker(device_pool(object->device), &link, static_cast<int32_t>(aggregate->count - covered));
}

int32_t yugufagg(AggregateObject* object) {
  UserAggregate* aggregate = aggregate_of(object);
  if (aggregate == nullptr) return kAggregateRequest;
  PoolObject* pool = device_pool(object->device);
  while (aggregate->markers != nullptr) {
    SubAggregateEnd* marker = aggregate->markers;
    aggregate->markers = marker->next;
    free_block(pool, marker);
  }
  free_block(pool, aggregate->elements);
  free_block(pool, aggregate);
  return kOk;
}

void* yugugbox(AggregateObject* object) {
  UserAggregate* aggregate = aggregate_of(object);
  if (aggregate == nullptr) return nullptr;
  if (aggregate->bounds_valid == 1) return &aggregate->box;
  aggregate->box = AggregateBounds{32767, 32767, -32767, -32767};
  if (static_cast<uint32_t>(aggregate->type) >= static_cast<uint32_t>(kAggregateTypeCount)) return nullptr;
  for (int32_t i = 0; i < aggregate->count; ++i)
    bound_element(&aggregate->box, aggregate->type, element_at(aggregate, i));
  aggregate->bounds_valid = 1;
  return &aggregate->box;
}

}  // namespace zolpdsvg
