// The example command (scripts/run-example.sh) on a machine without the
// packages: a copy of the scripts runs with a package manager of stand-ins
// on the PATH that records what is asked of it and reports every package
// missing, and a cmake stand-in that records its calls and, for the build,
// puts this tree's svgplay where the build would. What the example installs
// holds no test package, its configuration asks for none, and it replays
// the bar chart into a sound document; it installs the package of every
// face file the built-in registry and the examples' registry files name,
// and svgplay replays with the DejaVu faces of those packages alone, or
// names the file and the package of a face that is missing; the test
// command's set-up still installs everything; without root, where sudo is
// missing or refuses, the set-up prints the apt-get line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "first_command.h"
#include "host_registry.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace e2etest {
namespace {

namespace fs = std::filesystem;
const std::string kSource = ZOL_SOURCE_DIR;

// Packages only the tests need: none of them may come with the example.
const char* const kTestOnly[] = {
    "libgtest-dev", "libgmock-dev", "libxml2-dev", "libxml2-utils", "w3c-sgml-lib", "librsvg2-bin",
    "pngcheck", "default-jre-headless", "libbatik-java", "chromium", "clang-16", "libclang-rt-16-dev",
    "nodejs", "npm", "pkg-config", "inkscape", "imagemagick"};

// The copy of the scripts (first_command.h) in a folder of the test's.
class RunExample : public ::testing::Test {
 protected:
  zoltest::ProgramRun run(const std::vector<std::string>& script) const { return copy_.run(script); }
  std::vector<std::vector<std::string>> calls(const std::string& head) const { return copy_.calls(head); }
  std::set<std::string> installed() const { return copy_.installed(); }

  zoltest::TempFolder temp_{"run-example"};
  ScriptCopy copy_{temp_.path()};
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
  for (const char* p : {"cmake", "g++", "make", "zlib1g-dev", "libfreetype-dev", "libpng-dev", "fonts-dejavu-core",
                        "fonts-dejavu-extra"}) {
    EXPECT_EQ(packages.count(p), 1u) << p << " is needed to build svgplay or replay the examples";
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
  // It makes out/, where the commands of README and docs/ write, and
  // writes the bar chart there.
  const std::string svg = zoltest::read_file(temp_.file("out/bar-chart.svg"));
  ASSERT_FALSE(svg.empty()) << r.out << r.err;
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(r.out.find(std::string("svgplay: wrote ") + temp_.file("out/bar-chart.svg")), std::string::npos) << r.out;
}

// The face files a registry names: each code key's "File", or its "Name"
// and "Type" in the host's font directory.
std::set<std::string> face_files(const zolhost::Registry& reg) {
  std::set<std::string> files;
  const std::string fonts_key = "CORE\\PRINTING\\FREETYPE\\FONTS";
  const zolhost::Registry::Key* fonts = reg.find(fonts_key);
  if (fonts == nullptr) return files;
  for (const auto& font : fonts->keys) {
    const zolhost::Registry::Key* codes = reg.find(font.get(), "CODE");
    if (codes == nullptr) continue;
    for (const auto& code : codes->keys) {
      const std::string key = fonts_key + "\\" + font->name + "\\CODE\\" + code->name;
      const zolhost::Registry::Value* file = reg.value(key, "File");
      const zolhost::Registry::Value* name = reg.value(key, "Name");
      const zolhost::Registry::Value* type = reg.value(key, "Type");
      if (file != nullptr) {
        files.insert(file->bytes);
      } else if (name != nullptr && type != nullptr) {
        files.insert(std::string(kFontDirectory) + "/" + name->bytes + "." + type->bytes);
      }
    }
  }
  return files;
}

// The Debian package that holds each of `paths`, as the package manager
// says ("PACKAGE: PATH"); a path no package holds is left out.
std::map<std::string, std::string> packages_of(const std::set<std::string>& paths) {
  std::vector<std::string> args = {"-S"};
  args.insert(args.end(), paths.begin(), paths.end());
  std::istringstream lines(zoltest::run_program("dpkg-query", args).out);
  std::map<std::string, std::string> packages;
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) packages[line.substr(colon + 2)] = line.substr(0, colon);
  }
  return packages;
}

