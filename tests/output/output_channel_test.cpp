// The output channel through the substitute host: appends, records,
// framing, closing, failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binding/pool_memory.h"
#include "case_names.h"
#include "output_fixture.h"
#include "svg_check.h"

namespace zoltest {
namespace {

using zolpdsvg::OutputControlBlock;

// Appends a small SVG document through the text, integer and decimal
// appends; returns the bytes they must produce.
std::string append_document(OutputControlBlock* block, int paths) {
  // The expected text grows by hand next to the channel calls, so a comparison of the two shows
  // bytes that were lost, repeated or reordered wherever a record boundary happens to fall.
  std::string expected;
  // Each lambda makes one channel append and the matching append to the expected text; the two
  // must stay paired. The null last argument means that no converter is passed for this text.
  auto text = [&](const std::string& s) {
    zolpdsvg::yugppack(block, s.data(), static_cast<int32_t>(s.size()), nullptr);
    expected += s;
  };
  auto integer = [&](int32_t v) {
    zolpdsvg::yugppki(block, v);
    expected += std::to_string(v);
  };
  struct Decimal {
    double value;
    const char* text;
  };
  // With the arguments 4 and 2, the results carry at most two decimals, rounded, and keep at least
  // one: 0.999 becomes "1.0" and 2.0 stays "2.0", while 3.14159 is cut back to "3.14".
  const Decimal decimals[] = {{3.14159, "3.14"}, {-0.5, "-0.5"}, {2.0, "2.0"}, {0.999, "1.0"}, {1234.5, "1234.5"}};
  text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\r\n");
  for (int i = 0; i < paths; ++i) {
    text("<path d=\"M ");
    // The value starts at -500 and changes sign between i = 13 (-19) and i = 14 (18), so a run of
    // 15 or more paths covers both signs.
    integer(i * 37 - 500);
    text(" ");
    zolpdsvg::yugppdb(block, decimals[i % 5].value, 4, 2);
    expected += decimals[i % 5].text;
    text(" L ");
    // Even paths count down from the largest 32-bit value and odd ones up from the smallest: i = 0
    // gives 2147483647, i = 1 gives -2147483647. The smallest value is spelled as a subtraction
    // because 2147483648 does not fit an int.
    integer(i % 2 == 0 ? 2147483647 - i : -2147483647 - 1 + i);
    text(" 7\"/>\r\n");
  }
  text("</svg>\r\n");
  return expected;
}

// Takes the first close message (number 105 or 106) and reads the count after its six-character
// "NOTE: " prefix; stoi stops at the blank, so "NOTE: 4 records" gives 4. The result -1 tells the
// caller that there was no such message, since a count is not negative.
int records_in_message(zolhost::Host& host) {
  for (const auto& m : host.messages())
    if (m.component == 664 && (m.number == 105 || m.number == 106)) return std::stoi(m.text.substr(6));
  return -1;
}

class OutputChannel : public OutputFixture {};

TEST_F(OutputChannel, PlainOutputHoldsExactlyTheAppendedBytes) {
  // A buffer of 64 bytes forces the document over many records: 40 paths of about 40 bytes are
  // some 1600 bytes, or about 25 records, which is where the lower bound of 20 below comes from.
  load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Size = 64\n");
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->output_encoding, zolhost::kEncodingUtf8);  // protocol "None"
  const std::string expected = append_document(block, 40);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  // Taken after the pending text is written and before the close, so that it counts the finished
  // temporary file.
  const int32_t temporary_records = block->records_written;
  EXPECT_GT(temporary_records, 20);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  const std::string written = destination();
  EXPECT_EQ(written, expected);
  EXPECT_SVG_SOUND(written);
  // Without a File Start or File End the copy adds no records of its own, so the count in the
  // message equals that of the temporary file.
  EXPECT_EQ(records_in_message(host()), temporary_records);
  EXPECT_TRUE(nothing_left());
}

// The protocol's framing, decoded back by the test: what the destination
// carries is exactly what was appended.
struct Framing {
  const char* name;
  std::string protocol;   // registry values of the protocol
  // The edges as plain bytes, with the registry escapes already resolved; they must match what the
  // protocol text configures.
  std::string file_start, file_end, buffer_start, buffer_end;
  // Bytes in the length prefix of a record, high byte first; 0 means no prefix.
  int length_size;
  // As the decoder uses it: 1 is upper case hex, 3 is lower case hex, and other values take one
  // byte of output per byte of data.
  int encoding;
  int64_t padded_size;    // 0: records are not padded
  // When not empty, just these characters are encoded, each one after character_start, and the
  // rest stand as themselves.
  std::string chars_encoded;
  char character_start;
};

// The -1 for a character that is no hex digit serves the decoder as its validity test.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one byte of data at `pos`; false when it is not well formed.
bool decode_byte(const std::string& s, size_t* pos, int encoding, std::string* out) {
  // Hex data takes two characters per byte, so both must be there before either is read.
  if (encoding == 1 || encoding == 3) {
    if (*pos + 2 > s.size()) return false;
    const char hi = s[*pos];
    const char lo = s[*pos + 1];
    // The letter case is part of the encoding: "3C" is valid for encoding 1 and refused for
    // encoding 3. The digits 0 to 9 pass in both.
    const bool upper = encoding == 1;
    for (char c : {hi, lo}) {
      if (hex_value(c) < 0) return false;
      if (c >= 'a' && c <= 'f' && upper) return false;
      if (c >= 'A' && c <= 'F' && !upper) return false;
    }
    // The high digit comes first: "3c" gives 3 * 16 + 12 = 60, the character "<".
    out->push_back(static_cast<char>(hex_value(hi) * 16 + hex_value(lo)));
    *pos += 2;
    return true;
  }
  // The other encodings keep one byte per byte and are not undone here; the caller adjusts its
  // expected text where the encoding changed the bits.
  if (*pos >= s.size()) return false;
  out->push_back(s[(*pos)++]);
  return true;
}

::testing::AssertionResult deframe(const std::string& d, const Framing& f, std::string* payload) {
  // The window from pos to end first loses the file edges at both sides; what remains is read as a
  // sequence of framed records whose data is joined in the payload.
  size_t pos = 0;
  size_t end = d.size();
  // A padded file edge fills a whole record: with a padded size of 200 the one byte "F" still
  // takes 200 bytes of the destination.
  auto edge = [&](const std::string& text) { return f.padded_size > 0 ? static_cast<size_t>(f.padded_size) : text.size(); };
  if (!f.file_start.empty()) {
    if (d.compare(0, f.file_start.size(), f.file_start) != 0) return ::testing::AssertionFailure() << "no File Start";
    pos = edge(f.file_start);
  }
  if (!f.file_end.empty()) {
    // The File End text stands at the start of its own record, so stepping back by the whole
    // record size, padding included, lands on its first byte.
    end -= edge(f.file_end);
    if (d.compare(end, f.file_end.size(), f.file_end) != 0) return ::testing::AssertionFailure() << "no File End";
  }
  // With nothing around the records there are no boundaries to find, and the bytes between the
  // file edges are the payload. The loop below could not handle this case: it would read a length
  // of 0 and never advance.
  if (f.length_size == 0 && f.chars_encoded.empty() && f.buffer_start.empty() && f.buffer_end.empty() &&
      f.padded_size == 0 && (f.encoding == 0 || f.encoding == 4)) {
    *payload = d.substr(pos, end - pos);
    return ::testing::AssertionSuccess();
  }
  while (pos < end) {
    // Each pass decodes one record; its first byte is remembered because the padding is measured
    // from there, Buffer Start and length prefix included.
    const size_t start = pos;
    if (d.compare(pos, f.buffer_start.size(), f.buffer_start) != 0)
      return ::testing::AssertionFailure() << "no Buffer Start at " << pos;
    pos += f.buffer_start.size();
    if (f.chars_encoded.empty()) {
      size_t length = 0;
      // The bytes 0x01 0x2C give 1 * 256 + 44 = 300. The cast matters because a plain char of 0x80
      // or more may be negative.
      for (int i = 0; i < f.length_size; ++i) length = length * 256 + static_cast<uint8_t>(d[pos++]);
      // The length counts bytes of data before encoding, so a hex record with length 10 is
      // followed by 20 digits.
      for (size_t i = 0; i < length; ++i)
        if (!decode_byte(d, &pos, f.encoding, payload)) return ::testing::AssertionFailure() << "bad data at " << pos;
    } else {
      // These records have no length prefix, so the Buffer End text marks where they stop. It must
      // therefore be a text that does not occur in the data.
      while (pos < end && d.compare(pos, f.buffer_end.size(), f.buffer_end) != 0) {
        if (d[pos] == f.character_start) {
          ++pos;
          if (!decode_byte(d, &pos, f.encoding, payload)) return ::testing::AssertionFailure() << "bad escape";
        } else {
          // A listed character found unencoded is an error even though it would decode to the
          // right byte; otherwise a channel that encoded nothing would pass.
          if (f.chars_encoded.find(d[pos]) != std::string::npos)
            return ::testing::AssertionFailure() << "an encoded character stands as itself at " << pos;
          payload->push_back(d[pos++]);
        }
      }
    }
    if (d.compare(pos, f.buffer_end.size(), f.buffer_end) != 0)
      return ::testing::AssertionFailure() << "no Buffer End at " << pos;
    pos += f.buffer_end.size();
    // The rest of the record must be blanks up to its full size, which leaves pos at the start of
    // the next record. A padded case in this suite has to use a blank (32) as its padding
    // character.
    if (f.padded_size > 0) {
      const size_t next = start + static_cast<size_t>(f.padded_size);
      for (; pos < next; ++pos)
        if (d[pos] != ' ') return ::testing::AssertionFailure() << "padding expected at " << pos;
    }
  }
  return ::testing::AssertionSuccess();
}

class FramedOutput : public OutputFixture, public ::testing::WithParamInterface<Framing> {};

TEST_P(FramedOutput, DestinationCarriesTheAppendedBytes) {
  const Framing& f = GetParam();
  load_registry(with_protocol(f.protocol));
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  EXPECT_EQ(block->output_encoding, 29);
  const std::string expected = append_document(block, 25);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  std::string payload;
  ASSERT_TRUE(deframe(destination(), f, &payload));
  // Encoding 2 sets the four high bits and so loses what they held: "A" (0x41) and "Q" (0x51) both
  // become 0xF1. It cannot be decoded, so the same change is made to the expected text, and the
  // SVG check is skipped because the result is no longer markup.
  std::string want = expected;
  if (f.encoding == 2)
    for (char& c : want) c = static_cast<char>(c | 0xF0);
  EXPECT_EQ(payload, want);
  if (f.encoding != 2) {
    EXPECT_SVG_SOUND(payload);
  }
  EXPECT_TRUE(nothing_left());
}

// Each case states its protocol twice, as registry text for the channel and as plain fields for
// the decoder, and the two must be changed together. The name becomes part of the test's name, so
// it must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Encodings, FramedOutput,
    ::testing::Values(
        Framing{"NoFraming", "", "", "", "", "", 0, 0, 0, "", 0},
        Framing{"Raw", "File Start = \"BEGIN\"\nFile End = \"END\"\nBuffer Start = \"<<\"\nBuffer End = \">>\"\n"
                       "Length Size = 2\nData Encoding = 0",
                "BEGIN", "END", "<<", ">>", 2, 0, 0, "", 0},
        Framing{"UpperHex", "Buffer Start = \"\\x02\"\nBuffer End = \"\\x03\"\nLength Size = 1\nData Encoding = 1", "",
                "", "\x02", "\x03", 1, 1, 0, "", 0},
        Framing{"HighBits", "Length Size = 2\nData Encoding = 2", "", "", "", "", 2, 2, 0, "", 0},
        Framing{"LowerHexPadded", "File Start = \"F\"\nFile End = \"E\"\nLength Size = 2\nData Encoding = 3\n"
                                  "Padding = 32\nBuffer Size = 200",
                "F", "E", "", "", 2, 3, 200, "", 0},
        Framing{"TranslatedWithoutTable", "Buffer End = \"\\r\\n\"\nLength Size = 2\nData Encoding = 4", "", "", "",
                "\r\n", 2, 4, 0, "", 0},
        Framing{"CharactersEncoded", "Characters Encoded = \"<>\\\"\"\nCharacter Start = \"\\\\\"\n"
                                     "Buffer End = \"\\x1D\"\nData Encoding = 3",
                "", "", "", "\x1D", 0, 3, 0, "<>\"", '\\'}),
    [](const ::testing::TestParamInfo<Framing>& info) { return std::string(info.param.name); });

