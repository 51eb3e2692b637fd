// The host's font records, as the module sees them.
//
// The host asks for a text font with a font request (`FontDescriptor`) and
// gets back the address of the driver's text font record (`SvgFontRecord`,
// opaque to the host); it passes that address (or null for the driver's
// default font) to the font entries to select, measure and release the font.
// The answers of the font entries are the small records below, filled in
// the host's room.
//
// Device entries (module.h): yugdgtf (font request -> record), yugfont
// (select), yugdfrf (release), yugdqft (font information), yugqfat (font
// attributes by code), yugdtxs (text extent), yugqtbp (text box), yugdqch
// (character metrics), yugdgft / yugdfft (printer font table).
#pragma once

#include <cstddef>
#include <cstdint>

#include "status.h"

namespace zolhost {

// ---------------------------------------------------------- font requests
//
// Family numbers of `FontDescriptor::family`; 4 and 10 are symbol families.
constexpr int32_t kFamilyTimes = 1;
constexpr int32_t kFamilyHelvetica = 2;
constexpr int32_t kFamilyCourier = 3;
constexpr int32_t kFamilySymbol = 4;
constexpr int32_t kFamilyAvantGardeGothic = 5;
constexpr int32_t kFamilyBookman = 6;
constexpr int32_t kFamilyNewCenturySchoolbook = 7;
constexpr int32_t kFamilyPalatino = 8;
constexpr int32_t kFamilyChancery = 9;
constexpr int32_t kFamilyDingbats = 10;

// Styles and weights; -1 in a request accepts any.
constexpr int32_t kStyleAny = -1;
constexpr int32_t kStyleRegular = 1;
constexpr int32_t kStyleItalic = 2;
constexpr int32_t kStyleOblique = 3;
constexpr int32_t kWeightAny = -1;
constexpr int32_t kWeightLighter = 3;
constexpr int32_t kWeightNormal = 4;
constexpr int32_t kWeightBold = 9;
constexpr int32_t kWeightBolder = 11;

// Bits of `FontDescriptor::attributes` in a request.
constexpr int64_t kFontSizeInDots = 0x10;  // `size` is in device dots, not decipoints
constexpr int64_t kFontAttribute08 = 0x08; // takes part in the reuse of records

// Character set whose text comes as 16-bit codes.
constexpr int32_t kCharsetDefault = 1;
constexpr int32_t kCharsetWide = 42;

// A font description: a request, or the font a request resolved to. Names
// are NUL-terminated texts owned by whoever made the descriptor. The first
// eleven 64-bit words (everything before `extra_name`) are its plain part:
// the part the font information answers.
struct FontDescriptor {
  int64_t attributes;      // 0: kFontSizeInDots, kFontAttribute08; a default font: "Spacing"
  int32_t family;          // 8: kFamily...; default 2
  const char* face_name;   // 16: or null
  int32_t charset_id;      // 24: default 1; kCharsetWide
  int32_t size;            // 28: decipoints (1/720 inch); default 120
  int32_t style;           // 32: kStyle...; default 1
  int32_t weight;          // 36: kWeight...; default 4
  int32_t width;           // 40: the registry's "Width"; default 2
  int32_t host44;          // 44: host values the driver only copies
  int32_t host48;          // 48
  int32_t host52;          // 52
  int64_t baseline_angle;  // 56: the text's baseline angle, 1/64 degree
  int64_t char_angle;      // 64: the characters' rotation, 1/64 degree
  int64_t host72;          // 72: host values the driver only copies
  int64_t host80;          // 80
  const char* extra_name;  // 88: a second name of the host's, or null
  const char* typeface_name;  // 96: or null
};
static_assert(sizeof(FontDescriptor) == 104);
static_assert(offsetof(FontDescriptor, family) == 8);
static_assert(offsetof(FontDescriptor, face_name) == 16);
static_assert(offsetof(FontDescriptor, charset_id) == 24);
static_assert(offsetof(FontDescriptor, size) == 28);
static_assert(offsetof(FontDescriptor, style) == 32);
static_assert(offsetof(FontDescriptor, weight) == 36);
static_assert(offsetof(FontDescriptor, width) == 40);
static_assert(offsetof(FontDescriptor, baseline_angle) == 56);
static_assert(offsetof(FontDescriptor, char_angle) == 64);
static_assert(offsetof(FontDescriptor, extra_name) == 88);  // the plain part is 11 words
static_assert(offsetof(FontDescriptor, typeface_name) == 96);

// Bytes of the plain part of a descriptor.
constexpr size_t kFontDescriptorPlainPart = offsetof(FontDescriptor, extra_name);

// A request with every field at its default.
inline FontDescriptor default_font_request() {
  FontDescriptor d{};
  d.family = kFamilyHelvetica;
  d.charset_id = 1;
  d.size = 120;
  d.style = kStyleRegular;
  d.weight = kWeightNormal;
  d.width = 2;
  return d;
}

// ------------------------------------------------------ font information
//
// yugdqft: the plain part of the resolved descriptor, then three metrics of
// the font record in device pixels.
struct FontQueryInfo {
  uint8_t descriptor[kFontDescriptorPlainPart];  // 0: a FontDescriptor's first 88 bytes
  int32_t ascent;       // 88
  int32_t descent;      // 92: positive below the baseline
  int32_t max_advance;  // 96
};
static_assert(offsetof(FontQueryInfo, ascent) == 88);
static_assert(offsetof(FontQueryInfo, descent) == 92);
static_assert(offsetof(FontQueryInfo, max_advance) == 96);

// ------------------------------------------------------- font attributes
//
// yugqfat answers an array of items in place: each names one attribute by
// its code and gets its own status.
constexpr int16_t kFontAttributeFamily = 0;       // integer
constexpr int16_t kFontAttributeFamilyName = 1;   // text (room for 256 bytes)
constexpr int16_t kFontAttributeCharset = 2;
constexpr int16_t kFontAttributeSize = 3;         // decipoints
constexpr int16_t kFontAttributeStyle = 4;
constexpr int16_t kFontAttributeWeight = 5;
constexpr int16_t kFontAttributeFixed6 = 6;       // always 6
constexpr int16_t kFontAttributeDeviceFlags = 7;  // the device information's flags
constexpr int16_t kFontAttributeAverageWidth = 8;
constexpr int16_t kFontAttributeAscent = 9;
constexpr int16_t kFontAttributeDescent = 10;
constexpr int16_t kFontAttributeHeight = 11;
constexpr int16_t kFontAttributeMaxAdvance = 12;
constexpr int16_t kFontAttributeAscender = 13;
constexpr int16_t kFontAttributeStatus14 = 14;    // answers status 3
constexpr int16_t kFontAttributeStatus15 = 15;    // answers status 1
constexpr int16_t kFontAttributeTypeface = 16;    // text; `value` holds the room in
constexpr int16_t kFontAttributeReserved17 = 17;  // 8-byte value
constexpr int16_t kFontAttributeReserved18 = 18;  // 8-byte value
constexpr int16_t kFontAttributeLast = 18;
// The fixed answers: code 6's value, and the item statuses of codes 14
// and 15.
constexpr int32_t kFontAttributeFixed6Value = 6;
constexpr int32_t kFontAttributeStatus14Value = 3;
constexpr int32_t kFontAttributeStatus15Value = 1;

// Kinds of answer (`value_type`).
constexpr int32_t kFontValueInteger = 9;   // `value.integer`
constexpr int32_t kFontValueText = 24;     // bytes in `text`, their number in `value.integer`
constexpr int32_t kFontValueWide = 12;     // `value.wide`

// An item whose code is unknown or whose text room is too small gets the
// status kFontAttributeRequest (host/status.h).

struct FontAttributeItem {
  int16_t code;        // 0: in
  int32_t value_type;  // 4: out
  int32_t status;      // 8: out
  union {
    int32_t integer;
    int64_t wide;
  } value;             // 16: in (text room for code 16) and out
  char* text;          // 24: in: the caller's text room; never terminated
};
static_assert(sizeof(FontAttributeItem) == 32);
static_assert(offsetof(FontAttributeItem, value_type) == 4);
static_assert(offsetof(FontAttributeItem, status) == 8);
static_assert(offsetof(FontAttributeItem, value) == 16);
static_assert(offsetof(FontAttributeItem, text) == 24);

// ------------------------------------------------------ text measurement
//
// yugdtxs: the extent of a text in device pixels.
struct TextExtent {
  int32_t ascent;   // 0
  int32_t descent;  // 4: positive below the baseline
  int32_t width;    // 8
};
static_assert(sizeof(TextExtent) == 12);

// yugqtbp: the four corners of the text's box, x and y each, y downward.
struct TextBox {
  int16_t corner[8];  // x0, y0, x1, y1, x2, y2, x3, y3
};
static_assert(sizeof(TextBox) == 16);

// yugdqch: the metrics of one character in device pixels.
struct CharMetrics {
  int32_t left;     // 0: left bearing
  int32_t right;    // 4: right edge
  int32_t advance;  // 8
  int32_t ascent;   // 12
  int32_t descent;  // 16
};
static_assert(sizeof(CharMetrics) == 20);

// ------------------------------------------------------- printer fonts
//
// yugdgft: one row per typeface, style, weight and character set that passes
// the host's filter (a FontDescriptor of which family, width, style, weight
// and charset_id are read; a negative value accepts any). The table and its
// arrays are the driver's until the host hands them back with yugdfft.
struct FontTable {
  int32_t* charset_ids;  // 0
  int32_t* weights;      // 8
  int32_t* widths;       // 16
  int32_t* styles;       // 24
  char** names;          // 32: NUL-terminated typeface names
  int32_t* spare;        // 40: all 0
  int32_t* families;     // 48
  int32_t charset_count; // 56: every count holds the number of rows
  int32_t weight_count;  // 60
  int32_t width_count;   // 64
  int32_t style_count;   // 68
  int32_t name_count;    // 72
  int32_t spare_count;   // 76
  int32_t family_count;  // 80
};
static_assert(offsetof(FontTable, names) == 32);
static_assert(offsetof(FontTable, families) == 48);
static_assert(offsetof(FontTable, charset_count) == 56);
static_assert(offsetof(FontTable, family_count) == 80);

}  // namespace zolhost
