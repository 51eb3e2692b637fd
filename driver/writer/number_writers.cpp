// The number writers: integers, coordinates and decimal numbers.
#include <cstring>

#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "output/output.h"
#include "writer/sink_internal.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The bytes a nonzero coordinate may take in the document buffer.
constexpr int64_t kCoordinateRoom = 15;
constexpr int32_t kDecimalDigits = 2;
// Room for the digits of the integer or the fraction part of a number.
constexpr int kDigitArea = 32;

// Digits that take no column rule: through the number converter, into the
// document buffer unconverted, their count added to the column.
void put_digits(SvgWriter* W, char* digits, int32_t count) {
  count = convert_number(W, digits, count);
  if (count <= 0) return;
  document_copy(W, digits, count);
  column_advance(W, count);
}

}  // namespace

int32_t convert_number(SvgWriter* W, char* text, int32_t length) {
  Converter* converter = W->iocb->device_record->number_converter;
  if (converter == nullptr || length <= 0) return length;
  char source[kDigitArea];
  if (length > kDigitArea) length = kDigitArea;
  std::memcpy(source, text, static_cast<size_t>(length));
  int64_t produced = length;
  converter->routine(converter, reinterpret_cast<const uint8_t*>(source), length, reinterpret_cast<uint8_t*>(text),
                     &produced);
  if (produced < 0) produced = 0;
  if (produced > length) produced = length;
  return static_cast<int32_t>(produced);
}

void svg_append_number(SvgWriter* W, int32_t value) {
  if (without_output(W)) return;
  char text[kIntegerCharacters];
  int32_t length = wzcichr(value, text);
  length = convert_number(W, text, length);
  column_rule(W, length);
  if (W->settings.compression_method == kCompressInMemory) {
    yugp_svg_put(&W->document, W->env, text, length);
  } else {
    yugppki(W->iocb, value);
  }
}

void svg_append_numbered(SvgWriter* W, const UnitPart* parts, int32_t count) {
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const UnitPart& part = parts[i];
    int32_t length = part.piece.length;
    if (part.number) {
      char text[kIntegerCharacters];
      length = convert_number(W, text, wzcichr(part.value, text));
    }
    if (length > 0) total = saturate32(static_cast<int64_t>(total) + length);
  }
  column_rule(W, total);
  for (int32_t i = 0; i < count; ++i) {
    const UnitPart& part = parts[i];
    if (!part.number) {
      svg_sink(W, part.piece.text, part.piece.length);
    } else if (W->settings.compression_method == kCompressInMemory) {
      char text[kIntegerCharacters];
      yugp_svg_put(&W->document, W->env, text, convert_number(W, text, wzcichr(part.value, text)));
    } else {
      yugppki(W->iocb, part.value);
    }
  }
}

void svg_coordinate(SvgWriter* W, int32_t value) {
  if (without_output(W)) return;
  column_rule(W, kCoordinateColumns);
  if (W->settings.compression_method == kCompressInMemory) {
    const int32_t status = yupxsvg(W, value);
    if (status != 0) W->outcome.stored = status;
  } else {
    yugppki(W->iocb, value);
  }
}

void svg_decimal(SvgWriter* W, double value) {
  if (without_output(W)) return;
  if (W->settings.compression_method == kCompressInMemory) {
    yugp_svg_d2s(W, value, kDecimalDigits);
  } else {
    yugppdb(W->iocb, value, 4, kDecimalDigits);
  }
}

int32_t yupxsvg(SvgWriter* W, int32_t value) {
  if (without_output(W)) return W->outcome.stored;
  if (value == 0) {
    // "0" is written as any other integer is.
    svg_append_number(W, 0);
    return 0;
  }
  if (W->settings.compression_method != kCompressInMemory) {
    yugppki(W->iocb, value);
    return 0;
  }
  if (!document_room(&W->document, W->env, kCoordinateRoom)) return 0;
  // The integer's own digits are what the decimal writer gives for the
  // value moved by 0.00005 away from zero: the fraction rounds to nothing.
  char text[kIntegerCharacters];
  const int32_t length = wzcichr(value, text);
  if (value < 0) {
    svg_append(W, "-");
    put_digits(W, text + 1, length - 1);
  } else {
    put_digits(W, text, length);
  }
  return 0;
}

int32_t yugp_svg_d2s(SvgWriter* W, double value, int32_t decimals) {
  double x = number_for_text(value, &decimals);
  if (x < 0) {
    svg_append(W, "-");
    x = -x;
  }
  char digits[kDigitArea];
  if (x < 1.0) {
    svg_append(W, "0");
  } else {
    put_digits(W, digits, wzfmif(x, digits));
  }
  int32_t count = 0;
  wzfmff(x, decimals, &count, digits);
  if (count <= 0) return 0;
  if (count > decimals) count = decimals;
  svg_append(W, ".");
  put_digits(W, digits, count);
  return 0;
}

}  // namespace zolpdsvg
