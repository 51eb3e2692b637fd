// The registry file reader, apart from the key tree it is read into (the
// values' bytes and numbers as the file writes them: host_registry.h).
#pragma once

#include <cstdint>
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

// Reads registry text into operations; false with `error` ("SOURCE:LINE:
// what") at the first line that cannot be read (nothing is to be applied).
bool parse_registry_text(const std::string& text, const std::string& source, std::vector<RegistryOperation>* ops,
                         std::string* error);

}  // namespace zolhost
