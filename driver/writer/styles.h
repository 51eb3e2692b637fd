// The current colour and the stroke and fill declarations of the
// document's elements (a text element's are fonts/text_style.h).
//
// An element writer writes the quote that ends its last attribute and
// " style=\"", then calls the stroke, fill or text style, which write CSS
// declarations only (each ends with "; " or, for a hatch reference, ")")
// and set `style_open`; whoever finishes the element writes the closing
// quote and "/>" with CR LF when `style_open` is set, and clears it.
// Colours are the first 7 characters of the writer's `color_value`.
#pragma once

#include <cstdint>

#include "writer/svg_dcb.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

// Makes the colour with this handle current. When its colour text differs
// from the current one (a new handle, or the current colour modified since),
// an element whose style is not written yet (an open path, or a filled
// element waiting for its fill) is first finished in the colour still
// current: "\"", " style=\"", the stroke or fill declarations, "\"" and
// "/>\r\n"; an open polygon element, whose style is written, stays open.
// Then the colour text and handle are taken. A handle without a record
// leaves the current colour as it was (after finishing such an element).
// The text is the record's first 8 value characters as they stand: the
// colour list makes every record's text a sound colour once, when it forms
// it. Calling it again for the current handle after the colour's record
// has changed (a modified colour) brings the new text in the same way.
void svg_color(SvgWriter* W, int64_t handle);

// The stroke declarations: "stroke: " (the column becomes 8, no line break
// before it), the colour, the width, "fill: none; " unless a polygon's
// outline joins its own element, then line cap (kCapRound, kCapSquare),
// dash (kLineDashed: dashes and gaps of twice the line width each, "2, 2"
// at width 1, so that round or square caps leave gaps) and line join
// (kJoinRound, kJoinBevel) when asked for. Sets `style_open`.
void svg_strokestyle(SvgWriter* W);

// The fill declarations of the writer's `fill` value, the column starting
// at 0: 1 solid with an outline in the same colour; 25, 50, 75 the colour at
// that opacity, any other value of 2 or more opaque; 0 (outline only) and
// -999 (no fill) the stroke declarations; other negative values a hatch
// pattern reference "fill: url(#<id><page><counter>)". Clears
// `fill_pending` and sets `style_open`.
void svg_fillstyle(SvgWriter* W);

// The parts the two declaration writers write, as one run each: into
// `parts` (room for kStyleParts), returning their count. For a writer that
// joins the declarations to the text around them in a run of its own.
constexpr int32_t kStyleParts = 20;
int32_t stroke_parts(const SvgWriter* W, RunPart* parts);
int32_t fill_parts(const SvgWriter* W, RunPart* parts);

// The hatch reference of a fill value: "url(#" and the pattern's id (7
// characters): kinds -1..-5 r1..r5, -6..-10 l1..l5, -11..-15 x1..x5, any
// other value x1. The pattern writer names its definition with the same id
// (the reference from its sixth character on), the page number and the
// raised pattern counter, so the reference names the definition written
// last. A fill of -999 takes no pattern at all.
const char* hatch_reference(int32_t fill);
constexpr int32_t kHatchReferenceLength = 7;
constexpr int32_t kNoFill = -999;

}  // namespace zolpdsvg
