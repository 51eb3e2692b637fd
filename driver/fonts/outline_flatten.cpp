// Glyph outlines flattened into straight segments.
#include "fonts/outline_flatten.h"

#include "binding/pool_memory.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Turns engine outlines into polylines in two passes over the same tag walk: the first validates
// and counts, the second writes into arrays sized by that count. The writing pass does not repeat
// the checks, so the branches and step counts of both walks must stay in step; a point added to
// one alone overruns the array or leaves its tail zero. An index to the last written point runs
// through the curve routines and across contours.
constexpr int kConic = 0;
constexpr int kOn = 1;
constexpr int kCubic = 2;

int tag_of(const FT_Outline* outline, int32_t i) { return static_cast<uint8_t>(outline->tags[i]) & 3; }

OutlinePoint point_of(const FT_Outline* outline, int32_t i) {
  return {static_cast<double>(outline->points[i].x), static_cast<double>(outline->points[i].y)};
}

OutlinePoint midpoint(const FT_Outline* outline, int32_t a, int32_t b) {
  return {(static_cast<double>(outline->points[a].x) + static_cast<double>(outline->points[b].x)) * 0.5,
          (static_cast<double>(outline->points[a].y) + static_cast<double>(outline->points[b].y)) * 0.5};
}

// The first and last point of contour `c`, or false when its end does not
// lie after the previous contour's within the points.
bool contour_range(const FT_Outline* outline, int32_t c, int32_t* start, int32_t* end) {
  *start = c == 0 ? 0 : outline->contours[c - 1] + 1;
  *end = outline->contours[c];
  // With ends 3 and 7, contour 1 covers points 4 to 7; a repeated end of 3 would give start 4
  // after end 3 and is refused as an empty contour.
  return *end >= *start && *end < outline->n_points;
}

// Points of one contour, or -1 when it is not valid. The same walk as the
// writer's, counting instead of writing.
int64_t count_contour(const FT_Outline* outline, int32_t start, int32_t end, int64_t steps) {
  // The 1 is the contour's first point, which the writer stores before its walk. A quadratic start
  // stays in the walk, as it still has to serve as a control point.
  int64_t count = 1;
  int32_t position = start;
  switch (tag_of(outline, start)) {
    case kConic: break;
    case kOn: ++position; break;
    default: return -1;
  }
  while (position <= end) {
    const int tag = tag_of(outline, position);
    if (tag == kOn) {
      ++count;
      ++position;
    } else if (tag == kConic) {
      for (;;) {
        if (position == end) {
          count += steps;  // the closing curve
          ++position;
          break;
        }
        const int next = tag_of(outline, ++position);
        if (next == kConic) count += steps;  // a curve ends at a midpoint
        if (next == kOn) {
          count += steps;
          ++position;
          break;
        }
      }
    } else if (tag == kCubic) {
      if (position + 1 > end || tag_of(outline, position + 1) != kCubic) return -1;
      // A pair that closes the contour has no third point and curves back to the first one;
      // otherwise the point after the pair must be on the curve.
      if (position + 1 < end && tag_of(outline, position + 2) != kOn) return -1;
      count += steps;
      // Passes both control points and the end point; for a closing pair this lands beyond the end
      // and stops the walk.
      position += 3;
    } else {
      return -1;
    }
  }
  // An on-curve start and end need the repeated first point. For tags 1, 0, 1 and 4 steps the
  // count is 1 + 4 + 1 = 6.
  if (tag_of(outline, start) == kOn && tag_of(outline, end) == kOn) ++count;
  return count;
}

// Points of the whole outline, 0 without points or contours, -1 when not
// valid or beyond 32 bits.
int64_t count_points(const FT_Outline* outline, int32_t steps) {
  if (outline->n_points <= 0 || outline->n_contours <= 0) return 0;
  // NumPoints passes its step count unchecked, and a negative one would subtract points here.
  const int64_t per_curve = steps > 0 ? steps : 0;
  int64_t total = 0;
  for (int32_t c = 0; c < outline->n_contours; ++c) {
    int32_t start = 0;
    int32_t end = 0;
    if (!contour_range(outline, c, &start, &end)) return -1;
    const int64_t n = count_contour(outline, start, end, per_curve);
    if (n < 0) return -1;
    total += n;
    if (total > INT32_MAX) return -1;
  }
  return total;
}

}  // namespace

