// The benchmark's workload: N lines on a 1000 x 1000 canvas, each in a new
// stroke colour, then N filled rectangles, each in a new fill colour.
//
// Every contender draws the same list. It is made on the fly from a fixed
// seed, so a run of a million primitives keeps nothing but the generator:
// the same (seed, N) always gives the same primitives, in the same order.
// Colours never repeat within a run of up to 2^23 lines and as many
// rectangles (primitive k of the run takes colour k of a bijection of the
// 24-bit values).
#pragma once

#include <cstdint>

namespace zolbench {

constexpr int32_t kCanvas = 1000;
constexpr uint64_t kSeed = 0x5EED2024ULL;
constexpr int64_t kDefaultCount = 200000;

// A colour as three 8-bit components, 0xRRGGBB.
using Rgb = uint32_t;

struct Line {
  int32_t x1, y1, x2, y2;
  Rgb color;
};

struct Box {
  int32_t x, y, width, height;  // width and height at least 1, inside the canvas
  Rgb color;
};

// The generator: `line()` N times, then `box()` N times.
class Workload {
 public:
  explicit Workload(uint64_t seed = kSeed) : state_(seed) {}

  Line line() {
    Line l;
    l.x1 = coordinate();
    l.y1 = coordinate();
    l.x2 = coordinate();
    l.y2 = coordinate();
    l.color = next_color();
    return l;
  }

  Box box() {
    Box b;
    b.x = coordinate();
    b.y = coordinate();
    b.width = 1 + static_cast<int32_t>(next() % static_cast<uint64_t>(kCanvas - b.x));
    b.height = 1 + static_cast<int32_t>(next() % static_cast<uint64_t>(kCanvas - b.y));
    b.color = next_color();
    return b;
  }

 private:
  // xorshift64*: fast, and the same everywhere.
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  int32_t coordinate() { return static_cast<int32_t>((next() >> 20) % kCanvas); }
  // An odd multiplier makes k -> colour a bijection of the 24-bit values.
  Rgb next_color() { return static_cast<Rgb>((colors_++ * 0x9E3779u + 0x2A6F1Bu) & 0xFFFFFFu); }

  uint64_t state_;
  uint32_t colors_ = 0;
};

// The three 8-bit components of a colour.
inline uint32_t red_of(Rgb c) { return (c >> 16) & 0xFF; }
inline uint32_t green_of(Rgb c) { return (c >> 8) & 0xFF; }
inline uint32_t blue_of(Rgb c) { return c & 0xFF; }

}  // namespace zolbench
