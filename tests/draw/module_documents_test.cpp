// Whole documents through the loaded module, as the host drives them: the
// opening, primitives and aggregates through the two vectors, the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "../writer/writer_fixture.h"
#include "drawing_calls.h"
#include "fixtures.h"
#include "host_files.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

// Every document goes through one route: options into the registry, the opening entry, a script
// replayed on the device and aggregate vectors, the end entry, then the delivered file read back.
// The tests therefore compare what landed on disk, not the state of the writer.
class ModuleDocuments : public ModuleFixture {
 protected:
  ModuleDocuments() {
    destination_ = dir_ + "/out.svg";
    zolhost::set_output_path(host(), device(), destination_);
  }

  // Opens a document with these printer options, replays the calls, ends
  // the document; the delivered text (inflated when `compressed`).
  std::string document(const std::string& options, const std::string& calls, bool compressed) {
    load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n" + options + "\n");
    zolhost::DeviceHandle* h = handle();
    EXPECT_EQ(dev().yuggpre(&h, nullptr, nullptr, 0, 0, 0, env()), 0);
    {
      DrawingCalls player(dev(), agg(), handle());
      player.run(calls);
      player.free_all();
    }
    EXPECT_EQ(dev().yugfesl(record()), 0);
    const std::string raw = read_file(destination_);
    // A test may open several documents on the same path. With the file removed, the next read
    // cannot pick up the text of the previous document.
    std::filesystem::remove(destination_);
    if (!compressed) return raw;
    bool ok = false;
    std::string text = inflate_text(raw, &ok);
    EXPECT_TRUE(ok);
    return text;
  }

  // The order of these members matters: dir_ is initialised from temp_, so temp_ must be declared
  // first.
  TempFolder temp_{"zoldraw"};
  std::string dir_ = temp_.path();
  std::string destination_;
};

// The first page group of a document, without its line breaks.
std::string first_page(const std::string& svg) {
  size_t at = svg.find("<g id=\"Page1\">");
  if (at == std::string::npos) return "";
  std::string page;
  // Depth rises at each opening group tag and falls at each closing one. The page tag itself makes
  // it 1 and a translated group inside makes it 2, so only the page's own end brings it back to 0.
  for (int depth = 0; at < svg.size(); ++at) {
    if (svg.compare(at, 3, "<g ") == 0) ++depth;
    if (svg.compare(at, 4, "</g>") == 0 && --depth == 0) return page + "</g>";
    if (svg[at] != '\r' && svg[at] != '\n') page += svg[at];
  }
  return page;
}

TEST_F(ModuleDocuments, PrimitivesAndAggregatesDirectAndCompressed) {
  // The polygon is drawn with code 5 and then with code 1 at the same place, and the expected text
  // holds one path with a second stroke added to its style. The grid at the origin needs no group,
  // so the dots after it continue its path.
  const char* calls =
      "define blue 1F77B4; move 10 10; draw 100 10; line 10 20 10 90; dot 50 50; color blue; style 3 0 2 1; "
      "make pts points 10,10 60,10 60,60 | 70,70 80,80; agg pts 100 100 1; "
      "make poly points 0,0 40,0 40,40; agg poly 200 200 5; agg poly 200 200 1; "
      "make grid lines 0,0,100,0 0,0,0,100; agg grid 0 0 1; dot 5 5; rewrite pts 4; page";
  const std::string expected =
      "<g id=\"Page1\">"
      "<path d=\"M10 10L100 10M10 20L10 90M50 50L51 50\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>"
      "<g transform=\"translate(100,100)\">"
      "<path d=\"M10 10L60 10L60 60M70 70L80 80\" style=\"stroke: #1F77B4; stroke-width: 3; fill: none; "
      "stroke-linecap: round; stroke-linejoin: round; \"/></g>"
      "<g transform=\"translate(200,200)\">"
      "<path d=\"M0 0L40 0L40 40z\" style=\"fill: #1F77B4; stroke: #1F77B4; fill-rule: evenodd; stroke: #1F77B4; "
      "stroke-width: 3; stroke-linecap: round; stroke-linejoin: round; \"/></g>"
      "<path d=\"M0 0L100 0M0 0L0 100M5 5L6 5M10 10L11 10M60 10L61 10M60 60L61 60M70 70L71 70M80 80L81 80\" "
      "style=\"stroke: #1F77B4; stroke-width: 3; fill: none; stroke-linecap: round; stroke-linejoin: round; \"/>"
      "</g>";
  const std::string direct = document("", calls, false);
  EXPECT_SVG_SOUND(direct);
  EXPECT_EQ(first_page(direct), expected);
  const std::string compressed =
      document("Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"", calls, true);
  EXPECT_SVG_SOUND(compressed);
  // Comparing without line breaks is needed because the two forms may break their lines at
  // different columns.
  EXPECT_EQ(first_page(compressed), expected);
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
