// Opening the output (settings, sizing, failures) and the record buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <string>

#include "case_names.h"
#include "output_fixture.h"

namespace zoltest {
namespace {

using zolpdsvg::OutputControlBlock;

// Checks how yugpopn turns registry values and a caller's options into an output block, and how
// that block's record buffer cuts, frames, converts and flushes what is put into it. The
// table-driven opening tests set up a host, open, and compare status and block fields. The buffer
// tests go on to put text and numbers with yugppack, yugppki and yugppdb, flush with yugpwrt,
// close with yugpcls and compare the destination's bytes. Registry, device flags and device
// converters are set before the opening, and an opened block is closed before nothing_left is
// asked. The decimal formatter yugpcdb is tested alone, without an output.
struct Sizing {
  const char* name;
  std::string registry;
  bool over_default;
  int32_t status;
  int64_t capacity;     // record capacity
  int64_t buffer_size;  // destination record size
};

class OutputSizing : public OutputFixture, public ::testing::WithParamInterface<Sizing> {};

// Compares the two sizes after a successful opening, or the cleared block after a refusal. Both
// ways end in nothing_left, so a refused opening must itself have released its memory, files and
// registry keys.
TEST_P(OutputSizing, RecordsAndStatus) {
  const Sizing& c = GetParam();
  load_registry(c.registry, c.over_default);
  // Starts as a pointer that is neither null nor usable, so the null seen after a refusal proves
  // that yugpopn wrote it.
  OutputControlBlock* block = reinterpret_cast<OutputControlBlock*>(1);
  ASSERT_EQ(open(&block), c.status);
  if (c.status != 0) {
    EXPECT_EQ(block, nullptr);
  } else {
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->capacity, c.capacity);
    EXPECT_EQ(block->protocol.buffer_size, c.buffer_size);
    // Has to come before nothing_left, which would count the block and its file as leftovers.
    EXPECT_EQ(zolpdsvg::yugpcls(block, 0), 0);
  }
  EXPECT_TRUE(nothing_left());
}

// Ends with the section header, so values appended to it belong to the SVG printer until the next
// header in the text.
const std::string kAdvanced = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n";

// Hex doubles a record: 100 bytes need a destination record of 200, while a protocol size of 100
// leaves 50. An encoded character takes up to three bytes, so 150 leaves 50. Buffer Start counts
// twice, off the capacity and again as the prefix of an empty record: "<<" gives 48 - 2 = 46, and
// 46 - 2 = 44 just holds the longest number, whereas "<<<" gives 45, then 42, and is refused. The
// zero sizes of refused cases are not compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputSizing,
    ::testing::Values(
        Sizing{"DefaultPrinter", "", true, 0, 4096, 4096},
        // A one-byte length prefix: records of at most 255 bytes.
        Sizing{"LengthSizeOne", with_protocol("Length Size = 1", "Buffer Size = 300"), true, 0, 255,
               257},
        Sizing{"HexWithoutProtocolSize", with_protocol("Data Encoding = 1", "Buffer Size = 100"), true,
               0, 100, 200},
        Sizing{"HexInProtocolSize", with_protocol("Data Encoding = 1\nBuffer Size = 100"), true, 0, 50,
               100},
        Sizing{"EncodedCharactersInProtocolSize",
               with_protocol("Characters Encoded = \"%\"\nBuffer Size = 150"), true, 0, 50, 150},
        // A record-format bit adds a byte to the record: the framed record
        // must still fit the destination's record.
        Sizing{"RecordFormatBit",
               with_protocol("Data Encoding = 1", "Buffer Size = 100") +
                   "[CORE\\PRINTING\\SVG\\Record Type]\nDefault = 18\n",
               true, 0, 101, 202},
        Sizing{"FileStartLongerThanRecord",
               with_protocol("Buffer Size = 20\nFile Start = \"" + std::string(30, 'S') + "\""), true,
               zolhost::kRecordTooSmall, 0, 0},
        // An empty record must take the longest number text whole (44 bytes
        // of UTF-8 for an integer).
        Sizing{"RoomForNumbers", kAdvanced + "Buffer Size = 48\nBuffer Start = \"<<\"\n", true, 0, 46, 48},
        Sizing{"NoRoomForNumbers", kAdvanced + "Buffer Size = 48\nBuffer Start = \"<<<\"\n", true,
               zolhost::kRecordTooSmall, 0, 0},
        Sizing{"NoRegistry", "", false, zolhost::kRecordTooSmall, 0, 0},
        // A value of the wrong type takes the default: the driver class's
        // Buffer Size, not the text's bytes read as a number.
        Sizing{"BufferSizeAsText", kAdvanced + "Buffer Size = \"64\"\n", true, 0, 4096, 4096},
        Sizing{"BufferSizeAsReal", kAdvanced + "Buffer Size = 64.0\n", true, 0, 4096, 4096},
        Sizing{"ProtocolSizesAsText", with_protocol("Buffer Size = \"100\"\nLength Size = \"2\"", "Buffer Size = 64"),
               true, 0, 64, 64},
        // A negative length prefix fits no record: refused at the opening,
        // whatever else is set.
        Sizing{"NegativeLengthSize", with_protocol("Length Size = -1"), true, zolhost::kRecordTooSmall, 0, 0},
        Sizing{"NegativeLengthSizeInProtocolSize", with_protocol("Length Size = -2\nBuffer Size = 200"), true,
               zolhost::kRecordTooSmall, 0, 0},
        Sizing{"LengthSizeOfAllBits", with_protocol("Length Size = 0xFFFFFFFF"), true, zolhost::kRecordTooSmall, 0,
               0},
        // Sizes at the ends of their range: never an overflow, never a
        // record that could not be had.
        Sizing{"LargestBufferSize", kAdvanced + "Buffer Size = 9223372036854775807\n", true, zolhost::kOutOfMemory,
               0, 0},
        Sizing{"LargestProtocolBufferSize", with_protocol("Buffer Size = 9223372036854775807"), true,
               zolhost::kOutOfMemory, 0, 0},
        Sizing{"LargestDefaultBufferSize",
               "[CORE\\PRINTING]\nBuffer Size = 9223372036854775807\n" + kAdvanced + "Buffer Size = -\n"
               "[CORE\\PRINTING\\SVG]\nBuffer Size = -\n",
               true, zolhost::kOutOfMemory, 0, 0},
        Sizing{"FramedRecordBeyondTheLargest",
               with_protocol("Characters Encoded = \"%\"", "Buffer Size = 1000000000"), true, zolhost::kOutOfMemory,
               0, 0},
        Sizing{"SmallestBufferSize", kAdvanced + "Buffer Size = -9223372036854775808\n", true, 0, 4096, 4096},
        Sizing{"LargestLengthSize", with_protocol("Length Size = 2147483647", "Buffer Size = 100"), true,
               zolhost::kOutOfMemory, 0, 0}),
    [](const ::testing::TestParamInfo<Sizing>& info) { return std::string(info.param.name); });

