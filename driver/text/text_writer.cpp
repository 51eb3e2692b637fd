// The rotation group, the text elements and the characters of one text call.
#include "text/text_writer.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "fonts/glyph_cache.h"
#include "fonts/text_style.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The literals of the text markup.
constexpr Piece group_tag{"<g"};
constexpr Piece transform{" transform=\""};
constexpr Piece rotate{"rotate("};
constexpr Piece comma{","};
constexpr Piece end_trans{")"};
constexpr Piece dquote{"\""};
constexpr Piece rb{">"};
constexpr Piece x_tag{"x=\""};
constexpr Piece space{" "};
constexpr Piece y_tag{"y=\""};
constexpr Piece rot_glyph{" rotate=\""};
constexpr Piece style_tag{" style=\""};
constexpr Piece text_end{"</text>\r\n"};
constexpr Piece end_group{"</g>\r\n"};

// A whole-degree angle from an angle in degrees: truncated toward zero,
// held to the 32-bit range (a negated value must fit as well).
int32_t whole_degrees(double degrees) {
  const int32_t whole = truncate32(degrees);
  return whole < -INT32_MAX ? -INT32_MAX : whole;
}

uint16_t unit_at(const uint8_t* bytes, int32_t index) {
  uint16_t unit;
  std::memcpy(&unit, bytes + 2 * static_cast<int64_t>(index), sizeof unit);
  return unit;
}

bool high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The reference of a symbol font's byte: the character the face gives it
// (fonts/glyph_cache.h, symbol_character_of: U+F000 plus the byte, or the
// character of the face's own encoding), for TAB, LF, CR and 0x20-0xFF;
// other bytes write nothing.
void symbol_character(SvgWriter* W, const SvgFontRecord* font, uint32_t byte) {
  if (byte == 0x09 || byte == 0x0A || byte == 0x0D || (byte >= 0x20 && byte <= 0xFF))
    svg_xml_reference(W, symbol_character_of(font->glyph_cache, static_cast<uint8_t>(byte)));
}

