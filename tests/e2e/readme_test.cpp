// README and docs/ read as a new user reads them: README's first script
// replays as written into the document whose picture it shows; every
// svgplay command README and docs/ give runs as written from the
// repository's folder after the example command (the program is
// build/svgplay, the documents go to out/) and replays (so every registry
// file of examples/ is named by one that does, and changes what it
// writes); a command shown with what it prints prints that; run in a
// scratch copy of the repository with the fonts of the example command's
// packages alone, every svgplay command (and every example's own) succeeds
// and leaves the copy as git found it, and every other command writes only
// where git ignores; the worked TrueType face is the example's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "first_command.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"

namespace e2etest {
namespace {

namespace fs = std::filesystem;
const std::string kSource = ZOL_SOURCE_DIR;

// The text of a file of the repository, by its path from the repository's
// folder.
std::string page_text(const std::string& path) { return zoltest::read_file(kSource + "/" + path); }

// A page of the user's documentation, by its path from the repository's
// folder.
struct Page {
  std::string path;
  std::string text;
};

// README.md, then docs/*.md in the order of their names.
std::vector<Page> pages() {
  std::vector<Page> found = {{"README.md", page_text("README.md")}};
  std::vector<std::string> docs;
  for (const auto& entry : fs::directory_iterator(kSource + "/docs"))
    if (entry.path().extension() == ".md") docs.push_back("docs/" + entry.path().filename().string());
  std::sort(docs.begin(), docs.end());
  for (const std::string& doc : docs) found.push_back({doc, page_text(doc)});
  return found;
}

// A command a page gives: a line of a code block indented by four blanks
// (begun after a blank line, outside a fenced block), with a line that a
// trailing backslash continues, or that is indented further (a usage
// line's second half), joined to it. "$ " before a command shows it with
// what it prints: the block's lines after it, up to the next "$ ".
struct Command {
  std::string where;  // PAGE:LINE
  std::string text;   // as a shell runs it
  bool shown = false;
  std::vector<std::string> prints;
};

// Whether `text` ends in a backslash (the next line continues it), the
// backslash then dropped.
bool drop_continuation(std::string& text) {
  const bool continued = !text.empty() && text.back() == '\\';
  if (continued) text.pop_back();
  return continued;
}

std::vector<Command> commands_of(const Page& page) {
  std::vector<Command> found;
  std::istringstream lines(page.text);
  std::string line;
  bool fenced = false, in_block = false, after_blank = true, continued = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      in_block = after_blank = false;
      continue;
    }
    if (fenced) continue;
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    const bool indented = !blank && line.rfind("    ", 0) == 0;
    if (!indented) {
      if (!blank) in_block = false;
      after_blank = blank;
      continue;
    }
    const bool starts_block = !in_block;
    if (starts_block && !after_blank) continue;  // a list item's lines
    in_block = true;
    after_blank = false;
    std::string body = line.substr(4);
    const bool further = body[0] == ' ';
    body = body.substr(body.find_first_not_of(' '));
    const bool shown = body.rfind("$ ", 0) == 0;
    if (!starts_block && !found.empty() && (continued || (further && !shown))) {
      found.back().text += " " + body;
    } else if (!starts_block && !found.empty() && found.back().shown && !shown) {
      found.back().prints.push_back(body);
      continue;
    } else {
      Command command;
      command.where = page.path + ":" + std::to_string(number);
      command.shown = shown;
      command.text = shown ? body.substr(2) : body;
      found.push_back(command);
    }
    continued = drop_continuation(found.back().text);
  }
  return found;
}

// Every command of README and docs/.
std::vector<Command> commands() {
  std::vector<Command> found;
  for (const Page& page : pages()) {
    std::vector<Command> more = commands_of(page);
    found.insert(found.end(), more.begin(), more.end());
  }
  return found;
}