TEST_F(OutputChannel, EveryCopyPassRepeatsTheRecords) {
  load_registry(with_protocol("File Start = \"S\"\nFile End = \"E\"\nLength Size = 2"));
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  const std::string expected = append_document(block, 10);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  // The second argument is the number of times the temporary file is copied. With 2, the records
  // come twice between a single File Start and a single File End; a repeated edge in the middle
  // would be misread as a length prefix and fail the decoding.
  EXPECT_EQ(zolpdsvg::yugpcls(block, 2), 0);
  std::string payload;
  // The name and the registry text stay empty because the decoder does not read them.
  ASSERT_TRUE(deframe(destination(), Framing{"", "", "S", "E", "", "", 2, 0, 0, "", 0}, &payload));
  EXPECT_EQ(payload, expected + expected);
  EXPECT_TRUE(nothing_left());
}

// Exact destination bytes for records written whole (binary records carry
// neither printer bytes nor conversion).
struct ExactFraming {
  const char* name;
  std::string protocol;
  // Each element goes to the channel in one call, so an element is a record unless the channel has
  // to split it.
  std::vector<std::string> records;
  std::string expected;
  // Used when a case gives no value of its own; a case with longer records, such as the one of 300
  // bytes, must raise the size.
  std::string advanced = "Buffer Size = 64";
};

