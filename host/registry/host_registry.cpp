// The substitute host's registry: the key tree, the loading of registry
// text and files into it (read by registry_text.cpp), and the registry
// routines of the service vector (group 30).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "host/status.h"
#include "host_registry.h"
#include "registry_text.h"
#include "zolhost.h"

namespace zolhost {

namespace {

unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Names hashed and compared as the registry compares them: ASCII letters
// without case.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept {
    size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ upper(static_cast<unsigned char>(c))) * 1099511628211ull;
    return h;
  }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return same_name(a, b); }
};

// A key's lists are searched as they stand up to this length; beyond it
// the index answers.
constexpr size_t kIndexedFrom = 8;

}  // namespace

struct Registry::Index {
  std::unordered_map<std::string, Key*, NameHash, NameEqual> keys;
  std::unordered_map<std::string, size_t, NameHash, NameEqual> values;  // the place in `values`
  bool keys_indexed = false;
  bool values_indexed = false;
};

Registry::Key::Key() = default;

namespace {

Registry::Index& index_of(Registry::Key* key) {
  if (key->index == nullptr) key->index = std::make_unique<Registry::Index>();
  return *key->index;
}

// Indexes a key's lists that have grown past kIndexedFrom (the first name
// of equals stands, as the search of the list finds it).
void index_keys(Registry::Key* key) {
  if (key->keys.size() <= kIndexedFrom || (key->index != nullptr && key->index->keys_indexed)) return;
  Registry::Index& index = index_of(key);
  index.keys.reserve(key->keys.size());
  for (auto& k : key->keys) index.keys.emplace(k->name, k.get());
  index.keys_indexed = true;
}
void index_values(Registry::Key* key) {
  if (key->index != nullptr && key->index->values_indexed) {
    key->index->values.clear();
    key->index->values_indexed = false;
  }
  if (key->values.size() <= kIndexedFrom) return;
  Registry::Index& index = index_of(key);
  index.values.reserve(key->values.size());
  for (size_t i = 0; i < key->values.size(); ++i)
    if (!key->values[i].name.empty()) index.values.emplace(key->values[i].name, i);
  index.values_indexed = true;
}

Registry::Key* child(Registry::Key* key, std::string_view name) {
  if (key->index != nullptr && key->index->keys_indexed) {
    const auto it = key->index->keys.find(name);
    return it == key->index->keys.end() ? nullptr : it->second;
  }
  for (auto& k : key->keys)
    if (same_name(k->name, name)) return k.get();
  return nullptr;
}

Registry::Key* add_child(Registry::Key* key, std::string_view name) {
  key->keys.push_back(std::make_unique<Registry::Key>());
  Registry::Key* made = key->keys.back().get();
  made->name = std::string(name);
  made->parent = key;
  if (key->index != nullptr && key->index->keys_indexed)
    key->index->keys.emplace(made->name, made);
  else
    index_keys(key);
  return made;
}

// The place of a value in its key's list, or the list's length.
size_t value_place(const Registry::Key* key, std::string_view name) {
  if (key->index != nullptr && key->index->values_indexed) {
    const auto it = key->index->values.find(name);
    return it == key->index->values.end() ? key->values.size() : it->second;
  }
  for (size_t i = 0; i < key->values.size(); ++i)
    if (same_name(key->values[i].name, name)) return i;
  return key->values.size();
}

Registry::Value* find_value(Registry::Key* key, std::string_view name) {
  const size_t place = value_place(key, name);
  return place < key->values.size() ? &key->values[place] : nullptr;
}

void put_value(Registry::Key* key, Registry::Value value) {
  if (Registry::Value* old = find_value(key, value.name)) {
    old->type = value.type;
    old->bytes = std::move(value.bytes);
    return;
  }
  key->values.push_back(std::move(value));
  if (key->index != nullptr && key->index->values_indexed)
    key->index->values.emplace(key->values.back().name, key->values.size() - 1);
  else if (key->values.size() > kIndexedFrom)
    index_values(key);
}

// Takes a value out of its key's list but leaves its place, its name
// emptied (no value has an empty name), for `drop_taken` to close once a
// whole file's changes are made: a file that removes many values of a key
// costs their number, not that times the key's values.
bool take_value(Registry::Key* key, std::string_view name) {
  const size_t place = value_place(key, name);
  if (place == key->values.size()) return false;
  if (key->index != nullptr && key->index->values_indexed) key->index->values.erase(key->values[place].name);
  key->values[place].name.clear();
  return true;
}

void drop_taken(Registry::Key* key) {
  auto& values = key->values;
  values.erase(std::remove_if(values.begin(), values.end(), [](const Registry::Value& v) { return v.name.empty(); }),
               values.end());
  index_values(key);
}

void remove_named_value(Registry::Key* key, std::string_view name) {
  if (take_value(key, name)) drop_taken(key);
}

bool read_whole_file(const std::string& path, std::string* text, std::string* error) {
  // A file that cannot be read to its end is refused whole: its first part
  // alone would load as if it were all of it.
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = printable_text(path + ": " + why);
    return false;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("the file cannot be read: ") + std::strerror(errno));
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail("it is a folder, not a registry file");
  }
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text->append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    const int failure = errno;
    ::close(fd);
    text->clear();
    return fail(std::string("the file cannot be read whole: ") + std::strerror(failure));
  }
  ::close(fd);
  return true;
}

}  // namespace

