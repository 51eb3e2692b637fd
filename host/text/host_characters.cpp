// Character services: character types (wztxtyp), the multi-byte walker
// (wzsxoff) and upper-casing of session text (wzsxupr).
//
// Host choices: the session's text is multi-byte only when its encoding is
// UTF-8. wzsxoff measures the UTF-8 character that holds the offset (so
// every byte of a multi-byte character measures more than 1); a byte that
// is not part of a well-formed character measures 1. wzsxupr upper-cases
// UTF-8 in place where the upper case has the same length: ASCII letters
// and the letters U+00E0 to U+00FE (but U+00F7); other session encodings
// go through the host's upper-case table.
#include "host/characters.h"

#include "zolhost.h"

namespace zolhost {

namespace {

bool session_is_utf8() { return Host::current().anchor()->encodings->session_encoding == kEncodingUtf8; }

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence a lead byte starts; 0 for a byte that
// cannot start one.
int32_t utf8_sequence(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Length of the well-formed UTF-8 character of text[0, length) that holds
// `offset`; 1 when the byte there belongs to none.
int32_t utf8_character_at(const uint8_t* text, int32_t length, int32_t offset) {
  for (int32_t start = offset; start >= 0 && start > offset - 4; --start) {
    const int32_t n = utf8_sequence(text[start]);
    if (n == 0) {
      if (continuation(text[start])) continue;
      return 1;
    }
    if (start + n <= offset || start + n > length) return 1;
    for (int32_t k = 1; k < n; ++k)
      if (!continuation(text[start + k])) return 1;
    return n;
  }
  return 1;
}

}  // namespace

namespace svc {

// Fills three words for an encoding: its descriptor kind, whether a
// character may take more than one byte, and the most bytes one takes. An
// unknown encoding answers "multi-byte" and a failure.
int32_t wztxtyp(int32_t encoding, int32_t* information) {
  if (information == nullptr) return kNotProvided;
  auto* info = reinterpret_cast<CharacterTypeInformation*>(information);
  if (encoding < 0 || encoding >= kEncodingDescriptorCount) {
    *info = CharacterTypeInformation{0, 1, 0};
    return kNotProvided;
  }
  const EncodingDescriptor& d = Host::current().anchor()->encodings->descriptors[encoding];
  info->kind = d.kind;
  info->multi_byte = d.max_bytes_per_char > 1 ? 1 : 0;
  info->max_bytes = d.max_bytes_per_char;
  return kOk;
}

// Byte length of the character at `offset` of the walker's text (0 when
// the offset lies outside it); records the offset and the length in the
// walker.
int32_t wzsxoff(void* walker, int32_t offset) {
  auto* w = static_cast<CharacterWalker*>(walker);
  if (w == nullptr) return 0;
  const int32_t length = w->length < w->walk_length ? w->length : w->walk_length;
  int32_t n = 0;
  if (w->text != nullptr && offset >= 0 && offset < length)
    n = session_is_utf8() ? utf8_character_at(w->text, length, offset) : 1;
  w->last_offset = static_cast<int16_t>(offset);
  w->last_length = static_cast<int16_t>(n);
  return n;
}

// Upper-cases session text in place (see the file's comment).
int32_t wzsxupr(char* text, int32_t length) {
  if (text == nullptr || length <= 0) return kOk;
  auto* t = reinterpret_cast<uint8_t*>(text);
  if (!session_is_utf8()) {
    const uint8_t* upper = Host::current().anchor()->translation_tables[2 + 2];
    for (int32_t i = 0; i < length; ++i) t[i] = upper[t[i]];
    return kOk;
  }
  for (int32_t i = 0; i < length; ++i) {
    if (t[i] >= 'a' && t[i] <= 'z') {
      t[i] = static_cast<uint8_t>(t[i] - 0x20);
    } else if (t[i] == 0xC3 && i + 1 < length && t[i + 1] >= 0xA0 && t[i + 1] <= 0xBE && t[i + 1] != 0xB7) {
      t[i + 1] = static_cast<uint8_t>(t[i + 1] - 0x20);
      ++i;
    }
  }
  return kOk;
}

// Upper-cases the ASCII letters of a text in place.

}  // namespace svc

}  // namespace zolhost
