// The hatch patterns: one `defs` block holding one `pattern` per hatched
// rectangle. Fifteen kinds in three families of five stroke widths: lines
// leaning one way (r1-r5), lines leaning the other way (l1-l5) and crossed
// diagonals (x1-x5); every other kind draws as x1.
//
// The tile is a square of the given side at the given origin, in user
// space (the rectangle writer gives the same side to every rectangle, so a
// wide bar and a narrow one are hatched alike); its one path is stroked in
// the current colour. The r and l kinds draw the tile's left and right
// edges and skew the tile by -45 or 45 degrees: the tile clips each edge's
// stroke to its inner half, and the halves of neighbouring tiles meet into
// one line of the whole width (the left edge alone showed half of it: code
// -5, a stroke of 15 on a tile of 24, inked a third of the area instead of
// five eighths). The x kinds draw both diagonals. The id is
// the kind's name, the page number and the pattern counter (raised first),
// as the fill style's reference names it.
// The block has seven lines:
//   <defs>
//   <pattern patternUnits="userSpaceOnUse"
//      x="X" y="Y"  width="S"  height="S"  viewBox="0 0 S S" 
//      id="r112" patternTransform="skewX(-45)">
//      <path d="M0 0 L0 S MS 0 LS S" stroke-width="3" stroke="#RRGGBB" />
//   </pattern>
//   </defs>
#include "draw/shape_writers.h"
#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

constexpr Piece def_tag{"<defs>\r\n"};
constexpr Piece patt_tag{"<pattern patternUnits=\"userSpaceOnUse\"\r\n"};
constexpr Piece x_tag{"   x=\""};
constexpr Piece y_tag{"y=\""};
constexpr Piece width_tag{" width=\""};
constexpr Piece height_tag{" height=\""};
constexpr Piece viewbox{" viewBox=\"0 0 "};
constexpr Piece path_tag{"   <path d=\"M0 0 L0 "};
constexpr Piece pathx_tag1{"   <path d=\"M0 0 L"};
constexpr Piece pathx_tag2{" M"};
constexpr Piece pathx_tag3{" 0 L0 "};
constexpr Piece path_tag2{" 0 L"};
constexpr Piece stroke_tag{"stroke=\""};
constexpr Piece blank{" "};
constexpr Piece dquote{"\" "};
constexpr Piece crlf{"\r\n"};
constexpr Piece end_patt{"</pattern>\r\n"};
constexpr Piece end_def{"</defs>\r\n"};
constexpr Piece empty_end{"/>\r\n"};
constexpr Piece id_tag{"   id=\""};
constexpr Piece end_start_tag{"\">\r\n"};

// One hatch kind: the piece that ends the pattern's start tag after its id
// and the stroke width of its path.
struct HatchKind {
  Piece start_tag_end;
  Piece stroke_width;
  bool crossed;  // both diagonals, no transform
};

constexpr Piece skew_right{"\" patternTransform=\"skewX(-45)\">\r\n"};
constexpr Piece skew_left{"\" patternTransform=\"skewX(45)\">\r\n"};

// The kinds -1 to -15, in that order.
constexpr HatchKind kKinds[] = {
    {skew_right, "stroke-width=\"3\" ", false},     {skew_right, "stroke-width=\"6\" ", false},
    {skew_right, "stroke-width=\"9\" ", false},     {skew_right, "stroke-width=\"12\" ", false},
    {skew_right, "stroke-width=\"15\" ", false},    {skew_left, "stroke-width=\"3\" ", false},
    {skew_left, "stroke-width=\"6\" ", false},      {skew_left, "stroke-width=\"9\" ", false},
    {skew_left, "stroke-width=\"12\" ", false},     {skew_left, "stroke-width=\"15\" ", false},
    {end_start_tag, "stroke-width=\"1\" ", true},   {end_start_tag, "stroke-width=\"2\" ", true},
    {end_start_tag, "stroke-width=\"3\" ", true},   {end_start_tag, "stroke-width=\"4\" ", true},
    {end_start_tag, "stroke-width=\"5\" ", true},
};
constexpr int32_t kKindCount = 15;
constexpr int32_t kDefaultKind = -11;  // x1

const HatchKind& hatch_kind(int32_t kind) {
  if (kind >= -kKindCount && kind <= -1) return kKinds[-kind - 1];
  return kKinds[-kDefaultKind - 1];
}

}  // namespace

void define_pattern(SvgWriter* W, int32_t kind, int32_t size, int32_t x, int32_t y) {
  // A tile needs a positive side: a smaller one would disable the fill or
  // make the document wrong.
  if (size < 1) size = 1;
  const HatchKind& k = hatch_kind(kind);
  svg_reset_column(W);
  W->counters.pattern += 1;
  svg_begin(W, def_tag);
  svg_append(W, {patt_tag, x_tag});
  svg_append_number(W, x);
  svg_append(W, {dquote, y_tag});
  svg_append_number(W, y);
  svg_append(W, {dquote, width_tag});
  svg_append_number(W, size);
  svg_append(W, {dquote, height_tag});
  svg_append_number(W, size);
  svg_append(W, {dquote, viewbox});
  svg_append_number(W, size);
  svg_append(W, blank);
  svg_append_number(W, size);
  svg_append(W, {dquote, crlf});

  svg_reset_column(W);
  // The id: "   id=\"", the kind's name (the reference's, after "url(#"),
  // the page number and the counter.
  svg_append(W, {id_tag, Piece{hatch_reference(kind) + 5, 2}});
  svg_append_number(W, W->counters.page);
  svg_append_number(W, W->counters.pattern);
  svg_append(W, k.start_tag_end);
  if (k.crossed) {
    svg_append(W, pathx_tag1);
    svg_append_number(W, size);
    svg_append(W, blank);
    svg_append_number(W, size);
    svg_append(W, pathx_tag2);
    svg_append_number(W, size);
    svg_append(W, pathx_tag3);
    svg_append_number(W, size);
  } else {
    svg_append(W, path_tag);
    svg_append_number(W, size);
    svg_append(W, pathx_tag2);
    svg_append_number(W, size);
    svg_append(W, path_tag2);
    svg_append_number(W, size);
    svg_append(W, blank);
    svg_append_number(W, size);
  }
  svg_append(W, {dquote, k.stroke_width});

  svg_begin(W, stroke_tag);
  svg_append(W, {Piece{W->pen.color_value, 7}, dquote, empty_end, end_patt, end_def});
}

}  // namespace zolpdsvg
