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
  struct Row {
    int32_t status;
    const char* text;
  };
  // Every status of the one list that has words, the driver's own with the
  // host's; the first row of a value answers.
  static const Row kRows[] = {
#define ZOL_STATUS(name, value, text) {code(value), text},
#define ZOL_DRIVER_STATUS(name, value, text) {code(value), text},
#include "host/status.def"
#undef ZOL_STATUS
#undef ZOL_DRIVER_STATUS
  };
  for (const Row& row : kRows)
    if (row.status == status && row.text[0] != '\0') return row.text;
  return failed(status) ? "a failure status of the host" : "a note";
}

}  // namespace svgplay
