// Fuzz target: whole call sequences. The bytes choose a document setting,
// a host text encoding and then calls of svgplay's call table with their
// arguments (so every call the table gains is fuzzed without a change
// here); the script is replayed through the loaded module, going on after
// failure statuses, and always ends with a close. Every closed document
// must be sound and leave every pool empty.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "replay_check.h"
#include "script.h"

namespace {

using svgplay::ArgSpec;
using svgplay::ArgType;
using svgplay::CallSpec;
using svgplay::ObjectKind;

constexpr int kMaxCalls = 48;

// Numbers the driver treats apart: zero, signs, the 16-bit and 32-bit ends.
constexpr int64_t kNumbers[] = {0, 1, -1, 2, 3, 4, 5, 10, 64, 100, 255, 400, 1000, 32767, -32768, 65535,
                                2147483647, -2147483647 - 1};
constexpr const char* kTypefaces[] = {"ZOL Sans", "ZOL Serif", "ZOL Monospace", "ZOL Monospace Bold", "<Sans>"};
constexpr const char* kPageNames[] = {"P1", "P2", ""};

class Writer {
 public:
  explicit Writer(FuzzedDataProvider& in) : in_(in) {}

  // The script text: calls of the table until the bytes run out.
  std::string script() {
    std::string text;
    for (int n = 0; n < kMaxCalls && in_.remaining_bytes() > 0; ++n) {
      const auto& table = svgplay::call_table();
      const CallSpec& spec = table[in_.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
      // A colour list is handed back before the next is asked for.
      if (spec.id == svgplay::CallId::ListColors && colour_list_) text += "free-color-list\n";
      std::string line;
      if (!call(spec, &line)) continue;
      text += line + "\n";
      if (spec.id == svgplay::CallId::ListColors) colour_list_ = true;
      if (spec.id == svgplay::CallId::FreeColorList) colour_list_ = false;
      // The document's end, and an opening, release the fonts it made.
      if (spec.id == svgplay::CallId::Close || spec.id == svgplay::CallId::Open) objects_[ObjectKind::Font].clear();
    }
    // What the caller holds goes back before the last close (a release of
    // a name released before stops the parse there, and is dropped).
    if (colour_list_) text += "free-color-list\n";
    for (const auto& [kind, release] : kReleases)
      for (const std::string& name : objects_[kind]) text += release + name + "\n";
    return text + "close\n";
  }

 private:
  int64_t number() {
    if (in_.ConsumeBool()) return kNumbers[in_.ConsumeIntegralInRange<size_t>(0, std::size(kNumbers) - 1)];
    return in_.ConsumeIntegralInRange<int64_t>(-50, 1200);
  }

  std::string numbers(size_t most, bool pairs, bool shorts = false) {
    size_t n = in_.ConsumeIntegralInRange<size_t>(pairs ? 1 : 0, most);
    if (pairs) n *= 2;
    std::string out;
    for (size_t k = 0; k < n; ++k) {
      if (k != 0) out += ',';
      const int64_t n = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<int64_t>(0, 800) : number();
      out += std::to_string(shorts ? static_cast<int16_t>(n) : n);
    }
    return "\"" + out + "\"";
  }

  std::string hex(int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int k = 0; k < digits; ++k) out += kHex[in_.ConsumeIntegral<uint8_t>() & 15];
    return out;
  }

