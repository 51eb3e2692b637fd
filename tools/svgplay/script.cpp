// Call scripts: the grammar table and the parser.
#include "script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "host/link_areas.h"
#include "host/pictures.h"

namespace svgplay {

namespace {

// ------------------------------------------------------------ word tables

constexpr Word kLineStyles[] = {{"solid", 0}, {"dashed", 1}, {nullptr, 0}};
constexpr Word kLineCaps[] = {{"butt", 1}, {"round", 2}, {"square", 3}, {nullptr, 0}};
constexpr Word kLineJoins[] = {{"miter", 0}, {"round", 1}, {"bevel", 2}, {nullptr, 0}};
constexpr Word kFills[] = {{"outline", 0}, {"solid", 1}, {nullptr, 0}};
constexpr Word kAggregateKinds[] = {{"points", 0}, {"lines", 1}, {"boxes", 2}, {"arcs", 3}, {nullptr, 0}};
constexpr Word kFamilies[] = {{"any", -1},       {"times", 1},    {"helvetica", 2},
                              {"courier", 3},    {"symbol", 4},   {"avantgarde", 5},
                              {"bookman", 6},    {"newcentury", 7}, {"palatino", 8},
                              {"chancery", 9},   {"dingbats", 10}, {nullptr, 0}};
constexpr Word kStyles[] = {{"any", -1}, {"regular", 1}, {"italic", 2}, {"oblique", 3}, {nullptr, 0}};
constexpr Word kWeights[] = {{"any", -1}, {"lighter", 3}, {"normal", 4}, {"bold", 9}, {"bolder", 11}, {nullptr, 0}};
constexpr Word kAnyValue[] = {{"any", -1}, {nullptr, 0}};

// ------------------------------------------------------- argument helpers

constexpr ArgSpec need(const char* name, ArgType type) { return ArgSpec{name, type, nullptr}; }
constexpr ArgSpec maybe(const char* name, ArgType type, const char* fallback, const Word* words = nullptr) {
  return ArgSpec{name, type, fallback, words};
}
constexpr ArgSpec word(const char* name, const Word* words, const char* fallback) {
  return ArgSpec{name, ArgType::Integer, fallback, words};
}
// An object this call makes.
constexpr ArgSpec makes(const char* name, ObjectKind kind) {
  return ArgSpec{name, ArgType::Object, nullptr, nullptr, kind, true};
}
// An object made by an earlier line; with a fallback it may be left out.
constexpr ArgSpec uses(const char* name, ObjectKind kind, const char* fallback = nullptr) {
  return ArgSpec{name, ArgType::Object, fallback, nullptr, kind, false};
}
// A colour handle: a colour's name, or the handle as a number.
constexpr ArgSpec colour(const char* name) { return ArgSpec{name, ArgType::Integer, nullptr, nullptr, ObjectKind::Color}; }
// A font: a font's name, or `default` for the driver's default font.
constexpr ArgSpec font_ref() { return uses("font", ObjectKind::Font, "default"); }

constexpr ArgSpec kX = need("x", ArgType::Integer);
constexpr ArgSpec kY = need("y", ArgType::Integer);

// --------------------------------------------------------------- the table

std::vector<CallSpec> make_table() {
  using A = ArgType;
  using K = ObjectKind;
  using V = Vector;
  return {
      // ---- the document
      {"open", CallId::Open, V::Device, 33, "yuggpre",
       {maybe("width", A::Integer, "0"), maybe("height", A::Integer, "0"), maybe("query", A::Bool, "no"),
        maybe("flags", A::Integer, "0")},
       "open the document; width and height above 0 override the device's size"},
      {"close", CallId::Close, V::Device, 4, "yugfesl", {}, "end the document and close the output"},
      {"page", CallId::Page, V::Device, 2, "yugeras",
       {maybe("name", A::Text, ""), maybe("description", A::Text, "")},
       "begin a page; the name and description are the picture's"},
      {"end-page", CallId::EndPage, V::Device, 3, "yugflsh", {}, "end the page"},
      {"geometry", CallId::Geometry, V::Device, 0, "yuggeom",
       {need("a", A::Integer), need("b", A::Integer), need("c", A::Integer), need("d", A::Integer)},
       "hand the driver four geometry values"},
      {"origin", CallId::Origin, V::Device, 1, "yugorgn", {kX, kY}, "set the origin"},
      {"device-info", CallId::DeviceInfo, V::Device, 5, "yuginfo", {}, "print the device information"},
      {"device-status", CallId::DeviceStatus, V::Device, 6, "yugstat", {}, "print the device status"},
      {"clip", CallId::Clip, V::Device, 11, "yugclip", {}, "ask for clipping"},
      {"pixel-copy", CallId::PixelCopy, V::Device, 22, "yugpblt",
       {need("x1", A::Integer), need("y1", A::Integer), need("x2", A::Integer), need("y2", A::Integer)},
       "ask for a pixel block transfer"},
      {"no-op", CallId::NoOp, V::Device, 47, "yugudsim", {}, "call the entry that does nothing"},
      {"host-rebi", CallId::HostRebi, V::Device, 29, "yugrebi", {}, "call the host's own routine in slot 29"},
      {"host-scmp", CallId::HostScmp, V::Device, 30, "yugscmp", {}, "call the host's own routine in slot 30"},
      {"host-rdim", CallId::HostRdim, V::Device, 32, "yugrdim", {}, "call the host's own routine in slot 32"},

      // ---- attributes
      {"background", CallId::Background, V::Device, 7, "yugback", {colour("color")}, "set the background colour"},
      {"color", CallId::Color, V::Device, 8, "yugsclr", {colour("color")}, "set the drawing colour"},
      {"mode", CallId::Mode, V::Device, 9, "yugmode", {need("mode", A::Integer)}, "set the drawing mode"},
      {"line-style", CallId::LineStyle, V::Device, 10, "yugstyl",
       {maybe("width", A::Integer, "1"), word("style", kLineStyles, "solid"), word("cap", kLineCaps, "butt"),
        word("join", kLineJoins, "round")},
       "set the line width, style, cap and join"},

      // ---- the colour list
      {"define-color", CallId::DefineColor, V::Device, 41, "yugdlcl",
       {makes("name", K::Color), need("value", A::Color), maybe("private", A::Bool, "no")},
       "load a colour and name its handle"},
      {"modify-color", CallId::ModifyColor, V::Device, 39, "yugdmcl", {colour("color"), need("value", A::Color)},
       "change what a colour handle shows"},
      {"query-color", CallId::QueryColor, V::Device, 40, "yugdqcl", {colour("color")},
       "print what the device shows for a colour"},
      {"release-color", CallId::ReleaseColor, V::Device, 44, "yugdrcl", {colour("color")}, "release a colour"},
      {"list-colors", CallId::ListColors, V::Device, 37, "yugdlrg", {}, "print the shared colours"},
      {"free-color-list", CallId::FreeColorList, V::Device, 38, "yugdfrg", {},
       "hand back the list the last list-colors made"},

      // ---- fonts
      {"font", CallId::Font, V::Device, 35, "yugdgtf",
       {makes("name", K::Font), maybe("typeface", A::Text, ""), maybe("size", A::Integer, "120"),
        word("family", kFamilies, "helvetica"), word("style", kStyles, "regular"), word("weight", kWeights, "normal"),
        maybe("width", A::Integer, "2"), maybe("charset", A::Integer, "1"), maybe("face", A::Text, ""),
        maybe("angle", A::Angle, "0"), maybe("rotation", A::Angle, "0"), maybe("dots", A::Bool, "no")},
       "request a font (size in decipoints, or device dots with dots=yes)"},
      {"use-font", CallId::UseFont, V::Device, 12, "yugfont", {font_ref()}, "make a font current"},
      {"release-font", CallId::ReleaseFont, V::Device, 42, "yugdfrf", {uses("font", K::Font)},
       "release one use of a font"},
      {"font-info", CallId::FontInfo, V::Device, 45, "yugdqft", {font_ref()}, "print what a font resolved to"},
      {"font-attributes", CallId::FontAttributes, V::Device, 13, "yugqfat",
       {maybe("codes", A::Integers, "11,8"), font_ref()}, "print font attributes by code"},
      {"char-metrics", CallId::CharMetrics, V::Device, 34, "yugdqch", {need("char", A::Text), font_ref()},
       "print the metrics of a character"},
      {"text-extent", CallId::TextExtent, V::Device, 46, "yugdtxs", {need("text", A::Text), font_ref()},
       "print the extent of a text"},
      {"text-box", CallId::TextBox, V::Device, 48, "yugqtbp", {need("text", A::Text), font_ref()},
       "print the corners of a text's box"},
      {"font-table", CallId::FontTable, V::Device, 36, "yugdgft",
       {makes("name", K::FontTable), word("family", kFamilies, "any"), word("style", kStyles, "any"),
        word("weight", kWeights, "any"), word("width", kAnyValue, "any"), word("charset", kAnyValue, "any")},
       "print the printer's fonts that pass a filter"},
      {"free-font-table", CallId::FreeFontTable, V::Device, 43, "yugdfft", {uses("table", K::FontTable)},
       "hand a font table back"},

      // ---- drawing
      {"dot", CallId::Dot, V::Device, 14, "yugdot", {kX, kY}, "draw a dot"},
      {"move", CallId::Move, V::Device, 15, "yugmove", {kX, kY}, "move the current point"},
      {"draw", CallId::Draw, V::Device, 16, "yugdraw", {kX, kY}, "draw from the current point"},
      {"line", CallId::Line, V::Device, 17, "yugline",
       {need("x1", A::Integer), need("y1", A::Integer), need("x2", A::Integer), need("y2", A::Integer)},
       "draw a line"},
      {"rect", CallId::Rect, V::Device, 18, "yugrect",
       {kX, kY, need("width", A::Integer), need("height", A::Integer), word("fill", kFills, "outline")},
       "draw a rectangle (fill: outline, solid, 25, 50, 75, or a negative hatch)"},
      {"arc", CallId::Arc, V::Device, 19, "yugarc",
       {kX, kY, need("rx", A::Integer), need("ry", A::Integer), need("start", A::Angle), need("end", A::Angle),
        maybe("code", A::Integer, "0")},
       "draw an arc (angles in degrees)"},
      {"pie", CallId::Pie, V::Device, 20, "yugpie",
       {kX, kY, need("rx", A::Integer), need("ry", A::Integer), need("start", A::Angle), need("end", A::Angle)},
       "draw a pie slice (angles in degrees)"},
      {"text", CallId::Text, V::Device, 21, "yugtext", {kX, kY, need("text", A::Text)}, "draw a text"},

      // ---- aggregates
      {"aggregate", CallId::Aggregate, V::Device, 25, "yugudbag",
       {makes("name", K::Aggregate), word("kind", kAggregateKinds, "points"), maybe("capacity", A::Integer, "16")},
       "make an empty aggregate"},
      {"make-aggregate", CallId::MakeAggregate, V::Device, 26, "yugudmag",
       {makes("name", K::Aggregate), word("kind", kAggregateKinds, nullptr), need("values", A::Shorts)},
       "make an aggregate of the elements given"},
      {"join-aggregates", CallId::JoinAggregates, V::Device, 27, "yugudjag",
       {makes("name", K::Aggregate), uses("first", K::Aggregate), uses("second", K::Aggregate)},
       "make an aggregate of two others"},
      {"rewrite-aggregate", CallId::RewriteAggregate, V::Device, 24, "yugudwag",
       {uses("aggregate", K::Aggregate), need("values", A::Shorts), maybe("code", A::Integer, "0")},
       "replace an aggregate's elements and draw it"},
      {"draw-aggregate", CallId::DrawAggregate, V::Device, 23, "yugdagg",
       {uses("aggregate", K::Aggregate), maybe("x", A::Integer, "0"), maybe("y", A::Integer, "0"),
        maybe("code", A::Integer, "0")},
       "draw an aggregate at an offset"},
      {"add-point", CallId::AddPoint, V::Aggregate, 0, "yuguapnt", {uses("aggregate", K::Aggregate), kX, kY},
       "add a point"},
      {"add-line", CallId::AddLine, V::Aggregate, 1, "yugualin",
       {uses("aggregate", K::Aggregate), need("x1", A::Integer), need("y1", A::Integer), need("x2", A::Integer),
        need("y2", A::Integer)},
       "add a line"},
      {"add-box", CallId::AddBox, V::Aggregate, 2, "yuguabox",
       {uses("aggregate", K::Aggregate), kX, kY, need("width", A::Integer), need("height", A::Integer)},
       "add a box"},
      {"add-arc", CallId::AddArc, V::Aggregate, 3, "yuguaarc",
       {uses("aggregate", K::Aggregate), kX, kY, need("rx", A::Integer), need("ry", A::Integer),
        need("start", A::Angle), need("sweep", A::Angle)},
       "add an arc (to a points aggregate: its points)"},
      {"end-run", CallId::EndRun, V::Aggregate, 4, "yuguenda", {uses("aggregate", K::Aggregate)},
       "end the run of points added since the last end"},
      {"free-aggregate", CallId::FreeAggregate, V::Aggregate, 5, "yugufagg", {uses("aggregate", K::Aggregate)},
       "release an aggregate"},
      {"aggregate-box", CallId::AggregateBox, V::Aggregate, 6, "yugugbox", {uses("aggregate", K::Aggregate)},
       "print an aggregate's bounding box"},

      // ---- images
      {"image", CallId::Image, V::Host, -1, "ImageRecord",
       {makes("name", K::Image), maybe("width", A::Integer, "0"), maybe("pixels", A::Pixels, ""),
        maybe("file", A::Text, ""), ArgSpec{"palette", A::Names, "", nullptr, K::Color}},
       "describe an image: inline pixels, or a PNG file"},
      {"begin-image", CallId::BeginImage, V::Device, 28, "yugbime", {uses("image", K::Image)},
       "write an image and define it in the document"},
      {"draw-image", CallId::DrawImage, V::Device, 31, "yugwime",
       {uses("image", K::Image), kX, kY, need("width", A::Integer), need("height", A::Integer),
        maybe("source-x", A::Integer, "0"), maybe("source-y", A::Integer, "0")},
       "place a defined image"},
      {"image-size", CallId::ImageSize, V::Device, 50, "yugsime",
       {uses("image", K::Image), need("height", A::Integer), need("width", A::Integer),
        maybe("third", A::Integer, "0")},
       "ask for an image to be written at a size"},
      {"release-image", CallId::ReleaseImage, V::Device, 49, "yuguime", {uses("image", K::Image)},
       "release an image's id"},

      // ---- hot spots
      {"link", CallId::Link, V::Host, -1, "link-area data set",
       {need("page", A::Text), need("points", A::Integers), maybe("href", A::Text, ""), maybe("title", A::Text, ""),
        maybe("alt", A::Text, ""), maybe("target", A::Text, ""), maybe("shape", A::Text, ""),
        maybe("attributes", A::Text, ""), maybe("list", A::Bool, "no")},
       "add a hot-spot area with a link to the host's link areas"},
      {"tooltip", CallId::Tooltip, V::Host, -1, "link-area data set",
       {need("page", A::Text), need("points", A::Integers), need("title", A::Text), maybe("alt", A::Text, ""),
        maybe("shape", A::Text, ""), maybe("list", A::Bool, "no")},
       "add a hot-spot area with a tooltip to the host's link areas"},
  };
}

// ------------------------------------------------------------- characters

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string byte_text(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  s += digits[c >> 4];
  s += digits[c & 15];
  return s;
}

// A word shown in a message: cut to 40 bytes, with bytes outside printable
// ASCII written as \xHH.
std::string shown(const std::string& text) {
  std::string out;
  size_t n = 0;
  for (unsigned char c : text) {
    if (++n > 40) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += byte_text(c).substr(2);
    }
  }
  return out;
}

bool is_identifier(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  if (!is_letter(s[0]) && s[0] != '_') return false;
  for (char c : s)
    if (!is_letter(c) && !is_digit(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

// ---------------------------------------------------------------- numbers

enum class NumberResult { Ok, NotNumber, OutOfRange };

// A whole number: an optional sign, then decimal digits or 0x and
// hexadecimal digits, within [low, high].
NumberResult parse_integer(const std::string& s, int64_t low, int64_t high, int64_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return NumberResult::NotNumber;
  // Magnitudes stop growing past 2^62; anything that large is out of range.
  constexpr int64_t kCap = int64_t{1} << 62;
  int64_t magnitude = 0;
  bool big = false;
  for (; i < s.size(); ++i) {
    const int d = base == 16 ? hex_value(s[i]) : (is_digit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return NumberResult::NotNumber;
    if (!big && magnitude > (kCap - d) / base) big = true;
    if (!big) magnitude = magnitude * base + d;
  }
  if (big) return NumberResult::OutOfRange;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < low || value > high) return NumberResult::OutOfRange;
  *out = value;
  return NumberResult::Ok;
}

// Degrees with an optional fraction, as 1/64 degree rounded to the nearest.
NumberResult parse_angle(const std::string& s, int64_t* out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0 || i != s.size() || s.size() > 40) return NumberResult::NotNumber;
  const double sixty_fourths = std::strtod(s.c_str(), nullptr) * 64.0;
  if (!(std::fabs(sixty_fourths) <= 2147483647.0)) return NumberResult::OutOfRange;
  *out = static_cast<int64_t>(std::llround(sixty_fourths));
  if (*out > INT32_MAX || *out < INT32_MIN) return NumberResult::OutOfRange;
  return NumberResult::Ok;
}

// Splits a list at commas and blanks. False when an item is empty (two
// commas in a row, or a comma at either end).
bool split_list(const std::string& s, std::vector<std::string>* items) {
  items->clear();
  std::string item;
  bool after_comma = false;
  bool any = false;
  for (size_t i = 0; i <= s.size(); ++i) {
    const char c = i < s.size() ? s[i] : ' ';
    if (c == ',' || is_blank(c)) {
      if (!item.empty()) {
        items->push_back(item);
        item.clear();
        after_comma = false;
      } else if (c == ',' && (after_comma || !any)) {
        return false;
      }
      if (c == ',') after_comma = true;
    } else {
      item += c;
      any = true;
    }
  }
  return !after_comma;
}

// ------------------------------------------------------------------ lexing

struct Token {
  std::string name;    // before "=", empty for a positional value
  int name_column = 0;
  std::string value;
  int column = 0;      // where the value starts
  bool quoted = false;
};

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

// Checks that a byte may stand in a script outside a quoted string.
bool check_plain_byte(ParseState& st, unsigned char c, int column) {
  if (c == '\t') return true;
  if (c < 0x20 || c == 0x7F) return st.fail(column, "unexpected control character " + byte_text(c));
  if (c >= 0x80)
    return st.fail(column, "unexpected byte " + byte_text(c) + " outside a quoted string (put such text in \"...\")");
  return true;
}

// Reads a quoted string starting at text[*i] == '"'; *i ends after the
// closing quote.
bool read_quoted(ParseState& st, const std::string& text, size_t* i, std::string* out) {
  const int open_column = static_cast<int>(*i) + 1;
  size_t p = *i + 1;
  out->clear();
  while (true) {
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
          return st.fail(column, "unknown escape \\" + shown(std::string(1, e)) +
                                     " (escapes are \\\\ \\\" \\n \\r \\t \\xHH)");
      }
    }
    if (c == '\t' || c >= 0x80 || (c >= 0x20 && c != 0x7F)) {
      *out += static_cast<char>(c);
      ++p;
      continue;
    }
    return st.fail(column, "unexpected control character " + byte_text(c) + " in a string (write it as \\x" +
                               byte_text(c).substr(2) + ")");
  }
  *i = p + 1;
  if (*i < text.size() && !is_blank(text[*i]))
    return st.fail(static_cast<int>(*i) + 1, "expected a blank after the closing quote");
  return true;
}

// Splits one line (without its line end) into tokens. A `#` at the start of
// a word ends the line.
bool lex_line(ParseState& st, const std::string& text, std::vector<Token>* tokens) {
  tokens->clear();
  size_t i = 0;
  while (true) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == '#') st.line_has_comment = true;
    if (i >= text.size() || text[i] == '#') return true;
    Token token;
    if (text[i] != '"') {
      // A bare word, or a name and "=".
      size_t p = i;
      while (p < text.size() && !is_blank(text[p]) && text[p] != '=' && text[p] != '"') {
        if (!check_plain_byte(st, static_cast<unsigned char>(text[p]), static_cast<int>(p) + 1)) return false;
        ++p;
      }
      if (p < text.size() && text[p] == '=') {
        token.name = text.substr(i, p - i);
        token.name_column = static_cast<int>(i) + 1;
        if (token.name.empty()) return st.fail(static_cast<int>(p) + 1, "expected an argument name before '='");
        if (!is_identifier(token.name))
          return st.fail(token.name_column, "'" + shown(token.name) + "' is not an argument name");
        i = p + 1;
      } else if (p < text.size() && text[p] == '"') {
        return st.fail(static_cast<int>(p) + 1, "unexpected quote inside a word");
      }
    }
    token.column = static_cast<int>(i) + 1;
    if (i < text.size() && text[i] == '"') {
      token.quoted = true;
      if (!read_quoted(st, text, &i, &token.value)) return false;
    } else {
      size_t p = i;
      while (p < text.size() && !is_blank(text[p])) {
        if (text[p] == '"') return st.fail(static_cast<int>(p) + 1, "unexpected quote inside a word");
        if (!check_plain_byte(st, static_cast<unsigned char>(text[p]), static_cast<int>(p) + 1)) return false;
        ++p;
      }
      token.value = text.substr(i, p - i);
      i = p;
    }
    tokens->push_back(std::move(token));
  }
}

