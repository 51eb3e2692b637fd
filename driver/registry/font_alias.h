// The font engine's key names: a typeface as the key of an engine font under
// "CORE\PRINTING\FREETYPE\FONTS", its name behind a format code in angle
// brackets and a blank ("<ttf> DejaVu Sans").
#pragma once

#include <cstdint>

#include "registry/registry_access.h"

namespace zolpdsvg {

// One row of the format table: an engine driver name and its format code.
struct FontFormat {
  int16_t driver_length;
  char driver[9];
  char code[4];
};
extern const FontFormat yugftalias_format[9];

// Maps a typeface to the key of an engine font. A source that begins with
// "<" names such a key already (a blank is put after its closing ">" when
// none follows it; the source's own length grows by one, within its 256
// characters). Any other source is tried behind each format code in table
// order. 0 when a key of that name exists (its name in `destination`), else
// the registry's status with `destination` a copy of the source. The
// destination's text is followed by a NUL; a name holding a backslash is no
// key name.
int32_t yugftalias(zolhost::TaskEnvironment* task, CountedName* source, AliasName* destination);

}  // namespace zolpdsvg
