// What processes leave behind (a file beside a target, a folder of
// temporary files): what ended processes left goes with the next write in
// that place, and what a live process holds stays, in any PID namespace.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "disk_fixture.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "processes.h"

namespace zoltest {
namespace {

namespace fs = std::filesystem;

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
  for (const std::string& name : look_alikes) EXPECT_EQ(read_file(dir_ + "/" + name), "the user's own") << name;

  const std::string mine = zolhost::make_process_folder(base);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine.rfind(base + "/zolhost-" + std::to_string(::getpid()) + "-", 0), 0u) << mine;
  EXPECT_FALSE(fs::exists(base + "/" + left_folder[0]));
  for (const std::string& name : unlocked_folder) EXPECT_FALSE(fs::exists(base + "/" + name)) << name;
  EXPECT_TRUE(fs::exists(base + "/" + held_folder[0]));
  for (const std::string& name : folder_look_alikes)
    EXPECT_EQ(read_file(base + "/" + name + "/mine.txt"), "the user's own") << name;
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

// The script a refused journal's way out is written as (beside the
// journal, for a name a message cannot show as it is) stays while its
// journal stands, and goes with the next write in that folder once the
// journal is gone some other way; a file that merely has its name, or one
// whose journal stands, stays.
TEST_F(SetDelivery, AScriptToSettleByHandGoesOnceItsJournalIsGone) {
  const std::string target = dir_ + "/x\x1b[1m.svg";
  const std::string journal = zolhost::journal_path(target), script = zolhost::suffixed_path(target, ".zolsettle.sh");
  write_file(journal, "zolhost journal 1\nP\n");
  write_file(dir_ + "/mine.svg.zolsettle.sh", "#!/bin/sh\n# the user's own\n");
  const auto in_a_process = [](const std::function<void()>& body) {
    EXPECT_EQ(in_child([&] {
                body();
                return 0;
              }),
              0);
  };
  in_a_process([&] {
    std::vector<zolhost::DeliveryNote> notes;
    EXPECT_FALSE(zolhost::recover_destination(target, &notes));
  });
  ASSERT_EQ(kind_of(script), "file");
  in_a_process([&] { zolhost::reclaim_folder(dir_); });
  EXPECT_EQ(kind_of(script), "file");
  fs::remove(journal);
  in_a_process([&] { zolhost::reclaim_folder(dir_); });
  EXPECT_EQ(kind_of(script), "absent");
  EXPECT_EQ(read_file(dir_ + "/mine.svg.zolsettle.sh"), "#!/bin/sh\n# the user's own\n");
}

}  // namespace
}  // namespace zoltest
