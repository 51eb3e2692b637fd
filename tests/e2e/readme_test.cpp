// The README read as a new user reads it: its first script replays as
// written into the document whose picture it shows, every svgplay command
// it gives runs as written from the repository's folder after the example
// command (the program is build/svgplay) and replays (so every registry
// file of examples/ is named by one that does, and changes what it
// writes), a command shown with what it prints prints that, and its worked
// TrueType face is the example's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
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

// The block fenced "```reg" after `heading`.
std::string registry_block(const std::string& heading) {
  const std::string text = readme();
  const size_t at = text.find(std::string("\n") + heading + "\n");
  if (at == std::string::npos) return "";
  const size_t start = text.find("```reg\n", at);
  if (start == std::string::npos) return "";
  const size_t end = text.find("```\n", start + 7);
  return text.substr(start + 7, end == std::string::npos ? std::string::npos : end - start - 7);
}

// The svgplay commands the README gives on the examples: lines of a code
// block (indented by four blanks) that begin with "build/svgplay
// examples/", with a continued line joined.
std::vector<std::vector<std::string>> example_commands() {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(readme());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("    build/svgplay examples/", 0) != 0) continue;
    std::string command = line.substr(4);
    while (!command.empty() && command.back() == '\\' && std::getline(lines, line)) command.pop_back(), command += line;
    std::istringstream words(command);
    std::vector<std::string> args;
    std::string word;
    words >> word;  // build/svgplay
    while (words >> word) args.push_back(word);
    commands.push_back(args);
  }
  return commands;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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
    const std::string bytes = zoltest::read_file(output);
    std::string error;
    const std::string text = unpack(bytes, &error);
    EXPECT_EQ(error, "") << shown;
    EXPECT_SVG_SOUND(text) << shown;
    // The name says the packing: .svgz a GZIP stream, .zz a ZLIB stream,
    // anything else plain.
    const Packing named = ends_with(output, ".svgz") ? Packing::kGzip
                          : ends_with(output, ".zz") ? Packing::kZlib
                                                     : Packing::kPlain;
    EXPECT_EQ(packing_name(packing_of(bytes)), std::string(packing_name(named))) << shown;
    // A registry file a command names changes what it writes: without them
    // the replay fails or writes another document.
    std::vector<std::string> bare;
    for (size_t k = 0; k < args.size(); ++k) {
      if (args[k] == "--registry") {
        ++k;
      } else {
        bare.push_back(args[k]);
      }
    }
    if (bare.size() != args.size()) {
      const std::string plain_output = output + ".without-registry";
      bare[std::find(bare.begin(), bare.end(), "-o") - bare.begin() + 1] = plain_output;
      const zoltest::ProgramRun without = svgtest::run_svgplay(bare, temp.path());
      EXPECT_TRUE(without.status != 0 || zoltest::read_file(plain_output) != bytes)
          << shown << ": its registry files change nothing";
    }
    ++n;
  }
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples")) {
    if (entry.path().extension() != ".reg") continue;
    EXPECT_EQ(registries.count("examples/" + entry.path().filename().string()), 1u)
        << entry.path().filename() << " is named by no command of the README";
  }
  std::printf("README commands on the examples replayed: %d, registry files named: %zu\n", n, registries.size());
}

// Every command of a code block runs as written from the repository's
// folder: svgplay there is build/svgplay, never a bare `svgplay` on a file
// of examples/ or standard input (the usage lines, `svgplay SCRIPT ...`,
// are no commands).
TEST(Readme, EveryCommandNamesTheProgramTheExampleCommandBuilds) {
  std::istringstream lines(readme());
  std::string line;
  int commands = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("    ", 0) != 0) continue;
    std::string command = line.substr(4);
    if (command.rfind("$ ", 0) == 0) command = command.substr(2);
    std::istringstream segments(command);
    for (std::string segment; std::getline(segments, segment, '|');) {
      std::istringstream words(segment);
      std::string program, first;
      words >> program >> first;
      if (program == "build/svgplay") ++commands;
      EXPECT_FALSE(program == "svgplay" && (first.rfind("examples/", 0) == 0 || first == "-"))
          << "not runnable as written (the program is build/svgplay): " << line;
    }
  }
  EXPECT_GE(commands, 10);
}