// The commands the examples' first lines give ("#   build/svgplay ...",
// continued by a trailing backslash).
std::vector<Command> example_head_commands() {
  std::vector<Command> found;
  for (const auto& entry : fs::directory_iterator(kSource + "/examples")) {
    if (entry.path().extension() != ".play") continue;
    std::istringstream lines(zoltest::read_file(entry.path().string()));
    std::string line;
    bool continued = false;
    for (int number = 1; std::getline(lines, line); ++number) {
      if (line.rfind("#", 0) != 0) break;
      std::string body = line.substr(1);
      const size_t first = body.find_first_not_of(' ');
      body = first == std::string::npos ? "" : body.substr(first);
      if (continued) {
        found.back().text += " " + body;
      } else if (body.rfind("build/svgplay ", 0) == 0) {
        found.push_back({"examples/" + entry.path().filename().string() + ":" + std::to_string(number), body, false, {}});
      } else {
        continue;
      }
      continued = drop_continuation(found.back().text);
    }
  }
  return found;
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The file a command's words name after -o; empty when they name none or
// standard output ("-").
std::string output_of(const std::vector<std::string>& words) {
  const auto output = std::find(words.begin(), words.end(), "-o");
  if (output == words.end() || output + 1 == words.end() || output[1] == "-") return "";
  return output[1];
}

// Whether a command runs build/svgplay (alone or in a pipeline).
bool runs_svgplay(const Command& command) {
  std::istringstream segments(command.text);
  for (std::string segment; std::getline(segments, segment, '|');) {
    const std::vector<std::string> words = words_of(segment);
    if (!words.empty() && words[0] == "build/svgplay") return true;
  }
  return false;
}

// The first script: the first block fenced "```play" after the heading
// "## A first script".
std::string first_script() { return svgtest::fenced_block(page_text("README.md"), "\n## A first script", "play"); }

// The block fenced "```reg" after `heading` of the page `path`.
std::string registry_block(const std::string& path, const std::string& heading) {
  return svgtest::fenced_block(page_text(path), std::string("\n") + heading + "\n", "reg");
}

// The svgplay commands README and docs/ give on the examples, each as its
// arguments.
std::vector<std::vector<std::string>> example_commands() {
  std::vector<std::vector<std::string>> found;
  for (const Command& command : commands()) {
    if (command.text.rfind("build/svgplay examples/", 0) != 0) continue;
    std::vector<std::string> args = words_of(command.text);
    args.erase(args.begin());  // build/svgplay
    found.push_back(args);
  }
  return found;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The lines a run printed, on either stream, in order of their text.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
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
    // The examples' paths from the sources; the outputs (in out/) in a
    // folder of the test's.
    bool output_given = false;
    for (size_t k = 0; k < args.size(); ++k) {
      if (args[k].rfind("examples/", 0) == 0) {
        if (args[k].size() > 4 && args[k].substr(args[k].size() - 4) == ".reg") registries.insert(args[k]);
        args[k] = kSource + "/" + args[k];
      }
      if (args[k] == "-o" && k + 1 < args.size()) {
        args[k + 1] = temp.file(std::to_string(n) + "-" + fs::path(args[k + 1]).filename().string());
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
        << entry.path().filename() << " is named by no command of README or docs/";
  }
  std::printf("README and docs/ commands on the examples replayed: %d, registry files named: %zu\n", n,
              registries.size());
}

// Every command of a code block runs as written from the repository's
// folder: svgplay there is build/svgplay, never a bare `svgplay` on a file
// of examples/ or standard input (the usage lines, `svgplay SCRIPT ...`,
// are no commands), and its documents go to out/.
TEST(Readme, EveryCommandNamesTheProgramTheExampleCommandBuilds) {
  int runs = 0;
  for (const Command& command : commands()) {
    std::istringstream segments(command.text);
    for (std::string segment; std::getline(segments, segment, '|');) {
      const std::vector<std::string> words = words_of(segment);
      if (words.size() < 2) continue;
      EXPECT_FALSE(words[0] == "svgplay" && (words[1].rfind("examples/", 0) == 0 || words[1] == "-"))
          << command.where << ": not runnable as written (the program is build/svgplay): " << command.text;
      if (words[0] != "build/svgplay") continue;
      ++runs;
      const std::string output = output_of(words);
      if (!output.empty()) {
        EXPECT_EQ(output.rfind("out/", 0), 0u) << command.where << ": " << command.text;
      }
    }
  }
  EXPECT_GE(runs, 10);
}

// A command shown with what it prints ("$ printf 'TEXT' | build/svgplay
// ARGS", then the lines it prints) prints those lines and no other.
TEST(Readme, ACommandShownWithItsOutputPrintsIt) {
  int shown = 0;
  const std::string head = "printf '";
  for (const Command& command : commands()) {
    const std::string& line = command.text;
    if (!command.shown || line.rfind(head, 0) != 0) continue;
    const size_t quote = line.find("' | build/svgplay ", head.size());
    if (quote == std::string::npos) continue;
    // printf's text, its \n made line ends.
    std::string input;
    for (size_t at = head.size(); at < quote; ++at) {
      const bool newline = line[at] == '\\' && at + 1 < quote && line[at + 1] == 'n';
      input.push_back(newline ? '\n' : line[at]);
      if (newline) ++at;
    }
    const std::vector<std::string> args = words_of(line.substr(quote + 18));
    const zoltest::TempFolder temp("readme-shown");
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, temp.path(), input);
    std::vector<std::string> expected = command.prints;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_lines(run.out + run.err), expected) << command.where << ": " << line;
    // The lines of one stream stand in the page in the order it printed them.
    for (const std::string* stream : {&run.out, &run.err}) {
      std::vector<std::string> printed, shown_in_page;
      std::istringstream lines(*stream);
      for (std::string printed_line; std::getline(lines, printed_line);) printed.push_back(printed_line);
      for (const std::string& page_line : command.prints)
        if (std::find(printed.begin(), printed.end(), page_line) != printed.end()) shown_in_page.push_back(page_line);
      EXPECT_EQ(shown_in_page, printed) << command.where << ": the lines of one stream out of order: " << line;
    }
    ++shown;
  }
  EXPECT_GE(shown, 1);
}