// ------------------------------------------------------------------ values

const char* kind_name(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Color: return "colour";
    case ObjectKind::Font: return "font";
    case ObjectKind::Aggregate: return "aggregate";
    case ObjectKind::Image: return "image";
    case ObjectKind::FontTable: return "font table";
    case ObjectKind::None: break;
  }
  return "object";
}

// The kind's name after "a" or "an".
std::string a_kind(ObjectKind kind) {
  const std::string name = kind_name(kind);
  return (name[0] == 'a' || name[0] == 'i' ? "an " : "a ") + name;
}

std::string word_list(const Word* words) {
  std::string out;
  for (const Word* w = words; w != nullptr && w->word != nullptr; ++w) {
    if (!out.empty()) out += ", ";
    out += w->word;
  }
  return out;
}

// Checks that `name` names an object of `kind` made by an earlier line and
// not released since.
bool check_use(ParseState& st, const std::string& name, ObjectKind kind, int column) {
  if (!is_identifier(name))
    return st.fail(column, "expected the name of " + a_kind(kind) + ", found '" + shown(name) + "'");
  auto it = st.objects.find(name);
  if (it == st.objects.end())
    return st.fail(column, std::string("no ") + kind_name(kind) + " named '" + name + "' is made before this line");
  if (it->second.kind != kind)
    return st.fail(column, "'" + name + "' is " + a_kind(it->second.kind) + ", not " + a_kind(kind));
  if (it->second.released_on > 0)
    return st.fail(column, std::string("the ") + kind_name(kind) + " '" + name + "' was released on line " +
                               std::to_string(it->second.released_on));
  return true;
}

