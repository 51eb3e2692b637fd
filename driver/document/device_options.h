// The device's options for a new document, and what the opening publishes
// about the device before the document exists.
//
// Options come from the values of the device's "ADVANCED" registry key
// (CORE\PRINTING\PRINTERS\<device name>\ADVANCED), the one list of
// settings (include/host/settings.def), four of which may defer
// to numbered host options: "Compression Enabled" (4481), the deflate
// level (4483), "Font Embedding" (4484) and "Control Buttons" (4530). Reading
// them never fails: a missing key, a missing or empty value, and a value of
// the wrong registry type all give the option's default, its row's unset
// value (a word read as a value of that word would be), and a value it
// does not take gives its row's otherwise value.
//
// Kinds of value:
// - integers (8-byte registry integers; flags keep the low 16 bits, other
//   fields the low 32 bits; a flag is on when they are 1, zolhost::flag_on,
//   so "DTD" 65537 is on and 2 off);
// - reals (registry reals; a registry integer is taken as its value);
// - keywords compared here, case-sensitive: a value matches a keyword when
//   it is not longer than it and equals its first bytes ("SVG" matches
//   "SVG 1.0"; "SVG 1.1 " matches nothing);
// - keywords looked up (compression, font embedding, control buttons):
//   the same rule without regard to case, the value upper-cased in place.
//
// Ranges enforced (the values from settings.def): the deflate level is held
// to 9; a tooltip font size below 1 reads 12; a tooltip opacity is held to
// 0..1 (not a number: 0.8); a negative or infinite text stroke width reads
// 0.
#pragma once

#include <cstdint>

#include "document/device_defaults.h"
#include "host/option_numbers.h"
#include "host/settings.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The names of the "ADVANCED" values, in the order of the list of settings.
constexpr int32_t kDeviceOptionCount = zolhost::kSettingCount;
extern const char* const yuggpre_attr[kDeviceOptionCount];

// The host option that "Control Buttons" = "OPTION" reads ("Font
// Embedding" reads kOptionFontEmbedding, fonts/font_defaults.h).
using zolhost::kOptionControlButtons;

// Version codes.
enum SvgVersion : int32_t {
  kSvg10 = 0,
  kSvg11 = 1,
  kSvg12 = 2,
  kSvgTiny11 = 3,
  kSvgTiny12 = 4,
  kSvgBasic11 = 5,
};

constexpr int32_t kMostDeflateLevel = 9;

// The device's capabilities for the host: 10, 11 with transparency.
constexpr int32_t kCapabilities = 10;
constexpr int32_t kCapabilitiesTransparent = 11;

// Reads the device's options into the block: settings (version, dtd,
// page_layout, clip_path, compression_method / _level / _header,
// text_stroke_width, animation, transparency), fonts (embedding, both glyph
// factors) and interactive (index_view, the tooltip family, size and
// opacity, control_buttons). Reads the
// block's `graphics_options` (set before; may be null) and the device
// record's name; sets the device information's `capabilities` to 11 when
// "Transparency" is on. Every value buffer it takes is released before it
// returns. 0, or kOutOfMemory when a value that is set could not be read
// for want of memory (the opening then fails: it never goes on with a
// setting other than the one asked for).
//
// Rules between options: control buttons make the pages overlaid; an
// explicit "Transparency" then turns the buttons off (the layout stays) and
// sets the capabilities; "Animation" with the graphics options' switch at 1
// turns transparency on without touching buttons or capabilities.
int32_t yuggpre_options(SvgDCB* dcb, zolhost::DeviceRecord* device, zolhost::TaskEnvironment* env);

// "Control Buttons": 1 for "ALWAYS", 0 for "NEVER"; "OPTION" asks host
// option 4530 (1 when it cannot be read or is 1); a word in no row counts
// as the setting's otherwise word (settings.def: "NEVER").
// Upper-cases the keyword in place.
int32_t yugpcontrolbuttons(zolhost::TaskEnvironment* env, char* keyword, int32_t length);

// Publishes the device for the host before a document exists: applies the
// orientation requests of `flags` (bit 1: upright unless the device's
// orientation is 1 or 3; otherwise bit 2: turned unless it is 0 or 2) to
// the attributes' width and height, then writes the device information
// (resolutions, flags with bit 0 set, colour depth and colours, capabilities
// 10, size and the size overrides that are above 0) and the device status
// (no font, mode 3, line width 1, line cap and join 1). A monochrome device
// gets depth 1 and 2 colours; a depth of 31 bits or more gives the largest
// 32-bit colour count. Text cells and the status colours are left to the
// caller.
void publish_device(zolhost::DeviceRecord* device, DeviceAttributes* attributes, int32_t width_override, int32_t height_override,
                    int32_t flags);

}  // namespace zolpdsvg