class ExactFramedRecords : public OutputFixture, public ::testing::WithParamInterface<ExactFraming> {};

TEST_P(ExactFramedRecords, DestinationBytes) {
  const ExactFraming& c = GetParam();
  load_registry(with_protocol(c.protocol, c.advanced));
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // The length is passed along with the data, so zero bytes inside a record count as data. No
  // separate write call is needed before the close, because binary records do not wait in the text
  // buffer.
  for (const auto& r : c.records) EXPECT_EQ(zolpdsvg::yugpbin(block, r.data(), static_cast<int64_t>(r.size())), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(destination(), c.expected);
  EXPECT_TRUE(nothing_left());
}

// Strings that hold a zero byte need the constructor with a length, since a plain literal would
// end there. In the two-byte case the literal is split after \x03 because the letters "abc" are
// hex digits and would join the escape; its 7 bytes are "<", two length bytes, "abc" and ">", and
// the empty record adds nothing. In the padded case, 4 + 60 and 2 + 62 both make records of 64.
INSTANTIATE_TEST_SUITE_P(
    Protocols, ExactFramedRecords,
    ::testing::Values(
        ExactFraming{"UpperHex", "Data Encoding = 1", {std::string("\x0A\xFF", 2)}, "0AFF"},
        ExactFraming{"LowerHex", "Data Encoding = 3", {std::string("\x0A\xFF", 2)}, "0aff"},
        ExactFraming{"HighBitsSet", "Data Encoding = 2", {std::string("\x01\x7F", 2)}, "\xF1\xFF"},
        ExactFraming{"CharactersEncoded",
                     "Characters Encoded = \"%\"\nCharacter Start = 92\nData Encoding = 1",
                     {"A%"},
                     "A\\25"},
        // A one-byte length prefix holds every record's length: 300 bytes
        // go as records of 255 and 45.
        ExactFraming{"OneByteLengthPrefix", "Length Size = 1",
                     {std::string(300, 'x')},
                     std::string("\xFF").append(255, 'x').append("\x2D").append(45, 'x'), "Buffer Size = 300"},
        ExactFraming{"TwoByteLengthPrefix", "Length Size = 2\nBuffer Start = \"<\"\nBuffer End = \">\"",
                     {"abc", ""},
                     std::string("<\x00\x03" "abc>", 7)},
        ExactFraming{"PaddedFileStart", "File Start = \"FSTR\"\nPadding = \".\"\nBuffer Size = 64",
                     {"hi"},
                     std::string("FSTR").append(60, '.').append("hi").append(62, '.')},
        // A protocol that adds nothing to a record: the records as they
        // stand, an empty one adding nothing, between the file's edges.
        ExactFraming{"NothingAdded", "", {"ab", "", std::string("\0\r\n\xFF", 4), std::string(64, 'z')},
                     std::string("ab\0\r\n\xFF", 6).append(64, 'z')},
        ExactFraming{"FileEdgesOnly", "File Start = \"S\"\nFile End = \"E\"", {"ab", "cd"}, "SabcdE"}),
    [](const ::testing::TestParamInfo<ExactFraming>& info) { return std::string(info.param.name); });

// A record of the temporary file that the destination's record cannot hold
// is refused, never cut, whatever the protocol adds to it.
TEST_F(OutputChannel, ARecordLongerThanTheDestinationRecordIsRefused) {
  for (const std::string protocol : {"", "Length Size = 2"}) {
    SCOPED_TRACE(protocol);
    load_registry(with_protocol(protocol));
    OutputControlBlock* block = nullptr;
    ASSERT_EQ(open(&block), 0);
    // At 40 bytes the record is one too long for the 39 set below, the smallest excess there is.
    const std::string record(40, 'r');
    EXPECT_EQ(zolpdsvg::yugpbin(block, record.data(), static_cast<int64_t>(record.size())), 0);
    block->protocol.buffer_size = 39;  // the destination's records, shorter than the record
    // The binary write succeeded because the temporary file could hold the record; the refusal
    // comes from the copy, which takes place in the close.
    EXPECT_EQ(zolpdsvg::yugpcls(block, 1), zolhost::kRecordTooSmall);
    ASSERT_FALSE(host().messages().empty());
    // The search from position 0 backwards can match only at the start of the text, which makes it
    // a prefix test. The last message is taken because the host may still hold that of the
    // previous protocol.
    EXPECT_EQ(host().messages().back().text.rfind("NOTE: 0 records", 0), 0u);  // none reached the destination
    EXPECT_TRUE(nothing_left());
  }
}

TEST_F(OutputChannel, RecordCountOfTheCloseMessageCountsTheFileEnd) {
  load_registry(with_protocol("File Start = \"S\"\nFile End = \"E\""));
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // The length is fixed at 3, so the last record is "thr"; only the number of records matters
  // here.
  for (const char* r : {"one", "two", "three"}) EXPECT_EQ(zolpdsvg::yugpbin(block, r, 3), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  ASSERT_EQ(host().messages().size(), 1u);
  EXPECT_EQ(host().messages()[0].number, 106);
  // Three data records and the File End make 4; the File Start is not counted.
  EXPECT_EQ(host().messages()[0].text, "NOTE: 4 records were written to the file " + destination_path() + ".");
}

TEST_F(OutputChannel, GenericSwitchNamesNoFile) {
  zolhost::set_switch(host(), "GENERIC", true);
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  zolpdsvg::yugppack(block, "x", 1, nullptr);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  ASSERT_EQ(host().messages().size(), 1u);
  EXPECT_EQ(host().messages()[0].text, "NOTE: 1 record was written to the output.");
}

TEST_F(OutputChannel, CountZeroDiscardsTheTemporaryFile) {
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // Opening the channel already makes the temporary file, before anything is appended.
  EXPECT_EQ(zolhost::temporary_file_count(host()), 1);
  append_document(block, 200);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  // Zero copies means that the destination is not made and no record count is reported, while the
  // temporary file is still removed.
  EXPECT_EQ(zolpdsvg::yugpcls(block, 0), 0);
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(host().messages().empty());
  EXPECT_TRUE(nothing_left());
}

// Binary data is written as it stands: no converter, no printer bytes
// inside it, while text records keep theirs.
TEST_F(OutputChannel, BinaryRecordsAreNeitherConvertedNorWrapped) {
  load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Start = \"[\"\nBuffer End = \"]\"\n");
  UpperConverter converter;
  // The converter is set on the record before the open, and it lives on the test's stack, so it
  // must outlast the block.
  record()->record_converter = converter.get();
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // The data holds a zero byte, both printer bytes and 0xFF, so that an early end or a treatment
  // as text would show in the result.
  const std::string binary("a\0]\xFF[z", 6);
  zolpdsvg::yugppack(block, "ab", 2, nullptr);
  // The text still waiting in the buffer has to go out as its own record first; otherwise "ab"
  // would land behind the binary data.
  EXPECT_EQ(zolpdsvg::yugpbin(block, binary.data(), static_cast<int64_t>(binary.size())), 0);
  zolpdsvg::yugppack(block, "cd", 2, nullptr);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(destination(), "[ab]" + binary + "[cd]");
  EXPECT_TRUE(nothing_left());
}

TEST_F(OutputChannel, TranslatedDataEncodingUsesTheLoadedTable) {
  load_registry(with_protocol("Data Encoding = 4"));
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // The table must come from the environment's pool because the close releases it together with
  // the block.
  auto* table = zolpdsvg::alloc_record<zolpdsvg::TranslateTable>(env()->pool);
  // Lower case letters move down by 32, "a" (97) to "A" (65), and other bytes map to themselves,
  // so "-1" passes unchanged.
  for (int b = 0; b < 256; ++b) table->second[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  block->translate_table = table;  // the block owns it from now on
  EXPECT_EQ(zolpdsvg::yugpbin(block, "abc-1", 5), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(destination(), "ABC-1");
  EXPECT_TRUE(nothing_left());
}

TEST_F(OutputChannel, TranslateTableThatCannotBeReadLeavesTheSlotEmpty) {
  zolpdsvg::TranslateTable dummy{};
  // The slot starts out non-null so that the test can tell a cleared slot from one that was not
  // touched.
  zolpdsvg::TranslateTable* slot = &dummy;
  // The name "none", padded with blanks to eight characters, asks for no table and is not an
  // error, hence the empty log. The second name asks for a table that cannot be read, which is
  // logged.
  zolpdsvg::LoadTranslateTable(env(), "none    ", &slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(host().log().empty());
  slot = &dummy;
  zolpdsvg::LoadTranslateTable(env(), "ASCII   ", &slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(host().log().empty());
  EXPECT_TRUE(pools_empty());
}

class WriteFailure : public OutputFixture, public ::testing::WithParamInterface<int> {};

TEST_P(WriteFailure, IsKeptAndReturnedByEveryLaterWriteAndTheClose) {
  const int k = GetParam();
  load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Start = \"<\"\nBuffer Size = 64\n");
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // Set after the open, so the count begins with the block's first record. The document must be
  // long enough to reach write k: 30 paths are about 1200 bytes, well over five records of 64.
  zolhost::fail_record_write(host(), k);
  append_document(block, 30);
  EXPECT_EQ(block->error, zolhost::kFileIo);
  EXPECT_EQ(block->records_written, k - 1);
  EXPECT_EQ(zolhost::open_file_count(host()), 0);  // the temporary file is closed at once
  EXPECT_EQ(zolpdsvg::yugpwrt(block), zolhost::kFileIo);
  zolpdsvg::yugppack(block, "more text", 9, nullptr);
  zolpdsvg::yugppki(block, 5);
  // The appends after the failure are ignored: the position stays at 1, just behind the one-byte
  // Buffer Start "<".
  EXPECT_EQ(block->fill_pos, 1);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), zolhost::kFileIo);
  EXPECT_EQ(zolpdsvg::yugpbin(block, "x", 1), zolhost::kFileIo);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), zolhost::kFileIo);
  EXPECT_FALSE(destination_exists());
  // Later calls return the kept error without logging it again.
  EXPECT_EQ(host().log().size(), 1u);  // logged once
  EXPECT_TRUE(nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Records, WriteFailure, ::testing::Values(1, 2, 5));

// A copy that fails part way is a failure of the close, not a success, and
// leaves the destination's earlier file as it was.
struct CopyFailure {
  const char* name;
  bool read;        // a read of the temporary file fails, else a write of the destination
  int which;        // 1: the File Start record; 2: the first framed record; -1: the File End record
  int32_t status;   // what the close returns
  bool logged;
};

class CopyFailures : public OutputFixture, public ::testing::WithParamInterface<CopyFailure> {};

TEST_P(CopyFailures, AreReturnedByTheClose) {
  const CopyFailure& c = GetParam();
  load_registry(with_protocol("File Start = \"S\"\nFile End = \"E\""));
  {
    // The inner scope closes the stream, so the earlier file is complete on disk before the
    // channel is opened.
    std::ofstream earlier(destination_path(), std::ios::binary);
    earlier << "the earlier file";
  }
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  append_document(block, 10);
  ASSERT_EQ(zolpdsvg::yugpwrt(block), 0);
  // Read after the last text is written, since the position of the File End depends on the final
  // count.
  const int records = block->records_written;
  // Set after the temporary file is complete, so the count starts with the copy. The destination
  // gets the File Start as write 1, the records as writes 2 to records + 1 and the File End as
  // write records + 2: with 10 records, that is write 12.
  if (c.read)
    zolhost::fail_record_read(host(), c.which);
  else
    zolhost::fail_record_write(host(), c.which > 0 ? c.which : records + 2);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), c.status);
  EXPECT_EQ(!host().log().empty(), c.logged);
  EXPECT_EQ(destination(), "the earlier file");
  EXPECT_TRUE(nothing_left());
}

