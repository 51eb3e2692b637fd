// Opening a document through the loaded module: what the device publishes,
// the block it leaves, the head it writes, the query-only opening, and
// failures of every kind leaving nothing behind.
//
// Until the module ends documents itself, a test ends one with the output
// channel (last record, delivery) and the release routine, through the
// module's core entered with the same host.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../fonts/font_fixture.h"
#include "binding/graphics_blocks.h"
#include "case_names.h"
#include "device_status.h"
#include "document/opening.h"
#include "failure_sweep.h"
#include "fixtures.h"
#include "fonts/font_record.h"
#include "head_texts.h"
#include "host_files.h"
#include "host_options.h"
#include "host_registry.h"
#include "document/device_defaults.h"
#include "output/output.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "writer/text_sink.h"

namespace zoltest {
namespace {

using zolpdsvg::SvgDCB;
using zolpdsvg::SvgWriter;

constexpr int32_t kQueryOnly = zolpdsvg::kOpenQueryOnly;

std::string advanced(const std::string& values) { return "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n" + values + "\n"; }

// FreeType's own pixel figures of DejaVu Sans Mono (the default printer
// font) at a size in decipoints and a resolution: height and the advance
// every glyph of it has.
struct MonoFigures {
  int32_t height = 0;
  int32_t advance = 0;
};
MonoFigures mono_figures(int32_t decipoints, int32_t dpi) {
  MonoFigures f;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return f;
  if (FT_New_Face(library, kDejaVuMono.c_str(), 0, &face) == 0) {
    FT_Set_Char_Size(face, 0, decipoints * 64 / 10, static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi));
    auto px = [](FT_Pos v) { return static_cast<int32_t>(std::floor(static_cast<double>(v) / 64 + 0.5)); };
    f.height = px(face->size->metrics.height);
    FT_Load_Glyph(face, FT_Get_Char_Index(face, 'h'), FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH);
    f.advance = px(face->glyph->metrics.horiAdvance);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return f;
}

class OpeningTest : public ModuleFixture {
 protected:
  OpeningTest() {
    // The module's core, for the test's own end of a document.
    mcn_main(host().anchor(), host().process_anchor());
    destination_ = dir_ + "/out.svg";
    zolhost::set_output_path(host(), device(), destination_);
  }
  ~OpeningTest() override {
    if (dcb() != nullptr) zolpdsvg::release_document(record(), dcb());
  }

  // Opens a document through the module's vector.
  int32_t open(int32_t flags = 0, int32_t width = 0, int32_t height = 0) {
    zolhost::DeviceHandle* h = handle();
    return dev().yuggpre(&h, nullptr, nullptr, width, height, flags, env());
  }

  SvgDCB* dcb() { return static_cast<SvgDCB*>(record()->dcb); }
  SvgWriter* writer() { return &dcb()->writer; }

  // Ends the open document: the first page group and the root element,
  // the last record, the output delivered, everything else released.
  // The destination's text.
  std::string end_document() {
    SvgWriter* W = writer();
    zolpdsvg::svg_append(W, "</g></svg>");
    EXPECT_EQ(zolpdsvg::yugpwrt(W->iocb), 0);
    EXPECT_EQ(zolpdsvg::yugpcls(W->iocb, 1), 0);
    W->iocb = nullptr;
    zolpdsvg::release_document(record(), dcb());
    return read_file(destination_);
  }

  // The text collected in the document buffer so far.
  std::string in_memory() {
    const SvgWriter* W = writer();
    return std::string(reinterpret_cast<const char*>(W->document.data), static_cast<size_t>(W->document.length));
  }

  bool destination_exists() const { return std::filesystem::exists(destination_); }

  // Nothing of a document is left: no block, no file open, no temporary
  // file, no registry key open, no pool block.
  ::testing::AssertionResult nothing_left() {
    if (record()->dcb != nullptr) return ::testing::AssertionFailure() << "a block is still attached";
    if (zolhost::open_file_count(host()) != 0) return ::testing::AssertionFailure() << "a file is still open";
    if (zolhost::temporary_file_count(host()) != 0) return ::testing::AssertionFailure() << "a temporary file is left";
    if (zolhost::registry(host()).open_handles() != 0)
      return ::testing::AssertionFailure() << "a registry key is still open";
    return pools_empty();
  }

