// svgplay as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/module.h"
#include "processes.h"

namespace {

struct CommandResult {
  int status;
  std::string out;
};

// svgplay with one argument; what it wrote to both of its streams.
CommandResult run(const std::string& arg) {
  const zoltest::ProgramRun r = zoltest::run_program(ZOL_SVGPLAY, {arg});
  return CommandResult{r.status, r.out + r.err};
}

TEST(SvgplayInfo, PrintsTheImageInformationAndBothVectors) {
  const CommandResult r = run("--info");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ZOL_Image_Information="), std::string::npos);
  EXPECT_NE(r.out.find("connection:  zolpdsvg"), std::string::npos);
  for (int s = 0; s < 51; ++s) {
    char line[64];
    std::snprintf(line, sizeof line, "  %2d  %s\n", s, zolhost::kDeviceSlotNames[s]);
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  EXPECT_NE(r.out.find("   6  yugugbox\n"), std::string::npos);
  // The module's line says why that module, in words (the build tree's
  // svgplay finds it beside itself).
  const size_t line = r.out.find("module:      ");
  ASSERT_NE(line, std::string::npos) << r.out;
  const std::string module = r.out.substr(line, r.out.find('\n', line) - line);
  EXPECT_EQ(module.substr(module.size() - std::string(" (beside the program)").size()), " (beside the program)")
      << module;
  for (char c : module) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "a control byte in: " << module;
}

TEST(SvgplayInfo, UsageErrorsExitTwo) {
  EXPECT_EQ(run("--bogus").status, 2);
  EXPECT_EQ(run("--help").status, 0);
  EXPECT_EQ(run("--version").status, 0);
}

}  // namespace
