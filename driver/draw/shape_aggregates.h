// The aggregate writers of the shape subsystem: boxes, arcs and pies.
//
// Each takes the writer view, the aggregate record, its sub-code and the
// aggregate's offset; each stores the element count in `aggregate_count`,
// finishes the element the last call left open (a pie sector with its
// fill), and, when the offset differs from the open group's, closes that
// group and opens one translated by the offset unless it is (0, 0); the
// group stays open after the call. The elements are drawn in order by the
// single-shape writers. Each answers 0; results are not examined.
#pragma once

#include <cstdint>

#include "draw/user_aggregates.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// `fill`: 0 outline only, 1 filled, 25, 50, 75 translucent fills.
int32_t svg_boxes(SvgWriter* W, UserAggregate* aggregate, int32_t fill, int32_t x, int32_t y);
// `code`: 0, or 16 (start at the centre) and 32 (back to the centre) bits.
int32_t svg_arcs(SvgWriter* W, UserAggregate* aggregate, int32_t code, int32_t x, int32_t y);
int32_t svg_pies(SvgWriter* W, UserAggregate* aggregate, int32_t x, int32_t y);

}  // namespace zolpdsvg
