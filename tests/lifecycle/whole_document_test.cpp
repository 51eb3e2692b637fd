// Whole documents through the loaded module, as the host drives them: the
// opening, pages with their names, aggregates drawn, the end; and every
// allocation and every record write of a small document refused in turn.
// (Until the opening is built these tests have nothing to open and skip.)
#include <gtest/gtest.h>

#include <filesystem>

#include "../writer/writer_fixture.h"
#include "document/document_release.h"
#include "failure_sweep.h"
#include "fixtures.h"
#include "host/aggregates.h"
#include "host_files.h"
#include "host_registry.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

using zolhost::AggregateObject;
using zolhost::DeviceHandle;

class WholeDocument : public ModuleFixture {
 protected:
  WholeDocument() {
    destination_ = dir_ + "/out.svg";
    zolhost::set_output_path(host(), device(), destination_);
  }

  // Opens a document through the entry; false (the test skips) while the
  // opening is not built.
  int32_t open() {
    DeviceHandle* h = handle();
    return dev().yuggpre(&h, nullptr, nullptr, 0, 0, 0, env());
  }

  // The pages of a small document: each begins, gets a polygon aggregate at
  // an offset of its own and ends; the last is ended with the document.
  // The status of the end.
  int32_t draw(int pages) {
    AggregateObject object = zolhost::make_aggregate_object(record(), &agg());
    int32_t status = dev().yugudbag(handle(), &object, 4, 0);
    for (int i = 0; status == 0 && i < 3; ++i) status = agg().yuguapnt(&object, i * 10, i * i);
    for (int page = 1; status == 0 && page <= pages; ++page) {
      dev().yugeras(handle());
      status = dev().yugdagg(handle(), page * 5, page * 7, &object, 5);
      if (page < pages) dev().yugflsh(handle());
    }
    if (object.aggregate != nullptr) agg().yugufagg(&object);
    const int32_t end = dev().yugfesl(record());
    return status != 0 ? status : end;
  }

  std::string delivered() { return read_file(destination_); }
  bool delivered_exists() const { return std::filesystem::exists(destination_); }

  ::testing::AssertionResult nothing_left() {
    if (zolhost::open_file_count(host()) != 0) return ::testing::AssertionFailure() << "a file is still open";
    if (zolhost::temporary_file_count(host()) != 0) return ::testing::AssertionFailure() << "a temporary file is left";
    if (record()->dcb != nullptr) return ::testing::AssertionFailure() << "the device keeps its document";
    return pools_empty();
  }

  TempFolder temp_{"zolwhole"};
  std::string dir_ = temp_.path();
  std::string destination_;
};

#define OPEN_OR_SKIP()                                                              \
  do {                                                                              \
    const int32_t opened = open();                                                  \
    if (opened == zolhost::kNotProvided) GTEST_SKIP() << "the opening is not built"; \
    ASSERT_EQ(opened, 0);                                                           \
  } while (false)

