// Bidirectional reordering in both base directions, its argument checks,
// and the "$LOGVS" function table.
#include <climits>
#include <cstring>
#include <string>

#include "fonts/bidi.h"
#include "binding/pool_memory.h"
#include "../binding/graphics_fixture.h"
#include "host/characters.h"

namespace zoltest {
namespace {

using namespace zolhost;

// Cases are written readably: capitals are right-to-left letters, lower
// case Latin letters, '|' the segment separator. The letter class decides
// the bytes the capitals stand for.
struct LetterClass {
  int32_t session;
  uint8_t first_letter;  // the byte 'A' stands for; letters follow in order
};
constexpr LetterClass kClassZero{kEncodingUtf8, 0xE0};
constexpr LetterClass kClassOneA{kEncodingRightToLeftA, 0xC1};
constexpr LetterClass kClassOneB{kEncodingRightToLeftB, 0xC1};

std::string encode(const std::string& readable, const LetterClass& cls) {
  std::string out;
  for (char c : readable) {
    if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<char>(cls.first_letter + (c - 'A')));
    else if (c == '|')
      out.push_back(static_cast<char>(kSegmentSeparator));
    else
      out.push_back(c);
  }
  return out;
}

std::string decode(const std::string& bytes, const LetterClass& cls) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= cls.first_letter && b < cls.first_letter + 22)
      out.push_back(static_cast<char>('A' + (b - cls.first_letter)));
    else if (b == kSegmentSeparator)
      out.push_back('|');
    else
      out.push_back(c);
  }
  return out;
}

struct Reordered {
  int32_t status;
  std::string text;
  int32_t length;
};

// Reorders `input`; the output capacity is the input's length unless given.
Reordered reorder(BidiRoutine routine, const std::string& input, int32_t capacity = INT32_MIN) {
  std::string output(input.size() + 4, 'x');
  BidiRequest request{};
  request.input_length = static_cast<int32_t>(input.size());
  request.input = reinterpret_cast<const uint8_t*>(input.data());
  request.output_capacity = capacity != INT32_MIN ? capacity : static_cast<int32_t>(input.size());
  request.output = reinterpret_cast<uint8_t*>(output.data());
  request.length32 = request.input_length;
  request.output_length = -99;
  const int32_t status = routine(&request);
  const int32_t n = request.output_length;
  return Reordered{status, output.substr(0, n > 0 ? static_cast<size_t>(n) : 0), n};
}

class BidiTest : public GraphicsFixture {};

struct BidiCase {
  const char* logical;
  const char* left_to_right;  // logvs
  const char* right_to_left;  // logvsr
};

// Left-to-right only, right-to-left runs, numbers inside right-to-left
// text, neutrals and brackets at run edges, segments.
constexpr BidiCase kCases[] = {
    {"abc def", "abc def", "abc def"},
    {"x", "x", "x"},
    {"abc DEF ghi", "abc FED ghi", "ghi FED abc"},
    {"ABC def", "CBA def", "def CBA"},
    {"ABC", "CBA", "CBA"},
    {"ABC 123 DEF", "FED 123 CBA", "FED 123 CBA"},
    {"ABC 1.5 def", "1.5 CBA def", "def 1.5 CBA"},
    {"ABC $12,345.67 DEF", "FED $12,345.67 CBA", "FED $12,345.67 CBA"},
    {"AB 12:30 5% CD", "DC 5% 12:30 BA", "DC 5% 12:30 BA"},
    {"AB 1..2 CD", "DC 2..1 BA", "DC 2..1 BA"},
    {"ABC $ def", "CBA $ def", "def $ CBA"},
    {"ABC$ def", "$CBA def", "def $CBA"},
    {"ABC 12abc", "12 CBAabc", "12abc CBA"},
    {"12 ABC", "12 CBA", "CBA 12"},
    {"ABC (DEF) ghi", "FED) CBA) ghi", "ghi (FED) CBA"},
    {"a(BC)d", "a(CB)d", "d(CB)a"},
    {"ABC  ", "CBA  ", "  CBA"},
    {"AB|CD ef", "BA|DC ef", "ef DC|BA"},
    {"AB|", "BA|", "|BA"},
    {"|", "|", "|"},
};