// The status is the same in the four cases; what differs is the log, which stays empty when the
// File Start fails.
INSTANTIATE_TEST_SUITE_P(Steps, CopyFailures,
                         ::testing::Values(CopyFailure{"FileStart", false, 1, zolhost::kFileIo, false},
                                           CopyFailure{"FramedRecord", false, 2, zolhost::kFileIo, true},
                                           CopyFailure{"FileEnd", false, -1, zolhost::kFileIo, true},
                                           CopyFailure{"TemporaryRead", true, 2, zolhost::kFileIo, true}),
                         [](const ::testing::TestParamInfo<CopyFailure>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(OutputChannel, DestinationThatCannotBeOpenedFailsTheClose) {
  // The folder does not exist, yet the open below succeeds: the destination is not opened until
  // the close, and the error appears there.
  zolhost::set_output_path(host(), device(), dir() + "/missing/out.svg");
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  zolpdsvg::yugppack(block, "x", 1, nullptr);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), zolhost::kFileOpen);
  EXPECT_EQ(host().log().size(), 1u);
  EXPECT_TRUE(nothing_left());
}

TEST_F(OutputChannel, TranscodingWithoutMemoryFailsTheClose) {
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  UpperConverter converter;
  // Set after the open, so the allocation that fails is the one the append makes for the converted
  // text. The error is kept in the block and returned by the close.
  host().fail_any_allocation(1);
  zolpdsvg::yugppack(block, "abc", 3, converter.get());
  EXPECT_EQ(block->error, zolhost::kOutOfMemory);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), zolhost::kOutOfMemory);
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(nothing_left());
}

