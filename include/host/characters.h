// Character services of the host: the character walker that wzsxoff
// measures with, and the character-type information of wztxtyp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

// A walker over a text of the session's encoding. The caller sets both
// lengths and the text and zeroes the rest; wzsxoff(&walker, offset) answers
// the byte length of the character at `offset` (1 for a single-byte
// character) and records it in `last_offset` and `last_length`.
struct CharacterWalker {
  int16_t length;            // 0
  int16_t walk_length;       // 2: the length again
  uint8_t reserved4[4];
  const uint8_t* text;       // 8
  int16_t last_offset;       // 16: offset of the last character measured
  int16_t last_length;       // 18: its byte length
  int16_t zero20;            // 20
  uint8_t reserved22[2];
  int64_t zero24;            // 24
};
static_assert(sizeof(CharacterWalker) == 32);
static_assert(offsetof(CharacterWalker, walk_length) == 2);
static_assert(offsetof(CharacterWalker, text) == 8);
static_assert(offsetof(CharacterWalker, last_offset) == 16);
static_assert(offsetof(CharacterWalker, last_length) == 18);
static_assert(offsetof(CharacterWalker, zero24) == 24);

// What wztxtyp(encoding, information) fills: three 32-bit words.
struct CharacterTypeInformation {
  int32_t kind;           // the encoding's descriptor kind (3: shifting)
  int32_t multi_byte;     // 0: one byte per character, so text may be reordered
  int32_t max_bytes;      // most bytes one character takes
};
static_assert(sizeof(CharacterTypeInformation) == 12);

// Encodings whose single-byte text the reordering treats with the second
// class of right-to-left letters.
constexpr int32_t kEncodingRightToLeftA = 34;
constexpr int32_t kEncodingRightToLeftB = 66;

}  // namespace zolhost
