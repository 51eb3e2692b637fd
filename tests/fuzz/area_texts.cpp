// Fuzz target: the attribute texts the host hands over with hot-spot areas
// (links and tooltips) and the page description that becomes the page's
// tooltip. Every closed document must be sound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "replay_check.h"

namespace {

constexpr const char* kShapes[] = {"", "RECT", "POLY", "rect", "CIRC"};
// Settings with hot spots on, and the plain one (areas ignored).
constexpr int kAreaSettings[] = {3, 4, 5, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  const bool listed = (flags & 1) != 0;
  const char* shape = kShapes[(flags >> 1) % 5];
  const int setting = kAreaSettings[(flags >> 4) & 3];
  const std::string encoding = zolfuzz::kEncodings[(flags >> 6) % zolfuzz::kEncodingCount];
  std::string attributes = in.ConsumeRandomLengthString(listed ? 4096 : 1024);
  std::string title = in.ConsumeRandomLengthString(1024);
  std::string description = in.ConsumeRandomLengthString(2048);
  const std::string list = listed ? " list=yes" : "";
  const std::string points = in.ConsumeBool() ? "\"20,20,200,120\"" : "\"20,20,200,20,110,150,20,20\"";

  std::string script = "open width=400 height=300\n";
  script += "page name=P1 description=" + zolfuzz::quoted(description) + "\n";
  script += "define-color ink 336699\ncolor ink\nrect 20 20 180 100 fill=solid\n";
  script += "link page=P1 points=" + points + " shape=" + zolfuzz::quoted(shape) +
            " attributes=" + zolfuzz::quoted(attributes) + list + "\n";
  script += "tooltip page=P1 points=\"40,40,90,90\" title=" + zolfuzz::quoted(title) + " alt=" +
            zolfuzz::quoted(attributes.substr(0, 64)) + list + "\n";
  script += "end-page\nclose\n";
  zolfuzz::replay_checked(script, setting, encoding);
  return 0;
}