// Converts one argument's text into its value.
bool convert(ParseState& st, const ArgSpec& spec, const std::string& text, int column, Value* v) {
  v->column = column;
  const std::string what = "'" + std::string(spec.name) + "'";
  switch (spec.type) {
    case ArgType::Integer:
    case ArgType::Short: {
      if (spec.object == ObjectKind::Color) {
        // A colour: its name, or a handle as a number.
        const NumberResult r = parse_integer(text, INT64_MIN / 2, INT64_MAX / 2, &v->number);
        if (r == NumberResult::Ok) {
          v->is_number = true;
          return true;
        }
        if (r == NumberResult::OutOfRange) return st.fail(column, "colour handle out of range for " + what);
        v->text = text;
        return check_use(st, text, ObjectKind::Color, column);
      }
      for (const Word* w = spec.words; w != nullptr && w->word != nullptr; ++w) {
        if (text == w->word) {
          v->number = w->value;
          return true;
        }
      }
      const bool is_short = spec.type == ArgType::Short;
      const NumberResult r =
          parse_integer(text, is_short ? INT16_MIN : INT32_MIN, is_short ? INT16_MAX : INT32_MAX, &v->number);
      if (r == NumberResult::Ok) return true;
      if (r == NumberResult::OutOfRange)
        return st.fail(column, std::string("value out of range for ") + what + " (a " +
                                   (is_short ? "16" : "32") + "-bit signed integer)");
      std::string expected = "an integer";
      if (spec.words != nullptr) expected += " or one of " + word_list(spec.words);
      return st.fail(column, "expected " + expected + " for " + what + ", found '" + shown(text) + "'");
    }
    case ArgType::Angle: {
      const NumberResult r = parse_angle(text, &v->number);
      if (r == NumberResult::Ok) return true;
      if (r == NumberResult::OutOfRange) return st.fail(column, "angle out of range for " + what);
      return st.fail(column, "expected an angle in degrees for " + what + ", found '" + shown(text) + "'");
    }
    case ArgType::Bool: {
      static const Word kBools[] = {{"yes", 1}, {"no", 0}, {"on", 1}, {"off", 0},
                                    {"true", 1}, {"false", 0}, {"1", 1}, {"0", 0}};
      for (const Word& w : kBools) {
        if (text == w.word) {
          v->number = w.value;
          return true;
        }
      }
      return st.fail(column, "expected yes or no for " + what + ", found '" + shown(text) + "'");
    }
    case ArgType::Text:
      v->text = text;
      return true;
    case ArgType::Color: {
      const size_t n = text.size();
      bool hex = n == 6 || n == 12;
      for (char c : text) hex = hex && hex_value(c) >= 0;
      if (!hex)
        return st.fail(column, "expected a colour as 6 or 12 hexadecimal digits (RRGGBB) for " + what + ", found '" +
                                   shown(text) + "'");
      const size_t digits = n / 3;
      for (int k = 0; k < 3; ++k) {
        unsigned value = 0;
        for (size_t d = 0; d < digits; ++d) value = value * 16 + static_cast<unsigned>(hex_value(text[k * digits + d]));
        v->rgb[k] = static_cast<uint16_t>(digits == 2 ? value * 257 : value);
      }
      return true;
    }
    case ArgType::Shorts:
    case ArgType::Integers: {
      std::vector<std::string> items;
      if (!split_list(text, &items)) return st.fail(column, "empty item in the list of " + what);
      const bool is_short = spec.type == ArgType::Shorts;
      for (const std::string& item : items) {
        int64_t value = 0;
        const NumberResult r =
            parse_integer(item, is_short ? INT16_MIN : INT32_MIN, is_short ? INT16_MAX : INT32_MAX, &value);
        if (r == NumberResult::OutOfRange)
          return st.fail(column, "'" + shown(item) + "' is out of range in " + what + " (" +
                                     (is_short ? "-32768 to 32767" : "a 32-bit signed integer") + ")");
        if (r != NumberResult::Ok)
          return st.fail(column, "expected integers separated by commas for " + what + ", found '" + shown(item) + "'");
        v->list.push_back(value);
      }
      return true;
    }
    case ArgType::Pixels:
      // Decoded with the call, once it is known whether a palette is given.
      v->text = text;
      return true;
    case ArgType::Names: {
      std::vector<std::string> items;
      if (!split_list(text, &items)) return st.fail(column, "empty item in the list of " + what);
      for (const std::string& item : items)
        if (!check_use(st, item, spec.object, column)) return false;
      v->names = items;
      return true;
    }
    case ArgType::Object: {
      v->text = text;
      if (spec.makes) {
        if (!is_identifier(text))
          return st.fail(column, std::string("expected a name for the new ") + kind_name(spec.object) + ", found '" +
                                     shown(text) + "' (a letter, then letters, digits, _ - .)");
        if (spec.object == ObjectKind::Font && text == "default")
          return st.fail(column, "'default' stands for the driver's default font; choose another name");
        auto it = st.objects.find(text);
        if (it != st.objects.end() && it->second.kind != spec.object)
          return st.fail(column, "'" + text + "' is already " + a_kind(it->second.kind));
        return true;
      }
      if (spec.object == ObjectKind::Font && text == "default") return true;
      return check_use(st, text, spec.object, column);
    }
  }
  return st.fail(column, "internal: unknown argument type");
}

