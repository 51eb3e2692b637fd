// The substitute host's transcoders, held messages with their catalogs,
// number text, and the statuses of a file to read that cannot be opened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "fixtures.h"
#include "host_files.h"
#include "host_transcoders.h"

namespace zoltest {
namespace {

// Exercises a host's services as a driver would reach them, by looking up a function pointer for
// each call, and then compares statuses, output bytes and what the host recorded. HOST_CALL pastes
// one name into both the function type and the service number, so the two cannot disagree; it
// needs host() in scope, which the fixture supplies. HostText::make and HostText::run wrap
// creating a transcoder and one conversion, for the table-driven Transcoding suite and for the
// tests of injected answers and refused objects. What is acquired has to be given back in order: a
// transcoder through wztxtrt, a file reference through yxrdasg. The message tests send text in
// through several routines and read it back from the host's messages, log and trace.
#define HOST_CALL(name) reinterpret_cast<zolhost::name##_fn*>(host().service(zolhost::kService_##name))

// 16-bit units in the machine's byte order, as bytes.
std::string units(std::initializer_list<uint16_t> codes) {
  // The count of 2 is explicit because a unit such as 0x0041 contains a zero byte, which would end
  // a C string.
  std::string out;
  for (uint16_t c : codes) out.append(reinterpret_cast<const char*>(&c), 2);
  return out;
}

class HostText : public HostFixture {
 protected:
  // Runs a transcoder over `text` with `room` bytes of output.
  int32_t run(zolhost::Converter* t, const std::string& text, std::string* out, int64_t room = 64) {
    // The spare bytes give a small overrun somewhere to land inside the vector, and the first of
    // them is the one checked afterwards.
    std::vector<uint8_t> buffer(static_cast<size_t>(room) + 8, 0xEE);
    // Goes in as the room available and comes back as the number of bytes produced.
    int64_t produced = room;
    const int32_t status = t->routine(t, reinterpret_cast<const uint8_t*>(text.data()),
                                      static_cast<int32_t>(text.size()), buffer.data(), &produced);
    EXPECT_EQ(buffer[static_cast<size_t>(room)], 0xEE);  // nothing past the room
    // Copied whatever the status, so a failing case can still check the part converted before the
    // failure.
    out->assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(produced));
    return status;
  }
  // The caller owns the result and releases it with wztxtrt. A gtest ASSERT cannot be used in a
  // function that returns a value, so a failed creation is only recorded here and the caller must
  // check for null before calling run.
  zolhost::Converter* make(int32_t from, int32_t to) {
    zolhost::Converter* t = nullptr;
    const int32_t attributes[3] = {0, 256, 0};
    EXPECT_EQ(HOST_CALL(wztxtri)(env(), &t, from, to, attributes, 0), 0);
    return t;
  }
};

// One row of the table. The name becomes part of the gtest name, so it must be unique and hold
// only letters, digits or underscores. The room is in bytes, not units, and the texts are
// std::string because 16-bit text contains zero bytes.
struct TranscodeCase {
  const char* name;
  int32_t from;
  int32_t to;
  std::string text;
  int64_t room;
  int32_t status;
  std::string output;
};

class Transcoding : public HostText, public ::testing::WithParamInterface<TranscodeCase> {};

// The count at the end shows that release leaves no transcoder open, also after a conversion that
// failed.
TEST_P(Transcoding, ConvertsBetweenTheEncodingsItKnows) {
  const TranscodeCase& c = GetParam();
  zolhost::Converter* t = make(c.from, c.to);
  ASSERT_NE(t, nullptr);
  std::string out;
  EXPECT_EQ(run(t, c.text, &out, c.room), c.status);
  EXPECT_EQ(out, c.output);
  EXPECT_EQ(HOST_CALL(wztxtrt)(t), 0);
  EXPECT_EQ(zolhost::open_transcoder_count(host()), 0);
}

const std::string kEuroUtf8 = "\xE2\x82\xAC";

// Substitution carries on to the end of the text, while invalid input and lack of room stop there
// and keep what came before. In NoRoom, 5 bytes hold two whole units, so "ab" comes out and no
// half unit is written. A character past 16 bits becomes the single unit 0xFFFD, not a surrogate
// pair. The literal "a\x81" "b" is split because b is a hex digit and would otherwise join the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Host, Transcoding,
    ::testing::Values(
        TranscodeCase{"Utf8ToUnits", 20, 24, "a\xC3\xA9" + kEuroUtf8, 64, 0, units({0x61, 0xE9, 0x20AC})},
        TranscodeCase{"BeyondSixteenBits", 20, 24, "\xF0\x9D\x84\x9E", 64, zolhost::kTranscodeSubstituted,
                      units({0xFFFD})},
        TranscodeCase{"Overlong", 20, 24, "a\xC0\xAF", 64, zolhost::kTranscodeInvalidInput, units({0x61})},
        TranscodeCase{"Surrogate", 20, 24, "\xED\xA0\x80", 64, zolhost::kTranscodeInvalidInput, ""},
        TranscodeCase{"CutSequence", 20, 24, "ab\xE2\x82", 64, zolhost::kTranscodeInvalidInput,
                      units({0x61, 0x62})},
        TranscodeCase{"NoRoom", 20, 24, "abc", 5, zolhost::kTranscodeNoRoom, units({0x61, 0x62})},
        TranscodeCase{"Latin1ToUnits", 29, 24, "\xE9z", 64, 0, units({0xE9, 0x7A})},
        TranscodeCase{"UnitsToUtf8", 24, 20, units({0x41, 0x20AC}), 64, 0, "A" + kEuroUtf8},
        TranscodeCase{"Utf8ToLatin1", 20, 29, "\xC3\xA9" + kEuroUtf8, 64, zolhost::kTranscodeSubstituted, "\xE9?"},
        TranscodeCase{"Utf8ToSymbol", 20, 171, "A\xC3\xA9", 64, 0, "A\xE9"},
        TranscodeCase{"SameEncoding", 20, 20, "x\xC3\xA9", 64, 0, "x\xC3\xA9"},
        TranscodeCase{"Windows1252ToUtf8", 62, 20, "\x80\x93x\x94\xE9\x9F", 64, 0,
                      kEuroUtf8 + "\xE2\x80\x9Cx\xE2\x80\x9D\xC3\xA9\xC5\xB8"},
        TranscodeCase{"Windows1252Undefined", 62, 20, "a\x81" "b", 64, zolhost::kTranscodeInvalidInput, "a"},
        TranscodeCase{"Utf8ToWindows1252", 20, 62, kEuroUtf8 + "\xC3\xA9\xE2\x9C\x93", 64,
                      zolhost::kTranscodeSubstituted, "\x80\xE9?"},
        TranscodeCase{"Windows1252ToUnits", 62, 24, "\x80\x41", 64, 0, units({0x20AC, 0x41})}),
    [](const ::testing::TestParamInfo<TranscodeCase>& info) { return std::string(info.param.name); });

