// Aggregate writers of the path and shape subsystems that are not built
// yet. Each writes nothing and answers 0; the issue that builds a writer
// removes its stand-in here.
#include "draw/path_aggregates.h"
#include "draw/shape_aggregates.h"
#include "draw/shape_writers.h"

namespace zolpdsvg {

// ---- shape aggregates: not built yet
int32_t svg_boxes(SvgWriter*, UserAggregate*, int32_t, int32_t, int32_t) { return 0; }
int32_t svg_arcs(SvgWriter*, UserAggregate*, int32_t, int32_t, int32_t) { return 0; }
int32_t svg_pies(SvgWriter*, UserAggregate*, int32_t, int32_t) { return 0; }

// ---- shape writers: not built yet
void svg_rect(SvgWriter*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void svg_arc(SvgWriter*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void svg_pie(SvgWriter*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void define_pattern(SvgWriter*, int32_t, int32_t, int32_t, int32_t) {}

}  // namespace zolpdsvg
