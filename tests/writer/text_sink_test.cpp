// The text sink: the column rule on both ends, converters, the document
// buffer's growth and its failure, and the records of a compressed document.
#include <string>
#include <tuple>
#include <vector>

#include "case_names.h"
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

// Piece by piece, and as one list of pieces (which the sink may write
// together): the same text and column.
TEST_P(ColumnRule, BreaksOnlyBeforeAPiece) {
  const auto& [c, method] = GetParam();
  start(method);
  W->column = c.column;
  for (const std::string& p : c.pieces) zolpdsvg::svg_append(W, p.data(), static_cast<int32_t>(p.size()));
  EXPECT_EQ(written(), c.text);
  EXPECT_EQ(W->column, c.after);
  release();

  start(method);
  W->column = c.column;
  std::vector<Piece> list;
  for (const std::string& p : c.pieces) list.push_back(Piece{p.data(), static_cast<int32_t>(p.size())});
  zolpdsvg::svg_append_pieces(W, list.data(), list.size());
  EXPECT_EQ(written(), c.text) << "as a list";
  EXPECT_EQ(W->column, c.after) << "as a list";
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

// Lists of pieces against the same pieces one by one, at every column from
// 240 to 260 and across the end of small records: the same document.
TEST_P(SinkEnds, ListsWriteWhatTheirPiecesWrite) {
  load_registry(with_protocol("", "Buffer Size = 64"));
  auto draw = [&](bool as_lists) {
    start(GetParam());
    for (int32_t column = 240; column <= 260; ++column) {
      W->column = column;
      const Piece pieces[] = {"\" ", "y=\"", Piece{"0123456789abcdefghijklmnopqrstuvwxyz", column % 37}, "\"/>\r\n"};
      if (as_lists) {
        zolpdsvg::svg_append(W, {pieces[0], pieces[1], pieces[2], pieces[3]});
      } else {
        for (const Piece& p : pieces) zolpdsvg::svg_append(W, p);
      }
      zolpdsvg::svg_coordinate(W, column);
    }
    const std::string text = finish();
    release();
    return text;
  };
  const std::string one_by_one = draw(false);
  EXPECT_EQ(draw(true), one_by_one);
  EXPECT_NE(one_by_one.find("\r\n\"/>\r\n"), std::string::npos) << "a break before a list's last piece";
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
  zolpdsvg::svg_append_number(W, 12);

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

// A piece that does not fit beside the text held sends that text to the
// deflate stream; the buffer grows only for a piece larger than all of it.
struct GrowthCase {
  const char* name;
  int64_t capacity;
  int32_t length;     // bytes already in the buffer
  int32_t piece;      // bytes appended
  bool converter;     // a literal converter is set (room for 4 bytes a character)
  bool put;           // appended with yugp_svg_put instead of the append step
  int64_t grown;      // capacity afterwards
  bool streamed;      // the bytes held went to the deflate stream first
};

const GrowthCase kGrowth[] = {
    {"TextHeldGoesToTheStream", 8, 6, 4, false, false, 8, true},
    {"GrowsByALargerPiece", 8, 6, 20, false, false, 28, true},
    {"FitsWithoutGrowth", 8, 6, 2, false, false, 8, false},
    {"FullBufferGoesToTheStream", 8, 8, 1, false, false, 8, true},
    {"ConverterRoomCounts", 8, 6, 3, true, false, 20, true},
    {"PutGrowsTheSameWay", 8, 6, 20, false, true, 28, true},
    {"NoBufferYet", 0, 0, 5, false, true, 5, false},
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
  if (c.put) {
    EXPECT_EQ(zolpdsvg::yugp_svg_put(&W->document, W->env, piece.data(), c.piece), 0);
  } else {
    zolpdsvg::svg_append(W, piece.data(), c.piece);
  }
  EXPECT_EQ(W->document.capacity, c.grown);
  EXPECT_EQ(task().pool().block_size(W->document.data), c.grown);
  ASSERT_EQ(W->zstream != nullptr, c.streamed);
  if (c.streamed) {
    EXPECT_EQ(W->zstream->total_in, static_cast<uLong>(c.length));
  }
  const std::string held(reinterpret_cast<const char*>(W->document.data), static_cast<size_t>(W->document.length));
  EXPECT_EQ(held, c.streamed ? piece : before + piece);
  // The whole text reaches the document; the old block went back to the
  // pool (the fixture's end finds nothing left).
  EXPECT_EQ(finish(), before + piece);
}

INSTANTIATE_TEST_SUITE_P(Cases, Growth, ::testing::ValuesIn(kGrowth),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterFixture, RefusedGrowthEndsTheTask) {
  start(kInMemory, 8);
  task().pool().fail_allocation(1);
  const int32_t status = boundary([&] {
    zolpdsvg::svg_append(W, "123456789");
    ADD_FAILURE() << "the append returned";
    return 0;
  });
  EXPECT_TRUE(exited());
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  const auto& log = host().log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "ERROR: status 0x80000803 (out of memory).");
  EXPECT_EQ(log.back(), "ERROR: the task ended with status 0x80000803.");
  EXPECT_EQ(written(), "");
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
  zolpdsvg::svg_append_number(W, 400);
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
  start(kInMemory);
  draw_sample(W, 60);
  const std::string collected = written();
  EXPECT_EQ(finish(), collected);
  const std::string whole = destination();
  release();

  // A buffer far smaller than the document: its text goes to the stream
  // piece by piece, and the buffer never grows.
  start(kInMemory, 64);
  const int64_t blocks = task().pool().live_blocks();
  draw_sample(W, 60);
  EXPECT_NE(W->zstream, nullptr);
  // The stream record, the compressor's state and the output area come from
  // the task's pool (and go back there: the fixture's end finds none left).
  EXPECT_GE(task().pool().live_blocks() - blocks, 3);
  EXPECT_EQ(W->document.capacity, 64);
  const std::string compressed = finish();
  EXPECT_EQ(compressed, collected);
  EXPECT_SVG_SOUND(compressed);
  // Record for record what one deflate call over the whole text gives,
  // cut by buffcode.
  EXPECT_EQ(destination(), whole);
  release();
  z_stream s{};
  ASSERT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(collected.size())));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(collected.data()));
  s.avail_in = static_cast<uInt>(collected.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  start(kDirect);
  zolpdsvg::buffcode(W->iocb, out.data(), static_cast<int32_t>(s.total_out));
  deflateEnd(&s);
  EXPECT_EQ(finish(), whole);
  release();

  start(kDirect);
  draw_sample(W, 60);
  const std::string direct = finish();
  EXPECT_NE(direct, collected);
  EXPECT_EQ(without_line_ends(direct), without_line_ends(collected));
  EXPECT_SVG_SOUND(direct);
}

