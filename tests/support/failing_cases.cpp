// Cases that fail on purpose, each as a kind of test of this tree fails,
// for the test of the programs' main (host/failed_case_names_test.cpp);
// ctest never runs them itself.
#include <gtest/gtest.h>

#include <string>

#include "case_names.h"

namespace zoltest {
namespace {

struct Row {
  const char* name;
  int value;
};
const Row kRows[] = {{"first", 1}, {"second", 2}, {"third", 3}};

// A loop over named rows: two of three fail.
TEST(Failing, TracedRows) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value, 1);
  }
}

// A row inside a row, the inner one said on two lines.
TEST(Failing, NestedTraces) {
  SCOPED_TRACE("outer");
  SCOPED_TRACE("a script\nof two lines\n");
  ADD_FAILURE();
}

// Rows without a name, named by their place.
TEST(Failing, UnnamedRows) {
  const int values[] = {4, 5};
  for (const int& value : values) {
    SCOPED_TRACE(row_of(values, value));
    EXPECT_EQ(value, 4);
  }
}

// A failure with no row at all.
TEST(Failing, NoRow) { ADD_FAILURE(); }

TEST(Failing, Passes) { SUCCEED(); }

// A parameterised table: its row printed as its name.
class Table : public ::testing::TestWithParam<Row> {};
TEST_P(Table, Fails) { EXPECT_NE(GetParam().value, 2); }
INSTANTIATE_TEST_SUITE_P(Rows, Table, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure of the suite's setting up, outside every case.
class SetUpFails : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ADD_FAILURE() << "no set-up"; }
};
TEST_F(SetUpFails, Runs) { SUCCEED(); }

}  // namespace
}  // namespace zoltest
