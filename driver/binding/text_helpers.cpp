// String, byte and number helpers.
#include "binding/text_helpers.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "binding/globals.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {
constexpr char kBlank = ' ';
}

int32_t wzstlen(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int32_t>(std::strlen(text));
}

// Gives a zero-based index, or -1 for no match, null or empty text. Masking with 0xFF lets a
// sign-extended char such as -1 match byte 255.
int32_t wzstpos(const char* text, int32_t length, int32_t byte) {
  if (text == nullptr || length <= 0) return -1;
  const void* hit = std::memchr(text, byte & 0xFF, static_cast<size_t>(length));
  return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - text);
}

int32_t wzbpos(const void* data, int32_t length, int32_t byte) {
  return wzstpos(static_cast<const char*>(data), length, byte);
}

int32_t wzstnot(const char* text, int32_t length, int32_t byte) {
  if (text == nullptr || length <= 0) return -1;
  const auto b = static_cast<uint8_t>(byte);
  for (int32_t i = 0; i < length; ++i)
    if (static_cast<uint8_t>(text[i]) != b) return i;
  return -1;
}

// Unlike wzstpos, a byte outside 0 to 255 finds nothing here; it is not masked into range.
int64_t vzsetl(const void* data, int64_t count, int32_t byte) {
  if (count <= 0 || byte < 0 || byte > 255) return -1;
  const void* hit = std::memchr(data, byte, static_cast<size_t>(count));
  return hit == nullptr ? -1 : static_cast<const uint8_t*>(hit) - static_cast<const uint8_t*>(data);
}

int32_t wzstndx(const char* text, int32_t length, const char* pattern, int32_t pattern_length) {
  if (pattern_length == 0) return 0;
  // A negative pattern length means the pattern ends at its NUL. An empty pattern matches at 0,
  // and this is decided before the text is looked at, so it holds even for null text.
  if (pattern_length < 0) {
    if (pattern == nullptr) return 0;
    pattern_length = wzstlen(pattern);
    if (pattern_length == 0) return 0;
  }
  if (text == nullptr || length <= 0 || pattern_length > length) return -1;
  const int32_t last = length - pattern_length;
  for (int32_t i = 0; i <= last; ++i) {
    if (text[i] == pattern[0] && std::memcmp(text + i, pattern, static_cast<size_t>(pattern_length)) == 0)
      return i;
  }
  return -1;
}

int32_t wzstrip(const char* text, int32_t length) {
  if (length <= 0) return length;
  int32_t n = length;
  // Long fields lose their trailing blanks eight at a time. With 3 characters in a 40-byte field,
  // n drops from 40 to 8, the word holding text stops it, and the byte loop below finishes at 3.
  if (n > 16) {
    uint64_t blanks;
    std::memset(&blanks, kBlank, sizeof blanks);
    while (n >= 8) {
      uint64_t word;
      std::memcpy(&word, text + n - 8, sizeof word);
      if (word != blanks) break;
      n -= 8;
    }
  }
  while (n > 0 && text[n - 1] == kBlank) --n;
  return n;
}

// Returns the address just past the last byte, so that calls can be chained along a buffer; an
// empty range gives text itself.
char* wzstrnc(char* text, int32_t length, int32_t new_byte, int32_t old_byte) {
  if (text == nullptr) return nullptr;
  if (length <= 0) return text;
  const auto from = static_cast<char>(old_byte);
  const auto to = static_cast<char>(new_byte);
  for (int32_t i = 0; i < length; ++i)
    if (text[i] == from) text[i] = to;
  return text + length;
}

void wzstrns(char* text, int32_t length, const char* to, const char* from, int32_t n) {
  if (text == nullptr || n <= 0) return;
  for (int32_t i = 0; i < length; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (text[i] == from[j]) {
        text[i] = to[j];
        // Stopping at the first match keeps a new byte from being replaced again: from "ab" to
        // "ba" swaps the two letters.
        break;
      }
    }
  }
}

char* wzsttbl(char* text, int32_t length, const uint8_t* table) {
  if (text == nullptr) return nullptr;
  if (length <= 0) return text;
  // The unsigned cast keeps bytes above 127 from becoming negative indexes; the table needs an
  // entry for every byte value that can occur in the text.
  for (int32_t i = 0; i < length; ++i) text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
  return text + length;
}

int32_t wzbcup(const void* a, const void* b, int32_t length) {
  if (length <= 0) return 0;
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  const uint8_t* fold = gcb_anchor()->case_fold_table;
  for (int32_t i = 0; i < length; ++i) {
    // Equal bytes need no folding, so the table is read only where the inputs differ. The result
    // is the difference of the first folded pair that is unequal.
    if (pa[i] == pb[i]) continue;
    const int32_t fa = fold[pa[i]];
    const int32_t fb = fold[pb[i]];
    if (fa != fb) return fa - fb;
  }
  return 0;
}

