// A file that cannot grow (the process's file size limit, RLIMIT_FSIZE,
// with SIGXFSZ ignored, as a program that sets a limit does): the document
// fails by name at its end, the earlier file stays, nothing is left, and
// the host's error log names the file it could not write with the
// system's reason.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/status.h"
#include "host_files.h"
#include "host_tasks.h"
#include "processes.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

class FileLimits : public ModuleFixture {
 protected:
  TempFolder temp_{"zolfilelimit"};
};

// A document larger than the limit: its temporary file cannot take its
// records (they reach the file as it closes, at the end). The end answers
// kFileIo, the destination keeps the earlier file, nothing of the
// document is left, and the error log names the file and "File too
// large" once.
TEST_F(FileLimits, AFileThatCannotGrowIsLoggedWithItsNameAndTheReason) {
  const std::string path = temp_.file("a.svg");
  const std::string said = temp_.file("said");
  write_file(path, "the earlier file\n");
  const int status = in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    if (zolhost::set_output_path(host(), device(), path) != zolhost::kOk) return 3;
    zolhost::DeviceHandle* h = handle();
    if (dev().yuggpre(&h, nullptr, nullptr, 400, 300, 0, env()) != 0) return 4;
    dev().yugeras(h);
    for (int i = 0; i < 2000; ++i) dev().yugline(h, 0, 0, i % 400, 50);
    dev().yugflsh(h);
    const int32_t end = dev().yugfesl(record());
    std::string text = "end " + std::string(zolhost::status_name(end)) + "\n";
    text += "left " + std::to_string(zolhost::temporary_file_count(host()) + zolhost::open_file_count(host())) + "\n";
    for (const std::string& line : host().log()) text += "log " + line + "\n";
    write_file(said, text);
    return pools_empty() ? 0 : 5;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(path), "the earlier file\n");
  EXPECT_EQ(names_in(temp_.path()), (std::vector<std::string>{"a.svg", "said"}));
  const std::string text = read_file(said);
  EXPECT_NE(text.find("end kFileIo\nleft 0\n"), std::string::npos) << text;
  // One line names the file that could not grow and the system's reason.
  const size_t at = text.find("log ERROR: cannot write ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  EXPECT_NE(line.find(".tmp: File too large."), std::string::npos) << line;
  EXPECT_EQ(text.find("File too large", at + line.size()), std::string::npos) << "told once:\n" << text;
}

}  // namespace
}  // namespace zoltest