// ------------------------------------------------------------------ tree

Registry::Registry() { load_default(); }

void Registry::clear() {
  settle_missing();
  shared_.reset();
  owned_ = std::make_unique<Key>();
  tree_ = owned_.get();
  handles_.clear();
}

// The keys below go one at a time, each emptied of its own keys first, so
// that a deep path costs no stack.
Registry::Key::~Key() {
  std::vector<std::unique_ptr<Key>> below = std::move(keys);
  while (!below.empty()) {
    std::unique_ptr<Key> key = std::move(below.back());
    below.pop_back();
    for (auto& sub : key->keys) below.push_back(std::move(sub));
    key->keys.clear();
  }
}

namespace {

// A copy of `from`'s values and sub-keys into `to`, key by key from a list
// of the keys still to copy (no recursion: a path may be very deep); `moved`
// (when given) learns where every key went.
void copy_key(const Registry::Key& from, Registry::Key* to,
              std::map<const Registry::Key*, const Registry::Key*>* moved) {
  std::vector<std::pair<const Registry::Key*, Registry::Key*>> pending{{&from, to}};
  while (!pending.empty()) {
    const auto [source, copy] = pending.back();
    pending.pop_back();
    if (moved != nullptr) (*moved)[source] = copy;
    copy->values = source->values;
    index_values(copy);
    copy->keys.reserve(source->keys.size());
    for (const auto& key : source->keys) {
      auto sub = std::make_unique<Registry::Key>();
      sub->name = key->name;
      sub->parent = copy;
      pending.emplace_back(key.get(), sub.get());
      copy->keys.push_back(std::move(sub));
    }
    index_keys(copy);
  }
}

}  // namespace

// The built-in default, read from its text once: every registry starts
// reading it, and copies it when it changes.
Registry::Tree Registry::default_tree() {
  static const Tree tree = [] {
    Registry read{Empty{}};
    std::string error;
    if (!read.load(default_registry_text(), "default registry", &error)) throw std::logic_error("zolhost: " + error);
    return read.share();
  }();
  return tree;
}

void Registry::load_default() {
  start_from(default_tree());
}

Registry::Registry(Empty) { clear(); }

void Registry::start_from(Tree tree) {
  settle_missing();
  handles_.clear();
  shared_ = std::move(tree);
  owned_.reset();
  tree_ = shared_.get();
}

Registry::Tree Registry::share() {
  if (owned_ != nullptr) {
    shared_ = Tree(std::move(owned_));
    tree_ = shared_.get();
  }
  return shared_;
}

Registry::Key* Registry::own() {
  if (owned_ == nullptr) {
    settle_missing();
    auto copy = std::make_unique<Key>();
    std::map<const Key*, const Key*> moved;
    copy_key(*shared_, copy.get(), &moved);
    for (auto& [id, key] : handles_) key = moved[key];
    owned_ = std::move(copy);
    shared_.reset();
    tree_ = owned_.get();
  }
  return owned_.get();
}

