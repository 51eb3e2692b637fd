// Fuzz target: text bytes drawn through the `text` entry (and measured) in
// every host text encoding, with the default font or a requested one, with
// and without embedded fonts. Every closed document must be sound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "replay_check.h"

namespace {

constexpr const char* kTypefaces[] = {"ZOL Sans", "ZOL Serif", "ZOL Monospace", "ZOL Monospace Bold"};
// The plain setting and the one that embeds the glyphs.
constexpr int kTextSettings[] = {0, 4};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  const std::string encoding = zolfuzz::kEncodings[flags % zolfuzz::kEncodingCount];
  const int setting = kTextSettings[(flags >> 2) & 1];
  const bool requested = (flags & 8) != 0;
  const char* typeface = kTypefaces[(flags >> 4) & 3];
  const int angle = (flags & 64) != 0 ? 30 : 0;
  const std::string text = in.ConsumeRemainingBytesAsString();

  std::string script = "open width=400 height=300\npage name=P1\n";
  if (requested) {
    script += "font f typeface=" + zolfuzz::quoted(typeface) + " size=140 angle=" + std::to_string(angle) + "\n";
    script += "use-font f\n";
  }
  script += "text 10 50 " + zolfuzz::quoted(text) + "\n";
  script += "text-extent " + zolfuzz::quoted(text) + "\n";
  script += "end-page\nclose\n";
  zolfuzz::replay_checked(script, setting, encoding);
  return 0;
}
