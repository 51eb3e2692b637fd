// The layer rule's script (scripts/check-layers.sh) on trees of its own
// making: every include it must refuse is said, file and line, and every
// call, object and symbol, with the exit status 1; a tree that keeps the
// rule gives nothing and 0. ctest's `layers` runs it on the checkout
// itself, and `calls` on the objects of the host and the driver's core.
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
    {"driver/writer/sink.cpp", "#include \"svg_dcb.h\"\n#include \"../binding/globals.h\"\n"},
    {"driver/fonts/record.h", "#include \"writer/svg_dcb.h\"\n"},
    {"driver/draw/path.cpp", "#include \"fonts/record.h\"\n#include \"draw/shapes.h\"\n"},
    {"driver/draw/shapes.h", "  #  include \"writer/svg_dcb.h\"\n"},
    {"driver/text/entry.cpp", "#include \"fonts/record.h\"\n"},
    {"driver/images/image.cpp", "#include \"writer/svg_dcb.h\"\n"},
    {"driver/interactive/tips.cpp", "#include \"writer/svg_dcb.h\"\n"},
    {"driver/document/opening.cpp", "#include \"draw/shapes.h\"\n#include \"text/entry.cpp\"\n#include \"record.h\"\n"},
    {"host/core/zolhost.h", "#include \"host/records.h\"\n"},
    {"host/files/host_files.h", "#include \"zolhost.h\"\n"},
    {"host/pictures/host_pictures.h", "#include \"host_files.h\"\n#include <host_files.h>\n#include <vector>\n"},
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
      // Every spelling the compiler takes: the search path's brackets, and
      // a path through "..", from the file's folder or within the name.
      {"the host's core includes its pictures in every spelling",
       {{"host/core/pool.cpp", "#include <host_pictures.h>\n#include \"../pictures/host_pictures.h\"\n"
                               "# include <../pictures/./host_pictures.h>\n#include \"files/../pictures/host_pictures.h\"\n"}},
       {"host/core/pool.cpp:1:#include <host_pictures.h> (core includes pictures, a layer above it)",
        "host/core/pool.cpp:2:#include \"../pictures/host_pictures.h\" (core includes pictures, a layer above it)",
        "host/core/pool.cpp:3:# include <../pictures/./host_pictures.h> (core includes pictures, a layer above it)",
        "host/core/pool.cpp:4:#include \"files/../pictures/host_pictures.h\" (core includes pictures, a layer above it)"}},
      // The spellings the preprocessor reads past a plain line: a line
      // continued, a comment inside, the digraph, a macro of the file's
      // own, an absolute path, the build's folder of links to the host's
      // headers by a path of its own, and include_next.
      {"the lowest layer includes the writer in every spelling the preprocessor reads",
       {{"driver/binding/spelled.cpp", "#include \\\n\"writer/svg_dcb.h\"\n#/* why */include \"writer/svg_dcb.h\"\n"
                                       "%:include <writer/svg_dcb.h>\n#define HEADER \"writer/svg_dcb.h\"\n"
                                       "#include HEADER\n#include_next <writer/svg_dcb.h>\n"
                                       "#include <zolpdsvg/svg_dcb.h> // a link of the build's kit\n"
                                       "#include FT_FREETYPE_H\n#include \"host/records.h\"\n"
                                       "const char* s = \"/*\"; // a comment marker in a string is none\n"
                                       "#include \"writer/svg_dcb.h\"\n#include \"TOP/driver/writer/svg_dcb.h\"\n"}},
       {"driver/binding/spelled.cpp:1:#include \"writer/svg_dcb.h\" (binding includes writer, a layer above it)",
        "driver/binding/spelled.cpp:3:# include \"writer/svg_dcb.h\" (binding includes writer, a layer above it)",
        "driver/binding/spelled.cpp:4:%:include <writer/svg_dcb.h> (binding includes writer, a layer above it)",
        "driver/binding/spelled.cpp:6:#include HEADER (binding includes writer, a layer above it)",
        "driver/binding/spelled.cpp:7:#include_next <writer/svg_dcb.h> (binding includes writer, a layer above it)",
        "driver/binding/spelled.cpp:8:#include <zolpdsvg/svg_dcb.h> (binding includes writer, a layer above it)",
        "driver/binding/spelled.cpp:12:#include \"writer/svg_dcb.h\" (binding includes writer, a layer above it)",
        "driver/binding/spelled.cpp:13:#include \"TOP/driver/writer/svg_dcb.h\" (binding includes writer, a layer above "
        "it)"}},
      {"the lowest layer includes the writer in brackets and through \"..\"",
       {{"driver/binding/refusal.cpp", "#include <writer/svg_dcb.h>\n#include \"../writer/svg_dcb.h\"\n"
                                       "#include \"binding/../writer/svg_dcb.h\"\n"}},
       {"driver/binding/refusal.cpp:1:#include <writer/svg_dcb.h> (binding includes writer, a layer above it)",
        "driver/binding/refusal.cpp:2:#include \"../writer/svg_dcb.h\" (binding includes writer, a layer above it)",
        "driver/binding/refusal.cpp:3:#include \"binding/../writer/svg_dcb.h\" (binding includes writer, a layer above "
        "it)"}},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const zoltest::TempFolder top("layers");
    std::vector<std::pair<std::string, std::string>> files = kSoundTree;
    files.insert(files.end(), c.added.begin(), c.added.end());
    // A public header of include/host/, which no tree's file is.
    files.emplace_back("include/host/records.h", "");
    for (auto& [path, text] : files) {
      // An absolute path to the tree's own file.
      for (size_t at = text.find("TOP/"); at != std::string::npos; at = text.find("TOP/", at))
        text.replace(at, 3, top.path());
      const fs::path file = fs::path(top.path()) / path;
      fs::create_directories(file.parent_path());
      zoltest::write_file(file.string(), text);
    }
    const zoltest::ProgramRun run =
        zoltest::run_program("bash", {std::string(ZOL_SOURCE_DIR) + "/scripts/check-layers.sh", top.path()});
    std::string said;
    for (std::string line : c.said) {
      if (const size_t at = line.find("TOP/"); at != std::string::npos) line.replace(at, 3, top.path());
      said += line + "\n";
    }
    EXPECT_EQ(run.out, said);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.said.empty() ? 0 : 1);
  }
}

