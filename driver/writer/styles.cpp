// The stroke and fill style declarations.
#include "writer/styles.h"

#include <climits>

#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

// The literals of the declarations.
constexpr Piece stroke_tag{"stroke: "};
constexpr Piece semicolon{"; "};
constexpr Piece linecap{"stroke-linecap: "};
constexpr Piece dasharray{"stroke-dasharray: "};
constexpr Piece linejoin{"stroke-linejoin: "};
constexpr Piece round_value{"round"};
constexpr Piece square_value{"square"};
constexpr Piece comma{", "};
constexpr Piece bevel_value{"bevel"};
constexpr Piece end_reference{")"};

// Declarations that always follow each other, joined (see RunPart): each
// literal of a joined text is a piece of its own.
constexpr uint8_t kWidthLengths[] = {2, 14};         // "; ", "stroke-width: "
constexpr uint8_t kNoFillLengths[] = {2, 6, 6};      // "; ", "fill: ", "none; "
constexpr uint8_t kFillLengths[] = {0, 6};           // the column at 0, "fill: "
constexpr uint8_t kStrokeLengths[] = {2, 8};         // "; ", "stroke: "
constexpr uint8_t kEvenOddLengths[] = {2, 11, 9};    // "; ", "fill-rule: ", "evenodd; "
constexpr uint8_t kOpacityLengths[] = {2, 11, 9, 14};  // the same, "fill-opacity: "
constexpr RunPart then_width = run_joined("; stroke-width: ", kWidthLengths);
constexpr RunPart then_no_fill = run_joined("; fill: none; ", kNoFillLengths);
constexpr RunPart fill_begin = run_joined("fill: ", kFillLengths, RunPart::kBegin);
constexpr RunPart then_stroke = run_joined("; stroke: ", kStrokeLengths);
constexpr RunPart then_evenodd = run_joined("; fill-rule: evenodd; ", kEvenOddLengths);
constexpr RunPart then_opacity = run_joined("; fill-rule: evenodd; fill-opacity: ", kOpacityLengths);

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

// The length of a dash and of a gap of a dashed line: twice the line width
// (2 at width 1), held to the 32-bit range. The dashes grow with the width,
// so the caps of a wide line do not close the gaps.
int32_t dash_length(int32_t line_width) {
  const int64_t length = 2 * static_cast<int64_t>(line_width > 1 ? line_width : 1);
  return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

// The current colour without its semicolon.
Piece current_color(const SvgWriter* W) { return Piece{W->pen.color_value, 7}; }

}  // namespace

const char* hatch_reference(int32_t fill) {
  if (fill <= -1 && fill >= -kHatchKinds) return kHatchReferences[-fill - 1];
  return kHatchReferences[10];
}

int32_t stroke_parts(const SvgWriter* W, RunPart* parts) {
  int32_t n = 0;
  auto add = [&](std::initializer_list<RunPart> more) {
    for (const RunPart& part : more) parts[n++] = part;
  };
  add({run_begin(stroke_tag), current_color(W), then_width, run_integer(W->pen.line_width)});
  if (W->element.polygon_outline == 0) {
    add({then_no_fill});
  } else {
    add({semicolon});
  }
  if (W->pen.line_cap == kCapRound) add({linecap, round_value, semicolon});
  if (W->pen.line_cap == kCapSquare) add({linecap, square_value, semicolon});
  if (W->pen.line_style == kLineDashed) {
    const int32_t dash = dash_length(W->pen.line_width);
    add({dasharray, run_integer(dash), comma, run_integer(dash), semicolon});
  }
  if (W->pen.line_join == kJoinRound) add({linejoin, round_value, semicolon});
  if (W->pen.line_join == kJoinBevel) add({linejoin, bevel_value, semicolon});
  return n;
}

int32_t fill_parts(const SvgWriter* W, RunPart* parts) {
  const int32_t fill = W->element.fill;
  if (fill == 0 || fill == kNoFill) return stroke_parts(W, parts);
  int32_t n = 0;
  auto add = [&](std::initializer_list<RunPart> more) {
    for (const RunPart& part : more) parts[n++] = part;
  };
  // The column starts at 0.
  if (fill >= 2) {
    add({fill_begin, current_color(W), then_opacity, opacity_value(fill)});
  } else if (fill == 1) {
    add({fill_begin, current_color(W), then_stroke, current_color(W), then_evenodd});
  } else {
    add({fill_begin, Piece{hatch_reference(fill), kHatchReferenceLength}, run_integer(W->counters.page),
         run_integer(W->counters.pattern), end_reference});
  }
  return n;
}

void svg_strokestyle(SvgWriter* W) {
  RunPart parts[kStyleParts];
  svg_append_run(W, parts, stroke_parts(W, parts));
  W->element.style_open = 1;
}

void svg_fillstyle(SvgWriter* W) {
  RunPart parts[kStyleParts];
  svg_append_run(W, parts, fill_parts(W, parts));
  W->element.fill_pending = 0;
  W->element.style_open = 1;
}

}  // namespace zolpdsvg
