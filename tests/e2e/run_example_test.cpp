// The example command (scripts/run-example.sh) on a machine without the
// packages: a copy of the scripts runs with a package manager of stand-ins
// on the PATH that records what is asked of it and reports every package
// missing, and a cmake stand-in that records its calls and, for the build,
// puts this tree's svgplay where the build would. What the example installs
// holds no test package, its configuration asks for none, and it replays
// the bar chart into a sound document; the test command's set-up still
// installs everything.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "processes.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace e2etest {
namespace {

namespace fs = std::filesystem;
const std::string kSource = ZOL_SOURCE_DIR;

// Packages only the tests need: none of them may come with the example.
const char* const kTestOnly[] = {
    "libgtest-dev", "libgmock-dev", "libxml2-dev", "libxml2-utils", "w3c-sgml-lib", "librsvg2-bin",
    "pngcheck", "default-jre-headless", "libbatik-java", "chromium", "clang-16", "libclang-rt-16-dev",
    "nodejs", "npm", "pkg-config", "fonts-urw-base35", "fonts-wqy-microhei", "fonts-liberation2", "inkscape",
    "imagemagick"};

void write_script(const std::string& path, const std::string& text) {
  zoltest::write_file(path, std::string("#!/bin/sh\n") + text);
  fs::permissions(path, fs::perms::owner_all);
}

// A copy of the repository's scripts and the example, in a folder of its
// own, with the stand-ins in its folder "stub" and their record in "calls".
class RunExample : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string top = temp_.path();
    for (const char* folder : {"/scripts", "/examples", "/tests/browser", "/stub"}) {
      fs::create_directories(top + folder);
    }
    for (const char* file : {"/scripts/run-example.sh", "/scripts/setup.sh", "/scripts/build.sh",
                             "/examples/bar-chart.play", "/tests/browser/package-lock.json"}) {
      fs::copy_file(kSource + file, top + file);
    }
    const std::string calls = temp_.file("calls");
    const std::string record = std::string("echo \"$(basename \"$0\") $*\" >> '") + calls + "'\n";
    // Nothing is installed; apt-get and npm do nothing else.
    write_script(stub("dpkg-query"), record + "exit 1\n");
    write_script(stub("apt-get"), record);
    write_script(stub("npm"), record + "mkdir -p node_modules\n");
    write_script(stub("sudo"), "exec \"$@\"\n");
    // cmake -S SRC -B DIR ...: recorded; cmake --build DIR ...: DIR/svgplay
    // runs this tree's.
    const std::string wrapper = std::string("printf '#!/bin/sh\\nexec ") + ZOL_SVGPLAY + " \"$@\"\\n' > \"$2/svgplay\"";
    write_script(stub("cmake"), record + "if [ \"$1\" = --build ]; then\n  mkdir -p \"$2\"\n  " + wrapper +
                                    "\n  chmod +x \"$2/svgplay\"\nfi\n");
  }

  std::string stub(const std::string& name) const { return temp_.file(std::string("stub/") + name); }

  // Runs `script` of the copy with the stand-ins first on the PATH.
  zoltest::ProgramRun run(const std::vector<std::string>& script) const {
    const char* path = std::getenv("PATH");
    const std::string search = temp_.file("stub") + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    std::vector<std::string> args = {std::string("PATH=") + search, "bash"};
    args.insert(args.end(), script.begin(), script.end());
    return zoltest::run_program("env", args, temp_.path());
  }

  // The recorded calls whose first words are `head`, each as its words.
  std::vector<std::vector<std::string>> calls(const std::string& head) const {
    std::vector<std::vector<std::string>> found;
    std::istringstream lines(zoltest::read_file(temp_.file("calls")));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind(head, 0) != 0) continue;
      std::istringstream words(line);
      std::vector<std::string> call;
      for (std::string word; words >> word;) call.push_back(word);
      found.push_back(call);
    }
    return found;
  }

  // The packages of the one `apt-get install` call.
  std::set<std::string> installed() const {
    const auto installs = calls("apt-get install");
    EXPECT_EQ(installs.size(), 1u);
    std::set<std::string> packages;
    if (installs.empty()) return packages;
    for (const std::string& word : installs[0]) {
      if (word != "apt-get" && word != "install" && word[0] != '-') packages.insert(word);
    }
    return packages;
  }

  zoltest::TempFolder temp_{"run-example"};
};

std::string joined(const std::set<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

TEST_F(RunExample, InstallsNoTestPackageConfiguresWithoutTheTestsAndReplaysTheExample) {
  const zoltest::ProgramRun r = run({"scripts/run-example.sh"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::set<std::string> packages = installed();
  std::printf("run-example installs: %s\n", joined(packages).c_str());
  for (const char* p : {"cmake", "g++", "make", "zlib1g-dev", "libfreetype-dev", "libpng-dev", "fonts-dejavu-core"}) {
    EXPECT_EQ(packages.count(p), 1u) << p << " is needed to build svgplay or replay the bar chart";
  }
  for (const char* p : kTestOnly) EXPECT_EQ(packages.count(p), 0u) << p << " is a test package";
  EXPECT_TRUE(calls("npm").empty());

  // The configuration leaves the tests out: the real cmake, on the sources,
  // with the arguments the script gave and every test package refused,
  // configures.
  const auto configures = calls("cmake -S");
  ASSERT_EQ(configures.size(), 1u);
  std::vector<std::string> args = {"-S", kSource, "-B", temp_.file("configured")};
  for (size_t k = 5; k < configures[0].size(); ++k) args.push_back(configures[0][k]);
  for (const char* package : {"GTest", "LibXml2", "PkgConfig"}) {
    args.push_back(std::string("-DCMAKE_DISABLE_FIND_PACKAGE_") + package + "=ON");
  }
  const zoltest::ProgramRun configured = zoltest::run_program(ZOL_CMAKE, args);
  EXPECT_EQ(configured.status, 0) << testing::PrintToString(configures[0]) << "\n" << configured.err;

  // The build asks for svgplay alone, which then writes the bar chart.
  const auto builds = calls("cmake --build");
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].back(), "svgplay");
  const std::string svg = zoltest::read_file(temp_.file("build/bar-chart.svg"));
  ASSERT_FALSE(svg.empty()) << r.out << r.err;
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(r.out.find(std::string("svgplay: wrote ") + temp_.file("build/bar-chart.svg")), std::string::npos) << r.out;
}

TEST_F(RunExample, TheTestCommandsSetUpStillInstallsEverything) {
  const zoltest::ProgramRun r = run({"scripts/setup.sh"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::set<std::string> packages = installed();
  for (const char* p : {"cmake", "g++", "libpng-dev", "fonts-dejavu-core", "libgtest-dev", "libxml2-dev",
                        "chromium", "libbatik-java", "clang-16", "fonts-liberation2"}) {
    EXPECT_EQ(packages.count(p), 1u) << p;
  }
  EXPECT_EQ(calls("npm ci").size(), 1u);
  // A mode it does not know is a usage error, and installs nothing.
  const zoltest::ProgramRun wrong = run({"scripts/setup.sh", "tests"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(calls("apt-get install").size(), 1u);
}

}  // namespace
}  // namespace e2etest
