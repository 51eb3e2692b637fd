// The programs' main names each failed case with its rows and the command
// that runs it alone (support/test_main.cpp), over cases that fail on
// purpose (support/failing_cases.cpp), run from a folder whose path holds
// a blank.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "processes.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

namespace fs = std::filesystem;

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class FailedCaseNames : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp_.file("a folder"));
    fs::copy_file(ZOL_FAILING_CASES, program_);
  }

  // The program run with `settings` (NAME=VALUE) in an environment without
  // the variables the main keeps, and without GoogleTest's.
  ProgramRun run(const std::vector<std::string>& settings, const std::string& filter) const {
    std::vector<std::string> args;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "ZOL_RANDOM_SEED", "ZOL_RANDOM_RUNS",
                             "GTEST_FILTER", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
      args.insert(args.end(), {"-u", name});
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), {program_, "--gtest_filter=" + filter});
    return run_program("env", args);
  }

  // The lines that name a failed case.
  std::string said(const std::string& name, const std::string& rows, const std::string& filter) const {
    return "failed: " + name + rows + "; run it alone:\n  " + shell_word(program_) + " " + filter + "\n";
  }

  TempFolder temp_{"zolcasenames"};
  const std::string program_ = temp_.file("a folder/failing_cases");
};

TEST_F(FailedCaseNames, EachIsNamedWithItsRowsAndTheCommandThatRunsItAlone) {
  struct Case {
    const char* name;
    std::string filter;
    std::string said;
  };
  const Case cases[] = {
      {"named rows", "Failing.TracedRows",
       said("Failing.TracedRows", ", rows \"second\", \"third\"", "--gtest_filter=Failing.TracedRows")},
      {"a row inside a row, on two lines", "Failing.NestedTraces",
       said("Failing.NestedTraces", ", row \"outer / a script\\nof two lines\"", "--gtest_filter=Failing.NestedTraces")},
      {"rows without a name", "Failing.UnnamedRows",
       said("Failing.UnnamedRows", ", row \"row 2 of 2\"", "--gtest_filter=Failing.UnnamedRows")},
      {"no row", "Failing.NoRow", said("Failing.NoRow", "", "--gtest_filter=Failing.NoRow")},
      {"a suite's setting up", "SetUpFails.*", said("SetUpFails.*", "", "'--gtest_filter=SetUpFails.*'")},
      {"a parameterised row", "Rows/Table.Fails/second",
       said("Rows/Table.Fails/second", ", row second", "--gtest_filter=Rows/Table.Fails/second")},
  };
  const std::string kSummary = "\nEach failed case, with its rows and the command that runs it alone:\n";
  const ProgramRun all = run({}, "*");
  EXPECT_EQ(all.status, 1) << all.err;
  const size_t summary = all.out.find(kSummary);
  ASSERT_NE(summary, std::string::npos) << all.out;
  const std::string after_summary = all.out.substr(summary + kSummary.size());
  std::string listed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Said after the case, and again after the summary, in the order the
    // cases ran.
    EXPECT_EQ(count_of(all.out, c.said), 2u) << all.out;
    listed += c.said;
    // The command said runs the case alone, which fails as it did.
    const ProgramRun alone = run({}, c.filter);
    EXPECT_EQ(alone.status, 1) << alone.err;
    EXPECT_EQ(count_of(alone.out, c.said), 2u) << alone.out;
    EXPECT_EQ(count_of(alone.out, "failed: "), 2u) << alone.out;
  }
  EXPECT_EQ(after_summary, listed);
  // No case that passed is named: the rows that passed, the passing case.
  EXPECT_EQ(count_of(all.out, "failed: "), 2 * std::size(cases)) << all.out;

  const ProgramRun passing = run({}, "Failing.Passes:Rows/Table.Fails/first");
  EXPECT_EQ(passing.status, 0) << passing.out;
  EXPECT_EQ(passing.out.find("failed: "), std::string::npos) << passing.out;
  EXPECT_EQ(passing.out.find(kSummary), std::string::npos) << passing.out;
}

// The command keeps the sanitizers' options and the seeded runs' variables
// the run had, and leaves out the shard of a ctest entry, which would
// leave the case out.
TEST_F(FailedCaseNames, TheCommandKeepsTheRunsSettingsButNotItsShard) {
  const ProgramRun r = run({"ZOL_RANDOM_SEED=38", "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0", "GTEST_TOTAL_SHARDS=1",
                            "GTEST_SHARD_INDEX=0"},
                           "Failing.NoRow");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(count_of(r.out, "failed: Failing.NoRow; run it alone:\n  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 "
                            "ZOL_RANDOM_SEED=38 " +
                                shell_word(program_) + " --gtest_filter=Failing.NoRow\n"),
            2u)
      << r.out;
  EXPECT_EQ(r.out.find("GTEST_"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zoltest