// A command a sentence gives (a code span, not a block) is not run by
// these tests: it names no file, only options (`svgplay --version`), so
// that every command naming a script stands in a block and runs as
// written.
TEST(Readme, NoSentenceGivesACommandOnAFile) {
  int spans = 0;
  for (const Page& page : pages()) {
    std::istringstream lines(page.text);
    std::string paragraph, line;
    bool fenced = false;
    int number = 0, starts = 1;
    const auto check = [&]() {
      for (size_t open = paragraph.find('`'); open != std::string::npos;) {
        const size_t close = paragraph.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::vector<std::string> words = words_of(paragraph.substr(open + 1, close - open - 1));
        open = paragraph.find('`', close + 1);
        if (words.size() < 2 || (words[0] != "svgplay" && words[0] != "build/svgplay")) continue;
        ++spans;
        for (size_t k = 1; k < words.size(); ++k)
          EXPECT_EQ(words[k][0], '-') << page.path << ":" << starts << ": a sentence's command names a file ('"
                                      << words[k] << "'): give it in a block, where it runs as written";
      }
    };
    while (std::getline(lines, line)) {
      ++number;
      if (line.rfind("```", 0) == 0) fenced = !fenced;
      const bool blank = line.find_first_not_of(' ') == std::string::npos;
      if (fenced || blank || line.rfind("```", 0) == 0) {
        check();
        paragraph.clear();
        starts = number + 1;
        continue;
      }
      paragraph += line + " ";
    }
    check();
  }
  EXPECT_GE(spans, 1);
}

// What the commands other than svgplay's write, from the repository's
// folder (a path outside it, such as the install prefix in $HOME, is not
// named): builds, tests, fuzzing and the benchmark take minutes or more,
// so this test holds what they write to where git ignores, and a command
// it does not know to a line of this table.
struct OtherCommand {
  const char* begins;
  std::vector<std::string> writes;  // a folder's with a file in it
};
const std::vector<OtherCommand>& other_commands() {
  static const std::vector<OtherCommand> table = {
      {"bash scripts/run-example.sh", {"build/svgplay", "out/bar-chart.svg"}},
      {"bash scripts/test.sh", {"build/a", "build-asan/a", "build-fuzz/a", "tests/browser/node_modules/a"}},
      {"bash scripts/fresh-debian-check.sh ", {}},  // a Debian root outside the checkout
      {"cmake -S . -B build", {"build/a"}},  // also the build and install of the example program's tree
      {"cmake --build build", {"build/a"}},
      {"cmake -S examples/host-program -B out/host-program", {"out/host-program/a"}},
      {"cmake --build out/host-program", {"out/host-program/host_program"}},
      {"out/host-program/host_program", {"out/page.svg"}},
      {"c++ -std=c++17 -I $HOME/zolpdsvg/include examples/host-program/host_program.cpp", {"out/host_program"}},
      {"$HOME/zolpdsvg/bin/svgplay --version", {}},
      {"ctest --test-dir build", {"build/Testing/a"}},
      {"build/tests/sweep_failures", {"sweep-0.out", "sweep-12.out"}},
      {"ZOL_RANDOM_SEED=", {}},  // the seeded interleavings, replayed
      {"CC=clang-16 CXX=clang++-16 bash scripts/build.sh build-fuzz", {"build-fuzz/a"}},
      {"cd build-fuzz/tests/fuzz", {}},
      {"export ASAN_OPTIONS=", {}},
      // In build-fuzz/tests/fuzz, after the line above.
      {"mkdir -p work && cp ../../../tests/fuzz/corpus/call_sequences/* work/", {"build-fuzz/tests/fuzz/work/a"}},
      {"./fuzz_call_sequences ",
       {"build-fuzz/tests/fuzz/work/a", "build-fuzz/tests/fuzz/crash-a", "build-fuzz/tests/fuzz/fuzz-0.log"}},
      {"bash bench/run", {"build-bench/a"}},
  };
  return table;
}

