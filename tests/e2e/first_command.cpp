// The example command's set-up as a test sees it (first_command.h).
#include "first_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "temp_folder.h"

namespace e2etest {

namespace fs = std::filesystem;

// Rehearses a set-up script in a scratch copy, where stub programs append each call to one "calls"
// file instead of changing the machine. The constructor lays out the copy, run() starts a script
// with the stubs ahead on the PATH, and calls() and installed() read the record back, so they need
// a run first. copy_font_files() then asks the real dpkg-query which font files such packages
// hold.
const char* const kFontDirectory = "/usr/share/fonts/truetype/dejavu";

namespace {

void write_script(const std::string& path, const std::string& text) {
  zoltest::write_file(path, std::string("#!/bin/sh\n") + text);
  fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

ScriptCopy::ScriptCopy(const std::string& top) : top_(top) {
  const std::string source = ZOL_SOURCE_DIR;
  // Creates missing parents too, but copy_file below throws when its target exists, so each copy
  // needs a `top` without these files.
  for (const char* folder : {"/scripts", "/examples", "/tests/browser", "/stub"}) fs::create_directories(top + folder);
  for (const char* file : {"/scripts/run-example.sh", "/scripts/setup.sh", "/scripts/build.sh",
                           "/examples/bar-chart.play", "/tests/browser/package-lock.json"}) {
    fs::copy_file(source + file, top + file);
  }
  // The escaped $0 and $* expand when the stub runs, so one text serves every stub: `apt-get
  // install -y foo` appends "apt-get install -y foo".
  const std::string record = std::string("echo \"$(basename \"$0\") $*\" >> ") + zoltest::shell_word(top + "/calls") + "\n";
  // Nothing is installed; apt-get and npm do nothing else.
  write_script(stub("dpkg-query"), record + "exit 1\n");
  write_script(stub("apt-get"), record);
  write_script(stub("npm"), record + "mkdir -p node_modules\n");
  // Runs its arguments through the PATH, so `sudo apt-get` still reaches the stub and is recorded
  // without the "sudo".
  write_script(stub("sudo"), "exec \"$@\"\n");
  // cmake -S SRC -B DIR ...: recorded; cmake --build DIR ...: DIR/svgplay
  // runs this tree's.
  write_script(top + "/svgplay-wrapper", "exec " + zoltest::shell_word(ZOL_SVGPLAY) + " \"$@\"\n");
  // In `cmake --build DIR`, $2 is DIR.
  const std::string wrapper = "cp " + zoltest::shell_word(top + "/svgplay-wrapper") + " \"$2/svgplay\"";
  write_script(stub("cmake"), record + "if [ \"$1\" = --build ]; then\n  mkdir -p \"$2\"\n  " + wrapper +
                                  "\n  chmod +x \"$2/svgplay\"\nfi\n");
}

zoltest::ProgramRun ScriptCopy::run(const std::vector<std::string>& script, const std::string& search) const {
  const char* path = std::getenv("PATH");
  const std::string stubs_first = top_ + "/stub:" + (path != nullptr ? path : "/usr/bin:/bin");
  // env looks up bash in the PATH it has just set, so a given `search` must lead to bash as well.
  std::vector<std::string> args = {std::string("PATH=") + (search.empty() ? stubs_first : search), "bash"};
  args.insert(args.end(), script.begin(), script.end());
  return zoltest::run_program("env", args, top_);
}

std::vector<std::vector<std::string>> ScriptCopy::calls(const std::string& head) const {
  std::vector<std::vector<std::string>> found;
  std::istringstream lines(zoltest::read_file(top_ + "/calls"));
  std::string line;
  while (std::getline(lines, line)) {
    // A match at position 0 only: `head` is compared as text, not word by word.
    if (line.rfind(head, 0) != 0) continue;
    std::istringstream words(line);
    std::vector<std::string> call;
    for (std::string word; words >> word;) call.push_back(word);
    found.push_back(call);
  }
  return found;
}

std::set<std::string> ScriptCopy::installed() const {
  const auto installs = calls("apt-get install");
  // EXPECT_EQ lets the function go on after a failure, hence the check for an empty list before
  // installs[0].
  EXPECT_EQ(installs.size(), 1u);
  std::set<std::string> packages;
  if (installs.empty()) return packages;
  for (const std::string& word : installs[0]) {
    if (word != "apt-get" && word != "install" && word[0] != '-') packages.insert(word);
  }
  return packages;
}

std::set<std::string> first_command_packages(const std::string& scratch) {
  const std::string top = scratch + "/first-command";
  fs::create_directories(top);
  const ScriptCopy copy(top);
  const zoltest::ProgramRun r = copy.run({"scripts/setup.sh", "build"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return copy.installed();
}

std::set<std::string> copy_font_files(const std::set<std::string>& packages, const std::string& folder) {
  fs::create_directories(folder);
  std::set<std::string> copied;
  for (const std::string& package : packages) {
    const zoltest::ProgramRun list = zoltest::run_program("dpkg-query", {"-L", package});
    std::istringstream paths(list.out);
    for (std::string path; std::getline(paths, path);) {
      // Takes only regular files directly in the font directory; the listing also names folders
      // and files elsewhere.
      if (fs::path(path).parent_path() != kFontDirectory || !fs::is_regular_file(path)) continue;
      fs::copy_file(path, folder + "/" + fs::path(path).filename().string(), fs::copy_options::overwrite_existing);
      copied.insert(package);
    }
  }
  return copied;
}

}  // namespace e2etest