// ---------------------------------------------------------- call checks

int arg_index(const CallSpec& spec, const char* name) {
  for (int k = 0; k < kMaxArgs && spec.args[k].name != nullptr; ++k)
    if (std::strcmp(spec.args[k].name, name) == 0) return k;
  return -1;
}

Value& arg_of(Call& call, const char* name) { return call.args[static_cast<size_t>(arg_index(*call.spec, name))]; }

// Decodes an image's pixel list: hexadecimal colours of 6 or 8 digits, or
// with a palette, indices into it.
bool check_image(ParseState& st, Call& call) {
  Value& pixels = arg_of(call, "pixels");
  Value& file = arg_of(call, "file");
  Value& width = arg_of(call, "width");
  const Value& palette = arg_of(call, "palette");
  if (pixels.given == file.given)
    return st.fail(call.column, "an image needs either pixels=... or file=... (one of them)");
  if (file.given) {
    if (file.text.empty()) return st.fail(file.column, "expected a file name for 'file'");
    if (palette.given) return st.fail(palette.column, "a palette goes with pixels=..., not with a file");
    return true;
  }
  std::vector<std::string> items;
  if (!split_list(pixels.text, &items) || items.empty())
    return st.fail(pixels.column, "expected pixels separated by blanks or commas for 'pixels'");
  if (width.number <= 0) return st.fail(width.given ? width.column : call.column, "an image with pixels=... needs width=... above 0");
  if (items.size() % static_cast<size_t>(width.number) != 0)
    return st.fail(pixels.column, std::to_string(items.size()) + " pixels do not make whole rows of " +
                                      std::to_string(width.number));
  const size_t rows = items.size() / static_cast<size_t>(width.number);
  const int bytes = palette.given ? 1 : static_cast<int>(items[0].size() / 2);
  if (width.number * bytes > INT16_MAX || rows > static_cast<size_t>(INT16_MAX))
    return st.fail(pixels.column, "the image is too large for the host's image record");
  for (const std::string& item : items) {
    if (palette.given) {
      int64_t index = 0;
      if (parse_integer(item, 0, static_cast<int64_t>(palette.names.size()) - 1, &index) != NumberResult::Ok)
        return st.fail(pixels.column, "'" + shown(item) + "' is not an index into the palette of " +
                                          std::to_string(palette.names.size()) + " colours");
      pixels.list.push_back(index);
      continue;
    }
    bool hex = (item.size() == 6 || item.size() == 8) && item.size() == items[0].size();
    for (char c : item) hex = hex && hex_value(c) >= 0;
    if (!hex)
      return st.fail(pixels.column, "expected pixels of 6 (RRGGBB) or 8 (RRGGBBAA) hexadecimal digits, all alike, "
                                    "found '" + shown(item) + "'");
    int64_t value = 0;
    for (char c : item) value = value * 16 + hex_value(c);
    pixels.list.push_back(value);
  }
  pixels.pixel_bytes = bytes;
  return true;
}

