// Host text to the font engine's 16-bit codes.
//
// The host hands text over as bytes in its text encoding; the glyph cache
// takes 16-bit units (machine byte order). The text runs through a host
// transcoder (normally the device's font transcoder, host text -> encoding
// 24) into a buffer that the caller keeps (the device record's
// `unicode_buffer` and `unicode_buffer_size`): it grows when a text needs
// more room, is never shrunk, and no routine here frees it.
#pragma once

#include <cstdint>

#include "binding/globals.h"

namespace zolpdsvg {

// The 16-bit units of `length` bytes of `text`, in `*units` (the buffer, or
// the caller's text when no conversion is needed and the text already is
// 16-bit) and their length in bytes in `*units_len`.
//
// The buffer is made to hold 2 x `length` bytes first (a smaller one is
// replaced; no room: buffer null, capacity 0, kOutOfMemory, no result).
// Without a transcoder the bytes are widened to units, unless the host's
// character types say the text is 16-bit already. With one, the
// transcoder's output is taken as units; it is widened to units only when
// it is single-byte codes, which it can be only when neither the host's
// character-typing encoding nor the host text encoding has characters of
// more than one byte, and the output is no longer than the text (so UTF-8
// text is never widened twice: "é" gives U+00E9, and a widening always has
// room). A text longer than 0x3FFFFFFF bytes gives kOutOfMemory.
// Returns the status of the character-type query, or the transcoder's; the
// transcoder statuses kOutOfMemory and 0x8000201A come with no result,
// every other one with the units converted.
// The longest text measured or converted in one call (its 16-bit codes
// must fit a 32-bit size).
constexpr int32_t kLongestText = 0x3FFFFFFF;
// The attributes of a transcoder made for the engine's 16-bit codes.
constexpr int32_t kEngineTranscoderAttributes[3] = {0, 256, 0};

int32_t yugftse2fe(zolhost::TaskEnvironment* task, zolhost::Converter* transcoder, uint8_t** buffer, int64_t* capacity,
                   const uint8_t* text, int32_t length, const uint16_t** units, int32_t* units_len);
// The same after the bidirectional reordering of the text (when the
// session asks for it); nothing in the module uses it.
int32_t yugftse2fev(zolhost::TaskEnvironment* task, zolhost::Converter* transcoder, uint8_t** buffer, int64_t* capacity,
                    const uint8_t* text, int32_t length, const uint16_t** units, int32_t* units_len);
// Widens `count` single-byte codes at the start of `buffer` (which holds
// 2 x `count` bytes) to 16-bit units in place.
void sb2db(uint8_t* buffer, int32_t count, const uint16_t** units, int32_t* units_len);

}  // namespace zolpdsvg