void wzbmdi(const void* source, void* destination, int32_t length) {
  // Volatile access keeps the copy strictly bytewise and ascending, so overlap has a defined
  // effect: with destination one byte past source, the first byte spreads through the whole range.
  // A memcpy or memmove would not give that.
  const auto* s = static_cast<const volatile uint8_t*>(source);
  auto* d = static_cast<volatile uint8_t*>(destination);
  for (int32_t i = 0; i < length; ++i) d[i] = s[i];
}

int32_t min(int32_t a, int32_t b) { return a < b ? a : b; }
// A comparison with NaN is false, so here and in fmin b is returned when either argument is NaN,
// unlike the standard functions of these names.
double fmax(double a, double b) { return a > b ? a : b; }
double fmin(double a, double b) { return a < b ? a : b; }

// Converting an out-of-range double to an integer is undefined in C++, so NaN and both limits are
// handled before the cast, which drops the fraction: -2.7 gives -2.
int32_t truncate32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Compares as if the shorter text were padded with blanks. The result is the 1-based place of the
// first difference, positive when a is greater: "abc" against "abd" gives -3, "ab" against "ab  "
// gives 0.
int32_t wzstcom(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  if (a == nullptr || a_length < 0) a_length = 0;
  if (b == nullptr || b_length < 0) b_length = 0;
  const int32_t common = a_length < b_length ? a_length : b_length;
  for (int32_t i = 1; i <= common; ++i) {
    const auto ca = static_cast<uint8_t>(a[i - 1]);
    const auto cb = static_cast<uint8_t>(b[i - 1]);
    if (ca != cb) return ca > cb ? i : -i;
  }
  if (a_length == b_length) return 0;
  const bool a_longer = a_length > b_length;
  const char* longer = a_longer ? a : b;
  const int32_t longer_length = a_longer ? a_length : b_length;
  for (int32_t i = common + 1; i <= longer_length; ++i) {
    const auto c = static_cast<uint8_t>(longer[i - 1]);
    if (c == kBlank) continue;
    // A byte below blank makes the longer text the smaller one: "ab" followed by a tab, against
    // "ab", gives -3.
    const int32_t sign = c > kBlank ? 1 : -1;
    return a_longer ? sign * i : -sign * i;
  }
  return 0;
}

// The variable arguments are pairs of a pointer and an int32_t length. Capacity 0 or more means a
// blank-padded field; a negative one means a NUL-terminated buffer of that many bytes, so -10
// leaves room for 9 characters. Pieces "ab" and "cd" with a comma in a field of 8 give "ab,cd" and
// three blanks, and the result is 5.
int32_t wzstcat(char* destination, int32_t capacity, int32_t separator, int32_t count, ...) {
  const bool field = capacity >= 0;
  int32_t room = field ? capacity : -capacity - 1;
  int32_t placed = 0;
  va_list pieces;
  va_start(pieces, count);
  for (int32_t k = 0; k < count && room > 0; ++k) {
    const char* piece = va_arg(pieces, const char*);
    const int32_t piece_length = va_arg(pieces, int32_t);
    // A negative separator means none. A separator is written even before an empty piece, and one
    // that takes the last byte ends the joining.
    if (k > 0 && separator >= 0) {
      destination[placed++] = static_cast<char>(separator & 0xFF);
      if (--room == 0) break;
    }
    const int32_t n = piece_length < room ? piece_length : room;
    if (n > 0) std::memcpy(destination + placed, piece, static_cast<size_t>(n));
    placed += n;
    room -= n;
  }
  va_end(pieces);
  if (field)
    std::memset(destination + placed, kBlank, static_cast<size_t>(room));
  else
    destination[placed] = '\0';
  return placed;
}

int32_t wzstmov(const char* source, int32_t source_length, char* destination, int32_t destination_length) {
  // The sign of the length chooses field or terminated form as in wzstcat. The result counts
  // copied bytes only, without padding or NUL.
  const bool field = destination_length >= 0;
  const int32_t room = field ? destination_length : -destination_length - 1;
  if (source == nullptr) {
    if (field)
      std::memset(destination, kBlank, static_cast<size_t>(room));
    else
      destination[0] = '\0';
    return 0;
  }
  const int32_t n = source_length < room ? source_length : room;
  if (n > 0) std::memmove(destination, source, static_cast<size_t>(n));
  if (field)
    std::memset(destination + n, kBlank, static_cast<size_t>(room - n));
  else
    destination[n] = '\0';
  return n;
}

// Only the blank-padded form exists here, so the destination length must not be negative. A source
// length of 0 or less blanks the whole field.
void vzmp(const char* source, int32_t source_length, char* destination, int32_t destination_length) {
  int32_t n = 0;
  if (source_length > 0) {
    n = source_length < destination_length ? source_length : destination_length;
    std::memmove(destination, source, static_cast<size_t>(n));
  }
  std::memset(destination + n, kBlank, static_cast<size_t>(destination_length - n));
}