// A test makes the next conversion answer what it needs, after converting.
TEST_F(HostText, InjectedAnswers) {
  zolhost::Converter* t = make(29, 20);
  std::string out;
  // The injected status replaces only the answer: the text is still converted in full.
  for (const int32_t status : {zolhost::kOutOfMemory, zolhost::kTranscodeBadObject, zolhost::kTranscodeNoRoom}) {
    zolhost::inject_transcoder_answer(host(), status);
    EXPECT_EQ(run(t, "Caf\xE9", &out), status);
    EXPECT_EQ(out, "Caf\xC3\xA9");
  }
  // The last argument overrides the produced length, so two converted bytes are reported as 63,
  // still within the default room of 64.
  zolhost::inject_transcoder_answer(host(), zolhost::kTranscodeSubstituted, 63);
  EXPECT_EQ(run(t, "ab", &out), zolhost::kTranscodeSubstituted);
  EXPECT_EQ(out.size(), 63u);
  // A length of 1000 has to be cut to the room of 8, or run would copy from beyond its buffer.
  zolhost::inject_transcoder_answer(host(), 0, 1000);
  EXPECT_EQ(run(t, "ab", &out, 8), 0);
  EXPECT_EQ(out.size(), 8u) << "held to the room";
  // Only the next conversion.
  EXPECT_EQ(run(t, "ab", &out), 0);
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(HOST_CALL(wztxtrt)(t), 0);
}