// The viewer command: one program with its arguments, the temporary file's
// name in place of "%s", no shell and no other "%" sequence interpreted.
TEST_F(OutputChannel, ViewerRunsOnTheTemporaryFileWithoutAShell) {
  // The name holds sequences that a formatting function or a shell would replace. The copy must
  // turn up under exactly this name.
  const std::string target = dir() + "/view%x%n;$HOME.svg";
  load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"cp %s " + target + "   \"\n");
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // The 6 is the length of "cp %s "; the three blanks at the end of the configured value are not
  // counted.
  EXPECT_EQ(block->viewer.length, static_cast<int16_t>(6 + target.size()));
  const std::string expected = append_document(block, 5);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(read_file(target), expected);
  EXPECT_SVG_SOUND(read_file(target));
  // The viewer works on the temporary file itself, so there is no copy to the destination and no
  // message with a record count.
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(host().messages().empty());
  EXPECT_TRUE(nothing_left());
}

// A registry text value holding `text` (backslashes and quotes escaped).
std::string registry_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Without the added backslash, a quote in the text would end the registry value early: a"b is
    // written as "a\"b".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string viewer_registry(const std::string& viewer) {
  return "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = " + registry_text(viewer) + "\n";
}

// The texts of the viewer messages (305) the host holds.
std::vector<std::string> viewer_messages(zolhost::Host& host) {
  std::vector<std::string> texts;
  for (const auto& m : host.messages())
    if (m.number == 305) texts.push_back(m.text);
  return texts;
}

