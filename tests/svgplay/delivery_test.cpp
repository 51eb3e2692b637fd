// How svgplay delivers a document and its images where other users, other
// containers and kills could turn the delivery against the run: links in a
// shared folder, runs in separate PID namespaces, kills while a set is
// placed, a folder at an image's name with -o -, whatever stands at the
// lock file's name, a run that waits on another's lock or is stopped, the
// checks before the replay, and notes that speak only of what happened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "destination_support.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "player.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"
#include "text_count.h"
#include "zolhost.h"

namespace {

namespace fs = std::filesystem;
using svgtest::holds_line;
using svgtest::leftovers;
using svgtest::start_svgplay;
using svgtest::with_images;
using svgtest::write_picture;
using zoltest::in_child;
using zoltest::wait_for;

// Replays the script file `script` in this process (a child about to end)
// as svgplay does, to `output`, its standard output and error to the files
// `out` and `err`.
int play_here(const std::string& script, const std::string& output, const std::string& out, const std::string& err,
              const svgplay::PlayOptions& given = {}) {
  std::FILE* file = std::fopen(script.c_str(), "rb");
  std::FILE* out_file = std::fopen(out.c_str(), "wb");
  std::FILE* err_file = std::fopen(err.c_str(), "wb");
  if (file == nullptr || out_file == nullptr || err_file == nullptr) return 99;
  svgplay::PlayOptions options = given;
  options.output = output;
  int status = 0;
  {
    zolhost::Host host;
    status = svgplay::play_file(host, file, script, options, out_file, err_file);
  }
  std::fclose(file);
  std::fclose(out_file);
  std::fclose(err_file);
  // The process ends without its static clean-up: its folders of temporary
  // files go now, as they go at a normal end.
  zolhost::remove_process_folders();
  return status;
}

// Links of another user in a sticky folder others may write (1777, owned
// by another user than the runner), at the document's name, at an image's
// name, and dangling at an image's name: refused before the replay, the
// link named, its target untouched and nothing made; a link of the
// runner's own there is followed. As root and as an unprivileged user:
// bare ids that no user of the machine need hold (setpriv and lchown take
// numbers), running a copy of svgplay that such a user can reach.
TEST(SvgplayDelivery, LinksInASharedFolderAreRefusedBeforeTheReplay) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as other users, as root";
  const uid_t runner_uid = 64101, other_uid = 64102;
  const gid_t runner_gid = 64101, other_gid = 64102;
  enum Link { kDocument, kImage, kDanglingImage, kOwnImage };
  struct Row {
    const char* what;
    Link link;
  };
  const Row rows[] = {
      {"another user's link at the document's name", kDocument},
      {"another user's link at an image's name", kImage},
      {"another user's dangling link at an image's name", kDanglingImage},
      {"the runner's own link at an image's name", kOwnImage},
  };
  const std::string rule =
      "it is a symbolic link that belongs to another user in a sticky folder others may write (such a link is "
      "followed only when it is this user's or the folder owner's)";
  for (const bool as_root : {true, false}) {
    const uid_t uid = as_root ? 0 : runner_uid;
    const gid_t gid = as_root ? 0 : runner_gid;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (as_root ? ", as root" : ", as an unprivileged user"));
      const zoltest::TempFolder temp("svgplay-links");
      const std::string f = temp.path();
      ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
      write_picture(f + "/pic.png", 0x40);
      zoltest::write_file(f + "/x.play", with_images("links", 2));
      // The runner's own files, and a TMPDIR it may write.
      const std::string home = f + "/home", tmp = f + "/tmp", shared = f + "/shared";
      for (const std::string& folder : {home, tmp, shared}) fs::create_directory(folder);
      zoltest::write_file(home + "/victim.svg", "the runner's document");
      zoltest::write_file(home + "/victim.png", "the runner's picture");
      for (const std::string& path : {home, tmp, home + "/victim.svg", home + "/victim.png"})
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
      // The shared folder is another user's than the runner's: the link's
      // owner is neither.
      ASSERT_EQ(::chown(shared.c_str(), as_root ? runner_uid : 0, as_root ? runner_gid : 0), 0);
      ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
      const std::string at = shared + "/" + (row.link == kDocument ? "out.svg" : row.link == kDanglingImage ? "out_2.png" : "out_1.png");
      const std::string to = home + "/" + (row.link == kDocument ? "victim.svg" : row.link == kDanglingImage ? "made.png" : "victim.png");
      fs::create_symlink(to, at);
      const std::string svgplay = svgtest::svgplay_for_every_user(f + "/bin");
      ASSERT_EQ(::lchown(at.c_str(), row.link == kOwnImage ? uid : other_uid, row.link == kOwnImage ? gid : other_gid), 0);
      const std::vector<std::string> wrapper =
          as_root ? std::vector<std::string>{}
                  : std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(uid),
                                             "--regid=" + std::to_string(gid), "--clear-groups"};
      const int status = wait_for(start_svgplay(f, tmp, {"x.play", "-o", shared + "/out.svg", "--trace"}, "run.out",
                                                "run.err", -1, wrapper, svgplay));
      const std::string err = zoltest::read_file(f + "/run.err");
      if (row.link == kOwnImage) {
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(zoltest::read_file(home + "/victim.png").substr(1, 3), "PNG");
        continue;
      }
      EXPECT_EQ(status, 1) << err;
      const std::string reason = row.link == kDocument ? rule : "its image file " + at + ": " + rule;
      EXPECT_TRUE(holds_line(err, "svgplay: cannot write the document to " + shared + "/out.svg: " + reason)) << err;
      EXPECT_EQ(err.find(" -> "), std::string::npos) << "a call replayed:\n" << err;
      EXPECT_EQ(zoltest::read_file(home + "/victim.svg"), "the runner's document");
      EXPECT_EQ(zoltest::read_file(home + "/victim.png"), "the runner's picture");
      EXPECT_FALSE(fs::exists(home + "/made.png"));
      EXPECT_EQ(leftovers(shared, {fs::path(at).filename().string()}).files, 0);
      EXPECT_EQ(leftovers(tmp).files, 0);
    }
  }
}

// Two runs in separate PID namespaces (two containers, each run the first
// process of its own, so of one process id) sharing the output folder and
// TMPDIR, the second, short, started while the first writes a large
// document: neither takes the other's files for a killed run's, and both
// write their documents and images.
TEST(SvgplayDelivery, RunsInSeparatePidNamespacesKeepEachOthersFiles) {
  const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc"};
  if (zoltest::run_program("unshare", {"--pid", "--fork", "--mount-proc", "true"}).status != 0)
    GTEST_SKIP() << "unshare is refused here";
  const zoltest::TempFolder temp("svgplay-namespaces");
  const std::string f = temp.path();
  const std::string tmp = f + "/tmp";
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/big.play", svgtest::document(800000));
  zoltest::write_file(f + "/small.play", svgtest::document(10));
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(std::string("attempt ") + std::to_string(attempt));
    const pid_t a = start_svgplay(f, tmp, {"big.play", "-o", "a.svg"}, "a.out", "a.err", -1, unshare);
    // The second starts once the first has its folder in TMPDIR.
    for (int wait = 0; wait < 10000 && leftovers(tmp).files == 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(wait_for(start_svgplay(f, tmp, {"small.play", "-o", "b.svg"}, "b.out", "b.err", -1, unshare)), 0)
        << zoltest::read_file(f + "/b.err");
    EXPECT_EQ(wait_for(a), 0) << zoltest::read_file(f + "/a.err");
    for (const std::string name : {"a", "b"}) {
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/" + name + ".svg"));
      EXPECT_TRUE(fs::exists(f + "/" + name + "_1.png"));
      fs::remove(f + "/" + name + ".svg");
      fs::remove(f + "/" + name + "_1.png");
    }
  }
  EXPECT_EQ(leftovers(f, {"tmp", "pic.png", "big.play", "small.play", "a.out", "a.err", "b.out", "b.err"}).files, 0);
  EXPECT_EQ(leftovers(tmp).files, 0);
}

