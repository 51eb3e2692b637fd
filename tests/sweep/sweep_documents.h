// The documents the failure sweep replays: one call script and the host's
// settings (registry text, numbered options) per setting.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zoltest {

struct SweepSetting {
  std::string name;
  std::string registry;  // registry text read over the built-in registry
  std::vector<std::pair<int32_t, std::string>> options;  // numbered host options
  std::string script;    // the call script
  enum Form { kText, kCompressed, kFramed };
  Form form;  // the delivered bytes: the SVG text, a GZIP or ZLIB stream, or the framing below
};

// The framing of the "framed protocol" setting: the file between a start
// and an end record, each record in brackets, its length in two bytes, its
// bytes as pairs of upper-case hexadecimal digits.
constexpr char kFrameFileStart[] = "<<begin>>";
constexpr char kFrameFileEnd[] = "<<end>>";

// Every setting the sweep covers, in the order of its table.
const std::vector<SweepSetting>& sweep_settings();

}  // namespace zoltest