// Checks a hot-spot area's parts against the link-area data set's widths
// (an area of the output data area, list=yes, has no bound on its points
// or its text).
bool check_area(ParseState& st, Call& call) {
  const Value& page = arg_of(call, "page");
  const Value& points = arg_of(call, "points");
  const Value& shape = arg_of(call, "shape");
  const bool listed = arg_of(call, "list").number != 0;
  if (page.text.size() > zolhost::kLinkPageNameRoom)
    return st.fail(page.column, "a page name of a hot-spot area has at most 8 characters");
  if (points.list.empty() || points.list.size() % 2 != 0)
    return st.fail(points.column, "expected x,y pairs for 'points'");
  if (!listed && points.list.size() / 2 > static_cast<size_t>(zolhost::kLinkAreaPoints))
    return st.fail(points.column, "a hot-spot area has at most 100 points");
  if (shape.text.size() > zolhost::kLinkShapeRoom) return st.fail(shape.column, "a shape has at most 4 characters");
  std::string text;
  std::string problem;
  if (!area_attributes(call, &text, &problem)) return st.fail(call.column, problem);
  if (!listed && text.size() > zolhost::kLinkTextRoom)
    return st.fail(call.column, "the attribute text of a hot-spot area has at most 1024 characters");
  return true;
}

