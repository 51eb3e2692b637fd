// The stroke, fill and text style declarations.
#include "writer/styles.h"

#include <climits>

#include "writer/sink_internal.h"
#include "writer/text_sink.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

namespace {

// The literals of the declarations.
constexpr Piece stroke_tag{"stroke: "};
constexpr Piece fill_tag{"fill: "};
constexpr Piece semicolon{"; "};
constexpr Piece stwidth{"stroke-width: "};
constexpr Piece linecap{"stroke-linecap: "};
constexpr Piece dasharray{"stroke-dasharray: "};
constexpr Piece linejoin{"stroke-linejoin: "};
constexpr Piece fill_none{"none; "};
constexpr Piece round_value{"round"};
constexpr Piece square_value{"square"};
constexpr Piece dash_value{"2, 2"};
constexpr Piece bevel_value{"bevel"};
constexpr Piece fill_rule{"fill-rule: "};
constexpr Piece evenodd{"evenodd; "};
constexpr Piece opacity{"fill-opacity: "};
constexpr Piece end_reference{")"};
constexpr Piece family_tag{"font-family: '"};
constexpr Piece singlequote{"'"};
constexpr Piece size_tag{"font-size: "};
constexpr Piece px{"px"};
constexpr Piece weight_tag{"font-weight: "};
constexpr Piece style_tag{"font-style: "};

// The hatch references of the fill values -1 to -15, in that order.
constexpr const char* kHatchReferences[] = {
    "url(#r1", "url(#r2", "url(#r3", "url(#r4", "url(#r5",  //  -1 ..  -5
    "url(#l1", "url(#l2", "url(#l3", "url(#l4", "url(#l5",  //  -6 .. -10
    "url(#x1", "url(#x2", "url(#x3", "url(#x4", "url(#x5",  // -11 .. -15
};
constexpr int32_t kHatchKinds = 15;

// The opacity that ends a translucent fill.
Piece opacity_value(int32_t fill) {
  switch (fill) {
    case 25: return ".25; ";
    case 50: return ".5; ";
    case 75: return ".75; ";
    default: return "1; ";
  }
}

// The value of a font-weight declaration (weight 4 writes none).
Piece weight_value(int32_t weight) {
  switch (weight) {
    case 3: return "lighter; ";
    case 9: return "bold; ";
    case 11: return "bolder; ";
    default: return "normal; ";
  }
}

// The value of a font-style declaration (style 1 writes none).
Piece style_value(int32_t style) {
  switch (style) {
    case 2: return "italic; ";
    case 3: return "oblique; ";
    default: return "normal; ";
  }
}

// The current colour without its semicolon.
Piece current_color(const SvgWriter* W) { return Piece{W->color_value, 7}; }

// The font size in pixels: decipoints at the horizontal resolution, rounded.
int32_t pixel_size(int32_t size, int32_t x_dpi) {
  const double pixels = size / 10.0 * x_dpi / 72.0 + 0.5;
  if (pixels >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (pixels <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(pixels);
}

}  // namespace

const char* hatch_reference(int32_t fill) {
  if (fill <= -1 && fill >= -kHatchKinds) return kHatchReferences[-fill - 1];
  return kHatchReferences[10];
}

void svg_strokestyle(SvgWriter* W) {
  svg_begin(W, stroke_tag);
  svg_append(W, {current_color(W), semicolon, stwidth});
  svg_integer(W, W->line_width);
  svg_append(W, semicolon);
  if (W->polygon_outline == 0) svg_append(W, {fill_tag, fill_none});
  if (W->line_cap == 2) svg_append(W, {linecap, round_value, semicolon});
  if (W->line_cap == 3) svg_append(W, {linecap, square_value, semicolon});
  if (W->line_style == 1) svg_append(W, {dasharray, dash_value, semicolon});
  if (W->line_join == 1) svg_append(W, {linejoin, round_value, semicolon});
  if (W->line_join == 2) svg_append(W, {linejoin, bevel_value, semicolon});
  W->style_open = 1;
}

void svg_fillstyle(SvgWriter* W) {
  W->column = 0;
  const int32_t fill = W->fill;
  if (fill >= 2) {
    svg_append(W, {fill_tag, current_color(W), semicolon, fill_rule, evenodd, opacity, opacity_value(fill)});
  } else if (fill == 0 || fill == kNoFill) {
    svg_strokestyle(W);
  } else if (fill == 1) {
    svg_append(W, {fill_tag, current_color(W), semicolon, stroke_tag, current_color(W), semicolon, fill_rule, evenodd});
  } else {
    svg_append(W, {fill_tag, Piece{hatch_reference(fill), kHatchReferenceLength}});
    svg_integer(W, W->page_count);
    svg_integer(W, W->pattern_counter);
    svg_append(W, end_reference);
  }
  W->fill_pending = 0;
  W->style_open = 1;
}

void svg_textstyle(SvgWriter* W, const SvgFontRecord* font) {
  svg_append(W, {stroke_tag, current_color(W), semicolon, fill_tag, current_color(W), semicolon});
  // The family and its quotes form one unit of the column, so that no line
  // break falls between the quotes.
  char family[kEscapedFamilyRoom];
  const int32_t length = escape_family_name(font->family_name, font->family_name_len, family);
  column_rule(W, family_tag.length + length + singlequote.length);
  svg_sink(W, family_tag.text, family_tag.length);
  svg_sink(W, family, length);
  svg_sink(W, singlequote.text, singlequote.length);
  svg_append(W, {semicolon, size_tag});
  svg_integer(W, pixel_size(font->size, W->x_dpi));
  svg_append(W, {px, semicolon});
  if (font->actual.weight != 4) svg_append(W, {weight_tag, weight_value(font->actual.weight)});
  if (font->actual.style != 1) svg_append(W, {style_tag, style_value(font->actual.style)});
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
