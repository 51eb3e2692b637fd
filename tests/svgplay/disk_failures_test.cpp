// What svgplay says when the disk fails after the document took its place,
// and when a file cannot grow: a folder that could not be flushed is said
// as a document in place that may not survive a crash (exit status 1),
// never as one not written; a clean-up that could not be done is said with
// who finishes it, and the next run leaves nothing of it; a file larger
// than the process may write (its RLIMIT_FSIZE) fails the run by name,
// the earlier file kept, and no SIGXFSZ ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "destination_support.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "system_failures.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace svgtest;
using zoltest::SystemRoutine;

bool says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Replays `script` to `output` in a child process working in `cwd` whose
// TMPDIR is `tmp`, its standard output and error to OUT and ERR in
// `folder`, the nth call of `routine` refused (0: none): the child's exit
// status, and in *counted the calls of `routine` it made.
int replay(const std::string& folder, const std::string& cwd, const std::string& tmp, const std::string& script,
           const std::string& output, SystemRoutine routine, int64_t nth, int64_t* counted = nullptr) {
  const std::string count = folder + "/count";
  const int status = zoltest::in_child([&] {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    if (::chdir(cwd.c_str()) != 0) return 99;
    zoltest::fail_system_call(routine, nth);
    const int played = play_here(script, output, folder + "/OUT", folder + "/ERR");
    zoltest::write_file(count, std::to_string(zoltest::system_calls_counted()));
    zoltest::disarm_system_failure();
    return played;
  });
  if (counted != nullptr) *counted = std::atoll(zoltest::read_file(count).c_str());
  return status;
}

