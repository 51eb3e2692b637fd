// Text geometry and character conversion around measured and drawn text:
// text box corners, font code texts, host text to the glyph cache's 16-bit
// codes. (The points of an arc as a point aggregate are
// draw/user_aggregates.h `genarcpoints`.)
//
// The bidirectional reordering that comes before a measurement is
// text_reorder.h (`yugpbidi`, `bidi`).
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/fonts.h"

namespace zolpdsvg {

// The four corners of a text's box: with the extent's descent d and width
// w and the font height h, (0, d - h), (0, d), (w, d), (w, d - h) (y
// downward), each corner first cut to 16 bits, then turned by `angle`
// (1/64 degree, counter-clockwise on the page) and rounded to the nearest
// whole pixel, halves upward (floor(v + 0.5), as the glyph metrics are
// rounded, so a level box keeps its corners: -15 stays -15); the low 16
// bits of each are stored. A result beyond the 32-bit range is held at its
// end before it is cut.
void yugptxq(const zolhost::TextExtent* extent, int64_t angle, int32_t height, zolhost::TextBox* box);

// Composes a font code into `buffer` (room `capacity`) with the host
// formatter: style (1 digit), weight (2), and, as `kind`'s bits ask, the
// character set (bit 1, 6 digits), the orientation digit (bit 2: 1 for
// orientations 0 and 2, 2 for 1 and 3, else 0) and the size (bit 4, 4
// digits); a kind outside 0..7 counts as 0. Each number is right-aligned in
// its width (a wider number takes more) and every blank becomes '0'.
// Returns the formatter's length.
int32_t yugpfontcode(zolhost::TaskEnvironment* env, char* buffer, int32_t capacity, int32_t style, int32_t weight,
                     int32_t charset, int32_t orientation, int32_t size, int32_t kind);

// Host text to the glyph cache's 16-bit codes. `*codes` designates the
// codes and `*count` their size in bytes (an odd last byte means nothing).
// `buffer` is the caller's area of at least 2 x `length` bytes; the device's
// growable code buffer (`code_buffer`, `code_buffer_size`) takes converted
// text. Text of character set 42 is 16-bit codes already and is copied,
// and so is text when there is no transcoder; a symbol family (4, 10) in a
// session that is not UTF-8 has each byte widened; anything else runs
// through the transcoder. A conversion that stops part-way gives the codes
// so far (followed by one 0 code for a character that could not be
// converted, when there is room); an unusable transcoder gives one 0 code.
// For a symbol family every code is finally cut to its low 8 bits. 0, or
// kOutOfMemory (the code buffer cannot grow).
int32_t yugpunistr(zolhost::TaskEnvironment* env, zolhost::Converter* transcoder, uint8_t** code_buffer, int64_t* code_buffer_size,
                   int32_t text_charset, int32_t family_class, const uint8_t* text, int32_t length, uint8_t* buffer,
                   const uint16_t** codes, int32_t* count);

}  // namespace zolpdsvg