// A plain TEST_F on a parameterised fixture has no parameter, so GetParam must not be called here.
// The opening rewrites the caller's options, while the block keeps the values that were passed in.
TEST_F(OutputSizing, TemporaryFileTakesWholeRecords) {
  load_registry(kAdvanced + "Buffer Start = \"<\"\nBuffer End = \">>\"\nBuffer Size = 100\n");
  zolhost::FileOpenOptions options{};
  options.open_mode = 0x1012;
  options.record_format = 1;
  options.record_length = 100;
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(zolpdsvg::yugpopn(record(), &options, 7, &block), 0);
  // 100 less one byte of Buffer Start and two of Buffer End.
  EXPECT_EQ(block->capacity, 97);          // the printer's bytes come off the record
  EXPECT_EQ(options.record_length, 100);   // capacity and the printer's bytes
  // Was 1 when passed in. A caller that used the same struct for a second opening would therefore
  // no longer ask for the same format.
  EXPECT_EQ(options.record_format, 32);
  EXPECT_EQ(block->open_options.record_format, 1);
  EXPECT_EQ(block->open_options.record_length, 100);
  EXPECT_EQ(block->record_flag, 7);
  EXPECT_EQ(block->file_info.record_length, 100);
  // The prefix "<" already stands in the buffer, so an empty record begins at 1 and not at 0.
  EXPECT_EQ(block->fill_pos, 1);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 0), 0);
  EXPECT_TRUE(nothing_left());
}