// A viewer that cannot run, or whose program fails, is reported with the
// command it tried (message 305) and the log.
TEST_F(OutputChannel, ViewerFailuresAreReported) {
  struct Case {
    std::string viewer;
    int32_t status;
    std::string reported;  // message 305's command, up to the file name
    size_t logs;
  };
  // The reported command shows the temporary file's name in place of "%s". Only its folder is
  // known beforehand, so the comparison stops there.
  const std::string temporary = zolhost::temporary_directory(host());
  const std::string missing = dir() + "/no-such-program";
  // A program that runs but ends with a failure is reported while the close still returns 0 and
  // logs nothing. A program that cannot be started, or a command with an unclosed quote, fails the
  // close and is logged once.
  const Case cases[] = {
      {"false %s", 0, "false " + temporary, 0},
      {missing + " %s", zolhost::kCommandFailed, missing + " " + temporary, 1},
      {"echo \"unclosed %s", zolhost::kCommandFailed, "echo \"unclosed " + temporary, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewer);
    // The host is shared by the cases, so the messages and log of the previous one must go before
    // the counts are checked.
    host().messages().clear();
    host().log().clear();
    load_registry(viewer_registry(c.viewer));
    OutputControlBlock* block = nullptr;
    ASSERT_EQ(open(&block), 0);
    zolpdsvg::yugppack(block, "x", 1, nullptr);
    EXPECT_EQ(zolpdsvg::yugpcls(block, 1), c.status);
    const std::vector<std::string> reported = viewer_messages(host());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("command " + c.reported), std::string::npos) << reported[0];
    EXPECT_EQ(host().log().size(), c.logs);
    EXPECT_FALSE(destination_exists());
    EXPECT_TRUE(nothing_left());
  }
}

