// The main of every test program: GoogleTest's, and a failed case named
// once more, with the rows it failed on and the command that runs it
// alone, in a line of its own after its failures and again after the
// program's summary:
//
//   failed: Suite.Case, rows "a bad byte first", "a symbol family"; run it alone:
//     /abs/build/tests/test_text --gtest_filter=Suite.Case
//
// A row is what a failure's SCOPED_TRACE said (the outermost first, joined
// by " / "), and a parameterised case's parameter as GoogleTest prints it
// (case_names.h prints a table's row as its name). The command keeps the
// sanitizers' options and the seeded runs' variables the run had; it does
// not keep a ctest entry's shard, which would leave the case out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Shell words: left bare when they hold no character a shell reads.
std::string shell_word(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "_./:=,+-") == std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The variables that change what a case does when it runs again.
constexpr const char* kKeptVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "ZOL_RANDOM_SEED",
                                          "ZOL_RANDOM_RUNS"};

// The length of the "FILE:LINE: " a trace line begins with; 0 when the
// line begins otherwise (the rest of a message of several lines).
size_t location_length(const std::string& line) {
  for (size_t colon = line.find(": "); colon != std::string::npos; colon = line.find(": ", colon + 1)) {
    size_t digits = colon;
    while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
    if (digits < colon && digits > 1 && line[digits - 1] == ':') return colon + 2;
  }
  return 0;
}

// The row of one failure: the messages of its "Google Test trace:" lines
// (which come innermost first), outermost first and joined by " / ", a
// message's own line ends shown as \n; "" when it has none.
std::string failure_row(const std::string& message) {
  static const std::string kMarker = "\nGoogle Test trace:\n";
  const size_t at = message.find(kMarker);
  if (at == std::string::npos) return "";
  std::vector<std::string> rows;
  size_t begin = at + kMarker.size();
  while (begin < message.size()) {
    size_t end = message.find('\n', begin);
    if (end == std::string::npos) end = message.size();
    const std::string line = message.substr(begin, end - begin);
    begin = end + 1;
    if (line.rfind("Stack trace:", 0) == 0) break;
    const size_t location = location_length(line);
    if (location > 0)
      rows.push_back(line.substr(location));
    else if (!rows.empty())
      rows.back() += "\\n" + line;
  }
  std::string joined;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    while (row->size() >= 2 && row->compare(row->size() - 2, 2, "\\n") == 0) row->resize(row->size() - 2);
    joined += (joined.empty() ? "" : " / ") + *row;
  }
  return joined;
}

class FailedCaseNames : public ::testing::EmptyTestEventListener {
 public:
  explicit FailedCaseNames(std::string program) : program_(std::move(program)) {
    for (const char* name : kKeptVariables)
      if (const char* value = std::getenv(name)) environment_ += shell_word(std::string(name) + "=" + value) + " ";
  }

  void OnTestStart(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> hold(lock_);
    rows_.clear();
  }

  // Failures may come from any thread of a case.
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    const std::string row = failure_row(result.message());
    std::lock_guard<std::mutex> hold(lock_);
    if (row.empty()) return;
    for (const std::string& seen : rows_)
      if (seen == row) return;
    rows_.push_back(row);
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    std::vector<std::string> rows;
    if (info.value_param() != nullptr) rows.push_back(info.value_param());
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (const std::string& row : rows_) rows.push_back("\"" + row + "\"");
    }
    said(std::string(info.test_suite_name()) + "." + info.name(), rows);
  }

  // A failure outside the cases (the suite's setting up or ending): the
  // suite is what to run again.
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    if (suite.ad_hoc_test_result().Failed()) said(std::string(suite.name()) + ".*", {});
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (lines_.empty()) return;
    std::printf("\nEach failed case, with its rows and the command that runs it alone:\n");
    for (const std::string& line : lines_) std::printf("%s", line.c_str());
    std::fflush(stdout);
  }

 private:
  void said(const std::string& filter, const std::vector<std::string>& rows) {
    std::string line = "failed: " + filter;
    constexpr size_t kShown = 8;
    for (size_t i = 0; i < rows.size() && i < kShown; ++i)
      line += (i == 0 ? (rows.size() == 1 ? ", row " : ", rows ") : ", ") + rows[i];
    if (rows.size() > kShown) line += " and " + std::to_string(rows.size() - kShown) + " more";
    line += "; run it alone:\n  " + environment_ + shell_word(program_) + " " + shell_word("--gtest_filter=" + filter) +
            "\n";
    std::printf("%s", line.c_str());
    std::fflush(stdout);
    lines_.push_back(line);
  }

  std::string program_;
  std::string environment_;
  std::mutex lock_;
  std::vector<std::string> rows_;  // this case's, under lock_
  std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string program = argc > 0 ? argv[0] : "";
  if (program.find('/') != std::string::npos) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(program, error);
    if (!error) program = absolute.lexically_normal().string();
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailedCaseNames(program));
  return RUN_ALL_TESTS();
}