// Runs replacing a set (a document and six images) killed at random times,
// their placing paused at every step so that many kills land while they
// hold the destination: after each kill, what the next run settles first
// is one whole set (the earlier one, or the killed run's once committed),
// never a partial document or images of another set, and no earlier file
// is lost; after a last run nothing else is left. The number of kills is
// ZOL_KILLS (24 unless set; 80 is the full size, run by hand).
TEST(SvgplayDelivery, ARunKilledAtAnyMomentLeavesOneWholeSet) {
  const int kills = svgtest::count_from_environment("ZOL_KILLS", 24);
  constexpr int kImages = 6;
  const zoltest::TempFolder temp("svgplay-kills");
  const std::string f = temp.path();
  const std::string tmp = f + "/tmp", out = f + "/out";
  fs::create_directory(tmp);
  fs::create_directory(out);
  struct Set {
    std::string script;
    std::string document;
    std::vector<std::string> images;
  };
  Set sets[2];
  for (int run = 0; run < 2; ++run) {
    const std::string name = run == 0 ? "a" : "b";
    const std::string folder = f + "/" + name;
    fs::create_directory(folder);
    write_picture(folder + "/pic.png", run == 0 ? 0x20 : 0xC0);
    sets[run].script = folder + "/doc.play";
    zoltest::write_file(sets[run].script, with_images("RUN-" + name, kImages));
    // The set alone, written to a folder of its own under the same name.
    const std::string alone = folder + "/alone";
    fs::create_directory(alone);
    ASSERT_EQ(wait_for(start_svgplay(folder, tmp, {"doc.play", "-o", alone + "/doc.svg"}, "run.out", "run.err")), 0);
    sets[run].document = zoltest::read_file(alone + "/doc.svg");
    for (int k = 1; k <= kImages; ++k)
      sets[run].images.push_back(zoltest::read_file(alone + "/doc_" + std::to_string(k) + ".png"));
  }
  ASSERT_EQ(wait_for(start_svgplay(f, tmp, {sets[0].script, "-o", out + "/doc.svg"}, "run.out", "run.err")), 0);
  // Which set stands in the folder: 0, 1, or -1 for a partial document or
  // a mixed set.
  const auto standing = [&]() {
    const std::string doc = zoltest::read_file(out + "/doc.svg");
    for (int run = 0; run < 2; ++run) {
      if (doc != sets[run].document) continue;
      for (int k = 1; k <= kImages; ++k)
        if (zoltest::read_file(out + "/doc_" + std::to_string(k) + ".png") != sets[run].images[k - 1]) return -1;
      return run;
    }
    return -1;
  };
  // A run of set `run` in a child process, its placing paused at each step;
  // it writes 'L' to `marks` as it begins placing, 'C' once committed.
  const auto start_paused = [&](int run, int marks) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      zolhost::set_placing_observer([marks](zolhost::PlacingStep step, const std::string&) {
        const char mark = step == zolhost::PlacingStep::kJournal ? 'L' : step == zolhost::PlacingStep::kSettle ? 'C' : 0;
        if (mark != 0 && ::write(marks, &mark, 1) != 1) ::_exit(98);
        const timespec pause{0, 2000000};
        ::nanosleep(&pause, nullptr);
      });
      ::_exit(play_here(sets[run].script, out + "/doc.svg", f + "/child.out", f + "/child.err"));
    }
    return pid;
  };
  // How long a paused run takes, to spread the kills over it.
  auto begun = std::chrono::steady_clock::now();
  int marks[2];
  ASSERT_EQ(::pipe2(marks, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(wait_for(start_paused(1, marks[1])), 0) << zoltest::read_file(f + "/child.err");
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
  ASSERT_EQ(standing(), 1);
  char drained[64];
  while (::read(marks[0], drained, sizeof drained) > 0) {
  }
  std::mt19937 random(49);
  std::uniform_int_distribution<long> moment(0, span.count() * 11 / 10);
  int before_lock = 0, inside = 0, after_commit = 0, completed = 0, partial_or_mixed = 0, lost = 0;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE(std::string("kill ") + std::to_string(kill));
    const int earlier = standing();
    ASSERT_GE(earlier, 0);
    const int next = 1 - earlier;
    const pid_t pid = start_paused(next, marks[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    const int status = wait_for(pid);
    std::string seen;
    ssize_t n;
    while ((n = ::read(marks[0], drained, sizeof drained)) > 0) seen.append(drained, static_cast<size_t>(n));
    if (status == 0) ++completed;
    else if (seen.find('C') != std::string::npos) ++after_commit;
    else if (seen.find('L') != std::string::npos) ++inside;
    else ++before_lock;
    // What the next run does first: it settles the destination.
    EXPECT_EQ(in_child([&] {
                std::vector<zolhost::DeliveryNote> notes;
                return zolhost::recover_destination(out + "/doc.svg", &notes) && notes.empty() ? 0 : 1;
              }),
              0);
    const int now = standing();
    if (now < 0) ++partial_or_mixed;
    // Before its placing began, a killed run cannot have changed the set;
    // after it committed, its set stands.
    if (now < 0 || (seen.empty() && now != earlier) || (seen.find('C') != std::string::npos && now != next)) ++lost;
  }
  std::printf("%d kills: %d before the lock, %d inside it before the commit, %d after the commit, %d runs ended "
              "first; %d partial or mixed, %d with an earlier file lost\n",
              kills, before_lock, inside, after_commit, completed, partial_or_mixed, lost);
  EXPECT_EQ(partial_or_mixed, 0);
  EXPECT_EQ(lost, 0);
  // A last run to its end leaves nothing else, there or in TMPDIR.
  ASSERT_EQ(wait_for(start_svgplay(f, tmp, {sets[0].script, "-o", out + "/doc.svg"}, "run.out", "run.err")), 0)
      << zoltest::read_file(f + "/run.err");
  EXPECT_EQ(standing(), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"doc.svg", "doc_1.png", "doc_2.png", "doc_3.png", "doc_4.png",
                                              "doc_5.png", "doc_6.png"}));
  EXPECT_EQ(leftovers(tmp).files, 0);
  ::close(marks[0]);
  ::close(marks[1]);
}