// A command whose text before "%s" is long still runs whole: the command
// is made in an area of its own size, never cut (the program gets the
// whole folder name it is given).
TEST_F(OutputChannel, ALongViewerCommandRunsWhole) {
  // The folder grows by parts of 200 characters, since file systems commonly limit a single name
  // to 255, until the command is longer than 1500 bytes.
  std::string folder = dir();
  while (folder.size() < 1500) folder += "/" + std::string(200, 'd');
  std::filesystem::create_directories(folder);
  load_registry(viewer_registry("cp -t " + folder + " %s"));
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(open(&block), 0);
  // Copied before the close because the name is stored in the block. "cp -t" keeps the file's own
  // name, which is needed to find the copy.
  const std::string name(block->file_info.name, static_cast<size_t>(block->file_info.name_length));
  const std::string expected = append_document(block, 3);
  EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
  EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
  EXPECT_EQ(read_file(folder + "/" + std::filesystem::path(name).filename().string()), expected);
  EXPECT_TRUE(viewer_messages(host()).empty());
  EXPECT_TRUE(nothing_left());
}

// Runs `body` with TMPDIR set to `folder` (made first), so that the host's
// temporary files are made there; TMPDIR is put back after.
template <typename Body>
void with_temporary_folder(const std::string& folder, Body body) {
  std::filesystem::create_directories(folder);
  // The value is copied at once, as setting the variable may invalidate the pointer; afterwards
  // the pointer only tells whether the variable existed. An unset variable is removed again, not
  // left empty.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  // An ASSERT that fails in the body returns from the body alone, so the variable is still put
  // back.
  body();
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// The file name reaches the viewer as one argument, blanks, quotes and
// backslashes and all, whether "%s" stands alone, inside the command's own
// quotes or at the start of a word.
TEST_F(OutputChannel, ViewerTakesTheFileNameAsOneArgument) {
  with_temporary_folder(dir() + "/a dir with \"quotes\" \\ and\tblanks", [&] {
    const std::string target = dir() + "/copy of it.svg";
    const std::string viewers[] = {"cp %s \"" + target + "\"", "cp \"%s\" \"" + target + "\"",
                                   "cp %s\"\" \"" + target + "\""};
    for (const std::string& viewer : viewers) {
      SCOPED_TRACE(viewer);
      load_registry(viewer_registry(viewer));
      OutputControlBlock* block = nullptr;
      ASSERT_EQ(open(&block), 0);
      const std::string name(block->file_info.name, static_cast<size_t>(block->file_info.name_length));
      // Confirms that the temporary file really lies in the awkward folder; without this the test
      // could pass on a harmless name.
      ASSERT_NE(name.find("a dir with \"quotes\" \\ and\tblanks"), std::string::npos) << name;
      const std::string expected = append_document(block, 3);
      EXPECT_EQ(zolpdsvg::yugpwrt(block), 0);
      EXPECT_EQ(zolpdsvg::yugpcls(block, 1), 0);
      EXPECT_EQ(read_file(target), expected);
      // Removed so that the next command has to make the copy itself and cannot pass on this one.
      std::filesystem::remove(target);
      EXPECT_TRUE(viewer_messages(host()).empty());
      EXPECT_TRUE(nothing_left());
    }
  });
}

// A command that cannot be made whole is refused, never cut and run: a file
// name longer than the command's room for it (1023 bytes), or one whose
// quoting no longer fits that room. The refusal names the command as
// configured; nothing runs (the copy is never made).
struct RefusedName {
  const char* name;
  std::string component;  // of the temporary folder, repeated
  size_t length;          // the folder's length, at least
};

class ViewerRefusal : public OutputChannel, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(ViewerRefusal, ACommandThatCannotBeMadeWholeIsRefused) {
  std::string folder = dir();
  while (folder.size() < GetParam().length) folder += "/" + GetParam().component;
  with_temporary_folder(folder, [&] {
    const std::string target = dir() + "/copy.svg";
    const std::string viewer = "cp %s " + target;
    load_registry(viewer_registry(viewer));
    OutputControlBlock* block = nullptr;
    ASSERT_EQ(open(&block), 0);
    // Makes sure that each case meets its own limit: the long name exceeds 1023 bytes by itself,
    // while the one with quotes stays below and is refused for its escaped length.
    EXPECT_EQ(block->file_info.name_length > 1023, GetParam().length > 1023);
    zolpdsvg::yugppack(block, "x", 1, nullptr);
    EXPECT_EQ(zolpdsvg::yugpcls(block, 1), zolhost::kCommandFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
    const std::vector<std::string> reported = viewer_messages(host());
    ASSERT_EQ(reported.size(), 1u);
    // No command was made, so the message shows the configured text with "%s" still in it, unlike
    // the failures of commands that were tried.
    EXPECT_NE(reported[0].find("command " + viewer + " did"), std::string::npos) << reported[0];
    EXPECT_EQ(host().log().size(), 1u);
    EXPECT_TRUE(nothing_left());
  });
}

// The second name is 700 bytes or so, but twice that with its quotes
// escaped.
INSTANTIATE_TEST_SUITE_P(Names, ViewerRefusal,
                         ::testing::Values(RefusedName{"TooLong", std::string(200, 'n'), 1100},
                                           RefusedName{"TooManyQuotes", std::string("a").append(100, '"').append("b"), 600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zoltest