  // The device's attributes as the opening reads them.
  zolpdsvg::DeviceAttributes attributes() {
    zolpdsvg::DeviceAttributes a{};
    EXPECT_EQ(zolpdsvg::yugpgda(handle(), &a), 0);
    return a;
  }

  // The head of a document without options on a device of that size.
  static std::string plain_end(int32_t width, int32_t height) {
    return " viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\">\r\n<g id=\"Page1\">\r\n";
  }

  TempFolder temp_{"zolopen"};
  std::string dir_ = temp_.path();
  std::string destination_;
};

// ------------------------------------------------------------ success

TEST_F(OpeningTest, PublishesTheDeviceAndWritesTheHead) {
  const zolpdsvg::DeviceAttributes a = attributes();
  ASSERT_GT(a.width, 0);
  ASSERT_GT(a.x_resolution, 0);
  ASSERT_EQ(open(0, 0, 700), 0);
  EXPECT_TRUE(driver_messages(host()).empty());

  const zolhost::DeviceInformation& info = record()->information;
  const int32_t dpi = static_cast<int32_t>(a.x_resolution * 25.4 + 0.5);
  const MonoFigures mono = mono_figures(120, dpi);
  ASSERT_GT(mono.height, 0);
  EXPECT_EQ(info.x_resolution, a.x_resolution);
  EXPECT_EQ(info.y_resolution, a.y_resolution);
  EXPECT_EQ(info.x_resolution_copy, a.x_resolution);
  EXPECT_EQ(info.y_resolution_copy, a.y_resolution);
  EXPECT_EQ(info.flags, 1);
  EXPECT_EQ(info.width, a.width);
  EXPECT_EQ(info.height, a.height);
  EXPECT_EQ(info.width_override, a.width);
  EXPECT_EQ(info.height_override, 700);
  EXPECT_EQ(info.color_depth, 24);
  EXPECT_EQ(info.colors, 16777216);
  EXPECT_EQ(info.capabilities, 10);
  // The text cells of the page: the device's width, the height asked for.
  EXPECT_EQ(info.text_rows, 700 / mono.height);
  EXPECT_EQ(info.text_columns, a.width / mono.advance);

  EXPECT_EQ(status_differences(record()->status, opened_status(1, 0)), "");
  // Left, right, top, bottom from the attributes' top, bottom, left, right.
  EXPECT_EQ(record()->margins[0], a.margins[zolpdsvg::kMarginLeft]);
  EXPECT_EQ(record()->margins[1], a.margins[zolpdsvg::kMarginRight]);
  EXPECT_EQ(record()->margins[2], a.margins[zolpdsvg::kMarginTop]);
  EXPECT_EQ(record()->margins[3], a.margins[zolpdsvg::kMarginBottom]);
  EXPECT_EQ(std::string(record()->driver_class, 3), "SVG");

  ASSERT_NE(dcb(), nullptr);
  EXPECT_EQ(std::string(dcb()->tag, 8), "svgDCB  ");
  const SvgWriter* W = writer();
  EXPECT_EQ(W->env, env());
  EXPECT_NE(W->iocb, nullptr);
  // The page is the size asked for, each side the device's where none was.
  EXPECT_EQ(W->settings.width, a.width);
  EXPECT_EQ(W->settings.height, 700);
  EXPECT_EQ(W->settings.x_dpi, dpi);
  EXPECT_EQ(W->counters.page, 1);
  EXPECT_EQ(W->counters.pattern, 1);
  EXPECT_EQ(W->nothing_drawn, 1);
  EXPECT_EQ(W->pen.line_width, 1);
  EXPECT_EQ(W->pen.foreground, 1);
  EXPECT_EQ(W->pen.background, 0);
  EXPECT_EQ(W->pen.color, W->pen.foreground);
  EXPECT_EQ(std::string(W->pen.color_value, 8), "#000000;");
  EXPECT_EQ(W->document.data, nullptr);
  ASSERT_NE(W->text_buffer, nullptr);
  EXPECT_EQ(W->text_buffer_size, 256);
  EXPECT_EQ(task().pool().block_size(W->text_buffer), 256);
  EXPECT_EQ(W->settings.graphics_options, zolpdsvg::getgzcom(0));
  EXPECT_NE(W->fonts.library, nullptr);
  // The default registry names an installed family, never an alias.
  EXPECT_EQ(std::string(W->interactive.tooltip_family, static_cast<size_t>(W->interactive.tooltip_family_len)),
            "DejaVu Sans Mono");
  const zolhost::SvgFontRecord* font = dcb()->default_font;
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->use_count, -1);
  EXPECT_EQ(font->prev, nullptr);
  EXPECT_EQ(font->next, nullptr);
  EXPECT_EQ(font->height, mono.height);
  EXPECT_EQ(font->avg_width, mono.advance);
  EXPECT_STREQ(font->actual.typeface_name, "<ttf> DejaVu Sans Mono");
  EXPECT_EQ(W->fonts.ascent, font->ascent);
  EXPECT_EQ(W->fonts.descent, font->descent);
  EXPECT_EQ(W->fonts.max_advance, font->max_advance);

