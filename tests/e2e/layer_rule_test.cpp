// The include rule's script (scripts/check-layers.sh) on trees of its own
// making: every include it must refuse is said, file and line, with the
// exit status 1; a tree that keeps the rule gives nothing and 0. ctest's
// `layers` runs it on the checkout itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "processes.h"
#include "temp_folder.h"

namespace e2etest {
namespace {

namespace fs = std::filesystem;

// The files of a driver tree that keeps the rule: the lowest layer, the
// writer, two folders of one layer and the top one, each including what
// lies below it (and headers that are no folder of the tree).
const std::vector<std::pair<std::string, std::string>> kSoundTree = {
    {"binding/globals.h", "#include <cstdint>\n#include \"host/records.h\"\n"},
    {"registry/keys.h", "#include \"binding/globals.h\"\n"},
    {"output/output.h", "#include \"registry/keys.h\"\n"},
    {"writer/svg_dcb.h", "#include \"output/output.h\"\n#include \"binding/globals.h\"\n"},
    {"writer/sink.cpp", "#include \"svg_dcb.h\"\n"},
    {"fonts/record.h", "#include \"writer/svg_dcb.h\"\n"},
    {"draw/path.cpp", "#include \"fonts/record.h\"\n#include \"draw/shapes.h\"\n"},
    {"draw/shapes.h", "  #  include \"writer/svg_dcb.h\"\n"},
    {"text/entry.cpp", "#include \"fonts/record.h\"\n"},
    {"images/image.cpp", "#include \"writer/svg_dcb.h\"\n"},
    {"interactive/tips.cpp", "#include \"writer/svg_dcb.h\"\n"},
    {"document/opening.cpp", "#include \"draw/shapes.h\"\n#include \"text/entry.cpp\"\n#include \"record.h\"\n"},
};

struct LayerCase {
  std::string what;
  std::vector<std::pair<std::string, std::string>> added;  // files added to the sound tree, under driver/
  std::vector<std::string> said;                          // each line printed, in order
};

TEST(LayerRule, SaysEveryIncludeThatPointsUp) {
  const LayerCase cases[] = {
      {"the sound tree", {}, {}},
      {"the lowest layer includes the writer",
       {{"binding/refusal.h", "#include <atomic>\n\n#include \"writer/svg_dcb.h\"\n"}},
       {"driver/binding/refusal.h:3:#include \"writer/svg_dcb.h\" (binding includes writer, a layer above it)"}},
      {"by a bare name found in a folder above",
       {{"output/open.cpp", "#include \"record.h\"\n"}},
       {"driver/output/open.cpp:1:#include \"record.h\" (output includes fonts, a layer above it)"}},
      {"a folder of the top layer includes another of it, and the document",
       {{"text/shaping.cpp", "#include \"draw/shapes.h\"\n#include \"document/opening.h\"\n"},
        {"document/opening.h", ""}},
       {"driver/text/shaping.cpp:1:#include \"draw/shapes.h\" (text includes draw, a folder of its own layer)",
        "driver/text/shaping.cpp:2:#include \"document/opening.h\" (text includes document, a layer above it)"}},
      {"a folder no layer names", {{"extras/more.h", "#include \"binding/globals.h\"\n"}},
       {"driver/extras: in no layer of driver (scripts/check-layers.sh lists them)"}},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const zoltest::TempFolder top("layers");
    std::vector<std::pair<std::string, std::string>> files = kSoundTree;
    files.insert(files.end(), c.added.begin(), c.added.end());
    for (const auto& [path, text] : files) {
      const fs::path file = fs::path(top.path()) / "driver" / path;
      fs::create_directories(file.parent_path());
      zoltest::write_file(file.string(), text);
    }
    const zoltest::ProgramRun run =
        zoltest::run_program("bash", {std::string(ZOL_SOURCE_DIR) + "/scripts/check-layers.sh", top.path()});
    std::string said;
    for (const std::string& line : c.said) said += line + "\n";
    EXPECT_EQ(run.out, said);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.said.empty() ? 0 : 1);
  }
}

}  // namespace
}  // namespace e2etest