bool check_call(ParseState& st, Call& call) {
  switch (call.spec->id) {
    case CallId::MakeAggregate:
    case CallId::RewriteAggregate: {
      int64_t kind = 0;
      if (call.spec->id == CallId::MakeAggregate) {
        kind = arg_of(call, "kind").number;
        if (kind < 0 || kind > 5)
          return st.fail(arg_of(call, "kind").column, "an aggregate made from values has a kind of 0 to 5");
      } else {
        kind = st.objects[arg_of(call, "aggregate").text].sub;
      }
      const Value& values = arg_of(call, "values");
      const size_t fields = static_cast<size_t>(aggregate_fields(kind));
      if (values.list.size() % fields != 0)
        return st.fail(values.column, "an element of this aggregate takes " + std::to_string(fields) +
                                          " values; " + std::to_string(values.list.size()) + " is no multiple of it");
      return true;
    }
    case CallId::Page:
      if (arg_of(call, "name").text.size() > zolhost::kPictureNameRoom)
        return st.fail(arg_of(call, "name").column, "a page name has at most 256 characters");
      if (arg_of(call, "description").text.size() > zolhost::kPictureDescriptionRoom)
        return st.fail(arg_of(call, "description").column, "a page description has at most 2048 characters");
      return true;
    case CallId::CharMetrics:
      if (arg_of(call, "char").text.empty()) return st.fail(arg_of(call, "char").column, "expected a character");
      return true;
    case CallId::FontAttributes:
      for (int64_t code : arg_of(call, "codes").list)
        if (code < INT16_MIN || code > INT16_MAX)
          return st.fail(arg_of(call, "codes").column, "an attribute code is a 16-bit integer");
      return true;
    case CallId::Image: return check_image(st, call);
    case CallId::Link:
    case CallId::Tooltip: return check_area(st, call);
    default: return true;
  }
}

