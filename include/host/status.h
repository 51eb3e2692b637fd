// Host status codes: the constants of the host's statuses that the module
// produces or tests for, made from the one list of statuses (status.def,
// which also gives the driver's own and the words for each).
//
// A status is a signed 32-bit value: 0 is success, failures are the host's
// negative codes (high bit set), warnings positive codes. The host may
// return others, which callers pass on unchanged. Some host statuses carry
// bits of their own outside kStatusMask; compare those after masking. The
// driver's own statuses (no open document, an outline that is not valid)
// are made by driver/binding/driver_status.h from the same list.
#pragma once

#include <cstdint>

namespace zolhost {

constexpr int32_t kOk = 0;

constexpr int32_t code(uint32_t v) { return static_cast<int32_t>(v); }

// The bits of a status that name it; the host may set others.
constexpr uint32_t kStatusMask = 0x803FFFFF;

#define ZOL_STATUS(name, value, text) constexpr int32_t name = code(value);
#define ZOL_DRIVER_STATUS(name, value, text)
#include "status.def"
#undef ZOL_STATUS
#undef ZOL_DRIVER_STATUS

constexpr bool failed(int32_t status) { return status < 0; }

}  // namespace zolhost