// Every failure of the opening leaves nothing behind.
struct OpenFailure {
  const char* name;
  int allocation;       // the nth allocation fails (0: none)
  const char* routine;  // this file routine fails (null: none)
  int32_t status;
  bool logged;
};

class OpenFailures : public OutputFixture, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailures, LeaveNothingBehind) {
  const OpenFailure& c = GetParam();
  if (c.allocation > 0) host().fail_any_allocation(c.allocation);
  if (c.routine != nullptr) zolhost::fail_file_call(host(), c.routine, 1);
  // A non-null start value, so that the null below shows that a failed opening clears the caller's
  // pointer.
  OutputControlBlock* block = reinterpret_cast<OutputControlBlock*>(1);
  EXPECT_EQ(open(&block), c.status);
  EXPECT_EQ(block, nullptr);
  // Compares the exact count, so a failure that was reported twice on its way out would show as
  // well.
  EXPECT_EQ(host().log().size(), c.logged ? 1u : 0u);
  EXPECT_TRUE(nothing_left());
}

// The allocation numbers follow the order in which the opening allocates, the block first and the
// record buffer second; a new allocation ahead of either would shift them. A failed assign or open
// leaves one log entry, whereas a failed information call returns the same status without one.
INSTANTIATE_TEST_SUITE_P(Steps, OpenFailures,
                         ::testing::Values(OpenFailure{"Block", 1, nullptr, zolhost::kOutOfMemory, false},
                                           OpenFailure{"RecordBuffer", 2, nullptr, zolhost::kOutOfMemory, false},
                                           OpenFailure{"Assign", 0, "yxrasgn", zolhost::kFileOpen, true},
                                           OpenFailure{"Open", 0, "yxropen", zolhost::kFileOpen, true},
                                           OpenFailure{"Information", 0, "yxrinfo", zolhost::kFileOpen, false}),
                         [](const ::testing::TestParamInfo<OpenFailure>& info) {
                           return std::string(info.param.name);
                         });

struct MessagesCase {
  const char* global;   // "CORE\PRINTING" "Messages" ("-": absent)
  const char* printer;  // the printer's "Messages" ("-": absent)
  uint32_t flags;
  int32_t level;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// MessagesCase. Failing cases are then reported as text and not as a dump of their bytes.
void PrintTo(const MessagesCase& c, std::ostream* os) {
  *os << "global " << c.global << ", printer " << c.printer << ", flags " << std::hex << std::showbase << c.flags;
}

class MessagesLevel : public OutputFixture, public ::testing::WithParamInterface<MessagesCase> {};

TEST_P(MessagesLevel, FromGlobalPrinterAndDevice) {
  const MessagesCase& c = GetParam();
  // Both values are written for each case; a "-" comes out as "Messages = -", which makes the
  // value absent.
  load_registry(std::string("[CORE\\PRINTING]\nMessages = ") + c.global + "\n" + kAdvanced +
                "Messages = " + c.printer + "\n");
  // Set before the opening, because the level is read from the block as soon as yugpopn returns.
  record()->flags = c.flags;
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  EXPECT_EQ(block->messages_level, c.level);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 0), 0);
}

// With neither value present the level is 1. Under a global 1 the printer can lower it to 0 or
// raise it, and its 7 ends as 2. A global 2 or 5 gives 2 even though the printer says 0, while a
// global 0 still yields to a printer's 2. Flag 0x40 brings the level to 0 in both cases that set
// it, even where the printer asks for 1.
INSTANTIATE_TEST_SUITE_P(Cases, MessagesLevel,
                         ::testing::Values(MessagesCase{"1", "-", 0, 1}, MessagesCase{"1", "-", 0x40, 0},
                                           MessagesCase{"-", "-", 0, 1}, MessagesCase{"2", "0", 0, 2},
                                           MessagesCase{"1", "1", 0x40, 0}, MessagesCase{"1", "0", 0, 0},
                                           MessagesCase{"1", "7", 0, 2}, MessagesCase{"0", "2", 0, 2},
                                           MessagesCase{"5", "0", 0, 2}));