// A command shown with what it prints ("$ printf 'TEXT' | build/svgplay
// ARGS", then the lines it prints) prints those lines.
TEST(Readme, ACommandShownWithItsOutputPrintsIt) {
  std::istringstream lines(readme());
  std::string line;
  int shown = 0;
  const std::string head = "    $ printf '";
  while (std::getline(lines, line)) {
    if (line.rfind(head, 0) != 0) continue;
    const size_t quote = line.find("' | build/svgplay ", head.size());
    if (quote == std::string::npos) continue;
    // printf's text, its \n made line ends.
    std::string input;
    for (size_t at = head.size(); at < quote; ++at) {
      const bool newline = line[at] == '\\' && at + 1 < quote && line[at + 1] == 'n';
      input.push_back(newline ? '\n' : line[at]);
      if (newline) ++at;
    }
    std::istringstream words(line.substr(quote + 18));
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    const zoltest::TempFolder temp("readme-shown");
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, temp.path(), input);
    const std::string said = std::string("\n") + run.out + run.err;
    std::string expected;
    while (std::getline(lines, expected) && expected.rfind("    ", 0) == 0 && expected.rfind("    $ ", 0) != 0) {
      EXPECT_NE(said.find(std::string("\n") + expected.substr(4) + "\n"), std::string::npos)
          << line << "\nprints:" << said;
    }
    ++shown;
  }
  EXPECT_GE(shown, 1);
}

// The worked TrueType face: the registry text the README shows is the
// example's, and its command writes the three texts in that face, which
// the built-in registry does not hold.
TEST(Readme, TheWorkedTrueTypeFaceIsTheExamplesAndItsTextIsInThatFace) {
  const std::string block = registry_block("### Adding a TrueType face");
  ASSERT_FALSE(block.empty()) << "no ```reg block after \"### Adding a TrueType face\"";
  const std::string file = zoltest::read_file(kSource + "/examples/truetype-face.reg");
  const size_t keys = file.find("\n[");
  ASSERT_NE(keys, std::string::npos);
  EXPECT_EQ(block, file.substr(keys + 1));
  const std::string command =
      "    build/svgplay examples/truetype-face.play --registry examples/truetype-face.reg -o truetype-face.svg\n";
  const std::string text = readme();
  EXPECT_GT(text.find(command), text.find("\n### Adding a TrueType face\n")) << "the section gives its command";

  const zoltest::TempFolder temp("readme-truetype");
  const std::string script = kSource + "/examples/truetype-face.play";
  const zoltest::ProgramRun run = svgtest::run_svgplay(
      {script, "--registry", kSource + "/examples/truetype-face.reg", "-o", temp.file("face.svg")}, temp.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = zoltest::read_file(temp.file("face.svg"));
  EXPECT_SVG_SOUND(svg);
  for (const char* style : {"font-family: 'Liberation Sans'; font-size: 27px; \">",
                            "font-family: 'Liberation Sans'; font-size: 27px; font-weight: bold; \">",
                            "font-family: 'Liberation Sans'; font-size: 27px; font-style: italic; \">"}) {
    EXPECT_NE(svg.find(style), std::string::npos) << style << "\n" << svg;
  }
  const zoltest::ProgramRun without = svgtest::run_svgplay({script, "-o", temp.file("none.svg")}, temp.path());
  EXPECT_NE(without.status, 0);
  EXPECT_NE(without.err.find("the registry knows no typeface 'Liberation Sans'"), std::string::npos) << without.err;
}

// The failure sweep's look at one run leaves the files the README names in
// the working folder, replacing those of an earlier look: a refusal past
// every allocation writes the document without a refusal again, twice
// over; the first allocation refused writes none, and the earlier file of
// that name goes.
TEST(Readme, TheSweepsLookAtOneRunLeavesTheFilesItNames) {
  ASSERT_NE(readme().find("`sweep-K.out`, the document that run wrote"), std::string::npos);
  const zoltest::TempFolder temp("readme-sweep");
  const std::string never = "100000000";
  for (int look = 0; look < 2; ++look) {
    const zoltest::ProgramRun run =
        zoltest::run_program(ZOL_SWEEP, {"--setting", "plain", "--allocations", "--show", never}, temp.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string document = zoltest::read_file(temp.file(std::string("sweep-") + never + ".out"));
    EXPECT_SVG_SOUND(document);
    EXPECT_EQ(document, zoltest::read_file(temp.file("sweep-0.out")));
  }
  zoltest::write_file(temp.file("sweep-1.out"), "an earlier look's");
  const zoltest::ProgramRun first =
      zoltest::run_program(ZOL_SWEEP, {"--setting", "plain", "--allocations", "--show", "1"}, temp.path());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_FALSE(std::filesystem::exists(temp.file("sweep-1.out")));
}

}  // namespace
}  // namespace e2etest
