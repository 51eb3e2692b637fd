// Keyword tables and compression settings.
#include "registry/keywords.h"

#include <cstring>

#include "binding/host_calls.h"
#include "host/settings.h"

namespace zolpdsvg {

using namespace zolhost;

const KeywordEntry yugpcompress_list[3] = {{0, "NEVER"}, {1, "OPTION"}, {2, "ALWAYS"}};
const KeywordEntry yugpfontembed_list[3] = {{0, "NEVER"}, {1, "OPTION"}, {2, "ALWAYS"}};
const KeywordEntry yugpcontrolbuttons_list[3] = {{0, "NEVER"}, {1, "OPTION"}, {2, "ALWAYS"}};
// Order matters for abbreviations, as the first matching row wins: "DE" gives DELTAROW (3) and
// "ZIP" gives 6. DEFLATE and FLATE share code 4.
const KeywordEntry yugpcmplookup_list[13] = {
    {0, "UNCOMPRESSED"}, {1, "RUNLENGTH"}, {2, "PACKBITS"}, {3, "DELTAROW"}, {4, "DEFLATE"},
    {4, "FLATE"},        {5, "LZW"},       {6, "ZIP4"},     {7, "ZIP8"},     {8, "JPEG"},
    {9, "JBIG2"},        {10, "CCITT3"},   {11, "CCITT4"},
};

namespace {

// Reads a numbered host option; false when the call fails.
bool host_option(TaskEnvironment* task, int32_t option, int64_t* value) {
  return wyrn6gf(option, 0, value, 0, task) == 0;
}

}  // namespace

int32_t yugplookup(char* keyword, int32_t length, const KeywordEntry* table, int32_t rows, int32_t fallback) {
  if (length > 0) wzstrup(keyword, length);
  // A keyword longer than a name field would make memcmp read past it, so it takes the fallback.
  if (length < 0 || length > static_cast<int32_t>(sizeof table->name)) return fallback;
  for (int32_t i = 0; i < rows; ++i) {
    // Only length characters are compared, so a prefix matches. An empty keyword takes the first
    // row's code, not the fallback.
    if (length == 0 || std::memcmp(table[i].name, keyword, static_cast<size_t>(length)) == 0) return table[i].code;
  }
  return fallback;
}

int32_t yugpcompress(TaskEnvironment* task, char* keyword, int32_t length) {
  // NEVER and ALWAYS decide alone, while OPTION asks the host. An unmatched keyword is handled by
  // the code that the CompressionEnabled setting supplies.
  switch (yugplookup(keyword, length, yugpcompress_list, 3, otherwise_word(Setting::CompressionEnabled))) {
    case 0:
      return 0;
    case 2:
      return 1;
    default: {
      int64_t value = 0;
      // A failed option call counts as compression on; a value that was read turns it on only when
      // it is 1.
      return !host_option(task, kOptionCompression, &value) || value == 1 ? 1 : 0;
    }
  }
}

int32_t yugpcmplookup(char* keyword, int32_t length) {
  return yugplookup(keyword, length, yugpcmplookup_list, 13, kMethodUnknown);
}

int32_t yugpcmplevel(TaskEnvironment* task, int32_t method) {
  int64_t value = 0;
  // The fixed 6 here and the 75 for JPEG apply only when the host call fails.
  if (method == kMethodDeflate) return host_option(task, kOptionDeflateLevel, &value) ? static_cast<int32_t>(value) : 6;
  if (method == kMethodJpeg) return host_option(task, kOptionJpegQuality, &value) ? static_cast<int32_t>(value) : 75;
  return -1;
}

}  // namespace zolpdsvg