  const std::string text = end_document();
  EXPECT_EQ(text, kRoot + k10 + kFull + plain_end(a.width, 700) + kEnd);
  EXPECT_SVG_SOUND(text);
  EXPECT_TRUE(nothing_left());
}

// The version and profile options reach the head; with compression the
// head is collected in a document buffer of its first size.
TEST_F(OpeningTest, HeadsOfVersionsAndProfiles) {
  struct Case {
    const char* name;
    std::string values;
    std::string head;  // up to the view box
    bool in_memory;
  };
  const Case cases[] = {
      {"1.1 with its type", "Version = \"SVG 1.1\"\nDTD = 1", kXmlDecl + kType11 + kRoot + k11 + kFull, false},
      {"Tiny 1.1 without a type", "Version = \"SVG Tiny 1.1\"\nDTD = 1", kXmlDecl + kRoot + k11 + kTiny, false},
      {"Basic 1.1", "Version = \"SVG Basic 1.1\"\nDTD = 0", kRoot + k11 + kBasic, false},
      {"Tiny 1.2 has no type", "Version = \"SVG Tiny 1.2\"\nDTD = 1", kXmlDecl + kRoot + k12 + kTiny, false},
      {"1.2 in memory", "Version = \"SVG 1.2\"\nDTD = 1\nCompression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"",
       kXmlDecl + kRoot + k12 + kFull, true},
      {"1.0 by default", "Version = -\nDTD = -\nCompression Enabled = -", kRoot + k10 + kFull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_registry(advanced(c.values));
    const zolpdsvg::DeviceAttributes a = attributes();
    ASSERT_EQ(open(), 0);
    const std::string expected = c.head + plain_end(a.width, a.height);
    if (c.in_memory) {
      EXPECT_EQ(writer()->settings.compression_method, zolpdsvg::kCompressInMemory);
      EXPECT_EQ(writer()->document.capacity, zolpdsvg::kDocumentBufferSize);
      EXPECT_EQ(task().pool().block_size(writer()->document.data), zolpdsvg::kDocumentBufferSize);
      EXPECT_EQ(in_memory(), expected);
      EXPECT_SVG_SOUND(in_memory() + kEnd);
      zolpdsvg::release_document(record(), dcb());
      EXPECT_FALSE(destination_exists()) << "a discarded output was delivered";
    } else {
      const std::string text = end_document();
      EXPECT_EQ(text, expected + kEnd);
      EXPECT_SVG_SOUND(text);
      std::filesystem::remove(destination_);
    }
    EXPECT_TRUE(nothing_left());
  }
}

// A device whose printer the registry does not have is refused before
// anything is made, for queries too: its settings would all silently take
// their defaults. The log names the printers the registry has, and what is
// missing: the printer's key, or, for a name that cannot be a key (the key
// SVG\ADVANCED exists), a key name.
TEST_F(OpeningTest, APrinterTheRegistryLacksIsRefused) {
  load_registry("[CORE\\PRINTING\\PRINTERS\\Plotter 2\\ADVANCED]\nTooltips = 1\n");
  const struct {
    std::string name;
    int32_t flags;
    bool key_name;
  } cases[] = {{"SVGX", 0, true},
               {"SVG\\ADVANCED", 0, false},
               {"", 0, false},
               {std::string(231, 'P'), 0, true},
               {std::string(232, 'P'), 0, false},
               {"SVGX", kQueryOnly, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.name + "' flags " + std::to_string(c.flags));
    std::memcpy(record()->device_name, c.name.data(), c.name.size());
    record()->device_name_length = static_cast<int16_t>(c.name.size());
    const size_t lines = host().log().size();
    EXPECT_EQ(open(c.flags), zolhost::kUnknownPrinter);
    EXPECT_TRUE(nothing_left());
    EXPECT_FALSE(destination_exists());
    ASSERT_EQ(host().log().size(), lines + 1);
    if (c.key_name) {
      EXPECT_EQ(host().log().back(), "ERROR: The registry has no printer '" + c.name +
                                         "' (no key CORE\\PRINTING\\PRINTERS\\" + c.name +
                                         "): the document is not opened; it has 'SVG', 'Plotter 2'.");
    } else {
      EXPECT_EQ(host().log().back(), "ERROR: The printer name '" + c.name +
                                         "' cannot be a key of CORE\\PRINTING\\PRINTERS (a printer's key name is "
                                         "not empty, holds no backslash and has at most 231 characters): the "
                                         "document is not opened; the registry has 'SVG', 'Plotter 2'.");
    }
  }
  // A name of the registry's, in any case, opens.
  std::memcpy(record()->device_name, "plotter 2", 9);
  record()->device_name_length = 9;
  ASSERT_EQ(open(), 0);
  end_document();
  EXPECT_TRUE(nothing_left());
}

// A query-only opening publishes the device and makes the fonts, reads no
// option, opens no output and says nothing of a substituted font.
TEST_F(OpeningTest, QueryOnlyOpeningWritesNothing) {
  load_registry(std::string(kBrokenDefault) + advanced("Version = \"SVG 1.1\"\nDTD = 1"));
  const zolpdsvg::DeviceAttributes a = attributes();
  ASSERT_EQ(open(kQueryOnly | 2), 0);
  const zolhost::DeviceInformation& info = record()->information;
  const MonoFigures mono = mono_figures(120, static_cast<int32_t>(a.x_resolution * 25.4 + 0.5));
  EXPECT_EQ(info.flags, 3);
  // Flag 2 turns an upright device of orientation 0.
  EXPECT_EQ(info.width, a.height);
  EXPECT_EQ(info.height, a.width);
  EXPECT_EQ(info.text_rows, a.width / mono.height);
  EXPECT_EQ(info.text_columns, a.height / mono.advance);
  EXPECT_EQ(record()->status.color, 1);
  EXPECT_TRUE(driver_messages(host()).empty());
  EXPECT_FALSE(destination_exists());
  EXPECT_EQ(zolhost::temporary_file_count(host()), 0);

  ASSERT_NE(dcb(), nullptr);
  const SvgWriter* W = writer();
  EXPECT_EQ(W->iocb, nullptr);
  EXPECT_EQ(W->document.data, nullptr);
  EXPECT_EQ(W->settings.version, 0);
  EXPECT_EQ(W->settings.dtd, 0);
  EXPECT_EQ(W->interactive.tooltip_family_len, 0);
  EXPECT_EQ(W->nothing_drawn, 0);
  EXPECT_EQ(W->counters.page, 0);
  EXPECT_NE(W->fonts.library, nullptr);
  EXPECT_EQ(dcb()->default_font->use_count, -1);
  EXPECT_STREQ(dcb()->default_font->request.typeface_name, "ZOL Monospace");

  // A full opening on the same device releases the query's block first.
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(driver_messages(host()).size(), 1u);
  EXPECT_EQ(driver_messages(host())[0].number, 306);
  const std::string text = end_document();
  EXPECT_EQ(text.rfind(kXmlDecl + kType11 + kRoot + k11 + kFull, 0), 0u) << text;
  EXPECT_SVG_SOUND(text);
  EXPECT_TRUE(nothing_left());
}

// A document opened for queries only has no output: the entries that
// write answer "no document" and write nothing, the font queries serve it,
// and its end releases it.
TEST_F(OpeningTest, AQueryOnlyDocumentTakesNoDrawing) {
  ASSERT_EQ(open(kQueryOnly), 0);
  zolhost::DeviceHandle* h = handle();
  const uint8_t text[] = "Hi";
  EXPECT_EQ(dev().yugsclr(h, 1), zolpdsvg::kNoDocument);
  EXPECT_EQ(dev().yugstyl(h, 3, 1, 2, 0), zolpdsvg::kNoDocument);
  EXPECT_EQ(dev().yugline(h, 0, 0, 10, 10), zolpdsvg::kNoDocument);
  EXPECT_EQ(dev().yugrect(h, 0, 0, 10, 10, 1), zolpdsvg::kNoDocument);
  EXPECT_EQ(dev().yugtext(h, 5, 5, text, 2), zolpdsvg::kNoDocument);
  EXPECT_EQ(dev().yugdagg(h, 0, 0, nullptr, 0), zolpdsvg::kNoDocument);
  dev().yugeras(h);
  dev().yugflsh(h);
  zolhost::TextExtent extent{};
  EXPECT_EQ(dev().yugdtxs(h, nullptr, text, 2, &extent), 0);
  EXPECT_GT(extent.width, 0);
  EXPECT_EQ(dev().yugfesl(record()), 0);
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(nothing_left());
}

// A default font that reports no height and no width still gives whole
// text cells.
TEST_F(OpeningTest, AFontWithoutHeightOrWidthGivesOneTextCell) {
  std::vector<uint8_t> bytes = read_bytes(kDejaVuMono);
  ASSERT_FALSE(bytes.empty());
  const size_t hhea = sfnt_table(bytes, "hhea");
  const size_t hmtx = sfnt_table(bytes, "hmtx");
  const size_t os2 = sfnt_table(bytes, "OS/2");
  ASSERT_TRUE(hhea != 0 && hmtx != 0 && os2 != 0);
  for (size_t at : {hhea + 4, hhea + 6, hhea + 8, hhea + 10}) put16(bytes, at, 0);  // ascender .. advanceWidthMax
  for (size_t at : {os2 + 68, os2 + 70, os2 + 72, os2 + 74, os2 + 76}) put16(bytes, at, 0);  // typo and win metrics
  const uint16_t metrics = be16(bytes, hhea + 34);
  for (uint16_t i = 0; i < metrics; ++i) put16(bytes, hmtx + 4u * i, 0);
  const std::string flat = dir_ + "/flat.ttf";
  write_bytes(flat, bytes);
  load_registry("[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Flat\\ATTRIBUTES]\nType = 0\nFamily = 3\n"
                "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Flat\\CHARACTER SETS\\Western]\nID = 1\n"
                "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Flat\\CODE\\104]\nFile = \"" +
                flat + "\"\n[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\nFont Typeface = \"<ttf> Flat\"\n");
  ASSERT_EQ(open(), 0);
  EXPECT_STREQ(dcb()->default_font->actual.typeface_name, "<ttf> Flat");
  EXPECT_EQ(dcb()->default_font->height, 0);
  EXPECT_EQ(dcb()->default_font->avg_width, 0);
  EXPECT_EQ(record()->information.text_rows, 1);
  EXPECT_EQ(record()->information.text_columns, 1);
  EXPECT_SVG_SOUND(end_document());
  EXPECT_TRUE(nothing_left());
}

// ------------------------------------------------------------ failures

// Every failed opening gives its status, delivers nothing and leaves
// nothing: no block, no file, no temporary file, no key, no pool block.
struct FailureCase {
  const char* name;
  std::string registry;
  int64_t failing_assignment;  // the nth file assignment fails (0: none)
  int32_t status;              // 0: any failure
  int message;                 // the driver message issued, 0 for none
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OpeningFailureTest : public OpeningTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpeningFailureTest, LeavesNothing) {
  const FailureCase& c = GetParam();
  load_registry(c.registry);
  // The default font's file is assigned first, the output's temporary
  // file second.
  zolhost::fail_file_call(host(), "yxrasgn", c.failing_assignment);
  const int32_t status = open();
  if (c.status != 0) {
    EXPECT_EQ(status, c.status);
  } else {
    EXPECT_NE(status, 0);
  }
  EXPECT_TRUE(nothing_left());
  EXPECT_FALSE(destination_exists());
  const auto messages = driver_messages(host());
  if (c.message != 0) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, c.message);
    EXPECT_NE(messages[0].text.find("SVG"), std::string::npos) << messages[0].text;
  } else {
    EXPECT_TRUE(messages.empty());
  }
  // The device is published all the same.
  EXPECT_EQ(record()->information.capabilities, 10);
  EXPECT_EQ(record()->information.colors, 16777216);
}

