// Bidirectional reordering of host text before it is measured.
#pragma once

#include <cstdint>

#include "binding/globals.h"

namespace zolpdsvg {

// 1 when the session asks for bidirectional text (the switch of the first
// settings record the task's context chain leads to) and the session
// encoding's text may be reordered (single-byte characters), else 0.
int32_t bidi(zolhost::TaskEnvironment* task);
// The visual order of `length` bytes of text when `bidi(task)` is 1: a new
// block of the task's pool (the caller's to free) holding the reordered
// text without its segment separators (0xFD), and its length. Otherwise
// `*output` is null, `*output_length` 0 and the result 0. kOutOfMemory when
// the block cannot be had; a reordering failure is returned with no output.
int32_t yugpbidi(zolhost::TaskEnvironment* task, const uint8_t* text, int32_t length, uint8_t** output,
                 int32_t* output_length);

}  // namespace zolpdsvg
