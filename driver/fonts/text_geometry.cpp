// Text box corners, font code texts, text to 16-bit codes.
#include "fonts/text_geometry.h"

#include <cmath>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/engine_codes.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Three independent helpers for text that is measured or drawn: one turns a text's box, one
// composes a font code, one converts text into 16-bit codes. They share no state. The conversion
// picks one of three routes (copy, widen each byte, transcode) and reports the codes through a
// pointer into either the caller's buffer or the device's code buffer, so the result must be used
// before that buffer is reused. The constants below serve that conversion and nothing else.
constexpr int32_t kSessionUtf8 = 20;
constexpr int32_t kWideCharset = 42;
constexpr int32_t kSymbolFamily = 4;
constexpr int32_t kDingbatsFamily = 10;

// Transcoder answers that yugpunistr turns into a result of its own.

bool is_symbol(int32_t family_class) { return family_class == kSymbolFamily || family_class == kDingbatsFamily; }

}  // namespace

void yugptxq(const TextExtent* extent, int64_t angle, int32_t height, TextBox* box) {
  const int32_t d = extent->descent;
  const int32_t w = extent->width;
  const int32_t top = d - height;
  // The corners go through the box's 16-bit fields before they are turned.
  const int32_t corners[8] = {0, top, 0, d, w, d, w, top};
  for (int i = 0; i < 8; ++i) box->corner[i] = static_cast<int16_t>(corners[i]);
  // The angle is negated because y runs downward: 5760 is 90 degrees and turns (10, 0) into (0,
  // -10), upward on the page.
  const double theta = -(static_cast<double>(angle) / 64) * kRadiansPerDegree;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  for (int i = 0; i < 8; i += 2) {
    // Both coordinates are read before either is stored, since the new y still needs the old x.
    const double x = box->corner[i];
    const double y = box->corner[i + 1];
    box->corner[i] = static_cast<int16_t>(truncate32(std::floor(x * c - y * s + 0.5)));
    box->corner[i + 1] = static_cast<int16_t>(truncate32(std::floor(x * s + y * c + 0.5)));
  }
}

int32_t yugpfontcode(TaskEnvironment* env, char* buffer, int32_t capacity, int32_t style, int32_t weight,
                     int32_t charset, int32_t orientation, int32_t size, int32_t kind) {
  const int32_t digit = (orientation == 0 || orientation == 2) ? 1 : (orientation == 1 || orientation == 3) ? 2 : 0;
  int32_t length = 0;
  switch (kind) {
    case 1: length = ypsnstr(env, buffer, capacity, "%1i%2i%6i", style, weight, charset); break;
    case 2: length = ypsnstr(env, buffer, capacity, "%1i%2i%1i", style, weight, digit); break;
    case 3: length = ypsnstr(env, buffer, capacity, "%1i%2i%6i%1i", style, weight, charset, digit); break;
    case 4: length = ypsnstr(env, buffer, capacity, "%1i%2i%4i", style, weight, size); break;
    case 5: length = ypsnstr(env, buffer, capacity, "%1i%2i%6i%4i", style, weight, charset, size); break;
    case 6: length = ypsnstr(env, buffer, capacity, "%1i%2i%1i%4i", style, weight, digit, size); break;
    case 7:
      length = ypsnstr(env, buffer, capacity, "%1i%2i%6i%1i%4i", style, weight, charset, digit, size);
      break;
    default: length = ypsnstr(env, buffer, capacity, "%1i%2i", style, weight); break;
  }
  // Padding is done after formatting: kind 1 with style 1, weight 4 and charset 873 gives
  // 104000873.
  wzstrnc(buffer, length, '0', ' ');
  return length;
}

int32_t yugpunistr(TaskEnvironment* env, Converter* transcoder, uint8_t** code_buffer, int64_t* code_buffer_size,
                   int32_t text_charset, int32_t family_class, const uint8_t* text, int32_t length, uint8_t* buffer,
                   const uint16_t** codes, int32_t* count) {
  *codes = reinterpret_cast<const uint16_t*>(buffer);
  *count = 0;
  if (length <= 0) return kOk;
  const bool symbol = is_symbol(family_class);
  uint16_t* units = reinterpret_cast<uint16_t*>(buffer);

  if (text_charset == kWideCharset || transcoder == nullptr) {
    std::memcpy(buffer, text, static_cast<size_t>(length));
    *count = length;
  } else if (symbol && gcb_anchor()->encodings->session_encoding != kSessionUtf8) {
    // Runs from the last byte down, so the text may lie at the start of the buffer itself: unit i
    // covers bytes 2i and 2i + 1, which have been read by then.
    for (int32_t i = length - 1; i >= 0; --i) units[i] = text[i];
    *count = 2 * length;
  } else {
    const uint16_t* converted = nullptr;
    int32_t converted_bytes = 0;
    const int32_t status =
        yugftse2fe(env, transcoder, code_buffer, code_buffer_size, text, length, &converted, &converted_bytes);
    if (status == kOutOfMemory) return status;
    // The pointer is taken again after the call, because the code buffer can be replaced when it
    // grows; from here on the codes are in the device's buffer.
    units = reinterpret_cast<uint16_t*>(*code_buffer);
    *codes = units;
    if (status == kOk || status == kTranscodeNoRoom) {
      *count = converted_bytes;
    } else if (status == kTranscodeSubstituted || status == kTranscodeInvalidInput) {
      // The character that could not be converted is measured as code 0.
      if (*code_buffer_size > static_cast<int64_t>(converted_bytes) + 2) {
        // The halving drops an odd byte: 6 or 7 converted bytes both put the 0 in units[3] and
        // give a count of 8.
        units[converted_bytes / 2] = 0;
        *count = (converted_bytes / 2) * 2 + 2;
      } else {
        *count = 0;
      }
    } else {
      // Nothing usable came back: one 0 code stands for the text.
      if (units != nullptr && *code_buffer_size > 1) {
        units[0] = 0;
        *count = 2;
      } else {
        *count = 0;
      }
    }
  }
  if (symbol) {
    // Codes of symbol text are single bytes; the codes are the caller's
    // buffer or the device's code buffer, both writable.
    auto* writable = const_cast<uint16_t*>(*codes);
    // The mask runs after all three routes, and an odd last byte is left alone; 0xF041 becomes
    // 0x41.
    for (int32_t i = 0; i < *count / 2; ++i) writable[i] &= 0xFF;
  }
  return kOk;
}


}  // namespace zolpdsvg
