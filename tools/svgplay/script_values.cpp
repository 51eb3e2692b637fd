// Call scripts: numbers, lists and the conversion of an argument's text
// into its value.
#include <cmath>
#include <cstdlib>

#include "host/coordinates.h"
#include "script_parsing.h"

namespace svgplay::parsing {

namespace {
// The values a 16-bit argument takes, as messages name them.
constexpr const char* kShortRange = "-32768 to 32767";
// Messages spell the 16-bit bounds out as text, so this stops the build if the constants ever move
// away from what kShortRange says.
static_assert(zolhost::kLeastShort == -32768 && zolhost::kMostShort == 32767);
}  // namespace

// Tries three routes, cheapest first: short unsigned decimals, decimals of up to 18 digits, then
// hexadecimal or longer text with a cap on growth. `*out` is written only on Ok, so a caller may
// go on to read the text some other way after a failure. Empty text, a lone sign and a bare "0x"
// are all NotNumber.
NumberResult parse_integer(std::string_view s, int64_t low, int64_t high, int64_t* out) {
  // The common number first: one to nine decimal digits, no sign.
  if (!s.empty() && s.size() <= 9) {
    int64_t value = 0;
    size_t i = 0;
    for (; i < s.size(); ++i) {
      // The subtraction is unsigned, so a character below '0' wraps to a huge value and the single
      // test `d > 9` catches it as well as those above '9'.
      const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
      if (d > 9) break;
      value = value * 10 + d;
    }
    // Stopping early proves nothing yet: "-5" or "0x1F" breaks out of the loop and is read again
    // from its start by the general code below.
    if (i == s.size()) {
      if (value < low || value > high) return NumberResult::OutOfRange;
      *out = value;
      return NumberResult::Ok;
    }
  }
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  // The prefix is looked for after the sign, so "-0x10" is -16. A plain "0" has no second
  // character and stays decimal.
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return NumberResult::NotNumber;
  // Up to 18 decimal digits cannot pass 2^62: no test of size per digit.
  if (base == 10 && s.size() - i <= 18) {
    int64_t magnitude = 0;
    for (; i < s.size(); ++i) {
      const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
      if (d > 9) return NumberResult::NotNumber;
      magnitude = magnitude * 10 + d;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < low || value > high) return NumberResult::OutOfRange;
    *out = value;
    return NumberResult::Ok;
  }
  // Magnitudes stop growing past 2^62; anything that large is out of range.
  constexpr int64_t kCap = int64_t{1} << 62;
  int64_t magnitude = 0;
  bool big = false;
  for (; i < s.size(); ++i) {
    const int d = base == 16 ? hex_value(s[i]) : (is_digit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return NumberResult::NotNumber;
    // The test comes before the multiplication, so the magnitude never passes 2^62 and neither the
    // product nor the later negation can overflow. In base 16, 2^58 followed by the digit 0 still
    // fits, giving exactly 2^62; 2^58 followed by 1 sets `big`.
    if (!big && magnitude > (kCap - d) / base) big = true;
    if (!big) magnitude = magnitude * base + d;
  }
  // Decided only after the whole text is read, so a huge number with a stray letter at its end is
  // reported as NotNumber rather than OutOfRange.
  if (big) return NumberResult::OutOfRange;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < low || value > high) return NumberResult::OutOfRange;
  *out = value;
  return NumberResult::Ok;
}

// Blanks and commas both end an item, and blanks around a comma add nothing: "1 2 , 3" gives three
// items. Empty or blank text succeeds with no items, so a caller that needs at least one must
// check for it.
bool split_list(std::string_view s, std::vector<std::string>* items) {
  items->clear();
  size_t item = 0;  // where the item being read starts
  size_t length = 0;
  bool after_comma = false;
  bool any = false;
  for (size_t i = 0; i <= s.size(); ++i) {
    // One blank is imagined past the end so that the last item is closed by the same code as the
    // others.
    const char c = i < s.size() ? s[i] : ' ';
    if (c == ',' || is_blank(c)) {
      if (length > 0) {
        items->emplace_back(s.substr(item, length));
        length = 0;
        after_comma = false;
      } else if (c == ',' && (after_comma || !any)) {
        return false;
      }
      if (c == ',') after_comma = true;
    } else {
      if (length++ == 0) item = i;
      any = true;
    }
  }
  // A comma still pending here had no item after it, as in "1,".
  return !after_comma;
}

namespace {

// Degrees with an optional fraction, as 1/64 degree rounded to the nearest.
NumberResult parse_angle(std::string_view s, int64_t* out) {
  // The shape is checked by hand before strtod sees the text, since strtod would also take
  // exponents, hexadecimal and words such as "inf". Digits may be missing on one side of the point
  // but not on both: "-.5" passes and gives -32, "." does not.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0 || i != s.size() || s.size() > 40) return NumberResult::NotNumber;
  // strtod needs a terminating NUL, which a string_view does not promise. The limit of 40
  // characters above keeps the copy and its NUL inside this buffer.
  char number[48];
  s.copy(number, s.size());
  number[s.size()] = '\0';
  // 22.5 degrees becomes 1440; 0.01 becomes 0.64 and is then rounded to 1.
  const double sixty_fourths = std::strtod(number, nullptr) * 64.0;
  if (!(std::fabs(sixty_fourths) <= 2147483647.0)) return NumberResult::OutOfRange;
  *out = static_cast<int64_t>(std::llround(sixty_fourths));
  if (*out > INT32_MAX || *out < INT32_MIN) return NumberResult::OutOfRange;
  return NumberResult::Ok;
}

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

// The table ends at an entry whose word is null; a null table gives an empty string.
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
bool check_use(ParseState& st, std::string_view name, ObjectKind kind, int column) {
  // A name that was made is a name: only one not found is looked at.
  const ParseState::Known* known = st.find_object(name);
  // `name_problem` also supplies the closing quote of the first message, which is why none is
  // added after it.
  if (known == nullptr) {
    if (!is_identifier(name))
      return st.fail(column, "expected the name of " + a_kind(kind) + ", found '" + shown(name) + name_problem(name));
    return st.fail(column, std::string("no ") + kind_name(kind) + " named '" + std::string(name) +
                               "' is made before this line");
  }
  // The kind is compared before the release, so a released font named where an image is wanted is
  // reported as the wrong kind.
  if (known->kind != kind)
    return st.fail(column, (std::string("'") += name) + "' is " + a_kind(known->kind) + ", not " + a_kind(kind));
  if (known->released_on > 0)
    return st.fail(column, std::string("the ") + kind_name(kind) + " '" + std::string(name) + "' was released on line " +
                               std::to_string(known->released_on));
  return true;
}

}  // namespace

bool convert(ParseState& st, const ArgSpec& spec, std::string_view text, int column, Value* v) {
  // Set before anything can fail, so the value has its place in the line whatever its type.
  v->column = column;
  // The argument as a message names it (made only for a message).
  const auto what = [&spec] { return std::string("'") + spec.name + "'"; };
  switch (spec.type) {
    case ArgType::Integer:
    case ArgType::Short: {
      // The number is tried first. This cannot hide a named colour, as names start with a letter
      // or "_" and numbers with a digit or a sign. `is_number` marks the handle form; a name goes
      // into `text` and must belong to a colour already made and not released.
      if (spec.object == ObjectKind::Color) {
        // A colour: its name, or a handle as a number.
        const NumberResult r = parse_integer(text, INT64_MIN / 2, INT64_MAX / 2, &v->number);
        if (r == NumberResult::Ok) {
          v->is_number = true;
          return true;
        }
        if (r == NumberResult::OutOfRange) return st.fail(column, "colour handle out of range for " + what());
        v->text = text;
        return check_use(st, text, ObjectKind::Color, column);
      }
      // The argument's own words come before numbers, and a word's value is taken from the table
      // without a range test. The match is exact, case included.
      for (const Word* w = spec.words; w != nullptr && w->word != nullptr; ++w) {
        if (same_name(w->word, text)) {
          v->number = w->value;
          return true;
        }
      }
      const bool is_short = spec.type == ArgType::Short;
      const NumberResult r = parse_integer(text, is_short ? zolhost::kLeastShort : INT32_MIN,
                                           is_short ? zolhost::kMostShort : INT32_MAX, &v->number);
      if (r == NumberResult::Ok) return true;
      if (r == NumberResult::OutOfRange && is_short)
        return st.fail(column, std::string("'") + shown(text) + "' is out of range for " + what() + " (" + kShortRange +
                                   ": the driver keeps 16 bits there)");
      if (r == NumberResult::OutOfRange)
        return st.fail(column, std::string("value out of range for ") + what() + " (a 32-bit signed integer)");
      std::string expected = "an integer";
      if (spec.words != nullptr) expected += " or one of " + word_list(spec.words);
      return st.fail(column, "expected " + expected + " for " + what() + ", found '" + shown(text) + "'");
    }
    case ArgType::Angle:
    case ArgType::ShortAngle: {
      const NumberResult r = parse_angle(text, &v->number);
      // The limits are in 1/64 degree: 511.984375 degrees is 32767 and fits, 512 is 32768 and does
      // not.
      if (r == NumberResult::Ok && spec.type == ArgType::ShortAngle && !zolhost::fits_short(v->number))
        return st.fail(column, std::string("'") + shown(text) + "' is out of range for " + what() +
                                   " (-512 to 511.984375 degrees: the driver keeps 16 bits of 1/64 degree there)");
      if (r == NumberResult::Ok) return true;
      if (r == NumberResult::OutOfRange) return st.fail(column, "angle out of range for " + what());
      return st.fail(column, "expected an angle in degrees for " + what() + ", found '" + shown(text) + "'");
    }
    case ArgType::Bool: {
      static const Word kBools[] = {{"yes", 1}, {"no", 0}, {"on", 1}, {"off", 0},
                                    {"true", 1}, {"false", 0}, {"1", 1}, {"0", 0}};
      for (const Word& w : kBools) {
        if (same_name(w.word, text)) {
          v->number = w.value;
          return true;
        }
      }
      return st.fail(column, "expected yes or no for " + what() + ", found '" + shown(text) + "'");
    }
    case ArgType::Text:
      v->text = text;
      return true;
    case ArgType::Color: {
      const size_t n = text.size();
      // The length alone picks the form, two or four digits to a channel; a leading "#" or a
      // three-digit short form is refused.
      bool hex = n == 6 || n == 12;
      for (char c : text) hex = hex && hex_value(c) >= 0;
      if (!hex)
        return st.fail(column, "expected a colour as 6 or 12 hexadecimal digits (RRGGBB) for " + what() + ", found '" +
                                   shown(text) + "'");
      const size_t digits = n / 3;
      for (int k = 0; k < 3; ++k) {
        unsigned value = 0;
        for (size_t d = 0; d < digits; ++d) value = value * 16 + static_cast<unsigned>(hex_value(text[k * digits + d]));
        // Multiplying by 257 repeats the byte in both halves of 16 bits, so 0xFF reaches the full
        // 0xFFFF and 0x80 becomes 0x8080. Thus "ff8000" gives 65535, 32896 and 0.
        v->rgb[k] = static_cast<uint16_t>(digits == 2 ? value * 257 : value);
      }
      return true;
    }
    case ArgType::Shorts:
    case ArgType::Integers: {
      std::vector<std::string> items;
      // An empty list passes here and adds no values.
      if (!split_list(text, &items)) return st.fail(column, "empty item in the list of " + what());
      const bool is_short = spec.type == ArgType::Shorts;
      for (const std::string& item : items) {
        int64_t value = 0;
        const NumberResult r =
            parse_integer(item, is_short ? zolhost::kLeastShort : INT32_MIN, is_short ? zolhost::kMostShort : INT32_MAX, &value);
        if (r == NumberResult::OutOfRange)
          return st.fail(column, std::string("'") + shown(item) + "' is out of range in " + what() + " (" +
                                     (is_short ? kShortRange : "a 32-bit signed integer") + ")");
        if (r != NumberResult::Ok)
          return st.fail(column, "expected integers separated by commas for " + what() + ", found '" + shown(item) + "'");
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
      if (!split_list(text, &items)) return st.fail(column, "empty item in the list of " + what());
      // Every name is checked before any is stored. The column passed is that of the whole list,
      // so an error points at its start and not at the item.
      for (const std::string& item : items)
        if (!check_use(st, item, spec.object, column)) return false;
      v->names = items;
      return true;
    }
    case ArgType::Object: {
      v->text = text;
      // For a call that makes the object, the name is only tested here; nothing is recorded in the
      // parse state until `note_objects`.
      if (spec.makes) {
        if (!is_identifier(text))
          return st.fail(column, std::string("expected a name for the new ") + kind_name(spec.object) + ", found '" +
                                     shown(text) +
                                     (text.size() > kMaxNameLength ? name_problem(text)
                                                                   : "' (a letter, then letters, digits, _ - .)"));
        if (spec.object == ObjectKind::Font && text == "default")
          return st.fail(column, "'default' stands for the driver's default font; choose another name");
        if (spec.object == ObjectKind::Font && text == "current")
          return st.fail(column, "'current' stands for the font text is drawn in (the one use-font made current); "
                                 "choose another name");
        const ParseState::Known* known = st.find_object(text);
        // A name already in use is accepted when its kind is the same, whether or not that object
        // was released; only a change of kind is refused.
        if (known != nullptr && known->kind != spec.object)
          return st.fail(column, (std::string("'") += text) + "' is already " + a_kind(known->kind));
        return true;
      }
      // These two words are refused as names for new fonts above, so a lookup would not find them;
      // they must pass before `check_use`.
      if (spec.object == ObjectKind::Font && (text == "default" || text == "current")) return true;
      return check_use(st, text, spec.object, column);
    }
  }
  // Each case above returns, so this is reached only by a type the switch does not list.
  return st.fail(column, "internal: unknown argument type");
}

}  // namespace svgplay::parsing
