// The text style declarations.
#include "fonts/text_style.h"

#include <climits>

#include "writer/text_sink.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr Piece stroke_tag{"stroke: "};
constexpr Piece fill_tag{"fill: "};
constexpr Piece semicolon{"; "};
constexpr Piece family_tag{"font-family: '"};
constexpr Piece singlequote{"'"};
constexpr Piece next_family{"', '"};
constexpr Piece size_tag{"font-size: "};
constexpr Piece px{"px"};
constexpr Piece weight_tag{"font-weight: "};
constexpr Piece style_tag{"font-style: "};

// The value of a font-weight declaration (kWeightNormal writes none).
Piece weight_value(int32_t weight) {
  switch (weight) {
    case kWeightLighter: return "lighter; ";
    case kWeightBold: return "bold; ";
    case kWeightBolder: return "bolder; ";
    default: return "normal; ";
  }
}

// The value of a font-style declaration (kStyleRegular writes none).
Piece style_value(int32_t style) {
  switch (style) {
    case kStyleItalic: return "italic; ";
    case kStyleOblique: return "oblique; ";
    default: return "normal; ";
  }
}

// The current colour without its semicolon.
Piece current_color(const SvgWriter* W) { return Piece{W->pen.color_value, 7}; }

// The font size in pixels: decipoints at the horizontal resolution, rounded.
int32_t pixel_size(int32_t size, int32_t x_dpi) {
  return truncate32(size / 10.0 * x_dpi / 72.0 + 0.5);
}

}  // namespace

void svg_textstyle(SvgWriter* W, const SvgFontRecord* font) {
  svg_append(W, {stroke_tag, current_color(W), semicolon, fill_tag, current_color(W), semicolon});
  // The family list and its quotes form one unit of the column, so that no
  // line break falls between the quotes. A font set in an SVG font of the
  // document names that font, then its face's own family for viewers that
  // draw no SVG fonts.
  char family[kEscapedFamilyRoom];
  char face[kEscapedFamilyRoom];
  const int32_t face_length = font->face != nullptr
                                  ? escape_family_name(font->face_family, font->face_family_len, face)
                                  : escape_family_name(font->family_name, font->family_name_len, face);
  if (font->names_svg_font != 0) {
    const int32_t length = escape_family_name(font->family_name, font->family_name_len, family);
    svg_append_unit(W, {family_tag, Piece{family, length}, next_family, Piece{face, face_length}, singlequote});
  } else {
    svg_append_unit(W, {family_tag, Piece{face, face_length}, singlequote});
  }
  svg_append(W, {semicolon, size_tag});
  svg_append_number(W, pixel_size(font->size, W->settings.x_dpi));
  svg_append(W, {px, semicolon});
  if (font->actual.weight != kWeightNormal) svg_append(W, {weight_tag, weight_value(font->actual.weight)});
  if (font->actual.style != kStyleRegular) svg_append(W, {style_tag, style_value(font->actual.style)});
}

int32_t escape_family_name(const char* name, int32_t length, char* out) {
  if (length > kFamilyNameRoom) length = kFamilyNameRoom;
  int32_t n = 0;
  auto put = [&](Piece piece) {
    for (int32_t i = 0; i < piece.length; ++i) out[n++] = piece.text[i];
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  for (int32_t i = 0; i < length;) {
    const Utf8Char c = utf8_next(bytes + i, length - i);
    switch (c.code) {
      case '&': put("&amp;"); break;
      case '<': put("&lt;"); break;
      case '>': put("&gt;"); break;
      case '"': put("&quot;"); break;
      case '\'': put("\\'"); break;
      case '\\': put("\\\\"); break;
      default:
        if (!c.valid || c.code == 0xFFFE || c.code == 0xFFFF) {
          put("\xEF\xBF\xBD");
        } else if (c.code >= 0x20 && c.code != 0x7F) {
          for (int32_t k = 0; k < c.length; ++k) out[n++] = name[i + k];
        }
        break;
    }
    i += c.length;
  }
  return n;
}

}  // namespace zolpdsvg
