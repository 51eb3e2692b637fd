// The delivery of a set of files (a document and its images) to their
// places: one writer at a time, only a lock file of the user's own taken, a
// writer that waits says so once and gives up when a stop is asked for, a
// placing killed at any step rolled back or completed by the next holder
// byte for byte, a put-back that fails keeps the earlier file and says
// where, and what a live process holds stays, in any PID namespace, while
// what ended processes left goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "disk_fixture.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "processes.h"

namespace zoltest {
namespace {

namespace fs = std::filesystem;

// A file written beside `path` with `content` and sealed, ready to be
// placed; `unnamed`: an unnamed file where the file system has them.
zolhost::DiskWrite prepared(const std::string& path, const std::string& content, bool unnamed) {
  zolhost::DiskWrite w;
  EXPECT_TRUE(zolhost::begin_disk_write(path, unnamed, &w)) << path << ": " << std::strerror(errno);
  EXPECT_EQ(::write(w.fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  EXPECT_TRUE(zolhost::seal_disk_write(&w));
  return w;
}

// Runs `body` in a child process (in a PID namespace of its own when
// `own_namespace`), which holds whatever `body` made until end() lets it
// go. start() answers false where a PID namespace cannot be made.
class OtherProcess {
 public:
  ~OtherProcess() { end(); }
  bool start(const std::function<void()>& body, bool own_namespace = false) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      if (own_namespace) {
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(77);
        const pid_t inner = ::fork();
        if (inner != 0) {
          int status = 0;
          ::waitpid(inner, &status, 0);
          ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
      }
      body();
      char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      (void)::read(go[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) end();
    return started;
  }
  // Lets the process end, and waits for it.
  void end() {
    if (pid_ <= 0) return;
    ::close(go_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

// The problems a delivery noted, as the host shows them.
std::vector<std::string> shown(const std::vector<zolhost::DeliveryNote>& notes) {
  std::vector<std::string> lines;
  for (const auto& n : notes) lines.push_back("cannot " + std::string(n.what) + " " + n.path + ": " + n.reason);
  return lines;
}

class SetDelivery : public DiskWrites {
 protected:
  void TearDown() override {
    zolhost::set_placing_observer(nullptr);
    zolhost::request_delivery_stop(0);
  }
};

// A destination is held by one writer at a time, the others waiting; its
// lock file goes with its holder, and one that a killed holder left goes
// with the next write of that destination.
TEST_F(SetDelivery, ADestinationIsHeldByOneWriterAtATime) {
  const std::string doc = dir_ + "/doc.svg";
  zolhost::DestinationLock first;
  ASSERT_TRUE(zolhost::lock_destination(doc, &first));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"doc.svg.zollock"}));
  std::atomic<bool> taken{false};
  std::thread second([&] {
    zolhost::DestinationLock lock;
    EXPECT_TRUE(zolhost::lock_destination(doc, &lock));
    taken = true;
    zolhost::unlock_destination(&lock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken);
  zolhost::unlock_destination(&first);
  second.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
  write_file(dir_ + "/doc.svg.zollock", "");
  EXPECT_EQ(write_destination(doc, "document"), 0);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"doc.svg"}));
}

// Only a lock file this host makes (an empty regular file of the user's
// own) is taken, stale or not; anything else at that name is left as it is
// and the delivery refused, the lock file named: the earlier document
// stays.
TEST_F(SetDelivery, OnlyAnEmptyLockFileOfTheUsersOwnIsTaken) {
  enum Entry { kNothing, kOwnEmpty, kNotEmpty, kOtherUsers, kFifo, kDevice, kLink, kFolder };
  struct Case {
    const char* what;
    Entry entry;
    const char* refused_as;  // "" : taken
  };
  const Case cases[] = {
      {"nothing", kNothing, ""},
      {"an empty file of the user's own (a killed holder's)", kOwnEmpty, ""},
      {"a file that is not empty", kNotEmpty, "a file that is not empty"},
      {"another user's empty file", kOtherUsers, "a file of another user"},
      {"a FIFO", kFifo, "a FIFO"},
      {"a device", kDevice, "a device"},
      {"a symbolic link to an empty file", kLink, "a symbolic link"},
      {"a folder", kFolder, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string doc = dir_ + "/doc.svg";
    const std::string lock = doc + ".zollock";
    write_file(doc, "earlier document");
    switch (c.entry) {
      case kNothing: break;
      case kOwnEmpty: write_file(lock, ""); break;
      case kNotEmpty: write_file(lock, "a list of things to keep"); break;
      case kOtherUsers:
        write_file(lock, "");
        if (::geteuid() != 0 || ::chown(lock.c_str(), 4903, 4903) != 0) {
          std::printf("another user's file is made as root: the case is skipped\n");
          continue;
        }
        break;
      case kFifo: ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); break;
      case kDevice:
        if (!make_device(lock, 1, 3)) {
          std::printf("mknod is not permitted here: the case is skipped\n");
          continue;
        }
        break;
      case kLink:
        write_file(dir_ + "/empty", "");
        fs::create_symlink("empty", lock);
        break;
      case kFolder: fs::create_directories(lock + "/inside"); break;
    }
    const std::string kind_before = kind_of(lock);
    const int32_t status = write_destination(doc, "new document");
    if (*c.refused_as == '\0') {
      EXPECT_EQ(status, 0) << last_problem();
      EXPECT_EQ(read_file(doc), "new document");
      EXPECT_EQ(kind_of(lock), "absent");
      continue;
    }
    EXPECT_EQ(status, zolhost::kFileIo);
    EXPECT_EQ(last_problem(), "cannot lock " + lock + ": it is " + c.refused_as +
                                  "; only an empty file of this user's is taken for a lock (left as it is)");
    EXPECT_EQ(read_file(doc), "earlier document");
    EXPECT_EQ(kind_of(lock), kind_before);
    if (c.entry == kNotEmpty) {
      EXPECT_EQ(read_file(lock), "a list of things to keep");
    }
    std::vector<std::string> names = {"doc.svg", "doc.svg.zollock"};
    if (c.entry == kLink) names.insert(names.begin() + 1, "empty");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names_in(dir_), names);
  }
}

// A writer that finds the lock held waits, says so once (with the target
// and the lock file) after a second, and gives up when a stop is asked for
// (as svgplay asks on SIGINT), leaving the holder's lock as it is.
TEST_F(SetDelivery, AWriterThatWaitsSaysSoOnceAndGivesUpWhenStopped) {
  const std::string doc = dir_ + "/doc.svg";
  zolhost::DestinationLock held;
  ASSERT_TRUE(zolhost::lock_destination(doc, &held));
  std::atomic<int> notices{0};
  std::atomic<bool> done{false};
  std::string said;
  bool locked = true;
  int error = 0;
  std::vector<zolhost::DeliveryNote> notes;
  std::thread waiter([&] {
    zolhost::set_lock_wait_notice([&](const std::string& target, const std::string& lock) {
      said = target + " " + lock;
      ++notices;
    });
    zolhost::DestinationLock lock;
    locked = zolhost::lock_destination(doc, &lock, &notes);
    error = errno;
    zolhost::set_lock_wait_notice(nullptr);
    done = true;
  });
  while (notices == 0 && !done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a second notice would come meanwhile
  EXPECT_FALSE(done);
  zolhost::request_delivery_stop(SIGINT);
  waiter.join();
  EXPECT_FALSE(locked);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(said, doc + " " + doc + ".zollock");
  EXPECT_EQ(shown(notes), (std::vector<std::string>{"cannot lock " + doc +
                                                    ".zollock: a stop was asked for (signal 2) while another run "
                                                    "held it"}));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"doc.svg.zollock"}));
  zolhost::unlock_destination(&held);
}

// A set killed at each step of its placing (before its journal, before each
// image, before the document, before the kept copies go), with or without
// a document, its files unnamed or named: the next holder of the lock rolls
// back a set not committed (the earlier files back byte for byte, the new
// image gone) and completes one committed (the document in place, or the
// journal marked); once a process has written in the folder nothing else is
// left there.
TEST_F(SetDelivery, AKillAtAnyStepOfAPlacingIsSettledByTheNextHolder) {
  for (const bool with_document : {true, false}) {
    for (const bool unnamed : {true, false}) {
      for (int kill_at = 1;; ++kill_at) {
        SCOPED_TRACE(std::string(with_document ? "with" : "without") + " a document, " +
                     (unnamed ? "unnamed" : "named") + " files, killed at step " + std::to_string(kill_at));
        const std::string folder = dir_ + "/" + std::to_string(with_document) + std::to_string(unnamed) + "-" +
                                   std::to_string(kill_at);
        fs::create_directories(folder);
        const std::string doc = folder + "/doc.svg";
        write_file(doc, "earlier document");
        write_file(folder + "/doc_1.png", "earlier image 1");
        const int status = in_child([&] {
          int steps = 0;
          zolhost::set_placing_observer([&](zolhost::PlacingStep, const std::string&) {
            if (++steps == kill_at) ::raise(SIGKILL);
          });
          std::vector<zolhost::DiskWrite> files = {prepared(folder + "/doc_1.png", "new image 1", unnamed),
                                                   prepared(folder + "/doc_2.png", "new image 2", unnamed)};
          zolhost::DiskWrite document = prepared(doc, "new document", unnamed);
          std::vector<zolhost::DeliveryNote> notes;
          const int placed = zolhost::deliver_set(doc, &files, with_document ? &document : nullptr, &notes);
          if (!with_document) zolhost::abandon_disk_write(&document);
          return placed == 0 ? 0 : 1;
        });
        if (status == 0) {
          EXPECT_GT(kill_at, 4);  // every step was reached
          break;
        }
        ASSERT_EQ(status, 128 + SIGKILL);
        // The next holder settles first, then writes in the folder (each in a
        // process of its own: a process reclaims a folder once).
        EXPECT_EQ(in_child([&] {
                    std::vector<zolhost::DeliveryNote> notes;
                    return zolhost::recover_destination(doc, &notes) && notes.empty() ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(in_child([&] {
                    zolhost::reclaim_folder(folder);
                    return 0;
                  }),
                  0);
        const bool committed = with_document ? read_file(doc) == "new document" : fs::exists(folder + "/doc_2.png");
        if (committed) {
          EXPECT_EQ(read_file(doc), with_document ? "new document" : "earlier document");
          EXPECT_EQ(read_file(folder + "/doc_1.png"), "new image 1");
          EXPECT_EQ(read_file(folder + "/doc_2.png"), "new image 2");
          EXPECT_EQ(names_in(folder), (std::vector<std::string>{"doc.svg", "doc_1.png", "doc_2.png"}));
        } else {
          EXPECT_EQ(read_file(doc), "earlier document");
          EXPECT_EQ(read_file(folder + "/doc_1.png"), "earlier image 1");
          EXPECT_EQ(names_in(folder), (std::vector<std::string>{"doc.svg", "doc_1.png"}));
        }
      }
    }
  }
}

// SIGINT, SIGTERM or SIGHUP that comes while a set is placed (at their
// default, ending the process) waits for the placing to end: the process
// ends by it with the whole set in place and nothing else left.
TEST_F(SetDelivery, AStopSignalWhilePlacingWaitsForThePlacingToEnd) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string folder = dir_ + "/" + std::to_string(signal);
    fs::create_directories(folder);
    const std::string doc = folder + "/doc.svg";
    write_file(doc, "earlier document");
    write_file(folder + "/doc_1.png", "earlier image 1");
    const int status = in_child([&] {
      zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
        if (step == zolhost::PlacingStep::kPlace) ::raise(signal);
      });
      std::vector<zolhost::DiskWrite> files = {prepared(folder + "/doc_1.png", "new image 1", true),
                                               prepared(folder + "/doc_2.png", "new image 2", true)};
      zolhost::DiskWrite document = prepared(doc, "new document", true);
      return zolhost::deliver_set(doc, &files, &document, nullptr) == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(read_file(doc), "new document");
    EXPECT_EQ(read_file(folder + "/doc_1.png"), "new image 1");
    EXPECT_EQ(read_file(folder + "/doc_2.png"), "new image 2");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"doc.svg", "doc_1.png", "doc_2.png"}));
  }
}

