// The substitute host's registry: the key tree, the registry file reader,
// and the registry routines of the service vector (group 30).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/status.h"
#include "host_registry.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// Holds a tree of named keys and values, fills it from a text format and serves it to programs
// through the routines at the end. A text is first parsed into a list of operations, which are
// applied in order only when all of it parsed. The tree is either shared with other registries or
// owned by this one: readers go through `tree_`, while changes go through `own()`, which copies a
// shared tree first. Handles are numbers mapped to keys, so they can be pointed at the copy. The
// note of the last missing value holds a key pointer, so it is turned into text before its key can
// go.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only ASCII letters are folded; other bytes must match exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The names of a backslash path; false when the path is empty or holds an
// empty name.
bool split_path(std::string_view path, std::vector<std::string_view>* names) {
  names->clear();
  if (path.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A leading, trailing or doubled backslash ends up here. `names` may then already hold the
    // parts before it, and its views point into the caller's path, which must outlive them.
    if (name.empty()) return false;
    names->push_back(name);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

Registry::Key* child(Registry::Key* key, std::string_view name) {
  for (auto& k : key->keys)
    if (same_name(k->name, name)) return k.get();
  return nullptr;
}

Registry::Value* find_value(Registry::Key* key, std::string_view name) {
  for (auto& v : key->values)
    if (same_name(v.name, name)) return &v;
  return nullptr;
}

// A value that exists keeps its place and the spelling of its name; only type and bytes change. So
// setting it again does not shift the indexes yaaeval counts by.
void put_value(Registry::Key* key, Registry::Value value) {
  if (Registry::Value* old = find_value(key, value.name)) {
    old->type = value.type;
    old->bytes = std::move(value.bytes);
  } else {
    key->values.push_back(std::move(value));
  }
}

bool read_whole_file(const std::string& path, std::string* text, std::string* error) {
  // Binary mode keeps the bytes as they are; parse_registry drops the carriage return at a line's
  // end itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = path + ": the file cannot be read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *text = bytes.str();
  return true;
}

// Numbers are kept as their 8 bytes in the machine's own order, which deliver copies out
// unchanged.
std::string integer_bytes(int64_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string real_bytes(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// ------------------------------------------------------------ file reader

struct Operation {
  enum Kind { kMakeKey, kRemoveKey, kSetValue, kRemoveValue } kind;
  std::string path;
  // Empty for the two key operations; for kRemoveValue only its name is used.
  Registry::Value value;
};

// Strips blanks and tabs only. The result is a view into the caller's text.
std::string_view trim(std::string_view s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[*pos] == '"'; leaves *pos after the
// closing quote. Empty result and `error` set on a fault.
bool read_quoted(std::string_view s, size_t* pos, std::string* out, std::string* error) {
  out->clear();
  size_t i = *pos + 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      ++i;
      continue;
    }
    // A backslash as the last character cannot start an escape, so it is reported as a missing
    // closing quote.
    if (i + 1 >= s.size()) break;
    const char e = s[i + 1];
    switch (e) {
      case '\\': out->push_back('\\'); i += 2; break;
      case '"': out->push_back('"'); i += 2; break;
      case 'n': out->push_back('\n'); i += 2; break;
      case 'r': out->push_back('\r'); i += 2; break;
      case 't': out->push_back('\t'); i += 2; break;
      case 'x': {
        // The end of the text counts as a bad digit (-1), so a cut-off "\x4" gives the same error
        // as "\xg1".
        const int hi = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
        const int lo = i + 3 < s.size() ? hex_digit(s[i + 3]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hexadecimal digits";
          return false;
        }
        // "\x41" gives 4 * 16 + 1 = 65, the letter A. "\x00" is allowed too, as the text carries
        // its length.
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 4;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  *error = "the text has no closing quote";
  return false;
}

// Takes the text only if all of it is one integer that fits 64 bits. The digits are checked by
// hand because strtoll would skip leading blanks; its range check then refuses
// 9223372036854775808.
bool parse_integer(std::string_view s, int64_t* out) {
  std::string text(s);
  if (text.empty()) return false;
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  int base = 10;
  // "-0x10" is read as -16. A leading zero alone does not mean octal: "010" is 10. A bare "0x"
  // stays in base 10 and fails at the x.
  if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) base = 16;
  const size_t digits = base == 16 ? i + 2 : i;
  if (digits >= text.size()) return false;
  for (size_t k = digits; k < text.size(); ++k) {
    if (base == 16 ? hex_digit(text[k]) < 0 : (text[k] < '0' || text[k] > '9')) return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, base);
  if (errno == ERANGE || end != text.c_str() + text.size()) return false;
  *out = v;
  return true;
}

bool parse_real(std::string_view s, double* out) {
  std::string text(s);
  if (text.empty()) return false;
  // Keeps out forms strtod would take by itself: "inf", "nan", hexadecimal reals and leading
  // blanks.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // "1e999" turns into infinity and is refused here, while "1e-400" is accepted although it
  // underflows.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Reads the value part of a "name = value" line into `value`.
bool parse_value(std::string_view s, Registry::Value* value, bool* remove, std::string* error) {
  *remove = false;
  if (s.empty()) {
    *error = "a value is missing after \"=\"";
    return false;
  }
  // Only a bare minus asks for removal; a quoted "-" is an ordinary text.
  if (s == "-") {
    *remove = true;
    return true;
  }
  std::string_view type_word;
  std::string_view rest = s;
  // A type word counts only when a blank follows it. Any other first word stays part of `rest`, so
  // "5 6" is tried as a whole and refused.
  const size_t blank = s.find_first_of(" \t");
  if (blank != std::string_view::npos) {
    const std::string_view word = s.substr(0, blank);
    if (word == "int" || word == "integer" || word == "real" || word == "text") {
      type_word = word;
      rest = trim(s.substr(blank));
    }
  }
  if (!rest.empty() && rest[0] == '"') {
    if (!type_word.empty() && type_word != "text") {
      *error = std::string("a text cannot be a value of type ") + std::string(type_word);
      return false;
    }
    size_t pos = 0;
    std::string text;
    if (!read_quoted(rest, &pos, &text, error)) return false;
    // read_quoted left `pos` after the closing quote; only blanks may follow it.
    if (!trim(rest.substr(pos)).empty()) {
      *error = "unexpected characters after the closing quote";
      return false;
    }
    value->type = kRegistryText;
    value->bytes = std::move(text);
    return true;
  }
  if (type_word == "text") {
    *error = "a text value must be in double quotes";
    return false;
  }
  int64_t integer = 0;
  // Integers are tried before reals, so "0x1e" is the integer 30 despite its e. With the word
  // "real" this step is skipped, and "real 5" is stored as the real 5.0.
  if (type_word != "real" && parse_integer(rest, &integer)) {
    value->type = kRegistryInteger;
    value->bytes = integer_bytes(integer);
    return true;
  }
  // Without a type word a real needs a point or an exponent: digits alone
  // are an integer, and one too large for 64 bits is an error.
  double real = 0;
  const bool looks_real = type_word == "real" || rest.find_first_of(".eE") != std::string_view::npos;
  if (type_word != "int" && type_word != "integer" && looks_real && parse_real(rest, &real)) {
    value->type = kRegistryReal;
    value->bytes = real_bytes(real);
    return true;
  }
  std::string quoted = "\"";
  quoted.append(rest);
  quoted += '"';
  if (type_word == "int" || type_word == "integer")
    *error = quoted + " is not a 64-bit integer";
  else if (type_word == "real")
    *error = quoted + " is not a real number";
  else
    *error = quoted + " is not an integer, a real number or a quoted text";
  return false;
}

// Turns the text into operations without touching any registry. On a fault it returns false with
// source and line number in `error`, and `ops` may hold the operations read so far, which the
// caller must not apply.
bool parse_registry(const std::string& text, const std::string& source, std::vector<Operation>* ops,
                    std::string* error) {
  std::istringstream in(text);
  std::string raw;
  int line_number = 0;
  std::string section;
  bool have_section = false;
  bool section_removed = false;
  auto fail = [&](const std::string& what) {
    *error = source + ":" + std::to_string(line_number) + ": " + what;
    return false;
  };
  std::vector<std::string_view> names;
  while (std::getline(in, raw)) {
    ++line_number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string_view line = trim(raw);
    // Comment signs count only at the start of a line; after a value they are taken as part of it,
    // so "a = 5 # x" is an error.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // A lone "[" fails here too, since its last character is not "]". So the line has at least
      // two characters when the brackets are cut off below.
      if (line.back() != ']') return fail("a key line must end with \"]\"");
      std::string_view path = trim(line.substr(1, line.size() - 2));
      // "[-A\B]" removes key A\B with all below it; blanks after the minus are dropped.
      section_removed = !path.empty() && path[0] == '-';
      if (section_removed) path = trim(path.substr(1));
      if (path.empty()) return fail("the key has no name");
      // The split serves only as a check here; the path is stored whole and split again when the
      // operation is applied.
      if (!split_path(path, &names)) return fail("the key path \"" + std::string(path) + "\" has an empty name");
      section = std::string(path);
      have_section = true;
      // The key gets an operation of its own, so a section without values still creates it.
      ops->push_back(Operation{section_removed ? Operation::kRemoveKey : Operation::kMakeKey, section, {}});
      continue;
    }
    if (!have_section) return fail("a value stands before the first [key] line");
    if (section_removed) return fail("a removed key [-" + section + "] cannot hold values");
    Registry::Value value;
    size_t pos = 0;
    std::string name;
    // Quotes let a name hold "=", outer blanks or escapes, which the plain form below cannot.
    if (line[0] == '"') {
      std::string why;
      if (!read_quoted(line, &pos, &name, &why)) return fail("value name: " + why);
      const std::string_view after = trim(line.substr(pos));
      if (after.empty() || after[0] != '=') return fail("\"=\" expected after the value name");
      // `after` runs from "=" to the end of the trimmed line, so the subtraction gives the place
      // of "=". For `"a" = 5`, 7 characters long with 3 in `after`, `pos` is 7 - 3 + 1 = 5, just
      // past it.
      pos = line.size() - after.size() + 1;
    } else {
      // The first "=" divides the line: "a=b=c" names a, with "b=c" as its value part.
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos) return fail("\"name = value\" expected");
      name = std::string(trim(line.substr(0, eq)));
      pos = eq + 1;
    }
    if (name.empty()) return fail("the value has no name");
    value.name = name;
    bool remove = false;
    std::string why;
    if (!parse_value(trim(line.substr(pos)), &value, &remove, &why)) return fail(why);
    ops->push_back(Operation{remove ? Operation::kRemoveValue : Operation::kSetValue, section, std::move(value)});
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------------ tree

Registry::Registry() { load_default(); }

// Leaves an empty tree this registry owns. The pending note is settled first because its text is
// made from keys about to go, and the handles are dropped because they point at those keys.
void Registry::clear() {
  settle_missing();
  shared_.reset();
  owned_ = std::make_unique<Key>();
  tree_ = owned_.get();
  handles_.clear();
}

namespace {

// A copy of `from`'s values and sub-keys into `to`; `moved` (when given)
// learns where every key went.
void copy_key(const Registry::Key& from, Registry::Key* to,
              std::map<const Registry::Key*, const Registry::Key*>* moved) {
  // The root is entered as well, so a look-up of any key of the old tree succeeds.
  if (moved != nullptr) (*moved)[&from] = to;
  to->values = from.values;
  to->keys.reserve(from.keys.size());
  for (const auto& key : from.keys) {
    auto copy = std::make_unique<Registry::Key>();
    copy->name = key->name;
    // Parents must lead through the copy: path_of and forget_handles_below climb them after the
    // old tree may be gone.
    copy->parent = to;
    copy_key(*key, copy.get(), moved);
    to->keys.push_back(std::move(copy));
  }
}

}  // namespace

// The built-in default, read from its text once: every registry starts
// reading it, and copies it when it changes.
Registry::Tree Registry::default_tree() {
  static const Tree tree = [] {
    // The Empty constructor is needed here: the default one calls default_tree and would enter
    // this initialisation again while it runs.
    Registry read{Empty{}};
    std::string error;
    if (!read.load(default_registry_text(), "default registry", &error)) throw std::logic_error("zolhost: " + error);
    // The shared tree outlives the local registry that read it.
    return read.share();
  }();
  return tree;
}

void Registry::load_default() {
  start_from(default_tree());
}

Registry::Registry(Empty) { clear(); }

// Reads the given tree without copying it. Handles opened before are no longer known, as they
// belong to the tree being left.
void Registry::start_from(Tree tree) {
  settle_missing();
  handles_.clear();
  shared_ = std::move(tree);
  owned_.reset();
  tree_ = shared_.get();
}

// Makes the registry's tree shareable and returns it. The keys stay where they are in memory, so
// open handles remain good; from then on this registry, too, copies the tree before its next
// change.
Registry::Tree Registry::share() {
  if (owned_ != nullptr) {
    shared_ = Tree(std::move(owned_));
    tree_ = shared_.get();
  }
  return shared_;
}

// To be called before any change to the tree, so that other registries reading the shared one do
// not see it. When it copies, key pointers taken earlier still point into the old tree, so callers
// must look their key up again afterwards.
Registry::Key* Registry::own() {
  if (owned_ == nullptr) {
    // The note's key belongs to the shared tree, which may be freed below once this registry lets
    // go of it.
    settle_missing();
    auto copy = std::make_unique<Key>();
    std::map<const Key*, const Key*> moved;
    copy_key(*shared_, copy.get(), &moved);
    // Open handles keep their numbers and now lead to the copied keys.
    for (auto& [id, key] : handles_) key = moved[key];
    owned_ = std::move(copy);
    shared_.reset();
    tree_ = owned_.get();
  }
  return owned_.get();
}

bool Registry::load(const std::string& text, const std::string& source, std::string* error) {
  std::vector<Operation> ops;
  std::string why;
  if (!parse_registry(text, source, &ops, &why)) {
    if (error != nullptr) *error = why;
    return false;
  }
  // Applied in the order of the text, so later lines win: a key removed and then named again
  // starts empty. Removing what is not there does nothing.
  for (auto& op : ops) {
    switch (op.kind) {
      case Operation::kMakeKey: make(op.path); break;
      case Operation::kRemoveKey: remove_key(op.path); break;
      case Operation::kSetValue: put_value(make(op.path), std::move(op.value)); break;
      case Operation::kRemoveValue: remove_value(op.path, op.value.name); break;
    }
  }
  return true;
}

bool Registry::load_file(const std::string& path, std::string* error) {
  std::string text;
  return read_whole_file(path, &text, error) && load(text, path, error);
}

const Registry::Key* Registry::find(std::string_view path) const { return find(tree_, path); }

// Climbs to the root, putting each name in front: "B" first, then "A\B". The root has no parent
// and adds nothing, so its own path is empty.
std::string Registry::path_of(const Key* key) {
  std::string path;
  for (; key != nullptr && key->parent != nullptr; key = key->parent)
    path = key->name + (path.empty() ? "" : "\\" + path);
  return path;
}

// Walks down one name at a time from `from`. An empty path finds nothing, not `from` itself, and a
// path ending in a backslash finds nothing either. The const_cast only serves child's signature;
// nothing is changed.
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

// Returns the key at the path, creating what is missing on the way; names that exist keep their
// spelling. A shared tree is copied even if the key is already there, since callers go on to
// change it. A path split_path refuses, such as an empty one, gives the root.
Registry::Key* Registry::make(std::string_view path) {
  Key* key = own();
  std::vector<std::string_view> names;
  if (!split_path(path, &names)) return key;
  for (auto name : names) {
    Key* next = child(key, name);
    if (next == nullptr) {
      key->keys.push_back(std::make_unique<Key>());
      next = key->keys.back().get();
      next->name = std::string(name);
      next->parent = key;
    }
    key = next;
  }
  return key;
}

// The pointer leads into the tree itself, so it must not be kept across a change of the registry.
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
  // Looking first avoids copying a shared tree when there is nothing to remove.
  if (found == nullptr || find_value(const_cast<Key*>(found), name) == nullptr) return;
  own();
  // Found again because own() may have replaced every key.
  Key* key = const_cast<Key*>(find(path));
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (same_name(it->name, name)) {
      key->values.erase(it);
      return;
    }
  }
}

// Drops the handles of `key` and of all keys under it by climbing from each handle's key towards
// the root. `key` must not be null: every climb that misses ends at null and would then count as a
// match.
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
  // The note and the handles must be dealt with before the erase, as both steps follow parent
  // pointers of the keys it frees.
  settle_missing();
  forget_handles_below(key);
  auto& siblings = key->parent->keys;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == key) {
      siblings.erase(it);
      return;
    }
  }
}

RegistryKey Registry::open_handle(const Key* key) {
  // Each opening gets a number of its own, even for the same key. The counter is not reset when
  // the tree is replaced, so a handle from before is not mistaken for a new one.
  const uintptr_t id = next_handle_;
  next_handle_ += 16;
  handles_[id] = key;
  return reinterpret_cast<RegistryKey>(id);
}

const Registry::Key* Registry::key_of(RegistryKey handle) const {
  // A null handle stands for the root; one that is closed or unknown gives null.
  if (handle == nullptr) return tree_;
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  return it == handles_.end() ? nullptr : it->second;
}

bool Registry::close_handle(RegistryKey handle) { return handles_.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }

void Registry::note_missing(std::string what) {
  // Drops a pending value note, which would otherwise be settled later and overwrite this newer
  // text.
  missing_key_ = nullptr;
  last_missing_ = std::move(what);
}

void Registry::note_missing_value(const Key* key, std::string_view name) {
  // Only the key and the name are kept, so a failed look-up does not build the message.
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

Registry& registry(Host& host) { return host.state<Registry>(); }

bool load_registry_text(Host& host, const std::string& text, const std::string& source, std::string* error,
                        bool over_default) {
  Registry& r = registry(host);
  if (!over_default) {
    // The text is tried on a scratch registry first, so a faulty one leaves the host's registry as
    // it was. The scratch starts with the default tree and is cleared to match. With
    // `over_default` the text is instead applied on top of whatever the registry holds now.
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
  // The type has already been given at this point, even though the value cannot be.
  if (length == nullptr) return kRegistryBufferTooSmall;
  const int32_t room = *length;
  if (buffer != nullptr && room >= size) {
    if (size > 0) std::memcpy(buffer, v.bytes.data(), static_cast<size_t>(size));
    *length = size;
    return kOk;
  }
  // An integer is cut to a smaller buffer instead of refused: 258 with room for 4 gives the bytes
  // 2, 1, 0, 0. `length` stays at the caller's room, and high bytes that do not fit are dropped
  // without an error.
  if (buffer != nullptr && v.type == kRegistryInteger && room >= 1) {
    std::memcpy(buffer, v.bytes.data(), static_cast<size_t>(room));  // low-order bytes first
    return kOk;
  }
  *length = size;
  // Nothing was copied and `length` now holds the size needed. A call with a null buffer ends here
  // as well, which is how a caller asks for the size.
  return kRegistryBufferTooSmall;
}

// Names are given whole or not at all, without a closing zero, so room equal to the name's length
// is enough. If it does not fit, `length` tells the size needed.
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
  // Bad arguments are answered like a missing key, but only a real miss is noted for last_missing.
  if (from == nullptr || path == nullptr || length <= 0 || key == nullptr) return kRegistryNotFound;
  const Registry::Key* found = r.find(from, std::string_view(path, static_cast<size_t>(length)));
  if (found == nullptr) {
    // The note gives the path from the root even when the search began at an open key; under the
    // root no backslash is put in front.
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
  // A null name is accepted with length 0 and then means the empty name.
  if (k == nullptr || name_length < 0 || (name == nullptr && name_length > 0)) return kRegistryNotFound;
  const std::string_view wanted(name != nullptr ? name : "", static_cast<size_t>(name_length));
  for (const auto& v : k->values)
    if (same_name(v.name, wanted)) return deliver(v, type, buffer, length);
  r.note_missing_value(k, wanted);
  return kRegistryNotFound;
}

// Lengths are in bytes without a closing zero, and 0 where the key has no sub-keys or values. Each
// result is optional: a null pointer skips it.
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
  // Indexes count from 0 in the order the keys were added, and the first one past the end gives
  // kRegistryNotFound, which ends a caller's loop. Removing a key moves the later ones down by
  // one.
  if (k == nullptr || index < 0 || static_cast<size_t>(index) >= k->keys.size()) return kRegistryNotFound;
  return deliver_name(k->keys[static_cast<size_t>(index)]->name, name, name_length);
}

int32_t yaaeval(TaskEnvironment* /*task*/, RegistryKey key, int32_t index, char* name, int32_t* name_length,
                int32_t* type, void* data, int32_t* data_length, int32_t /*flags*/, int32_t /*zero*/) {
  const Registry::Key* k = current_registry().key_of(key);
  if (k == nullptr || index < 0 || static_cast<size_t>(index) >= k->values.size()) return kRegistryNotFound;
  const Registry::Value& v = k->values[static_cast<size_t>(index)];
  // Both parts are delivered even if the name does not fit, so one call can report both sizes
  // needed. When both fail, the name's status is the one returned.
  const int32_t named = deliver_name(v.name, name, name_length);
  const int32_t valued = deliver(v, type, data, data_length);
  return named != kOk ? named : valued;
}

}  // namespace svc

}  // namespace zolhost
