// Function tables handed to the host: a header naming the table and the
// table of routines, both from the host anchor's general pool.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/logvs.h"

namespace zolpdsvg {

// kind 1: a FunctionTableHeader with `count` and `name`; kind 2: a table of
// count + 1 pointer-sized entries, 0 and then the `count` routines in order
// (null routines give zero entries); any other kind, or a negative count:
// null. No memory in the general pool ends the task (status 1016).
void* xfmfent(int32_t kind, int32_t count, const char* name, void* const* routines);

}  // namespace zolpdsvg
