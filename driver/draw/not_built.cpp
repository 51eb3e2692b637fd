// Aggregate writers of the path and shape subsystems that are not built
// yet. Each writes nothing and answers 0; the issue that builds a writer
// removes its stand-in here.
#include "draw/path_aggregates.h"
#include "draw/shape_aggregates.h"
#include "draw/shape_writers.h"

namespace zolpdsvg {

// ---- path aggregates: not built yet
int32_t svg_dots(SvgWriter*, UserAggregate*, int32_t, int32_t) { return 0; }
int32_t svg_lines(SvgWriter*, UserAggregate*, int32_t, int32_t) { return 0; }
int32_t svg_pln(SvgWriter*, UserAggregate*, int32_t, int32_t) { return 0; }
int32_t svg_pgn(SvgWriter*, UserAggregate*) { return 0; }

}  // namespace zolpdsvg