// The document cannot take its place (a folder took it meanwhile), and
// putting an image back fails too (a folder took the image's name): the
// earlier image stays under its kept name, byte for byte, and the problem
// says where; the images put back and the ones never placed are as they
// were.
TEST_F(SetDelivery, APutBackThatFailsKeepsTheEarlierFileAndSaysWhere) {
  const std::string doc = dir_ + "/doc.svg";
  write_file(doc, "earlier document");
  write_file(dir_ + "/doc_1.png", "earlier image 1");
  write_file(dir_ + "/doc_2.png", "earlier image 2");
  std::vector<zolhost::DiskWrite> files = {prepared(dir_ + "/doc_1.png", "new image 1", true),
                                           prepared(dir_ + "/doc_2.png", "new image 2", true)};
  zolhost::DiskWrite document = prepared(doc, "new document", true);
  zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string& path) {
    if (step == zolhost::PlacingStep::kDocument) {
      fs::remove(doc);
      fs::create_directories(doc + "/inside");
    }
    if (step == zolhost::PlacingStep::kPutBack && path == dir_ + "/doc_1.png") {
      fs::rename(path, dir_ + "/taken");
      fs::create_directories(path + "/inside");
    }
  });
  std::vector<zolhost::DeliveryNote> notes;
  EXPECT_EQ(zolhost::deliver_set(doc, &files, &document, &notes), EISDIR);
  std::string kept;
  for (const std::string& name : names_in(dir_))
    if (name.rfind("doc_1.png.zolkept-", 0) == 0) kept = dir_ + "/" + name;
  ASSERT_FALSE(kept.empty()) << "the earlier image is gone";
  EXPECT_EQ(read_file(kept), "earlier image 1");
  EXPECT_EQ(shown(notes), (std::vector<std::string>{"cannot restore " + dir_ +
                                                    "/doc_1.png: another file stands there now; its earlier file is "
                                                    "kept as " + kept}));
  EXPECT_EQ(read_file(dir_ + "/doc_2.png"), "earlier image 2");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"doc.svg", "doc_1.png", fs::path(kept).filename().string(),
                                                      "doc_2.png", "taken"}));
}

