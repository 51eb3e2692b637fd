// The document's settings: the values the driver reads under a printer's
// "ADVANCED" key (CORE\PRINTING\PRINTERS\<printer>\ADVANCED) when a
// document opens, made from the one list of them (settings.def), with the
// words each reads, what each takes unset and otherwise, and the one rule
// for a flag.
//
// The driver names and reads the values by this table and enum (their
// order is the list's); a host that checks a registry before a document
// (svgplay does) checks it against the same rows, so that the two cannot
// tell a user different things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace zolhost {

// How the driver reads a setting (settings.def says what each takes).
enum class SettingKind { kFlag, kInteger, kReal, kText, kKeyword, kWord };

// The words of the settings that take one; each list ends with a null.
inline constexpr const char* kVersionWords[] = {"SVG 1.0",      "SVG 1.1",      "SVG 1.2", "SVG Tiny 1.1",
                                                "SVG Tiny 1.2", "SVG Basic 1.1", nullptr};
inline constexpr const char* kHeaderWords[] = {"GZIP", "ZLIB", nullptr};
inline constexpr const char* kMethodWords[] = {"UNCOMPRESSED", "RUNLENGTH", "PACKBITS", "DELTAROW", "DEFLATE",
                                               "FLATE",        "LZW",       "ZIP4",     "ZIP8",     "JPEG",
                                               "JBIG2",        "CCITT3",    "CCITT4",   nullptr};
inline constexpr const char* kSwitchWords[] = {"NEVER", "OPTION", "ALWAYS", nullptr};
inline constexpr const char* kLayoutWords[] = {"CONTINUOUS", "OVERLAYED", nullptr};
inline constexpr const char* kViewWords[] = {"LIST", "THUMBNAIL", nullptr};

// Embedded glyphs are sized as 36-point glyphs at the Glyph Outline
// Factor's resolution: the font engine sizes faces up to 65535 pixels.
inline constexpr double kMostOutlineResolution = 65535.0 * 72 / 36;
// No bound above.
inline constexpr double kNoBound = std::numeric_limits<double>::infinity();

// What the driver takes for a setting's value that is missing (unset) or
// outside what it takes (otherwise), as settings.def gives it: a number, a
// word of the row's list or a text; or, for otherwise, the value held to
// the row's range (kHeld) or every value taken (kEvery).
struct SettingValue {
  enum class Form : uint8_t { kNumber, kText, kHeld, kEvery };
  Form form;
  double number;     // kNumber
  const char* text;  // kText: the word or the text

  constexpr SettingValue(double n) : form(Form::kNumber), number(n), text(nullptr) {}
  template <size_t N>
  constexpr SettingValue(const char (&t)[N]) : form(Form::kText), number(0), text(t) {}
  constexpr explicit SettingValue(Form f) : form(f), number(0), text(nullptr) {}
};
inline constexpr SettingValue kHeld{SettingValue::Form::kHeld};
inline constexpr SettingValue kEvery{SettingValue::Form::kEvery};

// One setting: its registry name, kind, the numbers it takes as they are
// (kText: `high` is the longest text read), its words (kKeyword, kWord),
// what is taken when it is unset and what of a value outside what it
// takes, and svgplay's words for the latter where its own do not say all.
struct SettingRow {
  const char* name;
  SettingKind kind;
  double low;
  double high;
  const char* const* words;
  SettingValue unset;
  SettingValue otherwise;
  const char* said;
};

inline constexpr SettingRow kSettingRows[] = {
#define ZOL_SETTING(id, name, kind, low, high, words, unset, otherwise, said) \
  {name, SettingKind::kind, static_cast<double>(low), static_cast<double>(high), words, unset, otherwise, said},
#include "settings.def"
#undef ZOL_SETTING
};

// The settings by name in code, each the index of its row.
enum class Setting : int32_t {
#define ZOL_SETTING(id, name, kind, low, high, words, unset, otherwise, said) id,
#include "settings.def"
#undef ZOL_SETTING
};

inline constexpr int32_t kSettingCount = static_cast<int32_t>(sizeof kSettingRows / sizeof kSettingRows[0]);

constexpr const SettingRow& setting_row(Setting setting) { return kSettingRows[static_cast<int32_t>(setting)]; }

// The index of `word` in a null-ended list of words, or -1. (The list
// itself is not compared with null: a sanitizer build holds no address of
// a variable a constant when it is.)
constexpr int32_t word_index(const char* const* words, const char* word) {
  for (int32_t n = 0; words[n] != nullptr; ++n) {
    int32_t k = 0;
    while (words[n][k] != '\0' && words[n][k] == word[k]) ++k;
    if (words[n][k] == word[k]) return n;
  }
  return -1;
}

// A setting's unset and otherwise values as the driver keeps them: the
// number (kFlag, kInteger, kReal), the index of the word in the row's list
// (kKeyword, kWord), the text (kText).
constexpr double unset_number(Setting s) { return setting_row(s).unset.number; }
constexpr double otherwise_number(Setting s) { return setting_row(s).otherwise.number; }
constexpr int32_t unset_word(Setting s) { return word_index(setting_row(s).words, setting_row(s).unset.text); }
constexpr int32_t otherwise_word(Setting s) { return word_index(setting_row(s).words, setting_row(s).otherwise.text); }
constexpr const char* unset_text(Setting s) { return setting_row(s).unset.text; }

// A flag's one rule, wherever it is read: on when its low 16 bits are 1,
// off for any other value (2 and -1 included).
constexpr bool flag_on(int64_t value) { return (static_cast<uint64_t>(value) & 0xFFFF) == 1; }

// Whether a row's unset or otherwise value is one its kind takes: a number
// in low..high, a word of its list, a text (kText unset); kHeld for a
// number, kEvery for any kind (otherwise only); a flag's otherwise off, as
// the flag rule reads every value outside 0..1.
constexpr bool setting_value_taken(const SettingRow& row, const SettingValue& v, bool otherwise) {
  using Form = SettingValue::Form;
  if (v.form == Form::kEvery) return otherwise;
  switch (row.kind) {
    case SettingKind::kFlag:
      if (otherwise && (v.form != Form::kNumber || flag_on(static_cast<int64_t>(v.number)))) return false;
      [[fallthrough]];
    case SettingKind::kInteger:
    case SettingKind::kReal:
      if (v.form == Form::kHeld) return otherwise;
      return v.form == Form::kNumber && v.number >= row.low && v.number <= row.high;
    case SettingKind::kText: return v.form == Form::kText && !otherwise;
    case SettingKind::kKeyword:
    case SettingKind::kWord: return v.form == Form::kText && word_index(row.words, v.text) >= 0;
  }
  return false;
}
constexpr bool setting_values_taken() {
  for (const SettingRow& row : kSettingRows)
    if (!setting_value_taken(row, row.unset, false) || !setting_value_taken(row, row.otherwise, true)) return false;
  return true;
}
static_assert(setting_values_taken(), "settings.def: a setting's unset or otherwise value is none its row takes");

// The number of words of a null-ended list.
constexpr int32_t word_count(const char* const* words) {
  int32_t n = 0;
  while (words != nullptr && words[n] != nullptr) ++n;
  return n;
}

}  // namespace zolhost
