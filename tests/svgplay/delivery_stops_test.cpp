// How svgplay's delivery meets kills and stops: runs killed at any moment
// while they place a set leave one whole set; a run that waits on another's
// lock, or is stopped while it replays, says so and leaves nothing; a
// signal ignored on entry stays ignored and a stop is always said; a stop
// inside the lock waits for the set and says it was written; a stop ends a
// run whose output is a FIFO or a pipe no one empties.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "destination_support.h"
#include "host_set_delivery.h"
#include "player.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"
#include "text_count.h"

namespace {

namespace fs = std::filesystem;
using namespace svgtest;
using zoltest::in_child;
using zoltest::wait_for;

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
  // The close it stopped is said as the stop, not as a failure of its own.
  EXPECT_EQ(err.find("answered"), std::string::npos) << err;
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
// handlers, before the script is read). The script comes on standard
// input, written only after the signal: the run cannot end before it.
TEST(SvgplayDelivery, ASignalIgnoredOnEntryStaysIgnoredAndAStopIsAlwaysSaid) {
  const zoltest::TempFolder temp("svgplay-ignored-signals");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  const std::string script = svgtest::document(2000);
  const std::string program = zoltest::built("svgplay");
  const struct {
    int signal;
    const char* name;
  } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}};
  for (const auto& sig : signals) {
    for (const bool ignore : {false, true}) {
      SCOPED_TRACE(std::string(sig.name) + (ignore ? " ignored on entry" : " at its default"));
      fs::remove(f + "/out.svg");
      int input[2];
      ASSERT_EQ(::pipe(input), 0);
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
        if (out < 0 || err < 0 || ::dup2(input[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(f.c_str()) != 0 || ::setenv("TMPDIR", f.c_str(), 1) != 0)
          ::_exit(126);
        ::close(input[1]);
        ::execl(program.c_str(), program.c_str(), "-", "-o", "out.svg", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::close(input[0]);
      // The whole script, then the end of standard input.
      const auto type_script = [&] {
        for (size_t at = 0; at < script.size();) {
          const ssize_t n = ::write(input[1], script.data() + at, script.size() - at);
          if (n < 0 && errno == EINTR) continue;
          ASSERT_GT(n, 0) << std::strerror(errno);
          at += static_cast<size_t>(n);
        }
        ::close(input[1]);
        input[1] = -1;
      };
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
        type_script();
        EXPECT_EQ(wait_for(pid), 0);
        continue;
      }
      ASSERT_EQ(::kill(pid, sig.signal), 0);
      if (ignore) type_script();
      const int status = wait_for(pid);
      if (input[1] >= 0) ::close(input[1]);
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

// The exit status of the child `pid` once it has ended, or 128 and its
// signal; -1 when it has not ended within `seconds` (it is then killed).
int ended_within(pid_t pid, int seconds) {
  for (int wait = 0; wait < seconds * 100; ++wait) {
    int how = 0;
    if (::waitpid(pid, &how, WNOHANG) == pid) return WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  (void)wait_for(pid);
  return -1;
}

// The bytes waiting in the pipe or FIFO read at `fd`.
int waiting_bytes(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// SIGINT, SIGTERM and SIGHUP end a run at any moment of its output's
// writing: its output a FIFO no one opens (the run waiting for a reader),
// a FIFO whose reader holds it open but reads nothing, or (-o -) a pipe no
// one empties (the run waiting for room). The run ends by the signal,
// says the document was not written (once, the host's line not said again
// as an error), leaves no image and nothing in TMPDIR, and writes nothing
// after the stop: the FIFO no one opened gets no byte, and a pipe holds
// just what the run says it copied.
TEST(SvgplayDelivery, AStopEndsARunWhoseOutputNoOneReads) {
  enum Reader { kNoReader, kIdleReader, kUnreadPipe };
  const struct {
    int signal;
    const char* name;
  } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& sig : signals) {
    for (const Reader reader : {kNoReader, kIdleReader, kUnreadPipe}) {
      SCOPED_TRACE(std::string(sig.name) + (reader == kNoReader     ? ", a FIFO no one opens"
                                            : reader == kIdleReader ? ", a FIFO whose reader reads nothing"
                                                                    : ", standard output a pipe no one empties"));
      const zoltest::TempFolder temp("svgplay-unread-output");
      const std::string f = temp.path();
      const std::string tmp = f + "/tmp";
      fs::create_directory(tmp);
      write_picture(f + "/pic.png", 0x30);
      zoltest::write_file(f + "/big.play", svgtest::document(20000));  // far more than a pipe holds
      const std::string fifo = f + "/out.svg";
      int read_end = -1;
      pid_t pid = -1;
      if (reader == kUnreadPipe) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        pid = start_svgplay(f, tmp, {"big.play", "-o", "-", "--trace"}, "", "run.err", ends[1]);
        ::close(ends[1]);
        read_end = ends[0];
      } else {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // A reader that opens without waiting for a writer, and never reads.
        if (reader == kIdleReader) read_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        pid = start_svgplay(f, tmp, {"big.play", "-o", "out.svg", "--trace"}, "run.out", "run.err");
      }
      ASSERT_GT(pid, 0);
      // Once the replay has reached the close (the call before it traced),
      // and with a reader, once the output holds what it can take.
      bool reached = false;
      for (int wait = 0; wait < 1200 && !reached; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reached = zoltest::read_file(f + "/run.err").find(": end-page -> ") != std::string::npos &&
                  (read_end < 0 || waiting_bytes(read_end) > 0);
      }
      EXPECT_TRUE(reached) << zoltest::read_file(f + "/run.err");
      ASSERT_EQ(::kill(pid, sig.signal), 0);
      const int status = ended_within(pid, 20);
      const std::string err = zoltest::read_file(f + "/run.err");
      EXPECT_EQ(status, 128 + sig.signal) << "-1: still running 20 s after the stop\n" << err;
      const std::string stopped = std::string("svgplay: stopped by ") + sig.name;
      const std::string stop = "a stop was asked for (signal " + std::to_string(sig.signal) + ")";
      if (reader == kUnreadPipe) {
        // What the pipe holds is what the run says it copied.
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = ::read(read_end, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
        EXPECT_TRUE(holds_line(err, stopped + ": the document was not written whole (standard output has its first " +
                                        std::to_string(got.size()) + " bytes)"))
            << err;
        EXPECT_EQ(got.substr(0, 4), "<svg");
      } else {
        EXPECT_TRUE(holds_line(err, stopped + ": the document was not written")) << err;
        EXPECT_TRUE(holds_line(err, "host: cannot write " + fifo + ": " + stop +
                                        (reader == kNoReader ? " while it waited for a reader: nothing was written to it"
                                                             : " before it was written whole")))
            << err;
        EXPECT_EQ(zoltest::read_file(f + "/run.out").find("svgplay: wrote"), std::string::npos);
        if (reader == kNoReader) {
          // A reader that comes now finds no writer, and nothing written.
          read_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          ASSERT_GE(read_end, 0);
          char byte;
          EXPECT_EQ(::read(read_end, &byte, 1), 0);
        }
      }
      if (read_end >= 0) ::close(read_end);
      EXPECT_EQ(err.find("host: ERROR:"), std::string::npos) << "said twice:\n" << err;
      EXPECT_EQ(err.find("answered"), std::string::npos) << err;
      EXPECT_EQ(leftovers(f, {"tmp", "pic.png", "big.play", "out.svg", "run.out", "run.err"}).files, 0);
      EXPECT_EQ(leftovers(tmp).files, 0);
    }
  }
}

}  // namespace
