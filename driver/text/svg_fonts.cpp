// The embedded SVG fonts: the font definitions at the end of the document
// and the path data of their glyphs.
#include "text/svg_fonts.h"

#include <cmath>
#include <cstdlib>

#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "fonts/glyph_cache.h"
#include "writer/text_sink.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

[[maybe_unused]] constexpr int kConic = 0;  // tags of the outline's points (two low bits)
constexpr int kOn = 1;
constexpr int kCubic = 2;

constexpr int32_t kFamilyRoom = 256;
// The character whose glyph's advance gives the missing glyph its width.
constexpr uint16_t kMissingGlyphCode = 127;

// A number of font units: the value rounded to the nearest whole unit,
// held to the 32-bit range.
int32_t whole(double value) {
  return truncate32(std::round(value));
}

int32_t magnitude(int32_t value) { return value == INT32_MIN ? INT32_MAX : std::abs(value); }

// The decimal text of an integer.
struct Digits {
  char text[12];
  int32_t length;
  explicit Digits(int32_t value) : length(wzcichr(value, text)) {}
  Piece piece() const { return Piece{text, length}; }
};

// ------------------------------------------------------------ path data

struct Point {
  double x;
  double y;
};

Point middle(Point a, Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// One pass over an outline. Without a writer it only decides whether the
// outline can be followed; with one it writes the path data (an outline
// that passed the check first).
class OutlineWalk {
 public:
  OutlineWalk(SvgWriter* W, const GlyphOutline& outline, OutlineScale scale) : W_(W), o_(outline), scale_(scale) {}

  bool run() {
    if (o_.n_points <= 0) return true;
    if (o_.points == nullptr || o_.tags == nullptr || (o_.n_contours > 0 && o_.contours == nullptr)) return false;
    int32_t first = 0;
    for (int32_t k = 0; k < o_.n_contours; ++k) {
      const int32_t last = o_.contours[k];
      if (last < 0 || last >= o_.n_points) return false;
      if (last < first) continue;  // a contour that ends before it begins is passed over
      if (!contour(first, last)) return false;
      first = last + 1;
    }
    return true;
  }

 private:
  Point at(int32_t i) const {
    return {static_cast<double>(o_.points[i][0]) * scale_.x, static_cast<double>(o_.points[i][1]) * scale_.y};
  }
  int tag(int32_t i) const { return o_.tags[i] & 0xFF; }

  void piece(Piece p) {
    if (W_ != nullptr) svg_append(W_, p);
  }
  void point(Point p) {
    if (W_ == nullptr) return;
    svg_coordinate(W_, whole(p.x));
    svg_append(W_, " ");
    svg_coordinate(W_, whole(p.y));
  }

  // One contour, points first..last.
  bool contour(int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; ++i)
      if (tag(i) > kCubic) return false;
    // Where the contour opens: its first point on the curve. One that
    // begins with a control point opens at its last point when that is on
    // the curve (which is then the contour's end), else between its last
    // and first conic control points.
    Point start{};
    int32_t i = first;
    int32_t limit = last;
    if (tag(first) == kOn) {
      start = at(first);
      i = first + 1;
    } else if (tag(last) == kOn) {
      start = at(last);
      limit = last - 1;
    } else if (tag(first) == kCubic) {
      return false;
    } else {
      start = middle(at(last), at(first));
    }
    piece("M");
    point(start);
    while (i <= limit) {
      const int t = tag(i);
      if (t == kOn) {
        piece("L");
        point(at(i));
        ++i;
        continue;
      }
      if (t == kCubic) {
        // Two cubic control points, then the segment's end, whatever its
        // tag (the start when the contour ends with the pair).
        if (i + 1 > limit || tag(i + 1) != kCubic) return false;
        piece("C");
        point(at(i));
        piece(" ");
        point(at(i + 1));
        piece(" ");
        i += 2;
        if (i > limit) {
          point(start);
          piece("Z");
          return true;
        }
        point(at(i));
        ++i;
        continue;
      }
      // A run of conic control points (any point off the curve counts as
      // one): a quadratic segment to each next point on the curve, or to
      // the point implied between two control points.
      Point control = at(i);
      for (;;) {
        piece("Q");
        point(control);
        piece(" ");
        if (i >= limit) {
          point(start);
          piece("Z");
          return true;
        }
        ++i;
        const Point next = at(i);
        if (tag(i) == kOn) {
          point(next);
          piece(" ");
          ++i;
          break;
        }
        point(middle(control, next));
        piece(" ");
        control = next;
      }
    }
    piece("L");
    point(start);
    piece("Z");
    return true;
  }

  SvgWriter* W_;
  const GlyphOutline& o_;
  OutlineScale scale_;
};

// ------------------------------------------------------------ font units

