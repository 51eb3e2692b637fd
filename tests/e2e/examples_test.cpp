// Every example script replayed by svgplay as a user runs it: the replay
// succeeds, the document (inflated when compressed) is sound, validates
// against the document type of the version it declares, and renders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "text_count.h"

namespace e2etest {
namespace {

using zoltest::occurrences;

const std::string kSource = ZOL_SOURCE_DIR;

// One replay of an example: its script, the arguments its header gives
// (besides -o) and the packing they ask for.
struct Replay {
  const char* script;
  std::vector<std::string> args;
  Packing packing;
};

const std::vector<Replay>& replays() {
  static const std::vector<Replay> table = {
      {"first.play", {}, Packing::kPlain},
      {"bar-chart.play", {}, Packing::kPlain},
      {"bar-chart.play", {"--registry", kSource + "/examples/document-type.reg"}, Packing::kPlain},
      {"latin1-host.play", {"--encoding", "Latin-1", "--registry", kSource + "/examples/fonts.reg"}, Packing::kPlain},
      {"line-chart.play", {}, Packing::kPlain},
      {"multi-page.play", {}, Packing::kPlain},
      {"hatched-bars-and-pie.play", {}, Packing::kPlain},
      {"linked-bars.play", {"--registry", kSource + "/examples/linked-bars.reg"}, Packing::kPlain},
      {"latin1-host.play", {"--encoding", "Latin-1"}, Packing::kPlain},
      {"compressed.play", {}, Packing::kPlain},
      {"compressed.play", {"--registry", kSource + "/examples/compressed.reg"}, Packing::kGzip},
      {"compressed.play",
       {"--registry", kSource + "/examples/compressed-option.reg", "--option", "4481=1", "--option", "4483=9"},
       Packing::kZlib},
      {"compressed.play", {"--registry", kSource + "/examples/compressed-option.reg", "--option", "4481=0"},
       Packing::kPlain},
      // Option 4481 unset: compressed.
      {"compressed.play", {"--registry", kSource + "/examples/compressed-option.reg"}, Packing::kZlib},
      {"fonts.play", {"--registry", kSource + "/examples/fonts.reg"}, Packing::kPlain},
      {"truetype-face.play", {"--registry", kSource + "/examples/truetype-face.reg"}, Packing::kPlain},
      {"embedded-fonts.play", {"--registry", kSource + "/examples/embedded-fonts.reg"}, Packing::kPlain},
      {"embedded-fonts.play",
       {"--registry", kSource + "/examples/embedded-fonts.reg", "--registry", kSource + "/examples/compressed.reg"},
       Packing::kGzip},
      {"images.play", {}, Packing::kPlain},
      {"images.play", {"--registry", kSource + "/examples/compressed.reg"}, Packing::kGzip},
      {"paged-report.play", {"--registry", kSource + "/examples/paged-list.reg"}, Packing::kPlain},
      {"paged-report.play", {"--registry", kSource + "/examples/paged-thumbnails.reg"}, Packing::kPlain},
      {"paged-report.play",
       {"--registry", kSource + "/examples/paged-thumbnails.reg", "--registry", kSource + "/examples/compressed.reg"},
       Packing::kGzip},
  };
  return table;
}

// The document types the validation asks for: the registry file that asks
// for it and the public identifier the document must then declare.
struct DocumentType {
  const char* registry;
  const char* public_id;
};
constexpr DocumentType kDocumentTypes[] = {
    {"document-type-1.0.reg", "-//W3C//DTD SVG 1.0//EN"},
    {"document-type-1.1.reg", "-//W3C//DTD SVG 1.1//EN"},
    {"document-type-basic-1.1.reg", "-//W3C//DTD SVG Basic 1.1//EN"},
};

class Examples : public ::testing::Test {
 protected:
  // Replays `replay` with `extra` arguments into `name`; the document's
  // text, checked sound and packed as the replay asks.
  std::string replay(const Replay& r, const std::vector<std::string>& extra, const std::string& name) {
    std::vector<std::string> args = {kSource + "/examples/" + r.script};
    args.insert(args.end(), r.args.begin(), r.args.end());
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string output = folder_ + "/" + name;
    args.insert(args.end(), {"-o", output});
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("svgplay: wrote " + output + " ("), std::string::npos) << run.out;
    const std::string bytes = zoltest::read_file(output);
    EXPECT_EQ(packing_name(packing_of(bytes)), std::string(packing_name(r.packing)));
    std::string error;
    const std::string text = unpack(bytes, &error);
    EXPECT_EQ(error, "");
    EXPECT_SVG_SOUND(text);
    return text;
  }