// Something planted at the name an earlier image is to be kept under (the
// names are unforeseeable, so a neighbour who reads the journal): the set
// takes another name, written into the journal first, and is placed; the
// planted file is left as it is.
TEST_F(SetDelivery, APlantedKeptNameDoesNotFailTheSet) {
  const std::string doc = dir_ + "/doc.svg";
  write_file(doc, "earlier document");
  write_file(dir_ + "/doc_1.png", "earlier image 1");
  std::vector<zolhost::DiskWrite> files = {prepared(dir_ + "/doc_1.png", "new image 1", true)};
  zolhost::DiskWrite document = prepared(doc, "new document", true);
  std::string planted;
  zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
    if (step != zolhost::PlacingStep::kPlace) return;
    const std::string journal = read_file(doc + ".zoljournal");
    const size_t at = journal.find("doc_1.png.zolkept-");
    ASSERT_NE(at, std::string::npos);
    planted = journal.substr(at, journal.find('\0', at) - at);
    write_file(dir_ + "/" + planted, "planted");
  });
  std::vector<zolhost::DeliveryNote> notes;
  EXPECT_EQ(zolhost::deliver_set(doc, &files, &document, &notes), 0);
  EXPECT_EQ(shown(notes), std::vector<std::string>{});
  EXPECT_EQ(read_file(doc), "new document");
  EXPECT_EQ(read_file(dir_ + "/doc_1.png"), "new image 1");
  ASSERT_FALSE(planted.empty());
  EXPECT_EQ(read_file(dir_ + "/" + planted), "planted");
  std::vector<std::string> names = {"doc.svg", "doc_1.png", planted};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names_in(dir_), names);
}

