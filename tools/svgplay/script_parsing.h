// The pieces the call-script parser shares between its files: the parse
// state (where errors are reported and which objects are made), the
// lexer's tokens and character classes, and value conversion.
//
//   call_table.cpp     the grammar: every call, its arguments and defaults
//   script_lexer.cpp   characters and the tokens of one line
//   script_values.cpp  numbers, lists, the conversion of an argument's text
//   script.cpp         the parser: calls from tokens
//   script_checks.cpp  checks across a call's arguments, the objects calls make
#pragma once

#include <cstdint>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <functional>

#include "script.h"

namespace svgplay::parsing {

// What the parse has seen so far; `fail` records the first error.
struct ParseState {
  Script* script;
  ScriptError* error;
  int line = 0;
  struct Known {
    ObjectKind kind;
    int64_t sub = 0;      // aggregates: their kind
    int released_on = 0;  // the line that released it, or 0
  };
  // Looked up by the spans of a line, without a string made for them, and
  // never erased from (a record stays where it was made).
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      size_t h = 14695981039346656037ull;  // FNV-1a: the names are short
      for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
      return h;
    }
  };
  std::unordered_map<std::string, Known, NameHash, std::equal_to<>> objects;

  // The object of that name, or null. The one found last is tried first:
  // a script names the same few objects line after line.
  Known* find_object(std::string_view name) {
    if (last_known != nullptr && last_name == name) return last_known;
    const auto it = objects.find(name);
    if (it == objects.end()) return nullptr;
    last_name = it->first;
    last_known = &it->second;
    return last_known;
  }
  // The object of that name, made (of no kind yet) when there is none.
  Known& object(std::string_view name) {
    if (Known* known = find_object(name)) return *known;
    const auto it = objects.try_emplace(std::string(name), Known{ObjectKind::None}).first;
    last_name = it->first;
    last_known = &it->second;
    return it->second;
  }
  std::string_view last_name;  // the key of `last_known` in `objects`
  Known* last_known = nullptr;

  // The script's first bytes, its line ends in them: what a NUL byte says
  // of the script's encoding.
  std::string head;

  bool line_has_comment = false;
  // When set, each parsed call goes here in place of `script->calls`; an
  // answer of false stops the parse (`stopped`).
  const std::function<bool(Call&)>* each = nullptr;
  bool stopped = false;

  // The call each line is parsed into, kept from line to line so that its
  // argument values keep their memory (a call handed on is moved out).
  Call call;

  bool fail(int column, const std::string& message) {
    error->line = line;
    error->column = column;
    error->message = message;
    return false;
  }
};

// One word of a line: a positional value, or name=value. The name and a
// bare value are spans of the line; a quoted value is unescaped into `text`.
struct Token {
  std::string_view name;  // before "=", empty for a positional value
  int name_column = 0;
  std::string_view word;  // a bare value
  std::string text;       // a quoted value, unescaped
  int column = 0;         // where the value starts
  bool quoted = false;

  std::string_view value() const { return quoted ? std::string_view(text) : word; }
};

// The tokens of a line. The records are kept from line to line (a quoted
// value keeps its memory); `count` of them are the line's.
struct Tokens {
  std::vector<Token> list;
  size_t count = 0;

  bool empty() const { return count == 0; }
  const Token& operator[](size_t i) const { return list[i]; }
  // A fresh token at the end.
  Token& add() {
    if (count == list.size()) list.emplace_back();
    Token& t = list[count++];
    t.name = {};
    t.name_column = 0;
    t.word = {};
    t.column = 0;
    t.quoted = false;
    return t;
  }
};

// ---- characters (script_lexer.cpp)

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The value of a hexadecimal digit, or -1.
struct HexDigits {
  int8_t value[256] = {};
  constexpr HexDigits() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int c = 0; c < 10; ++c) value['0' + c] = static_cast<int8_t>(c);
    for (int c = 0; c < 6; ++c) value['a' + c] = value['A' + c] = static_cast<int8_t>(10 + c);
  }
};
inline constexpr HexDigits kHexDigits;
inline int hex_value(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }
// Bytes that may stand in a word as they are: printable ASCII but for the
// blank, '=' and '"', which end a name or a word, or are refused in it.
struct WordBytes {
  bool plain[256] = {};
  constexpr WordBytes() {
    for (int c = 0x21; c < 0x7F; ++c) plain[c] = c != '=' && c != '"';
  }
};
inline constexpr WordBytes kWordBytes;
inline bool plain_word_byte(unsigned char c) { return kWordBytes.plain[c]; }

// True when the text of `name` (a name of the grammar, null-ended) is `s`.
inline bool same_name(const char* name, std::string_view s) {
  for (char c : s)
    if (*name++ != c) return false;
  return *name == '\0';
}
// "0xHH".
std::string byte_text(unsigned char c);
// A word shown in a message: cut to 40 bytes (at a character's start), as
// messages show outside text (zolhost::printable_text).
std::string shown(std::string_view text);
// A name a script gives an object or an argument: a letter or "_", then
// letters, digits, "_", "-" and ".", at most 64 bytes.
bool is_identifier(std::string_view s);
constexpr size_t kMaxNameLength = 64;
// What keeps `s` from being a name, for messages: "' is longer than the
// 64 characters a name may have" or "'" (nothing more to say).
std::string name_problem(std::string_view s);

// Splits one line (without its line end) into tokens, spans of `text` (which
// must outlive them). A `#` at the start of a word ends the line.
bool lex_line(ParseState& st, std::string_view text, Tokens* tokens);

// ---- values (script_values.cpp)

enum class NumberResult { Ok, NotNumber, OutOfRange };

// A whole number: an optional sign, then decimal digits or 0x and
// hexadecimal digits, within [low, high].
NumberResult parse_integer(std::string_view s, int64_t low, int64_t high, int64_t* out);
// Splits a list at commas and blanks. False when an item is empty (two
// commas in a row, or a comma at either end).
bool split_list(std::string_view s, std::vector<std::string>* items);
// Converts one argument's text into its value.
bool convert(ParseState& st, const ArgSpec& spec, std::string_view text, int column, Value* v);

// ---- checks (script_checks.cpp)

// A call's argument by its name, to be checked or put right in place.
inline Value& arg_of(Call& call, const char* name) { return const_cast<Value&>(std::as_const(call).arg(name)); }
// The checks of a call whose arguments are each sound across them; false
// with the error recorded.
bool check_call(ParseState& st, Call& call);
// Records the objects a call makes, and ends the names of those it releases.
void note_objects(ParseState& st, const Call& call);

}  // namespace svgplay::parsing
