// The default font record of a new document: the first record of the font
// chain (`default_font` of the driver control block), standing for the
// printer's default font.
//
// Its request comes from the printer's default font settings
// (fonts/font_defaults.h, font group "FREETYPE"); when they cannot be had it
// asks for the built-in family "ZOL Monospace". The record also holds the
// typeface and family names (both the request's typeface name at this
// stage), the size and the typeface's format. The face, metrics and glyph
// cache come later, from the font set-up of the opening
// (fonts/font_setup.h: svg_setup_fonts), which also makes the record
// permanent (`use_count` -1).
#pragma once

#include <cstdint>

#include "fonts/font_record.h"
#include "registry/registry_access.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Makes the default font record of `dcb` from `env`'s pool and stores it in
// `default_font` (the only record of the chain; `use_count` 0). 0, or
// kOutOfMemory when the record cannot be had (`default_font` stays null).
// A failed default-font lookup is no failure: the record then asks for
// "ZOL Monospace", keeping what the lookup had already set (its size, for
// instance); when even that name cannot be copied the request has no
// typeface name and both record names are empty, unless the request has no
// face name either (then both are "ZOL Monospace").
int32_t InitializeFontList(zolhost::TaskEnvironment* env, SvgDCB* dcb, const CountedName* device_name);

// The default-font lookup into an existing record: the request (from the
// printer's settings, else the "ZOL Monospace" fall-back), the size and
// the format. Sets no environment and, when the lookup succeeds, no
// typeface or family name.
void GetDefaultFont(zolhost::SvgFontRecord* record, zolhost::TaskEnvironment* env, const CountedName* device_name);

}  // namespace zolpdsvg
