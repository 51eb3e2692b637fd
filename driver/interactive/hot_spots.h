// Hot spots: the links and invisible shapes over drawn areas with their
// tooltip lines, and the hidden tooltip groups written at the end of the
// document.
#pragma once

#include <cstdint>

#include "host/link_areas.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The most bytes of attribute text a caller hands to svg_tooltips.
constexpr int32_t kTooltipTextRoom = 2048;

// Writes the hot spot of one area: `text` (`length` bytes, at most
// kTooltipTextRoom, in the host's encoding) carries the area's "HREF=",
// "ALT=", "TITLE=" and "TARGET=" parts; `shape` (4 characters) "RECT" makes
// a rectangle from the first two of `points`, any other shape a polygon
// through `count` points (at most 100). `flag` 1 marks the page description,
// whose text is used even without attribute keywords. Returns the number of
// tooltip lines written (0 to 8).
int32_t svg_tooltips(SvgWriter* W, const char* text, int32_t length, const char* shape, const LinkAreaPoint* points,
                     int32_t count, int16_t flag);

// Writes the hidden tooltip groups for `tooltip_lines` lines.
void define_tooltip(SvgWriter* W);

}  // namespace zolpdsvg
