// The string, byte and number helpers, each as a table of cases.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "binding/globals.h"
#include "binding/text_helpers.h"
#include "case_names.h"
#include "fixtures.h"

namespace {

using namespace zolpdsvg;

// Each test starts by handing the host's anchor and process anchor to mcn_main. BytesForCharacters
// later edits encoding descriptors through that same host anchor and expects wztxc2b to follow
// them.
class TextHelpers : public zoltest::HostFixture {
 protected:
  void SetUp() override { mcn_main(host().anchor(), host().process_anchor()); }
};

std::string bytes(const char* p, int n) { return std::string(p, static_cast<size_t>(n)); }

TEST_F(TextHelpers, Search) {
  EXPECT_EQ(wzstlen(nullptr), 0);
  EXPECT_EQ(wzstlen("abc"), 3);

  // pos is expected from both wzstpos and wzbpos, notpos from wzstnot, which looks for the first
  // byte that differs. For "aaab" and 'a' that gives 0 and 3. A null text or a length of zero or
  // less gives -1.
  struct PosCase { const char* text; int32_t len; int32_t byte; int32_t pos, notpos; };
  const PosCase cases[] = {
      {"abcb", 4, 'b', 1, 0},  {"aaab", 4, 'a', 0, 3},  {"aaaa", 4, 'a', 0, -1},
      {"abc", 0, 'a', -1, -1}, {"abc", -2, 'a', -1, -1}, {nullptr, 3, 'a', -1, -1},
      {"a\xE9", 2, 0x1E9, 1, 0},  // the byte is compared by its low 8 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zoltest::row_of(cases, c));
    EXPECT_EQ(wzstpos(c.text, c.len, c.byte), c.pos);
    EXPECT_EQ(wzbpos(c.text, c.len, c.byte), c.pos);
    EXPECT_EQ(wzstnot(c.text, c.len, c.byte), c.notpos);
  }
  EXPECT_EQ(vzsetl("xyz", 3, 'z'), 2);
  EXPECT_EQ(vzsetl("xyz", 0, 'x'), -1);
  EXPECT_EQ(vzsetl("x\x7a", 2, 0x17a), -1);  // compared whole: above 255 never matches

  // A pattern length of -1 means the pattern ends at its NUL, so "BC" is found at 1. An empty or
  // null pattern matches at 0, even in an empty text, while a pattern longer than the text gives
  // -1.
  struct IndexCase { const char* text; int32_t len; const char* pat; int32_t plen; int32_t want; };
  const IndexCase index_cases[] = {
      {"ABCABC", 6, "CA", 2, 2}, {"ABCABC", 6, "BC", -1, 1}, {"", 0, "X", 0, 0},
      {"AB", 2, "ABC", 3, -1},   {"", 0, "A", 1, -1},        {"AB", 2, nullptr, -1, 0},
      {"AB", 2, "", -1, 0},      {"ABAB", 4, "AB", 2, 0},    {"xxAB", 4, "AB", 2, 2},
  };
  // The null pattern is replaced by a word in the message because streaming a null char pointer is
  // undefined.
  for (const auto& c : index_cases) EXPECT_EQ(wzstndx(c.text, c.len, c.pat, c.plen), c.want) << c.text << "/" << (c.pat ? c.pat : "NULL");
}

TEST_F(TextHelpers, StripAndTranslate) {
  // The result is the length without trailing blanks, and lengths of zero or less come back
  // unchanged. In the last case B sits at offset 24 behind 23 inner blanks, so the answer is 25.
  struct StripCase { std::string text; int32_t len; int32_t want; };
  const StripCase cases[] = {
      {"AB  ", 4, 2}, {"    ", 4, 0}, {"AB", -3, -3}, {"x", 0, 0},
      {std::string("0123456789abcdefghij").append(30, ' '), 50, 20},  // the eight-at-a-time path
      {std::string(40, ' '), 40, 0}, {std::string("A").append(23, ' ').append("B").append(9, ' '), 34, 25},
  };
  for (const auto& c : cases) EXPECT_EQ(wzstrip(c.text.data(), c.len), c.want) << "[" << c.text << "]";

  char t1[] = "a.b.c";
  // The new byte precedes the old one in the arguments. The result points just past the text,
  // which is why a length of 0 returns t1 itself.
  EXPECT_EQ(wzstrnc(t1, 5, '/', '.'), t1 + 5);
  EXPECT_STREQ(t1, "a/b/c");
  EXPECT_EQ(wzstrnc(nullptr, 5, 'a', 'b'), nullptr);
  EXPECT_EQ(wzstrnc(t1, 0, 'x', 'a'), t1);
  EXPECT_STREQ(t1, "a/b/c");

  char t2[] = "(a[b]{c}<d>)";
  // Each byte may be replaced only once: the two sets mirror each other, so a second lookup would
  // turn the new ")" back into "(".
  wzstrns(t2, 12, "()[]{}<>", ")(][}{><", 8);  // the bracket mirror of bidirectional text
  EXPECT_STREQ(t2, ")a]b[}c{>d<(");
  wzstrns(t2, 12, "xx", "()", 0);
  EXPECT_STREQ(t2, ")a]b[}c{>d<(");

  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i ^ 0x20);
  char t3[] = "aBc";
  EXPECT_EQ(wzsttbl(t3, 3, table), t3 + 3);
  EXPECT_STREQ(t3, "AbC");
  EXPECT_EQ(wzsttbl(nullptr, 3, table), nullptr);
}

