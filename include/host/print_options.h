// The host's printing-option query, as the module sees it.
//
// `yugqpop(task, items, count)` fills an array of 32-byte items, each asking
// for one option by code. A text item carries its buffer and, in its value,
// the buffer's room (32-bit) on entry and the text's length on return; other
// items receive a double or a 16-bit integer in their value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

// Option codes the module asks for.
constexpr int16_t kPrintOrientation = 0;     // 16-bit: 0 to 3
constexpr int16_t kPrintHostPaper = 1;       // 16-bit: non-zero: the host's paper size stands
constexpr int16_t kPrintPaperName = 2;       // text
constexpr int16_t kPrintPaperWidth = 3;      // double, millimetres, in the page's orientation
constexpr int16_t kPrintPaperHeight = 4;     // double
constexpr int16_t kPrintMarginLeft = 8;      // double, millimetres
constexpr int16_t kPrintMarginRight = 9;     // double
constexpr int16_t kPrintMarginTop = 10;      // double
constexpr int16_t kPrintMarginBottom = 11;   // double
constexpr int16_t kPrintPrinterName = 16;    // text; empty: the default printer
constexpr int16_t kPrintXResolution = 31;    // 16-bit, dots per inch; 0: not given
constexpr int16_t kPrintYResolution = 32;    // 16-bit
// The printer's default font, as the host's printing options give it: texts
// (length 0: not given) and the size in decipoints (32-bit, in the text
// length's place; 0: not given).
constexpr int16_t kPrintFontTypeface = 24;   // text
constexpr int16_t kPrintFontSize = 25;       // 32-bit
constexpr int16_t kPrintFontStyle = 26;      // text
constexpr int16_t kPrintFontWeight = 27;     // text
constexpr int16_t kPrintFontCharset = 28;    // text
// The current printer: its name, or a negative length when the host names
// the default printer in its own form ("Default").
constexpr int16_t kPrintCurrentPrinter = 29; // text

constexpr int32_t kPrintTextItem = 24;       // value type of a text item

struct PrintOptionItem {
  int16_t code;          // 0
  int16_t reserved2;     // 2
  int32_t value_type;    // 4: 24 for a text item
  int32_t status;        // 8
  int32_t reserved12;    // 12
  union {
    double real;
    int16_t integer;
    int32_t text_length;  // room on entry, length on return
    uint8_t bytes[8];
  } value;               // 16
  char* text;            // 24: buffer of a text item
};
static_assert(sizeof(PrintOptionItem) == 32);
static_assert(offsetof(PrintOptionItem, value_type) == 4);
static_assert(offsetof(PrintOptionItem, status) == 8);
static_assert(offsetof(PrintOptionItem, value) == 16);
static_assert(offsetof(PrintOptionItem, text) == 24);

}  // namespace zolhost
