// The disk failing under a document's delivery: each fsync, fdatasync,
// unlink, unlinkat, fstat and fstatat that the end of a document with an
// image makes refused in turn (system_failures.h), over a destination that
// holds nothing or an earlier document and image. Each end answers what the
// disk then holds: a failure leaves the earlier files as they were (nothing
// delivered); kOk and kDeliveredNotFlushed leave the new document and its
// image in place, byte for byte those drawn alone, kDeliveredNotFlushed
// (the folder not flushed after the document took its place) said in the
// error log as in place, and whatever the placing left beside them said
// too. The next run, in a fresh process, leaves nothing of the host's
// beside them, in the destination's folder or in TMPDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/status.h"
#include "host_delivery.h"
#include "host_files.h"
#include "processes.h"
#include "step_document.h"
#include "svg_check.h"
#include "system_failures.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

using zolhost::kDeliveredNotFlushed;
using zolhost::kOk;

class DeliveryFailures : public ModuleFixture {
 protected:
  // Draws the test document to `path` in a child process whose TMPDIR is
  // the test's, the nth call of `routine` from its end's beginning refused
  // (nth 0: none): what the child saw, as lines ("status NAME", "reached
  // 0|1", "log LINE" ...), or "child N" when it did not finish.
  std::string draw(const std::string& path, SystemRoutine routine, int64_t nth) {
    const std::string said = temp_.file("said");
    const int exit = in_child([&] {
      ::setenv("TMPDIR", tmp_.path().c_str(), 1);
      std::string text;
      {
        const ModuleTables tables{dev(), agg()};
        StepDocument doc(host(), tables, path);
        for (int k = 0; k < StepDocument::kEnd; ++k)
          if (doc.step(k) < 0) return 10 + k;
        fail_system_call(routine, nth);
        const int32_t status = doc.step(StepDocument::kEnd);
        const bool reached = nth > 0 && !system_failure_pending();
        disarm_system_failure();
        text = "status " + std::string(zolhost::status_name(status)) + "\nreached " + (reached ? "1" : "0") + "\n";
      }
      for (const std::string& line : host().log()) text += "log " + line + "\n";
      write_file(said, text);
      zolhost::remove_process_folders();
      return 0;
    });
    return exit == 0 ? read_file(said) : "child " + std::to_string(exit);
  }

  TempFolder temp_{"zoldiskfail"};
  TempFolder tmp_{"zoldisktmp"};
};