// What stands in a folder, for a comparison: each name, in order, with
// its bytes (a link with where it leads).
std::string listing(const std::string& folder) {
  std::string text;
  for (const std::string& name : names_in(folder)) {
    const std::string path = folder + "/" + name;
    text += name + (kind_of(path) == "link" ? " -> " + fs::read_symlink(path).string() : "=" + read_file(path)) + "\n";
  }
  return text;
}

// Places the set `make` prepares (its images, and its document, whose
// target is the destination) in a child process killed at the
// `kill_at`th step of its placing: the child's status, 128 + SIGKILL when
// the kill came, 0 when the placing ended first.
int place_until_killed(int kill_at,
                       const std::function<void(std::vector<zolhost::DiskWrite>*, zolhost::DiskWrite*)>& make) {
  return in_child([&] {
    int steps = 0;
    zolhost::set_placing_observer([&](zolhost::PlacingStep, const std::string&) {
      if (++steps == kill_at) ::raise(SIGKILL);
    });
    std::vector<zolhost::DiskWrite> files;
    zolhost::DiskWrite document;
    make(&files, &document);
    return zolhost::deliver_set(document.target, &files, &document, nullptr) == 0 ? 0 : 1;
  });
}

// The next holder of `target`'s lock settles it (in a process of its own,
// as a later run): whether it did without a problem.
bool settled_by_next_holder(const std::string& target) {
  return in_child([&] {
           std::vector<zolhost::DeliveryNote> notes;
           const bool settled = zolhost::recover_destination(target, &notes);
           for (const std::string& line : shown(notes)) std::printf("%s\n", line.c_str());
           return settled && notes.empty() ? 0 : 1;
         }) == 0;
}

