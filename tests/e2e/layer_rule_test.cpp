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

// The files of a checkout whose trees keep the rule. The driver: the
// lowest layer, the writer, two folders of one layer and the top one, each
// including what lies below it (and headers that are no folder of the
// tree). The host: its headers included by their bare names.
const std::vector<std::pair<std::string, std::string>> kSoundTree = {
    {"driver/binding/globals.h", "#include <cstdint>\n#include \"host/records.h\"\n"},
    {"driver/registry/keys.h", "#include \"binding/globals.h\"\n"},
    {"driver/output/output.h", "#include \"registry/keys.h\"\n"},
    {"driver/writer/svg_dcb.h", "#include \"output/output.h\"\n#include \"binding/globals.h\"\n"},
    {"driver/writer/sink.cpp", "#include \"svg_dcb.h\"\n"},
    {"driver/fonts/record.h", "#include \"writer/svg_dcb.h\"\n"},
    {"driver/draw/path.cpp", "#include \"fonts/record.h\"\n#include \"draw/shapes.h\"\n"},
    {"driver/draw/shapes.h", "  #  include \"writer/svg_dcb.h\"\n"},
    {"driver/text/entry.cpp", "#include \"fonts/record.h\"\n"},
    {"driver/images/image.cpp", "#include \"writer/svg_dcb.h\"\n"},
    {"driver/interactive/tips.cpp", "#include \"writer/svg_dcb.h\"\n"},
    {"driver/document/opening.cpp", "#include \"draw/shapes.h\"\n#include \"text/entry.cpp\"\n#include \"record.h\"\n"},
    {"host/core/zolhost.h", "#include \"host/records.h\"\n"},
    {"host/files/host_files.h", "#include \"zolhost.h\"\n"},
    {"host/pictures/host_pictures.h", "#include \"host_files.h\"\n"},
    {"host/tasks/tasks.cpp", "#include \"host_pictures.h\"\n#include \"host_files.h\"\n"},
};

struct LayerCase {
  std::string what;
  std::vector<std::pair<std::string, std::string>> added;  // files added to the sound checkout
  std::vector<std::string> said;                          // each line printed, in order
};

TEST(LayerRule, SaysEveryIncludeThatPointsUp) {
  const LayerCase cases[] = {
      {"the sound tree", {}, {}},
      {"the lowest layer includes the writer",
       {{"driver/binding/refusal.h", "#include <atomic>\n\n#include \"writer/svg_dcb.h\"\n"}},
       {"driver/binding/refusal.h:3:#include \"writer/svg_dcb.h\" (binding includes writer, a layer above it)"}},
      {"by a bare name found in a folder above",
       {{"driver/output/open.cpp", "#include \"record.h\"\n"}},
       {"driver/output/open.cpp:1:#include \"record.h\" (output includes fonts, a layer above it)"}},
      {"a folder of the top layer includes another of it, and the document",
       {{"driver/text/shaping.cpp", "#include \"draw/shapes.h\"\n#include \"document/opening.h\"\n"},
        {"driver/document/opening.h", ""}},
       {"driver/text/shaping.cpp:1:#include \"draw/shapes.h\" (text includes draw, a folder of its own layer)",
        "driver/text/shaping.cpp:2:#include \"document/opening.h\" (text includes document, a layer above it)"}},
      {"a folder no layer names", {{"driver/extras/more.h", "#include \"binding/globals.h\"\n"}},
       {"driver/extras: in no layer of driver (scripts/check-layers.sh lists them)"}},
      {"the host's files include its pictures by a bare name",
       {{"host/files/held.cpp", "#include \"host_files.h\"\n#include \"host_pictures.h\"\n"}},
       {"host/files/held.cpp:2:#include \"host_pictures.h\" (files includes pictures, a layer above it)"}},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const zoltest::TempFolder top("layers");
    std::vector<std::pair<std::string, std::string>> files = kSoundTree;
    files.insert(files.end(), c.added.begin(), c.added.end());
    for (const auto& [path, text] : files) {
      const fs::path file = fs::path(top.path()) / path;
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
