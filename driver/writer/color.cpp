// The current colour.
#include <cstring>

#include "binding/resource_list.h"
#include "writer/pending_element.h"
#include "writer/color_record.h"
#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The colour text of a record: its value text when that is "#", six
// hexadecimal digits and ";", else formed from the actual red, green and
// blue (two digits each, zero padded).
void color_text(const ColorRecord* record, char* value) {
  const char* text = record->value_text;
  bool sound = text[0] == '#' && text[7] == ';';
  for (int i = 1; i <= 6 && sound; ++i) sound = is_hex_digit(text[i]);
  if (sound) {
    std::memcpy(value, text, 8);
    return;
  }
  value[0] = '#';
  for (int i = 0; i < 3; ++i) {
    const unsigned high = record->actual[i] >> 8;
    value[1 + 2 * i] = kHexDigits[high >> 4];
    value[2 + 2 * i] = kHexDigits[high & 0xF];
  }
  value[7] = ';';
}

}  // namespace

void svg_color(SvgWriter* W, int64_t handle) {
  const auto* record =
      W->color_resources != nullptr ? static_cast<const ColorRecord*>(yugprsget(W->color_resources, handle)) : nullptr;
  char value[8];
  if (record != nullptr) color_text(record, value);
  if (handle == W->pen.color && (record == nullptr || std::memcmp(value, W->pen.color_value, 8) == 0)) return;
  close_pending(W, PendingForm::kBeforeStyleChange);
  if (record == nullptr) return;
  std::memcpy(W->pen.color_value, value, 8);
  W->pen.color = handle;
}

}  // namespace zolpdsvg
