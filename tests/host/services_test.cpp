// The substitute host's options, formatters, number digits and OS command,
// and the failures its data-set routines are asked for.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures.h"
#include "host/print_options.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

#define HOST_CALL(name) reinterpret_cast<zolhost::name##_fn*>(host().service(zolhost::kService_##name))

class HostServices : public HostFixture {};

TEST_F(HostServices, NumberedOptionsAreTheCallersToSet) {
  int64_t value = 0;
  EXPECT_EQ(HOST_CALL(wyrn6gf)(4481, 0, &value, 0, env()), zolhost::kOptionNotSet);
  zolhost::set_number_option(host(), 4481, 2);
  EXPECT_EQ(HOST_CALL(wyrn6gf)(4481, 0, &value, 0, env()), 0);
  EXPECT_EQ(value, 2);
  value = 0;
  EXPECT_EQ(HOST_CALL(yyrn6gf)(4481, 0, &value, 0, env(), 0), 0);
  EXPECT_EQ(value, 2);
  zolhost::clear_option(host(), 4481);
  EXPECT_NE(HOST_CALL(wyrn6gf)(4481, 0, &value, 0, env()), 0);

  zolhost::set_text_option(host(), 4209, "/usr/share/fonts");
  char text[8];
  char* buffer = text;
  int32_t length = sizeof text;
  EXPECT_EQ(HOST_CALL(yyrcgef)(0, 4209, 0, 0, 512, &buffer, &length, 0, env()), 0);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "/usr/sha");  // never past the room
  buffer = nullptr;
  EXPECT_EQ(HOST_CALL(yyrcgef)(0, 4209, 0, 0, 0, &buffer, &length, 0, env()), 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "/usr/share/fonts");
  EXPECT_NE(HOST_CALL(yyrcgef)(0, 4508, 0, 0, 0, &buffer, &length, 0, env()), 0);

  int32_t on = -1;
  EXPECT_EQ(HOST_CALL(xoptbgt)("GENERIC", &on), 0);
  EXPECT_EQ(on, 0);
  zolhost::set_switch(host(), "GENERIC", true);
  EXPECT_EQ(HOST_CALL(xoptbgt)("GENERIC", &on), 1);
  EXPECT_EQ(on, 1);
}

TEST_F(HostServices, PrintingOptionQueryFillsTheItemsAskedFor) {
  zolhost::PrintOptions& p = zolhost::print_options(host());
  p.printer = "A very long printer name";
  p.margin_top = 12.5;
  p.orientation = 3;
  p.x_dpi = 600;
  char printer[8];
  char paper[256];
  zolhost::PrintOptionItem items[5] = {};
  items[0].code = zolhost::kPrintPrinterName;
  items[0].value.text_length = sizeof printer;
  items[0].text = printer;
  items[1].code = zolhost::kPrintPaperName;
  items[1].value.text_length = sizeof paper;
  items[1].text = paper;
  items[2].code = zolhost::kPrintMarginTop;
  items[3].code = zolhost::kPrintOrientation;
  items[4].code = zolhost::kPrintXResolution;
  EXPECT_EQ(HOST_CALL(yugqpop)(env(), items, 5), 0);
  EXPECT_EQ(std::string(printer, static_cast<size_t>(items[0].value.text_length)), "A very l");
  EXPECT_EQ(std::string(paper, static_cast<size_t>(items[1].value.text_length)), "Letter");
  EXPECT_EQ(items[2].value.real, 12.5);
  EXPECT_EQ(items[3].value.integer, 3);
  EXPECT_EQ(items[4].value.integer, 600);
}

TEST_F(HostServices, FileNameFormatterReplacesOnlyPercentS) {
  struct Case {
    const char* text;
    int32_t capacity;
    const char* expected;
  };
  for (const Case& c : {Case{"view %s", 100, "view /t/a b"}, Case{"%s%s", 100, "/t/a b/t/a b"},
                        Case{"x %d %x %n %% %", 100, "x %d %x %n %% %"}, Case{"cmd %s", 6, "cmd /t"},
                        Case{"%", 100, "%"}}) {
    SCOPED_TRACE(c.text);
    char out[128];
    std::memset(out, '#', sizeof out);
    const int32_t n = HOST_CALL(ypslstr)(env(), out, c.capacity, c.text, static_cast<int32_t>(std::strlen(c.text)),
                                         "/t/a b");
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.expected);
    EXPECT_LE(n, c.capacity);
    EXPECT_EQ(out[c.capacity], '#');  // nothing written past the room
  }
  char out[16];
  EXPECT_EQ(HOST_CALL(ypsnstr)(env(), out, sizeof out, "%1i%2i%6i", 1, 4, 20), 9);
  EXPECT_EQ(std::string(out, 9), "1 4    20");
  EXPECT_EQ(HOST_CALL(ypsstr)(out, -4, "%s", "abcdef"), 3);
  EXPECT_STREQ(out, "abc");
}