// What a font definition's numbers are made from.
struct FontUnits {
  OutlineScale scale;     // font units per 1/64 pixel of the captured outlines
  int32_t units_per_em;
  int32_t ascent;         // above the baseline
  int32_t descent;        // below it, positive
  int32_t max_advance;
};

// The face's design units, read back through its scale at the size the
// record's face was set to (the size its outlines were captured at, which
// its glyph cache keeps: the face itself may be set to another font's).
FontUnits font_units(const SvgFontRecord* R) {
  FT_Face face = R->face;
  const FT_Size_Metrics* m = face != nullptr && R->glyph_cache != nullptr ? &R->glyph_cache->size_metrics : nullptr;
  if (face != nullptr && FT_IS_SCALABLE(face) && face->units_per_EM > 0 && m != nullptr && m->x_scale > 0 &&
      m->y_scale > 0) {
    return {{65536.0 / static_cast<double>(m->x_scale), 65536.0 / static_cast<double>(m->y_scale)},
            face->units_per_EM, face->ascender, -face->descender, face->max_advance_width};
  }
  // No scale to read back: the captured unit stays.
  FontUnits u{{1.0, 1.0}, 2048, 0, 0, 0};
  if (m != nullptr) {
    if (m->y_ppem > 0) u.units_per_em = m->y_ppem * 64;
    u.ascent = whole(static_cast<double>(m->ascender));
    u.descent = whole(-static_cast<double>(m->descender));
    u.max_advance = whole(static_cast<double>(m->max_advance));
  }
  return u;
}

// ------------------------------------------------------------ the pieces

Piece weight_value(int32_t weight) {
  switch (weight) {
    case 3: return "\"lighter\"";
    case 9: return "\"bold\"";
    case 11: return "\"bolder\"";
    default: return "\"normal\"";
  }
}

Piece style_value(int32_t style) {
  switch (style) {
    case 2: return "\"italic\"";
    case 3: return "\"oblique\"";
    default: return "\"normal\"";
  }
}

// A line ends; the next piece begins the next line.
void line_end(SvgWriter* W) {
  svg_continue(W, "\r\n");
  svg_reset_column(W);
}

int32_t family_length(const SvgFontRecord* R) {
  return R->family_name_len < 0 ? 0 : (R->family_name_len > kFamilyRoom ? kFamilyRoom : R->family_name_len);
}

// The font's start tag and its face.
void open_font(SvgWriter* W, const SvgFontRecord* R, const FontUnits& u, int32_t id) {
  char name[16] = {'F', 'o', 'n', 't'};
  const int32_t name_length = 4 + wzcichr(id, name + 4);
  svg_begin(W, "<font id=\"");
  svg_append(W, Piece{name, name_length});
  svg_append(W, "\" ");
  svg_append_unit(W, {"horiz-adv-x=\"", Digits(u.max_advance).piece(), "\" "});
  svg_append(W, ">\r\n");
  svg_begin(W, "   <font-face ");
  svg_xml_attribute(W, "     font-family=\"", R->family_name, family_length(R));
  line_end(W);
  if (R->actual.weight != 4) svg_append_unit(W, {"    font-weight=", weight_value(R->actual.weight)});
  if (R->actual.style != 1) svg_append_unit(W, {" font-style=", style_value(R->actual.style)});
  svg_append_unit(W, {" units-per-em=\"", Digits(u.units_per_em).piece(), "\" "});
  svg_append_unit(W, {"ascent=\"", Digits(u.ascent).piece(), "\" "});
  svg_append_unit(W, {"descent=\"", Digits(u.descent).piece(), "\" "});
  svg_append(W, ">\r\n");
  // The face's source names the font itself, as the document types ask.
  svg_begin(W, "<font-face-src>");
  svg_xml_attribute(W, "<font-face-name name=\"", R->family_name, family_length(R));
  svg_append(W, {"/>", "</font-face-src>\r\n"});
  svg_begin(W, "   </font-face>\r\n");
}

// The missing glyph: an empty box as wide as the glyph of code 127 (the
// font's largest advance when that cannot be had) and as high as the font.
void missing_glyph(SvgWriter* W, const SvgFontRecord* R, const FontUnits& u) {
  int32_t width = magnitude(u.max_advance);
  GlyphNode* node = nullptr;
  const int32_t loaded = yugftcload(R->glyph_cache, kMissingGlyphCode, &node, 0);
  if (loaded == 0 && node != nullptr)
    width = magnitude(whole(static_cast<double>(node->advance) * 64.0 * u.scale.x));
  // Without the memory for the glyph the width would be another one: the
  // document fails instead.
  if (loaded == kOutOfMemory && W->outcome.stored == 0) W->outcome.stored = kOutOfMemory;
  const int64_t sum = static_cast<int64_t>(magnitude(u.ascent)) + magnitude(u.descent);
  const int32_t height = saturate32(sum);
  svg_begin(W, "<missing-glyph><path d=\"M0 0v");
  svg_coordinate(W, height);
  svg_append(W, "h");
  svg_coordinate(W, width);
  svg_append(W, "v");
  svg_coordinate(W, -height);
  svg_append(W, "h");
  svg_coordinate(W, -width);
  svg_continue(W, "\" fill=\"none\"/>\r\n");
  svg_begin(W, "</missing-glyph>\r\n");
}