// -o - with a folder at an image's name in the working folder: refused
// before the replay when it stands there from the start; when it comes
// while the script replays, no image takes its place (the earlier ones
// stay byte for byte), the reason is the folder, and nothing goes to
// standard output.
TEST(SvgplayDelivery, StandardOutputsImagesTakeTheirPlacesAsOneSet) {
  const zoltest::TempFolder temp("svgplay-stdout-set");
  const std::string f = temp.path();
  const std::string work = f + "/work", tmp = f + "/tmp";
  fs::create_directory(work);
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x30);
  zoltest::write_file(f + "/doc.play", with_images("new", 5));
  for (int k = 1; k <= 5; ++k) zoltest::write_file(work + "/doc_" + std::to_string(k) + ".png", "old " + std::to_string(k));
  const std::string third = work + "/doc_3.png";
  for (const bool from_the_start : {true, false}) {
    SCOPED_TRACE(from_the_start ? "there from the start" : "made while the script replays");
    fs::remove_all(third);
    int status = 0;
    if (from_the_start) {
      fs::create_directories(third + "/inside");
      status = wait_for(start_svgplay(work, tmp, {"../doc.play", "-o", "-", "--trace"}, "../run.out", "../run.err"));
    } else {
      zoltest::write_file(third, "old 3");
      status = in_child([&] {
        if (::chdir(work.c_str()) != 0) return 97;
        ::setenv("TMPDIR", tmp.c_str(), 1);
        svgplay::PlayOptions options;
        options.after_open = [&](const svgplay::Call&) {
          fs::remove(third);
          fs::create_directories(third + "/inside");
        };
        return play_here(f + "/doc.play", "-", f + "/run.out", f + "/run.err", options);
      });
    }
    const std::string err = zoltest::read_file(f + "/run.err");
    EXPECT_EQ(status, 1) << err;
    const std::string said = from_the_start ? "svgplay: cannot write the images of the document to the working folder " +
                                                  work + ": its image file " + third + " is a folder"
                                            : "host: cannot write " + third + ": Is a directory";
    EXPECT_TRUE(holds_line(err, said)) << err;
    if (from_the_start) {
      EXPECT_EQ(err.find(" -> "), std::string::npos) << "a call replayed:\n" << err;
    }
    EXPECT_EQ(zoltest::read_file(f + "/run.out"), "");
    for (const int k : {1, 2, 4, 5})
      EXPECT_EQ(zoltest::read_file(work + "/doc_" + std::to_string(k) + ".png"), "old " + std::to_string(k));
    EXPECT_TRUE(fs::is_directory(third));
    EXPECT_EQ(leftovers(work, {"doc_1.png", "doc_2.png", "doc_3.png", "inside", "doc_4.png", "doc_5.png"}).files, 0);
    EXPECT_EQ(leftovers(tmp).files, 0);
  }
}

// Whatever stands at the lock file's name (or the journal's) that no run
// of this user's made is left as it is and refused before the replay, the
// lock file named; an empty file of the user's own (a killed run's lock)
// is taken.
TEST(SvgplayDelivery, OnlyALockFileOfTheUsersOwnIsTakenBeforeTheReplay) {
  const zoltest::TempFolder temp("svgplay-lock-entries");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/x.play", with_images("lock", 1));
  const std::string out = f + "/out.svg", lock = out + ".zollock", journal = out + ".zoljournal";
  enum Entry { kOwnEmpty, kNotEmpty, kOtherUsers, kFifo, kDevice, kLink, kFolder, kJournalFolder };
  struct Row {
    const char* what;
    Entry entry;
    const char* refused_as;  // "" : taken
  };
  const Row rows[] = {
      {"an empty file of the user's own", kOwnEmpty, ""},
      {"a file that is not empty", kNotEmpty, "a file that is not empty"},
      {"another user's empty file", kOtherUsers, "a file of another user"},
      {"a FIFO", kFifo, "a FIFO"},
      {"a device", kDevice, "a device"},
      {"a symbolic link", kLink, "a symbolic link"},
      {"a folder", kFolder, "a folder"},
      {"a folder at the journal's name", kJournalFolder, "a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& path : {lock, journal, f + "/out_1.png"}) fs::remove_all(path);
    zoltest::write_file(out, "earlier document");
    const std::string at = row.entry == kJournalFolder ? journal : lock;
    switch (row.entry) {
      case kOwnEmpty: zoltest::write_file(at, ""); break;
      case kNotEmpty: zoltest::write_file(at, "kept notes"); break;
      case kOtherUsers:
        zoltest::write_file(at, "");
        if (::geteuid() != 0 || ::chown(at.c_str(), 4905, 4905) != 0) {
          std::printf("another user's file is made as root: the row is skipped\n");
          continue;
        }
        break;
      case kFifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      case kDevice:
        if (::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
          std::printf("mknod is not permitted here: the row is skipped\n");
          continue;
        }
        break;
      case kLink: fs::create_symlink("x.play", at); break;
      case kFolder:
      case kJournalFolder: fs::create_directories(at + "/inside"); break;
    }
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "out.svg", "--trace"}, f);
    if (*row.refused_as == '\0') {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_FALSE(fs::exists(lock));
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    const bool is_journal = row.entry == kJournalFolder;
    EXPECT_TRUE(holds_line(run.err, "svgplay: cannot write the document to " + out + ": its " +
                                        (is_journal ? "journal " : "lock file ") + at + " is " + row.refused_as +
                                        "; only " + (is_journal ? "a file of this user's is taken for a journal"
                                                                : "an empty file of this user's is taken for a lock") +
                                        " (svgplay leaves it as it is: remove it, or write elsewhere)"))
        << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
    EXPECT_EQ(zoltest::read_file(out), "earlier document");
    EXPECT_FALSE(fs::exists(f + "/out_1.png"));
    struct stat st {};
    EXPECT_EQ(::lstat(at.c_str(), &st), 0);
    if (row.entry == kNotEmpty) {
      EXPECT_EQ(zoltest::read_file(at), "kept notes");
    }
  }
}

// A run whose destination another run holds waits, says so once (which
// destination, and that another run holds it), and, stopped meanwhile
// (SIGINT, Ctrl-C), ends by that signal leaving nothing of its own: no
// image beside the destination, nothing in TMPDIR, the other run's lock as
// it was. A run stopped while it replays (SIGTERM, SIGHUP) leaves nothing
// either.
TEST(SvgplayDelivery, AWaitingOrStoppedRunSaysSoAndLeavesNothing) {
  const zoltest::TempFolder temp("svgplay-stops");
  const std::string f = temp.path();
  const std::string tmp = f + "/tmp";
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x60);
  zoltest::write_file(f + "/small.play", with_images("small", 2));
  zoltest::write_file(f + "/big.play", svgtest::document(400000));
  zoltest::write_file(f + "/out.svg", "earlier document");
  const std::vector<std::string> inputs = {"tmp", "pic.png", "small.play", "big.play", "out.svg", "run.out", "run.err"};
  // Another run holds the destination.
  const std::string lock = f + "/out.svg.zollock";
  const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t waiting = start_svgplay(f, tmp, {"small.play", "-o", "out.svg"}, "run.out", "run.err");
  const std::string notice = "svgplay: waiting for " + f + "/out.svg: another run is writing it (it holds " + lock + ")";
  for (int wait = 0; wait < 600 && zoltest::read_file(f + "/run.err").find(notice) == std::string::npos; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a second notice would come meanwhile
  ::kill(waiting, SIGINT);
  EXPECT_EQ(wait_for(waiting), 128 + SIGINT);
  std::string err = zoltest::read_file(f + "/run.err");
  const size_t notices = zoltest::occurrences(err, notice);
  EXPECT_EQ(notices, 1u) << err;
  EXPECT_TRUE(holds_line(err, "svgplay: stopped by SIGINT: the document was not written")) << err;
  EXPECT_EQ(zoltest::read_file(f + "/out.svg"), "earlier document");
  EXPECT_EQ(leftovers(f, {"tmp", "pic.png", "small.play", "big.play", "out.svg", "run.out", "run.err",
                          "out.svg.zollock"}).files, 0);
  EXPECT_EQ(leftovers(tmp).files, 0);
  struct stat st {}, now {};
  EXPECT_TRUE(::fstat(held, &st) == 0 && ::lstat(lock.c_str(), &now) == 0 && st.st_ino == now.st_ino);
  ::unlink(lock.c_str());
  ::close(held);

  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t run = start_svgplay(f, tmp, {"big.play", "-o", "out.svg"}, "run.out", "run.err");
    // Once it replays (its folder of temporary files is made at its first
    // temporary file).
    for (int wait = 0; wait < 10000 && leftovers(tmp).files == 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(run, signal);
    EXPECT_EQ(wait_for(run), 128 + signal);
    err = zoltest::read_file(f + "/run.err");
    if (err.find("svgplay: wrote") == std::string::npos) {
      EXPECT_EQ(zoltest::read_file(f + "/out.svg"), "earlier document");
    }
    EXPECT_EQ(leftovers(f, inputs).files, 0) << err;
    EXPECT_EQ(leftovers(tmp).files, 0);
  }
}

