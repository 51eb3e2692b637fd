// The markup of one text call: the rotation group, the text element (one
// for the whole text, or one per character when the font turns its
// characters) and the characters themselves.
//
// What one call writes, by the font's resolved angles:
// - baseline angle not 0: first the group line
//   `<g transform="rotate(A,X,Y)">` CR LF (A the baseline angle in whole
//   degrees, truncated toward zero and negated), at the end `</g>` CR LF;
// - character angle 0: `<text x="X" y="Y" style="...">`, the characters,
//   `</text>` CR LF;
// - character angle not 0: per character `<text x="X" y="Y" rotate="R"
//   style="...">`, the character, `</text>` CR LF, where R is the character
//   angle in whole degrees, truncated and negated, and x moves by each
//   glyph's advance (see `svg_text`).
// X and Y are the host's values as given. The group line and every element
// head start the output column at 0 (no line end before them). No line end
// is ever written inside the characters, before the end tag that follows
// them, or inside an attribute value the text writes.
//
// The characters, by the text's mode:
// - UTF-8: escaped as XML character data (writer/xml_text.h);
// - symbol bytes and symbol units: each byte (or each unit's low byte) that
//   is TAB, LF, CR or 0x20-0xFF as a reference to the character the face
//   gives it (fonts/glyph_cache.h, symbol_character_of): U+F000 plus the
//   byte ("&#xf041;") on a face with the symbol character map, else the
//   character of the face's own encoding ("&#x03b1;" for 0x61 in the
//   standard symbol encoding); other bytes dropped; a unit U+FFFD (a broken
//   sequence of a UTF-8 host) as itself;
// - 16-bit units: each unit that is an XML character as a reference to it
//   ("&#x0041;"); a surrogate pair as one reference to its character; other
//   units (controls, lone surrogates, U+FFFE, U+FFFF) dropped.
#pragma once

#include <cstdint>

#include "fonts/font_record.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

// How the byte text holds its characters.
enum class TextMode {
  kUtf8,         // UTF-8
  kSymbolBytes,  // one byte a character, written as U+F000 + byte
  kSymbolUnits,  // 16-bit units (machine order) whose low bytes are written as U+F000 + byte
  kUnits,        // 16-bit units (machine order), written as they are
};

// One text call, as the text entry prepared it.
struct TextRun {
  SvgFontRecord* font;          // the current font record (style, angles, glyph cache)
  int32_t x, y;                 // the host's position
  const uint8_t* bytes;         // the byte text
  int32_t length;               // its bytes (the units modes use length / 2 units)
  TextMode mode;
  double angle;                 // the character angle in degrees; 0.0 for unturned text
  double cosine, sine;          // of -angle in radians (turned text only)
  bool advance_after;           // the first value of the advance-after flag (cosine < 0, angle not 180)
  const uint16_t* metric_codes; // one glyph code per character (turned text only)
  int32_t metric_count;         // codes at `metric_codes`
};

// Writes the text's markup. For turned characters each pass (one
// character of the byte text) measures its glyph with the pass's metric
// code: the advance n = trunc(hori_advance |cos| + V |sin| + 0.5), V the
// font's ascender x 0.9 for a blank (code 0x20) and the glyph's vertical
// extent otherwise, is added to x before the element's head, or after it
// (then with the magnitude of the glyph's descent as well when the
// descent-shift applies; see text_writer.cpp). A pass without a metric
// code, or whose glyph lookup fails, still writes its element, with no
// advance. Returns 0, or the first failing lookup's status.
int32_t svg_text(SvgWriter* W, const TextRun& run);

}  // namespace zolpdsvg