TEST_F(TextHelpers, CaseInsensitiveCompareUsesTheHostsFolding) {
  EXPECT_EQ(wzbcup("Hello", "hELLO", 5), 0);
  EXPECT_EQ(wzbcup("abc", "abd", 3), 'C' - 'D');
  EXPECT_EQ(wzbcup("abc", "xyz", 0), 0);
  EXPECT_EQ(wzbcup("abc", "xyz", -1), 0);
  EXPECT_GT(wzbcup("b", "A", 1), 0);
}

TEST_F(TextHelpers, ByteCopyFrontToBack) {
  char buf[] = "abcdef";
  // A copy that protects overlapping source bytes, as memmove does, would give "aabcdf" here. This
  // one reads back what it has just written.
  wzbmdi(buf, buf + 1, 4);  // overlapping forward copy repeats the first byte
  EXPECT_STREQ(buf, "aaaaaf");
  char dst[4] = "xyz";
  wzbmdi("q", dst, 0);
  EXPECT_STREQ(dst, "xyz");
}

TEST_F(TextHelpers, MinMax) {
  EXPECT_EQ(zolpdsvg::min(-3, 2), -3);
  EXPECT_EQ(zolpdsvg::min(INT_MIN, INT_MAX), INT_MIN);
  EXPECT_EQ(zolpdsvg::fmax(2.0, 1.0), 2.0);
  EXPECT_EQ(zolpdsvg::fmin(2.0, 1.0), 1.0);
  // The second argument is returned when a comparison with NaN fails, so the order matters: NaN
  // first gives 1.0, NaN second gives NaN. The standard fmax would return the number both times.
  EXPECT_EQ(zolpdsvg::fmax(NAN, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(zolpdsvg::fmax(1.0, NAN)));
  EXPECT_TRUE(std::isnan(zolpdsvg::fmin(1.0, NAN)));
}

TEST_F(TextHelpers, CompareWithBlankPadding) {
  // The result is the 1-based position of the first difference, negative when the first text is
  // lower. The shorter text counts as padded with blanks, so "AB" against "AB\t" gives 3, a blank
  // being above a tab. Bytes compare unsigned, which puts 0xE9 above 'e'.
  struct Case { const char* a; int32_t al; const char* b; int32_t bl; int32_t want; };
  const Case cases[] = {
      {"ABC", 3, "ABC  ", 5, 0}, {"ABC", 3, "ABD", 3, -3}, {"AB", 2, "ABx", 3, -3},
      {nullptr, 5, "   ", 3, 0},  {"AB", 2, "AB\t", 3, 3},  {"AB\t", 3, "AB", 2, -3},
      {"ABx", 3, "AB", 2, 3},     {"AB", -1, "", 0, 0},     {"\xE9", 1, "e", 1, 1},
      {"AB   C", 6, "AB", 2, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wzstcom(c.a, c.al, c.b, c.bl), c.want) << (c.a ? c.a : "NULL") << " vs " << c.b;
}

TEST_F(TextHelpers, JoinPiecesIntoAField) {
  // A positive capacity is a field filled up with blanks; a negative one is a room whose last byte
  // is kept for a NUL. With -10, nine text bytes fit, hence "CORE\PRIN". The result counts text
  // and separators but neither padding nor NUL, and a separator of -1 joins the pieces directly.
  struct Case { int32_t capacity; int32_t separator; std::string want; int32_t result; };
  const Case cases[] = {
      {10, '\\', "CORE\\PRINT", 10},
      {254, '\\', "CORE\\PRINTING" + std::string(241, ' '), 13},
      {-10, '\\', std::string("CORE\\PRIN") + '\0', 9},
      {5, '\\', "CORE\\", 5},  // the room runs out right after a separator
      {-1, '\\', std::string(1, '\0'), 0},
      {12, -1, "COREPRINTING", 12},
  };
  for (const auto& c : cases) {
    // The '#' filling is longer than the largest capacity, so the byte right after the expected
    // text shows whether the join stopped in time.
    std::string dest(300, '#');
    const int32_t got = wzstcat(dest.data(), c.capacity, c.separator, 2, "CORE", 4, "PRINTING", 8);
    EXPECT_EQ(got, c.result) << c.capacity;
    EXPECT_EQ(dest.substr(0, c.want.size()), c.want) << c.capacity;
    EXPECT_EQ(dest[c.want.size()], '#') << "wrote past the room, capacity " << c.capacity;
  }
  char d[8];
  EXPECT_EQ(wzstcat(d, -8, '\\', 3, "A", 1, "", 0, "B", 1), 4);  // an empty piece keeps its separators
  EXPECT_STREQ(d, "A\\\\B");
}

TEST_F(TextHelpers, MoveIntoAField) {
  // The sign of dl works as for wzstcat: positive pads with blanks, negative ends with a NUL
  // inside the room. Six bytes into -3 therefore keep only "AB".
  struct Case { const char* src; int32_t sl; int32_t dl; std::string want; int32_t result; };
  const Case cases[] = {
      {"AB", 2, 5, "AB   ", 2}, {"AB", 2, -5, std::string("AB") + '\0', 2}, {nullptr, 0, 4, "    ", 0},
      {nullptr, 0, -4, std::string(1, '\0'), 0}, {"ABCDEF", 6, 3, "ABC", 3}, {"ABCDEF", 6, -3, std::string("AB") + '\0', 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zoltest::row_of(cases, c));
    std::string dest(16, '#');
    EXPECT_EQ(wzstmov(c.src, c.sl, dest.data(), c.dl), c.result);
    EXPECT_EQ(dest.substr(0, c.want.size()), c.want);
    EXPECT_EQ(dest[c.want.size()], '#');
  }
  char overlap[] = "abcdefgh";
  // A plain front-to-back copy would read its own output and give "ababab"; the last two bytes of
  // the field are then padded.
  wzstmov(overlap, 4, overlap + 2, 6);  // destination after the source: a move
  EXPECT_EQ(bytes(overlap, 8), "ababcd  ");

  char f[8];
  vzmp("XY", 2, f, 8);
  EXPECT_EQ(bytes(f, 8), "XY      ");
  vzmp("ignored", 0, f, 4);
  EXPECT_EQ(bytes(f, 4), "    ");
  vzmp("ABCDEFGHIJ", 10, f, 8);
  EXPECT_EQ(bytes(f, 8), "ABCDEFGH");
}

TEST_F(TextHelpers, JustifyAField) {
  // Both cases of a mode letter work, and an unlisted one such as 'x' leaves the field alone but
  // still reports length and offset. Centring two bytes in ten gives offset (10 - 2) / 2 = 4.
  struct Case { char mode; std::string want; int32_t length, offset; };
  const Case cases[] = {
      {'C', "    AB    ", 2, 4}, {'c', "    AB    ", 2, 4}, {'R', "        AB", 2, 8},
      {'L', "AB        ", 2, 0}, {'x', "  AB      ", 2, 2}, {'N', "  AB      ", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    std::string field = "  AB      ";
    int32_t length = -1, offset = -1;
    wzstjls(field.data(), 10, c.mode, &length, &offset);
    EXPECT_EQ(field, c.want);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(offset, c.offset);
  }
  std::string odd = " ABC   ";  // one spare blank more on the right when centred
  int32_t length, offset;
  wzstjls(odd.data(), 7, 'C', &length, &offset);
  EXPECT_EQ(odd, "  ABC  ");
  std::string uneven = "ABCD  ";
  wzstjls(uneven.data(), 7, 'C', nullptr, &offset);  // width 7, length 4: offset 1
  std::string blanks = "     ";
  // An all-blank field reports offset 0, not the field width, even when justified to the right.
  wzstjls(blanks.data(), 5, 'R', &length, &offset);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(blanks, "     ");
}

TEST_F(TextHelpers, SqueezeRuns) {
  char t1[] = "A  B";
  EXPECT_EQ(wzstsqz(t1, -1, ' '), 3);
  EXPECT_STREQ(t1, "A B");
  char t2[] = "A  B";
  // With a counted length the field keeps its size: the bytes freed by squeezing become blanks and
  // the full length is returned. With -1 the text is shortened at its NUL and its new length
  // returned.
  EXPECT_EQ(wzstsqz(t2, 4, ' '), 4);
  EXPECT_EQ(bytes(t2, 4), "A B ");
  char t3[] = "A  B   C";
  EXPECT_EQ(wzstsqz(t3, 8, ' '), 8);
  EXPECT_EQ(bytes(t3, 8), "A B C   ");
  char t4[] = "";
  EXPECT_EQ(wzstsqz(t4, -1, ' '), 0);
  char t5[] = "x..y...";
  EXPECT_EQ(wzstsqz(t5, -1, '.'), 4);
  EXPECT_STREQ(t5, "x.y.");
}

TEST_F(TextHelpers, IntegerText) {
  struct Case { int32_t value; const char* want; };
  const Case cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {10, "10"}, {2147483647, "2147483647"},
                        {-2147483647 - 1, "-2147483648"}, {1000000, "1000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    const int32_t n = wzcichr(c.value, buf);
    EXPECT_EQ(bytes(buf, n), c.want);
    EXPECT_EQ(buf[n], '#');  // no NUL written
  }
  // Either side of every change in the number of digits, both signs.
  for (int64_t power = 10; power <= 1000000000; power *= 10) {
    // The powers are 64-bit because the loop ends only once power reaches 10000000000, which an
    // int32_t cannot hold. For 10 the values are 9, 10, -9 and -10.
    for (const int64_t v : {power - 1, power, -(power - 1), -power}) {
      char buf[16];
      std::memset(buf, '#', sizeof buf);
      const int32_t n = wzcichr(static_cast<int32_t>(v), buf);
      EXPECT_EQ(bytes(buf, n), std::to_string(v));
      EXPECT_EQ(buf[n], '#');
    }
  }
}

TEST_F(TextHelpers, BytesForCharacters) {
  auto* enc = host().anchor()->encodings;
  // For kind 3 the byte count is no plain multiple of the characters: five give 14 (3 * 4 + 2 * 1)
  // and four give 10 (2 * 4 + 2 * 1). The other two kinds multiply by max_bytes_per_char.
  enc->descriptors[90].kind = 3;
  enc->descriptors[90].shift_length = 1;
  enc->descriptors[91].kind = 0;
  enc->descriptors[91].max_bytes_per_char = 1;
  enc->descriptors[92].kind = 2;
  enc->descriptors[92].max_bytes_per_char = 3;
  EXPECT_EQ(wztxc2b(5, 90), 14);
  EXPECT_EQ(wztxc2b(4, 90), 10);
  EXPECT_EQ(wztxc2b(5, 91), 5);
  EXPECT_EQ(wztxc2b(5, 92), 15);
  EXPECT_EQ(wztxc2b(0, 90), 0);
}

TEST_F(TextHelpers, ReadDecimalIntegers) {
  // State 0 is a number, 1 no number found, 2 a sign that is refused or lacks digits, 3 a
  // magnitude above 2147483647, so even "-2147483648" is state 3. The value is 0 unless the state
  // is 0. used counts the bytes read, including every digit of a number that is too large: 11 for
  // the last case.
  struct Case { const char* text; int32_t len; int32_t signs; int32_t state, value, used; };
  const Case cases[] = {
      {"  -12", 5, 1, 0, -12, 5}, {"12 3", 4, 1, 0, 12, 2},      {"2147483648", 10, 1, 3, 0, 10},
      {"   ", 3, 1, 1, 0, 3},     {"-12", 3, 0, 2, 0, 0},        {"2147483647", 10, 1, 0, 2147483647, 10},
      {"-2147483648", 11, 1, 3, 0, 11}, {"- 5", 3, 1, 0, -5, 3}, {"+", 1, 1, 2, 0, 1},
      {"--5", 3, 1, 2, 0, 1},     {"12x", 3, 1, 0, 12, 2},       {"", 0, 1, 1, 0, 0},
      {"0042", -1, 1, 0, 42, 4},  {"x", 1, 1, 1, 0, 0},          {"99999999999 7", 13, 1, 3, 0, 11},
  };
  for (const auto& c : cases) {
    int32_t used = -9, value = -9;
    EXPECT_EQ(zatoi(c.text, c.len, c.signs, &used, &value), c.state) << "[" << c.text << "]";
    EXPECT_EQ(value, c.value) << "[" << c.text << "]";
    EXPECT_EQ(used, c.used) << "[" << c.text << "]";
  }
}

}  // namespace
