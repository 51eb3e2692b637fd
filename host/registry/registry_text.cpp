// The registry file reader: registry text (key lines, value lines, quoted
// names and the value forms) read into the operations a registry applies.
// It is kept apart from the key tree and the registry routines, so that a
// fuzzer's coverage can count the reader alone.
#include "registry_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host_encodings.h"
#include "zolhost.h"

namespace zolhost {

bool split_path(std::string_view path, std::vector<std::string_view>* names) {
  names->clear();
  if (path.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (name.empty()) return false;
    names->push_back(name);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

namespace {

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

// Whether `s` is written as a whole number (decimal, or hex after "0x"),
// of any size; *base: its base.
bool integer_form(std::string_view s, int* base) {
  if (s.empty()) return false;
  const size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  *base = s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') ? 16 : 10;
  const size_t digits = *base == 16 ? i + 2 : i;
  if (digits >= s.size()) return false;
  for (size_t k = digits; k < s.size(); ++k) {
    if (*base == 16 ? hex_digit(s[k]) < 0 : (s[k] < '0' || s[k] > '9')) return false;
  }
  return true;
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
    if (i + 1 >= s.size()) break;
    const char e = s[i + 1];
    switch (e) {
      case '\\': out->push_back('\\'); i += 2; break;
      case '"': out->push_back('"'); i += 2; break;
      case 'n': out->push_back('\n'); i += 2; break;
      case 'r': out->push_back('\r'); i += 2; break;
      case 't': out->push_back('\t'); i += 2; break;
      case 'x': {
        const int hi = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
        const int lo = i + 3 < s.size() ? hex_digit(s[i + 3]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hexadecimal digits";
          return false;
        }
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

// What a value line that a comment seems to follow is told: a comment is
// a line of its own.
constexpr char kCommentOwnLine[] =
    " (a comment stands only on a line of its own, one that begins with ';' or '#': put it on the line above)";

// Whether `rest`, which the value's reader refused, holds ';' or '#' after
// a blank: a comment written after the value.
bool comment_follows(std::string_view rest) {
  for (size_t at = rest.find_first_of(";#"); at != std::string_view::npos; at = rest.find_first_of(";#", at + 1))
    if (at == 0 || rest[at - 1] == ' ' || rest[at - 1] == '\t') return true;
  return false;
}

// Reads the value part of a "name = value" line into `value`.
bool parse_value(std::string_view s, Registry::Value* value, bool* remove, std::string* error) {
  *remove = false;
  if (s.empty()) {
    *error = "a value is missing after \"=\"";
    return false;
  }
  if (s == "-") {
    *remove = true;
    return true;
  }
  std::string_view type_word;
  std::string_view rest = s;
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
    if (!trim(rest.substr(pos)).empty()) {
      *error = "unexpected characters after the closing quote";
      if (comment_follows(rest.substr(pos))) *error += kCommentOwnLine;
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
  int base = 10;
  if (type_word != "real" && integer_form(rest, &base))
    *error = quoted + " is an integer too large for 64 bits (the registry holds -9223372036854775808 to "
                      "9223372036854775807)";
  else if (type_word == "int" || type_word == "integer")
    *error = quoted + " is not a 64-bit integer";
  else if (type_word == "real")
    *error = quoted + " is not a real number";
  else
    *error = quoted + " is not an integer, a real number or a quoted text";
  if (comment_follows(rest)) *error += kCommentOwnLine;
  return false;
}

}  // namespace

bool parse_integer(std::string_view s, int64_t* out) {
  int base = 10;
  if (!integer_form(s, &base)) return false;
  const std::string text(s);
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
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parse_registry_text(const std::string& text, const std::string& source, std::vector<RegistryOperation>* ops,
                         std::string* error) {
  // A UTF-8 byte-order mark before the first line, as editors write one,
  // is no part of it.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Text in UTF-16 or UTF-32 (its byte-order mark says so) is not read as
  // lines of bytes: said as what it is, with what to do.
  if (const char* wide = wide_encoding(text)) {
    *error = printable_text(source + ": the file is in " + wide +
                            " (its byte-order mark says so): registry files are read as UTF-8; convert it (iconv -f " +
                            wide + " -t UTF-8 " + source + " > NEW.reg, or save it as UTF-8 in an editor)");
    return false;
  }
  std::istringstream in(std::string_view(text).substr(0, 3) == kByteOrderMark ? text.substr(3) : text);
  std::string raw;
  int line_number = 0;
  std::string section;
  bool have_section = false;
  bool section_removed = false;
  // The message quotes the file's bytes (and names the file): it takes them
  // as a message shows outside text, whole, once.
  auto fail = [&](const std::string& what) {
    *error = printable_text(source + ":" + std::to_string(line_number) + ": " + what);
    return false;
  };
  std::vector<std::string_view> names;
  // A line makes one operation at most: the list grows once.
  ops->reserve(ops->size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (std::getline(in, raw)) {
    ++line_number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail("a key line must end with \"]\"");
      std::string_view path = trim(line.substr(1, line.size() - 2));
      section_removed = !path.empty() && path[0] == '-';
      if (section_removed) path = trim(path.substr(1));
      if (path.empty()) return fail("the key has no name");
      if (!split_path(path, &names)) return fail("the key path \"" + std::string(path) + "\" has an empty name");
      section = std::string(path);
      have_section = true;
      ops->push_back(RegistryOperation{section_removed ? RegistryOperation::kRemoveKey : RegistryOperation::kMakeKey, section, {}});
      continue;
    }
    if (!have_section) return fail("a value stands before the first [key] line");
    if (section_removed) return fail("a removed key [-" + section + "] cannot hold values");
    Registry::Value value;
    size_t pos = 0;
    std::string name;
    if (line[0] == '"') {
      std::string why;
      if (!read_quoted(line, &pos, &name, &why)) return fail("value name: " + why);
      const std::string_view after = trim(line.substr(pos));
      if (after.empty() || after[0] != '=') return fail("\"=\" expected after the value name");
      pos = line.size() - after.size() + 1;
    } else {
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
    ops->push_back(RegistryOperation{remove ? RegistryOperation::kRemoveValue : RegistryOperation::kSetValue, {}, std::move(value)});
  }
  return true;
}


}  // namespace zolhost
