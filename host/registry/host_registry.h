// The substitute host's registry: a tree of keys with typed values
// (64-bit integers, reals, texts), loaded from the registry file format
// (docs/registry.md) over a built-in default registry that defines a working "SVG"
// printer.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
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
  // A key owns the keys below it. A key path may be as deep as a file
  // makes it (hundreds of thousands of names): nothing that makes, copies,
  // finds, names or removes keys recurses over the depth, the destructor
  // included.
  //
  // A key that holds more than a few keys or values keeps an index of them
  // by name (without case) beside the lists, so that a key's value or key
  // is found in constant time however many it holds: a file of 100,000
  // values under one key, or of 100,000 sibling keys, is read in linear
  // time. The registry's routines keep the index; the lists are read freely.
  struct Index;
  struct Key {
    std::string name;
    Key* parent = nullptr;
    std::vector<std::unique_ptr<Key>> keys;  // in the order they were made
    std::vector<Value> values;               // in the order they were set
    std::unique_ptr<Index> index;            // null while the lists are short
    Key();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();
  };
  // A whole tree that no registry changes, shared by the registries that
  // start from it.
  using Tree = std::shared_ptr<const Key>;

  // A registry holding the built-in default.
  Registry();

  // Removes every key and value (open handles become invalid).
  void clear();
  // Empties the registry and loads the built-in default.
  void load_default();
  // The registry reads `tree` (shared, never changed) until something
  // changes it, and then a copy of its own (open handles become invalid).
  void start_from(Tree tree);
  // What the registry holds now, as a tree that registries can start from:
  // the registry itself goes on from it (sharing it until it changes).
  Tree share();
  // The built-in default registry as a shared tree (read once).
  static Tree default_tree();

  // Reads registry file text over what the registry holds. Every line is
  // checked before anything changes: on an error nothing is applied and
  // `error` says "source:line: what is wrong".
  bool load(const std::string& text, const std::string& source, std::string* error);
  // The same for a file; a file that cannot be read is an error too.
  bool load_file(const std::string& path, std::string* error);

  // Keys by backslash path from the root (null when absent), for reading;
  // `make` makes a key with its parents.
  const Key* find(std::string_view path) const;
  const Key* find(const Key* from, std::string_view path) const;
  Key* make(std::string_view path);
  const Value* value(std::string_view path, std::string_view name) const;
  void set_integer(std::string_view path, std::string_view name, int64_t value);
  void set_real(std::string_view path, std::string_view name, double value);
  void set_text(std::string_view path, std::string_view name, std::string_view text);
  void remove_value(std::string_view path, std::string_view name);
  void remove_key(std::string_view path);

  // Key handles of the registry routines.
  RegistryKey open_handle(const Key* key);
  const Key* key_of(RegistryKey handle) const;
  bool close_handle(RegistryKey handle);
  // Handles open now (every routine that opens a key must close it).
  size_t open_handles() const { return handles_.size(); }

  const Key* root() const { return tree_; }

  // The backslash path of a key from the root.
  static std::string path_of(const Key* key);
  // What the registry routines last looked for and did not find ("key
  // PATH" or "value NAME of key PATH"); empty when nothing was missing.
  const std::string& last_missing() const;
  void note_missing(std::string what);
  // Nothing is missing (before a call that may look for something).
  void clear_missing() {
    missing_key_ = nullptr;
    last_missing_.clear();
  }
  // The same for the value `name` of `key`, said only when asked for.
  void note_missing_value(const Key* key, std::string_view name);
  // While `reads` is given, every key the registry routines are asked to
  // open ("PATH") and every value they are asked for ("PATH|NAME") is added
  // to it, found or not: what a module reads, held against a list of it.
  void record_reads(std::set<std::string>* reads) { reads_ = reads; }
  bool recording_reads() const { return reads_ != nullptr; }
  void note_read(std::string what) { reads_->insert(std::move(what)); }

 private:
  struct Empty {};
  explicit Registry(Empty);  // a registry holding nothing
  // The tree this registry changes: a copy of a shared tree is made on the
  // first change (the open handles move to it).
  Key* own();
  void forget_handles_below(const Key* key);
  void settle_missing() const;
  Tree shared_;                 // the tree read until a change, or null
  std::unique_ptr<Key> owned_;  // the registry's own tree once changed
  const Key* tree_ = nullptr;   // the one of the two it reads
  mutable std::string last_missing_;
  mutable const Key* missing_key_ = nullptr;  // a missing value not yet said
  mutable std::string missing_name_;
  std::set<std::string>* reads_ = nullptr;
  std::map<uintptr_t, const Key*> handles_;
  uintptr_t next_handle_ = 0x1000;
};

// The stored bytes of an integer and of a real value (Value::bytes).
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

// The registry of a host (the built-in default until something is loaded).
// From a thread the host does not serve the call is refused (the line on
// standard error names kOtherThread) and answers a registry of that
// thread's own, which no host reads: a change made there changes nothing.
Registry& registry(Host& host);
// Loads registry text or a file into a host's registry; with `over_default`
// false the registry is emptied first. Returns false with `error` set.
bool load_registry_text(Host& host, const std::string& text, const std::string& source, std::string* error,
                        bool over_default = true);
bool load_registry_file(Host& host, const std::string& path, std::string* error, bool over_default = true);
// The text of the built-in default registry.
const char* default_registry_text();
// The Debian package that installs a face file the built-in registry names,
// found by the file's name (what follows the last '/' of `path`, in
// whatever folder); null for any other file.
const char* face_file_package(const std::string& path);

}  // namespace zolhost