// Evaluates the curve at t = i / steps, so the last step has t = 1 and lands on P2. With 2 steps,
// (0, 0), (2, 4), (4, 0) append (2, 2) and (4, 0).
void Bezier3(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, int32_t steps, OutlinePoint* points, int64_t* last) {
  for (int32_t i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double u = 1 - t;
    points[++*last] = {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
  }
}

void Bezier4(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3, int32_t steps, OutlinePoint* points,
             int64_t* last) {
  for (int32_t i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double u = 1 - t;
    points[++*last] = {u * u * u * p0.x + 3 * t * u * u * p1.x + 3 * t * t * u * p2.x + t * t * t * p3.x,
                       u * u * u * p0.y + 3 * t * u * u * p1.y + 3 * t * t * u * p2.y + t * t * t * p3.y};
  }
}

int32_t NumPoints(const FT_Outline* outline, int32_t steps) {
  return static_cast<int32_t>(count_points(outline, steps));
}

int32_t SetFirstPoint(const FT_Outline* outline, OutlinePoint* first, OutlinePoint* current, int32_t* position,
                      int32_t contour) {
  const int32_t start = *position;
  const int32_t end = outline->contours[contour];
  const int tag = tag_of(outline, start);
  if (tag == kCubic) return kOutlineNotValid;
  if (tag == kConic) {
    *first = tag_of(outline, end) == kOn ? point_of(outline, end) : midpoint(outline, end, start);
  } else {
    *first = point_of(outline, start);
    ++*position;
  }
  *current = *first;
  return 0;
}

int32_t yugftgetoutline(TaskEnvironment* task, FT_Outline* outline, FlattenedOutline* output, int32_t steps) {
  if (steps < 0) steps = 0;
  for (int32_t i = 0; i < outline->n_points; ++i) outline->tags[i] = static_cast<char>(outline->tags[i] & 3);
  const int64_t count = count_points(outline, steps);
  // Set before the allocations, so after kOutOfMemory it still holds the count although both
  // arrays are null.
  output->point_count = count;
  output->contour_ends = nullptr;
  output->points = nullptr;
  if (count < 0) return kOutlineNotValid;
  if (count == 0) return 0;

  // Reached only with points to write; the earlier returns leave the contour count as the caller
  // had it.
  output->contour_count = outline->n_contours;
  PoolObject* pool = env_pool(task);
  auto* points = static_cast<OutlinePoint*>(vmalcp_handler(pool, count * 16, kAllocZeroed));
  if (points == nullptr) return kOutOfMemory;
  auto* ends = static_cast<int64_t*>(vmalcp_handler(pool, outline->n_contours * 8, kAllocZeroed));
  if (ends == nullptr) {
    free_block(pool, points);
    return kOutOfMemory;
  }

  int64_t last = 0;
  for (int32_t c = 0; c < outline->n_contours; ++c) {
    int32_t start = 0;
    int32_t end = 0;
    contour_range(outline, c, &start, &end);
    int32_t position = start;
    OutlinePoint first{};
    OutlinePoint current{};
    SetFirstPoint(outline, &first, &current, &position, c);
    // The index names the newest point and is not a count, so the first contour starts at 0 and
    // later ones step past their predecessor's end.
    if (c > 0) ++last;
    points[last] = first;
    // The walk meets only what the count accepted.
    while (position <= end) {
      const int tag = tag_of(outline, position);
      if (tag == kOn) {
        current = point_of(outline, position);
        points[++last] = current;
        ++position;
      } else if (tag == kConic) {
        int32_t control = position;
        for (;;) {
          if (position == end) {
            Bezier3(current, point_of(outline, control), first, steps, points, &last);
            ++position;
            break;
          }
          const int next = tag_of(outline, ++position);
          if (next == kConic) {
            // Two control points in a row meet at an implied on-curve midpoint: it ends this curve
            // and starts the next, whose control is the point just read.
            const OutlinePoint middle = midpoint(outline, control, position);
            Bezier3(current, point_of(outline, control), middle, steps, points, &last);
            current = middle;
            control = position;
          } else if (next == kOn) {
            const OutlinePoint to = point_of(outline, position);
            Bezier3(current, point_of(outline, control), to, steps, points, &last);
            current = to;
            ++position;
            break;
          }
        }
      } else {
        const OutlinePoint c1 = point_of(outline, position);
        const OutlinePoint c2 = point_of(outline, position + 1);
        const OutlinePoint to = position + 1 == end ? first : point_of(outline, position + 2);
        Bezier4(current, c1, c2, to, steps, points, &last);
        current = to;
        position += 3;
      }
    }
    if (tag_of(outline, start) == kOn && tag_of(outline, end) == kOn) points[++last] = first;
    ends[c] = last;
  }
  output->points = points;
  output->contour_ends = ends;
  return 0;
}

}  // namespace zolpdsvg
