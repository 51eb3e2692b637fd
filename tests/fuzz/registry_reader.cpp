// Fuzz target: the host's registry file reader. Any bytes either load, or
// fail with "source:line: what" and leave the registry as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_registry.h"

namespace {

// The registry as text, for comparing before and after a failed load: the
// keys in depth-first order, from a list of those still to write (a key
// path may be deeper than the stack would hold).
void dump(const zolhost::Registry::Key* root, std::string* out) {
  std::vector<const zolhost::Registry::Key*> pending{root};
  while (!pending.empty()) {
    const zolhost::Registry::Key* key = pending.back();
    pending.pop_back();
    *out += '[';
    *out += key->name;
    *out += ']';
    for (const auto& value : key->values) {
      *out += value.name;
      *out += '=';
      *out += std::to_string(value.type);
      *out += value.bytes;
      *out += '\n';
    }
    for (auto it = key->keys.rbegin(); it != key->keys.rend(); ++it) pending.push_back(it->get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zolhost::Registry registry;
  std::string before;
  dump(registry.root(), &before);
  std::string error;
  if (registry.load(text, "fuzz.reg", &error)) {
    // What loaded can be read back through the key paths, and every key and
    // value is found by its name where it stands (the keys' indexes answer
    // as their lists do: the first of a name, letters without case).
    (void)registry.find("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED");
    std::vector<const zolhost::Registry::Key*> pending{registry.root()};
    while (!pending.empty()) {
      const zolhost::Registry::Key* key = pending.back();
      pending.pop_back();
      for (const auto& sub : key->keys) {
        if (registry.find(key, sub->name) != sub.get()) {
          std::fprintf(stderr, "zolfuzz: the key '%s' is not found by its name\n", sub->name.c_str());
          std::abort();
        }
        pending.push_back(sub.get());
      }
      if (key == registry.root()) continue;
      const std::string path = zolhost::Registry::path_of(key);
      for (const auto& value : key->values) {
        const zolhost::Registry::Value* found = registry.value(path, value.name);
        if (found == nullptr || found->type != value.type || found->bytes != value.bytes) {
          std::fprintf(stderr, "zolfuzz: the value '%s' is not found by its name\n", value.name.c_str());
          std::abort();
        }
      }
    }
    return 0;
  }
  std::string after;
  dump(registry.root(), &after);
  if (error.rfind("fuzz.reg:", 0) != 0 || after != before) {
    std::fprintf(stderr, "zolfuzz: a failed load said '%s'%s\n", error.c_str(),
                 after != before ? " and changed the registry" : "");
    std::abort();
  }
  return 0;
}
