// The delivery of a set of files (a document and its images) to their
// places: one writer at a time, only a lock file of the user's own taken, a
// writer that waits says so once and gives up when a stop is asked for, a
// stop signal while a set is placed waits for the placing, a put-back that
// fails keeps the earlier file and says where, a planted kept name fails
// nothing. A placing killed: set_settling_test.cpp; what processes leave
// behind: reclaiming_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

// Something planted at the name an earlier image is to be kept under, the
// journal written again with another (as above), and the run then killed
// once its image took its place: written again, the journal is the same
// file (its birth keys the set's names), so the next holder of the lock
// settles it (the earlier set back), not refuses it.
TEST_F(SetDelivery, AJournalWrittenAgainIsSettledByTheNextHolder) {
  const std::string doc = dir_ + "/doc.svg";
  write_file(doc, "earlier document");
  write_file(dir_ + "/doc_1.png", "earlier image 1");
  const int status = in_child([&] {
    std::vector<zolhost::DiskWrite> files = {prepared(dir_ + "/doc_1.png", "new image 1", true)};
    zolhost::DiskWrite document = prepared(doc, "new document", true);
    zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
      if (step == zolhost::PlacingStep::kDocument) ::raise(SIGKILL);
      if (step != zolhost::PlacingStep::kPlace) return;
      const std::string journal = read_file(doc + ".zoljournal");
      const size_t at = journal.find("doc_1.png.zolkept-");
      if (at == std::string::npos) ::_exit(3);
      const std::string planted = journal.substr(at, journal.find('\0', at) - at);
      write_file(dir_ + "/" + planted, "planted");
      write_file(dir_ + "/planted-name", planted);
    });
    return zolhost::deliver_set(doc, &files, &document, nullptr) == 0 ? 0 : 1;
  });
  ASSERT_EQ(status, 128 + SIGKILL);
  const std::string planted = read_file(dir_ + "/planted-name");
  fs::remove(dir_ + "/planted-name");
  ASSERT_FALSE(planted.empty());
  ASSERT_EQ(read_file(dir_ + "/doc_1.png"), "new image 1");
  EXPECT_EQ(in_child([&] {
              std::vector<zolhost::DeliveryNote> notes;
              return zolhost::recover_destination(doc, &notes) && notes.empty() ? 0 : 1;
            }),
            0);
  EXPECT_EQ(read_file(doc), "earlier document");
  EXPECT_EQ(read_file(dir_ + "/doc_1.png"), "earlier image 1");
  EXPECT_EQ(read_file(dir_ + "/" + planted), "planted");
  std::vector<std::string> names = {"doc.svg", "doc_1.png", planted};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names_in(dir_), names);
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

}  // namespace
}  // namespace zoltest