INSTANTIATE_TEST_SUITE_P(
    Opening, OpeningFailureTest,
    ::testing::Values(FailureCase{"no_temporary_file", "", 2, 0, 0},
                      FailureCase{"records_too_small", advanced("Buffer Size = 4"), 0, zolhost::kRecordTooSmall, 0},
                      FailureCase{"no_font_at_all", std::string(kBrokenDefault) + kNoFallback, 0, 0, 307}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A printer the registry does not know: the attributes' failure comes
// back before anything is published or made.
TEST_F(OpeningTest, UnknownPrinterFailsBeforeAnythingIsPublished) {
  zolhost::print_options(host()).printer = "Nowhere";
  std::memset(&record()->information, 0xAB, sizeof record()->information);
  const zolhost::DeviceInformation before = record()->information;
  EXPECT_NE(open(), 0);
  EXPECT_EQ(std::memcmp(&record()->information, &before, sizeof before), 0);
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(nothing_left());
}

zolhost::yyrcgef_fn* g_real_yyrcgef = nullptr;
int32_t title_read_fails(int32_t a, int32_t option, int32_t b, int32_t c, int32_t d, char** buffer, int32_t* length,
                         int32_t e, zolhost::TaskEnvironment* task) {
  if (option == 4508) return zolhost::code(0x80003005);
  return g_real_yyrcgef(a, option, b, c, d, buffer, length, e, task);
}

// A head that cannot read its title fails the opening after the output was
// opened and written to: the output is discarded.
TEST_F(OpeningTest, AFailedTitleReadDiscardsTheOutput) {
  g_real_yyrcgef = reinterpret_cast<zolhost::yyrcgef_fn*>(host().service(zolhost::kService_yyrcgef));
  host().set_service(zolhost::kService_yyrcgef, reinterpret_cast<void*>(&title_read_fails));
  load_registry(advanced("Buffer Size = 64"));
  EXPECT_EQ(open(), zolhost::code(0x80003005));
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(nothing_left());
}

// An allocation failure at each allocation of an opening (compressed, so
// that the document buffer is one of them): a failed opening answers out
// of memory (the font engine's memory too), says so in the error log,
// delivers nothing and leaves nothing; an opening that absorbs the failure
// writes a sound head and leaves nothing once ended.
TEST_F(OpeningTest, EachAllocationFailingLeavesNothing) {
  load_registry(advanced("Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n"
                         "Version = \"SVG 1.1\"\nDTD = 1"));
  // A first opening makes the host's shared graphics options block.
  ASSERT_EQ(open(), 0);
  zolpdsvg::release_document(record(), dcb());
  const int64_t before = host().total_allocations();
  ASSERT_EQ(open(), 0);
  const int64_t count = host().total_allocations() - before;
  zolpdsvg::release_document(record(), dcb());
  ASSERT_TRUE(nothing_left());
  ASSERT_GT(count, 10);

  int failed = 0;
  for (FailureSweep sweep(FailureSweep::kAllocations, count); sweep.next();) {
    SCOPED_TRACE("allocation " + std::to_string(sweep.n()) + " of " + std::to_string(count));
    host().log().clear();
    sweep.arm(host());
    const int32_t status = boundary([&] { return open(); });
    sweep.disarm();
    ASSERT_FALSE(exited());
    if (status != 0) {
      ++failed;
      EXPECT_EQ(status, zolhost::kOutOfMemory) << std::hex << status;
      ASSERT_FALSE(host().log().empty());
      EXPECT_EQ(host().log().back(),
                "ERROR: The document of the printer 'SVG' was not opened: out of memory (status 0x80000803).");
      EXPECT_EQ(record()->dcb, nullptr);
    } else {
      // The failure was absorbed (an option read, say, which then takes
      // its default): the document is still sound.
      ASSERT_NE(dcb(), nullptr);
      if (writer()->settings.compression_method == zolpdsvg::kCompressInMemory) {
        EXPECT_SVG_SOUND(in_memory() + kEnd);
        zolpdsvg::release_document(record(), dcb());
      } else {
        EXPECT_SVG_SOUND(end_document());
        std::filesystem::remove(destination_);
      }
    }
    EXPECT_FALSE(destination_exists());
    ASSERT_TRUE(nothing_left());
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace zoltest