bool Registry::load(const std::string& text, const std::string& source, std::string* error) {
  std::vector<RegistryOperation> ops;
  std::string why;
  if (!parse_registry_text(text, source, &ops, &why)) {
    if (error != nullptr) *error = why;
    return false;
  }
  // A value line's key is the one its key line made (the registry's own by
  // then): the path is walked once per key line, not once per value. The
  // values a file removes leave their places until its end (or until it
  // removes a key), so that no list closes up once per removal.
  Key* key = nullptr;
  std::set<Key*> emptied;  // the keys whose values were taken
  const auto close_up = [&] {
    for (Key* taken : emptied) drop_taken(taken);
    emptied.clear();
  };
  for (auto& op : ops) {
    switch (op.kind) {
      case RegistryOperation::kMakeKey: key = make(op.path); break;
      case RegistryOperation::kRemoveKey:
        close_up();
        remove_key(op.path);
        key = nullptr;
        break;
      case RegistryOperation::kSetValue:
        if (key != nullptr) put_value(key, std::move(op.value));
        break;
      case RegistryOperation::kRemoveValue:
        if (key != nullptr && take_value(key, op.value.name)) emptied.insert(key);
        break;
    }
  }
  close_up();
  return true;
}

bool Registry::load_file(const std::string& path, std::string* error) {
  std::string text;
  return read_whole_file(path, &text, error) && load(text, path, error);
}

const Registry::Key* Registry::find(std::string_view path) const { return find(tree_, path); }

std::string Registry::path_of(const Key* key) {
  // The names from the key up, then joined from the root down: a deep key's
  // path costs its length, not its length times its depth.
  std::vector<const Key*> up;
  for (; key != nullptr && key->parent != nullptr; key = key->parent) up.push_back(key);
  std::string path;
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += (*it)->name;
  }
  return path;
}

const Registry::Key* Registry::find(const Key* from, std::string_view path) const {
  if (path.empty()) return nullptr;
  const Key* key = from;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (name.empty()) return nullptr;
    key = child(const_cast<Key*>(key), name);
    if (key == nullptr || end == std::string_view::npos) return key;
    start = end + 1;
  }
}

Registry::Key* Registry::make(std::string_view path) {
  Key* key = own();
  std::vector<std::string_view> names;
  if (!split_path(path, &names)) return key;
  for (auto name : names) {
    Key* next = child(key, name);
    key = next != nullptr ? next : add_child(key, name);
  }
  return key;
}

const Registry::Value* Registry::value(std::string_view path, std::string_view name) const {
  const Key* key = find(path);
  return key != nullptr ? find_value(const_cast<Key*>(key), name) : nullptr;
}

void Registry::set_integer(std::string_view path, std::string_view name, int64_t value) {
  put_value(make(path), Value{std::string(name), kRegistryInteger, integer_bytes(value)});
}

void Registry::set_real(std::string_view path, std::string_view name, double value) {
  put_value(make(path), Value{std::string(name), kRegistryReal, real_bytes(value)});
}

void Registry::set_text(std::string_view path, std::string_view name, std::string_view text) {
  put_value(make(path), Value{std::string(name), kRegistryText, std::string(text)});
}

void Registry::remove_value(std::string_view path, std::string_view name) {
  const Key* found = find(path);
  if (found == nullptr || find_value(const_cast<Key*>(found), name) == nullptr) return;
  own();
  remove_named_value(const_cast<Key*>(find(path)), name);
}

void Registry::forget_handles_below(const Key* key) {
  for (auto it = handles_.begin(); it != handles_.end();) {
    const Key* k = it->second;
    while (k != nullptr && k != key) k = k->parent;
    it = k == key ? handles_.erase(it) : std::next(it);
  }
}

void Registry::remove_key(std::string_view path) {
  if (find(path) == nullptr) return;
  own();
  Key* key = const_cast<Key*>(find(path));
  if (key == nullptr || key == tree_) return;
  settle_missing();
  forget_handles_below(key);
  Key* parent = key->parent;
  auto& siblings = parent->keys;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == key) {
      siblings.erase(it);
      break;
    }
  }
  // The index names the first key of a name: it is made again.
  if (parent->index != nullptr && parent->index->keys_indexed) {
    parent->index->keys.clear();
    parent->index->keys_indexed = false;
    index_keys(parent);
  }
}

