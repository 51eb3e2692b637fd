// Every example script replayed by svgplay as a user runs it: the replay
// succeeds, the document (inflated when compressed) is sound, validates
// against the document type of the version it declares, and renders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "svg_check.h"
#include "svgplay_support.h"

namespace e2etest {
namespace {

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
      {"bar-chart.play", {}, Packing::kPlain},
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
      {"embedded-fonts.play", {"--registry", kSource + "/examples/embedded-fonts.reg"}, Packing::kPlain},
      {"embedded-fonts.play",
       {"--registry", kSource + "/examples/embedded-fonts.reg", "--registry", kSource + "/examples/compressed.reg"},
       Packing::kGzip},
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

// A script added to examples/ needs a row above, so that it is replayed.
TEST(ExamplesTable, NamesEveryScriptInTheExamplesFolder) {
  std::set<std::string> named;
  for (const Replay& r : replays()) named.insert(r.script);
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples"))
    if (entry.path().extension() == ".play") found.insert(entry.path().filename().string());
  EXPECT_FALSE(found.empty());
  EXPECT_EQ(named, found);
}

}  // namespace
}  // namespace e2etest