// The signals a process catches and ignores, from /proc: bit N-1 for
// signal N; false when the process is gone.
bool signal_masks(pid_t pid, uint64_t* caught, uint64_t* ignored) {
  const std::string status = zoltest::read_file("/proc/" + std::to_string(pid) + "/status");
  const size_t cgt = status.find("\nSigCgt:"), ign = status.find("\nSigIgn:");
  if (cgt == std::string::npos || ign == std::string::npos) return false;
  *caught = std::stoull(status.substr(cgt + 8, 32), nullptr, 16);
  *ignored = std::stoull(status.substr(ign + 8, 32), nullptr, 16);
  return true;
}

// A signal ignored when svgplay starts (nohup, a background job of a
// script) stays ignored: neither caught nor able to stop the run, which
// writes its document. At its default, SIGINT, SIGTERM and SIGHUP stop
// the run, said, however early they come (here as soon as svgplay has its
// handlers, before the script is read).
TEST(SvgplayDelivery, ASignalIgnoredOnEntryStaysIgnoredAndAStopIsAlwaysSaid) {
  const zoltest::TempFolder temp("svgplay-ignored-signals");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/s.play", svgtest::document(2000));
  const std::string program = zoltest::built("svgplay");
  const struct {
    int signal;
    const char* name;
  } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}};
  for (const auto& sig : signals) {
    for (const bool ignore : {false, true}) {
      SCOPED_TRACE(std::string(sig.name) + (ignore ? " ignored on entry" : " at its default"));
      fs::remove(f + "/out.svg");
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const auto& other : signals) ::signal(other.signal, SIG_DFL);
        if (ignore) ::signal(sig.signal, SIG_IGN);
        const int out = ::open((f + "/run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((f + "/run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(f.c_str()) != 0 ||
            ::setenv("TMPDIR", f.c_str(), 1) != 0)
          ::_exit(126);
        ::execl(program.c_str(), program.c_str(), "s.play", "-o", "out.svg", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Once svgplay has all its handlers: each of these signals is caught
      // or ignored (they are set one after the other, so a look after the
      // first alone can come before the last).
      uint64_t every = 0;
      for (const auto& other : signals) every |= uint64_t{1} << (other.signal - 1);
      uint64_t caught = 0, ignored = 0;
      bool seen = false;
      for (int wait = 0; wait < 100000 && (seen = signal_masks(pid, &caught, &ignored)); ++wait) {
        if (((caught | ignored) & every) == every) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      ASSERT_TRUE(seen) << zoltest::read_file(f + "/run.err");
      const uint64_t bit = uint64_t{1} << (sig.signal - 1);
      EXPECT_EQ((ignored & bit) != 0, ignore);
      EXPECT_EQ((caught & bit) != 0, !ignore);
      if (sig.signal == SIGPIPE) {
        EXPECT_EQ(wait_for(pid), 0);
        continue;
      }
      ASSERT_EQ(::kill(pid, sig.signal), 0);
      const int status = wait_for(pid);
      const std::string err = zoltest::read_file(f + "/run.err");
      if (ignore) {
        EXPECT_EQ(status, 0) << err;
        EXPECT_SVG_SOUND(zoltest::read_file(f + "/out.svg"));
      } else {
        EXPECT_EQ(status, 128 + sig.signal) << err;
        EXPECT_TRUE(holds_line(err, std::string("svgplay: stopped by ") + sig.name + ": the document was not written"))
            << err;
        EXPECT_FALSE(fs::exists(f + "/out.svg"));
      }
    }
  }
  // Ctrl-C while the script is still being typed (standard input open,
  // nothing come yet) stops the run at once, said.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    const int err = ::open((f + "/run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || ::dup2(input[0], 0) < 0 || ::dup2(err, 2) < 0 || ::chdir(f.c_str()) != 0) ::_exit(126);
    ::close(input[1]);
    ::execl(program.c_str(), program.c_str(), "-", "-o", "typed.svg", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  uint64_t caught = 0, ignored = 0;
  for (int wait = 0; wait < 100000 && signal_masks(pid, &caught, &ignored) && (caught >> (SIGINT - 1) & 1) == 0; ++wait)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_EQ(::write(input[1], "open\npage\n", 11), 11);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  EXPECT_EQ(wait_for(pid), 128 + SIGINT);
  ::close(input[1]);
  const std::string err = zoltest::read_file(f + "/run.err");
  EXPECT_EQ(err, "svgplay: stopped by SIGINT: the document was not written\n");
  EXPECT_FALSE(fs::exists(f + "/typed.svg"));
}

// The checks before the replay cover what the close will need, and show
// outside text printable: a folder named with control bytes and bytes that
// are not UTF-8 (from -o and from the registry's File), image paths longer
// than the driver holds, a lock file's name past the system's limit, a
// destination whose links loop.
TEST(SvgplayDelivery, TheChecksBeforeTheReplayCoverWhatTheCloseNeeds) {
  const zoltest::TempFolder temp("svgplay-checks");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x70);
  zoltest::write_file(f + "/x.play", with_images("checks", 3));
  const std::string hostile = "bad\x1b[31m\a\r\n\xff";
  const std::string shown = "bad\\x1B[31m\\x07\\x0D\\x0A\\xFF";
  zoltest::write_file(f + "/" + hostile, "a file, not a folder");
  fs::create_directory(f + "/file");
  // A registry text holds no line end.
  const std::string in_registry = "bad\x1b[31m\a\xff";
  const std::string in_registry_shown = "bad\\x1B[31m\\x07\\xFF";
  zoltest::write_file(f + "/file/" + in_registry, "a file, not a folder");
  // A folder deep enough that the images' paths pass 1024 bytes; one deep
  // enough that the lock file's name passes the system's limit.
  std::string deep = f;
  while (deep.size() < 1000) deep += "/" + std::string(100, 'd');
  fs::create_directories(deep);
  std::string deeper = f;
  while (deeper.size() < PATH_MAX - 200) deeper += "/" + std::string(150, 'e');
  fs::create_directories(deeper);
  const std::string near_limit = deeper + "/" + std::string(PATH_MAX - 8 - deeper.size(), 'n') + ".svg";
  fs::create_symlink("loop.svg", f + "/loop.svg");
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string registry;
    std::string said;
  };
  const std::string image_path = deep + "/out_3.png";
  const Row rows[] = {
      {"-o in a missing folder named with control bytes", {"-o", "none" + hostile + "/x.svg"}, "",
       "svgplay: cannot write the document to " + f + "/none" + shown + "/x.svg: the folder " + f + "/none" + shown +
           " does not exist"},
      {"-o below a file named with control bytes", {"-o", hostile + "/x.svg"}, "",
       "svgplay: cannot write the document to " + f + "/" + shown + "/x.svg: " + f + "/" + shown +
           " is not a folder"},
      {"the registry's File below a file named with control bytes", {},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nFile = \"" + f + "/file/" + in_registry + "/c.svg\"\n",
       "svgplay: cannot write the document to " + f + "/file/" + in_registry_shown +
           "/c.svg (the File of CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT): " + f + "/file/" +
           in_registry_shown + " is not a folder"},
      {"image paths longer than the driver holds", {"-o", deep + "/out.svg"}, "",
       "svgplay: cannot write the document to " + deep + "/out.svg: the path of its image file " + image_path +
           " has " + std::to_string(image_path.size()) + " bytes; the driver holds at most 1024"},
      {"a lock file's name past the system's limit", {"-o", near_limit}, "",
       "svgplay: cannot write the document to " + near_limit + ": the name of its lock file " + near_limit +
           ".zollock has " + std::to_string(near_limit.size() + 8) + " bytes, past the system's limit of " +
           std::to_string(PATH_MAX - 1)},
      {"a destination whose links loop", {"-o", "loop.svg"}, "",
       "svgplay: cannot write the document to " + f + "/loop.svg: Too many levels of symbolic links (its symbolic "
                                                     "links loop)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = {"x.play", "--trace"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    svgtest::add_registry(args, f, row.registry);
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, f);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(holds_line(run.err, row.said)) << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
  }
}