// The objects of trees that keep the rule for calls: each layer calls its
// own and those below it; a higher layer fills in what a lower one asks
// (a routine's address), and each tree's table names routines of every
// layer.
const std::vector<std::pair<std::string, std::string>> kSoundObjects = {
    {"driver/binding/entry_vectors.cpp", "int yugdraw();\nint yugfesl();\nint (*const entries[])() = {&yugdraw, &yugfesl};\n"},
    {"driver/binding/globals.cpp", "int (*document_failure)() = nullptr;\nint failure() { return document_failure(); }\n"},
    {"driver/writer/pending.cpp", "int failure();\nint finish() { return failure(); }\n"},
    {"driver/draw/path.cpp", "int finish();\nint yugdraw() { return finish(); }\n"},
    {"driver/document/end.cpp", "int yugdraw();\nint yugfesl() { return yugdraw(); }\n"},
    {"host/core/host.cpp", "void (*host_goes)() = nullptr;\nvoid note() {}\nvoid end() { if (host_goes) host_goes(); }\n"},
    {"host/core/service_table.cpp", "void yprrlog();\nvoid (*const services[])() = {&yprrlog};\n"},
    {"host/tasks/tasks.cpp", "void note();\nextern void (*host_goes)();\nvoid yprrlog() { note(); }\n"
                             "void fill() { host_goes = &yprrlog; }\n"},
};

TEST(LayerRule, SaysEveryCallThatClimbs) {
  const LayerCase cases[] = {
      {"the sound objects", {}, {}},
      {"the host's core calls a routine of its tasks",
       {{"host/core/loader.cpp", "void yprrlog();\nvoid load() { yprrlog(); }\n"}},
       {"host/core/loader.cpp: yprrlog() (core calls tasks, a layer above it)"}},
      {"a table of another name is no table",
       {{"host/core/more_services.cpp", "void yprrlog();\nvoid (*const more[])() = {&yprrlog};\n"}},
       {"host/core/more_services.cpp: yprrlog() (core calls tasks, a layer above it)"}},
      {"a drawing entry calls the document's entry, and a folder of the same layer",
       {{"driver/draw/aggregates.cpp", "int yugfesl();\nint yugdraw();\nint yugudwag() { return yugfesl(); }\n"},
        {"driver/text/entry.cpp", "int yugdraw();\nint yugtext() { return yugdraw(); }\n"}},
       {"driver/draw/aggregates.cpp: yugfesl() (draw calls document, a layer above it)",
        "driver/text/entry.cpp: yugdraw() (text calls draw, a folder of its own layer)"}},
      {"an object of a folder no layer names",
       {{"driver/extras/more.cpp", "int yugdraw();\nint more() { return yugdraw(); }\n"}},
       {"driver/extras/more.cpp: in no layer of driver (scripts/check-layers.sh lists them)"}},
  };
  // Every source compiled once, where the build puts it: TREE/FOLDER/NAME.o.
  const zoltest::TempFolder top("calls");
  std::vector<std::pair<std::string, std::string>> sources = kSoundObjects;
  for (const LayerCase& c : cases) sources.insert(sources.end(), c.added.begin(), c.added.end());
  for (const auto& [path, text] : sources) {
    const fs::path source = fs::path(top.path()) / "source" / path;
    fs::create_directories(source.parent_path());
    zoltest::write_file(source.string(), text);
    const fs::path object = fs::path(top.path()) / "objects" / (path + ".o");
    fs::create_directories(object.parent_path());
    const zoltest::ProgramRun compiled = zoltest::run_program(ZOL_CXX, {"-c", "-o", object.string(), source.string()});
    ASSERT_EQ(compiled.status, 0) << path << ":\n" << compiled.err;
  }
  const auto object = [&](const std::string& path) { return top.path() + "/objects/" + path + ".o"; };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The sound objects as one list (as ctest hands a target's objects),
    // the added ones each on its own.
    std::string list;
    for (const auto& sound : kSoundObjects) {
      if (!list.empty()) list += ';';
      list += object(sound.first);
    }
    std::vector<std::string> args = {std::string(ZOL_SOURCE_DIR) + "/scripts/check-layers.sh", "--calls", list};
    for (const auto& added : c.added) args.push_back(object(added.first));
    const zoltest::ProgramRun run = zoltest::run_program("bash", args);
    std::string said;
    for (const std::string& line : c.said) said += line + "\n";
    EXPECT_EQ(run.out, said);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.said.empty() ? 0 : 1);
  }
}

}  // namespace
}  // namespace e2etest
