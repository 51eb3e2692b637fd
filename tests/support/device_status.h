// A device's status (include/host/records.h, DeviceStatus) as the tests
// check it: the status a document's opening publishes, and what a status
// holds other than what a test expects, named field by field.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "host/records.h"

namespace zoltest {

// The status an opening publishes with the device's colours `color` and
// `background`: no font, origin 0 0, mode 3, solid lines of width 1 with
// flat caps and round joins, the host's words 1 -1 0 0 -1 0, every other
// word 0.
zolhost::DeviceStatus opened_status(int64_t color, int64_t background);

// The fields in which `status` is not `expected`, each as
// "line_cap 2, not 1", separated by "; ": "" when they agree.
std::string status_differences(const zolhost::DeviceStatus& status, const zolhost::DeviceStatus& expected);

// The line values of a device's status or of the writer's pen.
struct LineValues {
  int32_t width;
  int32_t style;
  int32_t cap;
  int32_t join;
  bool operator==(const LineValues&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LineValues& line);
template <typename Lines>
LineValues line_values(const Lines& lines) {
  return {lines.line_width, lines.line_style, lines.line_cap, lines.line_join};
}

// `status` with the line values `line`.
zolhost::DeviceStatus with_lines(zolhost::DeviceStatus status, const LineValues& line);

}  // namespace zoltest