// The driver's notes of what it wrote come only with a document in place: a
// run that fails after its images were written, or whose close fails, says
// none. Without -o, a printer's viewer gets a document whose images stand
// beside it.
TEST(SvgplayDelivery, NotesSpeakOnlyOfWhatHappened) {
  const zoltest::TempFolder temp("svgplay-notes");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x80);
  zoltest::write_file(f + "/fails.play", "open width=100 height=100\npage\nimage p file=pic.png\nbegin-image p\n"
                                         "font f size=2147483647\nend-page\nclose\n");
  zoltest::write_file(f + "/x.play", with_images("notes", 2));
  {
    const zoltest::ProgramRun run = svgtest::run_svgplay({"fails.play", "-o", "a.svg"}, f);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("NOTE:"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(f + "/a_1.png"));
  }
  {
    // The document's place is taken by a folder once the checks are past.
    const int status = in_child([&] {
      svgplay::PlayOptions options;
      options.after_open = [&](const svgplay::Call&) { fs::create_directories(f + "/b.svg/inside"); };
      return play_here(f + "/x.play", f + "/b.svg", f + "/run.out", f + "/run.err", options);
    });
    const std::string err = zoltest::read_file(f + "/run.err");
    EXPECT_EQ(status, 1) << err;
    EXPECT_TRUE(holds_line(err, "host: cannot write " + f + "/b.svg: Is a directory")) << err;
    EXPECT_EQ(err.find("NOTE:"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(f + "/b_1.png"));
  }
  {
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "c.svg"}, f);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(holds_line(run.err, "NOTE: The image files of c were written in the folder " + f + ".")) << run.err;
    EXPECT_TRUE(holds_line(run.err, "NOTE: 1 records were written to the file " + f + "/c.svg.")) << run.err;
  }
  {
    zoltest::write_file(f + "/look.sh", "ls \"$(dirname \"$1\")\" > \"$(dirname \"$0\")/listing\"\n");
    zoltest::write_file(f + "/viewer.reg", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"/bin/sh " + f +
                                               "/look.sh %s\"\n");
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "--registry", "viewer.reg"}, f);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> listed;
    const std::string listing = zoltest::read_file(f + "/listing");
    for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
      listed.push_back(listing.substr(at, end - at));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"x.svg", "x_1.png", "x_2.png"}));
    EXPECT_NE(run.out.find("svgplay: handed the document to the viewer (not kept: -o keeps a copy): /bin/sh " + f +
                           "/look.sh "),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("NOTE:"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(f + "/x.svg"));
    EXPECT_FALSE(fs::exists(f + "/x_1.png"));
  }
}

// The key of the journals the tests plant, and their names that it checks.
constexpr uint64_t kPlantedKey = 0x5eed5eed5eed5eedULL;
std::string kept_name(const std::string& name) { return zolhost::keyed_beside_name(name, ".zolkept-", kPlantedKey); }
std::string second_name(const std::string& name) { return zolhost::keyed_beside_name(name, ".zolnew-", kPlantedKey); }

// A journal's text as the host writes it: its state, its key, the folder
// (here the journal's own) and the destination's name, then for each entry
// its role, folder, name, the name the run wrote, its kept and second
// names and the new file's identity.
std::string journal_text(char state, const std::string& destination,
                         const std::vector<std::vector<std::string>>& entries) {
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(kPlantedKey));
  std::string text = std::string("zolhost journal 3\n") + state + "\n" + std::to_string(entries.size()) + "\n";
  for (const std::string& field : {std::string(key), std::string(), destination}) text += field + '\0';
  for (const auto& entry : entries)
    for (const std::string& field : entry) text += field + '\0';
  return text;
}

// A journal of an older build's (version 1: no count of its entries): its
// state, then for each entry its role, name, kept name and the earlier and
// new identities.
std::string older_journal_text(int version, char state, const std::vector<std::vector<std::string>>& entries) {
  std::string text = "zolhost journal " + std::to_string(version) + "\n" + state + "\n";
  if (version > 1) text += std::to_string(entries.size()) + "\n";
  for (const auto& entry : entries)
    for (const std::string& field : entry) text += field + '\0';
  return text;
}

// The identity of a file, as a journal records it: {device, inode}.
std::vector<std::string> identity_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {std::to_string(st.st_dev), std::to_string(st.st_ino)};
}

// A file's bytes and identity, to tell that nothing touched it.
std::string state_of(const std::string& path) {
  const std::vector<std::string> id = identity_of(path);
  return zoltest::read_file(path) + "@" + id[0] + ":" + id[1];
}

// A journal planted at the destination's journal name (by a neighbour
// writing the folder as the same user) that names anything but the
// destination's own set (an absolute path, a "../" path, a file of
// another folder that no link of the set's names leads to, a kept name in
// another folder, another file of the document's folder), or that is no
// whole journal (a huge sparse file, a cut head), is left as it is,
// touches nothing, and refuses the run before the replay, the journal
// named with what to do. One whose entry names an image of the set with
// the guessed identity of a file elsewhere is the set's own: it is settled
// and the file elsewhere is left.
TEST(SvgplayDelivery, APlantedJournalTouchesNothingOutsideTheSet) {
  const zoltest::TempFolder temp("svgplay-planted");
  const std::string f = temp.path();
  const std::string work = f + "/work", elsewhere = f + "/elsewhere";
  fs::create_directory(work);
  fs::create_directory(elsewhere);
  write_picture(work + "/pic.png", 0x50);
  zoltest::write_file(work + "/x.play", with_images("planted", 1));
  const std::string out = work + "/out.svg", journal = out + ".zoljournal";
  const std::vector<std::string> victims = {elsewhere + "/victim_abs.txt", elsewhere + "/victim_rel.txt",
                                            elsewhere + "/victim_over.txt", work + "/notes.txt"};
  enum Kind { kEntries, kHuge, kCutHead };
  struct Row {
    const char* what;
    Kind kind;
    std::vector<std::string> entry;  // role, folder, name, name written, kept, second name (an identity follows)
    bool settled;
    std::string said;  // how the refusal begins
  };
  const Row rows[] = {
      {"an absolute path", kEntries, {"F", "", victims[0], "out_1.png", "", ""}, false,
       "its entry 1 names " + victims[0] + ", which is no name of a file"},
      {"a ../ path", kEntries, {"F", "", "../elsewhere/victim_rel.txt", "out_1.png", "", ""}, false,
       "its entry 1 names ../elsewhere/victim_rel.txt, which is no name of a file"},
      {"a file of another folder", kEntries, {"F", "../elsewhere", "victim_over.txt", "out_1.png", "", ""}, false,
       "its entry 1 names " + elsewhere + "/victim_over.txt, where " + work + "/out_1.png does not lead (any longer)"},
      {"a kept name in another folder", kEntries, {"F", "", "out_1.png", "out_1.png", "../elsewhere/victim_over.txt", ""},
       false, "its entry 1 keeps its earlier file under ../elsewhere/victim_over.txt, which is no kept name of out_1.png"},
      {"another file of the folder", kEntries, {"D", "", "notes.txt", "out.svg", "", ""}, false,
       "its entry 1 names notes.txt as the document, not out.svg"},
      {"a guessed identity", kEntries, {"F", "", "out_1.png", "out_1.png", "", second_name("out_1.png")}, true, ""},
      {"a huge sparse file", kHuge, {}, false, "it has 68719476736 bytes, more than a journal of a set can"},
      {"a cut head", kCutHead, {}, false, "its head is cut"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& victim : victims) zoltest::write_file(victim, "the runner's " + victim);
    zoltest::write_file(out, "earlier document");
    zoltest::write_file(work + "/out_1.png", "earlier image");
    std::vector<std::string> before;
    for (const std::string& victim : victims) before.push_back(state_of(victim));
    if (row.kind == kEntries) {
      std::vector<std::string> entry = row.entry;
      // The identity: of the victim elsewhere as the new file, so that an
      // entry acting on its name would remove it.
      const std::vector<std::string> victim = identity_of(victims[row.entry[0] == "D" ? 3 : 2]);
      entry.insert(entry.end(), victim.begin(), victim.end());
      zoltest::write_file(journal, journal_text('P', "out.svg", {entry}));
    } else if (row.kind == kHuge) {
      zoltest::write_file(journal, journal_text('P', "out.svg", {}));
      ASSERT_EQ(::truncate(journal.c_str(), off_t{1} << 36), 0);
    } else {
      zoltest::write_file(journal, "zolhost journal 3\nP\n");
    }
    const std::string journal_before = row.kind == kHuge ? "" : zoltest::read_file(journal);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "out.svg", "--trace"}, work);
    for (size_t k = 0; k < victims.size(); ++k) EXPECT_EQ(state_of(victims[k]), before[k]) << victims[k];
    if (row.settled) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_SVG_SOUND(zoltest::read_file(out));
      EXPECT_FALSE(fs::exists(journal));
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("host: cannot settle " + journal + ": " + row.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; only a journal of this destination's own files, whose set can be put back whole, is "
                           "acted on, and it is left as it is: it keeps no earlier file: remove it (rm -f -- '" +
                           journal + "'), or write elsewhere\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(holds_line(run.err, "svgplay: cannot write the document to " + out +
                                         ": its destination cannot be held (said above)"))
        << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
    EXPECT_EQ(zoltest::read_file(out), "earlier document");
    EXPECT_EQ(zoltest::read_file(work + "/out_1.png"), "earlier image");
    if (row.kind == kHuge) {
      EXPECT_EQ(fs::file_size(journal), uintmax_t{1} << 36);
    } else {
      EXPECT_EQ(zoltest::read_file(journal), journal_before);
    }
    EXPECT_EQ(leftovers(work, {"pic.png", "x.play", "out.svg", "out_1.png", "notes.txt", "out.svg.zoljournal"}).files,
              0);
    fs::remove(journal);
  }
}