TEST_F(HostServices, NumberDigitsKeepTheirCarry) {
  struct Case {
    double value;
    int32_t decimals;
    const char* integer;
    const char* fraction;
  };
  for (const Case& c : {Case{0.25, 2, "0", "25"}, Case{3.0, 2, "3", ""}, Case{0.999, 2, "0", "99"},
                        Case{1.996, 2, "1", "99"}, Case{0.7, 2, "0", "7"}, Case{120.00005, 2, "120", ""},
                        Case{12345.678, 1, "12345", "7"}}) {
    SCOPED_TRACE(c.value);
    char digits[64];
    const int32_t n = HOST_CALL(wzfmif)(c.value, digits);
    EXPECT_EQ(std::string(digits, static_cast<size_t>(n)), c.integer);
    int32_t count = -1;
    HOST_CALL(wzfmff)(c.value, c.decimals, &count, digits);
    EXPECT_EQ(std::string(digits, static_cast<size_t>(count)), c.fraction);
  }
  char text[] = "abc-XYZ 09";
  HOST_CALL(wzstrup)(text, 7);
  EXPECT_STREQ(text, "ABC-XYZ 09");
}

// The command runs one program with its arguments: no shell sees it.
TEST_F(HostServices, CommandRunsWithoutAShell) {
  const zoltest::TempFolder temp("zolcmd");
  const std::string& dir = temp.path();
  const std::string source = dir + "/source";
  {
    std::ofstream out(source);
    out << "content";
  }
  const std::string command = "cp " + source + " " + dir + "/$HOME|x";
  int32_t result = -1;
  EXPECT_EQ(HOST_CALL(wzoscmd)(command.c_str(), static_cast<int32_t>(command.size()), &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/$HOME|x"));
  // Blanks split the arguments; ";" is part of one: "rm" never runs.
  const std::string keep = dir + "/keep";
  std::ofstream(keep) << "kept";
  const std::string split = "touch " + dir + "/a;rm " + keep;
  EXPECT_EQ(HOST_CALL(wzoscmd)(split.c_str(), static_cast<int32_t>(split.size()), &result), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/a;rm"));
  EXPECT_TRUE(std::filesystem::exists(keep));
  const std::string failing = "false";
  EXPECT_EQ(HOST_CALL(wzoscmd)(failing.c_str(), 5, &result), 0);
  EXPECT_EQ(result, 1);
  const std::string missing = dir + "/no-such-program arg";
  EXPECT_EQ(HOST_CALL(wzoscmd)(missing.c_str(), static_cast<int32_t>(missing.size()), &result),
            zolhost::kCommandFailed);
  EXPECT_EQ(HOST_CALL(wzoscmd)("   ", 3, &result), zolhost::kCommandFailed);
  // Double quotes make one argument of a part with blanks (inside them \"
  // and \\ stand for " and \); nothing else is interpreted.
  struct Quoted {
    std::string command_tail;  // after "cp SOURCE "
    std::string made;          // the file name made
  };
  const Quoted quoted[] = {
      {"\"" + dir + "/with blanks\"", "with blanks"},
      {dir + "/in\" the \"middle", "in the middle"},
      {"\"" + dir + "/a \\\"q\\\" and \\\\ b\"", "a \"q\" and \\ b"},
      {dir + "/back\\slash", "back\\slash"},
  };
  for (const Quoted& q : quoted) {
    const std::string command = "cp " + source + " " + q.command_tail;
    EXPECT_EQ(HOST_CALL(wzoscmd)(command.c_str(), static_cast<int32_t>(command.size()), &result), 0) << command;
    EXPECT_EQ(result, 0) << command;
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + q.made)) << command;
  }
  const std::string unclosed = "cp " + source + " \"" + dir + "/never";
  EXPECT_EQ(HOST_CALL(wzoscmd)(unclosed.c_str(), static_cast<int32_t>(unclosed.size()), &result),
            zolhost::kCommandFailed);
  EXPECT_FALSE(std::filesystem::exists(dir + "/never"));
}

// A routine of services.def called with every argument 0 or null: its
// answer, for a routine that answers a status and takes no "..." tail.
template <typename Routine>
struct CalledWithNothing {
  static constexpr bool kCallable = false;
  static int32_t call(void*) { return 0; }
};
template <typename... A>
struct CalledWithNothing<int32_t(A...)> {
  static constexpr bool kCallable = true;
  static int32_t call(void* routine) { return reinterpret_cast<int32_t (*)(A...)>(routine)(A{}...); }
};

// Every row of the host's list of data-set routines (kDataSetRoutines,
// which the tests that make each routine fail walk) names a routine of
// services.def that takes the failure asked of it before it looks at its
// arguments, and the host's routines take a failure by a name of the list
// alone (host_data_sets.cpp: another does not compile): a routine added to
// the host but not the list, or to the list but not the host, fails.
TEST_F(HostServices, EachDataSetRoutineOfTheHostsListTakesTheFailureAskedOfIt) {
  struct Service {
    const char* name;
    zolhost::ServiceSlot at;
    bool callable;
    int32_t (*call)(void*);
  };
  const Service services[] = {
#define ZOL_SERVICE(name, group, slot, result, params)                                 \
  {#name, zolhost::kService_##name, CalledWithNothing<zolhost::name##_fn>::kCallable, \
   &CalledWithNothing<zolhost::name##_fn>::call},
#define ZOL_SERVICE_ALIAS(second, first)
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS
  };
  for (const zolhost::DataSetRoutine& routine : zolhost::kDataSetRoutines) {
    SCOPED_TRACE(routine.name);
    const Service* service = nullptr;
    for (const Service& s : services)
      if (std::strcmp(s.name, routine.name) == 0) service = &s;
    ASSERT_NE(service, nullptr) << "a routine of services.def";
    ASSERT_TRUE(service->callable);
    for (const int32_t failure : {zolhost::kFileIo, zolhost::kOutOfMemory}) {
      zolhost::fail_data_set_call(host(), routine.name, failure);
      ASSERT_TRUE(zolhost::data_set_failure_pending(host(), routine.name));
      EXPECT_EQ(service->call(host().service(service->at)), failure);
      EXPECT_FALSE(zolhost::data_set_failure_pending(host(), routine.name)) << "the failure is taken once";
    }
    EXPECT_EQ(service->call(host().service(service->at)), zolhost::kDataSetRequest) << "without one, a null data set is refused";
  }
}

}  // namespace
}  // namespace zoltest

