// The substitute host's registry: a tree of keys with typed values
// (64-bit integers, reals, texts), loaded from the registry file format
// (README.md) over a built-in default registry that defines a working "SVG"
// printer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/registry.h"
#include "host/services.h"

namespace zolhost {

class Host;

class Registry {
 public:
  struct Value {
    std::string name;
    int32_t type = kRegistryText;
    std::string bytes;  // an integer or a real: 8 bytes in the machine's order
  };
  struct Key {
    std::string name;
    Key* parent = nullptr;
    std::vector<std::unique_ptr<Key>> keys;  // in the order they were made
    std::vector<Value> values;               // in the order they were set
  };

  // A registry holding the built-in default.
  Registry();

  // Removes every key and value (open handles become invalid).
  void clear();
  // Empties the registry and loads the built-in default.
  void load_default();

  // Reads registry file text over what the registry holds. Every line is
  // checked before anything changes: on an error nothing is applied and
  // `error` says "source:line: what is wrong".
  bool load(const std::string& text, const std::string& source, std::string* error);
  // The same for a file; a file that cannot be read is an error too.
  bool load_file(const std::string& path, std::string* error);

  // Keys by backslash path from the root (null when absent), or made with
  // their parents.
  Key* find(std::string_view path);
  Key* find(Key* from, std::string_view path);
  Key* make(std::string_view path);
  const Value* value(std::string_view path, std::string_view name);
  void set_integer(std::string_view path, std::string_view name, int64_t value);
  void set_real(std::string_view path, std::string_view name, double value);
  void set_text(std::string_view path, std::string_view name, std::string_view text);
  void remove_value(std::string_view path, std::string_view name);
  void remove_key(std::string_view path);

  // Key handles of the registry routines.
  RegistryKey open_handle(Key* key);
  Key* key_of(RegistryKey handle);
  bool close_handle(RegistryKey handle);
  // Handles open now (every routine that opens a key must close it).
  size_t open_handles() const { return handles_.size(); }

  Key* root() { return &root_; }

  // The backslash path of a key from the root.
  static std::string path_of(const Key* key);
  // What the registry routines last looked for and did not find ("key
  // PATH" or "value NAME of key PATH"); empty when nothing was missing.
  const std::string& last_missing() const { return last_missing_; }
  void note_missing(std::string what) { last_missing_ = std::move(what); }

 private:
  struct ReadText {};
  explicit Registry(ReadText);  // reads the default registry's text
  static const Key& default_tree();
  std::string last_missing_;
  void forget_handles_below(Key* key);
  Key root_;
  std::map<uintptr_t, Key*> handles_;
  uintptr_t next_handle_ = 0x1000;
};

// The registry of a host (the built-in default until something is loaded).
Registry& registry(Host& host);
// Loads registry text or a file into a host's registry; with `over_default`
// false the registry is emptied first. Returns false with `error` set.
bool load_registry_text(Host& host, const std::string& text, const std::string& source, std::string* error,
                        bool over_default = true);
bool load_registry_file(Host& host, const std::string& path, std::string* error, bool over_default = true);
// The text of the built-in default registry.
const char* default_registry_text();

}  // namespace zolhost
