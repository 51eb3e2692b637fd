// The fonts of an open document: the face set-up of a font record, text
// measurement for the other subsystems, and what the document's opening
// and end call.
//
// The document's opening makes the default font record (the first of the
// font chain, `default_font` of the driver control block) with its request
// from the printer's default font (fonts/font_defaults.h), then calls
// `svg_setup_fonts`; the end of the document calls `svg_free_fonts`.
// Everything else comes through the font entries (binding/entries.h):
// `yugdgtf` (request -> record), `yugdfrf` (release), `yugdqft`,
// `yugdtxs`, `yugqtbp`, `yugdqch` (queries), `yugdgft` / `yugdfft`
// (printer font table).
#pragma once

#include <cstdint>

#include "binding/driver_status.h"
#include "binding/globals.h"
#include "fonts/font_record.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The built-in family every device can fall back on.
constexpr char kFallbackFamily[] = "ZOL Monospace";
constexpr int32_t kFallbackFamilyLength = 13;

// Message numbers (of kMessageComponent) of the opening's font set-up.
constexpr int32_t kMessageFontSubstituted = 306;
constexpr int32_t kMessageNoFont = 307;

// Sets up a record whose request and `size` are known: resolves the
// request (its `actual` descriptor), opens the face from the document's
// engine, decides whether it may be embedded, sets its character size for
// the device (at the glyph outline factor while glyphs are embedded), fills
// the SVG family name (" Font" and the document's next font number after
// the face's family for an embeddable face while font embedding is on),
// makes the glyph cache, copies the size metrics and measures the average
// width. 0, or the first failing step's status (the record keeps what was
// set before it).
int32_t svg_getfm(zolhost::DeviceRecord* device, zolhost::SvgFontRecord* record);

// The resolution embedded glyphs' outlines are captured at: the Glyph
// Outline Factor as read, or below 1 (0 when unset) the value settings.def
// gives the setting for both.
inline int32_t outline_resolution(const SvgWriter* W) {
  using zolhost::Setting;
  static_assert(zolhost::unset_number(Setting::GlyphOutlineFactor) ==
                    zolhost::otherwise_number(Setting::GlyphOutlineFactor),
                "a factor below 1 and none are both kept as read: they must read the same");
  const int32_t factor = W->fonts.glyph_outline_factor;
  return factor >= zolhost::setting_row(Setting::GlyphOutlineFactor).low
             ? factor
             : static_cast<int32_t>(zolhost::otherwise_number(Setting::GlyphOutlineFactor));
}

// The average character width of a record: the width of the sample text
// ("CORE\PRINTING\FREETYPE" "AvgCharString", else "(/hAg" and a NUL; an
// empty value counts as absent) divided by its number of bytes. The status
// of the measurement.
int32_t yugpgetavgwidth(zolhost::DeviceRecord* device, zolhost::SvgFontRecord* record, int32_t* average);

// The extent of `length` bytes of host text (16-bit codes for a record of
// character set 42) in a record (null: the default font record); what the
// text-extent entry answers (there described).
int32_t svg_text_extent(zolhost::DeviceRecord* device, zolhost::SvgFontRecord* font, const uint8_t* text, int32_t length,
                        zolhost::TextExtent* extent);

// The font half of the document's opening, after the default font record
// has its request (and the control block is the device record's `dcb`):
// opens the font engine (with the device's font transcoder), sets up the
// default record's face; when that fails, falls back to "ZOL Monospace"
// (message 306 naming both unless `query_only`; message 307 and the
// status when that fails too); then the record keeps its resolved typeface,
// becomes permanent (`use_count` -1) and gives the control block its
// ascent, descent and largest advance. 0, kOutOfMemory or the failing
// status; what was made stays for `svg_free_fonts`.
int32_t svg_setup_fonts(zolhost::DeviceRecord* device, SvgDCB* dcb, bool query_only);

// Releases every font record of the chain (names, glyph caches and
// outline copies), then the font engine, the device's font transcoder and
// its code buffer (`unicode_buffer`); clears `default_font`,
// `fonts.library` and the device's current font.
void svg_free_fonts(zolhost::DeviceRecord* device, SvgDCB* dcb);

}  // namespace zolpdsvg