// Case, hyphens and underscores make no difference in these spellings, and an unknown or empty
// name gives 0.
TEST(HostEncodingNames, KnownNamesOnly) {
  EXPECT_EQ(zolhost::encoding_by_name("UTF-8"), 20);
  EXPECT_EQ(zolhost::encoding_by_name("utf8"), 20);
  EXPECT_EQ(zolhost::encoding_by_name("Latin-1"), 29);
  EXPECT_EQ(zolhost::encoding_by_name("iso_8859-1"), 29);
  EXPECT_EQ(zolhost::encoding_by_name("Windows-1252"), 62);
  EXPECT_EQ(zolhost::encoding_by_name("cp1252"), 62);
  EXPECT_EQ(zolhost::encoding_by_name("EBCDIC"), 0);
  EXPECT_EQ(zolhost::encoding_by_name(""), 0);
}

TEST_F(HostText, TranscodersExistOnlyForKnownPairs) {
  // Starts as an arbitrary non-null pointer, so the null checks below prove that a failed creation
  // clears it.
  zolhost::Converter* t = reinterpret_cast<zolhost::Converter*>(&host());
  const int32_t attributes[3] = {0, 256, 0};
  EXPECT_EQ(HOST_CALL(wztxtri)(env(), &t, 20, 69, attributes, 0), zolhost::kTranscoderUnavailable);
  EXPECT_EQ(t, nullptr);
  // The pair 20 to 24 normally works, so this refusal comes from the injection alone; make
  // succeeds with the same pair right after.
  zolhost::fail_transcoder_creation(host(), 1);
  EXPECT_EQ(HOST_CALL(wztxtri)(env(), &t, 20, 24, attributes, 0), zolhost::kTranscoderUnavailable);
  EXPECT_EQ(t, nullptr);
  // An object that is no live transcoder is refused by its routine and by wztxtrt.
  t = make(20, 24);
  // Has a genuine routine but was not made by wztxtri, which must not be enough to pass as a live
  // transcoder.
  zolhost::Converter copy{t->routine};
  std::string out;
  EXPECT_EQ(run(&copy, "a", &out), zolhost::kTranscodeBadObject);
  ASSERT_EQ(HOST_CALL(wztxtrt)(t), 0);
  EXPECT_EQ(HOST_CALL(wztxtrt)(t), zolhost::kTranscodeBadObject);
  EXPECT_EQ(HOST_CALL(wztxsam)(20, 20), 1);
  EXPECT_EQ(HOST_CALL(wztxsam)(20, 24), 0);
}

