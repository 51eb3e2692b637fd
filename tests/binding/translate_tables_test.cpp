// Translate tables as catalog members, and translation through the host's
// tables.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "binding/translate_tables.h"
#include "graphics_fixture.h"

namespace zoltest {
namespace {

using namespace zolhost;
using Table = std::array<uint8_t, 256>;

// Entries wrap at 256, so shift 7 maps 250 to 1. Different shifts give different tables, which
// lets a test tell which one was read.
Table make_table(int shift) {
  Table t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b + shift);
  return t;
}

class TranslateTablesTest : public GraphicsFixture {};

TEST_F(TranslateTablesTest, TablesWrittenAsAMemberReadBackIdentical) {
  const Table first = make_table(7);
  const Table second = make_table(200);
  // The name is an eight-byte field padded with blanks; the blanks do not reach the file name
  // checked below.
  EXPECT_EQ(zolpdsvg::zputttb("EBCDIC  ", first.data(), second.data()), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder()) / "EBCDIC.TRANTAB"));

  Table a{}, b{};
  EXPECT_EQ(zolpdsvg::zgetttb("ebcdic  ", a.data(), b.data()), 0);  // names are upper-cased to read
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, second);
  EXPECT_EQ(host().catalog().open_members(), 0u);
}

TEST_F(TranslateTablesTest, ReaderResultsByMemberContent) {
  const Table t1 = make_table(1);
  const Table t2 = make_table(2);
  const Table untouched = make_table(99);
  // A false flag becomes a null pointer, on writing for a table left out and on reading for one
  // not wanted. The result depends on both: a member with only the second table gives
  // kOnlySecondTable when both are asked for, but 0 when only the second is.
  struct Case {
    const char* name;
    bool write1, write2;  // what the member holds
    bool ask1, ask2;      // what the reader asks for
    int32_t result;
    bool got1, got2;      // which tables were filled
  };
  const Case cases[] = {
      {"BOTH", true, true, true, true, 0, true, true},
      {"BOTH1", true, true, true, false, 0, true, false},
      {"SECOND", false, true, true, true, zolpdsvg::kOnlySecondTable, false, true},
      {"SECOND2", false, true, false, true, 0, false, true},
      {"FIRST", true, false, true, true, kMemberEnd, true, false},
      {"FIRST1", true, false, true, false, 0, true, false},
      {"EMPTY", false, false, true, true, zolpdsvg::kEmptyMember, false, false},
      {"MISSING", false, false, true, true, kMemberNotFound, false, false},
      {"NOTHING", false, false, false, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name8[9];
    // The names are padded to the eight bytes zputttb and zgetttb take; the ninth byte holds the
    // NUL snprintf writes.
    std::snprintf(name8, sizeof name8, "%-8s", c.name);
    // Neither of these two members is created. MISSING must report that, while NOTHING asks for no
    // table and gets 0 all the same.
    if (std::string(c.name) != "MISSING" && std::string(c.name) != "NOTHING") {
      ASSERT_EQ(zolpdsvg::zputttb(name8, c.write1 ? t1.data() : nullptr, c.write2 ? t2.data() : nullptr), 0);
    }
    // Starting from a third pattern shows that a table which is not delivered is left as it was,
    // not cleared.
    Table a = untouched, b = untouched;
    EXPECT_EQ(zolpdsvg::zgetttb(name8, c.ask1 ? a.data() : nullptr, c.ask2 ? b.data() : nullptr), c.result);
    EXPECT_EQ(a, c.got1 ? t1 : untouched);
    EXPECT_EQ(b, c.got2 ? t2 : untouched);
    EXPECT_EQ(host().catalog().open_members(), 0u);
  }
}

TEST_F(TranslateTablesTest, MissingNorwegianAndFinnishTablesFallBack) {
  const Table danish = make_table(3);
  const Table swedish = make_table(4);
  ASSERT_EQ(zolpdsvg::zputttb("DANISH  ", danish.data(), nullptr), 0);
  ASSERT_EQ(zolpdsvg::zputttb("SWEDISH ", swedish.data(), nullptr), 0);

  Table got{};
  // The eight-byte field cuts NORWEGIAN to this spelling, and no such member was written, so the
  // Danish table must be what arrives.
  EXPECT_EQ(zolpdsvg::zgetttb("norwegia", got.data(), nullptr), 0);
  EXPECT_EQ(got, danish);
  EXPECT_EQ(zolpdsvg::zgetttb("FINNISH ", got.data(), nullptr), 0);
  EXPECT_EQ(got, swedish);

  // Spelled out with nine letters in a CatalogName, the name gets no fallback and is reported as
  // not found although DANISH exists.
  CatalogName longer{};
  longer.length = 9;
  std::memcpy(longer.text, "NORWEGIAN", 9);
  EXPECT_EQ(zolpdsvg::zgettab(&longer, got.data(), nullptr), kMemberNotFound);
  EXPECT_EQ(host().catalog().open_members(), 0u);
}

TEST_F(TranslateTablesTest, MemberNamesAreBoundedAndKeptInTheFolder) {
  const Table t = make_table(5);
  // A name longer than the name field is cut to it.
  CatalogName name{};
  // The length claims far more than the text field holds, so the writer must bound it by the
  // field: 32 bytes end up in the file name.
  name.length = 200;
  std::memset(name.text, 'A', sizeof name.text);
  EXPECT_EQ(zolpdsvg::zputtab(&name, t.data(), nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder()) / (std::string(32, 'A') + ".TRANTAB")));
  // A name that would leave the folder is refused.
  CatalogName escape{};
  escape.length = 5;
  std::memcpy(escape.text, "../XY", 5);
  EXPECT_LT(zolpdsvg::zputtab(&escape, t.data(), nullptr), 0);
  // The result alone would not show a stray write, so the parent folder, where "../XY" points, is
  // checked too.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder()).parent_path() / "XY.TRANTAB"));
  EXPECT_EQ(host().catalog().open_members(), 0u);
}

