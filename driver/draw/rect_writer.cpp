// The rectangle writer: one complete `rect` element, with its hatch
// pattern defined just before it when its fill is a hatch kind.
#include <climits>

#include "draw/shape_parts.h"
#include "draw/shape_writers.h"
#include "writer/pending_element.h"
#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

// "<rect ", "x=\"", then for each later value "\" " and its name.
constexpr uint8_t kRectX[] = {6, 3};
constexpr uint8_t kQuoteY[] = {2, 3};
constexpr uint8_t kQuoteWidth[] = {2, 7};
constexpr uint8_t kQuoteHeight[] = {2, 8};
constexpr RunPart rect_x = run_joined("<rect x=\"", kRectX, RunPart::kBegin);
constexpr RunPart quote_y = run_joined("\" y=\"", kQuoteY);
constexpr RunPart quote_width = run_joined("\" width=\"", kQuoteWidth);
constexpr RunPart quote_height = run_joined("\" height=\"", kQuoteHeight);

// A corner and an extent along one axis, the extent made a length: a
// negative extent reaches back from the corner, so the corner moves by it.
// Both are held to the 32-bit range.
void normalise(int32_t* corner, int32_t* extent) {
  if (*extent >= 0) return;
  const int64_t moved = static_cast<int64_t>(*corner) + *extent;
  *corner = saturate32(moved);
  *extent = shape_length(*extent);
}

}  // namespace

void svg_rect(SvgWriter* W, int32_t x, int32_t y, int32_t w, int32_t h, int32_t fill) {
  // An element whose style attribute is still open ends first.
  if (W->element.style_open != 0) finish_plain(W);
  // Transparency: a rectangle that covers the page is the page's background
  // and is left out (the size as the host gave it decides).
  if (w >= W->settings.width - 1 && h >= W->settings.height - 1 && flag_on(W->settings.transparency)) return;
  normalise(&x, &w);
  normalise(&y, &h);
  if (fill < 0 && fill != kNoFill) define_pattern(W, fill, kHatchSpacing, x, y);
  W->element.fill = fill;
  RunCursor run(W);
  run.part(rect_x);
  run.part(run_coordinate(x));
  run.part(quote_y);
  run.part(run_coordinate(y));
  run.part(quote_width);
  run.part(run_coordinate(w));
  run.part(quote_height);
  run.part(run_coordinate(h));
  finish_fill(W, run);
  run.end();
}

}  // namespace zolpdsvg
