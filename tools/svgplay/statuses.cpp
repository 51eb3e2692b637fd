// What a host status means, as the player reports it.
#include <cinttypes>
#include <cstdio>

#include "host/status.h"
#include "player_state.h"

namespace svgplay {

using namespace zolhost;

namespace replay {

std::string hex(int32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIX32, static_cast<uint32_t>(status));
  return text;
}

}  // namespace replay

std::string status_text(int32_t status) {
  // The words of the one list of statuses (the driver's own with the
  // host's; a host status with bits of its own by its masked value).
  const StatusRow* row = status_row(status);
  if (row != nullptr && row->text[0] != '\0') return row->text;
  return failed(status) ? "a failure status of the host" : "a note";
}

}  // namespace svgplay
