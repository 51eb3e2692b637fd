// The document's settings: the values the driver reads under a printer's
// "ADVANCED" key (CORE\PRINTING\PRINTERS\<printer>\ADVANCED) when a
// document opens, made from the one list of them (settings.def), with the
// words each reads and the one rule for a flag.
//
// The driver names and reads the values by this table and enum (their
// order is the list's); a host that checks a registry before a document
// (svgplay does) checks it against the same rows, so that the two cannot
// tell a user different things.
#pragma once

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

// One setting: its registry name, kind, the numbers it takes as they are
// (kText: `high` is the longest text read), its words (kKeyword, kWord),
// what is taken when it is unset and what of a value outside what it takes.
struct SettingRow {
  const char* name;
  SettingKind kind;
  double low;
  double high;
  const char* const* words;
  const char* unset;
  const char* otherwise;
};

inline constexpr SettingRow kSettingRows[] = {
#define ZOL_SETTING(id, name, kind, low, high, words, unset, otherwise) \
  {name, SettingKind::kind, static_cast<double>(low), static_cast<double>(high), words, unset, otherwise},
#include "settings.def"
#undef ZOL_SETTING
};

// The settings by name in code, each the index of its row.
enum class Setting : int32_t {
#define ZOL_SETTING(id, name, kind, low, high, words, unset, otherwise) id,
#include "settings.def"
#undef ZOL_SETTING
};

inline constexpr int32_t kSettingCount = static_cast<int32_t>(sizeof kSettingRows / sizeof kSettingRows[0]);

constexpr const SettingRow& setting_row(Setting setting) { return kSettingRows[static_cast<int32_t>(setting)]; }

// A flag's one rule, wherever it is read: on when its low 16 bits are 1,
// off for any other value (2 and -1 included).
constexpr bool flag_on(int64_t value) { return (static_cast<uint64_t>(value) & 0xFFFF) == 1; }

// The number of words of a null-ended list.
constexpr int32_t word_count(const char* const* words) {
  int32_t n = 0;
  while (words != nullptr && words[n] != nullptr) ++n;
  return n;
}

}  // namespace zolhost