  // A name made by an earlier line, or empty.
  std::string made(ObjectKind kind) {
    const std::vector<std::string>& names = objects_[kind];
    if (names.empty()) return "";
    return names[in_.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
  }

  std::string text(const ArgSpec& arg) {
    const std::string name = arg.name;
    if (name == "file") return in_.ConsumeBool() ? "\"\"" : "\"missing.png\"";
    if (name == "typeface" && in_.ConsumeBool())
      return zolfuzz::quoted(kTypefaces[in_.ConsumeIntegralInRange<size_t>(0, std::size(kTypefaces) - 1)]);
    if (name == "page" || (name == "name" && in_.ConsumeBool()))  // a few names, so that areas meet their pages
      return kPageNames[in_.ConsumeIntegralInRange<size_t>(0, std::size(kPageNames) - 1)];
    return zolfuzz::quoted(in_.ConsumeRandomLengthString(in_.ConsumeBool() ? 16 : 600));
  }

  // A value for the argument, or false when there is none to give.
  bool value(const ArgSpec& arg, std::string* out) {
    switch (arg.type) {
      case ArgType::Integer:
      case ArgType::Short: {
        if (arg.object == ObjectKind::Color && in_.ConsumeBool()) {
          *out = made(ObjectKind::Color);
          if (!out->empty()) return true;
        }
        if (arg.words != nullptr && in_.ConsumeBool()) {
          size_t count = 0;
          while (arg.words[count].word != nullptr) ++count;
          *out = arg.words[in_.ConsumeIntegralInRange<size_t>(0, count - 1)].word;
          return true;
        }
        int64_t n = number();
        if (arg.type == ArgType::Short) n = static_cast<int16_t>(n);
        *out = std::to_string(n);
        return true;
      }
      case ArgType::Angle:
      case ArgType::ShortAngle:
        *out = std::to_string(in_.ConsumeIntegralInRange<int>(arg.type == ArgType::Angle ? -800 : -511, arg.type == ArgType::Angle ? 800 : 511));
        if (in_.ConsumeBool()) *out += ".5";
        return true;
      case ArgType::Bool: *out = in_.ConsumeBool() ? "yes" : "no"; return true;
      case ArgType::Text: *out = text(arg); return true;
      case ArgType::Color: *out = hex(in_.ConsumeBool() ? 6 : 12); return true;
      case ArgType::Shorts: *out = numbers(24, false, true); return true;
      case ArgType::Integers: *out = numbers(12, std::string(arg.name) == "points"); return true;
      case ArgType::Pixels: {
        const size_t n = in_.ConsumeIntegralInRange<size_t>(0, 24);
        const int digits = in_.ConsumeBool() ? 6 : 8;
        const bool indices = in_.ConsumeBool();
        std::string list;
        for (size_t k = 0; k < n; ++k) {
          if (k != 0) list += ',';
          list += indices ? std::to_string(in_.ConsumeIntegral<uint8_t>()) : hex(digits);
        }
        *out = "\"" + list + "\"";
        return true;
      }
      case ArgType::Names: {
        std::string list;
        const size_t n = in_.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t k = 0; k < n; ++k) {
          const std::string name = made(arg.object);
          if (name.empty()) break;
          if (!list.empty()) list += ',';
          list += name;
        }
        *out = "\"" + list + "\"";
        return true;
      }
      case ArgType::Object:
        if (arg.makes) {
          *out = "o" + std::to_string(next_object_++);
          return true;
        }
        *out = made(arg.object);
        return !out->empty();
    }
    return false;
  }

  // One line of the call, or false when a required argument has no value.
  bool call(const CallSpec& spec, std::string* line) {
    *line = spec.name;
    std::vector<std::pair<ObjectKind, std::string>> making;
    std::string used;
    for (int k = 0; k < svgplay::kMaxArgs && spec.args[k].name != nullptr; ++k) {
      const ArgSpec& arg = spec.args[k];
      if (arg.fallback != nullptr && !arg.makes && in_.ConsumeBool()) continue;
      std::string v;
      if (!value(arg, &v)) {
        if (arg.fallback == nullptr) return false;
        continue;
      }
      *line += std::string(" ") + arg.name + "=" + v;
      if (arg.type == ArgType::Object && arg.makes) making.emplace_back(arg.object, v);
      if (arg.object != ObjectKind::None && !arg.makes) used = v;
    }
    for (auto& [kind, name] : making) objects_[kind].push_back(name);
    // A released name is not used again (the parse would stop there).
    for (const auto& [id, kind] : kReleasing) {
      if (spec.id != id) continue;
      auto& names = objects_[kind];
      names.erase(std::remove(names.begin(), names.end(), used), names.end());
    }
    return true;
  }

  // What the caller holds and hands back before the last close: the
  // aggregates, fonts and font tables, and the id text a begun image holds.
  static inline const std::pair<ObjectKind, std::string> kReleases[] = {
      {ObjectKind::Aggregate, "free-aggregate "}, {ObjectKind::Font, "release-font "},
      {ObjectKind::FontTable, "free-font-table "}, {ObjectKind::Image, "release-image "}};

  static constexpr std::pair<svgplay::CallId, ObjectKind> kReleasing[] = {
      {svgplay::CallId::ReleaseColor, ObjectKind::Color}, {svgplay::CallId::ReleaseFont, ObjectKind::Font},
      {svgplay::CallId::FreeFontTable, ObjectKind::FontTable}, {svgplay::CallId::FreeAggregate, ObjectKind::Aggregate}};

  FuzzedDataProvider& in_;
  bool colour_list_ = false;
  std::map<ObjectKind, std::vector<std::string>> objects_;
  int next_object_ = 0;
};

// The script of the lines that parse, each checked against the ones kept
// before it (a name used after its release, a list of the wrong length,
// and the like are dropped); false when nothing is left.
bool parsable(const std::string& text, svgplay::Script* script) {
  const bool show = std::getenv("ZOLFUZZ_SHOW") != nullptr;
  svgplay::ScriptBuilder builder(script, "fuzz");
  svgplay::ScriptError error;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const bool kept = builder.add_line(line, &error);
    if (show && kept) std::fprintf(stderr, "%s\n", line.c_str());
    if (show && !kept) std::fprintf(stderr, "dropped: %s\n", svgplay::format_error("fuzz", error).c_str());
    start = end + 1;
  }
  return !script->calls.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int setting = in.ConsumeIntegralInRange<int>(0, zolfuzz::kSettingCount - 1);
  const std::string encoding = zolfuzz::kEncodings[in.ConsumeIntegralInRange<int>(0, zolfuzz::kEncodingCount - 1)];
  Writer writer(in);
  svgplay::Script script;
  if (parsable(writer.script(), &script)) zolfuzz::replay_checked(script, setting, encoding);
  return 0;
}
