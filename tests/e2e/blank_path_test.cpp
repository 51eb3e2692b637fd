// A checkout in a folder whose path holds blanks ("My Projects") builds
// and replays: the sources the build reads are copied there, the module
// and svgplay are configured and built by scripts/build.sh as the example
// command builds them (the tests left out, svgplay and what it needs
// alone), and the built svgplay replays the bar chart into a sound
// document. Every path on the build's command lines (the module's version
// script among them) is then one argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "processes.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(BlankPath, ACheckoutUnderAFolderWithBlanksBuildsAndReplays) {
  if (ZOL_TEST_SANITIZE) GTEST_SKIP() << "the normal build's tests build the copy";
  const zoltest::TempFolder temp("blank-path");
  const std::string top = temp.path() + "/My Projects/zol pdsvg";
  fs::create_directories(top);
  const std::string source = ZOL_SOURCE_DIR;
  // What a build without the tests reads, and the example.
  for (const char* part : {"CMakeLists.txt", "cmake", "driver", "host", "include", "tools", "bench", "scripts",
                           "examples"})
    fs::copy(source + "/" + part, top + "/" + part, fs::copy_options::recursive);
  const zoltest::ProgramRun built = zoltest::run_program(
      "env", {"ZOL_TARGETS=svgplay", "bash", top + "/scripts/build.sh", "build", "-DZOL_TESTS=OFF"}, top);
  ASSERT_EQ(built.status, 0) << built.out.substr(built.out.size() > 4000 ? built.out.size() - 4000 : 0) << built.err;
  fs::create_directories(top + "/out");
  const zoltest::ProgramRun played =
      zoltest::run_program(top + "/build/svgplay", {"examples/bar-chart.play", "-o", top + "/out/bar-chart.svg"}, top);
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_NE(played.out.find("svgplay: wrote " + top + "/out/bar-chart.svg ("), std::string::npos) << played.out;
  EXPECT_SVG_SOUND(zoltest::read_file(top + "/out/bar-chart.svg"));
  // The module it loaded is the copy's own, built beside it.
  const zoltest::ProgramRun version = zoltest::run_program(top + "/build/svgplay", {"--version"}, top);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_NE(version.out.find(top + "/build/libzolpdsvg.so"), std::string::npos) << version.out;
}

}  // namespace
