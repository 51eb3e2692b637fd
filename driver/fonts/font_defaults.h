// The printer's default font: the typeface, weight, style, character set
// and size that the host's printing options give, else the printer's
// "DEFAULT SETTINGS" ("Font Typeface", "Font Weight", "Font Style", "Font
// Character Set", "Font Size" in points), else "Courier", "Normal",
// "Regular", "Western" and 12 points; the font description made from them
// and the typeface's registry attributes; a typeface's "Format"; and the
// "Font Embedding" keyword.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/option_numbers.h"
#include "fonts/font_resolution.h"
#include "host/fonts.h"
#include "registry/registry_access.h"

namespace zolpdsvg {

// The default font settings of `printer` (a counted name): four names and
// the size in decipoints, each from the first of these that gives it: the
// host's printing options (asked only when the host's current printer is
// this printer, none, or its "Default" standing for this printer), the
// "DEFAULT SETTINGS" of the host's current printer (of this one when the
// host names none or its "Default" names this one; none when "Default"
// names another), the built-in values. A typeface from the options or this
// printer's settings is replaced by its alias (the `group`'s, else
// "FREETYPE") unless it is a printer-resident font; a typeface whose key
// does not exist is not taken.
void yugpgetfontdefaults(zolhost::TaskEnvironment* task, const CountedName* printer, CountedName* typeface,
                         CountedName* weight, CountedName* style, CountedName* charset, int32_t* size,
                         const FontGroup* group);

// Fills a descriptor from the printer's default font: `size`, the
// `typeface_name` and `face_name` (copies of the typeface as the settings
// name it, from the task's pool; the descriptor's previous names are not
// released), and from the typeface's key (an indirect name resolved)
// `family`, `width`, `attributes` ("Spacing"), `weight` (the weight name's
// value, else 4), `style` (else 1) and `charset_id` (the character set's
// "ID", else 1). 0; kOutOfMemory (no names); or the status of the typeface
// key or its "ATTRIBUTES" that cannot be opened (names and size already
// set).
int32_t yugpdefaultfontinfo(zolhost::TaskEnvironment* task, const CountedName* printer, zolhost::FontDescriptor* descriptor,
                            const FontGroup* group);

// The typeface's ATTRIBUTES "Format" (at most 32 characters) into
// `format`, empty when it has none. The status of the last registry step.
int32_t yugpgetformat(zolhost::TaskEnvironment* task, const CountedName* printer, const char* typeface,
                      const FontGroup* group, SubcategoryName* format);

// Reads a text value (at most 256 bytes) into a counted name; an absent
// value leaves it unchanged.
void GetRegCharValue(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, const char* name, int32_t name_length,
                     CountedName* value);

// The "Font Embedding" keyword: "NEVER" 0, "ALWAYS" 1, "OPTION" the
// host's numbered option 4484 (1 when it cannot be read or is 1); a word of
// no row counts as the setting's otherwise word (settings.def: "NEVER"). Abbreviations select the first keyword they begin; the
// keyword is upper-cased in place.
int16_t yugpfontembed(zolhost::TaskEnvironment* task, char* keyword, int32_t length);

// 1 when the typeface's key exists (a name beginning with "<": the engine
// font key "CORE\PRINTING\FREETYPE"; any other: the printer's "PRINTER
// SETUP\FONTS" key of that name), else 0.
int32_t VerifyTypeface(zolhost::TaskEnvironment* task, const CountedName* printer, const CountedName* typeface);

// Copies `source` into `target` with a face name of its own, hands the
// source's typeface name over to the target (the source keeps none) and
// puts that name's first 7 characters into `name`. 0 or kOutOfMemory.
int32_t yugpusedefaultfont(zolhost::TaskEnvironment* task, zolhost::FontDescriptor* source, zolhost::FontDescriptor* target, CountedName* name);

// The host option that decides an "OPTION" font embedding.
using zolhost::kOptionFontEmbedding;

}  // namespace zolpdsvg