// The destination's folder failing to flush after the document took its
// place, and the removal of the image's second name failing after it: what
// svgplay says, its exit status, what the disk holds, and what the next
// run (the command, a fresh process) leaves.
TEST(SvgplayDiskFailures, AFailureAfterTheDocumentTookItsPlaceIsSaidAsInPlace) {
  const zoltest::TempFolder temp("svgplay-disk");
  const std::string f = fs::canonical(temp.path()).string();
  const std::string tmp = f + "/tmp";
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/doc.play", document(20));
  // The document alone, under the same name in a folder of its own.
  fs::create_directory(f + "/alone");
  ASSERT_EQ(zoltest::wait_for(start_svgplay(f, tmp, {"doc.play", "-o", f + "/alone/doc.svg"}, "run.out", "run.err")),
            0);
  const std::string alone = zoltest::read_file(f + "/alone/doc.svg");
  const std::string alone_image = zoltest::read_file(f + "/alone/doc_1.png");
  ASSERT_EQ(zoltest::svg_error(alone), "");

  const struct {
    const char* name;
    bool to_standard_output;  // -o -: the document on standard output, its image in the working folder
    SystemRoutine routine;
    int64_t from_last;  // which call of the run's fails, counted back from its last
    int exit;
    std::vector<std::string> err;  // lines, or parts of lines, of its standard error (OUT: the folder)
  } rows[] = {
      {"the folder's flush", false, SystemRoutine::kFsync, 0, 1,
       {"doc.play:26:1: close answered 0x1003: the new document is in place, but it could not be flushed to the "
        "disk: it may not survive a crash until it is (the host's line above says why)",
        "host: cannot flush the folder OUT: Input/output error; the new document OUT/doc.svg is in place, but may "
        "not survive a crash until the disk is flushed\n"}},
      {"the working folder's flush with -o -", true, SystemRoutine::kFsync, 0, 1,
       {"host: cannot flush the folder OUT: Input/output error; the new files are in place, but may not survive a "
        "crash until the disk is flushed\n",
        "svgplay: its image files are in the working folder, but could not be flushed to the disk (said above): "
        "they may not survive a crash until they are"}},
      {"the image's second name", false, SystemRoutine::kUnlinkat, 2, 0,
       {"host: WARNING: cannot remove OUT/doc_1.png.zolnew-",
        ": Input/output error; the new document OUT/doc.svg is in place, and the next run that writes OUT/doc.svg "
        "removes what is left of its placing, with the journal OUT/doc.svg.zoljournal, which stays until then."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = f + "/out-" + std::to_string(&row - rows);
    fs::create_directory(out);
    const std::string output = row.to_standard_output ? "-" : out + "/doc.svg";
    int64_t calls = 0;
    ASSERT_EQ(replay(f, out, tmp, f + "/doc.play", output, row.routine, 0, &calls), 0);
    fs::remove_all(out);
    fs::create_directory(out);
    ASSERT_GT(calls, row.from_last);
    EXPECT_EQ(replay(f, out, tmp, f + "/doc.play", output, row.routine, calls - row.from_last), row.exit);
    const std::string err = zoltest::read_file(f + "/ERR"), said = zoltest::read_file(f + "/OUT");
    for (std::string line : row.err) {
      for (size_t at = line.find("OUT"); at != std::string::npos; at = line.find("OUT", at + out.size()))
        line.replace(at, 3, out);
      EXPECT_TRUE(says(err, line)) << line << "\n" << err;
    }
    EXPECT_FALSE(says(err, "not written")) << err;
    EXPECT_FALSE(says(err, "host: ERROR: cannot flush")) << "the host's line is said once\n" << err;
    // In place, as svgplay says.
    if (row.to_standard_output) {
      EXPECT_EQ(said, alone);
      EXPECT_TRUE(says(err, "svgplay: wrote the document to standard output (" + std::to_string(alone.size()) +
                                " bytes)\n"))
          << err;
      EXPECT_TRUE(says(err, "svgplay: wrote " + out + "/doc_1.png (")) << err;
    } else {
      EXPECT_TRUE(says(said, "svgplay: wrote " + out + "/doc.svg (" + std::to_string(alone.size()) + " bytes)\n"))
          << said;
      EXPECT_EQ(zoltest::read_file(out + "/doc.svg"), alone);
    }
    EXPECT_EQ(zoltest::read_file(out + "/doc_1.png"), alone_image);
    // The next run settles what is left and writes its own.
    const zoltest::ProgramRun next = run_svgplay_in(tmp, {f + "/doc.play", "-o", output}, out);
    EXPECT_EQ(next.status, 0) << next.err;
    const std::vector<std::string> written = row.to_standard_output ? std::vector<std::string>{"doc_1.png"}
                                                                    : std::vector<std::string>{"doc.svg", "doc_1.png"};
    EXPECT_EQ(zoltest::names_in(out), written);
    EXPECT_EQ(zoltest::names_in(tmp), std::vector<std::string>{});
    EXPECT_EQ(row.to_standard_output ? next.out : zoltest::read_file(out + "/doc.svg"), alone);
  }
}

// A document larger than the process may write: the run fails by name
// (exit status 1, "File too large"), not by SIGXFSZ (exit status 153), and
// the earlier file stays with nothing beside it.
TEST(SvgplayDiskFailures, AFileThatCannotGrowFailsTheRunByName) {
  const zoltest::TempFolder temp("svgplay-fsize");
  const std::string f = temp.path(), tmp = f + "/tmp";
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/big.play", document(3000));
  zoltest::write_file(f + "/out.svg", "the earlier file\n");
  const int status =
      zoltest::wait_for(start_svgplay(f, tmp, {"big.play", "-o", "out.svg"}, "run.out", "run.err", -1,
                                      {"prlimit", "--fsize=16384"}));
  const std::string err = zoltest::read_file(f + "/run.err");
  EXPECT_EQ(status, 1) << err;
  EXPECT_TRUE(says(err, "File too large")) << err;
  EXPECT_EQ(zoltest::read_file(f + "/out.svg"), "the earlier file\n");
  EXPECT_EQ(zoltest::names_in(f), (std::vector<std::string>{"big.play", "out.svg", "pic.png", "run.err", "run.out",
                                                            "tmp"}));
  EXPECT_EQ(zoltest::names_in(tmp), std::vector<std::string>{});
}

}  // namespace
