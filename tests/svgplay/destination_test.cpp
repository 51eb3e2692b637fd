// Where svgplay's document and its images go, as a user meets it: the
// destination keeps its kind, a name that ends in '/' names a folder, a folder that fills up leaves the earlier
// document and its images as they were, killed runs leave nothing once a
// run has followed them, a reader that leaves early fails the run and
// leaves nothing, runs at the same moment never mix their documents and
// images, and the viewer gets the file's name as one argument.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "destination_support.h"
#include "host_disk_writes.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using svgtest::document;
using svgtest::Leftovers;
using svgtest::leftovers;
using svgtest::start_svgplay;
using svgtest::write_picture;
using zoltest::wait_for;

// Runs `body` in a child process that has a small file system of its own
// (tmpfs, `flags`, `options`) mounted on `folder` in a mount namespace of
// its own; what `body` answers comes back in `said` (or that the child
// did not end normally). False where mounting is not permitted.
bool in_mounted_child(const std::string& folder, unsigned long flags, const char* options,
                      const std::function<std::string()>& body, std::string* said) {
  const std::string report = folder + ".report";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options) != 0)
      ::_exit(77);
    zoltest::write_file(report, body());
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    *said = "the child process did not end normally";
    return true;
  }
  if (WEXITSTATUS(status) == 77) return false;
  *said = zoltest::read_file(report);
  return true;
}

// The destination by its kind, through svgplay: the exit status, the line
// that names a failure, and what stands at the path afterwards.
TEST(SvgplayDestination, TheDestinationKeepsItsKind) {
  const zoltest::TempFolder temp("svgplay-dest");
  const std::string f = temp.path();
  zoltest::write_file(f + "/a.play", "open width=100 height=100\npage\nline 0 0 50 50\nend-page\nclose\n");
  struct Row {
    const char* what;
    int status;
    std::string err_line;
    const char* kind;  // what stands at out.svg afterwards: 'f' file, 'l' link, 'c' device, 'd' folder
  };
  const std::string out = f + "/out.svg";
  const Row rows[] = {
      {"link", 0, "", "l"},
      {"folder", 1, "svgplay: cannot write the document to " + out + ": it is a folder", "d"},
      {"full device", 1, "host: cannot write " + out + ": No space left on device", "c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(out);
    fs::remove_all(f + "/real.svg");
    const std::string what = row.what;
    if (what == "link") {
      zoltest::write_file(f + "/real.svg", "earlier");
      fs::create_symlink("real.svg", out);
    } else if (what == "folder") {
      fs::create_directory(out);
    } else if (::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
      std::printf("mknod is not permitted here: the device row is skipped\n");
      continue;
    }
    const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "-o", "out.svg"}, f);
    EXPECT_EQ(run.status, row.status) << run.err;
    if (!row.err_line.empty()) {
      EXPECT_NE(run.err.find(row.err_line + "\n"), std::string::npos) << run.err;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(out.c_str(), &st), 0);
    const char kind = S_ISLNK(st.st_mode) ? 'l' : S_ISCHR(st.st_mode) ? 'c' : S_ISDIR(st.st_mode) ? 'd' : 'f';
    EXPECT_EQ(kind, *row.kind);
    if (what == "link") {
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/real.svg"));
    }
  }
  fs::remove_all(out);
}

