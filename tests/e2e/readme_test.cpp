// The README read as a new user reads it: its first script replays as
// written into the document whose picture it shows, and every svgplay
// command it gives on the examples replays (so every registry file of
// examples/ is named by one that does).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "svg_check.h"
#include "svgplay_support.h"

namespace e2etest {
namespace {

const std::string kSource = ZOL_SOURCE_DIR;

std::string readme() { return zoltest::read_file(kSource + "/README.md"); }

// The first script: the first block fenced "```play" after the heading
// "## A first script".
std::string first_script() {
  const std::string text = readme();
  const size_t heading = text.find("\n## A first script");
  if (heading == std::string::npos) return "";
  const size_t start = text.find("```play\n", heading);
  if (start == std::string::npos) return "";
  const size_t end = text.find("```\n", start + 8);
  return text.substr(start + 8, end == std::string::npos ? std::string::npos : end - start - 8);
}

// The svgplay commands the README gives on the examples: lines of a code
// block (indented by four blanks) that begin with "svgplay examples/", with
// a continued line joined.
std::vector<std::vector<std::string>> example_commands() {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(readme());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("    svgplay examples/", 0) != 0) continue;
    std::string command = line.substr(4);
    while (!command.empty() && command.back() == '\\' && std::getline(lines, line)) command.pop_back(), command += line;
    std::istringstream words(command);
    std::vector<std::string> args;
    std::string word;
    words >> word;  // svgplay
    while (words >> word) args.push_back(word);
    commands.push_back(args);
  }
  return commands;
}

TEST(Readme, TheFirstScriptReplaysAsWrittenIntoTheDocumentItShows) {
  const std::string script = first_script();
  ASSERT_FALSE(script.empty()) << "no ```play block after \"## A first script\"";
  const zoltest::TempFolder temp("readme-first");
  zoltest::write_file(temp.file("first.play"), script);
  const zoltest::ProgramRun run = svgtest::run_svgplay({"first.play", "-o", "first.svg"}, temp.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = zoltest::read_file(temp.file("first.svg"));
  EXPECT_SVG_SOUND(svg);
  // It is examples/first.play; docs/first-script.svg is its document and
  // docs/first-script.png its picture.
  EXPECT_EQ(script, zoltest::read_file(kSource + "/examples/first.play"));
  EXPECT_EQ(svg, zoltest::read_file(kSource + "/docs/first-script.svg"));
  EXPECT_TRUE(std::filesystem::exists(kSource + "/docs/first-script.png"));
}

TEST(Readme, EveryCommandOnTheExamplesReplaysAndNamesEveryRegistryFile) {
  const std::vector<std::vector<std::string>> commands = example_commands();
  ASSERT_GE(commands.size(), 5u);
  const zoltest::TempFolder temp("readme-commands");
  std::set<std::string> registries;
  int n = 0;
  for (std::vector<std::string> args : commands) {
    std::string shown = "svgplay";
    for (const std::string& a : args) shown += " " + a;
    // The examples' paths from the sources; the outputs in a folder of the test's.
    bool output_given = false;
    for (size_t k = 0; k < args.size(); ++k) {
      if (args[k].rfind("examples/", 0) == 0) {
        if (args[k].size() > 4 && args[k].substr(args[k].size() - 4) == ".reg") registries.insert(args[k]);
        args[k] = kSource + "/" + args[k];
      }
      if (args[k] == "-o" && k + 1 < args.size()) {
        args[k + 1] = temp.file(std::to_string(n) + "-" + args[k + 1]);
        output_given = true;
      }
    }
    if (!output_given) args.insert(args.end(), {"-o", temp.file(std::to_string(n) + ".svg")});
    const std::string output = args[std::find(args.begin(), args.end(), "-o") - args.begin() + 1];
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, temp.path());
    EXPECT_EQ(run.status, 0) << shown << "\n" << run.err;
    std::string error;
    const std::string text = unpack(zoltest::read_file(output), &error);
    EXPECT_EQ(error, "") << shown;
    EXPECT_SVG_SOUND(text) << shown;
    ++n;
  }
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples")) {
    if (entry.path().extension() != ".reg") continue;
    EXPECT_EQ(registries.count("examples/" + entry.path().filename().string()), 1u)
        << entry.path().filename() << " is named by no command of the README";
  }
  std::printf("README commands on the examples replayed: %d, registry files named: %zu\n", n, registries.size());
}

}  // namespace
}  // namespace e2etest
