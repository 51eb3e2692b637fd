/*
 * Builds the status a test expects and tells in words where another departs from it. opened_status
 * starts from an all-zero record and fills its line values through with_lines, which works on its
 * own copy. status_differences turns both values of a field into text and compares the texts, so a
 * field without a call there is never reported.
 */
#include "device_status.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace zoltest {

zolhost::DeviceStatus opened_status(int64_t color, int64_t background) {
  zolhost::DeviceStatus status{};
  status.color = color;
  status.background = background;
  status.mode = 3;
  // Assigned back because with_lines changes a copy; the colours and mode set above come through
  // it untouched.
  status = with_lines(status, {1, zolhost::kLineSolid, zolhost::kCapFlat, zolhost::kJoinRound});
  const int32_t host_words[6] = {1, -1, 0, 0, -1, 0};
  std::memcpy(status.host3c, host_words, sizeof host_words);
  return status;
}

std::string status_differences(const zolhost::DeviceStatus& status, const zolhost::DeviceStatus& expected) {
  std::string said;
  const auto differ = [&](const char* field, const std::string& value, const std::string& wanted) {
    // Equal texts add nothing, so `said` stays empty until the first difference and the "; " goes
    // only between entries.
    if (value == wanted) return;
    if (!said.empty()) said += "; ";
    said += std::string(field) + " " + value + ", not " + wanted;
  };
  // Fonts are compared by address: two records with equal contents at different places still
  // differ.
  const auto font = [](const zolhost::SvgFontRecord* record) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(record));
    return record == nullptr ? std::string("none") : std::string(text);
  };
  differ("font", font(status.font), font(expected.font));
  const auto number = [&](const std::string& field, int64_t value, int64_t wanted) {
    differ(field.c_str(), std::to_string(value), std::to_string(wanted));
  };
  number("color", status.color, expected.color);
  number("background", status.background, expected.background);
  number("host18", status.host18, expected.host18);
  number("host1c", status.host1c, expected.host1c);
  number("origin_x", status.origin_x, expected.origin_x);
  number("origin_y", status.origin_y, expected.origin_y);
  number("mode", status.mode, expected.mode);
  number("line_width", status.line_width, expected.line_width);
  number("line_style", status.line_style, expected.line_style);
  number("line_cap", status.line_cap, expected.line_cap);
  number("line_join", status.line_join, expected.line_join);
  // Each word is named by its index, as in "host3c[1] 0, not -1".
  for (size_t i = 0; i < std::size(status.host3c); ++i)
    number("host3c[" + std::to_string(i) + "]", status.host3c[i], expected.host3c[i]);
  return said;
}

std::ostream& operator<<(std::ostream& out, const LineValues& line) {
  return out << "width " << line.width << " style " << line.style << " cap " << line.cap << " join " << line.join;
}

zolhost::DeviceStatus with_lines(zolhost::DeviceStatus status, const LineValues& line) {
  status.line_width = line.width;
  status.line_style = line.style;
  status.line_cap = line.cap;
  status.line_join = line.join;
  return status;
}

}  // namespace zoltest