TEST_F(BidiTest, ReordersInBothDirectionsForBothLetterClasses) {
  for (const LetterClass& cls : {kClassZero, kClassOneA, kClassOneB}) {
    host().set_session_encoding(cls.session);
    for (const BidiCase& c : kCases) {
      SCOPED_TRACE(std::string("session ") + std::to_string(cls.session) + ": " + c.logical);
      const std::string input = encode(c.logical, cls);
      const Reordered ltr = reorder(&zolpdsvg::logvs, input);
      EXPECT_EQ(ltr.status, 0);
      EXPECT_EQ(ltr.length, static_cast<int32_t>(input.size()));
      EXPECT_EQ(decode(ltr.text, cls), c.left_to_right);
      const Reordered rtl = reorder(&zolpdsvg::logvsr, input);
      EXPECT_EQ(rtl.status, 0);
      EXPECT_EQ(decode(rtl.text, cls), c.right_to_left);
    }
  }
}

TEST_F(BidiTest, LetterClassFollowsTheSessionEncoding) {
  struct Case {
    int32_t session;
    std::string logical;
    std::string visual;  // logvs
  };
  const Case cases[] = {
      // Class 1: 0xE2 is neutral, reversed with the letters around it...
      {kEncodingRightToLeftA, "\xC1\xE2\xC2", "\xC2\xE2\xC1"},
      // ...and left on the Latin side after a letter.
      {kEncodingRightToLeftB, "\xC1\xE2z", "\xC1\xE2z"},
      // Class 0: 0xE2 is a letter, 0xC1 and 0xC2 neutrals.
      {kEncodingLatin1, "\xC1\xE2\xE3\xC2", "\xC1\xE3\xE2\xC2"},
      {kEncodingUtf8, "\xF8\xFA", "\xFA\xF8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    host().set_session_encoding(c.session);
    EXPECT_EQ(reorder(&zolpdsvg::logvs, c.logical).text, c.visual);
  }
}

TEST_F(BidiTest, ArgumentChecksWriteNothing) {
  struct Case {
    int32_t length;
    int32_t check;
    int32_t status;
  };
  const Case cases[] = {{0, 0, kBidiLengthTooSmall},
                        {-3, 0, kBidiLengthTooSmall},
                        {40000, 0, kBidiLengthTooLarge},
                        {5, -1, kBidiCheckNegative},
                        {5, 1, kBidiCheckPositive},
                        {32767, 0, 0}};
  std::string input(40000, 'a');
  for (BidiRoutine routine : {&zolpdsvg::logvs, &zolpdsvg::logvsr}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.length);
      std::string output(8, 'x');
      BidiRequest request{};
      request.input_length = c.length;
      request.check = c.check;
      request.input = reinterpret_cast<const uint8_t*>(input.data());
      request.output_capacity = static_cast<int32_t>(output.size());
      request.output = reinterpret_cast<uint8_t*>(output.data());
      request.output_length = -99;
      request.flags = kBidiCheckArguments;
      EXPECT_EQ(routine(&request), c.status);
      if (c.status != 0) {
        EXPECT_EQ(output, "xxxxxxxx");
        EXPECT_EQ(request.output_length, -99);
      } else {
        EXPECT_EQ(output, "aaaaaaaa");
        EXPECT_EQ(request.output_length, 8);
      }
    }
  }
}

TEST_F(BidiTest, OnlyTheBytesTheOutputCanTakeAreReordered) {
  const std::string input = encode("ABC def", kClassZero);
  const Reordered cut = reorder(&zolpdsvg::logvs, input, 3);
  EXPECT_EQ(cut.length, 3);
  EXPECT_EQ(decode(cut.text, kClassZero), "CBA");
  const Reordered cut_rtl = reorder(&zolpdsvg::logvsr, input, 5);
  EXPECT_EQ(decode(cut_rtl.text, kClassZero), "d CBA");
  // Without checks an empty or negative length reorders nothing.
  EXPECT_EQ(reorder(&zolpdsvg::logvs, "").length, 0);
  EXPECT_EQ(reorder(&zolpdsvg::logvsr, input, -4).length, 0);
}