// A set killed at each step of its placing, then its folder given other
// numbers before the next holder of the lock comes: copied as `cp -a`
// copies (new inode numbers, links kept), copied file by file (no links
// kept), or its file system mounted again (an overlay mounted afresh in a
// mount namespace of the test's own: a new device number). The next holder
// settles it there as it would have in place: the earlier set back byte
// for byte before the commit, the new set whole after it, nothing else
// left.
TEST_F(SetDelivery, AKilledSetIsSettledWhateverBecameOfItsFoldersNumbers) {
  enum Way { kCopied, kCopiedWithoutLinks, kMountedAgain };
  const struct {
    const char* what;
    Way way;
  } ways[] = {{"copied (cp -a)", kCopied},
              {"copied file by file", kCopiedWithoutLinks},
              {"its file system mounted again", kMountedAgain}};
  const std::string earlier = "doc.svg=earlier document\ndoc_1.png=earlier image 1\n";
  const std::string placed = "doc.svg=new document\ndoc_1.png=new image 1\ndoc_2.png=new image 2\n";
  // An earlier set in `folder`, a new one killed at step `kill_at`, the
  // folder moved (`moved` answers where to), the next holder there:
  // "STATUS SETTLED\n" and what stands there.
  const auto kill_move_settle = [&](const std::string& folder, int kill_at,
                                    const std::function<std::string(const std::string&)>& moved) {
    write_file(folder + "/doc.svg", "earlier document");
    write_file(folder + "/doc_1.png", "earlier image 1");
    const int status = place_until_killed(kill_at, [&](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* doc) {
      files->push_back(prepared(folder + "/doc_1.png", "new image 1", true));
      files->push_back(prepared(folder + "/doc_2.png", "new image 2", true));
      *doc = prepared(folder + "/doc.svg", "new document", true);
    });
    if (status == 0) return std::string("0");
    const std::string there = moved(folder);
    const bool settled = settled_by_next_holder(there + "/doc.svg");
    return std::to_string(status) + (settled ? " settled\n" : " not settled\n") + listing(there);
  };
  for (const auto& way : ways) {
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(std::string(way.what) + ", killed at step " + std::to_string(kill_at));
      const std::string base = dir_ + "/" + std::to_string(way.way) + "-" + std::to_string(kill_at);
      fs::create_directories(base + "/folder");
      std::string outcome;
      if (way.way == kCopied || way.way == kCopiedWithoutLinks) {
        outcome = kill_move_settle(base + "/folder", kill_at, [&](const std::string& folder) {
          const std::string copy = base + "/copy";
          if (way.way == kCopied)
            EXPECT_EQ(run_program("cp", {"-a", folder, copy}).status, 0);
          else
            fs::copy(folder, copy, fs::copy_options::recursive);
          fs::remove_all(folder);
          return copy;
        });
      } else {
        // In a mount namespace of its own: an overlay whose upper folder is
        // on a tmpfs, mounted, then mounted again once another tmpfs holds
        // the device number it had. The outcome is written outside.
        const std::string result = base + "/outcome";
        const std::string root = base + "/folder";
        const int status = in_child([&] {
          if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              ::mount("scratch", root.c_str(), "tmpfs", 0, nullptr) != 0)
            return 77;
          for (const char* name : {"lower", "upper", "work", "merged", "spare"}) fs::create_directory(root + "/" + name);
          const std::string options =
              "lowerdir=" + root + "/lower,upperdir=" + root + "/upper,workdir=" + root + "/work";
          const std::string merged = root + "/merged";
          if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) return 77;
          write_file(result, kill_move_settle(merged, kill_at, [&](const std::string& folder) {
                       struct stat before {}, after {};
                       const bool again = ::stat(folder.c_str(), &before) == 0 && ::umount(folder.c_str()) == 0 &&
                                          ::mount("spare", (root + "/spare").c_str(), "tmpfs", 0, nullptr) == 0 &&
                                          ::mount("overlay", folder.c_str(), "overlay", 0, options.c_str()) == 0 &&
                                          ::stat(folder.c_str(), &after) == 0 && after.st_dev != before.st_dev;
                       if (!again) ::_exit(78);
                       return folder;
                     }));
          return 0;
        });
        if (status == 77 || status == 78) {
          std::printf("an overlay cannot be mounted (again, with a new device number) here: the way is skipped\n");
          break;
        }
        ASSERT_EQ(status, 0);
        outcome = read_file(result);
      }
      if (outcome == "0") {
        EXPECT_GT(kill_at, 5);  // every step was reached
        break;
      }
      // The document's rename, at step 4, commits the set.
      const std::string killed = std::to_string(128 + SIGKILL) + " settled\n";
      EXPECT_EQ(outcome, killed + (kill_at > 4 ? placed : earlier));
    }
  }
}