  zoltest::TempFolder temp_{"svgplay-examples"};
  std::string folder_ = temp_.path();
};

TEST_F(Examples, EveryExampleReplaysSoundAndRenders) {
  int n = 0;
  for (const Replay& r : replays()) {
    SCOPED_TRACE(testing::Message() << r.script << " " << testing::PrintToString(r.args));
    const std::string name = "replay" + std::to_string(n++);
    const std::string text = replay(r, {}, name + ".out");
    ASSERT_FALSE(text.empty());
    zoltest::write_file(folder_ + "/" + name + ".svg", text);
    std::string error;
    const long painted = painted_pixels(folder_ + "/" + name + ".svg", folder_ + "/" + name + ".png", &error);
    EXPECT_EQ(error, "");
    EXPECT_GT(painted, 0) << "nothing drawn on the rendered picture";
  }
}

// A page's description is its tooltip alone: a page that gives none has no
// description tooltip, where it once showed the page before's.
TEST_F(Examples, EachPageHasItsOwnDescriptionAndAPageWithoutOneNone) {
  struct Case {
    Replay replay;
    const char* cover;                      // the start of a description's rectangle
    std::vector<const char*> descriptions;  // each once
  };
  const Case cases[] = {
      {{"multi-page.play", {"--registry", kSource + "/examples/linked-bars.reg"}, Packing::kPlain},
       "<rect x=\"0\" y=\"0\" width=\"800\" height=\"660\"",
       {"Four shares of a whole", "The shares side by side"}},
      {{"paged-report.play", {"--registry", kSource + "/examples/paged-list.reg"}, Packing::kPlain},
       "<rect x=\"0\" y=\"0\" width=\"800\" height=\"600\"",
       {"The four regions"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replay.script);
    const std::string text = replay(c.replay, {}, "described" + std::to_string(n++) + ".svg");
    EXPECT_EQ(occurrences(text, c.cover), c.descriptions.size());
    for (const char* description : c.descriptions) EXPECT_EQ(occurrences(text, description), 1u) << description;
  }
}

// The size an example's `open` line asks for ("open width=W height=H"), as
// the view box it must give: "0 0 W H"; empty when the line asks for none.
std::string declared_view_box(const std::string& script) {
  const std::string text = zoltest::read_file(script);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line != "open" && line.rfind("open ", 0) != 0) continue;
    int width = 0, height = 0;
    if (std::sscanf(line.c_str(), "open width=%d height=%d", &width, &height) != 2) return "";
    return "0 0 " + std::to_string(width) + " " + std::to_string(height);
  }
  return "";
}

// Every example declares the size of its page, and the document's view box
// is that size, whatever packing or registry the replay asks for.
TEST_F(Examples, EveryExampleIsADocumentOfItsDeclaredSize) {
  int n = 0;
  for (const Replay& r : replays()) {
    SCOPED_TRACE(testing::Message() << r.script << " " << testing::PrintToString(r.args));
    const std::string view_box = declared_view_box(kSource + "/examples/" + r.script);
    ASSERT_NE(view_box, "") << "the example's open line declares no width and height";
    const std::string text = replay(r, {}, "size" + std::to_string(n++) + ".out");
    const size_t root = text.find("<svg ");
    ASSERT_NE(root, std::string::npos);
    const std::string tag = text.substr(root, text.find('>', root) - root);
    // The page, and above it the bar of control buttons (20 units) when the
    // document has one.
    const size_t blank = view_box.rfind(' ');
    const std::string width = view_box.substr(4, blank - 4);
    const std::string height = view_box.substr(blank + 1);
    const std::string shown =
        std::to_string(std::stoi(height) + (text.find("id=\"onbutton1\"") != std::string::npos ? 20 : 0));
    EXPECT_NE(tag.find("viewBox=\"0 0 " + width + " " + shown + "\""), std::string::npos) << tag;
    // The script's scaling and the page's own hot spot (a rectangle over the
    // whole page) take the same size.
    if (text.find("window.innerHeight/") != std::string::npos) {
      EXPECT_NE(text.find("window.innerHeight/" + shown + ")"), std::string::npos);
    }
    const size_t page_rect = text.find("<rect x=\"0\" y=\"0\" width=\"");
    if (page_rect != std::string::npos) {
      EXPECT_EQ(text.substr(page_rect, text.find(" style=", page_rect) - page_rect),
                "<rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" + height + "\"");
    }
  }
}

