// Font resolution: which registry typeface, attributes and font code serve
// a host font request.
//
// A request naming a typeface is looked up as a printer-resident font
// ("CORE\PRINTING\PRINTERS\<printer>\PRINTER SETUP\FONTS\<typeface>"),
// else through the font aliases ("CORE\PRINTING\ALIAS\FONTS\<group>", the
// driver's group first, then "FREETYPE"). A request without one goes
// through the printer's family table ("ADVANCED\FONT FAMILIES"): its face
// name, else its standard family ("Times" ... "Dingbats", anything else
// "Courier"), else "Courier". Indirect names ("<Body>") are resolved
// through the font-name key (fonts/font_names.h); an engine font's key
// name begins with "<" ("<ttf> DejaVu Sans") and lives under
// "CORE\PRINTING\FREETYPE\FONTS". The typeface's key then gives the
// resolved family ("ATTRIBUTES"), the weight and style closest to the
// request ("WEIGHTS", "STYLES"), the character set ("CHARACTER SETS") and
// the font code of the variant to open (fonts/font_codes.h).
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/fonts.h"
#include "registry/registry_access.h"

namespace zolpdsvg {

// A font alias group: the driver passes "SVG", the default font
// "FREETYPE".
using FontGroup = SubcategoryName;
extern const FontGroup kSvgFontGroup;       // "SVG"
extern const FontGroup kFreetypeFontGroup;  // "FREETYPE"

// What a resolution settles, besides the resolved descriptor. The caller
// fills `printer_name`; fields a run does not reach keep what the caller
// left in them.
struct FontResolution {
  CountedName printer_name;
  CountedName typeface;       // the typeface's key name
  CountedName font_code;      // the "CODE" sub-key of the variant
  CountedName charset_key;    // the chosen "CHARACTER SETS" sub-key
  SubcategoryName format;     // the typeface's "Format"; length 0 without one
};

// The character set of a typeface that lists none.
constexpr int32_t kNoCharset = 43;

// Resolves `request` for the printer `resolution->printer_name`.
// `resolved` becomes a copy of the request (its face name its own copy
// from the task's pool; its extra and typeface names untouched) with the
// face name, family, weight, style and character set the typeface offers;
// `resolution` receives the typeface, its format, the character-set key
// and the font code for the device `orientation`. Names longer than 256
// characters resolve to nothing. 0, or the registry's status when the
// family table, its entry and "Courier", the typeface key, its
// "ATTRIBUTES" or "CHARACTER SETS", or "CODE" cannot be had. Every key it
// opens it closes.
int32_t yugpgfd(zolhost::TaskEnvironment* env, const zolhost::FontDescriptor* request, zolhost::FontDescriptor* resolved,
                FontResolution* resolution, int32_t orientation, const FontGroup* group);

// A counted name of `length` bytes of `text` (held to 0..256).
void set_counted_name(CountedName* name, const char* text, int32_t length);

// Opens "CORE\PRINTING\PRINTERS\<printer>\<middle>" and, when `name` is
// given, its sub-key `name` (a name holding a backslash is refused), from
// the root; the whole path at most `room` characters.
int32_t open_printer_key(zolhost::TaskEnvironment* env, const CountedName& printer, const char* middle, const char* name,
                         int32_t name_length, int32_t room, zolhost::RegistryKey* key);

// Opens a typeface's key with `RegKeyOpen`: under
// "CORE\PRINTING\FREETYPE\FONTS" for an engine font, else under the
// printer's "PRINTER SETUP\FONTS", through the `group`'s aliases when no
// key has the name. 0 with the key open (the caller's), or the status.
int32_t open_typeface_key(zolhost::TaskEnvironment* env, const CountedName& printer, const char* name, int32_t length,
                          bool engine_font, const FontGroup* group, zolhost::RegistryKey* key);

// Normalises a name into `out` (256 bytes): runs of blanks squeezed to one,
// leading and trailing blanks dropped. A negative length means up to the
// NUL. Returns the normalised length, or -1 when it does not fit.
int32_t StripBlanks(const char* name, int32_t length, char* out);

// Opens the sub-key `path` of `parent` and stores in `*out` the integer
// value closest to `target` (the first of equal distances wins); `*out`
// keeps its value when the key has none. The status of the last read.
int32_t yugpgetfattr(zolhost::TaskEnvironment* env, zolhost::RegistryKey parent, const char* path, int32_t length, int32_t target,
                     int32_t* out);

// The typeface of a standard family under an open family table: its
// entry, else "Courier"'s; an indirect entry resolved and given the engine
// prefix "<ttf> ". `*out_length` holds the room of `out` on entry and the
// length on return. The status of the look-up.
int32_t GetFontName(zolhost::TaskEnvironment* env, zolhost::RegistryKey table, int32_t family, char* out, int16_t* out_length);

}  // namespace zolpdsvg
