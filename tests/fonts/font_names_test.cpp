// Indirect font names and the locale-qualified font-name key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_names.h"
#include "font_fixture.h"
#include "fonts/font_names.h"
#include "host_locale.h"

namespace zoltest {
namespace {

// One row sets the host's locale and adds registry text after a plain QDR\FONTS key that holds a
// value, so an unqualified key with a value is there whatever the row adds.
struct KeyCase {
  const char* name;
  const char* locale;
  const char* registry;  // keys under QDR\FONTS
  const char* path;      // what zkfntkey gives for "QDR\FONTS"
};

class FontKey : public FontFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FontKey, QualifiedByLocaleOrLanguage) {
  const KeyCase& c = GetParam();
  load_registry(std::string("[QDR\\FONTS]\nBody = \"Plain\"\n") + c.registry, false);
  zolhost::set_locale(host(), c.locale);
  char out[24];
  const int32_t n = zolpdsvg::zkfntkey("QDR\\FONTS", out, 24);
  // Built from the returned count, because a 24-byte path leaves no room for a NUL in the buffer.
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.path);
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

// ABCDEFGH_IJKLMNO would need 10 + 16 = 26 bytes and gives the plain key at once, though the
// language path would take 18 and its key exists. A locale key with a subkey but no values is
// passed over for the language key. The locales en and en\US give the plain key even where a key
// of that path holds a value.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FontKey,
    ::testing::Values(
        KeyCase{"Locale", "en_US", "[QDR\\FONTS\\EN_US]\nBody = \"A\"\n[QDR\\FONTS\\EN]\nBody = \"B\"\n",
                "QDR\\FONTS\\EN_US"},
        KeyCase{"LocaleInLowerCase", "de_CH", "[qdr\\fonts\\de_ch]\nBody = \"A\"\n", "QDR\\FONTS\\DE_CH"},
        KeyCase{"LanguageWhenTheLocaleKeyHasNoValues", "en_US", "[QDR\\FONTS\\EN_US\\SUB]\n[QDR\\FONTS\\EN]\nX = 1\n",
                "QDR\\FONTS\\EN"},
        KeyCase{"LanguageWhenThereIsNoLocaleKey", "fr_CA.UTF-8", "[QDR\\FONTS\\FR]\nX = 1\n", "QDR\\FONTS\\FR"},
        KeyCase{"PlainWithoutQualifiedKeys", "en_US", "", "QDR\\FONTS"},
        KeyCase{"ShortLocaleNameGivesThePlainKey", "en", "[QDR\\FONTS\\EN]\nX = 1\n", "QDR\\FONTS"},
        KeyCase{"NoLocale", "", "[QDR\\FONTS\\EN]\nX = 1\n", "QDR\\FONTS"},
        KeyCase{"LocalePathJustFits", "abcdefg_HIJKLM", "[QDR\\FONTS\\ABCDEFG_HIJKLM]\nX = 1\n",
                "QDR\\FONTS\\ABCDEFG_HIJKLM"},
        KeyCase{"LocalePathTooLongTriesNoLanguage", "abcdefgh_IJKLMNO",
                "[QDR\\FONTS\\ABCDEFGH_IJKLMNO]\nX = 1\n[QDR\\FONTS\\ABCDEFGH]\nX = 1\n", "QDR\\FONTS"},
        KeyCase{"ALocaleReachingAnotherKey", "en\\US", "[QDR\\FONTS\\EN\\US]\nX = 1\n", "QDR\\FONTS"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(FontFixture, ThePlainKeyIsTheNameAsGiven) {
  load_registry("[QDR\\FONTS]\nX = 1\n", false);
  char out[24];
  // The plain result keeps the caller's letters, whereas the locale part of a qualified path comes
  // back in upper case, as de_CH gives DE_CH.
  EXPECT_EQ(std::string(out, static_cast<size_t>(zolpdsvg::zkfntkey("Qdr\\Fonts", out, 24))), "Qdr\\Fonts");
  // A name longer than the room gives nothing.
  std::memset(out, 'z', sizeof out);
  // The name takes 9 bytes and the room is 5: the answer is a zero length and an untouched buffer,
  // not a cut name.
  EXPECT_EQ(zolpdsvg::zkfntkey("QDR\\FONTS", out, 5), 0);
  EXPECT_EQ(out[0], 'z');
}

struct NameCase {
  const char* name;
  std::string given;
  // Passed in as the room for the result and replaced by the result's length.
  int16_t room;
  int32_t status;
  std::string result;
};

const std::string k256(256, 'v');
const std::string k257(257, 'w');

class IndirectNames : public FontFixture, public ::testing::WithParamInterface<NameCase> {
 protected:
  IndirectNames() {
    load_registry("[QDR\\FONTS]\nBody = \"DejaVu Sans\"\nLong = \"" + k256 + "\"\nLonger = \"" + k257 + "\"\n",
                  false);
    // A value without a name (a registry file cannot write one).
    zolhost::registry(host()).set_text("QDR\\FONTS", "", "Empty Name");
  }
};

TEST_P(IndirectNames, Resolve) {
  const NameCase& c = GetParam();
  char out[300];
  std::memset(out, 'z', sizeof out);
  int16_t length = c.room;
  EXPECT_EQ(zolpdsvg::getIndirectFontName(env(), c.given.data(), static_cast<int32_t>(c.given.size()), out, &length),
            c.status);
  // Failures are compared too: with a room of 5, <Body> comes back cut to <Body and its length is
  // 5.
  EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.result);
  // A NUL follows a result shorter than the room; nothing past the room.
  if (c.status == 0 && length < c.room && zolpdsvg::indirect_name(c.given.data(), static_cast<int32_t>(c.given.size()))) {
    EXPECT_EQ(out[length], '\0');
  }
  // The fill byte just after the room must survive; with 300 bytes this index stays in bounds even
  // for a room of 256.
  EXPECT_EQ(out[c.room], 'z');
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
}

// A registry value that is too long is refused with a status, while a direct name that is too long
// is cut and succeeds. DejaVu Sans has 11 characters and fails in a room of 5, but the long face
// name becomes its first 8 characters with status 0.
INSTANTIATE_TEST_SUITE_P(
    Fonts, IndirectNames,
    ::testing::Values(NameCase{"Found", "<Body>", 256, 0, "DejaVu Sans"},
                      NameCase{"NotIndirect", "Arial", 256, 0, "Arial"},
                      NameCase{"EngineKeyNameIsNotIndirect", "<ttf> Body", 256, 0, "<ttf> Body"},
                      NameCase{"Missing", "<Title>", 256, zolhost::kRegistryNotFound, "<Title>"},
                      NameCase{"BracketsAlone", "<>", 256, 0, "Empty Name"},
                      NameCase{"ExactlyTheRoom", "<Long>", 256, 0, k256},
                      NameCase{"LongerThanTheRoom", "<Longer>", 256, zolhost::kFontRequest, "<Longer>"},
                      NameCase{"ValueLongerThanASmallRoom", "<Body>", 5, zolhost::kFontRequest, "<Body"},
                      NameCase{"NameLongerThanTheRoom", "A rather long face name", 8, 0, "A rather"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(FontFixture, WithoutTheFontNameKeyTheResultIsEmpty) {
  load_registry("[OTHER]\n", false);
  char out[256];
  int16_t length = 256;
  EXPECT_EQ(zolpdsvg::getIndirectFontName(env(), "<Body>", 6, out, &length), zolhost::kRegistryNotFound);
  // With no font-name key at all the length becomes 0, unlike the Missing row, where the key
  // exists without the value and the given name comes back.
  EXPECT_EQ(length, 0);
}

}  // namespace
}  // namespace zoltest