// A set whose names lead elsewhere, killed at each step of its placing:
// the document's name a link to a file of another folder (the images
// beside the link, the lock and journal beside the document), an image's
// name a link to another folder, or to another name of its own folder.
// The next holder of the destination's lock puts the set back whole, or
// completes it: through every name, the earlier files or the new ones,
// and nothing else left in either folder.
TEST_F(SetDelivery, AKilledSetWhoseNamesAreLinksIsPutBackWhole) {
  enum Link { kDocument, kImageElsewhere, kImageRenamed };
  const struct {
    const char* what;
    Link link;
  } rows[] = {{"the document's name a link to another folder", kDocument},
              {"an image's name a link to another folder", kImageElsewhere},
              {"an image's name a link to another name of its folder", kImageRenamed}};
  for (const auto& row : rows) {
    // The earlier set, through its names: o.svg and o_1.png, o_2.png;
    // the new one adds o_3.png.
    const auto lay_out = [&](const std::string& root) {
      fs::create_directories(root + "/out");
      fs::create_directories(root + "/other");
      if (row.link == kDocument) {
        fs::create_symlink("../other/real.svg", root + "/out/o.svg");
        write_file(root + "/other/real.svg", "earlier document");
      } else {
        write_file(root + "/out/o.svg", "earlier document");
      }
      write_file(root + "/out/o_1.png", "earlier image 1");
      if (row.link == kImageElsewhere) {
        fs::create_symlink("../other/pic.png", root + "/out/o_2.png");
        write_file(root + "/other/pic.png", "earlier image 2");
      } else if (row.link == kImageRenamed) {
        fs::create_symlink("pic.png", root + "/out/o_2.png");
        write_file(root + "/out/pic.png", "earlier image 2");
      } else {
        write_file(root + "/out/o_2.png", "earlier image 2");
      }
    };
    const auto make = [](const std::string& root) {
      return [root](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* document) {
        for (int k = 1; k <= 3; ++k)
          files->push_back(prepared(root + "/out/o_" + std::to_string(k) + ".png", "new image " + std::to_string(k), true));
        *document = prepared(root + "/out/o.svg", "new document", true);
      };
    };
    const auto both = [](const std::string& root) {
      return "out:\n" + listing(root + "/out") + "other:\n" + listing(root + "/other");
    };
    // What stands before, and after a placing that ends.
    const std::string before_root = dir_ + "/" + std::to_string(row.link) + "-before";
    lay_out(before_root);
    const std::string earlier = both(before_root);
    ASSERT_EQ(place_until_killed(0, make(before_root)), 0);
    const std::string placed = both(before_root);
    ASSERT_EQ(read_file(before_root + "/out/o_2.png"), "new image 2");
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(std::string(row.what) + ", killed at step " + std::to_string(kill_at));
      const std::string root = dir_ + "/" + std::to_string(row.link) + "-" + std::to_string(kill_at);
      lay_out(root);
      const int status = place_until_killed(kill_at, make(root));
      if (status == 0) {
        EXPECT_GT(kill_at, 6);  // every step was reached
        break;
      }
      ASSERT_EQ(status, 128 + SIGKILL);
      const std::string target = row.link == kDocument ? root + "/other/real.svg" : root + "/out/o.svg";
      EXPECT_TRUE(settled_by_next_holder(target));
      // The document's rename, at step 5, commits the set.
      EXPECT_EQ(both(root), kill_at > 5 ? placed : earlier);
    }
  }
}

