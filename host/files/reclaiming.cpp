// Liveness and reclaiming (host_set_delivery.h has the promise): the lock
// that marks a file or folder as a live run's, and the removal of what
// ended runs left (the temporary files beside targets, the folders of
// temporary files), only where a name is the host's and its lock can be
// taken.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "set_delivery_parts.h"

namespace zolhost {

using namespace delivery_detail;

// ------------------------------------------------------------ liveness

namespace delivery_detail {

// Whether `fd` is still the entry `name` of `dir`, as it was when opened.
bool still_there(int dir, const std::string& name, int fd) {
  struct stat held {}, now {};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(held, now);
}

}  // namespace delivery_detail

namespace {

constexpr char kFolderTag[] = "zolhost-";

// Whether the file or folder open at `fd` belongs to no live process: its
// lock can be taken (and is held until `fd` is closed). Where the file
// system cannot lock, the process id its name carries (`pid`) is asked
// after, as far as this PID namespace can tell; this process's own id
// counts as live.
bool holder_ended(int fd, long pid) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (!cannot_lock(errno)) return false;
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Whether the entry `name` of the open folder `dir` is of this user and of
// the kind `type` (S_IFREG, S_IFDIR), a link not followed.
bool owned_entry(int dir, const std::string& name, mode_t type) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == type &&
         st.st_uid == ::geteuid();
}

// Opens the entry `name` of the open folder `dir` to take its lock, if it
// is an owned_entry of the kind `type`. -1 otherwise.
int open_owned(int dir, const std::string& name, mode_t type) {
  if (!owned_entry(dir, name, type)) return -1;
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (type == S_IFDIR ? O_DIRECTORY : 0);
  int fd = ::openat(dir, name.c_str(), O_RDONLY | flags);
  if (fd < 0 && type == S_IFREG && errno == EACCES) fd = ::openat(dir, name.c_str(), O_WRONLY | flags);
  return fd;
}

// The names of a folder's entries for which `keep` answers true, from its
// first.
template <typename Keep>
std::vector<std::string> entries(int dir, Keep keep) {
  std::vector<std::string> names;
  const int again = ::dup(dir);
  if (again < 0) return names;
  DIR* listing = ::fdopendir(again);
  if (listing == nullptr) {
    ::close(again);
    return names;
  }
  ::rewinddir(listing);  // the copy shares the folder's offset, where an earlier listing left it
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && keep(name)) names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

// Whether the folder open at `fd` was left to a reader (keep_process_folder)
// less than its grace ago. A mark dated past the grace in the future (a
// clock set back) does not keep it.
bool within_grace(int fd) {
  struct stat mark {};
  if (!owned_entry(fd, kKeptFolderStamp, S_IFREG) || ::fstatat(fd, kKeptFolderStamp, &mark, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long age = static_cast<long long>(now.tv_sec) - static_cast<long long>(mark.st_mtim.tv_sec);
  return age < kKeptFolderGrace && age > -kKeptFolderGrace;
}

std::mutex reclaim_lock;
// This process's folders of temporary files: their locks, and the process
// that made them (a child made by fork shares them, and removes none).
struct HeldFolder {
  int fd;
  pid_t maker;
};
std::map<std::string, HeldFolder> held_folders;

}  // namespace

// ------------------------------------------------------------ reclaiming

bool hold_live_lock(int fd) {
  int locked;
  do locked = ::flock(fd, LOCK_EX);
  while (locked != 0 && errno == EINTR);
  return locked == 0;
}

bool holds_live_lock_at(int fd, const std::string& path, int dir) {
  return !hold_live_lock(fd) || still_there(dir, path, fd);
}

void reclaim_folder(const std::string& folder) {
  static std::set<std::string> done;  // once a folder a process
  std::lock_guard<std::mutex> guard(reclaim_lock);
  if (!done.insert(folder).second) return;
  const OpenFolder dir(folder);
  if (dir.fd() < 0) return;
  // Only names this host gives in this folder: a name that merely looks
  // like one, or one of the host's names moved here from another folder,
  // is not the host's to remove. A script for settling a journal by hand
  // outlives it only when the journal was removed some other way.
  const size_t ending = std::strlen(kByHandEnding);
  const auto script = [ending](const std::string& n) {
    return n.size() > ending && n.compare(n.size() - ending, ending, kByHandEnding) == 0;
  };
  for (const std::string& name : entries(dir.fd(), [&](const std::string& n) {
         return is_beside_name(n, kBesideTag, dir.identity()) || script(n);
       })) {
    if (script(name)) {
      const std::string journal = name.substr(0, name.size() - ending) + kJournalEnding;
      struct stat st {};
      if (::fstatat(dir.fd(), journal.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
          is_by_hand_script(dir.fd(), name))
        ::unlinkat(dir.fd(), name.c_str(), 0);
      continue;
    }
    long pid = -1;
    (void)is_beside_name(name, kBesideTag, dir.identity(), &pid);
    const int fd = open_owned(dir.fd(), name, S_IFREG);
    if (fd < 0) continue;
    if (holder_ended(fd, pid) && still_there(dir.fd(), name, fd)) ::unlinkat(dir.fd(), name.c_str(), 0);
    ::close(fd);
  }
}

namespace delivery_detail {

// The ".zolpart-" names beside the names `leaves` of the open folder `dir`
// that ended runs left (owned, their locks free), whatever folder those
// names were made in (a folder copied since keeps them with checks of the
// folder it was copied from): removed when `remove` says so.
std::vector<std::string> ended_beside(int dir, std::vector<std::string> leaves, bool remove) {
  std::vector<std::string> found;
  std::sort(leaves.begin(), leaves.end());
  std::lock_guard<std::mutex> guard(reclaim_lock);
  for (const std::string& name : entries(dir, [](const std::string& n) { return n.find(kBesideTag) != std::string::npos; })) {
    const std::string prefix = name.substr(0, name.rfind(kBesideTag));
    long pid = -1;
    bool beside = false;
    // The leaves it may stand beside: those that begin as it does (a long
    // name is cut before its tag).
    for (auto it = std::lower_bound(leaves.begin(), leaves.end(), prefix);
         !beside && it != leaves.end() && it->compare(0, prefix.size(), prefix) == 0; ++it)
      beside = has_beside_form_of(*it, name, kBesideTag, &pid);
    if (!beside) continue;
    const int fd = open_owned(dir, name, S_IFREG);
    if (fd < 0) continue;
    if (holder_ended(fd, pid) && still_there(dir, name, fd)) {
      found.push_back(name);
      if (remove) ::unlinkat(dir, name.c_str(), 0);
    }
    ::close(fd);
  }
  return found;
}

}  // namespace delivery_detail

std::string make_process_folder(const std::string& base) {
  std::lock_guard<std::mutex> guard(reclaim_lock);
  const OpenFolder dir(base);
  if (dir.fd() < 0) return std::string();
  const auto ours = [&](const std::string& n, long* pid) {
    return n.rfind(kFolderTag, 0) == 0 && is_beside_name(n, kFolderTag, dir.identity(), pid);
  };
  for (const std::string& name : entries(dir.fd(), [&](const std::string& n) { return ours(n, nullptr); })) {
    long pid = -1;
    (void)ours(name, &pid);
    const int inner = open_owned(dir.fd(), name, S_IFDIR);
    if (inner < 0) continue;
    if (holder_ended(inner, pid) && still_there(dir.fd(), name, inner) && !within_grace(inner)) {
      for (const std::string& file : entries(inner, [](const std::string&) { return true; }))
        if (owned_entry(inner, file, S_IFREG)) ::unlinkat(inner, file.c_str(), 0);
      ::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR);
    }
    ::close(inner);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = beside_name("", kFolderTag, dir.identity());
    if (::mkdirat(dir.fd(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // planted there: another name
      return std::string();
    }
    // Locked, it is this process's; a reclaimer that took the lock first
    // (or found it before it could be opened) removed it, and another is
    // made.
    const int fd = ::openat(dir.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;
    if (fd < 0) {
      ::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR);
      return std::string();
    }
    if (!holds_live_lock_at(fd, name, dir.fd())) {
      ::close(fd);
      continue;
    }
    const std::string folder = base + "/" + name;
    held_folders[folder] = HeldFolder{fd, ::getpid()};
    return folder;
  }
  errno = EEXIST;
  return std::string();
}

void release_process_folder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(reclaim_lock);
  auto it = held_folders.find(folder);
  if (it == held_folders.end()) return;
  ::close(it->second.fd);
  held_folders.erase(it);
}

bool keep_process_folder(const std::string& folder) {
  const int fd = ::open((folder + "/" + kKeptFolderStamp).c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  const int error = errno;
  if (fd >= 0) {
    // Dated now, also where it stood already.
    (void)::futimens(fd, nullptr);
    ::close(fd);
  }
  release_process_folder(folder);
  errno = error;
  return fd >= 0;
}

void remove_process_folders() {
  std::lock_guard<std::mutex> guard(reclaim_lock);
  for (const auto& [folder, held] : held_folders) {
    if (held.maker == ::getpid()) ::rmdir(folder.c_str());
    ::close(held.fd);
  }
  held_folders.clear();
}

}  // namespace zolhost
