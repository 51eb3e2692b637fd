// String, byte and number helpers shared by every part of the module.
//
// Texts are a pointer and a signed 32-bit length with no terminating NUL;
// fields are fixed-width texts padded with blanks (0x20). Where a helper
// takes a destination capacity, a negative value C selects the
// NUL-terminated form: room for -C - 1 characters and a NUL. Positions are
// 0-based; -1 means nothing found. A blank is 0x20 only. None of these
// helpers allocates, keeps state or reports a status; only `wzbcup` (case
// folding table) and `wztxc2b` (encoding descriptors) read host tables.
#pragma once

#include <climits>
#include <cstdint>

namespace zolpdsvg {

// Length up to the first NUL; NULL gives 0.
int32_t wzstlen(const char* text);
// First position of `byte` in the text, else -1 (NULL or length <= 0: -1).
int32_t wzstpos(const char* text, int32_t length, int32_t byte);
// The byte-buffer form of wzstpos.
int32_t wzbpos(const void* data, int32_t length, int32_t byte);
// First position of a byte NOT equal to `byte`, else -1.
int32_t wzstnot(const char* text, int32_t length, int32_t byte);
// First position of `byte` in `count` bytes, compared whole (above 255 never
// matches); count <= 0 gives -1. No NULL test.
int64_t vzsetl(const void* data, int64_t count, int32_t byte);
// First occurrence of the pattern in the text, else -1. Pattern length 0
// gives 0; a negative pattern length means a NUL-terminated pattern (NULL or
// empty then gives 0); an empty text or a longer pattern gives -1.
int32_t wzstndx(const char* text, int32_t length, const char* pattern, int32_t pattern_length);
// The length without trailing blanks; a length <= 0 is returned unchanged.
int32_t wzstrip(const char* text, int32_t length);
// Every byte equal to `old_byte` becomes `new_byte`, in place. Returns the
// pointer past the last byte processed (NULL for NULL; the text for length <= 0).
char* wzstrnc(char* text, int32_t length, int32_t new_byte, int32_t old_byte);
// In place, each byte found in the first n bytes of `from` (position j of
// its first match) becomes to[j]; n <= 0 changes nothing.
void wzstrns(char* text, int32_t length, const char* to, const char* from, int32_t n);
// In place, each byte b becomes table[b]. Returns the pointer past the last
// byte (NULL for NULL; the text for length <= 0).
char* wzsttbl(char* text, int32_t length, const uint8_t* table);
// 0 when equal ignoring case (through the host's case-folding table), else
// the difference of the folded bytes at the first pair that differs.
int32_t wzbcup(const void* a, const void* b, int32_t length);
// Copies front to back, one byte at a time, with no overlap handling.
void wzbmdi(const void* source, void* destination, int32_t length);
int32_t min(int32_t a, int32_t b);
// a when a > b, else b (so a NaN on either side gives b).
double fmax(double a, double b);
// a when a < b, else b.
double fmin(double a, double b);

// Compares as if the shorter text were padded with blanks: 0 when equal,
// else +/- the 1-based position of the first difference, its sign ordering
// the texts. NULL or a negative length counts as length 0.
int32_t wzstcom(const char* a, int32_t a_length, const char* b, int32_t b_length);
// Joins `count` pieces (pairs of `const char*` and `int32_t` length) into the
// destination, separated by the low byte of `separator` when it is >= 0.
// Field form (capacity >= 0) blank-fills the rest; NUL form writes a NUL.
// Returns the characters placed: pieces plus separators.
int32_t wzstcat(char* destination, int32_t capacity, int32_t separator, int32_t count, ...);
// Moves a text into a field (blank-filled) or, with a negative destination
// length, into a NUL-terminated area. NULL source: blanks or an empty text.
// Returns the bytes moved.
int32_t wzstmov(const char* source, int32_t source_length, char* destination, int32_t destination_length);
// The plain field move: copy (as a move) and blank-fill; no result.
void vzmp(const char* source, int32_t source_length, char* destination, int32_t destination_length);
// Justifies the text of a blank-padded field in place: 'L' left, 'R' right,
// 'C' centre (the odd blank on the right), anything else leaves it. Stores
// the text's length and final offset through the pointers that are not NULL.
int32_t wzstjls(char* field, int32_t width, char mode, int32_t* length, int32_t* offset);
// Reduces every run of `byte` to one, in place. NUL-terminated form
// (length < 0) returns the new length; field form returns the length given
// and blank-fills the bytes freed.
int32_t wzstsqz(char* text, int32_t length, int32_t byte);
// Decimal text of a signed 32-bit value, no NUL; returns 1 to 11. Inline:
// every coordinate of the document passes here.
inline int32_t wzcichr(int32_t value, char* buffer) {
  // Two digits at a time from the right, into exactly the characters the
  // text takes. The magnitude is unsigned so that -2147483648 is written whole.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  const int32_t digits = magnitude < 100         ? (magnitude < 10 ? 1 : 2)
                         : magnitude < 10000     ? (magnitude < 1000 ? 3 : 4)
                         : magnitude < 1000000   ? (magnitude < 100000 ? 5 : 6)
                         : magnitude < 100000000 ? (magnitude < 10000000 ? 7 : 8)
                                                 : (magnitude < 1000000000 ? 9 : 10);
  const int32_t n = digits + (value < 0 ? 1 : 0);
  if (value < 0) buffer[0] = '-';
  char* end = buffer + n;
  while (magnitude >= 100) {
    const uint32_t pair = (magnitude % 100) * 2;
    magnitude /= 100;
    *--end = kPairs[pair + 1];
    *--end = kPairs[pair];
  }
  if (magnitude >= 10) {
    *--end = kPairs[magnitude * 2 + 1];
    *--end = kPairs[magnitude * 2];
  } else {
    *--end = static_cast<char>('0' + magnitude);
  }
  return n;
}
// A number as the number texts write it: a value that is not a number
// gives 0, values beyond +-999999999999999 that bound, and the magnitude is
// rounded half up to `*decimals` fraction digits (first held to 0..9), so a
// carry reaches the integer part before the digits are formed (1.996 to two
// digits is 2, 0.999 is 1).
double number_for_text(double value, int32_t* decimals);
// Bytes that n characters can need in an encoding, from its descriptor.
int32_t wztxc2b(int32_t n, int32_t encoding);
// Reads a decimal integer. Returns the state: 0 a number, 1 only blanks, 2 a
// sign without digits (or a sign where none is allowed), 3 overflow (value 0).
int32_t zatoi(const char* text, int32_t length, int32_t sign_allowed, int32_t* used, int32_t* value);

// Degrees to radians: the decimal that the shapes, text boxes and arc
// points are computed with, as written.
constexpr double kRadiansPerDegree = 0.0174532925199433;
// The one conversion to 32 bits that holds a value at the ends of the range
// it passes: a 64-bit integer...
constexpr int32_t saturate32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}
// ... and a real number, converted as (int) does, dropping the fraction
// toward zero (0 for a value that is not a number).
int32_t truncate32(double value);

}  // namespace zolpdsvg
