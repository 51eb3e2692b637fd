// Call scripts: the characters and tokens of one line.
#include "script_parsing.h"

#include <algorithm>
#include <cstdio>

#include "zolhost.h"

namespace svgplay::parsing {

std::string byte_text(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  s += digits[c >> 4];
  s += digits[c & 15];
  return s;
}

std::string shown(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return zolhost::printable_text(text);
  // The cut goes back to the start of the character it would split.
  size_t cut = kShown;
  for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k) --cut;
  return zolhost::printable_text(text.substr(0, cut)) + "...";
}

bool is_identifier(std::string_view s) {
  if (s.empty() || s.size() > kMaxNameLength) return false;
  if (!is_letter(s[0]) && s[0] != '_') return false;
  for (char c : s)
    if (!is_letter(c) && !is_digit(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

std::string name_problem(std::string_view s) {
  if (s.size() > kMaxNameLength)
    return "' has " + std::to_string(s.size()) + " characters; a name has at most " + std::to_string(kMaxNameLength);
  return "'";
}

namespace {

// Characters a word processor puts where a script means a plain one: a
// typographic quote for the double quote, a no-break space for a blank, a
// dash for the minus sign.
struct LookAlike {
  uint32_t code;
  const char* name;
  const char* meant;
};
constexpr LookAlike kLookAlikes[] = {
    {0x201C, "LEFT DOUBLE QUOTATION MARK", "use \""},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK", "use \""},
    {0x201E, "DOUBLE LOW-9 QUOTATION MARK", "use \""},
    {0x2018, "LEFT SINGLE QUOTATION MARK", "use \""},
    {0x2019, "RIGHT SINGLE QUOTATION MARK", "use \""},
    {0x00AB, "LEFT-POINTING DOUBLE ANGLE QUOTATION MARK", "use \""},
    {0x00BB, "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK", "use \""},
    {0x00A0, "NO-BREAK SPACE", "use a plain blank"},
    {0x202F, "NARROW NO-BREAK SPACE", "use a plain blank"},
    {0x2212, "MINUS SIGN", "use -"},
    {0x2013, "EN DASH", "use -"},
};

// The names of U+00A1 to U+00FF, the letters and signs past ASCII that
// Western text holds.
constexpr const char* kLatin1Names[] = {
    "INVERTED EXCLAMATION MARK", "CENT SIGN", "POUND SIGN", "CURRENCY SIGN", "YEN SIGN", "BROKEN BAR",
    "SECTION SIGN", "DIAERESIS", "COPYRIGHT SIGN", "FEMININE ORDINAL INDICATOR",
    "LEFT-POINTING DOUBLE ANGLE QUOTATION MARK", "NOT SIGN", "SOFT HYPHEN", "REGISTERED SIGN", "MACRON",
    "DEGREE SIGN", "PLUS-MINUS SIGN", "SUPERSCRIPT TWO", "SUPERSCRIPT THREE", "ACUTE ACCENT", "MICRO SIGN",
    "PILCROW SIGN", "MIDDLE DOT", "CEDILLA", "SUPERSCRIPT ONE", "MASCULINE ORDINAL INDICATOR",
    "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK", "VULGAR FRACTION ONE QUARTER", "VULGAR FRACTION ONE HALF",
    "VULGAR FRACTION THREE QUARTERS", "INVERTED QUESTION MARK", "LATIN CAPITAL LETTER A WITH GRAVE",
    "LATIN CAPITAL LETTER A WITH ACUTE", "LATIN CAPITAL LETTER A WITH CIRCUMFLEX",
    "LATIN CAPITAL LETTER A WITH TILDE", "LATIN CAPITAL LETTER A WITH DIAERESIS",
    "LATIN CAPITAL LETTER A WITH RING ABOVE", "LATIN CAPITAL LETTER AE", "LATIN CAPITAL LETTER C WITH CEDILLA",
    "LATIN CAPITAL LETTER E WITH GRAVE", "LATIN CAPITAL LETTER E WITH ACUTE",
    "LATIN CAPITAL LETTER E WITH CIRCUMFLEX", "LATIN CAPITAL LETTER E WITH DIAERESIS",
    "LATIN CAPITAL LETTER I WITH GRAVE", "LATIN CAPITAL LETTER I WITH ACUTE",
    "LATIN CAPITAL LETTER I WITH CIRCUMFLEX", "LATIN CAPITAL LETTER I WITH DIAERESIS", "LATIN CAPITAL LETTER ETH",
    "LATIN CAPITAL LETTER N WITH TILDE", "LATIN CAPITAL LETTER O WITH GRAVE", "LATIN CAPITAL LETTER O WITH ACUTE",
    "LATIN CAPITAL LETTER O WITH CIRCUMFLEX", "LATIN CAPITAL LETTER O WITH TILDE",
    "LATIN CAPITAL LETTER O WITH DIAERESIS", "MULTIPLICATION SIGN", "LATIN CAPITAL LETTER O WITH STROKE",
    "LATIN CAPITAL LETTER U WITH GRAVE", "LATIN CAPITAL LETTER U WITH ACUTE",
    "LATIN CAPITAL LETTER U WITH CIRCUMFLEX", "LATIN CAPITAL LETTER U WITH DIAERESIS",
    "LATIN CAPITAL LETTER Y WITH ACUTE", "LATIN CAPITAL LETTER THORN", "LATIN SMALL LETTER SHARP S",
    "LATIN SMALL LETTER A WITH GRAVE", "LATIN SMALL LETTER A WITH ACUTE", "LATIN SMALL LETTER A WITH CIRCUMFLEX",
    "LATIN SMALL LETTER A WITH TILDE", "LATIN SMALL LETTER A WITH DIAERESIS", "LATIN SMALL LETTER A WITH RING ABOVE",
    "LATIN SMALL LETTER AE", "LATIN SMALL LETTER C WITH CEDILLA", "LATIN SMALL LETTER E WITH GRAVE",
    "LATIN SMALL LETTER E WITH ACUTE", "LATIN SMALL LETTER E WITH CIRCUMFLEX", "LATIN SMALL LETTER E WITH DIAERESIS",
    "LATIN SMALL LETTER I WITH GRAVE", "LATIN SMALL LETTER I WITH ACUTE", "LATIN SMALL LETTER I WITH CIRCUMFLEX",
    "LATIN SMALL LETTER I WITH DIAERESIS", "LATIN SMALL LETTER ETH", "LATIN SMALL LETTER N WITH TILDE",
    "LATIN SMALL LETTER O WITH GRAVE", "LATIN SMALL LETTER O WITH ACUTE", "LATIN SMALL LETTER O WITH CIRCUMFLEX",
    "LATIN SMALL LETTER O WITH TILDE", "LATIN SMALL LETTER O WITH DIAERESIS", "DIVISION SIGN",
    "LATIN SMALL LETTER O WITH STROKE", "LATIN SMALL LETTER U WITH GRAVE", "LATIN SMALL LETTER U WITH ACUTE",
    "LATIN SMALL LETTER U WITH CIRCUMFLEX", "LATIN SMALL LETTER U WITH DIAERESIS", "LATIN SMALL LETTER Y WITH ACUTE",
    "LATIN SMALL LETTER THORN", "LATIN SMALL LETTER Y WITH DIAERESIS",
};
static_assert(sizeof kLatin1Names / sizeof kLatin1Names[0] == 0xFF - 0xA0);

// The names of ASCII's signs, U+0021 to U+007E but the letters and digits,
// in order: the full-width forms' names are these behind "FULLWIDTH".
constexpr const char* kAsciiSigns[] = {
    "EXCLAMATION MARK", "QUOTATION MARK", "NUMBER SIGN", "DOLLAR SIGN", "PERCENT SIGN", "AMPERSAND", "APOSTROPHE",
    "LEFT PARENTHESIS", "RIGHT PARENTHESIS", "ASTERISK", "PLUS SIGN", "COMMA", "HYPHEN-MINUS", "FULL STOP",
    "SOLIDUS", "COLON", "SEMICOLON", "LESS-THAN SIGN", "EQUALS SIGN", "GREATER-THAN SIGN", "QUESTION MARK",
    "COMMERCIAL AT", "LEFT SQUARE BRACKET", "REVERSE SOLIDUS", "RIGHT SQUARE BRACKET", "CIRCUMFLEX ACCENT",
    "LOW LINE", "GRAVE ACCENT", "LEFT CURLY BRACKET", "VERTICAL LINE", "RIGHT CURLY BRACKET", "TILDE",
};
constexpr const char* kDigitNames[] = {"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

// The full-width forms of ASCII (a Japanese or Chinese input method
// writes them): U+FF01 to U+FF5E stand for U+0021 to U+007E.
constexpr uint32_t kFullWidthFirst = 0xFF01, kFullWidthLast = 0xFF5E, kFullWidthOffset = 0xFEE0;

// The name of an ASCII character (U+0021 to U+007E).
std::string ascii_name(char c) {
  if (is_digit(c)) return std::string("DIGIT ") + kDigitNames[c - '0'];
  if (is_letter(c))
    return std::string(c <= 'Z' ? "LATIN CAPITAL LETTER " : "LATIN SMALL LETTER ") +
           static_cast<char>(c <= 'Z' ? c : c - 'a' + 'A');
  int k = 0;
  for (char sign = '!'; sign < c; ++sign)
    if (!is_digit(sign) && !is_letter(sign)) ++k;
  return kAsciiSigns[k];
}

// The Unicode name of a character where the lexer knows it ("" where it
// does not): the look-alikes', the Latin-1 letters and signs, the
// full-width forms of ASCII, the ideographic space and the unified
// ideographs of Chinese and Japanese.
std::string character_name(uint32_t code) {
  if (code >= 0xA1 && code <= 0xFF) return kLatin1Names[code - 0xA1];
  if (code >= kFullWidthFirst && code <= kFullWidthLast)
    return "FULLWIDTH " + ascii_name(static_cast<char>(code - kFullWidthOffset));
  if (code == 0x3000) return "IDEOGRAPHIC SPACE";
  if (code >= 0x4E00 && code <= 0x9FFF) {
    char name[40];
    std::snprintf(name, sizeof name, "CJK UNIFIED IDEOGRAPH-%04X", static_cast<unsigned>(code));
    return name;
  }
  return "";
}

// The encoding a script without a byte-order mark looks to be in, by its
// first bytes: ASCII characters (line ends among them) with NUL bytes
// between them, after each (UTF-16LE, UTF-32LE) or before (UTF-16BE,
// UTF-32BE). Null for another.
const char* unmarked_wide_encoding(std::string_view line) {
  static constexpr struct {
    size_t width, at;  // a character's bytes, and where its ASCII byte stands
    const char* name;
  } kForms[] = {{4, 0, "UTF-32LE"}, {4, 3, "UTF-32BE"}, {2, 0, "UTF-16LE"}, {2, 1, "UTF-16BE"}};
  for (const auto& form : kForms) {
    const size_t n = std::min(line.size() / form.width, size_t{8}) * form.width;
    if (n == 0) continue;
    bool fits = true;
    for (size_t i = 0; i < n && fits; ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      fits = i % form.width == form.at ? (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r' : c == 0;
    }
    if (fits) return form.name;
  }
  return nullptr;
}

// The refusal of a control byte at `column`, with what it says of the
// script: a CR inside a line (its lines end in CR alone), a NUL (text in
// UTF-16 or UTF-32 without a byte-order mark).
bool control_byte(ParseState& st, unsigned char c, int column, const char* where) {
  std::string message = std::string("unexpected control character ") + byte_text(c) + where;
  if (c == '\r')
    return st.fail(column, message + ": a CR inside a line; svgplay ends a line at LF (or CR LF), so a script whose "
                                     "lines end in CR alone reads as one line (convert it: tr '\\r' '\\n' < " +
                                     script_in_command(st.script->source) + " > NEW.play)");
  if (c == 0) {
    if (const char* wide = unmarked_wide_encoding(st.head))
      return st.fail(column, message + ": the script looks like " + wide + " text without a byte-order mark; "
                                       "scripts are read as UTF-8 (convert it: iconv -f " + wide + " -t UTF-8 " +
                                       script_in_command(st.script->source) + " > NEW.play)");
    return st.fail(column, message + ": a NUL byte, which a text script holds nowhere (is it a text file, saved "
                                     "as UTF-8?)");
  }
  return st.fail(column, message + (where[0] != '\0' ? " (write it as \\x" + byte_text(c).substr(2) + ")" : ""));
}

// Checks that the byte at text[at] may stand in a script outside a quoted
// string.
bool check_plain_byte(ParseState& st, std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  const int column = static_cast<int>(at) + 1;
  if (c == '\t') return true;
  if (c < 0x20 || c == 0x7F) return control_byte(st, c, column, "");
  if (c >= 0x80) {
    uint32_t code = 0;
    if (zolhost::utf8_character(text, at, &code) <= 0)
      return st.fail(column, "unexpected byte " + byte_text(c) + " outside a quoted string (put such text in \"...\")");
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
    for (const LookAlike& look : kLookAlikes)
      if (look.code == code) return st.fail(column, std::string("unexpected ") + number + " " + look.name + ": " + look.meant);
    const std::string name = character_name(code);
    const std::string character = std::string(number) + (name.empty() ? "" : " " + name);
    if (code >= kFullWidthFirst && code <= kFullWidthLast) {
      const char meant = static_cast<char>(code - kFullWidthOffset);
      return st.fail(column, "unexpected " + character + ": use " + (is_digit(meant) ? "the ASCII digit " : "") +
                                 std::string(1, meant) + " (a script's words and numbers are ASCII)");
    }
    if (code == 0x3000) return st.fail(column, "unexpected " + character + ": use a plain blank");
    // The word it stands in, as a quoted text; after a name=, its value.
    size_t start = at, end = at;
    while (start > 0 && !is_blank(text[start - 1])) --start;
    while (end < text.size() && !is_blank(text[end])) ++end;
    std::string_view word = text.substr(start, end - start);
    const size_t equals = word.find('=');
    std::string quoted;
    if (equals != std::string_view::npos && equals < at - start) {
      quoted = std::string(word.substr(0, equals + 1));
      word.remove_prefix(equals + 1);
    }
    quoted += '"';
    quoted += word;
    quoted += '"';
    return st.fail(column, "unexpected " + character + " outside a quoted string: a text with it is quoted (" +
                               shown(quoted) + ")");
  }
  return true;
}

// Notes the first line whose quoted text holds bytes that are not UTF-8.
void check_utf8(ParseState& st, std::string_view text, size_t from, size_t to) {
  if (st.script->not_utf8.line != 0) return;
  for (size_t i = from; i < to;) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const int n = zolhost::utf8_character(text, i);
    if (n > 0) {
      i += static_cast<size_t>(n);
      continue;
    }
    ScriptError& note = st.script->not_utf8;
    note.line = st.line;
    note.column = static_cast<int>(i) + 1;
    note.message = std::string("byte ") + byte_text(static_cast<unsigned char>(text[i])) + " is not UTF-8";
    // Latin text in Latin-1 holds a letter past ASCII among ASCII ones (two
    // at most together: "Größe"); text of another script is runs of such
    // bytes, or more of them than ASCII letters.
    size_t high = 0, letters = 0, run = 0, longest = 0;
    for (size_t k = from; k < to; ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      run = c >= 0x80 ? run + 1 : 0;
      longest = std::max(longest, run);
      high += c >= 0x80 ? 1 : 0;
      letters += is_letter(static_cast<char>(c)) ? 1 : 0;
    }
    st.script->not_latin = longest >= 3 || (high >= 2 && high > letters);
    return;
  }
}

// A byte a quoted string takes as it is.
inline bool plain_string_byte(unsigned char c) {
  return c != '"' && c != '\\' && (c == '\t' || c >= 0x80 || (c >= 0x20 && c != 0x7F));
}

// Reads a quoted string starting at text[*i] == '"'; *i ends after the
// closing quote.
bool read_quoted(ParseState& st, std::string_view text, size_t* i, std::string* out) {
  const int open_column = static_cast<int>(*i) + 1;
  size_t p = *i + 1;
  out->clear();
  while (true) {
    // A run of bytes taken as they are goes over at once.
    size_t run = p;
    bool high = false;
    while (run < text.size() && plain_string_byte(static_cast<unsigned char>(text[run]))) {
      high = high || static_cast<unsigned char>(text[run]) >= 0x80;
      ++run;
    }
    if (high) check_utf8(st, text, p, run);
    out->append(text.data() + p, run - p);
    p = run;
    if (p >= text.size()) return st.fail(open_column, "unterminated string: the closing \" is missing");
    const unsigned char c = static_cast<unsigned char>(text[p]);
    const int column = static_cast<int>(p) + 1;
    if (c == '"') break;
    if (c == '\\') {
      if (p + 1 >= text.size()) return st.fail(open_column, "unterminated string: the closing \" is missing");
      const char e = text[p + 1];
      switch (e) {
        case '\\': *out += '\\'; p += 2; continue;
        case '"': *out += '"'; p += 2; continue;
        case 'n': *out += '\n'; p += 2; continue;
        case 'r': *out += '\r'; p += 2; continue;
        case 't': *out += '\t'; p += 2; continue;
        case 'x': {
          const int hi = p + 2 < text.size() ? hex_value(text[p + 2]) : -1;
          const int lo = p + 3 < text.size() ? hex_value(text[p + 3]) : -1;
          if (hi < 0 || lo < 0) return st.fail(column, "expected two hexadecimal digits after \\x");
          *out += static_cast<char>(hi * 16 + lo);
          p += 4;
          continue;
        }
        default:
          return st.fail(column, "unknown escape \\" + shown(std::string_view(&e, 1)) +
                                     " (escapes are \\\\ \\\" \\n \\r \\t \\xHH)");
      }
    }
    return control_byte(st, c, column, " in a string");
  }
  *i = p + 1;
  if (*i < text.size() && text[*i] == '\r') return control_byte(st, '\r', static_cast<int>(*i) + 1, "");
  if (*i < text.size() && !is_blank(text[*i]))
    return st.fail(static_cast<int>(*i) + 1, "expected a blank after the closing quote");
  return true;
}

}  // namespace

bool lex_line(ParseState& st, std::string_view text, Tokens* tokens) {
  tokens->count = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (true) {
    while (i < n && is_blank(text[i])) ++i;
    if (i < n && text[i] == '#') st.line_has_comment = true;
    if (i >= n || text[i] == '#') return true;
    Token& token = tokens->add();
    if (text[i] != '"') {
      // A bare word, or a name and "=".
      size_t p = i;
      while (p < n && plain_word_byte(static_cast<unsigned char>(text[p]))) ++p;
      if (p < n && !is_blank(text[p]) && text[p] != '=' && text[p] != '"') {
        check_plain_byte(st, text, p);
        return false;
      }
      if (p < n && text[p] == '=') {
        token.name = text.substr(i, p - i);
        token.name_column = static_cast<int>(i) + 1;
        if (token.name.empty()) return st.fail(static_cast<int>(p) + 1, "expected an argument name before '='");
        if (!is_identifier(token.name))
          return st.fail(token.name_column, std::string("'") + shown(token.name) +
                                                  (token.name.size() > kMaxNameLength ? name_problem(token.name)
                                                                                      : "' is not an argument name"));
        i = p + 1;
      } else if (p < n && text[p] == '"') {
        return st.fail(static_cast<int>(p) + 1, "unexpected quote inside a word");
      } else {
        // The whole word is checked: it is the value.
        token.column = static_cast<int>(i) + 1;
        token.word = text.substr(i, p - i);
        i = p;
        continue;
      }
    }
    token.column = static_cast<int>(i) + 1;
    if (i < n && text[i] == '"') {
      token.quoted = true;
      if (!read_quoted(st, text, &i, &token.text)) return false;
    } else {
      size_t p = i;
      while (p < n && !is_blank(text[p])) {
        const auto c = static_cast<unsigned char>(text[p]);
        if (c == '"') return st.fail(static_cast<int>(p) + 1, "unexpected quote inside a word");
        if (!(c > 0x20 && c < 0x7F) && !check_plain_byte(st, text, p)) return false;
        ++p;
      }
      token.word = text.substr(i, p - i);
      i = p;
    }
  }
}

}  // namespace svgplay::parsing