RegistryKey Registry::open_handle(const Key* key) {
  const uintptr_t id = next_handle_;
  next_handle_ += 16;
  handles_[id] = key;
  return reinterpret_cast<RegistryKey>(id);
}

const Registry::Key* Registry::key_of(RegistryKey handle) const {
  if (handle == nullptr) return tree_;
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  return it == handles_.end() ? nullptr : it->second;
}

bool Registry::close_handle(RegistryKey handle) { return handles_.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }

void Registry::note_missing(std::string what) {
  missing_key_ = nullptr;
  last_missing_ = std::move(what);
}

void Registry::note_missing_value(const Key* key, std::string_view name) {
  missing_key_ = key;
  missing_name_.assign(name);
}

// A missing value is said the first time someone asks, or before its key
// can go away.
void Registry::settle_missing() const {
  if (missing_key_ == nullptr) return;
  last_missing_ = "value \"" + missing_name_ + "\" of key " + path_of(missing_key_);
  missing_key_ = nullptr;
}

const std::string& Registry::last_missing() const {
  settle_missing();
  return last_missing_;
}

Registry& registry(Host& host) {
  if (host.program_refusal("registry") != kOk) {
    // Another thread changes a registry of its own, which no host reads.
    thread_local Registry refused;
    return refused;
  }
  return host.state<Registry>();
}

bool load_registry_text(Host& host, const std::string& text, const std::string& source, std::string* error,
                        bool over_default) {
  Registry& r = registry(host);
  if (!over_default) {
    Registry scratch;
    scratch.clear();
    if (!scratch.load(text, source, error)) return false;
    r.clear();
  }
  return r.load(text, source, error);
}

bool load_registry_file(Host& host, const std::string& path, std::string* error, bool over_default) {
  std::string text;
  return read_whole_file(path, &text, error) && load_registry_text(host, text, path, error, over_default);
}

// -------------------------------------------------------------- routines

namespace svc {

namespace {

Registry& current_registry() { return registry(Host::current()); }

// Copies a value into the caller's buffer by the room rules of yaaqval.
int32_t deliver(const Registry::Value& v, int32_t* type, void* buffer, int32_t* length) {
  if (type != nullptr) *type = v.type;
  const auto size = static_cast<int32_t>(v.bytes.size());
  if (length == nullptr) return kRegistryBufferTooSmall;
  const int32_t room = *length;
  if (buffer != nullptr && room >= size) {
    if (size > 0) std::memcpy(buffer, v.bytes.data(), static_cast<size_t>(size));
    *length = size;
    return kOk;
  }
  if (buffer != nullptr && v.type == kRegistryInteger && room >= 1) {
    std::memcpy(buffer, v.bytes.data(), static_cast<size_t>(room));  // low-order bytes first
    return kOk;
  }
  *length = size;
  return kRegistryBufferTooSmall;
}

// A key asked for by its path below `from`, each key of the path in turn.
void note_key_read(Registry& r, const Registry::Key* from, std::string_view path) {
  std::string whole = Registry::path_of(from);
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('\\', at);
    if (end == std::string_view::npos) end = path.size();
    if (!whole.empty()) whole += '\\';
    whole.append(path.substr(at, end - at));
    r.note_read(whole);
    at = end + 1;
  }
}

int32_t deliver_name(const std::string& name, char* buffer, int32_t* length) {
  const auto size = static_cast<int32_t>(name.size());
  if (length == nullptr) return kRegistryBufferTooSmall;
  if (buffer == nullptr || *length < size) {
    *length = size;
    return kRegistryBufferTooSmall;
  }
  std::memcpy(buffer, name.data(), name.size());
  *length = size;
  return kOk;
}

}  // namespace