// A destination that ends in '/' names a folder: an earlier file at the
// name stays byte for byte, nothing is made where none stands, and a
// folder stays a folder, whether svgplay checks the name before the replay
// or the host's write of a path meets it (as a program of its own, which
// svgplay's checks do not serve, has it write there).
TEST(SvgplayDestination, ANameThatEndsInASlashNamesAFolder) {
  const zoltest::TempFolder temp("svgplay-slash");
  const std::string f = temp.path();
  zoltest::write_file(f + "/a.play", "open width=100 height=100\npage\nline 0 0 50 50\nend-page\nclose\n");
  const std::string hint = " (a name that ends in '/' names a folder: leave the '/' out to name a file)";
  struct Row {
    const char* what;  // what stands at out.svg: "file", "nothing", "folder"
    const char* name;  // the destination
    int error;         // the host's refusal
    std::string reason;
  };
  const std::string out = f + "/out.svg";
  const Row rows[] = {
      {"file", "out.svg/", ENOTDIR, out + " is not a folder" + hint},
      {"file", "out.svg/chart.svg", ENOTDIR, out + " is not a folder"},
      // The system walks through the name before "..": a file there is no
      // folder, as the shell finds it.
      {"file", "out.svg/../chart.svg", ENOTDIR, out + " is not a folder"},
      {"nothing", "out.svg/", ENOENT, "no folder " + out + " stands there" + hint},
      {"folder", "out.svg/", EISDIR, "it is a folder"},
  };
  for (const Row& row : rows) {
    const std::string path = f + "/" + row.name;
    for (const bool host : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + " where " + row.what + " stands" + (host ? ", the host's write" : ", svgplay"));
      fs::remove_all(out);
      const std::string what = row.what;
      if (what == "file") zoltest::write_file(out, "earlier");
      if (what == "folder") fs::create_directory(out);
      if (host) {
        zolhost::DiskWrite w;
        errno = 0;
        EXPECT_FALSE(zolhost::begin_disk_write(path, true, &w));
        EXPECT_EQ(errno, row.error) << std::strerror(errno);
        EXPECT_EQ(w.fd, -1);
        if (row.error != EISDIR) {
          EXPECT_EQ(zolhost::disk_write_reason(row.error, path, w.refused_link), row.reason);
        }
      } else {
        const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "-o", row.name}, f);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(svgtest::holds_line(run.err, "svgplay: cannot write the document to " + path + ": " + row.reason))
            << run.err;
        EXPECT_EQ(run.out, "");
      }
      // What stood there stands as it was, and nothing else was made.
      struct stat st {};
      if (what == "nothing") {
        EXPECT_NE(::lstat(out.c_str(), &st), 0);
      } else {
        ASSERT_EQ(::lstat(out.c_str(), &st), 0);
        EXPECT_EQ(S_ISDIR(st.st_mode), what == "folder");
        if (what == "file") {
          EXPECT_EQ(zoltest::read_file(out), "earlier");
        }
      }
      EXPECT_EQ(leftovers(f, {"a.play", "out.svg"}).files, 0);
    }
  }
}