TEST_F(RunExample, InstallsThePackageOfEveryFaceTheRegistriesName) {
  const zoltest::ProgramRun r = run({"scripts/setup.sh", "build"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::set<std::string> packages = installed();

  zolhost::Host host;
  const std::set<std::string> built_in = face_files(zolhost::registry(host));
  ASSERT_GE(built_in.size(), 14u);
  std::set<std::string> examples;
  for (const auto& entry : fs::directory_iterator(kSource + "/examples")) {
    if (entry.path().extension() != ".reg") continue;
    zolhost::Host over;
    std::string error;
    ASSERT_TRUE(zolhost::load_registry_file(over, entry.path().string(), &error)) << error;
    for (const std::string& file : face_files(zolhost::registry(over)))
      if (built_in.count(file) == 0) examples.insert(file);
  }
  EXPECT_GE(examples.size(), 3u);  // Liberation Sans: regular, bold, italic

  std::set<std::string> all = built_in;
  all.insert(examples.begin(), examples.end());
  const std::map<std::string, std::string> holders = packages_of(all);
  const auto check = [&](const std::string& file, bool built) {
    const auto held = holders.find(file);
    const std::string package = held != holders.end() ? held->second : "";
    EXPECT_NE(package, "") << file << " is in no package";
    EXPECT_EQ(packages.count(package), 1u) << file << ": setup.sh build does not install " << package;
    // The host names the package of a built-in face whose file is missing.
    if (built) {
      const char* named = zolhost::face_file_package(file);
      EXPECT_EQ(std::string(named != nullptr ? named : "(none)"), package) << file;
    }
  };
  for (const std::string& file : built_in) check(file, true);
  for (const std::string& file : examples) check(file, false);
  std::printf("face files: %zu of the built-in registry, %zu more of examples/*.reg\n", built_in.size(),
              examples.size());
}

// svgplay with the host's font directory at a copy of the DejaVu files of
// the packages setup.sh build installs replays the example whose faces are
// oblique and italic; without the files of one package, it fails naming the
// file it could not read, the folder option and the package.
TEST_F(RunExample, TheSetUpsFacesReplayAndAMissingFaceNamesItsPackage) {
  const zoltest::ProgramRun r = run({"scripts/setup.sh", "build"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string fonts = temp_.file("fonts");
  const std::set<std::string> copied = copy_font_files(installed(), fonts);
  ASSERT_EQ(copied.count("fonts-dejavu-core"), 1u);
  ASSERT_EQ(copied.count("fonts-dejavu-extra"), 1u);

  const std::vector<std::string> args = {kSource + "/examples/latin1-host.play", "--encoding", "Latin-1",
                                         "--option", "4209=" + fonts, "-o", temp_.file("latin1-host.svg")};
  zoltest::ProgramRun replay = svgtest::run_svgplay(args, temp_.path());
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_SVG_SOUND(zoltest::read_file(temp_.file("latin1-host.svg")));

  // fonts-dejavu-extra's files taken away: the oblique and italic faces.
  const zoltest::ProgramRun extra = zoltest::run_program("dpkg-query", {"-L", "fonts-dejavu-extra"});
  std::istringstream paths(extra.out);
  for (std::string path; std::getline(paths, path);)
    if (fs::path(path).parent_path() == kFontDirectory) fs::remove(fonts + "/" + fs::path(path).filename().string());
  replay = svgtest::run_svgplay(args, temp_.path());
  EXPECT_EQ(replay.status, 1) << replay.err;
  // The folder option is what is wrong: said, with the package that
  // installs the face in the folder the host looks at otherwise.
  const std::string missing = "cannot read " + fonts + "/DejaVuSerif-Italic.ttf: " + std::strerror(ENOENT) +
                              " (a face of the built-in registry, looked for in the host's font folder, option "
                              "4209, which does not hold it: point option 4209 at the folder that does, or leave it "
                              "unset for /usr/share/fonts/truetype/dejavu, where the Debian package "
                              "fonts-dejavu-extra installs it)";
  EXPECT_NE(replay.err.find(missing), std::string::npos) << replay.err;
  std::printf("%s", replay.err.c_str());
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

// Without root the set-up installs through sudo; where sudo is missing, or
// is there but refuses the user (no right to use it, or a password it
// cannot ask for), it prints the same apt-get line to run as root and
// installs nothing. The PATH holds the stand-ins and the few programs the
// set-up runs, so that no sudo of the machine's is ever found.
TEST_F(RunExample, WithoutRootASudoThatCannotServeGetsTheAptGetLine) {
  const auto executable = [](const std::string& path, const std::string& text) {
    zoltest::write_file(path, "#!/bin/sh\n" + text);
    fs::permissions(path, fs::perms::owner_all);
  };
  const std::string stub = temp_.file("stub");
  executable(stub + "/id", "echo 1000\n");  // a user's id for `id -u`
  const std::string tools = temp_.file("tools");
  fs::create_directories(tools);
  const char* path = std::getenv("PATH");
  for (const char* program : {"bash", "grep", "basename", "true"}) {
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
      const std::string found = folder + "/" + program;
      if (::access(found.c_str(), X_OK) != 0) continue;
      fs::create_symlink(found, tools + "/" + program);
      break;
    }
  }
  const std::string search = stub + ":" + tools;
  struct Row {
    const char* what;
    const char* sudo;  // the stand-in's text; null: no sudo
    std::string says;  // the line before the apt-get line ("": it installs)
  };
  const Row rows[] = {
      {"sudo refuses the user", "echo 'sudo: a password is required' >&2\nexit 1\n", "sudo refused (above)"},
      {"no sudo", nullptr, "sudo is not installed"},
      {"sudo serves the user", "exec \"$@\"\n", ""},
  };
  std::string apt_line;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(stub + "/sudo");
    if (row.sudo != nullptr) executable(stub + "/sudo", row.sudo);
    fs::remove(temp_.file("calls"));
    const zoltest::ProgramRun r = copy_.run({"scripts/setup.sh", "build"}, search);
    if (row.says.empty()) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(calls("apt-get install").size(), 1u);
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(calls("apt-get").empty());
    std::istringstream lines(r.err);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);) said.push_back(line);
    ASSERT_GE(said.size(), 3u) << r.err;
    const size_t at = said.size() - 3;
    EXPECT_NE(said[at].find("which needs root, and " + row.says + "; as root, run"), std::string::npos) << r.err;
    EXPECT_EQ(said[at + 1].rfind("  apt-get update && apt-get install -y --no-install-recommends cmake ", 0), 0u)
        << r.err;
    if (apt_line.empty()) apt_line = said[at + 1];
    EXPECT_EQ(said[at + 1], apt_line);
    EXPECT_EQ(said[at + 2], "then run this command again");
  }
}

// A first configure on a machine without GoogleTest leaves the tests out
// and says how to have them; asked for the tests there, it stops saying
// what they need.
TEST(Configure, WithoutTheTestLibrariesLeavesTheTestsOutUnlessAskedFor) {
  const zoltest::TempFolder temp("configure");
  const std::vector<std::string> common = {"-S", kSource, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"-B", temp.file("plain")});
  const zoltest::ProgramRun plain = zoltest::run_program(ZOL_CMAKE, args);
  EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_NE(plain.out.find("ZOL_TESTS is OFF: GoogleTest or libxml2 is missing"), std::string::npos) << plain.out;
  EXPECT_NE(zoltest::read_file(temp.file("plain/CMakeCache.txt")).find("ZOL_TESTS:BOOL=OFF"), std::string::npos);

  args = common;
  args.insert(args.end(), {"-B", temp.file("tests"), "-DZOL_TESTS=ON"});
  const zoltest::ProgramRun tests = zoltest::run_program(ZOL_CMAKE, args);
  EXPECT_NE(tests.status, 0);
  EXPECT_NE(tests.err.find("ZOL_TESTS=ON needs GoogleTest and libxml2"), std::string::npos) << tests.err;
}

}  // namespace
}  // namespace e2etest
