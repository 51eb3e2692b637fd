// Fuzz target: svgplay's call script parser. Any bytes either parse, or
// stop at an error that names a line and a column inside the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  svgplay::Script script;
  svgplay::ScriptError error;
  int lines = 1;
  for (char c : text) lines += c == '\n';
  if (svgplay::parse_script(text, "fuzz", &script, &error)) {
    // Text that is not UTF-8 is placed inside the text.
    const svgplay::ScriptError& note = script.not_utf8;
    if (note.line != 0 && (note.line > lines || note.column < 1 || note.message.empty())) std::abort();
    // Every call holds one value per argument of its spec.
    for (const svgplay::Call& call : script.calls) {
      int args = 0;
      while (args < svgplay::kMaxArgs && call.spec->args[args].name != nullptr) ++args;
      if (call.args.size() != static_cast<size_t>(args)) std::abort();
    }
    return 0;
  }
  if (error.line < 1 || error.line > lines || error.column < 1 || error.message.empty()) {
    std::fprintf(stderr, "zolfuzz: a script error at %d:%d: %s\n", error.line, error.column, error.message.c_str());
    std::abort();
  }
  (void)svgplay::format_error("fuzz", error);
  return 0;
}