int32_t yaaopen(TaskEnvironment* /*task*/, RegistryKey parent, const char* path, int32_t length, RegistryKey* key) {
  Registry& r = current_registry();
  const Registry::Key* from = r.key_of(parent);
  if (from == nullptr || path == nullptr || length <= 0 || key == nullptr) return kRegistryNotFound;
  const Registry::Key* found = r.find(from, std::string_view(path, static_cast<size_t>(length)));
  if (r.recording_reads()) note_key_read(r, from, std::string_view(path, static_cast<size_t>(length)));
  if (found == nullptr) {
    const std::string above = Registry::path_of(from);
    r.note_missing("key " + above + (above.empty() ? "" : "\\") + std::string(path, static_cast<size_t>(length)));
    return kRegistryNotFound;
  }
  *key = r.open_handle(found);
  return kOk;
}

int32_t yaaclos(TaskEnvironment* /*task*/, RegistryKey key) {
  return current_registry().close_handle(key) ? kOk : kRegistryNotFound;
}

int32_t yaaqval(TaskEnvironment* /*task*/, RegistryKey key, const char* name, int32_t name_length, int32_t* type,
                void* buffer, int32_t* length, int32_t /*flags*/, int32_t /*zero*/) {
  Registry& r = current_registry();
  const Registry::Key* k = r.key_of(key);
  if (k == nullptr || name_length < 0 || (name == nullptr && name_length > 0)) return kRegistryNotFound;
  const std::string_view wanted(name != nullptr ? name : "", static_cast<size_t>(name_length));
  if (r.recording_reads()) r.note_read(Registry::path_of(k) + "|" + std::string(wanted));
  if (const Registry::Value* v = find_value(const_cast<Registry::Key*>(k), wanted)) return deliver(*v, type, buffer, length);
  r.note_missing_value(k, wanted);
  return kRegistryNotFound;
}

int32_t yaaqkey(TaskEnvironment* /*task*/, RegistryKey key, int32_t* subkey_count, int32_t* longest_subkey_name,
                int32_t* value_count, int32_t* longest_value_name, int32_t* longest_value_data, int32_t /*flags*/,
                int32_t /*zero*/) {
  const Registry::Key* k = current_registry().key_of(key);
  if (k == nullptr) return kRegistryNotFound;
  int32_t longest_key = 0;
  int32_t longest_name = 0;
  int32_t longest_data = 0;
  for (const auto& sub : k->keys) longest_key = std::max(longest_key, static_cast<int32_t>(sub->name.size()));
  for (const auto& v : k->values) {
    longest_name = std::max(longest_name, static_cast<int32_t>(v.name.size()));
    longest_data = std::max(longest_data, static_cast<int32_t>(v.bytes.size()));
  }
  if (subkey_count != nullptr) *subkey_count = static_cast<int32_t>(k->keys.size());
  if (longest_subkey_name != nullptr) *longest_subkey_name = longest_key;
  if (value_count != nullptr) *value_count = static_cast<int32_t>(k->values.size());
  if (longest_value_name != nullptr) *longest_value_name = longest_name;
  if (longest_value_data != nullptr) *longest_value_data = longest_data;
  return kOk;
}

int32_t yaaekey(TaskEnvironment* /*task*/, RegistryKey key, int32_t index, char* name, int32_t* name_length,
                int32_t /*flags*/, int32_t /*zero*/) {
  const Registry::Key* k = current_registry().key_of(key);
  if (k == nullptr || index < 0 || static_cast<size_t>(index) >= k->keys.size()) return kRegistryNotFound;
  return deliver_name(k->keys[static_cast<size_t>(index)]->name, name, name_length);
}

int32_t yaaeval(TaskEnvironment* /*task*/, RegistryKey key, int32_t index, char* name, int32_t* name_length,
                int32_t* type, void* data, int32_t* data_length, int32_t /*flags*/, int32_t /*zero*/) {
  const Registry::Key* k = current_registry().key_of(key);
  if (k == nullptr || index < 0 || static_cast<size_t>(index) >= k->values.size()) return kRegistryNotFound;
  const Registry::Value& v = k->values[static_cast<size_t>(index)];
  const int32_t named = deliver_name(v.name, name, name_length);
  const int32_t valued = deliver(v, type, data, data_length);
  return named != kOk ? named : valued;
}

}  // namespace svc

}  // namespace zolhost