// Two destinations whose names agree in their first 244 bytes and differ
// after: each has a lock file and a journal of its own (their names cut
// and told apart by a hash of the whole name, within the system's limit),
// so that a run of one killed in its lock neither blocks the other nor is
// settled by it; its own next holder puts it back.
TEST_F(SetDelivery, LongNamesThatAgreeAtFirstKeepTheirLocksAndJournalsApart) {
  const std::string stem = std::string(244, 'n');
  const std::string a = dir_ + "/" + stem + "a.svg", b = dir_ + "/" + stem + "b.svg";
  const std::string lock_a = zolhost::lock_file_path(a), journal_a = zolhost::journal_path(a);
  EXPECT_NE(lock_a, zolhost::lock_file_path(b));
  EXPECT_NE(journal_a, zolhost::journal_path(b));
  for (const std::string& name : {lock_a, journal_a}) EXPECT_LE(fs::path(name).filename().string().size(), 255u);
  // One stem for both names of a destination.
  EXPECT_EQ(lock_a.substr(0, lock_a.size() - 8), journal_a.substr(0, journal_a.size() - 11));
  // A short name keeps its own.
  EXPECT_EQ(zolhost::journal_path(dir_ + "/doc.svg"), dir_ + "/doc.svg.zoljournal");

  const auto image = [](const std::string& document, int k) {
    return document.substr(0, document.size() - 4) + "_" + std::to_string(k) + ".png";
  };
  for (const std::string& document : {a, b}) {
    write_file(document, "earlier document");
    write_file(image(document, 1), "earlier image 1");
  }
  const std::string before = listing(dir_);
  // A run of the first, killed once its image took its place.
  ASSERT_EQ(place_until_killed(3, [&](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* document) {
              files->push_back(prepared(image(a, 1), "new image 1", true));
              *document = prepared(a, "new document", true);
            }),
            128 + SIGKILL);
  ASSERT_EQ(read_file(image(a, 1)), "new image 1");
  const std::string killed = listing(dir_);
  // The other is settled and written as if the first were not there.
  EXPECT_TRUE(settled_by_next_holder(b));
  EXPECT_EQ(listing(dir_), killed);
  ASSERT_EQ(place_until_killed(0, [&](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* document) {
              files->push_back(prepared(image(b, 1), "new image 1", true));
              *document = prepared(b, "new document", true);
            }),
            0);
  EXPECT_EQ(read_file(b), "new document");
  EXPECT_EQ(read_file(image(a, 1)), "new image 1");
  EXPECT_TRUE(fs::exists(journal_a));
  // The first's next holder puts its set back.
  EXPECT_TRUE(settled_by_next_holder(a));
  EXPECT_EQ(read_file(a), "earlier document");
  EXPECT_EQ(read_file(image(a, 1)), "earlier image 1");
  write_file(b, "earlier document");
  write_file(image(b, 1), "earlier image 1");
  EXPECT_EQ(listing(dir_), before);
}

// The names in `folder` that are not in `before`.
std::vector<std::string> added_names(const std::string& folder, const std::vector<std::string>& before) {
  std::vector<std::string> added;
  for (const std::string& name : names_in(folder))
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  return added;
}