// The lines of `said` that begin with `start`.
std::vector<std::string> lines_of(const std::string& said, const std::string& start) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < said.size();) {
    const size_t end = said.find('\n', at);
    const std::string line = said.substr(at, end - at);
    if (line.rfind(start, 0) == 0) lines.push_back(line.substr(start.size()));
    at = end == std::string::npos ? said.size() : end + 1;
  }
  return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(DeliveryFailures, EveryRefusalIsAnsweredAsTheDiskHoldsItAndTheNextRunLeavesNothing) {
  // The document drawn alone, under the same name in a folder of its own.
  const std::string alone_folder = temp_.file("alone");
  ASSERT_EQ(::mkdir(alone_folder.c_str(), 0700), 0);
  ASSERT_NE(draw(alone_folder + "/doc.svg", SystemRoutine::kFsync, 0).find("status kOk\n"), std::string::npos);
  const std::string alone = read_file(alone_folder + "/doc.svg"), alone_image = read_file(alone_folder + "/doc_1.png");
  ASSERT_FALSE(alone.empty());
  ASSERT_FALSE(alone_image.empty());
  EXPECT_EQ(svg_error(alone), "");

  const struct {
    const char* name;
    bool earlier;  // an earlier document and image stand at the names
  } rows[] = {{"nothing there", false}, {"earlier files", true}};
  const SystemRoutine routines[] = {SystemRoutine::kFsync, SystemRoutine::kUnlink, SystemRoutine::kUnlinkat,
                                    SystemRoutine::kFstat, SystemRoutine::kFstatat};
  // How often each answer came, by routine.
  std::map<std::string, std::map<std::string, int>> answers;
  for (const auto& row : rows) {
    for (const SystemRoutine routine : routines) {
      for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(std::string(row.name) + ", " + routine_name(routine) + " #" + std::to_string(n));
        const std::string folder = temp_.file(std::string("at-") + (row.earlier ? "e" : "n") + routine_name(routine) +
                                              "-" + std::to_string(n));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/doc.svg", image = folder + "/doc_1.png";
        if (row.earlier) {
          write_file(path, "the earlier document\n");
          write_file(image, "the earlier image\n");
        }
        const std::string said = draw(path, routine, n);
        ASSERT_EQ(said.rfind("status ", 0), 0u) << said;
        const std::string status = lines_of(said, "status ").at(0);
        const bool reached = lines_of(said, "reached ").at(0) == "1";
        const std::vector<std::string> log = lines_of(said, "log ");
        if (!reached) {
          EXPECT_EQ(status, "kOk") << said;
          if (n == 1) ADD_FAILURE() << "the end makes no call of " << routine_name(routine);
        } else {
          ++answers[routine_name(routine)][status];
        }
        if (status == "kOk" || status == "kDeliveredNotFlushed") {
          // In place: the new document and its image, as drawn alone.
          EXPECT_EQ(read_file(path), alone) << said;
          EXPECT_EQ(read_file(image), alone_image) << said;
          EXPECT_EQ(svg_error(read_file(path)), "");
          if (status == "kDeliveredNotFlushed") {
            EXPECT_TRUE(holds(log, "ERROR: cannot flush the folder ")) << said;
            EXPECT_TRUE(holds(log, "the new document " + path + " is in place, but may not survive a crash"))
                << said;
          }
          // What the placing left beside them is said, with who removes it.
          const std::vector<std::string> names = names_in(folder);
          if (names != std::vector<std::string>{"doc.svg", "doc_1.png"}) {
            std::string listed;
            for (const std::string& name : names) listed += " " + name;
            EXPECT_TRUE(holds(log, "cannot remove ")) << said << "left:" << listed;
            EXPECT_TRUE(holds(log, "the next run that writes " + path)) << said << "left:" << listed;
          }
          for (const std::string& line : log) {
            if (line.find("cannot remove ") != std::string::npos) {
              EXPECT_EQ(line.rfind(status == "kOk" ? "WARNING: " : "ERROR: ", 0), 0u) << line;
            }
          }
        } else {
          // Nothing delivered: the earlier files, or none, and the failure
          // named as a file's, the file it met in the error log.
          EXPECT_EQ(status, "kFileIo") << said;
          EXPECT_TRUE(holds(log, "ERROR: cannot ")) << said;
          EXPECT_FALSE(holds(log, "is in place")) << said;
          EXPECT_EQ(read_file(path), row.earlier ? "the earlier document\n" : "") << said;
          EXPECT_EQ(read_file(image), row.earlier ? "the earlier image\n" : "") << said;
        }
        // The next run, in a fresh process, settles and reclaims what is
        // left, and delivers its document whole.
        const std::string next = draw(path, routine, 0);
        EXPECT_NE(next.find("status kOk\n"), std::string::npos) << next;
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"doc.svg", "doc_1.png"})) << said << next;
        EXPECT_EQ(names_in(tmp_.path()), std::vector<std::string>{}) << said << next;
        EXPECT_EQ(read_file(path), alone);
        EXPECT_EQ(read_file(image), alone_image);
        if (!reached || HasFatalFailure()) break;
      }
    }
  }
  // Each answer the disk can give came: a failure before the document took
  // its place, a flush after it, a clean-up left for the next run.
  EXPECT_GT(answers["fsync"]["kFileIo"], 0);
  EXPECT_GT(answers["fsync"]["kDeliveredNotFlushed"], 0);
  EXPECT_GT(answers["unlinkat"]["kOk"], 0);
  for (const auto& [routine, counts] : answers)
    for (const auto& [status, count] : counts) std::printf("%s refused: %s %d times\n", routine.c_str(), status.c_str(), count);
}

}  // namespace
}  // namespace zoltest