struct ProtocolCase {
  const char* name;
  std::string output;   // values of the printer's "PRINTER SETUP\OUTPUT"
  std::string extra;    // further registry text
  int32_t data_encoding;
  bool session_encoding;
};

class ProtocolChoice : public OutputFixture, public ::testing::WithParamInterface<ProtocolCase> {};

// Each protocol key carries a Data Encoding of its own (P1 has 1, P2 has 2, default has 3), so the
// number found in the block tells which key was chosen, and 0 tells that none of them was.
TEST_P(ProtocolChoice, FromPrinterOrDriverClass) {
  const ProtocolCase& c = GetParam();
  // The headers with a minus delete keys, so that the values given here decide the protocol. The
  // OUTPUT header comes last because c.output continues that section; c.extra then has to bring
  // its own header.
  load_registry(
      "[-CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\n"
      "[-CORE\\PRINTING\\PROTOCOLS\\None]\n"
      "[CORE\\PRINTING\\PROTOCOLS\\P1]\nData Encoding = 1\n"
      "[CORE\\PRINTING\\PROTOCOLS\\P2]\nData Encoding = 2\n"
      "[CORE\\PRINTING\\PROTOCOLS\\default]\nData Encoding = 3\n"
      "[CORE\\PRINTING\\SVG\\Protocol]\nDefault = \"P1\"\nLASER = \"P2\"\n" +
      kAdvanced + "Buffer Size = 100\n[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\n" + c.output + "\n" +
      c.extra);
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  EXPECT_EQ(block->protocol.data_encoding, c.data_encoding);
  // A data encoding of 0 does not by itself mean the session encoding: NoClassProtocol reads 0 and
  // still expects 29. Among these cases only the name "none" leads to UTF-8.
  EXPECT_EQ(block->output_encoding, c.session_encoding ? zolhost::kEncodingUtf8 : 29);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 0), 0);
  EXPECT_TRUE(nothing_left());
}

// Letter case separates two meanings: "Default" asks for the driver class's Default value, P1, and
// gives 1, while "default" names the key of that name and gives 3. PLOTTER is not listed under the
// class, so it falls back to Default as well. The name with ".." between backslashes selects
// neither P1 nor P2, so the encoding stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolChoice,
    ::testing::Values(ProtocolCase{"PrinterProtocol", "Protocol = \"P2\"", "", 2, false},
                      ProtocolCase{"PrinterDefault", "Protocol = \"Default\"", "", 1, false},
                      ProtocolCase{"LowerCaseDefaultNamesAKey", "Protocol = \"default\"", "", 3, false},
                      ProtocolCase{"DeviceType", "Device Type = \"LASER\"", "", 2, false},
                      ProtocolCase{"UnknownDeviceType", "Device Type = \"PLOTTER\"", "", 1, false},
                      ProtocolCase{"NoneWithoutKey", "Protocol = \"none\"", "", 0, true},
                      ProtocolCase{"NoClassProtocol", "", "[-CORE\\PRINTING\\SVG\\Protocol]\n", 0, false},
                      ProtocolCase{"NameReachingAnotherKey", "Protocol = \"P1\\\\..\\\\P2\"", "", 0, false}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) { return std::string(info.param.name); });

TEST_F(ProtocolChoice, PrinterBufferEndIsTranscodedForTheSessionEncodingOnly) {
  UpperConverter converter;
  // The record holds a pointer to an object on this stack, so both rounds must be opened and
  // closed before the test returns.
  record()->record_converter = converter.get();
  for (const bool none : {true, false}) {
    load_registry(kAdvanced + "Buffer Start = \"s\"\nBuffer End = \"e;\"\n" +
                  "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nProtocol = \"" +
                  (none ? "None" : "Other") + "\"\n");
    OutputControlBlock* block = nullptr;
    ASSERT_EQ(open(&block), 0);
    // The converter upper-cases, so "E;" shows that it ran over the suffix and "e;" that it did
    // not. The prefix is expected as "s" in both rounds.
    EXPECT_EQ(std::string(block->printer_end.text, block->printer_end.length), none ? "E;" : "e;");
    EXPECT_EQ(std::string(block->printer_start.text, block->printer_start.length), "s");
    EXPECT_EQ(zolpdsvg::yugpcls(block, 0), 0);
  }
  EXPECT_TRUE(nothing_left());
}

