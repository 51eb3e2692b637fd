// The one list of the registry values the driver reads under a printer's
// key and under its protocol's key, with their kinds, words and ranges
// (the document's settings made from include/host/settings.def, then what
// the output and the messages read), and of the numbered host options it
// reads. The checks of a registry against them: registry_checks.cpp.
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

#include "host/option_numbers.h"
#include "host/settings.h"
#include "registry_checks.h"

namespace svgplay {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- rules

// A flag of 16 bits, on by the driver's one rule (zolhost::flag_on): the
// driver keeps the low 16 bits, and only 1 is on.
ValueRule flag(const char* name) {
  ValueRule r{name, ValueKind::kInteger};
  r.low = 0;
  r.high = 1;
  r.least = INT16_MIN;
  r.greatest = INT16_MAX;
  r.unset = "0, off";
  r.flag = true;
  return r;
}

// An integer the driver keeps in 32 bits; low..high taken as they are.
ValueRule integer32(const char* name, double low, double high, const std::string& unset, const std::string& otherwise) {
  ValueRule r{name, ValueKind::kInteger};
  r.low = low;
  r.high = high;
  r.least = INT32_MIN;
  r.greatest = INT32_MAX;
  r.unset = unset;
  r.otherwise = otherwise;
  return r;
}

// An integer the driver keeps whole.
ValueRule integer64(const char* name, double low, double high, const std::string& unset, const std::string& otherwise) {
  ValueRule r = integer32(name, low, high, unset, otherwise);
  r.least = -kInfinity;
  r.greatest = kInfinity;
  return r;
}

ValueRule real(const char* name, double low, double high, const std::string& unset, const std::string& otherwise) {
  ValueRule r{name, ValueKind::kReal};
  r.low = low;
  r.high = high;
  r.least = -kInfinity;
  r.greatest = kInfinity;
  r.unset = unset;
  r.otherwise = otherwise;
  return r;
}

ValueRule text(const char* name, int most, const std::string& unset = "unset") {
  ValueRule r{name, ValueKind::kText};
  r.most = most;
  r.unset = unset;
  return r;
}

ValueRule word(const char* name, const char* const* words, bool with_case, const std::string& unset,
               const std::string& otherwise) {
  ValueRule r{name, ValueKind::kWord};
  r.words = words;
  r.with_case = with_case;
  r.unset = unset;
  r.otherwise = otherwise;
  return r;
}

ValueRule one_byte(const char* name) {
  ValueRule r{name, ValueKind::kByte};
  r.least = 0;
  r.greatest = 255;
  r.unset = "unset";
  return r;
}

// The byte that fills each record of the document to its size.
ValueRule padding() {
  ValueRule r = one_byte("Padding");
  r.blank = true;
  return r;
}

// Units of length: the driver compares two letters, and takes any other
// text for inches.
constexpr const char* kUnits[] = {"cm", "pt", "mm", "px", "in", "inch", "inches", nullptr};

// A document setting's unset or otherwise value in words: a flag's number
// and whether it is on ("0, off"), a number, a word or a text.
std::string value_words(const zolhost::SettingRow& row, const zolhost::SettingValue& value) {
  if (value.form == zolhost::SettingValue::Form::kText) return value.text;
  std::string words = number_text(value.number);
  if (row.kind == zolhost::SettingKind::kFlag)
    words += zolhost::flag_on(static_cast<int64_t>(value.number)) ? ", on" : ", off";
  return words;
}

// What the driver makes of a value a document setting does not take, in
// words: the row's own, its value standing for "%", else "it reads it as
// WORD", "it takes NUMBER" or "it holds it to LOW or HIGH"; nothing when
// it takes every value.
std::string otherwise_words(const zolhost::SettingRow& row) {
  using Form = zolhost::SettingValue::Form;
  switch (row.otherwise.form) {
    case Form::kEvery: return "";
    case Form::kHeld: return "it holds it to " + number_text(row.low) + " or " + number_text(row.high);
    case Form::kNumber:
    case Form::kText: break;
  }
  std::string words = row.said;
  if (words.empty()) words = row.otherwise.form == Form::kText ? "it reads it as %" : "it takes %";
  const size_t mark = words.find('%');
  if (mark != std::string::npos) words.replace(mark, 1, value_words(row, row.otherwise));
  return words;
}

// The rule of a document setting, from the one list of them.
ValueRule setting_rule(const zolhost::SettingRow& row) {
  using zolhost::SettingKind;
  const std::string unset = value_words(row, row.unset);
  switch (row.kind) {
    case SettingKind::kFlag: {
      ValueRule r = flag(row.name);
      r.unset = unset;
      return r;
    }
    case SettingKind::kInteger: return integer32(row.name, row.low, row.high, unset, otherwise_words(row));
    case SettingKind::kReal: return real(row.name, row.low, row.high, unset, otherwise_words(row));
    case SettingKind::kText: return text(row.name, static_cast<int>(row.high), unset);
    case SettingKind::kKeyword:
    case SettingKind::kWord: break;
  }
  ValueRule r = word(row.name, row.words, row.kind == SettingKind::kKeyword, unset, otherwise_words(row));
  r.otherwise_word = row.otherwise.text;
  return r;
}

// The document's settings, then what the output and the messages read.
std::vector<ValueRule> advanced_values() {
  std::vector<ValueRule> rules;
  for (const zolhost::SettingRow& row : zolhost::kSettingRows) rules.push_back(setting_rule(row));
  rules.push_back(integer32("Color Depth", 1, 32, "1", ""));
  rules.push_back(integer64("Buffer Size", 1, INT32_MAX, "the driver class's", ""));
  rules.push_back(integer32("Messages", 0, 2, "1", "it holds it to 0 or 2"));
  rules.push_back(text("Buffer Start", 256));
  rules.push_back(text("Buffer End", 256));
  rules.push_back(text("Viewer", 2048));
  return rules;
}

std::vector<ValueRule> default_settings_values() {
  ValueRule size = real("Font Size", 0.1, kInfinity, "12", "below 0.1 points it takes 12");
  size.least = 0;
  size.refusal = "the driver writes the font size into the document as it stands";
  return {
      text("Resolution", 254),
      text("Paper Size", 256),
      text("Font Typeface", 256),
      text("Font Weight", 256),
      text("Font Style", 256),
      text("Font Character Set", 256),
      size,
      word("Margin Units", kUnits, false, "inches", "it reads it as inches"),
      real("Margin Top", 0, kInfinity, "0", ""),
      real("Margin Bottom", 0, kInfinity, "0", ""),
      real("Margin Left", 0, kInfinity, "0", ""),
      real("Margin Right", 0, kInfinity, "0", ""),
  };
}

ValueRule units() { return word("Units", kUnits, false, "inches", "it reads it as inches"); }

}  // namespace

