// The pieces the call-script parser shares between its files: the parse
// state (where errors are reported and which objects are made), the
// lexer's tokens and character classes, and value conversion.
//
//   call_table.cpp     the grammar: every call, its arguments and defaults
//   script_lexer.cpp   characters and the tokens of one line
//   script_values.cpp  numbers, lists, the conversion of an argument's text
//   script.cpp         the parser: calls from tokens, checks across arguments
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
  std::map<std::string, Known> objects;
  bool line_has_comment = false;

  bool fail(int column, const std::string& message) {
    error->line = line;
    error->column = column;
    error->message = message;
    return false;
  }
};

// One word of a line: a positional value, or name=value.
struct Token {
  std::string name;    // before "=", empty for a positional value
  int name_column = 0;
  std::string value;
  int column = 0;      // where the value starts
  bool quoted = false;
};

// ---- characters (script_lexer.cpp)

bool is_blank(char c);
bool is_digit(char c);
bool is_letter(char c);
// The value of a hexadecimal digit, or -1.
int hex_value(char c);
// "0xHH".
std::string byte_text(unsigned char c);
// A word shown in a message: cut to 40 bytes, with bytes outside printable
// ASCII written as \xHH.
std::string shown(const std::string& text);
// A name a script gives an object or an argument: a letter or "_", then
// letters, digits, "_", "-" and ".", at most 64 bytes.
bool is_identifier(const std::string& s);
constexpr size_t kMaxNameLength = 64;
// What keeps `s` from being a name, for messages: "' is longer than the
// 64 characters a name may have" or "'" (nothing more to say).
std::string name_problem(const std::string& s);

// Splits one line (without its line end) into tokens. A `#` at the start of
// a word ends the line.
bool lex_line(ParseState& st, const std::string& text, std::vector<Token>* tokens);

// ---- values (script_values.cpp)

enum class NumberResult { Ok, NotNumber, OutOfRange };

// A whole number: an optional sign, then decimal digits or 0x and
// hexadecimal digits, within [low, high].
NumberResult parse_integer(const std::string& s, int64_t low, int64_t high, int64_t* out);
// Splits a list at commas and blanks. False when an item is empty (two
// commas in a row, or a comma at either end).
bool split_list(const std::string& s, std::vector<std::string>* items);
// Converts one argument's text into its value.
bool convert(ParseState& st, const ArgSpec& spec, const std::string& text, int column, Value* v);

}  // namespace svgplay::parsing