// Records the objects a call makes, and ends the names of those it releases.
void note_objects(ParseState& st, const Call& call) {
  for (int k = 0; k < kMaxArgs && call.spec->args[k].name != nullptr; ++k) {
    const ArgSpec& spec = call.spec->args[k];
    if (!spec.makes) continue;
    ParseState::Known known{spec.object};
    if (call.spec->id == CallId::Aggregate || call.spec->id == CallId::MakeAggregate)
      known.sub = call.arg("kind").number;
    if (call.spec->id == CallId::JoinAggregates) known.sub = st.objects[call.arg("first").text].sub;
    st.objects[call.args[static_cast<size_t>(k)].text] = known;
  }
  const char* released = nullptr;
  switch (call.spec->id) {
    case CallId::ReleaseColor: released = "color"; break;
    case CallId::ReleaseFont: released = "font"; break;
    case CallId::FreeFontTable: released = "table"; break;
    case CallId::FreeAggregate: released = "aggregate"; break;
    default: break;
  }
  if (released == nullptr) return;
  const Value& v = call.arg(released);
  if (v.is_number) return;  // a colour handle given as a number
  auto it = st.objects.find(v.text);
  if (it != st.objects.end()) it->second.released_on = call.line;
}

// The edit distance of two words, a swap of two neighbours counting as one
// edit.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The call name nearest to an unknown one, when it is close (at most two
// edits, and fewer than half the word).
std::string nearest_call(const std::string& name) {
  if (name.size() > 64) return "";
  std::string best;
  size_t best_distance = 3;
  for (const CallSpec& spec : call_table()) {
    const size_t distance = edit_distance(name, spec.name);
    if (distance < best_distance && distance * 2 < name.size()) {
      best_distance = distance;
      best = spec.name;
    }
  }
  return best;
}

std::string arg_names(const CallSpec& spec) {
  std::string out;
  for (int k = 0; k < kMaxArgs && spec.args[k].name != nullptr; ++k) {
    if (!out.empty()) out += ' ';
    out += spec.args[k].name;
  }
  return out.empty() ? "no arguments" : out;
}