// The README's picture is the whole bar chart: the rendered page at the
// size its script declares, not a part of a larger page.
TEST_F(Examples, TheReadmePictureIsTheWholeBarChart) {
  const std::string png = zoltest::read_file(kSource + "/docs/bar-chart.png");
  ASSERT_GE(png.size(), 24u);
  auto big_endian = [&](size_t at) {
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<uint8_t>(png[at + k]);
    return value;
  };
  const std::string size = "0 0 " + std::to_string(big_endian(16)) + " " + std::to_string(big_endian(20));
  EXPECT_EQ(size, declared_view_box(kSource + "/examples/bar-chart.play"));
  const std::string readme = zoltest::read_file(kSource + "/README.md");
  EXPECT_NE(readme.find("rsvg-convert -b white -o out/bar-chart.png out/bar-chart.svg"), std::string::npos)
      << "the picture is the whole document, rendered without picking a part of it";
}

TEST_F(Examples, EveryExampleValidatesAgainstTheDocumentTypeItDeclares) {
  int n = 0;
  for (const Replay& r : replays()) {
    for (const DocumentType& type : kDocumentTypes) {
      SCOPED_TRACE(testing::Message() << r.script << " " << testing::PrintToString(r.args) << " " << type.registry);
      const std::string text =
          replay(r, {"--registry", kSource + "/tests/e2e/" + type.registry}, "valid" + std::to_string(n) + ".out");
      EXPECT_NE(text.find("<!DOCTYPE svg PUBLIC \"" + std::string(type.public_id) + "\""), std::string::npos);
      // The tooltip carriers inside hot-spot shapes are the document's own
      // data, which the document type does not foresee, and the buttons'
      // links have no address: all else is valid.
      const std::string path = folder_ + "/valid" + std::to_string(n++) + ".svg";
      zoltest::write_file(path, without_bare_links(without_tooltip_carriers(text)));
      EXPECT_EQ(validity_report(path), "");
    }
  }
}

// The validity matrix: a document of three pages with a description,
// hot spots and buttons, for every version that declares a document type x
// tooltips off/on x buttons off/on x both index views. Where the type has
// extension hooks (the SVG 1.1 types, full and Basic), the document's
// internal subset declares its tooltip carriers and its buttons' links and
// the document is valid as written; the flat SVG 1.0 type has none, so a
// document with tooltips or buttons is not valid against it
// (docs/clients.md, "Validity").
TEST_F(Examples, DocumentsWithTooltipsAndButtonsAreValidWhereTheTypeHasHooks) {
  const std::string script = folder_ + "/matrix.play";
  zoltest::write_file(script,
                      "open width=500 height=300\n"
                      "page name=One description=\"First line\\rsecond line\\rthird line\"\n"
                      "rect 10 10 100 100 fill=solid\n"
                      "link page=One points=\"20,20 80,80\" href=\"https://example.org/a\" title=\"A\\rB\"\n"
                      "tooltip page=One points=\"100,100 200,100 150,180\" title=\"Polygon\"\n"
                      "end-page\n"
                      "page name=Two\nrect 10 10 100 100 fill=solid\nend-page\n"
                      "page name=Three\nrect 10 10 100 100 fill=solid\nend-page\nclose\n");
  struct Version {
    const char* name;
    bool hooks;
  };
  constexpr Version kVersions[] = {{"SVG 1.0", false}, {"SVG 1.1", true}, {"SVG Basic 1.1", true}};
  std::string matrix;
  int n = 0;
  for (const Version& version : kVersions) {
    for (const int tooltips : {0, 1}) {
      for (const char* buttons : {"NEVER", "ALWAYS"}) {
        for (const char* view : {"LIST", "THUMBNAIL"}) {
          const std::string cell = std::string(version.name) + " tooltips " + std::to_string(tooltips) + " buttons " +
                                   buttons + " " + view;
          SCOPED_TRACE(cell);
          const std::string registry = folder_ + "/matrix" + std::to_string(n) + ".reg";
          zoltest::write_file(registry, std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nVersion = \"") +
                                            version.name + "\"\nDTD = 1\nTooltips = " + std::to_string(tooltips) +
                                            "\nControl Buttons = \"" + buttons + "\"\nIndex View = \"" + view + "\"\n");
          const std::string output = folder_ + "/matrix" + std::to_string(n++) + ".svg";
          const zoltest::ProgramRun run = svgtest::run_svgplay({script, "--registry", registry, "-o", output}, folder_);
          ASSERT_EQ(run.status, 0) << run.err;
          const std::string text = zoltest::read_file(output);
          EXPECT_SVG_SOUND(text);
          const std::string report = validity_report(output);
          const bool extended = tooltips == 1 || std::string(buttons) == "ALWAYS";
          matrix += cell + ": " + (report.empty() ? "valid" : "invalid") + "\n";
          if (version.hooks || !extended) {
            EXPECT_EQ(report, "");
          } else {
            EXPECT_NE(report, "") << "the flat type cannot declare the carriers";
            EXPECT_EQ(text.find("<!ENTITY"), std::string::npos) << "the SVG 1.0 document type stays as it was";
          }
        }
      }
    }
  }
  std::printf("%s", matrix.c_str());
}