TEST_F(HostText, CatalogMessagesAreFormattedWithinTheRoom) {
  char buffer[300];
  int32_t length = 8;  // the argument's length, whatever follows it
  EXPECT_EQ(HOST_CALL(ypmrstr)(env(), buffer, 300, 2, 6, &length, "/a/b.ttfXXX"),
            static_cast<int32_t>(std::strlen("ERROR: The file /a/b.ttf does not exist.")));
  EXPECT_STREQ(buffer, "ERROR: The file /a/b.ttf does not exist.");
  // A message cut to the room fills all 10 bytes, so it is compared by length and no terminator is
  // relied on.
  EXPECT_EQ(HOST_CALL(ypmrstr)(env(), buffer, 10, 2, 6, &length, "/a/b.ttf"), 10);
  EXPECT_EQ(std::string(buffer, 10), "ERROR: The");
  EXPECT_EQ(HOST_CALL(ypmrstr)(env(), buffer, 300, 756, 64, nullptr), 14);
  EXPECT_STREQ(buffer, "out of memory.");
  length = 3;
  HOST_CALL(ypmrstr)(env(), buffer, 300, 756, 256 * 19, &length, "FT_");
  EXPECT_STREQ(buffer, "ERROR: The font engine routine FT_ failed in its TrueType module: ");
  // A number the catalog does not know still yields a text, built from the component and the
  // number.
  HOST_CALL(ypmrstr)(env(), buffer, 300, 756, 9999, nullptr);
  EXPECT_STREQ(buffer, "NOTE: message 756-9999.");
}

TEST_F(HostText, HeldMessagesAreIssuedOnce) {
  // Only the first 10 characters are taken, which is why the issued text ends at "first text".
  void* message = HOST_CALL(wrmksub)(1, "first text and more", 10);
  EXPECT_EQ(zolhost::unissued_message_count(host()), 1);
  EXPECT_EQ(HOST_CALL(wrholds)(1, message), 0);
  EXPECT_EQ(HOST_CALL(wrholds)(1, message), zolhost::kNotProvided);
  ASSERT_EQ(host().messages().size(), 1u);
  EXPECT_EQ(host().messages()[0].component, zolhost::kHeldMessage);
  EXPECT_EQ(host().messages()[0].number, 1);
  EXPECT_EQ(host().messages()[0].text, "first text");
  EXPECT_EQ(zolhost::unissued_message_count(host()), 0);
  HOST_CALL(wrmksub)(1, "never issued", 12);  // the host releases it at its end
}

