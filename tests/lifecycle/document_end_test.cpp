// The end of the document: the trailer, the compression, the close and the
// release of every record.
#include <gtest/gtest.h>

#include <zlib.h>

#include "writer/page_group.h"
#include "document/document_release.h"
#include "failure_sweep.h"
#include "host_files.h"
#include "host_options.h"
#include "registry/keywords.h"
#include "lifecycle_fixture.h"

namespace zoltest {
namespace {

class DocumentEnd : public LifecycleFixture {
 protected:
  // Opens a document, ends `pages` - 1 pages and marks it drawn.
  void draw_pages(const std::string& options, int pages) {
    open_document(options);
    // Each page ends, and the next begins as a drawing call would begin it.
    for (int p = 1; p < pages; ++p) {
      zolpdsvg::yugflsh(handle());
      zolpdsvg::resume_page(W);
    }
    W->nothing_drawn = 0;
  }
};

std::string without_line_ends(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 2);
  return text;
}

// ---------------------------------------------------------------- trailer

struct TrailerCase {
  const char* name;
  const char* options;
  int pages;
  int32_t tooltip_lines;  // as the hot spots of the pages left it
  const char* trailer;    // from the last page's end to the end of the definitions
};

const char kSheetStart[] =
    "<style type=\"text/css\"><![CDATA[\r\n    text { font-kerning: none; font-feature-settings: 'kern' 0; "
    "white-space-collapse: preserve; white-space-collapse: preserve-spaces; stroke-width: ";
const char kButtonClasses[] =
    "    a { cursor:pointer } \r\n"
    "     .ActiveClass       { fill: #275E94; stroke: #275E94; font-family: 'DejaVu Sans Mono'; font-size:12px; }\r\n"
    "     .DisabledClass     { fill: #A9A9A9; stroke: #A9A9A9; font-family: 'DejaVu Sans Mono'; font-size:12px; }\r\n"
    "     .RectClass         { fill: #F1EACB; stroke: #996600; }\r\n"
    "     .RolloverRectClass { fill: #CFDEEB; stroke: #7F9DB9; }\r\n";
const char kTooltipSheet[] =
    "<style type=\"text/css\"><![CDATA[\r\n    text.ietiptext { white-space: normal }\r\n"
    "    text.tiptext { white-space: pre }\r\n]]></style>\r\n";

std::string trailer(const std::string& stroke_width, bool classes, const std::string& clip, bool tooltip_sheet) {
  return std::string("</g>\r\n<defs>\r\n") + kSheetStart + stroke_width + " }\r\n" + (classes ? kButtonClasses : "") +
         "]]></style>\r\n" + clip + (tooltip_sheet ? kTooltipSheet : "") + "</defs>\r\n";
}
std::string clip_box(const char* top, const char* height) {
  return std::string("<clipPath id=\"clipBox\">\r\n<rect x=\"0\" y=\"") + top + "\" width=\"816\" height=\"" + height +
         "\"/>\r\n</clipPath>\r\n";
}

class Trailer : public DocumentEnd,
                public ::testing::WithParamInterface<std::tuple<const char*, const char*, int, int32_t, std::string>> {
};

// The trailer of each kind of document, byte for byte; the script block and
// the end of the root element close it.
TEST_P(Trailer, IsWrittenAfterTheLastPage) {
  const auto& [name, options, pages, lines, expected] = GetParam();
  draw_pages(options, pages);
  W->interactive.tooltip_lines = lines;
  clear_written();
  const std::string before = all_written();
  ASSERT_EQ(end_document(), 0);
  const std::string svg = delivered();
  EXPECT_SVG_SOUND(svg);
  ASSERT_GE(svg.size(), before.size());
  std::string rest = svg.substr(before.size());
  // The last page's button bar and the index page have tests of their own:
  // here they are left out, from the bar to the end of the index page (or
  // of the last page's group). With buttons the last page has its bar,
  // the one page of a document too.
  const bool buttons = std::string(options).find("Control Buttons") != std::string::npos;
  EXPECT_EQ(rest.rfind("<a>\r\n<rect id=\"onbutton", 0) == 0, buttons) << rest.substr(0, 200);
  const size_t index = rest.find("</g>\r\n<g id=\"IndexPage\"");
  if (index != std::string::npos) {
    rest = "</g>\r\n" + rest.substr(rest.find("<defs>\r\n", index));
  } else if (buttons) {
    rest = rest.substr(std::min(rest.find("</g>\r\n<defs>\r\n"), rest.size()));
  }
  EXPECT_EQ(rest.substr(0, expected.size()), expected);
  const std::string script = rest.substr(std::min(expected.size(), rest.size()));
  EXPECT_EQ(script.find("<script type=\"text/ecmascript\"><![CDATA["), 0u) << script;
  const std::string end = "]]></script>\r\n</svg>\r\n";
  EXPECT_EQ(script.substr(script.size() - std::min(script.size(), end.size())), end);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Trailer,
    ::testing::Values(
        std::make_tuple("Plain", "", 1, 0, trailer("0.0", false, "", false)),
        std::make_tuple("StrokeWidth", "Text stroke-width = 1.25", 1, 0, trailer("1.25", false, "", false)),
        std::make_tuple("Clipped", "clipPath = 1", 2, 0, trailer("0.0", false, clip_box("0", "1056"), false)),
        std::make_tuple("ButtonsOnePage", "Control Buttons = \"ALWAYS\"\nclipPath = 1", 1, 0,
                        trailer("0.0", true, clip_box("-21", "1077"), false)),
        std::make_tuple("ButtonsTwoPages", "Control Buttons = \"ALWAYS\"\nclipPath = 1", 2, 0,
                        trailer("0.0", true, clip_box("-21", "1077"), false)),
        std::make_tuple("TooltipsWithoutLines", "Tooltips = 1", 1, 0, trailer("0.0", false, "", false)),
        std::make_tuple("TooltipsWithLines", "Tooltips = 1", 1, 3, trailer("0.0", false, "", true)),
        std::make_tuple("LinesWithoutTooltips", "", 1, 3, trailer("0.0", false, "", false))),
    [](const auto& info) { return std::string(std::get<0>(info.param)); });

// ------------------------------------------------------------ compression

// The same drawing written directly, as a GZIP stream and as a ZLIB stream:
// each compressed destination inflates to the direct document but for the
// line breaks (numbers count differently in the column while the document
// is built in memory) and the stroke width's zero ("0" against "0.0").
// Every compressed record holds at most 255 bytes.
TEST_F(DocumentEnd, CompressedDocumentsInflateToTheDirectOne) {
  load_registry(with_protocol("Length Size = 2", "Buffer Size = 1024"));
  std::vector<std::string> documents;
  for (const char* compression : {"", kGzip, kZlib}) {
    SCOPED_TRACE(compression);
    // Enough pages to fill the 128 KB document buffer: its
    // text goes to the deflate stream as the pages are drawn.
    draw_pages(std::string("Page Layout = \"OVERLAYED\"\nclipPath = 1\n") + compression, 3000);
    const bool in_memory = W->settings.compression_method == zolpdsvg::kCompressInMemory;
    const int32_t header = W->settings.compression_header;
    if (in_memory) {
      EXPECT_EQ(W->document.capacity, zolpdsvg::kDocumentBufferSize);
      ASSERT_NE(W->zstream, nullptr);
      EXPECT_GT(W->zstream->total_in, 0u);
    }
    ASSERT_EQ(end_document(), 0);
    std::string joined;
    for (const std::string& r : records_of(destination())) {
      if (in_memory) {
        EXPECT_LE(r.size(), 255u);
      }
      joined += r;
    }
    if (in_memory) {
      EXPECT_EQ(joined.compare(0, 2, header == 0 ? "\x1f\x8b" : "\x78\x9c"), 0) << "wrapper";
      bool ok = false;
      joined = inflate_text(joined, &ok);
      EXPECT_TRUE(ok);
    }
    EXPECT_SVG_SOUND(joined);
    EXPECT_NE(joined.find("<g id=\"Page3000\" clip-path=\"url(#clipBox)\">\r\n"), std::string::npos);
    documents.push_back(without_line_ends(joined));
    EXPECT_TRUE(nothing_left());
  }
  const std::string zero_direct = "stroke-width: 0.0 }";
  const size_t at = documents[0].find(zero_direct);
  ASSERT_NE(at, std::string::npos);
  documents[0].replace(at, zero_direct.size(), "stroke-width: 0 }");
  EXPECT_EQ(documents[1], documents[0]);
  EXPECT_EQ(documents[2], documents[0]);
}

// A document that deflate cannot shrink still goes out whole: its stream is
// longer than the document. (The bytes here are no text at all: only the
// compressor is under test.)
TEST_F(DocumentEnd, AStreamLongerThanTheDocumentIsWrittenWhole) {
  draw_pages(kGzip, 1);
  std::string bytes(300000, '\0');
  uint32_t state = 12345;
  for (char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 24);
  }
  W->document.length = 0;
  zolpdsvg::yugp_svg_put(&W->document, env(), bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_EQ(end_document(), 0);
  const std::string raw = destination();
  EXPECT_GT(raw.size(), bytes.size() + 32);
  bool ok = false;
  const std::string text = inflate_text(raw, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text.compare(0, bytes.size(), bytes), 0);
  EXPECT_NE(text.find("</svg>\r\n", bytes.size()), std::string::npos);
}

// The deflate level of the host's option is used as it is; a stream whose
// compressor cannot be set up delivers nothing and answers a host status
// (never one of the compressor's own codes).
TEST_F(DocumentEnd, TheLevelIsTheHostsAndABadOneDeliversNothing) {
  for (int64_t level : {1, 9}) {
    zolhost::set_number_option(host(), zolpdsvg::kOptionDeflateLevel, level);
    draw_pages(kZlib, 2);
    EXPECT_EQ(W->settings.compression_level, level);
    ASSERT_EQ(end_document(), 0);
    const std::string raw = destination();
    ASSERT_GE(raw.size(), 2u);
    // The ZLIB header's level bits: 0 for level 1, 3 for levels 7 to 9.
    EXPECT_EQ((static_cast<uint8_t>(raw[1]) >> 6) & 3, level == 1 ? 0 : 3);
    std::filesystem::remove(destination_path());
  }
  draw_pages(kGzip, 1);
  W->settings.compression_level = 12;  // what no option reading lets through
  EXPECT_EQ(end_document(), zolpdsvg::kCompressorFailed);
  EXPECT_FALSE(destination_exists());
  EXPECT_EQ(record()->dcb, nullptr);
}

// ---------------------------------------------------- close and release

// Its end answers the warning that says so.
TEST_F(DocumentEnd, ADocumentWithNothingDrawnIsNotDelivered) {
  for (const char* compression : {"", kGzip}) {
    open_document(compression);
    zolpdsvg::yugflsh(handle());
    EXPECT_EQ(end_document(), zolpdsvg::kNothingDrawn);
    EXPECT_FALSE(destination_exists());
    EXPECT_TRUE(nothing_left());
  }
}

// Everything the block owns goes, the font engine and the glyph cache with
// their pools included; the device record keeps no pointer to it, and a
// second end finds no document.
TEST_F(DocumentEnd, EveryRecordIsReleased) {
  open_document(kGzip, true);
  ASSERT_NE(W->fonts.library, nullptr);
  ASSERT_NE(block()->default_font->glyph_cache, nullptr);
  ASSERT_FALSE(host().named_pools().empty());
  W->element.polygon_points = zolpdsvg::vmalcp_handler(env()->pool, 40, 0x2006);
  record()->status.font = block()->default_font;
  W->nothing_drawn = 0;
  EXPECT_EQ(end_document(), 0);
  EXPECT_EQ(record()->dcb, nullptr);
  EXPECT_EQ(record()->font_transcoder, nullptr);
  EXPECT_EQ(record()->status.font, nullptr);
  EXPECT_TRUE(nothing_left());
  EXPECT_TRUE(host().named_pools().empty());
  EXPECT_EQ(zolpdsvg::yugfesl(record()), zolpdsvg::kNoDocument);
  EXPECT_TRUE(destination_exists());
}

// A block without an output (an opening for a query only) is released and
// nothing is written.
TEST_F(DocumentEnd, ABlockWithoutOutputIsOnlyReleased) {
  open_document("", true);
  zolpdsvg::yugpcls(W->iocb, 0);
  W->iocb = nullptr;
  W->element.path_open = 1;
  EXPECT_EQ(end_document(), 0);
  EXPECT_FALSE(destination_exists());
  EXPECT_EQ(record()->dcb, nullptr);
  EXPECT_TRUE(nothing_left());
}

TEST_F(DocumentEnd, ADeviceWithoutADocumentAnswersNoDocument) {
  EXPECT_EQ(zolpdsvg::yugfesl(record()), zolpdsvg::kNoDocument);
}

// A record write that fails at any point of a small document ends it with
// the failure: nothing is delivered, nothing stays open or allocated.
TEST_F(DocumentEnd, AFailedRecordWriteAnywhereEndsWithItsStatus) {
  load_registry(with_protocol("", "Buffer Size = 64"));
  for (const char* compression : {"", kGzip}) {
    SCOPED_TRACE(compression);
    int failures = 0;
    for (FailureSweep sweep(FailureSweep::kRecordWrites); sweep.next();) {
      const int64_t k = sweep.n();
      open_document(compression);
      sweep.arm(host());
      zolpdsvg::yugflsh(handle());
      W->nothing_drawn = 0;
      const int32_t status = end_document();
      sweep.disarm();
      if (status == 0) {
        EXPECT_TRUE(destination_exists());
        std::filesystem::remove(destination_path());
        break;
      }
      ++failures;
      EXPECT_EQ(status, zolhost::kFileIo) << "write " << k;
      EXPECT_EQ(record()->dcb, nullptr);
      ASSERT_TRUE(nothing_left()) << "write " << k;
    }
    EXPECT_GT(failures, 3);
  }
}

// An allocation refused at any point of the end of a compressed document
// ends it with out of memory (also when the allocation is the
// compressor's); nothing is left. A refusal while compressing delivers
// nothing; one while the output's copy is made to the destination leaves
// what was copied (the output channel's close answers the failure).
TEST_F(DocumentEnd, ARefusedAllocationAnywhereInTheEndLeavesNothing) {
  int compressing = 0;
  int copying = 0;
  for (FailureSweep sweep(FailureSweep::kAllocations); sweep.next();) {
    const int64_t n = sweep.n();
    draw_pages(kGzip, 2);
    sweep.arm(host());
    const int32_t status = boundary([&] { return end_document(); });
    sweep.disarm();
    if (status == 0) break;
    EXPECT_FALSE(exited()) << "allocation " << n;
    EXPECT_EQ(status, zolhost::kOutOfMemory) << "allocation " << n;
    EXPECT_EQ(record()->dcb, nullptr);
    ASSERT_TRUE(nothing_left()) << "allocation " << n;
    if (destination_exists()) {
      ++copying;
      std::filesystem::remove(destination_path());
    } else {
      EXPECT_EQ(copying, 0) << "allocation " << n;
      ++compressing;
    }
  }
  EXPECT_GE(compressing, 3);  // at least the stream record, the compressor's state, the output buffer
  EXPECT_TRUE(destination_exists());
}

// A full document buffer at the end sends its text to the deflate stream;
// a stream that cannot start is the end's answer and nothing is delivered
// (the task goes on).
TEST_F(DocumentEnd, AStreamThatCannotStartInTheTrailerDeliversNothing) {
  draw_pages(kGzip, 1);
  ASSERT_EQ(W->zstream, nullptr);
  W->document.length = static_cast<int32_t>(W->document.capacity) - 4;
  host().fail_any_allocation(1);
  EXPECT_EQ(boundary([&] { return end_document(); }), zolhost::kOutOfMemory);
  host().fail_any_allocation(0);
  EXPECT_FALSE(exited());
  EXPECT_FALSE(destination_exists());
}

// The deflate stream's failures while the pages are drawn wait for the end:
// a refused allocation as the stream starts, a failed record write of the
// compressed text. The end answers them, nothing is delivered, every record
// is released and the task goes on.
TEST_F(DocumentEnd, AStreamFailureWhileDrawingIsTheEndsAnswer) {
  constexpr int kPages = 6000;  // enough text to fill the document buffer twice
  int refused = 0;
  for (int64_t n = 1;; ++n) {
    open_document(kGzip);
    host().fail_any_allocation(n);
    for (int p = 1; p < kPages; ++p) zolpdsvg::yugflsh(handle());
    host().fail_any_allocation(0);
    ASSERT_TRUE(W->zstream != nullptr || W->zstatus != 0) << "the text reached the stream while the pages were drawn";
    W->nothing_drawn = 0;
    const int32_t status = boundary([&] { return end_document(); });
    if (status == 0) {
      ASSERT_TRUE(destination_exists());
      std::filesystem::remove(destination_path());
      break;
    }
    ++refused;
    EXPECT_FALSE(exited()) << "allocation " << n;
    EXPECT_TRUE(status == zolhost::kOutOfMemory || status == Z_MEM_ERROR) << "allocation " << n << ": " << status;
    EXPECT_FALSE(destination_exists()) << "allocation " << n;
    ASSERT_TRUE(nothing_left()) << "allocation " << n;
  }
  EXPECT_GE(refused, 3);  // the stream record, the compressor's state, the output area

  load_registry(with_protocol("", "Buffer Size = 64"));
  open_document(kGzip);
  zolhost::fail_record_write(host(), 2);
  // Enough pages for the compressor to give out its first blocks.
  for (int p = 1; p < 20 * kPages; ++p) zolpdsvg::yugflsh(handle());
  zolhost::fail_record_write(host(), 0);
  EXPECT_EQ(W->iocb->error, zolhost::kFileIo) << "a compressed record was written while drawing";
  W->nothing_drawn = 0;
  EXPECT_EQ(end_document(), zolhost::kFileIo);
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(nothing_left());
}

// A write failure during the pages stays with the output; the end answers it.
TEST_F(DocumentEnd, AnEarlierWriteFailureIsTheEndsAnswer) {
  load_registry(with_protocol("", "Buffer Size = 64"));
  open_document();
  zolhost::fail_record_write(host(), 1);
  for (int p = 0; p < 5; ++p) zolpdsvg::yugflsh(handle());
  zolhost::fail_record_write(host(), 0);
  EXPECT_EQ(W->iocb->error, zolhost::kFileIo);
  W->nothing_drawn = 0;
  EXPECT_EQ(end_document(), zolhost::kFileIo);
  EXPECT_FALSE(destination_exists());
}

}  // namespace
}  // namespace zoltest