// The repository's files as they stand (those git holds and those it does
// not ignore) copied into `tree`, made a repository of one commit. The
// sources must be a git checkout, and git installed.
void copy_repository(const std::string& tree) {
  const zoltest::ProgramRun checkout = zoltest::run_program("git", {"-C", kSource, "rev-parse", "--git-dir"});
  ASSERT_NE(checkout.status, -1) << "git is not installed (Debian: git): this test lists the checkout's files with it";
  ASSERT_EQ(checkout.status, 0) << kSource << " is not a git checkout: this test lists the checkout's files with git ("
                                << checkout.err << ")";
  const zoltest::ProgramRun files =
      zoltest::run_program("git", {"-C", kSource, "ls-files", "-z", "--cached", "--others", "--exclude-standard"});
  ASSERT_EQ(files.status, 0) << files.err;
  std::istringstream names(files.out);
  int copied = 0;
  for (std::string name; std::getline(names, name, '\0');) {
    const fs::path from = fs::path(kSource) / name;
    if (!fs::exists(fs::symlink_status(from)) || fs::is_directory(from)) continue;  // removed, or a submodule
    fs::create_directories((fs::path(tree) / name).parent_path());
    fs::copy(from, fs::path(tree) / name, fs::copy_options::copy_symlinks);
    ++copied;
  }
  ASSERT_GT(copied, 100);
  for (const std::vector<std::string>& git :
       {std::vector<std::string>{"init", "-q"}, std::vector<std::string>{"add", "-A"},
        std::vector<std::string>{"-c", "user.name=zoltest", "-c", "user.email=zoltest@localhost", "-c",
                                 "commit.gpgsign=false", "commit", "-q", "--no-verify", "-m", "as it stands"}}) {
    std::vector<std::string> args = {"-C", tree};
    args.insert(args.end(), git.begin(), git.end());
    const zoltest::ProgramRun r = zoltest::run_program("git", args);
    ASSERT_EQ(r.status, 0) << testing::PrintToString(git) << "\n" << r.out << r.err;
  }
}

