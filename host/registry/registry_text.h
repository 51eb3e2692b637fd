// The registry file reader, apart from the key tree it is read into.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host_registry.h"

namespace zolhost {

// One change a registry text asks for, in the order it stands. A key line
// carries its path; a value line applies to the key of the key line before
// it and carries none (a deep key's path is not copied per value).
struct RegistryOperation {
  enum Kind { kMakeKey, kRemoveKey, kSetValue, kRemoveValue } kind;
  std::string path;
  Registry::Value value;
};

// The names of a backslash path; false when the path is empty or holds an
// empty name.
bool split_path(std::string_view path, std::vector<std::string_view>* names);

// The stored bytes of an integer and of a real value.
inline std::string integer_bytes(int64_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
inline std::string real_bytes(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// The integer and the real that stored bytes hold (0 for fewer than 8).
inline int64_t integer_of(std::string_view bytes) {
  int64_t v = 0;
  if (bytes.size() >= sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}
inline double real_of(std::string_view bytes) {
  double v = 0;
  if (bytes.size() >= sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

// A number as a registry file writes one: a whole one (decimal, or hex
// after "0x") and a real one. False for any other text.
bool parse_integer(std::string_view s, int64_t* out);
bool parse_real(std::string_view s, double* out);

// The encoding a byte-order mark at the start of `text` names when it is
// UTF-16 or UTF-32 ("UTF-16LE", "UTF-32BE", ...), text the host's readers
// (registry files, svgplay's scripts) refuse as such; null for any other.
const char* wide_encoding(std::string_view text);

// Reads registry text into operations; false with `error` ("SOURCE:LINE:
// what") at the first line that cannot be read (nothing is to be applied).
bool parse_registry_text(const std::string& text, const std::string& source, std::vector<RegistryOperation>* ops,
                         std::string* error);

}  // namespace zolhost