// An earlier output the user may not write, the document or one of its
// images, is not replaced, as the shell's ">" does not replace it: refused
// before the replay, naming it, with its mode and the way on, the file
// left as it was; root writes it, as the shell's ">" does. As an unprivileged user (a bare id, running a copy of svgplay that
// such a user can reach) and as root.
TEST(SvgplayDestination, AnOutputTheUserMayNotWriteIsRefusedBeforeTheReplay) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as another user, as root";
  const uid_t runner = 64111;
  struct Row {
    const char* what;
    bool as_root;
    bool runners;  // the earlier file is the runner's (else root's)
    mode_t mode;
    bool image;        // the earlier file is the document's image (else the document)
    std::string says;  // "": written
  };
  const zoltest::TempFolder temp("svgplay-read-only-output");
  const std::string f = temp.path();
  ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
  const std::string out = f + "/out", tmp = f + "/tmp";
  for (const std::string& folder : {out, tmp}) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), runner, runner), 0);
  }
  zoltest::write_file(f + "/a.play", "open width=100 height=100\npage\nline 0 0 50 50\nend-page\nclose\n");
  zoltest::write_file(f + "/i.play", "open width=100 height=100\npage\nimage g width=2 pixels=FF0000,00FF00\n"
                                     "begin-image g\ndraw-image g 1 1 0 0\nend-page\nclose\n");
  const std::string svgplay = svgtest::svgplay_for_every_user(f + "/bin");
  const std::string doc = out + "/doc.svg", image = out + "/doc_1.png";
  const std::string refused = "svgplay: cannot write the document to " + doc + ": ";
  const std::string of_image = refused + "its image file " + image + ": ";
  const std::string rule = ": svgplay replaces no file you may not write, as the shell's > does not (";
  const Row rows[] = {
      {"the user's own read-only output", false, true, 0444, false,
       refused + "it is read-only (mode 0444)" + rule + "make it writable with chmod u+w " + doc +
           ", or give -o another name)"},
      {"another user's output", false, false, 0644, false,
       refused + "it is another user's, and you may not write it (mode 0644)" + rule + "give -o another name)"},
      {"the user's own writable output", false, true, 0644, false, ""},
      {"a read-only output, as root", true, false, 0444, false, ""},
      {"the user's own read-only image", false, true, 0444, true,
       of_image + "it is read-only (mode 0444)" + rule + "make it writable with chmod u+w " + image +
           ", or give -o another name)"},
      {"another user's image", false, false, 0600, true,
       of_image + "it is another user's, and you may not write it (mode 0600)" + rule + "give -o another name)"},
      {"the user's own writable image", false, true, 0644, true, ""},
      {"a read-only image, as root", true, false, 0444, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(doc);
    fs::remove_all(image);
    const std::string earlier = row.image ? image : doc;
    zoltest::write_file(earlier, "earlier");
    const uid_t owner = row.runners ? runner : 0;
    ASSERT_EQ(::chown(earlier.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(earlier.c_str(), row.mode), 0);
    const std::vector<std::string> wrapper =
        row.as_root ? std::vector<std::string>{}
                    : std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(runner),
                                               "--regid=" + std::to_string(runner), "--clear-groups"};
    const int status = wait_for(start_svgplay(f, tmp, {row.image ? "i.play" : "a.play", "-o", doc, "--trace"},
                                              "run.out", "run.err", -1, wrapper, svgplay));
    const std::string err = zoltest::read_file(f + "/run.err");
    if (row.says.empty()) {
      EXPECT_EQ(status, 0) << err;
      EXPECT_SVG_SOUND(zoltest::read_file(doc));
      if (row.image) {
        EXPECT_EQ(zoltest::read_file(image).substr(1, 3), "PNG");
      }
    } else {
      EXPECT_EQ(status, 1) << err;
      EXPECT_TRUE(svgtest::holds_line(err, row.says)) << err;
      EXPECT_EQ(err.find(" -> "), std::string::npos) << "a call replayed:\n" << err;
      EXPECT_EQ(zoltest::read_file(earlier), "earlier");
      EXPECT_EQ(fs::exists(doc), !row.image);
    }
    EXPECT_EQ(leftovers(out, {"doc.svg", "doc_1.png"}).files, 0);
    EXPECT_EQ(leftovers(tmp).files, 0);
  }
}

