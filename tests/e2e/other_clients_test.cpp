// Documents with hot spots, buttons and index pages opened by other SVG
// clients as a user opens them: Inkscape's command-line export (Debian's
// inkscape 1.2 once crashed on every document with tooltips) and
// ImageMagick's convert (which hands SVG to a renderer of its system and,
// when that fails, draws a picture of its own), and that picture of its
// own. Each exits 0 and draws the page where rsvg-convert draws it.
// CairoSVG draws them too, but for the documents whose document type
// declares entities, which its XML reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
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
  // Writes `d` with svgplay, with the registry files `more` after its own;
  // the document's path.
  std::string write(const Document& d, const std::string& name, const std::vector<std::string>& more = {}) {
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
    const std::string svg = written(script, {registry}, more, name + ".svg");
    if (d.script.empty()) {
      EXPECT_NE(zoltest::read_file(svg).find("<feBlend"), std::string::npos) << "a tooltip reaches feBlend";
    }
    return svg;
  }

  // Writes `script` (a path) with svgplay and the registry files
  // `registries` and `more` as `file` in the scratch folder, checked
  // sound (unpacked first, when compressed); its path.
  std::string written(const std::string& script, const std::vector<std::string>& registries,
                      const std::vector<std::string>& more, const std::string& file) {
    std::vector<std::string> args = {script};
    for (const std::vector<std::string>* files : {&registries, &more})
      for (const std::string& registry : *files) args.insert(args.end(), {"--registry", registry});
    const std::string svg = temp_.file(file);
    args.insert(args.end(), {"-o", svg});
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, temp_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string error;
    const std::string text = unpack(zoltest::read_file(svg), &error);
    EXPECT_EQ(error, "");
    EXPECT_SVG_SOUND(text);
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

// CairoSVG (Debian's python3-cairosvg), one process for the whole corpus:
// the documents above and the examples without hot spots, under each
// document type. Its XML reader refuses entity declarations, so a
// document whose document type has an internal subset (SVG 1.1 or SVG
// Basic 1.1 with tooltips or buttons, docs/clients.md) is refused naming
// the subset's first entity; it draws every other where rsvg-convert
// draws it.
TEST_F(OtherClients, CairoSvgDrawsEveryDocumentButThoseThatDeclareEntities) {
  struct Written {
    std::string label;
    std::string svg;
    bool text_alone = false;  // a page of text alone
  };
  std::vector<Written> corpus;
  const std::string types = kSource + "/tests/e2e/document-type-";
  const std::vector<std::pair<const char*, std::vector<std::string>>> kinds = {
      {"no document type", {}},
      {"SVG 1.0", {types + "1.0.reg"}},
      {"SVG 1.1", {types + "1.1.reg"}},
      {"SVG Basic 1.1", {types + "basic-1.1.reg"}},
  };
  for (const Document& d : documents())
    for (const auto& [type, more] : kinds) {
      SCOPED_TRACE(std::string(d.name) + ", " + type);
      corpus.push_back({std::string(d.name) + ", " + type, write(d, "cairosvg" + std::to_string(corpus.size()), more)});
    }
  const std::string examples = kSource + "/examples/";
  const std::vector<std::pair<std::string, std::vector<std::string>>> plain = {
      {"bar-chart.play", {}},
      {"bar-chart.play", {examples + "document-type.reg"}},
      {"embedded-fonts.play", {examples + "embedded-fonts.reg"}},
      {"images.play", {examples + "document-type.reg"}},
      {"compressed.play", {examples + "compressed.reg"}},
  };
  for (const auto& [script, registries] : plain) {
    const std::string label = script + (registries.empty() ? "" : " with " + registries.back().substr(examples.size()));
    SCOPED_TRACE(label);
    const bool packed = !registries.empty() && registries.back() == examples + "compressed.reg";
    corpus.push_back({label,
                      written(examples + script, registries, {},
                              "cairosvg" + std::to_string(corpus.size()) + (packed ? ".svgz" : ".svg")),
                      script == "embedded-fonts.play"});
  }

  // A line a document: "rendered", or "refused" and the error.
  constexpr const char* kRenderAll =
      "import sys, cairosvg\n"
      "for svg in sys.argv[1:]:\n"
      "    try:\n"
      "        cairosvg.svg2png(url=svg, write_to=svg + '.cairosvg.png', background_color='white')\n"
      "        print('rendered')\n"
      "    except Exception as error:\n"
      "        print('refused ' + repr(error))\n";
  std::vector<std::string> args = {"-c", kRenderAll};
  for (const Written& w : corpus) args.push_back(w.svg);
  // Debian's python3 (the PATH may hold another first).
  const zoltest::ProgramRun run = zoltest::run_program("/usr/bin/python3", args, temp_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> answers;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
    answers.push_back(run.out.substr(at, end - at));
  ASSERT_EQ(answers.size(), corpus.size()) << run.out << run.err;

  int refused = 0;
  for (size_t i = 0; i < corpus.size(); ++i) {
    SCOPED_TRACE(corpus[i].label);
    std::string error;
    const std::string text = unpack(zoltest::read_file(corpus[i].svg), &error);
    const size_t entity = text.find("<!ENTITY % ");
    if (entity != std::string::npos) {
      ++refused;
      const std::string name = text.substr(entity + 11, text.find(' ', entity + 11) - entity - 11);
      EXPECT_EQ(answers[i].rfind("refused EntitiesForbidden(name='" + name + "'", 0), 0u) << answers[i];
      continue;
    }
    ASSERT_EQ(answers[i], "rendered");
    const Picture picture = read_picture(corpus[i].svg + ".cairosvg.png", &error);
    ASSERT_EQ(error, "");
    // CairoSVG draws a text whose style names a list of families (an
    // embedded font's, then the face's) in a face of its own: a page of
    // such text alone is drawn, but not where rsvg-convert draws it.
    if (corpus[i].text_alone)
      EXPECT_GT(ink(picture).pixels, 1000);
    else
      expect_drawn_as_rsvg_draws(corpus[i].svg, picture);
  }
  // Those of SVG 1.1 and SVG Basic 1.1 with tooltips or buttons.
  EXPECT_EQ(refused, 8);
}

}  // namespace
}  // namespace e2etest