TEST_F(BidiTest, ScannersStopAtTheEndTheyAreGiven) {
  // What lies at or beyond the end never decides a run.
  const std::string number = encode("AB 12x", kClassZero);
  const auto* n = reinterpret_cast<const uint8_t*>(number.data());
  EXPECT_EQ(zolpdsvg::HebrewR(n, 0, 6, 0), 3);  // the number goes with the Latin letter after it
  EXPECT_EQ(zolpdsvg::HebrewR(n, 0, 5, 0), 5);  // unless that letter lies beyond the end
  EXPECT_EQ(zolpdsvg::Digits(n, 3, 4, 0), 1);
  EXPECT_EQ(zolpdsvg::Digits(n, 2, 6, 0), 0);

  const std::string rtl = encode("AB C", kClassZero);
  const auto* r = reinterpret_cast<const uint8_t*>(rtl.data());
  EXPECT_EQ(zolpdsvg::HebrewL(r, 0, 4, 0), 4);  // the blank joins two right-to-left pieces
  EXPECT_EQ(zolpdsvg::HebrewL(r, 0, 3, 0), 2);  // not when the second lies beyond the end
  EXPECT_EQ(zolpdsvg::HebrewL(r, 2, 4, 0), 2);
  EXPECT_EQ(zolpdsvg::EnglishL(r, 2, 4, 0), 3);
  EXPECT_EQ(zolpdsvg::EnglishL(r, 2, 3, 0), 3);

  const std::string ltr = std::string("ab c");
  const auto* l = reinterpret_cast<const uint8_t*>(ltr.data());
  EXPECT_EQ(zolpdsvg::EnglishR(l, 0, 4, 0), 4);
  EXPECT_EQ(zolpdsvg::EnglishR(l, 0, 3, 0), 2);
}

TEST_F(BidiTest, FunctionTableEndsTheTaskWithoutMemory) {
  host().general_pool().fail_allocation(1);
  EXPECT_EQ(boundary([] { return uwflogvs(1) == nullptr ? 0 : -1; }), kFunctionTableNoMemory);
  EXPECT_TRUE(exited());
  EXPECT_TRUE(nothing_held());
}

// Through the loaded module, as the host finds it.
class LogvsTableTest : public ModuleFixture {};

TEST_F(LogvsTableTest, AnswersTheHeaderAndTheTableOfRoutines) {
  auto entry = reinterpret_cast<uwflogvs_t>(loader().symbol("uwflogvs"));
  ASSERT_NE(entry, nullptr);

  auto* header = static_cast<FunctionTableHeader*>(entry(1));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->count, 2);
  EXPECT_STREQ(header->name, "$LOGVS");

  auto* table = static_cast<void**>(entry(2));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0], nullptr);
  const std::string input = encode("ABC def", kClassZero);
  const auto ltr = reorder(reinterpret_cast<BidiRoutine>(table[1]), input);
  const auto rtl = reorder(reinterpret_cast<BidiRoutine>(table[2]), input);
  EXPECT_EQ(decode(ltr.text, kClassZero), "CBA def");
  EXPECT_EQ(decode(rtl.text, kClassZero), "def CBA");

  EXPECT_EQ(entry(0), nullptr);
  EXPECT_EQ(entry(3), nullptr);
  // Both records are the host's, from its general pool.
  Pool& general = host().general_pool();
  EXPECT_EQ(general.block_size(header), static_cast<int64_t>(sizeof(FunctionTableHeader)));
  EXPECT_EQ(general.block_size(table), static_cast<int64_t>(3 * sizeof(void*)));
  general.release(header);
  general.release(table);
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
