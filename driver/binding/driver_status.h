// The driver's own statuses and the component number of its messages. The
// statuses come from the one list (include/host/status.def), whose
// ZOL_DRIVER_STATUS rows are the ones the host has no name for;
// include/host/status.h makes them constants of namespace zolhost, as it
// makes the host's, and the driver takes them into its own namespace here.
#pragma once

#include <cstdint>

#include "host/status.h"

namespace zolpdsvg {

#define ZOL_STATUS(name, value, text)
#define ZOL_DRIVER_STATUS(name, value, text) using zolhost::name;
#include "host/status.def"
#undef ZOL_STATUS
#undef ZOL_DRIVER_STATUS

// The component under which the driver issues its messages (`ypmlog`): the
// records written, the viewer command, the font set-up, the image files.
constexpr int32_t kMessageComponent = 664;

}  // namespace zolpdsvg
