// Bidirectional reordering and the "$LOGVS" function table.
#include "fonts/bidi.h"

#include <cstring>

#include "binding/function_tables.h"
#include "binding/text_helpers.h"
#include "host/characters.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Reorders single-byte text from logical to visual order and hands both entry points to the host
// as a function table. Each request is optionally checked, cut to the output size and split at
// separators; the segments then go one by one through scanners that alternate between a
// right-to-left run and a left-to-right run. The scanners only return positions, and the two
// segment writers do the copying. Input and output must not overlap, because the output is blanked
// before the input is read.
constexpr int32_t kLongestInput = 32767;
constexpr char kMirrorFrom[] = ")(][}{><";
constexpr char kMirrorTo[] = "()[]{}<>";
// Drops the terminating null: 9 - 1 = 8. Both strings must keep this length and the same order,
// since characters are paired by position.
constexpr int32_t kMirrorPairs = sizeof kMirrorFrom - 1;

// The separator 0xFD lies outside both sets, so it never counts as a letter. Class 1 has gaps,
// such as 0xD7 and 0xE2, which the scanners treat as neutrals.
bool right_to_left(uint8_t b, int32_t letter_class) {
  if (letter_class == 0) return b >= 0xE0 && b <= 0xFA;
  return (b >= 0xC1 && b <= 0xD6) || (b >= 0xD8 && b <= 0xE1) || (b >= 0xE3 && b <= 0xE6) || b == 0xEC ||
         b == 0xED || b == 0xF8;
}
bool latin(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool digit(uint8_t b) { return b >= '0' && b <= '9'; }
bool number_sign(uint8_t b) { return b == '#' || b == '$' || b == '%'; }
bool number_separator(uint8_t b) { return b == ',' || b == '.' || b == ':' || b == '/'; }

int32_t letter_class_of_session() {
  const int32_t session = gcb_anchor()->encodings->session_encoding;
  return session == kEncodingRightToLeftA || session == kEncodingRightToLeftB ? 1 : 0;
}

void mirror(uint8_t* text, int32_t length) {
  wzstrns(reinterpret_cast<char*>(text), length, kMirrorTo, kMirrorFrom, kMirrorPairs);
}

// The checks and the output length common to both directions: the status,
// and in *n the bytes to reorder (the output set to blanks).
int32_t begin_request(BidiRequest* r, int32_t* n) {
  if ((r->flags & kBidiCheckArguments) != 0) {
    if (r->input_length < 1) return kBidiLengthTooSmall;
    if (r->input_length > kLongestInput) return kBidiLengthTooLarge;
    if (r->check < 0) return kBidiCheckNegative;
    if (r->check > 0) return kBidiCheckPositive;
  }
  *n = r->input_length < r->output_capacity ? r->input_length : r->output_capacity;
  // Without the check flag a negative length or capacity gets this far and becomes an empty
  // request.
  if (*n < 0) *n = 0;
  r->output_length = *n;
  if (*n > 0) std::memset(r->output, ' ', static_cast<size_t>(*n));
  return 0;
}

int32_t segment_end(const uint8_t* text, int32_t start, int32_t n) {
  int32_t e = start;
  while (e < n && text[e] != kSegmentSeparator) ++e;
  return e;
}

// One segment [s, e) of `logvs`.
void reorder_left_to_right(const uint8_t* in, uint8_t* out, int32_t s, int32_t e, int32_t cls) {
  int32_t i = s;
  // Each pass advances: if the first scan returns i, the byte there is not right-to-left, so the
  // second scan takes at least that byte.
  while (i < e) {
    const int32_t j = HebrewL(in, i, e, cls);
    // The run [i, j) reversed; a number keeps its order in the mirrored place.
    for (int32_t k = i; k < j;) {
      const int32_t length = Digits(in, k, j, cls);
      if (length > 1) {
        // For a run at 0 to 5 holding A B 1 2 C, the number at k = 2 with length 2 lands at 0 + 5
        // - 2 - 2 = 1, giving C 1 2 B A.
        std::memcpy(out + i + j - k - length, in + k, static_cast<size_t>(length));
        k += length;
      } else {
        out[i + j - 1 - k] = in[k];
        ++k;
      }
    }
    mirror(out + i, j - i);
    const int32_t k = EnglishL(in, j, e, cls);
    std::memcpy(out + j, in + j, static_cast<size_t>(k - j));
    i = k;
  }
}

// One segment [s, e) of `logvsr`, written leftwards from the cursor.
void reorder_right_to_left(const uint8_t* in, uint8_t* out, int32_t s, int32_t e, int32_t cls, int32_t* cursor) {
  int32_t c = *cursor;
  int32_t i = s;
  while (i < e) {
    const int32_t j = HebrewR(in, i, e, cls);
    // The cursor is the rightmost position still free; its value here marks the right end of the
    // run for the mirroring below.
    const int32_t run_last = c;
    for (int32_t k = i; k < j;) {
      const int32_t length = Digits(in, k, j, cls);
      if (length > 1) {
        std::memcpy(out + c - length + 1, in + k, static_cast<size_t>(length));
        c -= length;
        k += length;
      } else {
        out[c--] = in[k++];
      }
    }
    mirror(out + c + 1, run_last - c);
    const int32_t k = EnglishR(in, j, e, cls);
    std::memcpy(out + c - (k - j) + 1, in + j, static_cast<size_t>(k - j));
    c -= k - j;
    i = k;
  }
  *cursor = c;
}

}  // namespace