// The character the document's text writes for the glyph of a node; false
// when it writes none (no XML character).
bool glyph_character(const SvgFontRecord* R, const GlyphNode* N, uint32_t* character) {
  const int64_t code = N->code;
  const bool symbol_code = (code & ~int64_t{0xFF}) == kSymbolCharacters;
  if (symbol_family(R->family_class)) {
    // Symbol text writes each byte as the character its face gives it
    // (fonts/glyph_cache.h, symbol_character_of), which the node was
    // looked up as: U+F000 plus the byte, or the character of the face's
    // own encoding. A node of a bare byte (a cache without either rule)
    // stands for U+F000 plus the byte as well.
    if ((code >= 0 && code <= 0xFF) || symbol_code) {
      const auto byte = static_cast<uint32_t>(code & 0xFF);
      if (!xml_char(byte)) return false;
      *character = kSymbolCharacters | byte;
      return true;
    }
    if (code > 0x10FFFF || !xml_char(static_cast<uint32_t>(code))) return false;
    *character = static_cast<uint32_t>(code);
    return true;
  }
  if (R->glyph_cache->encoding == kSymbolEncoding && symbol_code) {
    // The symbol character map was asked for the character plus U+F000.
    const auto byte = static_cast<uint32_t>(code & 0xFF);
    if (!xml_char(byte)) return false;
    *character = byte;
    return true;
  }
  if (code < 0 || code > 0x10FFFF || !xml_char(static_cast<uint32_t>(code))) return false;
  *character = static_cast<uint32_t>(code);
  return true;
}

// The glyph element of a node that kept an outline.
void glyph(SvgWriter* W, const SvgFontRecord* R, const GlyphNode* N, const FontUnits& u) {
  const GlyphOutline* outline = static_cast<const EmbeddedGlyph*>(N->user_data)->outline;
  if (outline == nullptr) return;
  uint32_t character = 0;
  if (!glyph_character(R, N, &character)) return;
  if (!svg_outline_sound(*outline)) {
    xpslog("WARNING: The outline of the glyph of character %i in the SVG font %t is malformed; "
           "the glyph is left out.",
           static_cast<int32_t>(N->code), family_length(R), static_cast<const char*>(R->family_name));
    return;
  }
  // The advance as the engine computed it before hinting (16.16 pixels),
  // else the node's whole pixels.
  const double advance = outline->advance != 0 ? static_cast<double>(outline->advance) / 1024.0
                                               : static_cast<double>(N->hori_advance) * 64.0;
  char reference[16] = {'&', '#'};
  int32_t n = 2 + wzcichr(static_cast<int32_t>(character), reference + 2);
  reference[n++] = ';';
  svg_begin(W, "<glyph unicode=\"");
  svg_append(W, Piece{reference, n});
  svg_append(W, "\" ");
  svg_append_unit(W, {"horiz-adv-x=\"", Digits(whole(advance * u.scale.x)).piece(), "\" "});
  gen_svg_glyph(W, *outline, u.scale);
  svg_append(W, "/>\r\n");
}

}  // namespace

bool svg_outline_sound(const GlyphOutline& outline) { return OutlineWalk(nullptr, outline, {1.0, 1.0}).run(); }

int32_t gen_svg_glyph(SvgWriter* W, GlyphOutline outline, OutlineScale scale) {
  if (!OutlineWalk(nullptr, outline, scale).run()) return kMalformedOutline;
  if (outline.n_points <= 0) return 0;
  svg_begin(W, "d=\"");
  OutlineWalk(W, outline, scale).run();
  svg_continue(W, "\" ");
  return 0;
}

int32_t def_svgfonts(TaskEnvironment* /*task*/, SvgWriter* W, SvgFontRecord* first) {
  for (SvgFontRecord* R = first; R != nullptr; R = R->next) {
    if (R->glyph_cache == nullptr) continue;
    bool open = false;
    FontUnits units{};
    for (GlyphNode* N = R->glyph_cache->first_node; N != nullptr; N = N->next) {
      if (N->user_data == nullptr) continue;
      if (!open) {
        units = font_units(R);
        // A record that was never numbered takes the next number, so that
        // no two fonts share an id.
        open_font(W, R, units, R->font_number != 0 ? R->font_number : ++W->counters.font);
        missing_glyph(W, R, units);
        open = true;
      }
      glyph(W, R, N, units);
    }
    if (open) svg_begin(W, "</font>\r\n");
  }
  return 0;
}

}  // namespace zolpdsvg
