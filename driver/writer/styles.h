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

#include <climits>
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

// The hatch reference of a fill value: "url(#" and the pattern's id (7
// characters): kinds -1..-5 r1..r5, -6..-10 l1..l5, -11..-15 x1..x5, any
// other value x1. The pattern writer names its definition with the same id
// (the reference from its sixth character on), the page number and the
// raised pattern counter, so the reference names the definition written
// last. A fill of -999 takes no pattern at all.
const char* hatch_reference(int32_t fill);
constexpr int32_t kHatchReferenceLength = 7;
constexpr int32_t kNoFill = -999;

// ------------------------------------------------ the declarations' parts

// The parts the two declaration writers write, through a run the caller
// holds open: for a writer that joins the declarations to the text around
// them in a run of its own. Inline, so that the run stays in the caller's
// registers.
namespace style_parts {

// The literals of the declarations.
inline constexpr RunPart stroke_tag = run_begin("stroke: ");
inline constexpr RunPart semicolon{"; "};
inline constexpr RunPart linecap{"stroke-linecap: "};
inline constexpr RunPart dasharray{"stroke-dasharray: "};
inline constexpr RunPart linejoin{"stroke-linejoin: "};
inline constexpr RunPart round_value{"round"};
inline constexpr RunPart square_value{"square"};
inline constexpr RunPart comma{", "};
inline constexpr RunPart bevel_value{"bevel"};
inline constexpr RunPart end_reference{")"};

// Declarations that always follow each other, joined (see RunPart): each
// literal of a joined text is a piece of its own.
inline constexpr uint8_t kWidthLengths[] = {2, 14};         // "; ", "stroke-width: "
inline constexpr uint8_t kNoFillLengths[] = {2, 6, 6};      // "; ", "fill: ", "none; "
inline constexpr uint8_t kFillLengths[] = {0, 6};           // the column at 0, "fill: "
inline constexpr uint8_t kStrokeLengths[] = {2, 8};         // "; ", "stroke: "
inline constexpr uint8_t kEvenOddLengths[] = {2, 11, 9};    // "; ", "fill-rule: ", "evenodd; "
inline constexpr uint8_t kOpacityLengths[] = {2, 11, 9, 14};  // the same, "fill-opacity: "
inline constexpr RunPart then_width = run_joined("; stroke-width: ", kWidthLengths);
inline constexpr RunPart then_no_fill = run_joined("; fill: none; ", kNoFillLengths);
inline constexpr RunPart fill_begin = run_joined("fill: ", kFillLengths, RunPart::kBegin);
inline constexpr RunPart then_stroke = run_joined("; stroke: ", kStrokeLengths);
inline constexpr RunPart then_evenodd = run_joined("; fill-rule: evenodd; ", kEvenOddLengths);
inline constexpr RunPart then_opacity = run_joined("; fill-rule: evenodd; fill-opacity: ", kOpacityLengths);

// The opacity that ends a translucent fill.
inline Piece opacity_value(int32_t fill) {
  switch (fill) {
    case 25: return ".25; ";
    case 50: return ".5; ";
    case 75: return ".75; ";
    default: return "1; ";
  }
}

// The length of a dash and of a gap of a dashed line: twice the line width
// (2 at width 1), held to the 32-bit range. The dashes grow with the width,
// so the caps of a wide line do not close the gaps.
inline int32_t dash_length(int32_t line_width) {
  const int64_t length = 2 * static_cast<int64_t>(line_width > 1 ? line_width : 1);
  return saturate32(length);
}

// The current colour without its semicolon.
inline Piece current_color(const SvgWriter* W) { return Piece{W->pen.color_value, 7}; }

}  // namespace style_parts

[[gnu::always_inline]] inline void stroke_parts(const SvgWriter* W, RunCursor& run) {
  using namespace style_parts;
  run.part(stroke_tag);
  run.part(current_color(W));
  run.part(then_width);
  run.part(run_integer(W->pen.line_width));
  if (W->element.polygon_outline == 0) {
    run.part(then_no_fill);
  } else {
    run.part(semicolon);
  }
  if (W->pen.line_cap == zolhost::kCapRound || W->pen.line_cap == zolhost::kCapSquare) {
    run.part(linecap);
    run.part(W->pen.line_cap == zolhost::kCapRound ? round_value : square_value);
    run.part(semicolon);
  }
  if (W->pen.line_style == zolhost::kLineDashed) {
    const int32_t dash = dash_length(W->pen.line_width);
    run.part(dasharray);
    run.part(run_integer(dash));
    run.part(comma);
    run.part(run_integer(dash));
    run.part(semicolon);
  }
  if (W->pen.line_join == zolhost::kJoinRound || W->pen.line_join == zolhost::kJoinBevel) {
    run.part(linejoin);
    run.part(W->pen.line_join == zolhost::kJoinRound ? round_value : bevel_value);
    run.part(semicolon);
  }
}

[[gnu::always_inline]] inline void fill_parts(const SvgWriter* W, RunCursor& run) {
  using namespace style_parts;
  const int32_t fill = W->element.fill;
  if (fill == 0 || fill == kNoFill) {
    stroke_parts(W, run);
    return;
  }
  // The column starts at 0.
  run.part(fill_begin);
  if (fill >= 2) {
    run.part(current_color(W));
    run.part(then_opacity);
    run.part(opacity_value(fill));
  } else if (fill == 1) {
    run.part(current_color(W));
    run.part(then_stroke);
    run.part(current_color(W));
    run.part(then_evenodd);
  } else {
    run.part(Piece{hatch_reference(fill), kHatchReferenceLength});
    run.part(run_integer(W->counters.page));
    run.part(run_integer(W->counters.pattern));
    run.part(end_reference);
  }
}

}  // namespace zolpdsvg
