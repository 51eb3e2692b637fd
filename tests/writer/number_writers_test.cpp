// Number texts and their columns, compressed and uncompressed.
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "case_names.h"
#include "writer_fixture.h"

namespace zoltest {
namespace {

// The kind decides which writer call takes the value, and with it the text and the count: from
// column 0 in memory, -5 as an integer ends at 2, while -7 as a coordinate ends at 13.
enum Kind { kCoordinate, kInteger, kDecimal };

// One row serves two tests from the same entry column: InMemory reads the in_memory pair, Direct
// the other. A row that enters at 254 expects the break before its first piece, after which
// counting restarts at 0.
struct NumberCase {
  const char* name;
  Kind kind;
  double value;
  int32_t column;          // on entry
  const char* in_memory;   // text with compression method 4
  int32_t in_memory_after; // column afterwards
  const char* direct;      // text without compression
  int32_t direct_after;
};

// For kDecimal rows only: the other kinds cast the value to int32_t, which is undefined for NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// CoordinateSignTakesTheRule shows the order of the steps in memory: 250 plus 11 is 261, so the
// sign, being a piece, breaks the line and leaves column 1, and the digit makes it 2. The direct
// row stops at 261 without a break. Decimals leave the direct column untouched, so 254 stays 254
// there, while the same 0.8 in memory breaks first and ends at 3.
const NumberCase kNumbers[] = {
    // Coordinates count 11, and in memory their digits once more.
    {"CoordinateZero", kCoordinate, 0, 100, "0", 112, "0", 111},
    {"Coordinate120", kCoordinate, 120, 100, "120", 114, "120", 111},
    {"CoordinateNegative", kCoordinate, -7, 0, "-7", 13, "-7", 11},
    {"CoordinateLowest", kCoordinate, INT_MIN, 0, "-2147483648", 22, "-2147483648", 11},
    {"CoordinateHighest", kCoordinate, INT_MAX, 0, "2147483647", 21, "2147483647", 11},
    {"CoordinateDigitsTakeNoRule", kCoordinate, 5, 250, "5", 262, "5", 261},
    {"CoordinateBreaksBefore", kCoordinate, 5, 254, "\r\n5", 12, "\r\n5", 11},
    {"CoordinateSignTakesTheRule", kCoordinate, -5, 250, "\r\n-5", 2, "-5", 261},
    // Other integers count their own length.
    {"IntegerZero", kInteger, 0, 0, "0", 1, "0", 1},
    {"IntegerNegative", kInteger, -5, 0, "-5", 2, "-5", 2},
    {"IntegerLowest", kInteger, INT_MIN, 0, "-2147483648", 11, "-2147483648", 11},
    {"IntegerBreaksBefore", kInteger, 42, 254, "\r\n42", 2, "\r\n42", 2},
    // Decimals: two digits at most, rounded as a whole.
    {"DecimalBelowOne", kDecimal, 0.8, 250, "0.8", 253, "0.8", 250},
    {"DecimalNegative", kDecimal, -0.25, 0, "-0.25", 5, "-0.25", 0},
    {"DecimalWhole", kDecimal, 1.0, 0, "1", 1, "1.0", 0},
    {"DecimalCarry", kDecimal, 1.996, 0, "2", 1, "2.0", 0},
    {"DecimalCarryFromBelowOne", kDecimal, 0.999, 0, "1", 1, "1.0", 0},
    {"DecimalCarryThroughDigits", kDecimal, 99.999, 0, "100", 3, "100.0", 0},
    {"DecimalRoundsToZero", kDecimal, 0.004, 0, "0", 1, "0.0", 0},
    {"DecimalNegativeRoundsToZero", kDecimal, -0.004, 0, "0", 1, "0.0", 0},
    {"DecimalTrailingZeroDropped", kDecimal, 2.5, 0, "2.5", 3, "2.5", 0},
    {"DecimalRounded", kDecimal, 1234.5678, 0, "1234.57", 7, "1234.57", 0},
    {"DecimalTenth", kDecimal, 0.1, 0, "0.1", 3, "0.1", 0},
    {"DecimalHuge", kDecimal, 1e300, 0, "999999999999999", 15, "999999999999999.0", 0},
    {"DecimalNotANumber", kDecimal, kNaN, 0, "0", 1, "0.0", 0},
    {"DecimalBreaksBeforeItsFirstPiece", kDecimal, 0.8, 254, "\r\n0.8", 3, "0.8", 254},
};

class NumberTexts : public WriterFixture, public ::testing::WithParamInterface<NumberCase> {
 protected:
  // Sets the column on W, so start() has to come first. The casts lose nothing, because INT_MIN
  // and INT_MAX are exact as doubles.
  void write(const NumberCase& c) {
    W->column = c.column;
    switch (c.kind) {
      case kCoordinate: zolpdsvg::svg_coordinate(W, static_cast<int32_t>(c.value)); break;
      case kInteger: zolpdsvg::svg_append_number(W, static_cast<int32_t>(c.value)); break;
      case kDecimal: zolpdsvg::svg_decimal(W, c.value); break;
    }
  }
};

TEST_P(NumberTexts, InMemory) {
  const NumberCase& c = GetParam();
  start(kInMemory);
  write(c);
  EXPECT_EQ(written(), c.in_memory);
  EXPECT_EQ(W->column, c.in_memory_after);
  EXPECT_EQ(W->outcome.stored, 0);
}

TEST_P(NumberTexts, Direct) {
  const NumberCase& c = GetParam();
  start(kDirect);
  write(c);
  EXPECT_EQ(written(), c.direct);
  EXPECT_EQ(W->column, c.direct_after);
}

// The name field becomes part of the test name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, NumberTexts, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

// Digits pass the number converter and count with their converted length;
// "-", "0" and "." are pieces and pass the literal converter.
TEST_F(WriterFixture, NumberConverterShapesTheDigitsInMemory) {
  // Each digit turns into the letter at its place, 0 to a and 1 to b, so 120 reads bca and 37
  // reads dh. The literal converter keeps its text as it is and only records what passed through
  // it.
  zolhost::RecordingConverter number(zolhost::letters_for_digits), literal;
  record()->number_converter = number.get();
  record()->literal_converter = literal.get();
  start(kInMemory);
  zolpdsvg::svg_coordinate(W, -120);
  zolpdsvg::svg_append(W, " ");
  zolpdsvg::svg_decimal(W, 0.25);
  zolpdsvg::svg_append(W, " ");
  zolpdsvg::svg_append_number(W, 37);
  EXPECT_EQ(written(), "-bca 0.cf dh");
  EXPECT_EQ(literal.joined(), "- 0. ");
  // The coordinate gives 11 plus 4 for its sign and three digits, the decimal 4 for "0.cf", the
  // integer 2, and each blank 1.
  EXPECT_EQ(W->column, 11 + 4 + 1 + 4 + 1 + 2);
}

TEST_F(WriterFixture, DecimalWriterDigitsAndPoint) {
  start(kInMemory);
  // The last argument is the number of decimals: 0 rounds 7.75 to 8, and 40 is cut to nine digits.
  zolpdsvg::yugp_svg_d2s(W, 7.75, 0);
  zolpdsvg::svg_append(W, " ");
  zolpdsvg::yugp_svg_d2s(W, 0.123456789123, 40);
  zolpdsvg::svg_append(W, " ");
  zolpdsvg::yugp_svg_d2s(W, -1.5, 1);
  EXPECT_EQ(written(), "8 0.123456789 -1.5");
}

// A nonzero coordinate first makes 15 bytes free (the text held goes to the
// deflate stream when they are not); zero needs its one byte.
TEST_F(WriterFixture, CoordinateRoomComesFirst) {
  start(kInMemory, 20);
  std::memset(W->document.data, 'x', 10);
  W->document.length = 10;
  // Ten of the 20 bytes are free, fewer than 15, so the ten held bytes move to the stream and the
  // buffer then holds just the digit.
  zolpdsvg::yupxsvg(W, 5);
  EXPECT_EQ(W->document.capacity, 20);
  EXPECT_EQ(W->document.length, 1);
  ASSERT_NE(W->zstream, nullptr);
  EXPECT_EQ(W->zstream->total_in, 10u);
  // One free byte is enough for zero: the buffer fills to 20 and total_in stays at 10.
  W->document.length = 19;
  zolpdsvg::yupxsvg(W, 0);
  EXPECT_EQ(W->document.capacity, 20);
  EXPECT_EQ(W->document.length, 20);
  EXPECT_EQ(W->zstream->total_in, 10u);
}

}  // namespace
}  // namespace zoltest