// What ended processes left (a file beside a target, a temporary folder in
// TMPDIR) goes with the next write in that place, whatever process id its
// name carries: what decides is its lock. What a live process holds locked
// stays, and so do another user's file, names that merely look like the
// host's (the user's own files), and a name the host gave in another
// folder, moved here.
TEST_F(SetDelivery, WhatEndedProcessesLeftIsReclaimedAndWhatLiveOnesHoldStays) {
  const std::string base = dir_ + "/tmp", elsewhere = dir_ + "/elsewhere";
  fs::create_directories(base);
  fs::create_directories(elsewhere);
  const std::string doc = dir_ + "/doc.svg";
  // A file beside the document and a temporary folder, made by the host in
  // a process that then ends, or lets them go and lives on, or holds them.
  const auto make = [&](const std::string& target) {
    zolhost::DiskWrite w;
    if (!zolhost::begin_disk_write(target, false, &w)) ::_exit(3);
    const std::string folder = zolhost::make_process_folder(base);
    if (folder.empty()) ::_exit(4);
    write_file(folder + "/h1.1-t000001.tmp", std::string(100000, 'x'));
    return std::make_pair(w, folder);
  };
  std::vector<std::string> before = names_in(dir_), before_base = names_in(base);
  ASSERT_EQ(in_child([&] {
              make(doc);
              return 0;
            }),
            0);
  const std::vector<std::string> left = added_names(dir_, before), left_folder = added_names(base, before_base);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left_folder.size(), 1u);
  before = names_in(dir_);
  before_base = names_in(base);
  OtherProcess let_go;  // alive, its files no longer locked
  ASSERT_TRUE(let_go.start([&] {
    auto [w, folder] = make(doc);
    ::close(w.fd);
    zolhost::release_process_folder(folder);
  }));
  const std::vector<std::string> unlocked = added_names(dir_, before), unlocked_folder = added_names(base, before_base);
  before = names_in(dir_);
  before_base = names_in(base);
  OtherProcess holder;
  ASSERT_TRUE(holder.start([&] { make(doc); }));
  const std::vector<std::string> held = added_names(dir_, before), held_folder = added_names(base, before_base);
  ASSERT_EQ(held.size(), 1u);
  ASSERT_EQ(held_folder.size(), 1u);
  // Another user's file the host made; one the host made in another
  // folder, moved here; look-alikes of the user's own.
  before = names_in(dir_);
  ASSERT_EQ(in_child([&] {
              make(doc);
              make(elsewhere + "/doc.svg");
              return 0;
            }),
            0);
  const std::vector<std::string> others = added_names(dir_, before);
  ASSERT_EQ(others.size(), 1u);
  const bool root = ::geteuid() == 0 && ::chown((dir_ + "/" + others[0]).c_str(), 4904, 4904) == 0;
  if (!root) fs::remove(dir_ + "/" + others[0]);
  const std::vector<std::string> moved_in = names_in(elsewhere);
  ASSERT_EQ(moved_in.size(), 1u);
  fs::rename(elsewhere + "/" + moved_in[0], dir_ + "/" + moved_in[0]);
  const std::string dead = std::to_string(ended_pid());
  const std::vector<std::string> look_alikes = {"doc.svg.zolpart-" + dead + "-7", "report.zolpart-2024-06",
                                                "photo.jpg.zolpart-1-1",
                                                left[0].substr(0, left[0].size() - 1) + (left[0].back() == '0' ? "1" : "0")};
  for (const std::string& name : look_alikes) write_file(dir_ + "/" + name, "the user's own");
  const std::vector<std::string> folder_look_alikes = {"zolhost-2024-backup", "zolhost-" + dead + "-a1B2c3"};
  for (const std::string& name : folder_look_alikes) {
    fs::create_directories(base + "/" + name);
    write_file(base + "/" + name + "/mine.txt", "the user's own");
  }

  EXPECT_EQ(write_destination(doc, "document"), 0);
  std::vector<std::string> names = {"doc.svg", "elsewhere", held[0], moved_in[0], "tmp"};
  if (root) names.push_back(others[0]);
  names.insert(names.end(), look_alikes.begin(), look_alikes.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names_in(dir_), names);
  for (const std::string& name : look_alikes) EXPECT_EQ(read_file(dir_ + "/" + name), "the user's own");

  const std::string mine = zolhost::make_process_folder(base);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine.rfind(base + "/zolhost-" + std::to_string(::getpid()) + "-", 0), 0u) << mine;
  EXPECT_FALSE(fs::exists(base + "/" + left_folder[0]));
  for (const std::string& name : unlocked_folder) EXPECT_FALSE(fs::exists(base + "/" + name)) << name;
  EXPECT_TRUE(fs::exists(base + "/" + held_folder[0]));
  for (const std::string& name : folder_look_alikes) EXPECT_EQ(read_file(base + "/" + name + "/mine.txt"), "the user's own");
  // A folder this process made stays while it holds it.
  const std::string again = zolhost::make_process_folder(base);
  EXPECT_TRUE(fs::exists(mine));
  for (const std::string& folder : {mine, again}) {
    fs::remove(folder);
    zolhost::release_process_folder(folder);
  }
  holder.end();
  let_go.end();
  EXPECT_EQ(in_child([&] { return zolhost::make_process_folder(base).empty() ? 1 : 0; }), 0);
  EXPECT_FALSE(fs::exists(base + "/" + held_folder[0]));
}

// A run in a PID namespace of its own (a container sharing the folder and
// TMPDIR) holds a file beside its target and its folder of temporary files:
// a process of another namespace leaves both; once the run has ended, they
// go.
TEST_F(SetDelivery, WhatALiveProcessHoldsStaysInAnyPidNamespace) {
  const std::string base = dir_ + "/tmp";
  fs::create_directories(base);
  OtherProcess run;
  if (!run.start(
          [&] {
            zolhost::DiskWrite w;
            if (!zolhost::begin_disk_write(dir_ + "/doc.svg", false, &w) || zolhost::make_process_folder(base).empty())
              ::_exit(3);
          },
          true))
    GTEST_SKIP() << "a PID namespace cannot be made here";
  const auto theirs = [&] {
    int count = 0;
    for (const std::string& name : names_in(dir_)) count += name.rfind("doc.svg.zolpart-", 0) == 0;
    for (const std::string& name : names_in(base)) count += name.rfind("zolhost-", 0) == 0;
    return count;
  };
  ASSERT_EQ(theirs(), 2);
  const auto reclaim = [&] {
    return in_child([&] {
      zolhost::reclaim_folder(dir_);
      const std::string folder = zolhost::make_process_folder(base);
      fs::remove(folder);
      return folder.empty() ? 1 : 0;
    });
  };
  EXPECT_EQ(reclaim(), 0);
  EXPECT_EQ(theirs(), 2);
  run.end();
  EXPECT_EQ(reclaim(), 0);
  EXPECT_EQ(theirs(), 0);
}

}  // namespace
}  // namespace zoltest
