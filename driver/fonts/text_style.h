// The style declarations of a text element, from its font record.
//
// The text entry writes an element's start up to " style=\"", calls
// `svg_textstyle` with the text's font record, then writes the closing quote
// and ">". The declarations come from the font record, so they live with
// the fonts; the stroke, fill and colour declarations of the other
// elements are writer/styles.h.
#pragma once

#include <cstdint>

#include "fonts/font_record.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The text declarations of a font: stroke and fill in the current colour,
// the font family (quoted, escaped for the attribute and the CSS string, and
// kept on one line with its quotes: the face's own family; for a font whose
// text is set in an SVG font of the document, `names_svg_font`, that font's
// family first, "'DejaVu Sans Font3', 'DejaVu Sans'"), the size in pixels at the writer's
// horizontal resolution, then weight (3 lighter, 9 bold, 11 bolder, other
// values but 4 normal) and style (2 italic, 3 oblique, other values but 1
// normal) when they are not normal. The column is not reset; no flag is set.
void svg_textstyle(SvgWriter* W, const zolhost::SvgFontRecord* font);

// A font family name made safe inside a single-quoted CSS string within a
// double-quoted attribute: "&", "<", ">" and "\"" become character entities,
// "'" and "\\" take a CSS backslash, control characters are dropped, and a
// broken UTF-8 sequence becomes U+FFFD (writer/xml_text.h). At most
// 256 bytes of the name are read; `out` needs kEscapedFamilyRoom bytes.
// Returns the escaped length.
constexpr int32_t kFamilyNameRoom = 256;
constexpr int32_t kEscapedFamilyRoom = 6 * kFamilyNameRoom;
int32_t escape_family_name(const char* name, int32_t length, char* out);

}  // namespace zolpdsvg
