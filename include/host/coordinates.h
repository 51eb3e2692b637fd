// The values the driver keeps in 16 bits: the line entry's ends (device
// slot 17) and every value of the user-aggregate vector's add point, add
// line, add box and add arc (an arc's angles in 1/64 degree), which an
// aggregate's elements store. The driver keeps a value's low 16 bits,
// signed (40000 reads -25536); a host hands it -32768 to 32767 for the
// value meant. Other coordinates (dot, move, draw, rectangles, arcs, pies,
// text, images, an aggregate's drawing offset) are 32-bit.
#pragma once

#include <cstdint>

namespace zolhost {

inline constexpr int32_t kLeastShort = INT16_MIN;
inline constexpr int32_t kMostShort = INT16_MAX;

// The value the driver keeps of `value`: its low 16 bits, signed.
constexpr int16_t low16(int64_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }

// Whether the driver keeps `value` as it is.
constexpr bool fits_short(int64_t value) { return value >= kLeastShort && value <= kMostShort; }

}  // namespace zolhost
