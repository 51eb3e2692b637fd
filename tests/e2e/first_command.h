// The example command's set-up as a test sees it: a copy of the
// repository's scripts run with stand-ins for the package manager and
// CMake, the packages it installs on a machine that has none, and a font
// folder of what those packages hold, for svgplay's font directory
// (--option 4209=FOLDER), so that a replay uses their faces alone.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "processes.h"

namespace e2etest {

// The host's font directory until a program changes it (option 4209).
extern const char* const kFontDirectory;

// A copy of the repository's scripts and the bar chart example in `top`,
// with stand-ins in its folder "stub" and their record in "calls": nothing
// is installed (dpkg-query finds no package), apt-get and npm do nothing
// else, and cmake records its calls and, for a build, puts a stand-in
// svgplay that runs this tree's where the build would.
class ScriptCopy {
 public:
  explicit ScriptCopy(const std::string& top);

  // Runs `script` of the copy with the stand-ins first on the PATH, or
  // with the PATH `search` when it is given.
  zoltest::ProgramRun run(const std::vector<std::string>& script, const std::string& search = "") const;
  // The recorded calls whose first words are `head`, each as its words.
  std::vector<std::vector<std::string>> calls(const std::string& head) const;
  // The packages of the one `apt-get install` call.
  std::set<std::string> installed() const;

 private:
  std::string stub(const std::string& name) const { return top_ + "/stub/" + name; }
  std::string top_;
};

// The packages the example command installs (`scripts/setup.sh build`, run
// in a copy under `scratch` on a machine without any).
std::set<std::string> first_command_packages(const std::string& scratch);

// Copies the files each of `packages` holds in the host's font directory
// into `folder` (made when missing); the packages that held any.
std::set<std::string> copy_font_files(const std::set<std::string>& packages, const std::string& folder);

}  // namespace e2etest