TEST_F(TranslateTablesTest, WritingReportsAMemberThatCouldNotBeStored) {
  // The folder lies under a plain file, so the member cannot be written.
  const std::string blocker = folder() + "/plain";
  std::ofstream(blocker) << "x";
  host().catalog().set_folder(blocker + "/catalog");
  const Table t = make_table(6);
  // The failure to store must reach the caller, and the member must still be closed afterwards.
  EXPECT_EQ(zolpdsvg::zputttb("LOST    ", t.data(), nullptr), kFileIo);
  EXPECT_EQ(host().catalog().open_members(), 0u);
}

class TranslateTextTest : public GraphicsFixture {
 protected:
  // The output starts as '?' in the length of the input, so a refused kind shows up as untouched
  // question marks. The status goes out through the pointer.
  std::string translate(int32_t kind, const std::string& in, int32_t* status) {
    std::string out(in.size(), '?');
    *status = zolpdsvg::wztxxlt(kind, in.data(), out.data(), static_cast<int32_t>(in.size()));
    return out;
  }
};

TEST_F(TranslateTextTest, TranslatesThroughTheHostTableOfTheKind) {
  struct Case {
    const char* name;
    int32_t session;
    int32_t kind;
    std::string in;
    int32_t status;
    std::string out;
  };
  // Kind 2 is upper case, 1 lower case and 0 changes nothing. In UTF-8, upper-casing also handles
  // the two-byte C3 A9, giving C3 89, while lower-casing leaves C3 80 alone. The signs at F7 and
  // D7 lie among the Latin-1 letters but have no case and must stay. Some literals are split
  // because a hex escape would otherwise swallow a following A, B or C as a digit.
  const Case cases[] = {
      {"bad kind", kEncodingUtf8, 5, "abc", kBadTranslateKind, "???"},
      {"negative kind", kEncodingUtf8, -1, "abc", kBadTranslateKind, "???"},
      {"UTF-8 upper case", kEncodingUtf8, 2, "caf\xC3\xA9 \xC3\xB7x", 0, "CAF\xC3\x89 \xC3\xB7X"},
      {"UTF-8 lower case: single-byte characters only", kEncodingUtf8, 1, "\xC3\x80" "AB\xE2\x82\xAC" "C", 0,
       "\xC3\x80" "ab\xE2\x82\xAC" "c"},
      {"UTF-8 identity kind", kEncodingUtf8, 0, "aB\xC3\xA9", 0, "aB\xC3\xA9"},
      {"Latin-1 upper case, byte by byte", kEncodingLatin1, 2, "caf\xE9\xF7", 0, "CAF\xC9\xF7"},
      {"Latin-1 lower case", kEncodingLatin1, 1, "ABC\xC0\xD7", 0, "abc\xE0\xD7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session encoding decides how the bytes are read, so it is set anew for each case before
    // translating.
    host().set_session_encoding(c.session);
    int32_t status = 0;
    EXPECT_EQ(translate(c.kind, c.in, &status), c.out);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(TranslateTextTest, TranslatesInPlaceAndNothingForAnEmptyText) {
  host().set_session_encoding(kEncodingLatin1);
  char text[] = "mixed Case";
  // Source and destination are the same buffer here; a length of 0 later succeeds without touching
  // it.
  EXPECT_EQ(zolpdsvg::wztxxlt(2, text, text, 10), 0);
  EXPECT_STREQ(text, "MIXED CASE");
  EXPECT_EQ(zolpdsvg::wztxxlt(1, text, text, 0), 0);
  EXPECT_STREQ(text, "MIXED CASE");
}

}  // namespace
}  // namespace zoltest