// The manual's block of every call, replayed from another folder (its PNG
// file lies beside it). Until the driver draws images, their four entries
// answer "not provided" and nothing else may fail; then the replay must
// succeed as a whole.
TEST_F(Examples, TheEveryCallExampleReplaysIntoASoundDocument) {
  const std::string output = folder_ + "/every-call.svg";
  const zoltest::ProgramRun run =
      svgtest::run_svgplay({kSource + "/examples/every-call.play", "--keep-going", "-o", output}, folder_);
  const bool images_built = run.err.find("begin-image answered 0x80000001") == std::string::npos;
  std::string failures;
  for (size_t at = run.err.find(" answered 0x"); at != std::string::npos; at = run.err.find(" answered 0x", at + 1)) {
    const size_t start = run.err.rfind('\n', at) + 1;
    const std::string call = run.err.substr(start, at - start);
    const std::string entry = call.substr(call.rfind(' ') + 1);
    const bool image_entry =
        entry == "begin-image" || entry == "draw-image" || entry == "image-size" || entry == "release-image";
    if (images_built || !image_entry || run.err.compare(at, 22, " answered 0x80000001: ") != 0)
      failures += run.err.substr(start, run.err.find('\n', at) - start) + "\n";
  }
  EXPECT_EQ(failures, "");
  EXPECT_EQ(run.status, images_built ? 0 : 1) << run.err;
  EXPECT_NE(run.out.find("svgplay: wrote " + output + " ("), std::string::npos) << run.out;
  // The printer's fonts of the family asked for: DejaVu Sans, six ways
  // (its oblique face serves italic too).
  EXPECT_NE(run.out.find("font-table: 6 fonts\n  <ttf> DejaVu Sans: family 2 style 1 weight 4 width 2 charset 1\n"),
            std::string::npos)
      << run.out;
  const std::string svg = zoltest::read_file(output);
  ASSERT_FALSE(svg.empty());
  EXPECT_SVG_SOUND(svg);
  std::string error;
  EXPECT_GT(painted_pixels(output, folder_ + "/every-call.png", &error), 0) << error;
}

// With the declarations asked for, the versions whose document type no
// document of the driver can satisfy (SVG 1.2 with the 1.1 type's fixed
// version, SVG Tiny 1.1 without style sheets, scripts and clip paths) and
// SVG Tiny 1.2, which has none, declare no document type at all.
TEST_F(Examples, VersionsWithoutASatisfiableTypeDeclareNone) {
  int n = 0;
  for (const char* version : {"SVG 1.2", "SVG Tiny 1.1", "SVG Tiny 1.2"}) {
    SCOPED_TRACE(version);
    const std::string registry = folder_ + "/version" + std::to_string(n) + ".reg";
    zoltest::write_file(registry, std::string("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nVersion = \"") + version +
                                      "\"\nDTD = 1\n");
    const std::string text =
        replay(replays()[0], {"--registry", registry}, "version" + std::to_string(n++) + ".out");
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<svg ", 0), 0u)
        << text.substr(0, 200);
    EXPECT_EQ(text.find("<!DOCTYPE"), std::string::npos);
  }
}

// A script added to examples/ needs a row above (or a test of its own), so
// that it is replayed.
TEST(ExamplesTable, NamesEveryScriptInTheExamplesFolder) {
  std::set<std::string> named = {"every-call.play"};
  for (const Replay& r : replays()) named.insert(r.script);
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples"))
    if (entry.path().extension() == ".play") found.insert(entry.path().filename().string());
  EXPECT_FALSE(found.empty());
  EXPECT_EQ(named, found);
}

}  // namespace
}  // namespace e2etest
