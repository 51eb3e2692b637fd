// svgplay as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/module.h"

namespace {

struct CommandResult {
  int status;
  std::string out;
};

CommandResult run(const std::string& args) {
  const std::string command = std::string(ZOL_SVGPLAY) + " " + args + " 2>&1";
  CommandResult r{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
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
}

TEST(SvgplayInfo, UsageErrorsExitTwo) {
  EXPECT_EQ(run("--bogus").status, 2);
  EXPECT_EQ(run("--help").status, 0);
  EXPECT_EQ(run("--version").status, 0);
}

}  // namespace
