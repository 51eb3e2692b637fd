// The text sink: the column rule on both ends, converters, the document
// buffer's growth and its failure, and the records of a compressed document.
#include <string>
#include <tuple>
#include <vector>

#include "writer_fixture.h"

namespace zoltest {
namespace {

using zolpdsvg::Piece;

// ------------------------------------------------------------ column rule

struct ColumnCase {
  const char* name;
  int32_t column;                    // on entry
  std::vector<std::string> pieces;
  std::string text;                  // what reaches the document
  int32_t after;                     // the column afterwards
};

std::vector<std::string> repeat(const std::string& piece, int n) { return std::vector<std::string>(n, piece); }
std::string times(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

const ColumnCase kColumnCases[] = {
    {"At253TenBytesStayOnTheLine", 253, {"0123456789"}, "0123456789", 263},
    {"ThenOneByteBreaksFirst", 253, {"0123456789", "x"}, "0123456789\r\nx", 1},
    {"At254TheBreakComesFirst", 254, {"<rect "}, "\r\n<rect ", 6},
    {"OwnLineEndDoesNotReset", 10, {"</g>\r\n"}, "</g>\r\n", 16},
    {"FarPastTheEnd", 300, {"a", "bc"}, "\r\nabc", 3},
    {"EmptyPieceStillTakesTheRule", 254, {""}, "\r\n", 0},
    {"LineOfTens", 0, repeat("0123456789", 27), times("0123456789", 26) + "\r\n0123456789", 10},
};

class ColumnRule : public WriterFixture, public ::testing::WithParamInterface<std::tuple<ColumnCase, int32_t>> {};

TEST_P(ColumnRule, BreaksOnlyBeforeAPiece) {
  const auto& [c, method] = GetParam();
  start(method);
  W->column = c.column;
  for (const std::string& p : c.pieces) zolpdsvg::svg_append(W, p.data(), static_cast<int32_t>(p.size()));
  EXPECT_EQ(written(), c.text);
  EXPECT_EQ(W->column, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnRule, ::testing::Combine(::testing::ValuesIn(kColumnCases),
                                                               ::testing::Values(kInMemory, kDirect)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + method_name(std::get<1>(info.param));
                         });

class SinkEnds : public WriterFixture, public ::testing::WithParamInterface<int32_t> {};

// A writer that begins a line sets the column and never breaks before its
// first piece; prepared text takes the rule but no conversion.
TEST_P(SinkEnds, BeginAndPreparedText) {
  start(GetParam());
  W->column = 300;
  zolpdsvg::svg_begin(W, "<path d=\"");
  EXPECT_EQ(W->column, 9);
  W->column = 250;
  zolpdsvg::svg_append_prepared(W, "&#233;x", 7);
  EXPECT_EQ(W->column, 257);
  zolpdsvg::svg_append_prepared(W, "\xC3\xA9", 2);
  EXPECT_EQ(written(), "<path d=\"&#233;x\r\n\xC3\xA9");
  EXPECT_EQ(W->column, 2);
}

INSTANTIATE_TEST_SUITE_P(Ends, SinkEnds, ::testing::Values(kInMemory, kDirect),
                         [](const auto& info) { return std::string(method_name(info.param)); });

// ------------------------------------------------------------- converters

// Which converter a kind of text passes on its way to the output.
struct MatrixCase {
  const char* name;
  int32_t method;
  bool protocol_none;   // output encoding = the session encoding (UTF-8), else Latin-1
  int32_t base;         // the host's base encoding
  char piece;           // converter of pieces: 'N' none, 'L' literal, 'S' session, 'R' record
  char prepared;        // converter of prepared text
  bool numbers;         // the number converter shapes the number text written
};

const MatrixCase kMatrix[] = {
    {"DirectBaseEncoding", kDirect, true, zolhost::kEncodingUtf8, 'N', 'R', false},
    {"DirectSessionEncoding", kDirect, true, zolhost::kEncodingLatin1, 'S', 'R', false},
    {"DirectOtherEncoding", kDirect, false, zolhost::kEncodingUtf8, 'L', 'N', true},
    {"DirectOtherEncodingIsBase", kDirect, false, zolhost::kEncodingLatin1, 'N', 'N', true},
    {"InMemorySessionEncoding", kInMemory, true, zolhost::kEncodingLatin1, 'L', 'N', true},
    {"InMemoryOtherEncoding", kInMemory, false, zolhost::kEncodingUtf8, 'L', 'N', true},
};

class ConverterMatrix : public WriterFixture, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(ConverterMatrix, EachKindOfTextTakesItsConverter) {
  const MatrixCase& c = GetParam();
  if (!c.protocol_none) load_registry(with_protocol("Data Encoding = 0", "Buffer Size = 1024"));
  host().set_base_encoding(c.base);
  zolhost::RecordingConverter literal(zolhost::upper_case), session, record_conv, number(zolhost::letters_for_digits);
  record()->literal_converter = literal.get();
  record()->session_converter = session.get();
  record()->record_converter = record_conv.get();
  record()->number_converter = number.get();
  start(c.method);
  zolpdsvg::svg_append(W, "abc");
  zolpdsvg::svg_append_prepared(W, "pq", 2);
  zolpdsvg::svg_integer(W, 12);

  auto saw = [](const zolhost::RecordingConverter& r, const std::string& t) {
    for (const std::string& s : r.seen())
      if (s == t) return true;
    return false;
  };
  EXPECT_EQ(saw(literal, "abc"), c.piece == 'L');
  EXPECT_EQ(saw(session, "abc"), c.piece == 'S');
  EXPECT_EQ(saw(record_conv, "abc"), c.piece == 'R');
  EXPECT_EQ(saw(record_conv, "pq"), c.prepared == 'R');
  EXPECT_FALSE(saw(literal, "pq") || saw(session, "pq"));
  const std::string piece = c.piece == 'L' ? "ABC" : "abc";
  EXPECT_EQ(written(), piece + "pq" + (c.numbers ? "bc" : "12"));
  EXPECT_EQ(W->column, 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConverterMatrix, ::testing::ValuesIn(kMatrix),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- document buffer

struct GrowthCase {
  const char* name;
  int64_t capacity;
  int32_t length;     // bytes already in the buffer
  int32_t piece;      // bytes appended
  bool converter;     // a literal converter is set (room for 4 bytes a character)
  bool put;           // appended with yugp_svg_put instead of the append step
  int64_t grown;      // capacity afterwards
};

const GrowthCase kGrowth[] = {
    {"Doubles", 8, 6, 4, false, false, 16},
    {"GrowsByALargerPiece", 8, 6, 20, false, false, 28},
    {"FitsWithoutGrowth", 8, 6, 2, false, false, 8},
    {"FullBufferDoubles", 8, 8, 1, false, false, 16},
    {"ConverterRoomCounts", 8, 6, 3, true, false, 20},
    {"PutGrowsTheSameWay", 8, 6, 20, false, true, 28},
    {"NoBufferYet", 0, 0, 5, false, true, 5},
};

class Growth : public WriterFixture, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(Growth, KeepsTheTextAndReturnsTheOldBlock) {
  const GrowthCase& c = GetParam();
  zolhost::RecordingConverter literal;
  if (c.converter) record()->literal_converter = literal.get();
  start(kInMemory, c.capacity);
  const std::string before(static_cast<size_t>(c.length), 'x');
  if (c.length > 0) std::memcpy(W->document.data, before.data(), before.size());
  W->document.length = c.length;
  const std::string piece = std::string(static_cast<size_t>(c.piece), 'y');
  const int64_t blocks = task().pool().live_blocks() + (c.capacity == 0 ? 1 : 0);
  if (c.put) {
    EXPECT_EQ(zolpdsvg::yugp_svg_put(&W->document, W->env, piece.data(), c.piece), 0);
  } else {
    zolpdsvg::svg_append(W, piece.data(), c.piece);
  }
  EXPECT_EQ(W->document.capacity, c.grown);
  EXPECT_EQ(written(), before + piece);
  EXPECT_EQ(task().pool().live_blocks(), blocks);
  EXPECT_EQ(task().pool().block_size(W->document.data), c.grown);
}

INSTANTIATE_TEST_SUITE_P(Cases, Growth, ::testing::ValuesIn(kGrowth),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterFixture, RefusedGrowthEndsTheTask) {
  start(kInMemory, 8);
  zolpdsvg::svg_append(W, "123456");
  task().pool().fail_allocation(1);
  const int32_t status = boundary([&] {
    zolpdsvg::svg_append(W, "7890");
    ADD_FAILURE() << "the append returned";
    return 0;
  });
  EXPECT_TRUE(exited());
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  const auto& log = host().log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "ERROR: status 0x80000803.");
  EXPECT_EQ(log.back(), "ERROR: the task ended with status 0x80000803.");
  EXPECT_EQ(written(), "123456");
  EXPECT_EQ(W->document.capacity, 8);
}

// ------------------------------------------------- compressed document

struct CodeCase {
  const char* name;
  int32_t length;
  std::vector<int32_t> blanks;   // positions of the only blanks
  std::vector<size_t> records;   // lengths of the binary records
};

const CodeCase kCodeCases[] = {
    {"NoBlank", 600, {}, {255, 255, 90}},
    {"OneBlankAt100", 600, {100}, {101, 255, 244}},
    {"ShortRestIsOneRecord", 200, {3, 50, 199}, {200}},
    {"BlankAtZeroIsNeverTaken", 300, {0}, {255, 45}},
    {"BlankAt254EndsAFullRecord", 300, {254}, {255, 45}},
    {"BlankAt1", 300, {1}, {2, 255, 43}},
    {"LastBlankWins", 700, {10, 200, 400}, {201, 200, 255, 44}},
    {"Exactly255", 255, {}, {255}},
    {"Empty", 0, {}, {}},
};

class Buffcode : public WriterFixture, public ::testing::WithParamInterface<CodeCase> {};

// The pieces pass no converter and carry no printer bytes; a text record
// still pending is written first.
TEST_P(Buffcode, CutsRecordsOfAtMost255Bytes) {
  const CodeCase& c = GetParam();
  load_registry(with_protocol("Length Size = 2",
                              "Buffer Size = 1024\nBuffer Start = \"[\"\nBuffer End = \"]\""));
  host().set_session_encoding(zolhost::kEncodingLatin1);  // the output encoding
  zolhost::RecordingConverter upper(zolhost::upper_case);
  record()->record_converter = upper.get();
  start(kInMemory);
  ASSERT_EQ(W->iocb->output_encoding, zolhost::kEncodingLatin1);
  std::string data;
  for (int32_t i = 0; i < c.length; ++i) data.push_back(static_cast<char>('a' + i % 26));
  for (int32_t k : c.blanks) data[static_cast<size_t>(k)] = ' ';
  zolpdsvg::yugppack(W->iocb, "head", 4, nullptr);
  EXPECT_EQ(zolpdsvg::buffcode(W->iocb, data.data(), c.length), W->iocb);
  EXPECT_EQ(zolpdsvg::yugpcls(W->iocb, 1), 0);
  W->iocb = nullptr;
  const std::vector<std::string> records = records_of(destination());
  ASSERT_EQ(records.size(), c.records.size() + 1);
  EXPECT_EQ(records[0], "[head]");
  std::string joined;
  for (size_t i = 0; i < c.records.size(); ++i) {
    EXPECT_EQ(records[i + 1].size(), c.records[i]) << "record " << i + 1;
    joined += records[i + 1];
  }
  EXPECT_EQ(joined, data);
  EXPECT_TRUE(upper.seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Buffcode, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterFixture, BuffcodeAfterAFailedWriteDropsTheRest) {
  start(kInMemory);
  const std::string data(700, 'z');
  zolhost::fail_record_write(host(), 2);
  EXPECT_EQ(zolpdsvg::buffcode(W->iocb, data.data(), 700), W->iocb);
  EXPECT_EQ(W->iocb->error, zolhost::kFileIo);
  EXPECT_EQ(W->iocb->fill_pos, W->iocb->printer_start.length);
  EXPECT_EQ(zolpdsvg::yugpcls(W->iocb, 1), zolhost::kFileIo);
  W->iocb = nullptr;
  EXPECT_FALSE(destination_exists());
}

// A document of paths, styles, text and numbers, through the writer only.
void draw_sample(zolpdsvg::SvgWriter* W, int paths) {
  zolpdsvg::svg_begin(W, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  zolpdsvg::svg_integer(W, 400);
  zolpdsvg::svg_append(W, {"\" height=\"", "300\">", zolpdsvg::kLineEnd});
  for (int i = 0; i < paths; ++i) {
    zolpdsvg::svg_begin(W, "<path d=\"");
    zolpdsvg::svg_append(W, "M");
    zolpdsvg::svg_coordinate(W, i * 7 - 300);
    zolpdsvg::svg_append(W, " ");
    zolpdsvg::svg_coordinate(W, -i);
    for (int k = 0; k < 30; ++k) {
      zolpdsvg::svg_append(W, "L");
      zolpdsvg::svg_coordinate(W, k * 13 + i);
      zolpdsvg::svg_append(W, " ");
      zolpdsvg::svg_coordinate(W, (k % 2 == 0 ? 1 : -1) * k * 1000);
    }
    zolpdsvg::svg_append(W, {"\"", " style=\""});
    W->pen.line_width = i % 4 + 1;
    W->pen.line_cap = i % 4;
    W->pen.line_join = i % 3;
    W->pen.line_style = i % 2;
    zolpdsvg::svg_strokestyle(W);
    zolpdsvg::svg_append(W, {"\"", "/>\r\n"});
    W->element.style_open = 0;
  }
  zolpdsvg::svg_append(W, {"</svg>", zolpdsvg::kLineEnd});
}

std::string without_line_ends(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 2);
  return text;
}

// The compressed document inflates back to the text that was collected, and
// the compressor's memory came from the task's pool and went back there.
// Both ends give the same text for the same calls (no decimals here) but
// for the line breaks: a compressed coordinate counts its digits too.
TEST_F(WriterFixture, CompressedDocumentInflatesToTheSameText) {
  start(kInMemory, 64);
  draw_sample(W, 60);
  const std::string collected = written();
  EXPECT_GT(W->document.capacity, 64);
  const std::string compressed = finish();
  EXPECT_EQ(compressed, collected);
  EXPECT_GT(compressor_blocks_, 0);
  EXPECT_SVG_SOUND(compressed);
  release();

  start(kDirect);
  draw_sample(W, 60);
  const std::string direct = finish();
  EXPECT_NE(direct, collected);
  EXPECT_EQ(without_line_ends(direct), without_line_ends(collected));
  EXPECT_SVG_SOUND(direct);
}

TEST_F(WriterFixture, CompressorMemoryFailureIsReportedToTheCompressor) {
  start(kInMemory);
  z_stream s{};
  s.zalloc = &zolpdsvg::svg_zalloc;
  s.zfree = &zolpdsvg::svg_zfree;
  s.opaque = W;
  task().pool().fail_allocation(1);
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_MEM_ERROR);
}

}  // namespace
}  // namespace zoltest