// A run killed inside the destination's lock (after two of its three
// images took their places) that reached the folder through one path, and
// the next run through another: the killed run wrote through a bind mount
// of the folder in a mount namespace of its own (the volume of another
// container), or through a folder link that is gone by the next run. The
// next run rolls the set back byte for byte and leaves no kept copy; a
// whole run after it leaves nothing but its own set.
TEST(SvgplayDelivery, AKilledRunIsSettledByANextRunThroughAnotherPath) {
  enum Way { kBindMount, kLinkRemoved };
  for (const Way way : {kBindMount, kLinkRemoved}) {
    SCOPED_TRACE(way == kBindMount ? "a bind mount" : "a folder link removed");
    const zoltest::TempFolder temp("svgplay-other-path");
    const std::string f = temp.path();
    const std::string real = f + "/real", mounted = f + "/mounted", tmp = f + "/tmp";
    for (const std::string& folder : {real, mounted, tmp}) fs::create_directory(folder);
    write_picture(f + "/pic.png", 0x30);
    zoltest::write_file(f + "/x.play", with_images("new", 3));
    zoltest::write_file(real + "/out.svg", "earlier document");
    for (int k = 1; k <= 3; ++k) zoltest::write_file(real + "/out_" + std::to_string(k) + ".png", std::string("earlier ") + std::to_string(k));
    const std::vector<std::string> earlier = {"out.svg", "out_1.png", "out_2.png", "out_3.png"};
    const std::string through = way == kBindMount ? mounted : f + "/link";
    if (way == kLinkRemoved) fs::create_directory_symlink("real", through);
    const int killed = in_child([&] {
      if (way == kBindMount &&
          (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           ::mount(real.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0))
        return 77;
      ::setenv("TMPDIR", tmp.c_str(), 1);
      int placed = 0;
      zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
        if (step == zolhost::PlacingStep::kPlace && ++placed == 3) ::raise(SIGKILL);
      });
      return play_here(f + "/x.play", through + "/out.svg", f + "/run.out", f + "/run.err");
    });
    if (killed == 77) GTEST_SKIP() << "a mount namespace cannot be made here";
    ASSERT_EQ(killed, 128 + SIGKILL) << zoltest::read_file(f + "/run.err");
    EXPECT_EQ(zoltest::read_file(real + "/out_1.png").substr(1, 3), "PNG");  // placed before the kill
    EXPECT_EQ(zoltest::names_in(mounted), std::vector<std::string>{});
    if (way == kLinkRemoved) fs::remove(through);
    // The next run, through the folder's own path, settles first.
    EXPECT_EQ(in_child([&] {
                std::vector<zolhost::DeliveryNote> notes;
                return zolhost::recover_destination(real + "/out.svg", &notes) && notes.empty() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(zoltest::read_file(real + "/out.svg"), "earlier document");
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(zoltest::read_file(real + "/out_" + std::to_string(k) + ".png"), std::string("earlier ") + std::to_string(k));
    EXPECT_EQ(zoltest::names_in(real), earlier);
    // A whole run then leaves nothing but its set.
    EXPECT_EQ(wait_for(start_svgplay(f, tmp, {"x.play", "-o", real + "/out.svg"}, "run.out", "run.err")), 0)
        << zoltest::read_file(f + "/run.err");
    EXPECT_SVG_SOUND(zoltest::read_file(real + "/out.svg"));
    EXPECT_EQ(zoltest::names_in(real), earlier);
    EXPECT_EQ(leftovers(tmp).files, 0);
  }
}

// The command a refusal offers to put a set back by hand: what follows
// `after` on its line.
std::string offered_command(const std::string& err, const std::string& after) {
  const size_t at = err.find(after);
  if (at == std::string::npos) return "";
  const size_t begin = at + after.size();
  return err.substr(begin, err.find('\n', begin) - begin);
}

// A journal that cannot be acted on (an older build's, of version 2 or 1;
// one of this build's with an entry no run of the destination writes; one
// whose image link no longer leads to the file it names) refuses the run
// before the replay, touching nothing, and names each earlier file it
// keeps, the name it belongs to, and the one command that puts them back
// and removes the journal: that command, run by a shell, does, and the
// next run writes its document.
TEST(SvgplayDelivery, ARefusedJournalSaysWhatItKeepsAndHowToPutItBack) {
  const zoltest::TempFolder temp("svgplay-refused");
  const std::string f = temp.path();
  const std::string work = f + "/work", other = f + "/other";
  enum Kind { kVersion2, kVersion1, kForeignEntry, kLinkMoved };
  struct Row {
    const char* what;
    Kind kind;
    std::string said;  // why it is refused
  };
  const Row rows[] = {
      {"an older build's journal", kVersion2, "it is a journal of an older format (version 2), which this build does "
                                              "not act on"},
      {"a journal of the first format", kVersion1, "it is a journal of an older format (version 1), which this build "
                                                   "does not act on"},
      {"an entry no run writes", kForeignEntry, "its entry 3 names notes.txt, which is no image name of out.svg"},
      {"an image link moved since", kLinkMoved, "its entry 2 names " + other + "/pic.png, where " + work +
                                                    "/out_2.png does not lead (any longer)"},
  };
  const std::string out = work + "/out.svg", journal = out + ".zoljournal";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(work);
    fs::remove_all(other);
    fs::create_directories(work);
    fs::create_directories(other);
    write_picture(work + "/pic.png", 0x50);
    zoltest::write_file(work + "/x.play", with_images("refused", 2));
    // A run killed after both its images took their places: the earlier
    // ones kept beside them (the second where a link of the user's led).
    const bool linked = row.kind == kLinkMoved;
    const std::string second_folder = linked ? other : work, second_leaf = linked ? "pic.png" : "out_2.png";
    if (linked) fs::create_symlink("../other/pic.png", work + "/out_2.png");
    zoltest::write_file(out, "earlier document");
    std::vector<std::pair<std::string, std::string>> kept;  // {kept as, belongs to}
    const bool older = row.kind == kVersion1 || row.kind == kVersion2;
    for (const auto& [folder, leaf] : {std::make_pair(work, std::string("out_1.png")), std::make_pair(second_folder, second_leaf)}) {
      const std::string as = older ? leaf + ".zolkept-4242-0123456789abcdef-fedcba9876543210" : kept_name(leaf);
      zoltest::write_file(folder + "/" + as, "earlier " + leaf);
      zoltest::write_file(folder + "/" + leaf, "new " + leaf);
      kept.emplace_back(folder + "/" + as, folder + "/" + leaf);
    }
    std::string seconds;  // the second names a journal of this build gives its new files
    if (older) {
      const int version = row.kind == kVersion1 ? 1 : 2;
      const auto named = [&](const std::string& name) { return version == 1 ? work + "/" + name : name; };
      zoltest::write_file(
          journal, older_journal_text(version, 'P',
                                      {{"F", named("out_1.png"), named(fs::path(kept[0].first).filename()), "1", "2", "3", "4"},
                                       {"F", named("out_2.png"), named(fs::path(kept[1].first).filename()), "1", "2", "3", "4"},
                                       {"D", named("out.svg"), "", "0", "0", "5", "6"}}));
    } else {
      std::vector<std::vector<std::string>> entries;
      for (size_t k = 0; k < kept.size(); ++k) {
        const std::string leaf = fs::path(kept[k].second).filename();
        const std::string second = second_name(leaf);
        fs::create_hard_link(kept[k].second, fs::path(kept[k].second).parent_path() / second);
        seconds += " '" + (fs::path(kept[k].second).parent_path() / second).string() + "'";
        entries.push_back({"F", k == 1 && linked ? "../other" : "", leaf, k == 0 ? "out_1.png" : "out_2.png",
                           fs::path(kept[k].first).filename(), second, "0", "0"});
      }
      if (row.kind == kForeignEntry) entries.push_back({"F", "", "notes.txt", "notes.txt", "", "", "0", "0"});
      entries.push_back({"D", "", "out.svg", "out.svg", "", second_name("out.svg"), "0", "0"});
      zoltest::write_file(journal, journal_text('P', "out.svg", entries));
      // The user points the link elsewhere since.
      if (linked) {
        fs::remove(work + "/out_2.png");
        fs::create_symlink("../other/else.png", work + "/out_2.png");
      }
    }
    const std::string before = zoltest::read_file(journal);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "out.svg", "--trace"}, work);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string command = "mv -f -- '" + kept[0].first + "' '" + kept[0].second + "' && mv -f -- '" +
                                kept[1].first + "' '" + kept[1].second + "' && rm -f --" + seconds + " '" + journal + "'";
    EXPECT_TRUE(holds_line(run.err, "host: cannot settle " + journal + ": " + row.said +
                                        "; only a journal of this destination's own files, whose set can be put back "
                                        "whole, is acted on, and it is left as it is: it keeps the earlier " +
                                        kept[0].second + " (as " + fs::path(kept[0].first).filename().string() +
                                        ") and " + kept[1].second + " (as " +
                                        fs::path(kept[1].first).filename().string() +
                                        "): to put them back and remove the journal: " + command))
        << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
    EXPECT_EQ(zoltest::read_file(journal), before);
    for (const auto& [as, name] : kept) EXPECT_EQ(zoltest::read_file(name), "new " + fs::path(name).filename().string());
    // The command offered puts the earlier files back.
    const std::string offered = offered_command(run.err, "to put them back and remove the journal: ");
    EXPECT_EQ(zoltest::run_program("sh", {"-c", offered}).status, 0) << offered;
    for (const auto& [as, name] : kept) {
      EXPECT_EQ(zoltest::read_file(name), "earlier " + fs::path(name).filename().string());
      EXPECT_FALSE(fs::exists(as));
    }
    EXPECT_FALSE(fs::exists(journal));
    const zoltest::ProgramRun next = svgtest::run_svgplay({"x.play", "-o", "out.svg"}, work);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_SVG_SOUND(zoltest::read_file(out));
  }
}