std::string git_status(const std::string& tree) {
  const zoltest::ProgramRun r =
      zoltest::run_program("git", {"-C", tree, "status", "--porcelain", "--untracked-files=all"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Every svgplay command of README and docs/, and every example's own, run
// as written by a shell in a scratch copy of the repository after what the
// example command does there (build/svgplay, here this tree's, and out/),
// with the host's font folder at a copy of the files of the example
// command's packages (the faces the registries name by path are in those
// packages too: run_example_test): each succeeds (or prints what its page
// shows it printing), every document it writes is sound, and git finds
// the copy as it was after each. Every other command writes only where git
// ignores.
TEST(Readme, EveryCommandRunsAsWrittenWithTheFirstCommandsFontsAndLeavesTheTreeClean) {
  const zoltest::TempFolder temp("readme-scratch");
  const std::string fonts = temp.file("fonts");
  const std::set<std::string> held = copy_font_files(first_command_packages(temp.path()), fonts);
  ASSERT_EQ(held.count("fonts-dejavu-core"), 1u);
  ASSERT_EQ(held.count("fonts-dejavu-extra"), 1u);
  const std::string tree = temp.file("tree");
  ASSERT_NO_FATAL_FAILURE(copy_repository(tree));
  fs::create_directories(tree + "/build");
  fs::create_directories(tree + "/out");
  zoltest::write_file(tree + "/build/svgplay",
                      std::string("#!/bin/sh\n"
                                  "# svgplay with the font folder of the example command's packages\n"
                                  "if [ $# -eq 1 ]; then case $1 in --help|--version|--info) exec ") +
                          zoltest::shell_word(ZOL_SVGPLAY) + " \"$1\";; esac; fi\nexec " +
                          zoltest::shell_word(ZOL_SVGPLAY) + " \"$@\" --option " +
                          zoltest::shell_word("4209=" + fonts) + "\n");
  fs::permissions(tree + "/build/svgplay", fs::perms::owner_all);
  ASSERT_EQ(git_status(tree), "");

  std::vector<Command> all = commands();
  const std::vector<Command> heads = example_head_commands();
  all.insert(all.end(), heads.begin(), heads.end());
  int ran = 0, others = 0;
  for (const Command& command : all) {
    const std::string shown = command.where + ": " + command.text;
    const std::vector<std::string> words = words_of(command.text);
    if (!words.empty() && words[0] == "svgplay") continue;  // a usage line
    if (!runs_svgplay(command)) {
      const auto known = std::find_if(other_commands().begin(), other_commands().end(), [&](const OtherCommand& o) {
        return command.text.rfind(o.begins, 0) == 0;
      });
      ASSERT_NE(known, other_commands().end()) << shown << ": a command this test does not know (what does it write?)";
      if (!known->writes.empty()) {
        std::vector<std::string> args = {"-C", tree, "check-ignore", "--no-index"};
        args.insert(args.end(), known->writes.begin(), known->writes.end());
        const zoltest::ProgramRun ignored = zoltest::run_program("git", args);
        std::vector<std::string> expected = known->writes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted_lines(ignored.out), expected) << shown << ": writes where git does not ignore";
      }
      ++others;
      continue;
    }
    const zoltest::ProgramRun run = zoltest::run_program("bash", {"-c", command.text}, tree);
    EXPECT_TRUE(run.status == 0 || (command.shown && !command.prints.empty())) << shown << "\n" << run.out << run.err;
    const std::string output = output_of(words);
    if (run.status == 0 && !output.empty()) {
      std::string error;
      const std::string text = unpack(zoltest::read_file(tree + "/" + output), &error);
      EXPECT_EQ(error, "") << shown;
      EXPECT_SVG_SOUND(text) << shown;
    }
    EXPECT_EQ(git_status(tree), "") << "after " << shown;
    ++ran;
  }
  EXPECT_GE(ran, 25);
  std::printf("svgplay commands run in a scratch copy: %d (%zu of the examples' heads); other commands held to "
              "ignored paths: %d\n",
              ran, heads.size(), others);
}

// The worked TrueType face: the registry text docs/registry.md shows is the
// example's, and its command writes the three texts in that face, which
// the built-in registry does not hold.
TEST(Readme, TheWorkedTrueTypeFaceIsTheExamplesAndItsTextIsInThatFace) {
  const std::string page = "docs/registry.md";
  const std::string block = registry_block(page, "## Adding a TrueType face");
  ASSERT_FALSE(block.empty()) << "no ```reg block after \"## Adding a TrueType face\" in " << page;
  const std::string file = zoltest::read_file(kSource + "/examples/truetype-face.reg");
  const size_t keys = file.find("\n[");
  ASSERT_NE(keys, std::string::npos);
  EXPECT_EQ(block, file.substr(keys + 1));
  const std::string command =
      "    build/svgplay examples/truetype-face.play --registry examples/truetype-face.reg -o out/truetype-face.svg\n";
  const std::string text = page_text(page);
  EXPECT_GT(text.find(command), text.find("\n## Adding a TrueType face\n")) << "the section gives its command";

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

// The failure sweep's look at one run leaves the files docs/development.md
// names in the working folder, replacing those of an earlier look: a
// refusal past every allocation writes the document without a refusal
// again, twice over; the first allocation refused writes none, and the
// earlier file of that name goes.
TEST(Readme, TheSweepsLookAtOneRunLeavesTheFilesItNames) {
  ASSERT_NE(page_text("docs/development.md").find("`sweep-K.out`, the document that run wrote"), std::string::npos);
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
