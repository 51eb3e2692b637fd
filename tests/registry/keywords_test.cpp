// Keyword tables and compression settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "binding/pool_memory.h"
#include "case_names.h"
#include "registry/keywords.h"
#include "registry/registry_access.h"
#include "../output/output_fixture.h"

namespace zoltest {
namespace {

// Puts a keyword in the printer's "ADVANCED" key (none for "-"), reads it
// back with the batch reader as the document prologue does, and hands the
// text read to `use` (length 0 when the value is absent).
template <typename F>
int32_t through_registry(zolhost::Host& host, zolhost::TaskEnvironment* env, const char* name,
                         const std::string& keyword, F use, std::string* after) {
  // The key path is written with single backslashes in the registry text; the doubled ones are C++
  // escapes. The name then starts a "name = value" line under that key.
  std::string text = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n";
  text += std::string(name) + " = ";
  if (keyword == "-") {
    text += "-\n";
  } else {
    text += "\"";
    // Each byte goes out as a \xHH escape, so quotes, backslashes and NULs in a keyword cannot
    // disturb the quoted value; 'd' becomes \x64. The unsigned type keeps bytes above 0x7F from
    // sign-extending into eight hex digits.
    for (unsigned char c : keyword) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
    text += "\"\n";
  }
  std::string error;
  EXPECT_TRUE(zolhost::load_registry_text(host, text, "keywords", &error)) << error;
  // Buffer and length start as null and 0, so a block found in the request after the read came
  // from the reader and must go back to the pool.
  zolpdsvg::RegistryValueRequest request{name, static_cast<int32_t>(std::strlen(name)), 0, nullptr, 0, 0};
  zolpdsvg::yugpgrg(env, "SVG", 3, &request, 1, "ADVANCED", 8);
  // The callback has to run before the copy below: a lookup may change the text in place, and
  // `after` must show the changed bytes.
  const int32_t code = use(static_cast<char*>(request.buffer), request.length);
  after->clear();
  if (request.buffer != nullptr) {
    // Copying by length keeps embedded NULs, and it must come before the block is freed. For an
    // absent value the buffer is null and `after` stays empty.
    after->assign(static_cast<char*>(request.buffer), static_cast<size_t>(request.length));
    zolpdsvg::free_block(env->pool, request.buffer);
  }
  return code;
}

struct LookupCase {
  const char* name;
  std::string keyword;  // as read from the registry (may hold a NUL)
  // 0 is expected for absent or empty text, 12 for text that matches no row.
  int32_t method;       // compression method code
  std::string after;    // the caller's text afterwards
};

class MethodLookup : public OutputFixture, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(MethodLookup, UpperCasesInPlaceAndMatchesLeadingParts) {
  const LookupCase& c = GetParam();
  std::string after;
  EXPECT_EQ(through_registry(host(), env(), "Compression Method", c.keyword,
                             [](char* text, int32_t length) { return zolpdsvg::yugpcmplookup(text, length); }, &after),
            c.method);
  // `after` was filled while the first expectation was evaluated. std::string compares by length,
  // so the NUL in "JPEG\0" counts as a fifth byte.
  EXPECT_EQ(after, c.after);
}

// "zip" is accepted as the start of a longer name and gives 6, while "gzip" gives 12 because a
// match must begin at the first character. The two-argument string constructor is needed for
// "JPEG\0", since a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Keywords, MethodLookup,
    ::testing::Values(LookupCase{"Deflate", "deflate", 4, "DEFLATE"}, LookupCase{"Flate", "Flate", 4, "FLATE"},
                      LookupCase{"LeadingPart", "zip", 6, "ZIP"}, LookupCase{"NoRow", "gzip", 12, "GZIP"},
                      LookupCase{"Absent", "-", 0, ""}, LookupCase{"Empty", "", 0, ""}, LookupCase{"TrailingNul", std::string("JPEG\0", 5), 8,
                                                                 std::string("JPEG\0", 5)},
                      LookupCase{"WholeName", "ccitt4", 11, "CCITT4"},
                      LookupCase{"LongerThanAName", std::string(33, 'D'), 12, std::string(33, 'D')}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

struct CompressCase {
  const char* name;
  std::string keyword;
  // When false, the option is left unset and `option` is ignored. That differs from setting 0:
  // "OPTION" gives 1 when unset but 0 when set to 0.
  bool option_set;
  int64_t option;  // host option 4481
  int32_t compress;
};

class CompressionEnabled : public OutputFixture, public ::testing::WithParamInterface<CompressCase> {};

TEST_P(CompressionEnabled, KeywordAndHostOption) {
  const CompressCase& c = GetParam();
  if (c.option_set) zolhost::set_number_option(host(), zolpdsvg::kOptionCompression, c.option);
  std::string after;
  zolhost::TaskEnvironment* task = env();
  EXPECT_EQ(through_registry(host(), task, "Compression Enabled", c.keyword,
                             [task](char* text, int32_t length) { return zolpdsvg::yugpcompress(task, text, length); },
                             &after),
            c.compress);
}

// "never" and an absent value give 0 even with the option at 1. "OPTION", its leading part "opt"
// and unknown words follow the option, where unset or 1 gives 1 and the values 0 and 2 give 0.
INSTANTIATE_TEST_SUITE_P(
    Keywords, CompressionEnabled,
    ::testing::Values(CompressCase{"Always", "aLwAyS", false, 0, 1}, CompressCase{"Never", "never", true, 1, 0},
                      CompressCase{"AbsentValue", "-", true, 1, 0},
                      CompressCase{"OptionUnset", "OPTION", false, 0, 1},
                      CompressCase{"OptionOne", "opt", true, 1, 1}, CompressCase{"OptionZero", "OPTION", true, 0, 0},
                      CompressCase{"OptionTwo", "OPTION", true, 2, 0},
                      CompressCase{"UnknownWordIsOption", "maybe", true, 0, 0},
                      CompressCase{"UnknownWordOptionUnset", "maybe", false, 0, 1}),
    [](const ::testing::TestParamInfo<CompressCase>& info) { return std::string(info.param.name); });

TEST_F(OutputFixture, CompressionLevelsFromHostOptions) {
  struct Case {
    int32_t method;
    int32_t option;   // 0: none set
    int64_t value;
    int32_t level;
  };
  // Method 4 defaults to level 6 and method 8 to 75. A level set to 0 is honoured, not taken as
  // unset, and methods 3 and 0 give -1, method 3 even with a deflate level set.
  const Case cases[] = {{4, 0, 0, 6},    {4, zolpdsvg::kOptionDeflateLevel, 0, 0},
                        {4, zolpdsvg::kOptionDeflateLevel, 9, 9}, {8, 0, 0, 75},
                        {8, zolpdsvg::kOptionJpegQuality, 90, 90}, {3, zolpdsvg::kOptionDeflateLevel, 9, -1},
                        {0, 0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The rows share one host, so both options are cleared first; otherwise a level set by one row
    // would still hold in the next.
    zolhost::clear_option(host(), zolpdsvg::kOptionDeflateLevel);
    zolhost::clear_option(host(), zolpdsvg::kOptionJpegQuality);
    if (c.option != 0) zolhost::set_number_option(host(), c.option, c.value);
    EXPECT_EQ(zolpdsvg::yugpcmplevel(env(), c.method), c.level);
  }
}

TEST_F(OutputFixture, OtherTablesShareTheRows) {
  for (const auto* table : {zolpdsvg::yugpfontembed_list, zolpdsvg::yugpcontrolbuttons_list}) {
    std::string always = "always";
    // The arguments after the table are its row count and the result for no match: "always" finds
    // the row worth 2, "sometimes" falls back to 0.
    EXPECT_EQ(zolpdsvg::yugplookup(always.data(), 6, table, 3, 0), 2);
    std::string unknown = "sometimes";
    EXPECT_EQ(zolpdsvg::yugplookup(unknown.data(), 9, table, 3, 0), 0);
  }
  std::string any = "x";
  // With a row count of 0 no row is compared, so the fallback 42 comes back whatever the table
  // holds.
  EXPECT_EQ(zolpdsvg::yugplookup(any.data(), 1, zolpdsvg::yugpcmplookup_list, 0, 42), 42);
}

}  // namespace
}  // namespace zoltest