// Documents of one and of several pages in both layouts: well-formed, one
// group per page with the ids and transforms of its layout, every pool empty
// and no temporary file afterwards.
TEST_F(WholeDocument, PagesInBothLayouts) {
  struct Case {
    const char* options;
    int pages;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {"", 1, {"<g id=\"Page1\">"}},
      {"", 3, {"<g id=\"Page1\">", "<g transform=\"translate(0,1056)\">", "<g transform=\"translate(0,2112)\">"}},
      {"Page Layout = \"OVERLAYED\"", 1, {"<g id=\"Page1\">"}},
      {"Page Layout = \"OVERLAYED\"", 3, {"<g id=\"Page1\">", "<g id=\"Page2\">", "<g id=\"Page3\">"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.pages);
    load_registry(std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n") + c.options + "\n");
    OPEN_OR_SKIP();
    ASSERT_EQ(draw(c.pages), 0);
    const std::string svg = delivered();
    EXPECT_SVG_SOUND(svg);
    size_t at = 0;
    for (const std::string& g : c.groups) {
      at = svg.find(g, at);
      EXPECT_NE(at, std::string::npos) << g;
    }
    EXPECT_EQ(svg.find(c.pages == 1 ? "<g transform=\"translate(0," : "Page4"), std::string::npos);
    EXPECT_TRUE(nothing_left());
    std::filesystem::remove(destination_);
  }
}

// The size asked for at the opening is the page: the view box, the
// placement of the pages that run on, the clip box and the page-sized
// rectangle that transparency leaves out all take it; a size of 0 or below
// takes the device's (816 x 1056, the default printer's Letter page).
// Sizes at the end of the range stay in it.
TEST_F(WholeDocument, TheSizeAskedForIsThePage) {
  struct Case {
    int32_t width, height;
    int32_t page_width, page_height;
    std::string next_pages;  // the transform of page 2 (the second end of page makes it; none trails it)
  };
  const Case cases[] = {
      {800, 600, 800, 600, "translate(0,600)"},
      {0, 300, 816, 300, "translate(0,300)"},
      {-5, -1, 816, 1056, "translate(0,1056)"},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, "translate(0,2147483647)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nclipPath = 1\nTransparency = 1\n");
    DeviceHandle* h = handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, c.width, c.height, 0, env()), 0);
    EXPECT_EQ(record()->information.width, 816) << "the device stays as it is";
    dev().yugeras(handle());
    // The page's background, left out with transparency, and a rectangle
    // a pixel smaller than that, which stays.
    ASSERT_EQ(dev().yugrect(handle(), 0, 0, c.page_width, c.page_height, 1), 0);
    ASSERT_EQ(dev().yugrect(handle(), 0, 0, c.page_width - 2, c.page_height - 2, 1), 0);
    dev().yugflsh(handle());
    dev().yugflsh(handle());
    ASSERT_EQ(dev().yugfesl(record()), 0);
    const std::string svg = delivered();
    EXPECT_SVG_SOUND(svg);
    const std::string w = std::to_string(c.page_width);
    const std::string hh = std::to_string(c.page_height);
    EXPECT_NE(svg.find(" viewBox=\"0 0 " + w + " " + hh + "\">"), std::string::npos);
    EXPECT_NE(svg.find("<clipPath id=\"clipBox\">\r\n<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + hh + "\"/>"),
              std::string::npos);
    std::string transforms;
    for (size_t at = svg.find("translate(0,"); at != std::string::npos; at = svg.find("translate(0,", at + 1))
      transforms += svg.substr(at, svg.find(')', at) - at + 1);
    EXPECT_EQ(transforms, c.next_pages);
    EXPECT_EQ(svg.find("width=\"" + w + "\" height=\"" + hh + "\" style="), std::string::npos)
        << "the background is left out";
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"" + std::to_string(c.page_width - 2) + "\""),
              std::string::npos);
    EXPECT_TRUE(nothing_left());
    std::filesystem::remove(destination_);
  }
}

