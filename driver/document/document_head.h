// The document head: everything a document holds before its first page's
// content.
//
// In order: with `dtd` on, the XML declaration and the document type of
// the version (SVG 1.0, SVG 1.1 and SVG Basic 1.1 only: a document cannot
// satisfy the SVG 1.1 type with version 1.2, nor the SVG Tiny 1.1 type,
// which has no style sheets, scripts or clip paths; SVG Tiny 1.2 has none); the
// root element `svg` with its namespaces, `xml:space`, the `onload` hook,
// version and base profile, then the attributes the host's numbered options
// give (x 4511, y 4512, width 4510, height 4509, viewBox 4513,
// preserveAspectRatio 4514; a default view box of the device's size, 20
// pixels higher with control buttons); the title (option 4508); when
// `tooltips` is 1, an empty set of the nine tooltip carriers in a
// rectangle of no size (the first carriers of the document: the tooltip
// script finds them, and shows nothing, where the pointer is over the root
// itself); the arrow definitions of the page buttons when
// `control_buttons` is 1; and the open group of page 1 (moved down for the
// button bar with control buttons, clipped by "clipBox" with `clip_path`
// 1).
//
// Text conventions: CR LF line ends carried by the pieces; the column rule
// of the text sink; option values and title characters do not count in the
// column. What callers may rely on:
// - Every head is well-formed XML once "</g></svg>" (or the rest of the
//   document) follows it. Option values reach the markup only when they are
//   sound values of their attribute (a length, four view box numbers, an
//   aspect-ratio keyword list); others are left out (the view box then takes
//   its default). The title is converted to UTF-8 and escaped; bytes that
//   are not UTF-8 characters allowed in XML are dropped, and a failed
//   conversion gives an empty title.
// - With `dtd` on, the head of SVG 1.0, SVG 1.1 and SVG Basic 1.1 is valid
//   against its version's document type; where the version's type does not
//   declare an attribute the head writes (SVG 1.0: `baseProfile`), the
//   document type declares it in its internal subset. With tooltips or
//   control buttons the SVG 1.1 types' internal subset also declares the
//   carriers in rectangles and polygons and the buttons' links without an
//   address; the flat SVG 1.0 type cannot declare them.
#pragma once

#include <cstdint>

#include "host/option_numbers.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Host options that give the root element's attributes and the title.
using zolhost::kOptionAspectRatio;
using zolhost::kOptionHeight;
using zolhost::kOptionTitle;
using zolhost::kOptionViewBox;
using zolhost::kOptionWidth;
using zolhost::kOptionX;
using zolhost::kOptionY;

// The declarations and the root element's start tag up to its base profile
// (left open). Reads `version` (an unknown code counts as SVG 1.0) and
// `dtd`; the column is 0 at the root element and, without an internal
// subset, 155 after it (156 for SVG Basic 1.1).
void yuggpre_declarations(SvgWriter* W);

// The rest of the head: root attributes, end of the start tag, title,
// tooltip carriers, arrow definitions and the open group of page 1. Sets
// `counters.page` and `counters.pattern` to 1; leaves the column at 16, 42, 64
// or 90 (by control buttons and clip path). Returns the status of the
// title's option read: 0 also when the host has no title (an option not
// set), the host's failure otherwise (then the head is complete but has no
// title).
int32_t yuggpre_root(SvgWriter* W);

// The whole head: the declarations, then the rest. Returns the status of
// `yuggpre_root`.
int32_t yuggpre_head(SvgWriter* W);

}  // namespace zolpdsvg