// ------------------------------------------------------------------- runs

// A run writes what its parts write one by one, wherever the column and the
// record being filled (or the document buffer) stand: line breaks before
// any part (inside a joined part too), records ended or the buffer handed
// on before a piece or a number that does not fit.
class Runs : public WriterFixture, public ::testing::WithParamInterface<int32_t> {
 protected:
  struct Outcome {
    std::string text;
    int32_t column;
    int32_t records;
  };

  // Starts a document whose record being filled (direct output) or
  // document buffer keeps `room` bytes free with the column at `column`,
  // writes `write`, and ends it.
  template <typename Write>
  Outcome run_with(int32_t column, int32_t room, Write write) {
    start(GetParam());
    const zolpdsvg::OutputControlBlock* b = W->iocb;
    const int64_t filler = GetParam() == kDirect ? b->capacity - b->printer_end.length - b->fill_pos - room
                                                 : W->document.capacity - W->document.length - room;
    if (filler > 0) zolpdsvg::svg_sink(W, std::string(static_cast<size_t>(filler), 'f').data(),
                                       static_cast<int32_t>(filler));
    W->column = column;
    write();
    Outcome out{"", W->column, W->iocb->records_written};
    out.text = finish();
    release();
    return out;
  }

  // The parts as their own calls write them, each literal of a joined part
  // a piece of its own.
  void write_one_by_one(const std::vector<zolpdsvg::RunPart>& parts) {
    using zolpdsvg::RunPart;
    for (const RunPart& part : parts) {
      if (part.kind == RunPart::kCoordinate) {
        zolpdsvg::svg_coordinate(W, part.value);
      } else if (part.kind == RunPart::kInteger) {
        zolpdsvg::svg_append_number(W, part.value);
      } else {
        const char* text = part.piece.text;
        for (int32_t j = 0; j < part.joined; ++j) {
          const int32_t length = part.joined > 1 ? part.lengths[j] : part.piece.length;
          if (j == 0 && part.kind == RunPart::kBegin) {
            zolpdsvg::svg_begin(W, Piece{text, length});
          } else {
            zolpdsvg::svg_append(W, text, length);
          }
          text += length;
        }
      }
    }
  }
};

TEST_P(Runs, WriteWhatTheirPartsWrite) {
  using zolpdsvg::RunPart;
  static constexpr uint8_t kJoined[] = {2, 6, 6};
  static constexpr uint8_t kJoinedBegin[] = {0, 6};
  constexpr RunPart joined = zolpdsvg::run_joined("; fill: none; ", kJoined);
  constexpr RunPart joined_begin = zolpdsvg::run_joined("fill: ", kJoinedBegin, RunPart::kBegin);
  const std::vector<std::vector<RunPart>> runs = {
      {"M", zolpdsvg::run_coordinate(-2147483647 - 1), " ", zolpdsvg::run_coordinate(999)},
      {joined, zolpdsvg::run_integer(12345), joined, zolpdsvg::run_integer(-7), "x"},
      {joined_begin, "#12AB9F", joined, zolpdsvg::run_begin("<rect "), zolpdsvg::run_coordinate(0)},
      {zolpdsvg::run_begin(Piece{"", 0}), joined, zolpdsvg::run_integer(0)},
      {"ab", joined},
      {"ab", joined, zolpdsvg::run_begin("<g "), zolpdsvg::run_coordinate(5)},
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    const std::vector<RunPart>& parts = runs[r];
    for (int32_t column : {0, 230, 238, 240, 245, 253, 254, 400}) {
      for (int32_t room : {0, 1, 5, 11, 12, 20, 30, 40, 60, 4000}) {
        const Outcome one_by_one = run_with(column, room, [&] { write_one_by_one(parts); });
        const Outcome together = run_with(column, room, [&] {
          zolpdsvg::svg_append_run(W, parts.data(), static_cast<int32_t>(parts.size()));
        });
        SCOPED_TRACE("run " + std::to_string(r) + ", column " + std::to_string(column) + ", room " +
                     std::to_string(room));
        EXPECT_EQ(together.text, one_by_one.text);
        EXPECT_EQ(together.column, one_by_one.column);
        EXPECT_EQ(together.records, one_by_one.records);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, Runs, ::testing::Values(kInMemory, kDirect),
                         [](const auto& info) { return std::string(method_name(info.param)); });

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