// A document of one page with control buttons: its view box keeps room
// for a bar above the page, and the page has its bar whether the host ends
// it before it ends the document or the end of the document ends it (the
// page once had none then, leaving the room blank); the two documents are
// one.
TEST_F(WholeDocument, OnePageWithButtonsHasItsBarHoweverItEnds) {
  for (const char* options : {"Control Buttons = \"ALWAYS\"", "Control Buttons = \"ALWAYS\"\nTooltips = 1"}) {
    SCOPED_TRACE(options);
    std::vector<std::string> texts;
    for (const bool host_ends_it : {true, false}) {
      load_registry(std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n") + options + "\n");
      OPEN_OR_SKIP();
      dev().yugeras(handle());
      ASSERT_EQ(dev().yugline(handle(), 10, 20, 300, 400), 0);
      if (host_ends_it) dev().yugflsh(handle());
      ASSERT_EQ(dev().yugfesl(record()), 0);
      const std::string svg = delivered();
      EXPECT_SVG_SOUND(svg);
      EXPECT_NE(svg.find(" viewBox=\"0 0 816 1076\""), std::string::npos);
      EXPECT_NE(svg.find("<g id=\"Page1\" transform=\"translate(0,20)\">"), std::string::npos);
      EXPECT_NE(svg.find("<g id=\"controlsgroup1\">"), std::string::npos) << "the page's bar";
      EXPECT_NE(svg.find("function pageButtonsOff("), std::string::npos) << "what its buttons call";
      texts.push_back(svg);
      EXPECT_TRUE(nothing_left());
      std::filesystem::remove(destination_);
    }
    EXPECT_EQ(texts[0], texts[1]);
  }
}

// The same document uncompressed, as a GZIP and as a ZLIB stream.
TEST_F(WholeDocument, CompressedAndDirect) {
  std::vector<std::string> texts;
  for (const char* options :
       {"", "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"",
        "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\nCompression Header = \"ZLIB\""}) {
    load_registry(std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n") + options + "\n");
    OPEN_OR_SKIP();
    ASSERT_EQ(draw(2), 0);
    std::string text = delivered();
    if (*options != 0) {
      bool ok = false;
      text = inflate_text(text, &ok);
      EXPECT_TRUE(ok);
    }
    EXPECT_SVG_SOUND(text);
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 2);
    texts.push_back(text);
    EXPECT_TRUE(nothing_left());
    std::filesystem::remove(destination_);
  }
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], texts[2]);
  const size_t zero = texts[0].find("stroke-width: 0.0 }");
  ASSERT_NE(zero, std::string::npos);
  texts[0].replace(zero, 19, "stroke-width: 0 }");
  EXPECT_EQ(texts[1], texts[0]);
}

// Every allocation and every record write of a small document refused in
// turn: the document ends with the failure (or the opening answers it), and
// nothing stays allocated, open or behind.
TEST_F(WholeDocument, EveryRefusalEndsCleanly) {
  for (const char* options : {"", "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\""}) {
    SCOPED_TRACE(options);
    load_registry(std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Size = 128\n") + options + "\n");
    const int64_t before = host().total_allocations();
    OPEN_OR_SKIP();
    ASSERT_EQ(draw(2), 0);
    const int64_t allocations = host().total_allocations() - before;
    std::filesystem::remove(destination_);
    for (const bool writes : {false, true}) {
      int refused = 0;
      // Every allocation of the run; the writes until one past the last.
      for (FailureSweep sweep(writes ? FailureSweep::kRecordWrites : FailureSweep::kAllocations,
                              writes ? 0 : allocations);
           sweep.next();) {
        const int64_t n = sweep.n();
        sweep.arm(host());
        const int32_t status = boundary([&] {
          const int32_t opened = open();
          return opened != 0 ? opened : draw(2);
        });
        sweep.disarm();
        if (status == 0) {
          // The font engine may take a refusal back and retry the block.
          if (writes) break;
          EXPECT_TRUE(delivered_exists()) << n;
          std::filesystem::remove(destination_);
          ASSERT_TRUE(nothing_left()) << "allocation " << n;
          continue;
        }
        ++refused;
        EXPECT_TRUE(zolhost::failed(status)) << n;
        if (exited()) {
          // The task ended (a document buffer that could not grow); the host
          // takes the task's records with it.
          EXPECT_EQ(status, zolhost::kOutOfMemory);
          if (record()->dcb != nullptr)
            zolpdsvg::release_document(record(), static_cast<zolpdsvg::SvgDCB*>(record()->dcb));
        }
        ASSERT_TRUE(nothing_left()) << (writes ? "write " : "allocation ") << n;
        std::filesystem::remove(destination_);
      }
      EXPECT_GT(refused, 0);
    }
  }
}

}  // namespace
}  // namespace zoltest