// Outside text as a message shows it: control bytes and bytes that are not
// UTF-8 escaped, valid UTF-8 kept, a NUL cutting nothing, and a backslash
// doubled only where the text would otherwise read as an escape.
TEST(PrintableText, EscapesControlBytesAndKeepsText) {
  using namespace std::string_literals;
  // The input is a std::string so that it can carry a NUL; the expected text can be a C string
  // because a NUL is shown as a backslash and 0.
  struct Case {
    const char* name;
    std::string text;
    const char* shown;
  };
  // Invalid sequences are escaped byte by byte: a stray continuation byte, an overlong form, a
  // surrogate, a value above U+10FFFF and a cut sequence. In the key path, \xy is no escape since
  // y is not a hex digit, so its backslash stays single, whereas \x1B typed as text gets its
  // backslash doubled. Backslashes directly before a real escape are doubled too, which keeps the
  // two apart.
  const Case cases[] = {
      {"ESC and BEL", "12\x1B[31mRED\x07", "12\\x1B[31mRED\\x07"},
      {"NUL", "12\0abc"s, "12\\0abc"},
      {"NUL at the end", "ab\0"s, "ab\\0"},
      {"CR, LF and tab", "a\rb\nc\td", "a\\x0Db\\x0Ac\\x09d"},
      {"DEL and the last control", "\x7F\x1F", "\\x7F\\x1F"},
      {"valid UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"not UTF-8", "\x9B" "1m \xC3 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
       "\\x9B" "1m \\xC3 \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80 \\xE2\\x82"},
      {"a key path", "CORE\\PRINTING\\FONTS\\xyz", "CORE\\PRINTING\\FONTS\\xyz"},
      {"a backslash before what reads as an escape", "C:\\x1B \\0 \\\\x00",
       "C:\\\\x1B \\\\0 \\\\\\\\x00"},
      {"a backslash before an escape", "\\\x1B \\\\\0"s, "\\\\\\x1B \\\\\\\\\\0"},
      {"a backslash at the end", "a\\", "a\\"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zolhost::printable_text(c.text), c.shown) << c.name;
}

// What the driver says through the host's routines reaches the host's lines
// as a message shows it, whichever routine carries it.
TEST_F(HostText, MessagesLogAndTraceShowControlBytesEscaped) {
  // The explicit 18 counts the NUL and "tail" after it; without it the string would end at the
  // NUL.
  const std::string face = std::string("Bad\x1B[31mFace\x07\0tail", 18);
  // ypmlog comes before wrholds because both add to messages(), which is checked by index below.
  HOST_CALL(ypmlog)(664, 306, static_cast<int32_t>(face.size()), face.data(), 4, "Sans");
  HOST_CALL(xpslog)("WARNING: glyph in %t.", static_cast<int32_t>(face.size()), face.data());
  HOST_CALL(ypsnlog)(env(), "trace %s", "a\rb");
  HOST_CALL(wrholds)(1, HOST_CALL(wrmksub)(1, face.data(), static_cast<int32_t>(face.size())));
  ASSERT_EQ(host().messages().size(), 2u);
  EXPECT_EQ(host().messages()[0].text,
            "WARNING: Font Bad\\x1B[31mFace\\x07\\0tail is not available; Sans is used instead.");
  EXPECT_EQ(host().messages()[1].text, "Bad\\x1B[31mFace\\x07\\0tail");
  ASSERT_EQ(host().log().size(), 1u);
  EXPECT_EQ(host().log()[0], "WARNING: glyph in Bad\\x1B[31mFace\\x07\\0tail.");
  ASSERT_EQ(host().trace().size(), 1u);
  EXPECT_EQ(host().trace()[0], "trace a\\x0Db");
}

TEST_F(HostText, NumbersAreReadFromDecimalText) {
  struct Row {
    const char* text;
    int32_t status;
    double value;
    int32_t used;
  };
  // The used count includes leading blanks but not trailing ones: "  -1.5e2 " uses 8 of its 9
  // characters. Text is refused as a whole, so "12x" does not read as 12, and 1e999 is refused
  // because it overflows a double.
  const Row rows[] = {{"42", 0, 42, 2},         {"  -1.5e2 ", 0, -150, 8}, {"+7", 0, 7, 2},
                      {"", zolhost::kNotProvided, 0, 0},     {"   ", zolhost::kNotProvided, 0, 0},
                      {"12x", zolhost::kNotProvided, 0, 0},  {"0x1F", zolhost::kNotProvided, 0, 0},
                      {"inf", zolhost::kNotProvided, 0, 0},  {"1e999", zolhost::kNotProvided, 0, 0}};
  for (const Row& row : rows) {
    double value = -1;
    int32_t used = -1;
    EXPECT_EQ(HOST_CALL(wzrlchr)(row.text, static_cast<int32_t>(std::strlen(row.text)), 1, &used, &value),
              row.status)
        << row.text;
    // On a refusal only the status is compared; the zeros in those rows are placeholders.
    if (row.status == 0) {
      EXPECT_EQ(value, row.value) << row.text;
      EXPECT_EQ(used, row.used) << row.text;
    }
  }
}

TEST_F(HostText, AFileToReadThatIsNotThereHasItsOwnStatus) {
  char reference[8] = {};
  const std::string missing = "/nonexistent-zolhost/file.ttf";
  // Assigning a reference succeeds for a path that does not exist; the absence shows only at
  // yxropen, and the reference must still be released afterwards.
  ASSERT_EQ(HOST_CALL(yxrasgn)(reference, env(), "DISK    ", missing.c_str(), static_cast<int32_t>(missing.size()), 0),
            0);
  zolhost::FileOpenOptions options{};
  options.open_mode = 33;
  zolhost::HostFile* file = nullptr;
  EXPECT_EQ(HOST_CALL(yxropen)(&file, reference, env(), &options), zolhost::kFileNotFound);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
}

}  // namespace
}  // namespace zoltest