// A journal planted at the destination's journal name by a process of the
// runner's own user, naming the earlier set's document and six images as
// its new files with the identities they have now (claimed as placed, as
// committed, as an older build's): no run made those files, so the settle
// removes none of them, and a run that then fails in its replay leaves
// the earlier set as it was, byte for byte.
TEST(SvgplayDelivery, APlantedJournalNamingTheEarlierSetRemovesNothing) {
  constexpr int kImages = 6;
  const zoltest::TempFolder temp("svgplay-planted-set");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/x.play", with_images("earlier", kImages));
  zoltest::write_file(f + "/fails.play", "open width=100 height=100\npage\nimage p file=pic.png\nbegin-image p\n"
                                         "font f size=2147483647\nend-page\nclose\n");
  const std::string out = f + "/out.svg", journal = out + ".zoljournal";
  ASSERT_EQ(svgtest::run_svgplay({"x.play", "-o", "out.svg"}, f).status, 0);
  std::vector<std::string> set = {out};
  for (int k = 1; k <= kImages; ++k) set.push_back(f + "/out_" + std::to_string(k) + ".png");
  std::vector<std::string> before;
  for (const std::string& file : set) before.push_back(state_of(file));
  enum Kind { kPlaced, kCommitted, kDocumentClaimed, kOlder };
  const struct {
    const char* what;
    Kind kind;
  } rows[] = {{"the images claimed as placed", kPlaced},
              {"the set claimed as committed", kCommitted},
              {"the document claimed as placed", kDocumentClaimed},
              {"an older build's journal", kOlder}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::vector<std::string>> entries;
    for (int k = 1; k <= kImages; ++k) {
      const std::string name = "out_" + std::to_string(k) + ".png";
      const std::vector<std::string> id = identity_of(f + "/" + name);
      if (row.kind == kOlder)
        entries.push_back({"F", name, "", "0", "0", id[0], id[1]});
      else
        entries.push_back({"F", "", name, name, "", "", id[0], id[1]});
    }
    const std::vector<std::string> id = identity_of(out);
    if (row.kind == kOlder)
      entries.push_back({"D", "out.svg", "", "0", "0", id[0], id[1]});
    else if (row.kind == kDocumentClaimed)
      entries.push_back({"D", "", "out.svg", "out.svg", "", "", id[0], id[1]});
    zoltest::write_file(journal, row.kind == kOlder ? older_journal_text(2, 'P', entries)
                                                    : journal_text(row.kind == kCommitted ? 'C' : 'P', "out.svg", entries));
    const zoltest::ProgramRun run = svgtest::run_svgplay({"fails.play", "-o", "out.svg"}, f);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("removed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("back in place"), std::string::npos) << run.err;
    for (size_t k = 0; k < set.size(); ++k) EXPECT_EQ(state_of(set[k]), before[k]) << set[k];
    EXPECT_EQ(fs::exists(journal), row.kind == kOlder);
    fs::remove(journal);
    EXPECT_EQ(leftovers(f, {"pic.png", "x.play", "fails.play", "out.svg", "out_1.png", "out_2.png", "out_3.png",
                            "out_4.png", "out_5.png", "out_6.png"})
                  .files,
              0);
  }
}

// A settle that puts back or removes files says so, naming them: a run
// killed before its commit has the earlier images put back and its own
// new image removed; one killed after it, the earlier images it kept
// removed.
TEST(SvgplayDelivery, ASettleSaysWhatItPutBackAndRemoved) {
  const zoltest::TempFolder temp("svgplay-settle-said");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/two.play", with_images("earlier", 2));
  zoltest::write_file(f + "/three.play", with_images("new", 3));
  const std::string out = f + "/out.svg";
  const std::string images[] = {f + "/out_1.png", f + "/out_2.png", f + "/out_3.png"};
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "killed after the commit" : "killed before the commit");
    for (const std::string& image : images) fs::remove(image);
    ASSERT_EQ(svgtest::run_svgplay({"two.play", "-o", "out.svg"}, f).status, 0);
    const std::string earlier = zoltest::read_file(out);
    const int killed = in_child([&] {
      zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
        if (step == (committed ? zolhost::PlacingStep::kSettle : zolhost::PlacingStep::kDocument)) ::raise(SIGKILL);
      });
      return play_here(f + "/three.play", out, f + "/run.out", f + "/run.err");
    });
    ASSERT_EQ(killed, 128 + SIGKILL);
    const zoltest::ProgramRun next = svgtest::run_svgplay({"two.play", "-o", "out.svg"}, f);
    EXPECT_EQ(next.status, 0) << next.err;
    const std::string run = "svgplay: a run writing " + out + " was stopped ";
    EXPECT_TRUE(holds_line(next.err, committed ? run + "once its document had taken its place: its set is completed, "
                                                       "and the earlier " + images[0] + " and " + images[1] +
                                                       ", kept while it was placed, are removed"
                                               : run + "while it placed its files: its set is put back, the earlier " +
                                                     images[0] + " and " + images[1] + " back in place, and " +
                                                     images[2] + ", which it wrote, removed"))
        << next.err;
    EXPECT_EQ(zoltest::read_file(out), earlier);
    // The new image of a set put back goes; of one completed, it stays.
    EXPECT_EQ(fs::exists(images[2]), committed);
  }
}