// ------------------------------------------------------------ record buffer

class RecordBuffer : public OutputFixture {
 protected:
  // Opens with a Latin-1 output (protocol without framing) and the given
  // printer values.
  OutputControlBlock* open_plain(const std::string& advanced) {
    // The argument replaces the default "Buffer Size = 64" of with_protocol, so each caller states
    // its own Buffer Size.
    load_registry(with_protocol("", advanced));
    OutputControlBlock* block = nullptr;
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and would not compile
    // in a function that returns a pointer.
    EXPECT_EQ(open(&block), 0);
    return block;
  }
};

TEST_F(RecordBuffer, TextIsCutAtTheRecordBoundary) {
  OutputControlBlock* block = open_plain("Buffer Size = 80");
  const std::string text(200, 'a');
  zolpdsvg::yugppack(block, text.data(), 200, nullptr);
  // 200 bytes make two records of 80, and 200 - 160 = 40 bytes stay in the buffer.
  EXPECT_EQ(block->records_written, 2);
  EXPECT_EQ(block->fill_pos, 40);
  // The partial record is flushed before the closing, an order that the tests below keep as well.
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(destination(), text);
  EXPECT_TRUE(nothing_left());
}

TEST_F(RecordBuffer, EveryRecordCarriesThePrinterBytes) {
  OutputControlBlock* block = open_plain("Buffer Size = 40\nBuffer Start = \"<\"\nBuffer End = \">\"");
  EXPECT_EQ(block->capacity, 38);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);  // the prefix alone is no record
  EXPECT_EQ(block->records_written, 0);
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  zolpdsvg::yugppack(block, text.data(), 40, nullptr);
  // The capacity of 38 has to cover prefix and suffix too, so a record takes 36 bytes of text. The
  // 40 bytes fill one record and leave ABCD behind a fresh prefix.
  EXPECT_EQ(block->records_written, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block->buffer), block->fill_pos), "<ABCD");
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  // Records lie end to end with no separator, so the suffix of one meets the prefix of the next.
  EXPECT_EQ(destination(), std::string("<") + text.substr(0, 36) + "><ABCD>");
  EXPECT_TRUE(nothing_left());
}

TEST_F(RecordBuffer, TranscodingAreaGrowsAndIsNotRemade) {
  // A record of 4096 holds all 1513 bytes put below, so no record boundary interferes with the
  // sizes of the transcoding area.
  OutputControlBlock* block = open_plain("Buffer Size = 4096");
  UpperConverter converter;
  zolpdsvg::yugppack(block, "abcdefghij", 10, converter.get());
  // Ten bytes already get an area of 1024, which leaves room for the three that follow.
  EXPECT_EQ(block->scratch_capacity, 1024);
  const uint8_t* first_area = block->scratch;
  zolpdsvg::yugppack(block, "klm", 3, converter.get());
  // The same address means that the area was used again and not allocated anew.
  EXPECT_EQ(block->scratch, first_area);
  const std::string long_text(1500, 'z');
  zolpdsvg::yugppack(block, long_text.data(), 1500, converter.get());
  // 1500 bytes do not fit 1024, so the area grows to the length needed plus 1024, which is 2524.
  EXPECT_EQ(block->scratch_capacity, 2524);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(destination(), "ABCDEFGHIJKLM" + std::string(1500, 'Z'));
  EXPECT_TRUE(nothing_left());
}

TEST_F(RecordBuffer, NumbersAreNeverSplit) {
  OutputControlBlock* block = open_plain("Buffer Size = 64");
  const std::string text(60, '.');
  zolpdsvg::yugppack(block, text.data(), 60, nullptr);
  // Written as a subtraction because 2147483648 does not fit an int. The text takes 11 bytes and
  // 60 + 11 is more than 64, so the dots go out as a record of 60 and the number starts the next
  // one.
  zolpdsvg::yugppki(block, -2147483647 - 1);
  EXPECT_EQ(block->records_written, 1);
  EXPECT_EQ(block->fill_pos, 11);
  zolpdsvg::yugppack(block, text.data(), 50, nullptr);
  // 11 + 50 leaves 3 of the 64 bytes, too few for the 6 of "-12.38", so a second record is written
  // and the number stands whole in the third.
  zolpdsvg::yugppdb(block, -12.375, 4, 2);
  EXPECT_EQ(block->records_written, 2);
  EXPECT_EQ(block->fill_pos, 6);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(destination(), text + "-2147483648" + text.substr(0, 50) + "-12.38");
  EXPECT_TRUE(nothing_left());
}

