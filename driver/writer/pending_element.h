// The pending element and the open aggregate group: what one drawing call
// leaves open for the next, and the one step that finishes it.
//
// State (fields of the writer's `element` part, PendingElement in
// writer/svg_dcb.h; all 16-bit flags "on" when 1 unless said otherwise):
// - `path_open`: a `path` element is open and its style is still to be
//   written (runs of dots, moves, draws and lines, open arcs, dot, line and
//   polyline aggregates, pie paths); `path_data_open` goes with it while the
//   path takes more data.
// - `fill_pending`: the open element waits for its fill declarations (a pie).
// - `open` with `style_open` (not 0): an element whose style is
//   written and whose closing quote and "/>" are still to come (a polygon).
// - `group_open` (not 0) with `translate_x`, `translate_y`: an aggregate's
//   group `<g transform="translate(x,y)">` is open.
//
// The close-pending step finishes that state; its branches are tried in
// this order and at most one of the first three runs:
// 1. stroke branch (`path_open` 1): "\"", " style=\"", the stroke
//    declarations, "\"", "/>\r\n"; clears `style_open`, `path_open`,
//    `open`, `path_data_open`;
// 2. fill branch (`fill_pending` 1): "\"", " style=\"", the fill
//    declarations (which clear `fill_pending`), "\"", "/>\r\n"; clears
//    `style_open` and `open`;
// 3. last branch (`open` 1 and `style_open` not 0): "\"", "/>\r\n";
//    clears `style_open` and `open`;
// 4. group step (`group_open` not 0): "</g>\r\n"; clears `group_open`,
//    `translate_x`, `translate_y`.
// Every piece passes the column rule; the step never sets the column itself
// (the declarations writers do).
//
// Which parts run is the caller's form (below). Callers:
// - kUngated: shape entries, text and image entries, the end of a page and
//   of the document;
// - kGated: as the path entries' own step is specified (only after a
//   polygon); kBeforePath is the form they should use, so that a primitive
//   never lands in an unfinished element or an aggregate's translated group;
// - kBeforeStyleChange: the line style setter and the colour writer, so that
//   the element drawn before keeps its old attributes (a polygon stays open
//   for its outline, the group stays open);
// - kElementOnly: the polygon that leaves its aggregate group (no group
//   step);
// - kBeforeShape: the shape writers' finishing step before an element of
//   their own (no group step).
#pragma once

#include <cstdint>

#include "writer/svg_dcb.h"
#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

enum class PendingForm {
  kUngated,            // branches 1-3, then the group step
  kGated,              // all of kUngated, only while `open` is 1
  kBeforePath,         // all of kUngated while `open` is 1, a group is open,
                       // or an element that is no open path waits for its fill
  kBeforeStyleChange,  // branches 1-2, only while `open` is 0; no group step
  kElementOnly,        // branches 1-3; no group step
  kBeforeShape,        // as kElementOnly, but an open path that also waits for its fill (a pie
                       // sector) is finished with the fill branch and its path flags cleared
};

// Runs the close-pending step in the given form.
void close_pending(SvgWriter* W, PendingForm form);

// The branches one by one, unconditionally (the caller tests the flags).
void finish_stroke(SvgWriter* W);
void finish_fill(SvgWriter* W);
void finish_plain(SvgWriter* W);

// The end of a polygon whose outline joins its own element (the polygon's
// fill declarations are written and its style attribute is open): the
// stroke declarations without "fill: none", "\"", "/>\r\n"; clears
// `style_open`, `polygon_outline` and `open`. The group stays.
void finish_outline(SvgWriter* W);

// The end of an element's last attribute and of the element, around its
// style declarations.
namespace element_parts {
inline constexpr uint8_t kQuoteStyle[] = {1, 8};
inline constexpr uint8_t kQuoteEnd[] = {1, 4};
inline constexpr RunPart quote_style = run_joined("\" style=\"", kQuoteStyle);
inline constexpr RunPart quote_end = run_joined("\"/>\r\n", kQuoteEnd);
}  // namespace element_parts

// The fill branch as part of a run the caller holds open (its text follows
// the run's parts before it; the flags are cleared at once).
[[gnu::always_inline]] inline void finish_fill(SvgWriter* W, RunCursor& run) {
  run.part(element_parts::quote_style);
  fill_parts(W, run);
  run.part(element_parts::quote_end);
  W->element.fill_pending = 0;
  W->element.style_open = 0;
  W->element.open = 0;
}

// The group step: ends an open aggregate group (nothing when none is open).
void close_group(SvgWriter* W);
// Opens an aggregate group translated by (x, y): "<g ",
// "transform=\"translate(", x, ",", y, ")\">\r\n" (both numbers as
// coordinates); sets `group_open` and the translation. The caller closes
// the group before and opens none for (0, 0).
void open_group(SvgWriter* W, int32_t x, int32_t y);

}  // namespace zolpdsvg
