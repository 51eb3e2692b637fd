// Hot spots: the links and invisible shapes over drawn areas with their
// tooltip lines, and the hidden tooltip groups written at the end of the
// document.
//
// A hot spot's attribute text is a run of attributes in the manner of HTML:
// HREF= (the link's address), ALT= and TITLE= (tooltip texts, lines
// separated by CR), TARGET= (the window the link opens in). Keywords are
// found in any letter case, each at its first place outside a quoted value
// (the scan steps over every quoted value whole, so that no value's text
// becomes a keyword, and a tooltip text never a link). HREF and TARGET
// values stand in double quotes, in single quotes or bare; ALT and TITLE
// values in double or single quotes. A quoted value ends at its closing
// quote (or at the end of the text); a bare value ends at the first blank.
//
// A link is left out (the hot spot keeps its shape and tooltip, and one
// log line says why) when its address would run a script (its scheme,
// with blanks and control characters left out and in any case, is
// "javascript:", "vbscript:" or "data:") and when it is longer than 2048
// bytes (in the host's text or in its UTF-8 form): an address is never cut.
// Keywords are looked for in the first 2048 bytes of the text; an address
// that begins there and runs past them is read on in the host's text, up to
// its own 2048 bytes, so that every address of up to 2048 bytes makes a
// link whatever stands before it.
//
// What one hot spot writes:
//
//   <a xlink:href="ADDRESS" target="WINDOW">            (HREF; target with TARGET)
//   <rect x=".." y=".." width=".." height=".." style="fill: none; pointer-events: visibleFill ">
//     or <polygon points="x y,x y,..." style="...">
//   <feFuncA>line 1</feFuncA> ... <feTile>line 8</feTile>   (the tooltip carrier)
//   </rect> or </polygon>
//   </a>                                                 (HREF)
//
// The carrier elements hold the tooltip's lines, at most eight per hot
// spot, in the order feFuncA, feFuncB, feFuncG, feFuncR, feFlood, feBlend,
// feOffset, feTile: the ALT lines first, the TITLE lines after them, then
// (page description only) the description's lines. The page description's
// first line goes into feMerge instead of feFuncA. feBlend carries the
// second input every blend has (<feBlend in2="SourceGraphic">line
// 6</feBlend>), without which Inkscape 1.2 crashes on the document. A line
// of blanks only is no line: it takes no carrier, and a hot spot whose
// lines are all empty has none, so that its tooltip shows no box. The
// document's tooltip script finds the carriers by their tag names and
// shows their lines in the tooltip groups: "ToolTip"N with a line element
// "tipfeFuncA"N .. "tipfeTile"N per carrier, and "singleTip"N with
// "tipfeMerge"N.
#pragma once

#include <cstdint>

#include "host/link_areas.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The most bytes of attribute text svg_tooltips looks for keywords and
// tooltip lines in; a longer text is cut there (before a UTF-8 character
// that would not fit whole). Only an address that begins in them is read
// further, up to its room (kMarkupRoom, interactive/markup_text.h).
constexpr int32_t kTooltipTextRoom = 2048;
// The most points of a hot-spot area.
constexpr int32_t kHotSpotPoints = 100;
// The most tooltip lines of one hot spot.
constexpr int32_t kTooltipLines = 8;

// Writes the hot spot of one area: `text` (`length` bytes in the host's
// encoding) carries the area's "HREF=", "ALT=", "TITLE=" and "TARGET="
// parts; `shape` (4 characters) "RECT" makes a rectangle from the first two
// of `points`, any other shape a polygon through `count` points (at most
// 100 are read; a rectangle reads no more than `count` either). `flag` 1
// marks the page description, whose whole text is a tooltip even without
// attribute keywords: one line goes into the single tooltip's carrier
// (feMerge), several into the area tooltip's (feFuncA on), and
// `area_tooltips` is then set, so that every line shows. Writes nothing when the text has no HREF, ALT or
// TITLE and the flag is not 1. Returns the number of tooltip lines written
// (0 to 8).
int32_t svg_tooltips(SvgWriter* W, const char* text, int32_t length, const char* shape, const zolhost::LinkAreaPoint* points,
                     int32_t count, int16_t flag);

// Writes the lines of text[start, end) (separated by CR) into the carrier
// elements from position `first` on (1 is feFuncA, or feMerge when `flag`
// is 1), as long as positions are left; a line of blanks only takes none. Returns the last position written,
// `first` - 1 when none was.
int32_t write_tspans(SvgWriter* W, const char* text, int32_t end, int32_t start, int16_t flag, int32_t first);

// Writes the hidden tooltip groups: "ToolTip"N when an area's tooltip was
// written (`area_tooltips`), with `tooltip_lines` line elements, and
// "singleTip"N when `single_tooltip` holds.
void define_tooltip(SvgWriter* W);

// The number N of the tooltip groups' ids: the page count, plus 1 when the
// pages have control buttons and there is more than one page (then the
// index page's button bar takes the number after the last page). The
// script refers to the groups by the same number.
int32_t tooltip_index(const SvgWriter* W);

// True when the document has the single tooltip group: its pages have
// control buttons and there is more than one page, or a page had a
// description.
bool single_tooltip(const SvgWriter* W);

}  // namespace zolpdsvg