int32_t Digits(const uint8_t* text, int32_t start, int32_t end, int32_t /*letter_class*/) {
  int32_t p = start;
  while (p < end && number_sign(text[p])) ++p;
  if (p >= end || !digit(text[p])) return 0;
  while (p < end) {
    // A separator counts only with a digit after it: "1,234." gives 5, leaving the final point
    // outside.
    if (digit(text[p]) || number_sign(text[p]))
      ++p;
    else if (number_separator(text[p]) && p + 1 < end && digit(text[p + 1]))
      p += 2;
    else
      break;
  }
  return p - start;
}

int32_t HebrewL(const uint8_t* text, int32_t start, int32_t end, int32_t cls) {
  if (start >= end || !right_to_left(text[start], cls)) return start;
  int32_t p = start;
  for (;;) {
    while (p < end && (right_to_left(text[p], cls) || digit(text[p]) || number_sign(text[p]))) ++p;
    if (p >= end) return end;
    int32_t q = p;
    while (q < end && !right_to_left(text[q], cls) && !digit(text[q]) && !latin(text[q])) ++q;
    // Neutrals before a Latin letter or the end stay out of the run, so they keep their place and
    // are not mirrored.
    if (q >= end || latin(text[q])) return p;
    p = q;
  }
}

// Digits do not stop this scan, so a number after Latin text stays in the left-to-right run even
// if a right-to-left letter follows.
int32_t EnglishL(const uint8_t* text, int32_t start, int32_t end, int32_t cls) {
  int32_t p = start;
  while (p < end && !right_to_left(text[p], cls)) ++p;
  return p;
}

int32_t HebrewR(const uint8_t* text, int32_t start, int32_t end, int32_t cls) {
  int32_t p = start;
  while (p < end) {
    if (latin(text[p])) return p;
    if (digit(text[p])) {
      const int32_t length = Digits(text, p, end, cls);
      // With "12ab" the run stops before the 1, so the number stays attached to the Latin letters.
      if (p + length < end && latin(text[p + length])) return p;
      p += length;
    } else {
      ++p;
    }
  }
  return end;
}

int32_t EnglishR(const uint8_t* text, int32_t start, int32_t end, int32_t cls) {
  int32_t p = start;
  for (;;) {
    while (p < end && (latin(text[p]) || digit(text[p]))) ++p;
    if (p >= end || right_to_left(text[p], cls)) return p;
    int32_t q = p;
    while (q < end && !right_to_left(text[q], cls) && !latin(text[q])) ++q;
    // Only a Latin letter carries the run across neutrals, and digits are skipped on the way: "ab
    // 12 cd" is one run, but "ab 12" ends after the b.
    if (q >= end || right_to_left(text[q], cls)) return p;
    p = q;
  }
}

namespace {

// Both directions: the checks, then every segment by itself. With a
// left-to-right base each separator keeps its position; with a
// right-to-left base it goes where the cursor has come to.
int32_t reorder(BidiRequest* request, bool right_to_left_base) {
  int32_t n = 0;
  if (const int32_t status = begin_request(request, &n)) return status;
  const int32_t cls = letter_class_of_session();
  const uint8_t* in = request->input;
  uint8_t* out = request->output;
  int32_t cursor = n - 1;
  // When s equals n the segment is empty, as with no input or after a trailing separator, and
  // nothing is written.
  for (int32_t s = 0; s <= n;) {
    const int32_t e = segment_end(in, s, n);
    if (right_to_left_base) {
      reorder_right_to_left(in, out, s, e, cls, &cursor);
      // Each input byte uses one output position, so the cursor ends at -1 with the line full.
      if (e < n) out[cursor--] = kSegmentSeparator;
    } else {
      reorder_left_to_right(in, out, s, e, cls);
      if (e < n) out[e] = kSegmentSeparator;
    }
    s = e + 1;
  }
  return 0;
}

}  // namespace

int32_t logvs(BidiRequest* request) { return reorder(request, false); }

int32_t logvsr(BidiRequest* request) { return reorder(request, true); }

}  // namespace zolpdsvg

using namespace zolpdsvg;

extern "C" __attribute__((visibility("default"))) void* uwflogvs(int32_t operation) {
  switch (operation) {
    case 1:
      return xfmfent(1, 2, "$LOGVS", nullptr);
    case 2: {
      // The order fixes the table slots: left-to-right base first, right-to-left second.
      void* const routines[2] = {reinterpret_cast<void*>(&logvs), reinterpret_cast<void*>(&logvsr)};
      return xfmfent(2, 2, nullptr, routines);
    }
    default:
      return nullptr;
  }
}
