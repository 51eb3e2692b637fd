// Documents with hot spots, buttons and index pages opened by other SVG
// clients as a user opens them: Inkscape's command-line export (Debian's
// inkscape 1.2 once crashed on every document with tooltips) and
// ImageMagick's convert (which hands SVG to a renderer of its system and,
// when that fails, draws a picture of its own), and that picture of its
// own. Each exits 0 and draws the page where rsvg-convert draws it.
// CairoSVG draws them too, but for the documents whose document type
// declares entities, which its XML reader refuses. Where a client draws a
// document otherwise (image files, a clipped page), the tests hold it to
// what docs/clients.md says.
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
constexpr const char* kClipPathOn = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nclipPath = 1\n";

// The images example's heat map, drawn from its image file at (60, 60):
// the middles of three cells and their colours, as rsvg-convert draws
// them, and the panel under the images.
struct Spot {
  int x, y, rgb;
};
constexpr Spot kHeatMap[] = {{80, 80, 0x2C3E91}, {200, 200, 0xC0392B}, {280, 80, 0x5DBB9B}};
constexpr int kPanel = 0xF2F2F2;

// Whether `picture` shows the heat map's cells (`drawn`), or the panel in
// their place.
void expect_heat_map(const Picture& picture, bool drawn) {
  for (const Spot& s : kHeatMap) {
    const zoltest::Pixel got = picture.at(s.x, s.y);
    EXPECT_TRUE(near(got, drawn ? s.rgb : kPanel))
        << s.x << "," << s.y << ": " << got.r << " " << got.g << " " << got.b << (drawn ? ", a cell" : ", the panel");
  }
}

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

  // The picture ImageMagick's own renderer draws of `svg` on white, as
  // `png`; it ends with status 0.
  Picture drawn_by_msvg(const std::string& svg, const std::string& png) {
    const zoltest::ProgramRun run =
        zoltest::run_program("/usr/bin/convert", {"-background", "white", "MSVG:" + svg, "-flatten", png}, temp_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string error;
    const Picture picture = read_picture(png, &error);
    EXPECT_EQ(error, "");
    return picture;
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
    expect_drawn_as_rsvg_draws(svg, drawn_by_msvg(svg, temp_.file(name + ".png")));
  }
}

// ImageMagick's own renderer with what it draws otherwise: a page clipped
// by the clip box blank (but for a few letters: 4,000 pixels of the bar
// chart's 277,000), and the images example's image files, but the part of
// the heat map drawn from a source point as the whole image, past the
// page's left edge, where rsvg-convert paints nothing.
TEST_F(OtherClients, ImageMagicksOwnRendererDrawsNoClippedPageAndAPartOfAnImageWhole) {
  const std::string clip = temp_.file("clip.reg");
  zoltest::write_file(clip, kClipPathOn);
  const std::string clipped = written(kSource + "/examples/bar-chart.play", {clip}, {}, "clipped.svg");
  const std::string images = written(kSource + "/examples/images.play", {}, {}, "images.svg");
  for (const std::string& svg : {clipped, images}) {
    SCOPED_TRACE(svg);
    const Picture picture = drawn_by_msvg(svg, svg + ".msvg.png");
    std::string error;
    const Picture reference = render(svg, svg + ".rsvg.png", &error);
    ASSERT_EQ(error, "");
    if (svg == clipped) {
      const long drawn = ink(picture).pixels;
      const long painted = ink(reference).pixels;
      ASSERT_GT(painted, 100000);
      EXPECT_LT(drawn * 20, painted) << drawn << " pixels painted, of the " << painted << " rsvg-convert paints";
    } else {
      expect_heat_map(reference, true);
      expect_heat_map(picture, true);
      for (const auto& [x, y] : {std::pair<int, int>{20, 300}, {30, 480}}) {
        EXPECT_FALSE(reference.painted(x, y)) << x << "," << y;
        EXPECT_TRUE(picture.painted(x, y)) << x << "," << y;
      }
    }
  }
}

