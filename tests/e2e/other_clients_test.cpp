// Documents with hot spots, buttons and index pages opened by other SVG
// clients as a user opens them: Inkscape's command-line export (Debian's
// inkscape 1.2 once crashed on every document with tooltips) and
// ImageMagick's convert (which hands SVG to a renderer of its system and,
// when that fails, draws a picture of its own), and that picture of its
// own. Each exits 0 and draws the page where rsvg-convert draws it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"

namespace e2etest {
namespace {

const std::string kSource = ZOL_SOURCE_DIR;

// A page whose hot spots use every carrier: an area of eight lines, one of
// six (its last line in feBlend) and a page description of seven lines.
constexpr const char* kLongTooltips =
    "open width=400 height=300\n"
    "page name=P description=\"d1\\rd2\\rd3\\rd4\\rd5\\rd6\\rd7\"\n"
    "rect 50 50 200 100 fill=solid\n"
    "rect 300 50 60 60 fill=solid\n"
    "tooltip page=P points=\"50,50 250,150\" title=\"1\\r2\\r3\\r4\\r5\\r6\\r7\\r8\"\n"
    "tooltip page=P points=\"300,50 360,50 330,110\" title=\"six\\rlines\\rin\\ra\\rtriangle\\rhere\"\n"
    "end-page\n"
    "close\n";
constexpr const char* kTooltipsOn = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nTooltips = 1\n";

struct Document {
  const char* name;
  std::string script;    // a path under examples/, or empty for kLongTooltips
  std::string registry;  // a path under examples/, or empty for kTooltipsOn
};

const std::vector<Document>& documents() {
  static const std::vector<Document> table = {
      {"tooltips and links: the linked bar chart", "linked-bars.play", "linked-bars.reg"},
      {"tooltips, buttons and a LIST index", "paged-report.play", "paged-list.reg"},
      {"tooltips, buttons and a THUMBNAIL index", "paged-report.play", "paged-thumbnails.reg"},
      {"tooltips of eight, six and seven lines", "", ""},
  };
  return table;
}

class OtherClients : public ::testing::Test {
 protected:
  // Writes `d` with svgplay; the document's path.
  std::string write(const Document& d, const std::string& name) {
    std::string script = kSource + "/examples/" + d.script;
    std::string registry = kSource + "/examples/" + d.registry;
    if (d.script.empty()) {
      script = temp_.file(name + ".play");
      zoltest::write_file(script, kLongTooltips);
    }
    if (d.registry.empty()) {
      registry = temp_.file(name + ".reg");
      zoltest::write_file(registry, kTooltipsOn);
    }
    const std::string svg = temp_.file(name + ".svg");
    const zoltest::ProgramRun run = svgtest::run_svgplay({script, "--registry", registry, "-o", svg}, temp_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string text = zoltest::read_file(svg);
    EXPECT_SVG_SOUND(text);
    if (d.script.empty()) {
      EXPECT_NE(text.find("<feBlend"), std::string::npos) << "a tooltip reaches feBlend";
    }
    return svg;
  }

  // Whether `picture` draws where rsvg-convert draws `svg`: of the pixels
  // rsvg-convert paints, nearly all are painted (anti-aliased edges may
  // differ). A client may draw more: one that runs no script shows the
  // groups a browser hides (the tooltip boxes, the pages under the first).
  void expect_drawn_as_rsvg_draws(const std::string& svg, const Picture& picture) {
    std::string error;
    const Picture reference = render(svg, svg + ".rsvg.png", &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(picture.width, reference.width);
    ASSERT_EQ(picture.height, reference.height);
    long painted = 0, also = 0;
    for (int y = 0; y < reference.height; ++y)
      for (int x = 0; x < reference.width; ++x) {
        if (!reference.painted(x, y)) continue;
        ++painted;
        if (picture.painted(x, y)) ++also;
      }
    ASSERT_GT(painted, 1000) << "the page draws something";
    EXPECT_GE(static_cast<double>(also) / static_cast<double>(painted), 0.95)
        << also << " of the " << painted << " pixels rsvg-convert paints";
  }

  zoltest::TempFolder temp_{"svgplay-clients"};
};

// Inkscape's export, with a profile of its own in the scratch folder, on
// white.
TEST_F(OtherClients, InkscapeExportsEveryDocumentAndDrawsItsPage) {
  int n = 0;
  for (const Document& d : documents()) {
    SCOPED_TRACE(d.name);
    const std::string name = "inkscape" + std::to_string(n++);
    const std::string svg = write(d, name);
    const std::string png = temp_.file(name + ".png");
    const zoltest::ProgramRun run = zoltest::run_program(
        "env", {"XDG_CONFIG_HOME=" + temp_.file("config"), "XDG_CACHE_HOME=" + temp_.file("cache"), "inkscape",
                "--export-type=png", "--export-background=white", "--export-background-opacity=1",
                "--export-filename=" + png, svg});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string error;
    const Picture picture = read_picture(png, &error);
    EXPECT_EQ(error, "");
    if (run.status == 0 && error.empty()) expect_drawn_as_rsvg_draws(svg, picture);
  }
}

// ImageMagick's own renderer (MSVG:, Debian's libmagickcore extra coders),
// which convert falls back on when the renderer it hands SVG to fails: it
// draws the page of every document. (It paints a shape of opacity 0 all
// the same: the invisible hot spots were once white sheets over the page,
// 2 per cent of the linked bar chart drawn against 57.)
TEST_F(OtherClients, ImageMagicksOwnRendererDrawsEveryDocumentsPage) {
  int n = 0;
  for (const Document& d : documents()) {
    SCOPED_TRACE(d.name);
    const std::string name = "msvg" + std::to_string(n++);
    const std::string svg = write(d, name);
    const std::string png = temp_.file(name + ".png");
    const zoltest::ProgramRun run =
        zoltest::run_program("/usr/bin/convert", {"-background", "white", "MSVG:" + svg, "-flatten", png}, temp_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string error;
    const Picture picture = read_picture(png, &error);
    ASSERT_EQ(error, "");
    expect_drawn_as_rsvg_draws(svg, picture);
  }
}

// ImageMagick's own convert (/usr/bin: the PATH may hold another first).
TEST_F(OtherClients, ConvertDrawsTheLinkedBarChart) {
  const std::string svg = write(documents()[0], "convert");
  const std::string png = temp_.file("convert.png");
  const zoltest::ProgramRun run =
      zoltest::run_program("/usr/bin/convert", {"-background", "white", svg, "-flatten", png}, temp_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::string error;
  const Picture picture = read_picture(png, &error);
  ASSERT_EQ(error, "");
  expect_drawn_as_rsvg_draws(svg, picture);
}

}  // namespace
}  // namespace e2etest
