// The embedded SVG fonts: one font definition per font record whose glyph
// cache holds glyphs, made from the glyph outlines captured while text was
// measured (fonts/font_record.h: `GlyphOutline`).
//
// A definition, in the definitions block at the end of the document:
//
//   <font id="Font3" horiz-adv-x="3838" >
//      <font-face      font-family="DejaVu Sans Font3"
//    units-per-em="2048" ascent="1901" descent="483" >
//   <font-face-src><font-face-name name="DejaVu Sans Font3"/></font-face-src>
//      </font-face>
//   <missing-glyph><path d="M0 0v2384h1229v-2384h-1229" fill="none"/>
//   </missing-glyph>
//   <glyph unicode="&#65;" horiz-adv-x="1401" d="M16 0L..Z" />
//   ...
//   </font>
//
// Every number of a definition is in the face's own design units: the
// captured outlines (1/64 pixel at the size the embedding record was set
// to) are turned back by the face's scale at that size, so units-per-em,
// ascent, descent (a positive depth), the advances and the glyphs agree
// for every face and every Glyph Outline Factor. A face that is not
// scalable keeps the captured unit (units-per-em is its em in 1/64 pixel).
//
// Ids are "Font" and the record's number (a record that was never numbered
// takes the document's next font number, so no id repeats); a record's
// family name is written as an escaped attribute value. The `unicode` of a
// glyph is a decimal character reference to the character the document's
// text writes for it: the node's code; for a symbol family U+F000 plus the
// code's low byte (the references the text writes for symbol fonts,
// whatever character map the face has); for another family whose face has
// only the symbol character map the code's low byte. Codes that are no XML
// character give no glyph.
#pragma once

#include <cstdint>

#include "fonts/font_record.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes the SVG font definitions of the font chain from `first` on, inside
// the document's definitions block: records without a glyph cache or
// without a node that kept an outline write nothing. A glyph whose outline
// is malformed (see `svg_outline_sound`) is left out of its font with a log
// entry. Returns 0.
int32_t def_svgfonts(zolhost::TaskEnvironment* task, SvgWriter* W, zolhost::SvgFontRecord* first);

// How outline positions (1/64 pixel) become font units: one factor per axis.
struct OutlineScale {
  double x;
  double y;
};

// The status of an outline the path writer cannot follow.
constexpr int32_t kMalformedOutline = 1012;

// True when the path writer can follow the outline: every contour end lies
// within the points, every tag is 0 (conic control point), 1 (on the curve)
// or 2 (cubic control point), every cubic control point that begins a
// segment has its pair, and a contour that begins with a cubic control
// point ends on the curve.
bool svg_outline_sound(const GlyphOutline& outline);

// Writes the path data attribute of a glyph: `d="`, the outline as path
// data, `" `; nothing for an outline without points. Each contour opens
// with "M" at its first point on the curve (a contour that begins with a
// control point opens at its last point when that lies on the curve, else
// at the middle of its last and first conic points), runs with "L" to
// points on the curve, "Q" for each conic segment (the implied point
// between two conic control points as its end) and "C" for each cubic
// segment, and ends with "Z" (after "L" back to the start when the last
// segment ended elsewhere). A contour whose end lies before its first point
// is passed over. Coordinates are the positions times `scale`, rounded to
// whole units; y points up, as in every SVG font. Returns 0, or
// kMalformedOutline with nothing written.
int32_t gen_svg_glyph(SvgWriter* W, GlyphOutline outline, OutlineScale scale);

}  // namespace zolpdsvg