// Each row of the service table names the file under host/ that defines
// its routine: read from the table's source, each named file holds the
// routine's definition in the host's service namespace.
namespace {

// Whether source defines a routine called name: a line that begins with a
// letter (a return type, not a call's indentation) and names the routine,
// its parameters followed by a body rather than a declaration's ';'.
bool defines_routine(const std::string& source, const std::string& name) {
  const std::string opening = name + "(";
  for (size_t at = source.find(opening); at != std::string::npos; at = source.find(opening, at + 1)) {
    if (at == 0 || std::string(" *&").find(source[at - 1]) == std::string::npos) continue;
    const size_t line = source.rfind('\n', at);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    if (!std::isalpha(static_cast<unsigned char>(source[start]))) continue;
    if (source.find(';', start) < at) continue;
    const size_t end = source.find_first_of(";{", at);
    if (end != std::string::npos && source[end] == '{') return true;
  }
  return false;
}

}  // namespace

TEST(ServiceTable, EachRowNamesTheFileThatDefinesItsRoutine) {
  const std::string table = zoltest::read_file(std::string(ZOL_SOURCE_DIR) + "/host/core/service_table.cpp");
  int rows = 0;
  for (const std::string kind : {"PROVIDED(", "PROVIDED_COUNT(", "UNSERVED("}) {
    for (size_t at = table.find(kind); at != std::string::npos; at = table.find(kind, at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(table[at - 1])) || table[at - 1] == '_')) continue;
      const size_t name_at = at + kind.size();
      const size_t comma = table.find(", \"", name_at);
      const size_t file_end = comma == std::string::npos ? comma : table.find('"', comma + 3);
      if (file_end == std::string::npos || table.compare(file_end, 2, "\")") != 0) continue;
      const std::string name = table.substr(name_at, comma - name_at);
      if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) continue;
      const std::string file = table.substr(comma + 3, file_end - comma - 3);
      SCOPED_TRACE(name + " in host/" + file);
      ++rows;
      const std::string source = zoltest::read_file(std::string(ZOL_SOURCE_DIR) + "/host/" + file);
      ASSERT_FALSE(source.empty()) << "no such file";
      EXPECT_TRUE(defines_routine(source, name)) << "it defines no routine " << name;
    }
  }
  EXPECT_GT(rows, 60);
}