// Number text goes through the device's number converter unless the output
// is in the session encoding.
int32_t letters_for_digits(zolhost::Converter*, const uint8_t* source, int32_t length, uint8_t* destination,
                           int64_t* room) {
  // On entry room is the space in the destination, on return the number of bytes written, so the
  // length is cut to it before the copy.
  int64_t n = length < *room ? length : *room;
  for (int64_t i = 0; i < n; ++i)
    destination[i] = static_cast<uint8_t>(source[i] >= '0' && source[i] <= '9' ? 'a' + (source[i] - '0') : source[i]);
  *room = n;
  return 0;
}

TEST_F(RecordBuffer, NumberConverterServesOtherOutputEncodings) {
  zolhost::Converter converter{&letters_for_digits};
  record()->number_converter = &converter;
  struct Case {
    const char* protocol;
    const char* expected;
  };
  // Digits map 0 to a, 1 to b and so on: 120 becomes bca, and -3.25 becomes -d.cf with sign and
  // point untouched. The space goes through yugppack with a null converter and arrives unchanged.
  for (const Case& c : {Case{"None", "120 -3.25"}, Case{"Other", "bca -d.cf"}}) {
    SCOPED_TRACE(c.protocol);
    load_registry(std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nProtocol = \"") + c.protocol +
                  "\"\n");
    OutputControlBlock* block = nullptr;
    ASSERT_EQ(open(&block), 0);
    zolpdsvg::yugppki(block, 120);
    zolpdsvg::yugppack(block, " ", 1, nullptr);
    zolpdsvg::yugppdb(block, -3.25, 4, 2);
    EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
    EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
    // In the second round, equality also shows that an opening starts the destination afresh and
    // does not append to the text of the first.
    EXPECT_EQ(destination(), c.expected);
  }
  EXPECT_TRUE(nothing_left());
}

struct DecimalCase {
  double value;
  int32_t decimals;
  const char* text;
};
// Fifteen digits show a value such as 0.123456789123 in full, where the stream's default of six
// would round it.
void PrintTo(const DecimalCase& c, std::ostream* os) {
  *os << std::setprecision(15) << c.value << " to " << c.decimals << " places";
}

class DecimalText : public OutputFixture, public ::testing::WithParamInterface<DecimalCase> {};

TEST_P(DecimalText, Format) {
  const DecimalCase& c = GetParam();
  char text[zolpdsvg::kNumberText];
  const int32_t n = zolpdsvg::yugpcdb(c.value, text, c.decimals);
  // Built from the returned length, so the check does not depend on a terminating zero.
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.text);
}

// Rounding may carry into the whole part: 0.999 to 2 places is 1.0. Trailing zeros are dropped but
// one decimal stays, so 120.00005 gives 120.0, and 7.75 to 0 places gives 8.0. Huge values are
// held at fifteen nines with their sign, NaN becomes 0.0, and a request for 40 places is cut to
// nine.
INSTANTIATE_TEST_SUITE_P(
    Values, DecimalText,
    ::testing::Values(DecimalCase{0.25, 2, "0.25"}, DecimalCase{-3.0, 2, "-3.0"}, DecimalCase{2.5, 2, "2.5"},
                      DecimalCase{0.999, 2, "1.0"}, DecimalCase{1234.5678, 2, "1234.57"},
                      DecimalCase{120.00005, 2, "120.0"}, DecimalCase{7.75, 0, "8.0"},
                      DecimalCase{1e300, 2, "999999999999999.0"}, DecimalCase{-1e300, 2, "-999999999999999.0"},
                      DecimalCase{std::numeric_limits<double>::quiet_NaN(), 2, "0.0"},
                      DecimalCase{0.123456789123, 40, "0.123456789"}));

}  // namespace
}  // namespace zoltest
