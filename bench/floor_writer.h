// The floor: the least work that writes the document zolpdsvg writes for the
// workload. Literal text and numbers (std::to_chars) go into one buffer,
// which is handed on whenever it fills and once at the end.
//
// The bytes equal the driver's for the same N (tests/bench checks this):
// the head of a 1000 x 1000 document, one path element per line, one rect
// element per rectangle, and the end of the document. The text of a
// document the driver compresses differs in one place of its end, so the
// floor writes either text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolbench {

enum class FloorText { kDirect, kCompressed };

// Receives the buffer's bytes; the bytes are valid only during the call.
using FloorOutput = void (*)(void* context, const char* data, size_t length);

// Writes the document of the workload with `n` lines and `n` rectangles
// (n >= 1) through `output`, in pieces of at most `kFloorBuffer` bytes.
void write_floor(int64_t n, FloorText text, FloorOutput output, void* context);

constexpr size_t kFloorBuffer = 1 << 16;

}  // namespace zolbench