int32_t wzstjls(char* field, int32_t width, char mode, int32_t* length, int32_t* offset) {
  const int32_t lead = width > 0 ? wzstnot(field, width, kBlank) : -1;
  // An empty or all-blank field has nothing to move and reports length and offset 0.
  if (lead < 0) {
    if (length != nullptr) *length = 0;
    if (offset != nullptr) *offset = 0;
    return 0;
  }
  const int32_t len = wzstrip(field, width) - lead;
  int32_t target = lead;
  switch (mode) {
    case 'L': case 'l': target = 0; break;
    case 'R': case 'r': target = width - len; break;
    // An odd spare blank goes to the right: width 10 and length 3 give 10 - 14 / 2 = 3, leaving 3
    // blanks before the text and 4 after.
    case 'C': case 'c': target = width - (width + len + 1) / 2; break;
    default: break;
  }
  if (target != lead) {
    // The text moves first, since its old and new places may overlap; blanking the margins earlier
    // could wipe part of it.
    std::memmove(field + target, field + lead, static_cast<size_t>(len));
    std::memset(field, kBlank, static_cast<size_t>(target));
    std::memset(field + target + len, kBlank, static_cast<size_t>(width - target - len));
  }
  if (length != nullptr) *length = len;
  if (offset != nullptr) *offset = target;
  return len;
}

// Cuts each run of the byte down to one, in place. A negative length means NUL-terminated text,
// and the result is the new length; a field is padded with blanks and its full length comes back.
int32_t wzstsqz(char* text, int32_t length, int32_t byte) {
  if (length == 0) return 0;
  const auto b = static_cast<char>(byte);
  const bool terminated = length < 0;
  const int32_t n = terminated ? wzstlen(text) : length;
  if (n == 0) {
    text[0] = '\0';
    return 0;
  }
  int32_t kept = 1;
  for (int32_t i = 1; i < n; ++i) {
    // The comparison is with the last byte kept, not the last one read: "a--b---c" becomes "a-b-c"
    // and, as a field, three blanks.
    if (text[i] == b && text[kept - 1] == b) continue;
    text[kept++] = text[i];
  }
  if (terminated) {
    text[kept] = '\0';
    return kept;
  }
  std::memset(text + kept, kBlank, static_cast<size_t>(n - kept));
  return n;
}

double number_for_text(double value, int32_t* decimals) {
  constexpr double kLargest = 999999999999999.0;
  constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  // The caller's count is clamped in place to the range of kScale, before the NaN exit, so it is
  // usable after every return.
  if (*decimals < 0) *decimals = 0;
  if (*decimals > 9) *decimals = 9;
  if (value != value) return 0.0;
  if (value > kLargest) value = kLargest;
  if (value < -kLargest) value = -kLargest;
  const double scale = kScale[*decimals];
  // Rounding the magnitude sends halves away from zero for both signs: with no decimals 2.5 gives
  // 3 and -2.5 gives -3.
  const double magnitude = std::floor((value < 0 ? -value : value) * scale + 0.5) / scale;
  return value < 0 ? -magnitude : magnitude;
}

int32_t wztxc2b(int32_t n, int32_t encoding) {
  const EncodingDescriptor& d = gcb_anchor()->encodings->descriptors[encoding];
  // The largest size comes from alternating characters, where every first one takes two bytes and
  // a shift on each side and every second one a single byte. For n = 5 and shift length 1 that is
  // 3 * 4 + 2 = 14.
  if (d.kind == 3) return ((n + 1) / 2) * (2 * d.shift_length + 2) + n / 2;
  return n * d.max_bytes_per_char;
}

int32_t zatoi(const char* text, int32_t length, int32_t sign_allowed, int32_t* used, int32_t* value) {
  if (length < 0) length = wzstlen(text);
  if (length <= 0) {
    *used = 0;
    *value = 0;
    return 1;
  }
  // State 1 means nothing but blanks so far, 2 a sign without digits, 0 digits read, 3 too large.
  // The final state is the result, so 0 is success.
  int32_t state = 1;
  int32_t result = 0;
  bool negative = false;
  int32_t i = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    // Blanks are skipped before and after the sign, so "- 12" reads as -12, but a blank after a
    // digit ends the number.
    if (c == kBlank && (state == 1 || state == 2)) continue;
    if ((c == '+' || c == '-') && state == 1) {
      if (!sign_allowed) {
        *used = i;
        *value = 0;
        return 2;
      }
      negative = c == '-';
      state = 2;
      continue;
    }
    if (c >= '0' && c <= '9') {
      // After overflow the remaining digits are still consumed, so *used points past the whole
      // number while the value stays 0.
      if (state == 3) continue;
      const int32_t digit = c - '0';
      // Tested before multiplying, so the product cannot overflow: after 214748364 a 7 is accepted
      // and an 8 is not. The limit is on the magnitude, so -2147483648 also counts as too large.
      if (result > (2147483647 - digit) / 10) {
        result = 0;
        state = 3;
        continue;
      }
      result = result * 10 + digit;
      state = 0;
      continue;
    }
    break;
  }
  *used = i;
  *value = negative ? -result : result;
  return state;
}

}  // namespace zolpdsvg