// ---------------------------------------------------------------- words

std::string number_text(double v) {
  if (v == kInfinity) return "any";
  if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// ------------------------------------------------------------- interface

const std::vector<PrinterRegistryKey>& printer_registry_keys() {
  // Under CORE\PRINTING\PRINTERS\<printer>. Every name here the driver
  // reads (tests/svgplay hold the list against the driver's reads), but
  // "File", which svgplay reads for its output.
  static const std::vector<PrinterRegistryKey> keys = {
      {"", {}, {"ADVANCED", "DEFAULT SETTINGS", "PRINTER SETUP"}, false, false},
      {"ADVANCED", advanced_values(), {"FONT FAMILIES"}, false, false},
      {"ADVANCED\\FONT FAMILIES", {}, {}, true, true},
      {"DEFAULT SETTINGS", default_settings_values(), {}, false, false},
      {"PRINTER SETUP", {}, {"OUTPUT", "RESOLUTION", "PAPER SIZES", "FONTS"}, false, false},
      {"PRINTER SETUP\\OUTPUT", {text("Protocol", 255), text("Device Type", 256), text("File", 0)}, {}, false, false},
      {"PRINTER SETUP\\RESOLUTION", {units()}, {}, false, true},
      {"PRINTER SETUP\\PAPER SIZES", {units()}, {}, false, true},
      {"PRINTER SETUP\\FONTS", {}, {}, false, true},
  };
  return keys;
}

const std::vector<ValueRule>& protocol_registry_values() {
  static const std::vector<ValueRule> values = {
      text("File Start", 32),
      text("File End", 32),
      text("Buffer Start", 32),
      text("Buffer End", 32),
      text("Characters Encoded", 256),
      one_byte("Character Start"),
      padding(),
      integer32("Data Encoding", 0, 4, "0, raw", "it writes the bytes raw"),
      integer32("Length Size", 0, 2, "0, none", "below 0 the opening fails; above 2 it writes no length"),
      integer64("Buffer Size", 0, INT32_MAX, "0, none", "below 0 it takes none; above, the opening fails"),
  };
  return values;
}

const std::vector<ValueRule>& printing_registry_values() {
  // Under CORE\\PRINTING, beside the host's own values.
  static const std::vector<ValueRule> values = {integer32("Messages", 0, 2, "1", "it holds it to 0 or 2")};
  return values;
}

const std::vector<HostOptionUse>& driver_options() {
  static const std::vector<HostOptionUse> options = {
      {zolhost::kOptionFontFolder, "font folder"},
      {zolhost::kOptionCompression, "compression"},
      {zolhost::kOptionDeflateLevel, "deflate level"},
      {zolhost::kOptionFontEmbedding, "font embedding"},
      {zolhost::kOptionTitle, "title"},
      {zolhost::kOptionHeight, "height"},
      {zolhost::kOptionWidth, "width"},
      {zolhost::kOptionX, "x"},
      {zolhost::kOptionY, "y"},
      {zolhost::kOptionViewBox, "viewBox"},
      {zolhost::kOptionAspectRatio, "preserveAspectRatio"},
      {zolhost::kOptionControlButtons, "control buttons"},
  };
  return options;
}

}  // namespace svgplay
