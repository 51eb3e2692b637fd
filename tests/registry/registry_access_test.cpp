// Registry access: printer keys, the batch reader, aliases, the engine
// font key names, the sample text, and names that must not reach other keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "case_names.h"
#include "registry/font_alias.h"
#include "registry/registry_access.h"
#include "../output/output_fixture.h"

namespace zoltest {
namespace {

using zolpdsvg::AliasName;
using zolpdsvg::CountedName;
using zolpdsvg::RegistryKeyRequest;
using zolpdsvg::RegistryValueRequest;

// Copies the bytes and sets the length, with no terminator and no bounds check, so the text must
// fit the field. Older bytes stay behind it: "Tabloid" set over "US Letter" leaves "er" after its
// seven characters, which readers must ignore by using the length.
template <int N>
void set(zolpdsvg::CountedText<N>* field, const std::string& text) {
  field->length = static_cast<int16_t>(text.size());
  std::memcpy(field->text, text.data(), text.size());
}

// Goes by the length, not by a terminator, which is why tests that care about the closing NUL
// check it separately.
template <int N>
std::string text_of(const zolpdsvg::CountedText<N>& field) {
  return std::string(field.text, static_cast<size_t>(field.length));
}

class RegistryAccess : public OutputFixture {
 protected:
  // Tests compare this with 0 at their end to show that every key opened, by them or by the calls
  // under test, was closed again.
  size_t open_keys() { return zolhost::registry(host()).open_handles(); }
  // The text of an open key's value, or "(none)".
  std::string value_of(zolhost::RegistryKey key, const char* name) {
    char text[256];
    int32_t type = 0;
    // The length goes in as the room available and comes back as the number of bytes read. Any
    // non-zero status is reported as "(none)", whatever its cause.
    int32_t length = sizeof text;
    if (zolpdsvg::yaaqval(env(), key, name, static_cast<int32_t>(std::strlen(name)), &type, text, &length, 32, 0) != 0)
      return "(none)";
    return std::string(text, static_cast<size_t>(length));
  }
};

TEST_F(RegistryAccess, BatchReaderReadsEachValueIntoItsOwnBuffer) {
  load_registry(
      "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nTitle = \"A title\"\nCount = 12\n");
  RegistryValueRequest requests[3] = {{"Title", 5, 0, nullptr, 0, 0}, {"Missing", 7, 0, nullptr, 0, 0},
                                      {"Count", 5, 0, nullptr, 0, 0}};
  // The status is 0 although "Missing" has no value, because the last request, "Count", is found.
  // The missing one is marked by its null buffer and zero length.
  EXPECT_EQ(zolpdsvg::yugpgrg(env(), "SVG", 3, requests, 3, "ADVANCED", 8), 0);
  ASSERT_EQ(requests[0].length, 7);
  EXPECT_EQ(std::string(static_cast<char*>(requests[0].buffer), 7), "A title");
  EXPECT_EQ(requests[1].buffer, nullptr);
  EXPECT_EQ(requests[1].length, 0);
  // An integer arrives as its eight raw bytes, not as the text "12", so it is copied out into an
  // int64_t.
  ASSERT_EQ(requests[2].length, 8);
  int64_t count = 0;
  std::memcpy(&count, requests[2].buffer, 8);
  EXPECT_EQ(count, 12);
  // The status is that of the last request alone.
  std::swap(requests[1], requests[2]);
  // The buffers belong to the caller once read, so they go back to the pool before the same
  // requests are used for a second read.
  for (auto& r : requests)
    if (r.buffer != nullptr) zolpdsvg::free_block(env()->pool, r.buffer);
  // After the swap the order is Title, Count, Missing, so the missing value comes last and decides
  // the status, although the other two are still read.
  EXPECT_EQ(zolpdsvg::yugpgrg(env(), "SVG", 3, requests, 3, "ADVANCED", 8), zolhost::kRegistryNotFound);
  for (auto& r : requests)
    if (r.buffer != nullptr) zolpdsvg::free_block(env()->pool, r.buffer);
  // With no requests the status is that of opening the key: 0 for the printer that exists, not
  // found for the one that does not.
  EXPECT_EQ(zolpdsvg::yugpgrg(env(), "SVG", 3, requests, 0, "ADVANCED", 8), 0);
  EXPECT_EQ(zolpdsvg::yugpgrg(env(), "NOPRINTER", 9, requests, 0, "ADVANCED", 8), zolhost::kRegistryNotFound);
  EXPECT_TRUE(nothing_left());
}

TEST_F(RegistryAccess, EmptyPrinterNameBecomesTheDefaultPrinter) {
  CountedName printer{};
  zolhost::RegistryKey key = nullptr;
  // The zero length asks for the default printer, whose name is written back into the record. The
  // key handed out is the caller's to close.
  ASSERT_EQ(zolpdsvg::yugpodk(env(), &printer, &key), 0);
  EXPECT_EQ(text_of(printer), "SVG");
  zolhost::RegistryKey advanced = nullptr;
  ASSERT_EQ(zolpdsvg::yaaopen(env(), key, "ADVANCED", 8, &advanced), 0);
  zolpdsvg::yaaclos(env(), advanced);
  zolpdsvg::yaaclos(env(), key);
  // The "-" removes the default printer value, so an empty name can no longer be resolved.
  load_registry("[CORE\\PRINTING]\nDEFAULT PRINTER = -\n");
  // The first call left "SVG" in the record, so the length must be reset or this would ask for
  // that printer by name.
  printer.length = 0;
  EXPECT_NE(zolpdsvg::yugpodk(env(), &printer, &key), 0);
  EXPECT_EQ(printer.length, 0);
  EXPECT_EQ(open_keys(), 0u);
}

// kRoot stands for a null parent, in which case the path starts at the top of the registry.
enum Parent { kRoot, kPrinter, kFreetype };

struct KeyCase {
  const char* name;
  Parent parent;
  std::string path;      // "" opens the name straight under the parent
  std::string category;
  std::string key_name;
  bool found;
  // Compared only when `found` is true; "(none)" expects a key that opens but has no such value.
  std::string value;     // "Marker" of the key opened
};

class KeyOpen : public RegistryAccess, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyOpen, ThroughKeysAliasesAndEngineFonts) {
  const KeyCase& c = GetParam();
  // "Long" is an alias for the existing key Legal. "Escape" leads to Letter\MARGINS, which also
  // exists, so a refusal there is due to the backslash in the name and not to a missing key.
  load_registry(
      "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\PAPER SIZES\\Letter]\nMarker = \"letter\"\n"
      "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\PAPER SIZES\\Legal]\nMarker = \"legal\"\n"
      "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\PAPER SIZES\\Letter\\MARGINS]\nMarker = \"margins\"\n"
      "[CORE\\PRINTING\\ALIAS\\PAPER SIZES]\nLong = \"Legal\"\nEscape = \"Letter\\\\MARGINS\"\n"
      "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> DejaVu Sans]\nMarker = \"sans\"\n"
      "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> DejaVu Sans Mono]\nMarker = \"mono\"\n");
  zolhost::RegistryKey printer = nullptr;
  // With a null subkey this opens the printer's own key, which then serves as a parent.
  ASSERT_EQ(zolpdsvg::yugporg(env(), "SVG", 3, &printer, nullptr, 0), 0);
  zolhost::RegistryKey freetype = nullptr;
  ASSERT_EQ(zolpdsvg::yaaopen(env(), nullptr, "CORE\\PRINTING\\FREETYPE", 22, &freetype), 0);
  RegistryKeyRequest request{};
  request.parent = c.parent == kPrinter ? printer : (c.parent == kFreetype ? freetype : nullptr);
  set(&request.path, c.path);
  set(&request.name, c.key_name);
  set(&request.category, c.category);
  zolhost::RegistryKey key = nullptr;
  const int32_t status = zolpdsvg::RegKeyOpen(env(), &request, &key);
  // Success is any status of 0 or more here, where most other calls in these tests are checked
  // against 0 exactly.
  EXPECT_EQ(status >= 0, c.found) << status;
  if (status >= 0) {
    EXPECT_EQ(value_of(key, "Marker"), c.value);
    zolpdsvg::yaaclos(env(), key);
  }
  // RegKeyOpen leaves the given parent open, so the test still closes both parents itself.
  zolpdsvg::yaaclos(env(), freetype);
  zolpdsvg::yaaclos(env(), printer);
  EXPECT_EQ(open_keys(), 0u);  // the parent given is not closed twice, the base is closed
}

// With an empty path the category plays no part: "PRINTER SETUP" opens directly under the printer.
// For the same reason "DejaVu Sans" fails under the freetype parent, yet with the path given it is
// mapped to "<ttf> DejaVu Sans" and found.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyOpen,
    ::testing::Values(
        KeyCase{"PaperKey", kPrinter, "PRINTER SETUP", "PAPER SIZES", "Letter", true, "letter"},
        KeyCase{"PaperAlias", kPrinter, "PRINTER SETUP", "PAPER SIZES", "Long", true, "legal"},
        KeyCase{"NoSuchPaper", kPrinter, "PRINTER SETUP", "PAPER SIZES", "A0", false, ""},
        KeyCase{"PaperNameReachingAnotherKey", kPrinter, "PRINTER SETUP", "PAPER SIZES", "Letter\\MARGINS", false, ""},
        KeyCase{"AliasReachingAnotherKey", kPrinter, "PRINTER SETUP", "PAPER SIZES", "Escape", false, ""},
        KeyCase{"EmptyPathOpensUnderTheParent", kPrinter, "", "PAPER SIZES", "PRINTER SETUP", true, "(none)"},
        KeyCase{"EngineFontKeyElsewhere", kFreetype, "", "FONTS", "DejaVu Sans", false, ""},
        KeyCase{"EngineFont", kRoot, "CORE\\PRINTING\\FREETYPE", "FONTS", "DejaVu Sans", true, "sans"},
        KeyCase{"BuiltInFamilyAlias", kRoot, "CORE\\PRINTING\\FREETYPE", "FONTS", "ZOL Monospace", true, "mono"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryAccess, AliasAloneFromTheTableOrTheEngineFonts) {
  RegistryKeyRequest request{};
  set(&request.category, "PAPER SIZES");
  set(&request.name, "US Letter");
  AliasName alias{};
  EXPECT_EQ(zolpdsvg::RegAlias(env(), &request, &alias), 0);
  EXPECT_EQ(text_of(alias), "Letter");
  // The alias is closed with a NUL just past its length, so it can also be read as a C string.
  EXPECT_EQ(alias.text[alias.length], '\0');

  set(&request.name, "Tabloid");
  EXPECT_EQ(zolpdsvg::RegAlias(env(), &request, &alias), zolhost::kRegistryNotFound);
  // A category that has a table but no such name clears the alias, so "Letter" from the call
  // before does not linger.
  EXPECT_EQ(alias.length, 0);

  set(&request.category, "FONTS");
  set(&request.name, "DejaVu Sans Bold");
  // For FONTS the alias comes from the engine font keys: the name gains the format prefix of the
  // key that exists.
  EXPECT_EQ(zolpdsvg::RegAlias(env(), &request, &alias), 0);
  EXPECT_EQ(text_of(alias), "<ttf> DejaVu Sans Bold");

  set(&request.category, "NO TABLE");
  set(&alias, "untouched");
  EXPECT_NE(zolpdsvg::RegAlias(env(), &request, &alias), 0);
  // Without a table for the category the call fails before touching the alias, unlike the missing
  // name above, which empties it.
  EXPECT_EQ(text_of(alias), "untouched");
  EXPECT_EQ(open_keys(), 0u);
}

struct FontKeyCase {
  const char* name;
  std::string source;
  bool found;
  std::string destination;
  // The source is rewritten when it is a key name lacking the blank after its format, so callers
  // must expect it to change.
  std::string source_after;
};

class FontKeyName : public RegistryAccess, public ::testing::WithParamInterface<FontKeyCase> {};

TEST_P(FontKeyName, MapsTypefacesToEngineFontKeys) {
  const FontKeyCase& c = GetParam();
  // This adds a font that exists only as "<pfr>", so it is found only if the search goes on past
  // the "<ttf>" form. The DejaVu keys come from the registry already loaded.
  load_registry("[CORE\\PRINTING\\FREETYPE\\FONTS\\<pfr> Only Pfr]\n");
  CountedName source{};
  set(&source, c.source);
  AliasName destination{};
  const int32_t status = zolpdsvg::yugftalias(env(), &source, &destination);
  EXPECT_EQ(status == 0, c.found) << status;
  // A failed mapping still fills the destination, with the source name unchanged: "Nonesuch" comes
  // back as "Nonesuch".
  EXPECT_EQ(text_of(destination), c.destination);
  EXPECT_EQ(destination.text[destination.length], '\0');
  EXPECT_EQ(text_of(source), c.source_after);
  EXPECT_EQ(open_keys(), 0u);
}

// "<ttf>DejaVu Sans" gets the missing blank in both source and destination. The name holding a
// backslash is refused and copied through as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontKeyName,
    ::testing::Values(
        FontKeyCase{"FirstFormat", "DejaVu Sans Mono", true, "<ttf> DejaVu Sans Mono", "DejaVu Sans Mono"},
        FontKeyCase{"LaterFormat", "Only Pfr", true, "<pfr> Only Pfr", "Only Pfr"},
        FontKeyCase{"KeyName", "<ttf> DejaVu Sans", true, "<ttf> DejaVu Sans", "<ttf> DejaVu Sans"},
        FontKeyCase{"KeyNameWithoutBlank", "<ttf>DejaVu Sans", true, "<ttf> DejaVu Sans", "<ttf> DejaVu Sans"},
        FontKeyCase{"Unknown", "Nonesuch", false, "Nonesuch", "Nonesuch"},
        FontKeyCase{"NameReachingAnotherKey", "DejaVu Sans\\CODE", false, "DejaVu Sans\\CODE", "DejaVu Sans\\CODE"}),
    [](const ::testing::TestParamInfo<FontKeyCase>& info) { return std::string(info.param.name); });

// The prefix and 251 letters make 256 characters. Inserting the blank would make 257, so the last
// letter is dropped: 6 + 250 = 256, and the length stays where it was.
TEST_F(RegistryAccess, FontKeyNameOfAFullLengthSourceStaysWithinItsRecord) {
  CountedName source{};
  set(&source, "<ttf>" + std::string(251, 'x'));
  AliasName destination{};
  EXPECT_NE(zolpdsvg::yugftalias(env(), &source, &destination), 0);
  EXPECT_EQ(source.length, 256);
  EXPECT_EQ(text_of(source), "<ttf> " + std::string(250, 'x'));
  EXPECT_EQ(open_keys(), 0u);
}

TEST_F(RegistryAccess, SampleString) {
  char buffer[256];
  // The default sample is six bytes because its closing NUL is counted with the five visible
  // characters.
  EXPECT_EQ(zolpdsvg::RegSampleString(env(), buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("(/hAg\0", 6));
  EXPECT_EQ(zolpdsvg::RegSampleString(env(), buffer, 3), 3);  // never past the room
  load_registry("[CORE\\PRINTING\\FREETYPE]\nAvgCharString = \"abcdefghijklmnopqrstuvwxyz\"\n");
  EXPECT_EQ(zolpdsvg::RegSampleString(env(), buffer, sizeof buffer), 26);
  EXPECT_EQ(std::string(buffer, 26), "abcdefghijklmnopqrstuvwxyz");
  // The 26 letters do not fit in 10 bytes, so the result is the whole default, not the first ten
  // letters.
  EXPECT_EQ(zolpdsvg::RegSampleString(env(), buffer, 10), 6);  // too long: the default
  EXPECT_EQ(std::string(buffer, 6), std::string("(/hAg\0", 6));
  EXPECT_EQ(open_keys(), 0u);
}

TEST_F(RegistryAccess, PrinterNameReachingAnotherKeyIsRefused) {
  zolhost::RegistryKey key = nullptr;
  // SVG\ADVANCED is a real key, so opening it by plain path would succeed; it is the backslash in
  // a printer name that gets it refused.
  EXPECT_EQ(zolpdsvg::yugporg(env(), "SVG\\ADVANCED", 12, &key, nullptr, 0), zolhost::kRegistryNotFound);
  CountedName printer{};
  set(&printer, "SVG\\ADVANCED");
  EXPECT_EQ(zolpdsvg::yugpodk(env(), &printer, &key), zolhost::kRegistryNotFound);
  // A path longer than its room is refused, not cut to a shorter key.
  const std::string long_name(240, 'p');
  EXPECT_EQ(zolpdsvg::yugporg(env(), long_name.data(), 240, &key, "ADVANCED", 8), zolhost::kRegistryNotFound);
  EXPECT_EQ(open_keys(), 0u);
}

TEST_F(RegistryAccess, EnumeratorsAndSingleValueReader) {
  // The "[-...]" line deletes the key first, so that the counts below cover just the two values
  // written here.
  load_registry("[-CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n"
                "A = \"one\"\nLonger Name = \"three\"\n");
  zolpdsvg::RegistryKeyInfo info{};
  // Without a request array the call only measures: two values, the longest name "Longer Name" at
  // 11 characters and the longest data "three" at 5.
  EXPECT_EQ(zolpdsvg::yugperg(env(), "SVG", 3, nullptr, &info, "ADVANCED", 8), 0);
  EXPECT_EQ(info.value_count, 2);
  EXPECT_EQ(info.longest_value_name, 11);
  EXPECT_EQ(info.longest_value_data, 5);
  // The caller's array holds one request: only one is read.
  RegistryValueRequest one[1] = {};
  // Going in, this count is the room in the caller's array. The measuring call set it to 2, so it
  // must be lowered to 1 before one request is passed.
  info.value_count = 1;
  EXPECT_EQ(zolpdsvg::yugperg(env(), "SVG", 3, one, &info, "ADVANCED", 8), 0);
  EXPECT_EQ(std::string(one[0].name, static_cast<size_t>(one[0].name_length)), "A");
  EXPECT_EQ(std::string(static_cast<char*>(one[0].buffer), static_cast<size_t>(one[0].length)), "one");
  // The enumerator allocates the name as well as the data, and both go back to the pool. The cast
  // is needed because the request holds its name as const.
  zolpdsvg::free_block(env()->pool, const_cast<char*>(one[0].name));
  zolpdsvg::free_block(env()->pool, one[0].buffer);

  char small[2];
  RegistryValueRequest single{"Longer Name", 11, 0, small, 2, 0};
  // This reader fills the caller's own buffer. Two bytes cannot hold "three", so it fails and
  // reports the length needed, 5.
  EXPECT_EQ(zolpdsvg::yugpvrg(env(), "SVG", 3, &single, "ADVANCED", 8), zolhost::kRegistryBufferTooSmall);
  EXPECT_EQ(single.length, 5);

  zolhost::RegistryKey key = nullptr;
  ASSERT_EQ(zolpdsvg::yugporg(env(), "SVG", 3, &key, "ADVANCED", 8), 0);
  zolpdsvg::RegistryValueEntry entries[2];
  // The entries hold name and value in their own arrays, so nothing has to be freed afterwards.
  EXPECT_EQ(zolpdsvg::reg_enum(env(), key, entries, 2), 0);
  EXPECT_EQ(std::string(entries[1].name, static_cast<size_t>(entries[1].name_length)), "Longer Name");
  EXPECT_EQ(std::string(entries[1].value, static_cast<size_t>(entries[1].value_length)), "three");
  // Overwriting the value shows that reg_read fetches it again, using the name that reg_enum left
  // in the entry.
  std::memset(entries[0].value, 'x', sizeof entries[0].value);
  EXPECT_EQ(zolpdsvg::reg_read(env(), key, entries, 1), 0);
  EXPECT_EQ(std::string(entries[0].value, static_cast<size_t>(entries[0].value_length)), "one");
  zolpdsvg::yaaclos(env(), key);
  EXPECT_TRUE(nothing_left());
}

// The typed reads: a value is read as the type asked for or not at all (an
// integer serves a real as the same number); a value of another type never
// lends its bytes.
TEST_F(RegistryAccess, TypedReadsTakeOnlyTheirType) {
  // The wanted result of each typed read for one stored value; `integer` and `real` count only
  // when their flag is true.
  struct Case {
    const char* value;  // as a registry file writes it
    bool integer_read;
    int64_t integer;
    bool real_read;
    double real;
    int32_t text_length;  // -1: not read
  };
  // The smallest 64-bit integer is a power of two, so it converts to a double exactly. "12345678"
  // is as long as an integer's eight bytes, so a check by size alone would wrongly accept it. 64.5
  // is not cut to 64, and an empty text has length 0, not -1.
  const Case cases[] = {
      {"64", true, 64, true, 64.0, -1},
      {"-9223372036854775808", true, INT64_MIN, true, -9223372036854775808.0, -1},
      {"\"64\"", false, 0, false, 0, 2},
      {"\"12345678\"", false, 0, false, 0, 8},
      {"64.5", false, 0, true, 64.5, -1},
      {"\"\"", false, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    load_registry(std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nProbe = ") + c.value + "\n");
    zolhost::RegistryKey key = nullptr;
    ASSERT_EQ(zolpdsvg::yugporg(env(), "SVG", 3, &key, "ADVANCED", 8), 0);
    // The last argument is the result when the value is not an integer; -7 appears in no case, so
    // a fallback cannot pass for a value read.
    EXPECT_EQ(zolpdsvg::reg_integer(env(), key, "Probe", -7), c.integer_read ? c.integer : -7);
    int64_t integer = -7;
    EXPECT_EQ(zolpdsvg::reg_integer_value(env(), key, "Probe", 5, &integer), c.integer_read);
    // A refused read must leave the caller's variable as it was, so -7 has to survive; the real
    // below is checked in the same way.
    EXPECT_EQ(integer, c.integer_read ? c.integer : -7);
    double real = -7.0;
    EXPECT_EQ(zolpdsvg::reg_real(env(), key, "Probe", &real), c.real_read);
    EXPECT_EQ(real, c.real_read ? c.real : -7.0);
    char text[16];
    // The '#' filling makes any byte written by a refused text read visible in the check below.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(zolpdsvg::reg_text(env(), key, "Probe", 5, text, sizeof text), c.text_length);
    if (c.text_length < 0) {
      EXPECT_EQ(std::string(text, sizeof text), std::string(16, '#')) << "no bytes lent";
    }
    // A missing value gives -1 just as one of another type does, which keeps both apart from an
    // empty text.
    EXPECT_EQ(zolpdsvg::reg_text(env(), key, "Absent", 6, text, sizeof text), -1);
    // The key is closed in each round, since the next one loads a new Probe and opens the key
    // again.
    zolpdsvg::yaaclos(env(), key);
  }
  EXPECT_TRUE(nothing_left());
}

}  // namespace
}  // namespace zoltest