// Parses one line's tokens into a call.
bool parse_call(ParseState& st, const std::vector<Token>& tokens) {
  const Token& head = tokens[0];
  if (!head.name.empty() || head.quoted) return st.fail(head.name.empty() ? head.column : head.name_column, "expected a call name");
  const CallSpec* spec = find_call(head.value);
  if (spec == nullptr) {
    std::string message = "unknown call '" + shown(head.value) + "'";
    const std::string near = nearest_call(head.value);
    if (!near.empty()) message += " (did you mean '" + near + "'?)";
    return st.fail(head.column, message);
  }
  Call call;
  call.spec = spec;
  call.line = st.line;
  call.column = head.column;
  int count = 0;
  while (count < kMaxArgs && spec->args[count].name != nullptr) ++count;
  call.args.resize(static_cast<size_t>(count));

  int next_positional = 0;
  bool named_seen = false;
  for (size_t t = 1; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    int k = -1;
    if (token.name.empty()) {
      if (named_seen)
        return st.fail(token.column, "a value without a name cannot follow a name=value argument");
      if (next_positional >= count)
        return st.fail(token.column, "too many arguments for '" + std::string(spec->name) + "' (it takes " +
                                         arg_names(*spec) + ")");
      k = next_positional++;
    } else {
      named_seen = true;
      k = arg_index(*spec, token.name.c_str());
      if (k < 0)
        return st.fail(token.name_column, "'" + std::string(spec->name) + "' has no argument '" + token.name +
                                              "' (it takes " + arg_names(*spec) + ")");
    }
    Value& value = call.args[static_cast<size_t>(k)];
    if (value.given)
      return st.fail(token.name.empty() ? token.column : token.name_column,
                     "argument '" + std::string(spec->args[k].name) + "' is given twice");
    if (!convert(st, spec->args[k], token.value, token.column, &value)) return false;
    value.given = true;
  }
  for (int k = 0; k < count; ++k) {
    Value& value = call.args[static_cast<size_t>(k)];
    if (value.given) continue;
    const ArgSpec& arg = spec->args[k];
    if (arg.fallback == nullptr) {
      std::string message = "'" + std::string(spec->name) + "' needs argument '" + arg.name + "' (it takes " +
                            arg_names(*spec) + ")";
      if (st.line_has_comment) message += "; note that '#' begins a comment";
      return st.fail(call.column, message);
    }
    if (!convert(st, arg, arg.fallback, call.column, &value)) return false;
  }
  if (!check_call(st, call)) return false;
  note_objects(st, call);
  st.script->calls.push_back(std::move(call));
  return true;
}

}  // namespace

// ------------------------------------------------------------- interface

const std::vector<CallSpec>& call_table() {
  static const std::vector<CallSpec> table = make_table();
  return table;
}

const CallSpec* find_call(const std::string& name) {
  for (const CallSpec& spec : call_table())
    if (name == spec.name) return &spec;
  return nullptr;
}

const Value& Call::arg(const char* name) const {
  const int k = arg_index(*spec, name);
  if (k < 0) throw std::logic_error(std::string("svgplay: call '") + spec->name + "' has no argument " + name);
  return args[static_cast<size_t>(k)];
}

int aggregate_fields(int64_t kind) {
  switch (kind) {
    case 1:
    case 2: return 4;
    case 3: return 6;
    default: return 2;
  }
}

bool area_attributes(const Call& call, std::string* text, std::string* problem) {
  const Value* raw = call.spec->id == CallId::Link ? &call.arg("attributes") : nullptr;
  if (raw != nullptr && raw->given) {
    *text = raw->text;
    return true;
  }
  static const char* const kKeys[][2] = {{"href", "HREF"}, {"alt", "ALT"}, {"title", "TITLE"}, {"target", "TARGET"}};
  text->clear();
  for (const auto& key : kKeys) {
    if (arg_index(*call.spec, key[0]) < 0) continue;
    const Value& v = call.arg(key[0]);
    if (!v.given) continue;
    char quote = '"';
    if (v.text.find('"') != std::string::npos) {
      if (v.text.find('\'') != std::string::npos) {
        *problem = std::string("the ") + key[0] +
                   " value holds both kinds of quote; give the whole text with attributes=...";
        return false;
      }
      quote = '\'';
    }
    if (!text->empty()) *text += ' ';
    *text += std::string(key[1]) + "=" + quote + v.text + quote;
  }
  return true;
}

bool parse_script(const std::string& text, const std::string& source, Script* script, ScriptError* error) {
  script->source = source;
  script->calls.clear();
  ParseState st;
  st.script = script;
  st.error = error;
  if (text.size() > (size_t{1} << 30)) {
    st.line = 1;
    return st.fail(1, "the script is larger than 1 GiB");
  }
  size_t start = 0;
  std::vector<Token> tokens;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++st.line;
    st.line_has_comment = false;
    if (!lex_line(st, line, &tokens)) return false;
    if (!tokens.empty() && !parse_call(st, tokens)) return false;
    if (end == text.size()) break;
    start = end + 1;
  }
  return true;
}

std::string format_error(const std::string& source, const ScriptError& error) {
  return source + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
}

}  // namespace svgplay
