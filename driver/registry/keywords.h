// Keyword tables of the driver's "ADVANCED" options, and the compression
// settings that defer to the host's numbered system options.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/option_numbers.h"

namespace zolpdsvg {

// One row of a keyword table: the keyword in capitals, NUL padded.
struct KeywordEntry {
  int32_t code;
  char name[32];
};

// "NEVER" 0, "OPTION" 1, "ALWAYS" 2.
extern const KeywordEntry yugpcompress_list[3];
extern const KeywordEntry yugpfontembed_list[3];
extern const KeywordEntry yugpcontrolbuttons_list[3];
// Compression methods 0 to 11 ("DEFLATE" and "FLATE" share 4).
extern const KeywordEntry yugpcmplookup_list[13];

// Compression method codes.
constexpr int32_t kMethodUncompressed = 0;
constexpr int32_t kMethodDeflate = 4;
constexpr int32_t kMethodJpeg = 8;
constexpr int32_t kMethodUnknown = 12;

// Host options read here.
using zolhost::kOptionCompression;
using zolhost::kOptionDeflateLevel;
using zolhost::kOptionJpegQuality;

// Upper-cases the keyword in place (the caller's text changes) and returns
// the code of the first row whose name begins with it (an empty keyword
// matches the first row; one longer than 32 bytes matches none), else
// `fallback`.
int32_t yugplookup(char* keyword, int32_t length, const KeywordEntry* table, int32_t rows, int32_t fallback);
// "Compression Enabled": 0 (do not compress) or 1. A word in no row counts
// as the setting's otherwise word (settings.def: "OPTION"), and "OPTION"
// asks host option 4481 (1 when it cannot be read or is 1).
int32_t yugpcompress(zolhost::TaskEnvironment* task, char* keyword, int32_t length);
// "Compression Method": its code, 12 for a name in no row.
int32_t yugpcmplookup(char* keyword, int32_t length);
// The level of a method: deflate (4) from host option 4483 (6 when it cannot
// be read), JPEG (8) from 4482 (75); -1 for any other method.
int32_t yugpcmplevel(zolhost::TaskEnvironment* task, int32_t method);

}  // namespace zolpdsvg