// ImageMagick's own convert (/usr/bin: the PATH may hold another first),
// which hands Inkscape a copy of the document in its temporary folder:
// it draws the linked bar chart where rsvg-convert draws it, and in place
// of the images example's image files, which are not beside the copy,
// Inkscape's broken-image markers (red rings on white).
TEST_F(OtherClients, ConvertDrawsTheLinkedBarChartAndBrokenImageMarkers) {
  const std::string chart = write(documents()[0], "convert");
  const std::string images = written(kSource + "/examples/images.play", {}, {}, "images.svg");
  for (const std::string& svg : {chart, images}) {
    SCOPED_TRACE(svg);
    const std::string png = svg + ".convert.png";
    // (Inkscape with a profile of its own in the scratch folder.)
    const zoltest::ProgramRun run = zoltest::run_program(
        "env", {"XDG_CONFIG_HOME=" + temp_.file("config"), "XDG_CACHE_HOME=" + temp_.file("cache"), "/usr/bin/convert",
                "-background", "white", svg, "-flatten", png},
        temp_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string error;
    const Picture picture = read_picture(png, &error);
    ASSERT_EQ(error, "");
    if (svg == chart) {
      expect_drawn_as_rsvg_draws(svg, picture);
      continue;
    }
    for (const Spot& s : kHeatMap) EXPECT_FALSE(near(picture.at(s.x, s.y), s.rgb)) << s.x << "," << s.y;
    // The marker in the large heat map's box, 320 x 240 at (60, 60).
    long red = 0;
    for (int y = 60; y < 300; ++y)
      for (int x = 60; x < 380; ++x) red += near(picture.at(x, y), 0xCC0000) ? 1 : 0;
    EXPECT_GT(red, 5000) << red << " red pixels";
  }
}

// CairoSVG's command (python3 -m cairosvg) in its default mode and with
// -u: by default it draws no image files, and says nothing, and refuses a
// document type with entity declarations; with -u it draws both, the
// image files when the document is named with its folder (a bare file
// name sends it to look for them in the root folder, and it fails).
TEST_F(OtherClients, CairoSvgDrawsImageFilesAndEntitiesOnlyWhenUnsafe) {
  const std::string images = written(kSource + "/examples/images.play", {}, {}, "images.svg");
  const std::string typed = write(documents()[0], "typed", {kSource + "/tests/e2e/document-type-1.1.reg"});
  enum class Drawn { kNothing, kPanel, kHeatMap, kAsRsvg };
  struct Mode {
    const char* name;
    std::vector<std::string> args;
    int status;
    Drawn drawn;
    std::string said;  // a part of what it says on standard error
  };
  const Mode modes[] = {
      {"images, default", {images}, 0, Drawn::kPanel, ""},
      {"images, -u", {"-u", images}, 0, Drawn::kHeatMap, ""},
      {"images, -u, a bare file name", {"-u", "images.svg"}, 1, Drawn::kNothing,
       "No such file or directory: '/images_1.png'"},
      {"entities, default", {typed}, 1, Drawn::kNothing, "EntitiesForbidden(name='SVG.rect.extra.content'"},
      {"entities, -u", {"-u", typed}, 0, Drawn::kAsRsvg, ""},
  };
  int n = 0;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    const std::string png = temp_.file("cairosvg" + std::to_string(n++) + ".png");
    std::vector<std::string> args = {"-m", "cairosvg"};
    args.insert(args.end(), m.args.begin(), m.args.end());
    args.insert(args.end(), {"-b", "white", "-o", png});
    // Debian's python3 (the PATH may hold another first).
    const zoltest::ProgramRun run = zoltest::run_program("/usr/bin/python3", args, temp_.path());
    EXPECT_EQ(run.status, m.status) << run.err;
    if (m.said.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(m.said), std::string::npos) << run.err;
    }
    if (m.drawn == Drawn::kNothing) continue;
    std::string error;
    const Picture picture = read_picture(png, &error);
    ASSERT_EQ(error, "");
    if (m.drawn == Drawn::kAsRsvg) {
      expect_drawn_as_rsvg_draws(typed, picture);
    } else {
      expect_heat_map(picture, m.drawn == Drawn::kHeatMap);
    }
  }
}

// CairoSVG (Debian's python3-cairosvg), one process for the whole corpus:
// the documents above and the examples without hot spots, under each
// document type. Its XML reader refuses entity declarations, so a
// document whose document type has an internal subset (SVG 1.1 or SVG
// Basic 1.1 with tooltips or buttons, docs/clients.md) is refused naming
// the subset's first entity; it draws every other where rsvg-convert
// draws it (the images example without its image files: below).
TEST_F(OtherClients, CairoSvgDrawsEveryDocumentButThoseThatDeclareEntities) {
  struct Written {
    std::string label;
    std::string svg;
    bool text_alone = false;  // a page of text alone
    bool images = false;      // the images example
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
                      script == "embedded-fonts.play", script == "images.play"});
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
    // Without unsafe=True it draws no image files: the panel under them
    // shows in their place.
    if (corpus[i].images) expect_heat_map(picture, false);
  }
  // Those of SVG 1.1 and SVG Basic 1.1 with tooltips or buttons.
  EXPECT_EQ(refused, 8);
}

}  // namespace
}  // namespace e2etest
