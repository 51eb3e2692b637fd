// A libFuzzer target for the call-script parser. Not part of the test
// command; build and run it by hand from the top of the tree:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
//       -Iinclude -Itools/svgplay tests/svgplay/fuzz/script_fuzzer.cpp \
//       tools/svgplay/script.cpp -o build/script_fuzzer
//   mkdir -p build/fuzz-corpus
//   build/script_fuzzer build/fuzz-corpus tests/svgplay/corpus -max_total_time=60
//
// Every input must either parse or be refused with one report whose line
// and column lie inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  svgplay::Script script;
  svgplay::ScriptError error;
  if (svgplay::parse_script(text, "fuzz.play", &script, &error)) return 0;
  int lines = 1;
  for (char c : text) lines += c == '\n';
  if (error.line < 1 || error.line > lines || error.column < 1 || error.message.empty()) std::abort();
  for (unsigned char c : svgplay::format_error("fuzz.play", error))
    if (c < 0x20 || c == 0x7F) std::abort();
  return 0;
}