// SIGINT, SIGTERM or SIGHUP that comes while a run holds its destination's
// lock and places its set (before an image, before the document, once it
// is committed) waits for the placing: the run says the document and its
// images were written, that it was stopped after that, and ends by the
// signal, the new set whole in place.
TEST(SvgplayDelivery, AStopInsideTheLockSaysTheSetWasWritten) {
  const zoltest::TempFolder temp("svgplay-stop-inside");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/x.play", with_images("stopped", 2));
  const std::string out = f + "/out.svg";
  const struct {
    int signal;
    const char* name;
  } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& sig : signals) {
    for (const zolhost::PlacingStep at :
         {zolhost::PlacingStep::kPlace, zolhost::PlacingStep::kDocument, zolhost::PlacingStep::kSettle}) {
      SCOPED_TRACE(std::string(sig.name) + " at step " + std::to_string(static_cast<int>(at)));
      for (const std::string name : {"out.svg", "out_1.png", "out_2.png"}) zoltest::write_file(f + "/" + name, "earlier");
      const int status = in_child([&] {
        struct sigaction action {};
        action.sa_handler = zolhost::request_delivery_stop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(sig.signal, &action, nullptr);
        zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
          if (step == at) ::raise(sig.signal);
        });
        return play_here(f + "/x.play", out, f + "/run.out", f + "/run.err");
      });
      const std::string said = zoltest::read_file(f + "/run.out"), err = zoltest::read_file(f + "/run.err");
      EXPECT_EQ(status, 128 + sig.signal) << err;
      for (const std::string name : {"out.svg (", "out_1.png (", "out_2.png ("})
        EXPECT_NE(said.find("svgplay: wrote " + f + "/" + name), std::string::npos) << said;
      EXPECT_TRUE(holds_line(err, std::string("svgplay: stopped by ") + sig.name + " after the files above were written"))
          << err;
      EXPECT_SVG_SOUND(zoltest::read_file(out));
      for (const std::string name : {"out_1.png", "out_2.png"})
        EXPECT_EQ(zoltest::read_file(f + "/" + name).substr(1, 3), "PNG");
      EXPECT_EQ(leftovers(f, {"pic.png", "x.play", "out.svg", "out_1.png", "out_2.png", "run.out", "run.err"}).files, 0);
    }
  }
}

// In a sticky folder others may write, a link at a folder's name on the
// way to the destination that belongs to another user (neither the
// runner nor the folder's owner) is refused before the replay, the link
// named, and the folder it points to is left as it is.
TEST(SvgplayDelivery, AnotherUsersFolderLinkOnTheWayIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user is made as root";
  const zoltest::TempFolder temp("svgplay-folder-link");
  const std::string f = temp.path();
  const std::string share = f + "/share", theirs = f + "/their-choice";
  fs::create_directory(share);
  fs::create_directory(theirs);
  ASSERT_EQ(::chmod(share.c_str(), 01777), 0);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/x.play", with_images("link", 1));
  zoltest::write_file(theirs + "/out.svg", "the runner's document");
  zoltest::write_file(theirs + "/out_1.png", "the runner's image");
  const std::string link = share + "/reports";
  fs::create_directory_symlink(theirs, link);
  ASSERT_EQ(::lchown(link.c_str(), 54321, 54321), 0);
  const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "share/reports/out.svg", "--trace"}, f);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(holds_line(run.err, "svgplay: cannot write the document to " + link + "/out.svg: the symbolic link " +
                                       link + " on its way that belongs to another user in a sticky folder others "
                                       "may write (such a link is followed only when it is this user's or the "
                                       "folder owner's)"))
      << run.err;
  EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
  EXPECT_EQ(zoltest::read_file(theirs + "/out.svg"), "the runner's document");
  EXPECT_EQ(zoltest::read_file(theirs + "/out_1.png"), "the runner's image");
  EXPECT_EQ(zoltest::names_in(theirs), (std::vector<std::string>{"out.svg", "out_1.png"}));
  // The runner's own link there is followed.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  const zoltest::ProgramRun own = svgtest::run_svgplay({"x.play", "-o", "share/reports/out.svg"}, f);
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_SVG_SOUND(zoltest::read_file(theirs + "/out.svg"));
}

// A document may register more image files than the host keeps records of:
// every one is placed and said, on standard output as in a file.
TEST(SvgplayDelivery, EveryImageIsPlacedHoweverManyADocumentHas) {
  const zoltest::TempFolder temp("svgplay-many-images");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  const int images = 2 * static_cast<int>(zolhost::kRecordsKept) + 10;
  zoltest::write_file(f + "/many.play", with_images("many", images));
  for (const std::string output : {"-", "many.svg"}) {
    SCOPED_TRACE(output);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"many.play", "-o", output}, f);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string document = output == "-" ? run.out : zoltest::read_file(f + "/" + output);
    EXPECT_SVG_SOUND(document);
    const std::string said = run.out + run.err;
    int placed = 0, told = 0;
    for (int k = 1; k <= images; ++k) {
      const std::string name = f + "/many_" + std::to_string(k) + ".png";
      placed += fs::is_regular_file(name) ? 1 : 0;
      told += said.find("svgplay: wrote " + name + " (") != std::string::npos ? 1 : 0;
      fs::remove(name);
    }
    EXPECT_EQ(placed, images);
    EXPECT_EQ(told, images);
  }
}

}  // namespace