// The reference of the 16-bit unit at `index` of `units`: a surrogate pair
// is one character, written at its first unit; a unit that is no XML
// character on its own writes nothing.
void unit_character(SvgWriter* W, const uint8_t* bytes, int32_t units, int32_t index) {
  const uint32_t u = unit_at(bytes, index);
  if (high_surrogate(u)) {
    if (index + 1 < units) {
      const uint32_t next = unit_at(bytes, index + 1);
      if (low_surrogate(next)) svg_xml_reference(W, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
    }
    return;
  }
  if (low_surrogate(u)) return;  // the second of a pair, or alone
  svg_xml_reference(W, u);
}

// The passes of the byte text: how many bytes the pass at `at` takes.
int32_t pass_length(const TextRun& run, int32_t at) {
  switch (run.mode) {
    case TextMode::kUtf8: return utf8_next(run.bytes + at, run.length - at).length;
    case TextMode::kSymbolBytes: return 1;
    case TextMode::kSymbolUnits:
    case TextMode::kUnits: return 2;
  }
  return 1;
}

// Writes the character of the pass at byte `at`.
void character(SvgWriter* W, const TextRun& run, int32_t at, int32_t taken) {
  switch (run.mode) {
    case TextMode::kUtf8:
      svg_xml_text(W, run.bytes + at, taken, XmlText::kCharacterData);
      break;
    case TextMode::kSymbolBytes:
      symbol_character(W, run.font, run.bytes[at]);
      break;
    case TextMode::kSymbolUnits: {
      // U+FFFD stands for a broken sequence of the host's UTF-8.
      const uint32_t unit = unit_at(run.bytes, at / 2);
      if (unit == kReplacementCharacter) svg_xml_reference(W, unit);
      else symbol_character(W, run.font, unit & 0xFF);
      break;
    }
    case TextMode::kUnits:
      unit_character(W, run.bytes, run.length / 2, at / 2);
      break;
  }
}

// The element head: the opening of every text element (a line of its own),
// ` x="X" y="Y"`, with ` rotate="R"` when turned, ` style="...">`.
void element_head(SvgWriter* W, const SvgFontRecord* font, int32_t x, int32_t y, bool turned, int32_t turn) {
  svg_text_open(W);
  svg_append(W, {space, x_tag});
  svg_coordinate(W, x);
  svg_append(W, {dquote, space, y_tag});
  svg_coordinate(W, y);
  svg_append(W, dquote);
  if (turned) {
    svg_append(W, rot_glyph);
    svg_append_number(W, turn);
    svg_continue(W, dquote);
  }
  svg_append(W, style_tag);
  svg_textstyle(W, font);
  svg_continue(W, dquote);
  svg_append(W, rb);
}

// The rotation group's line; returns the baseline angle in whole degrees.
int32_t open_rotation(SvgWriter* W, const TextRun& run) {
  const int32_t baseline = whole_degrees(static_cast<double>(run.font->actual.baseline_angle) / 64.0);
  svg_reset_column(W);
  svg_append(W, {group_tag, transform, rotate});
  svg_append_number(W, -baseline);
  svg_append(W, comma);
  svg_coordinate(W, run.x);
  svg_append(W, comma);
  svg_coordinate(W, run.y);
  svg_append(W, {end_trans, dquote, rb, kLineEnd});
  return baseline;
}

// One element per character, x moving by each glyph's advance.
int32_t turned_characters(SvgWriter* W, const TextRun& run, bool group, int32_t baseline) {
  SvgFontRecord* font = run.font;
  const double d = run.angle;
  // The flags, fixed for the call. Without a rotation group a quarter turn
  // advances before the head and three quarters after it; with a group
  // standing on a side or upside down, a quarter or three-quarter turn
  // also moves past the glyph's descent.
  bool after = run.advance_after;
  if (!group) {
    if (d == 90.0) after = false;
    else if (d == 270.0) after = true;
  }
  const bool descent_shift =
      group && (baseline == 90 || baseline == 180 || baseline == 270) && (d == 90.0 || d == 270.0);
  const int32_t turn = -whole_degrees(d);
  const double c = std::fabs(run.cosine);
  const double s = std::fabs(run.sine);

  int32_t status = 0;
  int64_t x = run.x;
  int32_t pass = 0;
  for (int32_t at = 0; at < run.length; ++pass) {
    const int32_t taken = pass_length(run, at);
    if (run.mode != TextMode::kUtf8 && taken > run.length - at) break;  // half a unit at the end
    int64_t advance = 0;
    int64_t descent = 0;
    if (pass < run.metric_count && font->glyph_cache != nullptr) {
      const uint16_t code = run.metric_codes[pass];
      GlyphNode* node = nullptr;
      const int32_t found = yugftcload(font->glyph_cache, code, &node, 0);
      if (found == 0 && node != nullptr) {
        const double v = code == 0x20 ? font->ascender * 0.9 : node->vert_extent;
        const double a = node->hori_advance * c + v * s + 0.5;
        advance = truncate32(a);
        descent = node->descent < 0 ? -static_cast<int64_t>(node->descent) : node->descent;
      } else if (status == 0) {
        status = found != 0 ? found : kFontEngine;
      }
    } else if (pass < run.metric_count && status == 0) {
      status = kFontEngine;  // a record without a glyph cache cannot measure
    }
    if (!after) x += advance;
    element_head(W, font, saturate32(x), run.y, true, turn);
    if (after) {
      x += advance;
      if (descent_shift) x += descent;
    }
    character(W, run, at, taken);
    svg_continue(W, text_end);
    at += taken;
  }
  return status;
}

}  // namespace

int32_t svg_text(SvgWriter* W, const TextRun& run) {
  const bool group = run.font->actual.baseline_angle != 0;
  const int32_t baseline = group ? open_rotation(W, run) : 0;
  int32_t status = 0;
  if (run.angle != 0.0) {
    status = turned_characters(W, run, group, baseline);
  } else {
    element_head(W, run.font, run.x, run.y, false, 0);
    if (run.mode == TextMode::kUtf8) {
      svg_xml_text(W, run.bytes, run.length, XmlText::kCharacterData);
    } else {
      for (int32_t at = 0; at + pass_length(run, at) <= run.length; at += pass_length(run, at))
        character(W, run, at, pass_length(run, at));
    }
    svg_continue(W, text_end);
  }
  if (group) svg_append(W, end_group);
  return status;
}

}  // namespace zolpdsvg