// A folder that cannot be written (a read-only file system, which stops
// root too) fails before the first call replays, naming the folder, and
// leaves nothing there. Mounted in a mount namespace of a child process;
// skipped where that is not permitted.
TEST(SvgplayDestination, AFolderThatCannotBeWrittenFailsBeforeTheReplay) {
  const zoltest::TempFolder temp("svgplay-read-only");
  const std::string f = temp.path();
  const std::string out = f + "/out";
  fs::create_directory(out);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/a.play", document(10));
  std::string said;
  const bool mounted = in_mounted_child(out, MS_RDONLY, "size=64k", [&] {
    const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "-o", out + "/doc.svg", "--trace"}, f);
    std::string listed;
    for (const auto& e : fs::directory_iterator(out)) listed += e.path().filename().string() + " ";
    return std::to_string(run.status) + "\n" + listed + "\n" + run.err;
  }, &said);
  if (!mounted) GTEST_SKIP() << "mounting a file system is not permitted here";
  EXPECT_EQ(said.substr(0, said.find('\n') + 2), "1\n\n") << said;  // exit 1, nothing in the folder
  EXPECT_NE(said.find("svgplay: cannot write the document to " + out + "/doc.svg: the folder " + out +
                      " cannot be written: Read-only file system\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find(" -> "), std::string::npos) << "a call replayed:\n" << said;
}

// A folder that fills up while the document is copied into it: svgplay
// exits non-zero, and the earlier document and its image are byte for byte
// what they were (the new image, written before, is not left in its place).
// The folder is a small file system of its own, mounted in a mount
// namespace of a child process; where that is not permitted the test is
// skipped.
TEST(SvgplayDestination, AFolderThatFillsUpLeavesTheEarlierDocumentAndImages) {
  const zoltest::TempFolder temp("svgplay-full");
  const std::string f = temp.path();
  const std::string out = f + "/out";
  fs::create_directory(out);
  write_picture(f + "/pic.png", 0x20);
  zoltest::write_file(f + "/small.play", document(10));
  zoltest::write_file(f + "/large.play", document(20000));
  std::string said;
  const bool mounted = in_mounted_child(out, 0, "size=256k", [&] {
    std::string text;
    const zoltest::ProgramRun first = svgtest::run_svgplay({"small.play", "-o", out + "/doc.svg"}, f);
    const std::string doc = zoltest::read_file(out + "/doc.svg");
    const std::string image = zoltest::read_file(out + "/doc_1.png");
    text += "first " + std::to_string(first.status) + "\n";
    // The folder filled but for 32 KB; the new picture differs from the old.
    {
      std::string filler(1 << 20, 'x');
      const int fd = ::open((out + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
      ssize_t n = 0;
      while ((n = ::write(fd, filler.data(), 4096)) > 0) {
      }
      ::close(fd);
      ::truncate((out + "/filler").c_str(), fs::file_size(out + "/filler") - 32 * 1024);
    }
    write_picture(f + "/pic.png", 0x90);
    const zoltest::ProgramRun second = svgtest::run_svgplay({"large.play", "-o", out + "/doc.svg"}, f);
    text += "second " + std::to_string(second.status) + "\n";
    text += std::string("document ") + (zoltest::read_file(out + "/doc.svg") == doc ? "same" : "changed") + "\n";
    text += std::string("image ") + (zoltest::read_file(out + "/doc_1.png") == image ? "same" : "changed") + "\n";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    text += "files";
    for (const std::string& n : names) text += " " + n;
    text += "\nsaid " + std::string(second.err.find("No space left on device") != std::string::npos ? "no space" : second.err) +
            "\n";
    return text;
  }, &said);
  if (!mounted) GTEST_SKIP() << "no mount namespace with a small file system here";
  EXPECT_EQ(said,
            "first 0\nsecond 1\ndocument same\nimage same\nfiles doc.svg doc_1.png filler\nsaid no space\n");
}

// Runs killed at moments through a large document, then one run to the
// end: nothing is left beside the destination or in TMPDIR.
TEST(SvgplayDestination, KilledRunsLeaveNothingOnceARunHasFollowed) {
  const zoltest::TempFolder temp("svgplay-kill");
  const std::string f = temp.path();
  const std::string tmp = f + "/tmp";
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/big.play", document(300000));
  auto start = [&] { return start_svgplay(f, tmp, {"big.play", "-o", "doc.svg"}, "run.out", "run.err"); };
  // Kills spread over the run: while the script replays, and later ones
  // into the copy at the close.
  for (int delay : {40, 150, 400, 700, 1000, 1400}) {
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  EXPECT_EQ(wait_for(start()), 0) << zoltest::read_file(f + "/run.err");
  const Leftovers beside = leftovers(f, {"tmp", "pic.png", "big.play", "run.out", "run.err", "doc.svg", "doc_1.png"});
  EXPECT_EQ(beside.files, 0);
  EXPECT_EQ(beside.bytes, 0u);
  const Leftovers in_tmp = leftovers(tmp);
  EXPECT_EQ(in_tmp.files, 0);
  EXPECT_EQ(in_tmp.bytes, 0u);
}

// A reader that leaves early, of the document on standard output (-o -) or
// in a FIFO, or of svgplay's report on standard output: the run is not
// ended by SIGPIPE but fails (status 1) with a line naming the broken pipe,
// and leaves nothing: no image beside the destination or in the working
// folder, nothing in TMPDIR.
TEST(SvgplayDestination, AReaderThatLeavesEarlyFailsTheRunAndLeavesNothing) {
  enum Reader { kDocumentOnStandardOutput, kFifo, kReport };
  for (const Reader reader : {kDocumentOnStandardOutput, kFifo, kReport}) {
    SCOPED_TRACE(reader);
    const zoltest::TempFolder temp("svgplay-pipe");
    const std::string f = temp.path();
    const std::string tmp = f + "/tmp";
    fs::create_directory(tmp);
    fs::create_directory(f + "/out");
    write_picture(f + "/pic.png", 0x40);
    zoltest::write_file(f + "/big.play", document(20000));  // far more than a pipe holds
    const std::string path = f + "/out/doc.svg";
    char head[10];
    ssize_t got = sizeof head;
    int status = -1;
    if (reader == kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      std::thread fifo_reader([&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        got = ::read(fd, head, sizeof head);
        ::close(fd);
      });
      status = wait_for(start_svgplay(f, tmp, {"big.play", "-o", "out/doc.svg"}, "run.out", "run.err"));
      // A run that never opened the FIFO lets its reader go.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
      fifo_reader.join();
    } else {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      const std::vector<std::string> args = {"big.play", "-o", reader == kReport ? "out/doc.svg" : "-"};
      const pid_t pid = start_svgplay(f, tmp, args, "", "run.err", ends[1]);
      ::close(ends[1]);
      if (reader == kDocumentOnStandardOutput) got = ::read(ends[0], head, sizeof head);
      ::close(ends[0]);
      status = wait_for(pid);
    }
    const std::string err = zoltest::read_file(f + "/run.err");
    EXPECT_EQ(got, 10);
    EXPECT_EQ(status, 1) << err;
    const std::string said = reader == kFifo ? std::string("host: cannot write ") + path + ": Broken pipe\n"
                             : reader == kReport
                                 ? "svgplay: cannot write standard output: Broken pipe\n"
                                 : "svgplay: cannot copy the document to standard output: Broken pipe\n";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    // The report's reader alone left: the document and its image are written.
    if (reader == kReport) {
      EXPECT_SVG_SOUND(zoltest::read_file(path));
      EXPECT_TRUE(fs::exists(f + "/out/doc_1.png"));
    }
    EXPECT_EQ(leftovers(f, {"tmp", "out", "pic.png", "big.play", "run.out", "run.err", "doc.svg", "doc_1.png"}).files,
              0);
    if (reader != kReport) {
      EXPECT_FALSE(fs::exists(f + "/out/doc_1.png"));
    }
    EXPECT_EQ(leftovers(tmp).files, 0);
  }
}

// Pairs of runs writing one destination at the same moment, each with a
// text and pictures of its own: the document that stands there and its
// images come from one run, and nothing else is left. The same for pairs
// of runs writing their documents to standard output (-o -) from scripts
// of one name, whose images take their places in one working folder. The
// number of pairs is ZOL_PAIRS (20 unless set; 200 is the full size, run
// by hand).
TEST(SvgplayDestination, RunsAtTheSameMomentNeverMixTheirDocumentAndImages) {
  const int pairs = svgtest::count_from_environment("ZOL_PAIRS", 20);
  const zoltest::TempFolder temp("svgplay-pairs");
  const std::string f = temp.path();
  const std::string tmp = f + "/tmp";
  fs::create_directory(tmp);
  constexpr int kImages = 4;
  for (const bool standard_output : {false, true}) {
    SCOPED_TRACE(standard_output ? "-o -" : "-o out/doc.svg");
    const std::string out = f + "/out";
    fs::remove_all(out);
    fs::create_directory(out);
    std::string images_of[2];
    for (int run = 0; run < 2; ++run) {
      const std::string name = run == 0 ? "a" : "b";
      fs::create_directories(f + "/" + name);
      write_picture(f + "/" + name + "/pic.png", run == 0 ? 0x20 : 0xC0);
      zoltest::write_file(f + "/" + name + "/doc.play", svgtest::with_images("RUN-" + name, kImages));
      // Its images, written alone.
      const std::vector<std::string> args = {"../" + name + "/doc.play", "-o", standard_output ? "-" : "doc.svg"};
      EXPECT_EQ(wait_for(start_svgplay(out, tmp, args, "alone.out", "alone.err")), 0)
          << zoltest::read_file(out + "/alone.err");
      for (int k = 1; k <= kImages; ++k) images_of[run] += zoltest::read_file(out + "/doc_" + std::to_string(k) + ".png");
      ASSERT_FALSE(images_of[run].empty());
    }
    ASSERT_NE(images_of[0], images_of[1]);
    int mixed = 0;
    for (int pair = 0; pair < pairs; ++pair) {
      SCOPED_TRACE(std::string("pair ") + std::to_string(pair));
      const auto args = [&](const std::string& name) {
        return std::vector<std::string>{"../" + name + "/doc.play", "-o", standard_output ? "-" : "doc.svg"};
      };
      const pid_t a = start_svgplay(out, tmp, args("a"), "a.out", "a.err");
      const pid_t b = start_svgplay(out, tmp, args("b"), "b.out", "b.err");
      EXPECT_EQ(wait_for(a), 0) << zoltest::read_file(out + "/a.err");
      EXPECT_EQ(wait_for(b), 0) << zoltest::read_file(out + "/b.err");
      std::string images;
      for (int k = 1; k <= kImages; ++k) images += zoltest::read_file(out + "/doc_" + std::to_string(k) + ".png");
      bool from_a = images == images_of[0];
      if (standard_output) {
        EXPECT_SVG_SOUND(zoltest::read_file(out + "/a.out"));
        EXPECT_SVG_SOUND(zoltest::read_file(out + "/b.out"));
      } else {
        const std::string doc = zoltest::read_file(out + "/doc.svg");
        EXPECT_SVG_SOUND(doc);
        from_a = doc.find("RUN-a") != std::string::npos;
        EXPECT_NE(from_a, doc.find("RUN-b") != std::string::npos);
      }
      if (images != images_of[from_a ? 0 : 1]) ++mixed;
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        if (name.find(".out") == std::string::npos && name.find(".err") == std::string::npos) names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected = {"doc_1.png", "doc_2.png", "doc_3.png", "doc_4.png"};
      if (!standard_output) expected.insert(expected.begin(), "doc.svg");
      EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(mixed, 0);
    std::printf("%d pairs (%s): %d mixed\n", pairs, standard_output ? "-o -" : "one destination", mixed);
  }
  EXPECT_EQ(leftovers(tmp).files, 0);
}

// The viewer svgplay runs on the kept document gets the document's name as
// one argument, whatever blanks, quotes or backslashes it holds.
TEST(SvgplayDestination, TheViewerGetsTheNameAsOneArgument) {
  const zoltest::TempFolder temp("svgplay-viewer");
  const std::string f = temp.path();
  zoltest::write_file(f + "/a.play", "open width=100 height=100\npage\nline 0 0 50 50\nend-page\nclose\n");
  zoltest::write_file(f + "/r.reg", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"touch %s.seen\"\n");
  for (const std::string name : {"plain.svg", "a b.svg", "say \"hi\".svg", "back\\slash .svg", "tab\there.svg"}) {
    SCOPED_TRACE(name);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "--registry", "r.reg", "-o", name}, f);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(f + "/" + name + ".seen")) << run.out;
    EXPECT_SVG_SOUND(zoltest::read_file(f + "/" + name));
  }
}

}  // namespace
