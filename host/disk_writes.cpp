// The host's writes of files of the disk (host_disk_writes.h): what stands
// at a path decides how it is written; files beside a target and the host's
// temporary folders that killed processes left are reclaimed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host_disk_writes.h"

namespace zolhost {

namespace {

constexpr size_t kNameLimit = NAME_MAX;  // bytes of one name in a folder
constexpr int kMostLinks = 40;           // links followed before giving up (ELOOP)
constexpr char kBesideTag[] = ".zolpart-";
constexpr char kFolderTag[] = "zolhost-";
constexpr char kLockTag[] = ".zollock";

std::atomic<long> next_beside{1};

// Whether the process `pid` is known to have ended. This process's own id
// counts as ended when `own_ended`: what carries it and was not made by
// this process was left by an earlier process of the same id (a container
// gives its processes the same ids run after run).
bool process_ended(long pid, bool own_ended) {
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return own_ended;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::mutex reclaim_lock;
// The folders this process reclaimed (reclaim_folder: once a folder), and
// the paths it gave files beside targets in a folder not yet reclaimed: one
// of its id that is not among them was left by an earlier process of the
// same id. A folder reclaimed is never reclaimed again, so its names need
// no note: the notes stay few however many files a process writes.
std::set<std::string> reclaimed;
std::set<std::string> own_names;

void note_own_name(const std::string& path) {
  std::lock_guard<std::mutex> guard(reclaim_lock);
  if (reclaimed.count(folder_of(path)) == 0) own_names.insert(path);
}

// The digits at text[at..] up to `end`: their value, or -1 when there are
// none or anything else stands there.
long digits_value(const std::string& text, size_t at, size_t end) {
  if (at >= end || end - at > 18) return -1;
  long value = 0;
  for (size_t i = at; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The process id in a temporary name beside a target ("...zolpart-PID-N"),
// or -1 when the name is no such name.
long beside_owner(const std::string& name) {
  const size_t tag = name.rfind(kBesideTag);
  if (tag == std::string::npos) return -1;
  const size_t pid_at = tag + sizeof kBesideTag - 1;
  const size_t dash = name.find('-', pid_at);
  if (dash == std::string::npos || digits_value(name, dash + 1, name.size()) < 0) return -1;
  return digits_value(name, pid_at, dash);
}

// The process id in a name of a host's temporary folder ("zolhost-PID-XXXXXX").
long folder_owner(const std::string& name) {
  if (name.rfind(kFolderTag, 0) != 0) return -1;
  const size_t pid_at = sizeof kFolderTag - 1;
  const size_t dash = name.find('-', pid_at);
  if (dash == std::string::npos || name.size() - dash - 1 != 6) return -1;
  return digits_value(name, pid_at, dash);
}

// Whether the entry `name` of the open folder `dir` is of this user and of
// the kind `type` (S_IFREG, S_IFDIR), not followed if it is a link.
bool owned_entry(int dir, const char* name, mode_t type) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == type &&
         st.st_uid == ::geteuid();
}

// The names of a folder's entries for which `keep` answers true.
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
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && keep(name)) names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

// A name for a file beside the target whose name is `leaf`: the leaf, cut
// (never inside a UTF-8 character) so that the whole stays within the
// system's limit, and the tag with this process's id and a number.
std::string beside_name(const std::string& leaf) {
  const std::string tag =
      std::string(kBesideTag) + std::to_string(::getpid()) + "-" + std::to_string(next_beside.fetch_add(1));
  size_t keep = leaf.size();
  if (keep + tag.size() > kNameLimit) {
    keep = kNameLimit - tag.size();
    while (keep > 0 && (static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80) --keep;
  }
  return leaf.substr(0, keep) + tag;
}

std::string leaf_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows `path` while it is a symbolic link: its final target (the path
// itself when it is no link), and what stands there in *st (st_mode 0 when
// nothing does). False with errno set when it cannot be told.
bool final_target(const std::string& path, std::string* target, struct stat* st) {
  std::string at = path;
  for (int hop = 0;; ++hop) {
    if (::lstat(at.c_str(), st) != 0) {
      if (errno != ENOENT) return false;
      st->st_mode = 0;  // nothing stands there: a file is made
      *target = at;
      return true;
    }
    if (!S_ISLNK(st->st_mode)) {
      *target = at;
      return true;
    }
    if (hop == kMostLinks) {
      errno = ELOOP;
      return false;
    }
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= text.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string link(text.data(), static_cast<size_t>(n));
    at = link[0] == '/' ? link : folder_of(at) + "/" + link;
  }
}

// Opens a new named file beside `target`, mode 0666 less the umask. -1 with
// errno set.
int open_named_beside(const std::string& target, std::string* name) {
  const std::string folder = folder_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = folder + "/" + beside_name(leaf_of(target));
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) note_own_name(*name);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed file `fd` the name `name`. False with errno set.
bool link_unnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: a process that may link any open file does it directly.
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void reclaim_folder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(reclaim_lock);
  if (!reclaimed.insert(folder).second) return;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const auto ended = [&](const std::string& n) {
    return process_ended(beside_owner(n), own_names.count(folder + "/" + n) == 0);
  };
  for (const std::string& name : entries(dir, ended))
    if (owned_entry(dir, name.c_str(), S_IFREG)) ::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
  for (auto it = own_names.begin(); it != own_names.end();)
    it = folder_of(*it) == folder ? own_names.erase(it) : std::next(it);
}

std::string temporary_base() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

std::string make_process_folder(const std::string& base) {
  static std::set<std::string> made;  // by this process
  std::lock_guard<std::mutex> guard(reclaim_lock);
  const int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const auto ended = [&](const std::string& n) {
      return process_ended(folder_owner(n), made.count(base + "/" + n) == 0);
    };
    for (const std::string& name : entries(dir, ended)) {
      if (!owned_entry(dir, name.c_str(), S_IFDIR)) continue;
      const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      for (const std::string& file : entries(inner, [](const std::string&) { return true; }))
        if (owned_entry(inner, file.c_str(), S_IFREG)) ::unlinkat(inner, file.c_str(), 0);
      ::close(inner);
      ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
    ::close(dir);
  }
  std::string pattern = base + "/" + kFolderTag + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  made.insert(pattern);
  return pattern;
}

bool begin_disk_write(const std::string& path, bool unnamed, DiskWrite* w) {
  *w = DiskWrite{};
  w->path = path;
  struct stat st {};
  if (!final_target(path, &w->target, &st)) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (st.st_mode != 0 && !S_ISREG(st.st_mode)) {
    // A device, a FIFO, ...: written as it stands.
    w->kind = DiskWrite::kDirect;
    w->fd = ::open(w->target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return w->fd >= 0;
  }
  w->existed = st.st_mode != 0;
  const std::string folder = folder_of(w->target);
  reclaim_folder(folder);
  if (unnamed) w->fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (w->fd < 0) w->fd = open_named_beside(w->target, &w->temporary);
  if (w->fd < 0) return false;
  if (w->existed) {
    // The earlier file's owner (where the process may set it), then its
    // permission bits (a change of owner may clear some).
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(w->fd, st.st_uid, st.st_gid);
    ::fchmod(w->fd, st.st_mode & 07777);
  }
  return true;
}

bool seal_disk_write(DiskWrite* w) {
  if (w->fd < 0) return true;
  bool ok = true;
  int error = 0;
  if (w->kind == DiskWrite::kBeside && ::fsync(w->fd) != 0) {
    ok = false;
    error = errno;
  }
  if (ok && (w->kind == DiskWrite::kDirect || !w->temporary.empty())) {
    ok = ::close(w->fd) == 0;
    if (!ok) error = errno;
    w->fd = -1;
  }
  if (!ok) {
    abandon_disk_write(w);
    errno = error;
  }
  return ok;
}

bool place_disk_write(DiskWrite* w) {
  if (w->kind == DiskWrite::kDirect) return true;
  int error = 0;
  if (w->temporary.empty()) {
    // An unnamed file: linked at its target when nothing stands there, else
    // under a temporary name that the rename below puts in place.
    if (!w->existed && link_unnamed(w->fd, w->target)) {
      ::close(w->fd);
      w->fd = -1;
      return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = folder_of(w->target) + "/" + beside_name(leaf_of(w->target));
      if (link_unnamed(w->fd, name)) {
        note_own_name(name);
        w->temporary = name;
        break;
      }
      if (errno != EEXIST) break;
    }
    error = errno;
    ::close(w->fd);
    w->fd = -1;
    if (w->temporary.empty()) {
      errno = error;
      return false;
    }
  }
  if (::rename(w->temporary.c_str(), w->target.c_str()) != 0) {
    error = errno;
    abandon_disk_write(w);
    errno = error;
    return false;
  }
  w->temporary.clear();
  return true;
}

namespace {

// Keeps the file standing at a placed write's target beside it, under a
// temporary name, before the new file takes its place: linked (the target
// keeps it meanwhile), else, on a file system without hard links, moved.
// Nothing is kept when nothing stands there, or when what stands there is
// no regular file (the rename then answers for it). False with errno set.
bool keep_earlier(DiskWrite* w) {
  const std::string folder = folder_of(w->target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "/" + beside_name(leaf_of(w->target));
    if (::link(w->target.c_str(), name.c_str()) == 0) {
      note_own_name(name);
      w->earlier = name;
      return true;
    }
    const int refused = errno;
    if (refused == ENOENT) return true;
    if (refused == EEXIST) continue;
    struct stat st {};
    if (::lstat(w->target.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return true;
    errno = refused;
    if (refused != EPERM && refused != EMLINK && refused != EOPNOTSUPP) return false;
    if (::rename(w->target.c_str(), name.c_str()) != 0) return errno == ENOENT;
    note_own_name(name);
    w->earlier = name;
    w->earlier_moved = true;
    return true;
  }
  return false;
}

}  // namespace

bool place_disk_write_undoably(DiskWrite* w) {
  if (w->kind == DiskWrite::kDirect) return true;
  if (!keep_earlier(w)) {
    abandon_disk_write(w);
    return false;
  }
  if (!place_disk_write(w)) {
    const int error = errno;
    if (!w->earlier.empty()) {
      if (w->earlier_moved)
        (void)::rename(w->earlier.c_str(), w->target.c_str());
      else
        ::unlink(w->earlier.c_str());
    }
    w->earlier.clear();
    errno = error;
    return false;
  }
  w->placed = true;
  return true;
}

bool undo_disk_write(DiskWrite* w) {
  if (!w->placed) return true;
  w->placed = false;
  const bool ok = w->earlier.empty() ? ::unlink(w->target.c_str()) == 0 || errno == ENOENT
                                     : ::rename(w->earlier.c_str(), w->target.c_str()) == 0;
  const int error = errno;
  if (!ok && !w->earlier.empty()) ::unlink(w->earlier.c_str());
  w->earlier.clear();
  errno = error;
  return ok;
}

void settle_disk_write(DiskWrite* w) {
  if (!w->earlier.empty()) ::unlink(w->earlier.c_str());
  w->earlier.clear();
  w->placed = false;
}

bool lock_destination(const std::string& target, DestinationLock* lock) {
  *lock = DestinationLock{};
  std::string leaf = leaf_of(target);
  size_t keep = leaf.size();
  if (keep + sizeof kLockTag - 1 > kNameLimit) {
    keep = kNameLimit - (sizeof kLockTag - 1);
    while (keep > 0 && (static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80) --keep;
  }
  const std::string path = folder_of(target) + "/" + leaf.substr(0, keep) + kLockTag;
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      // A file system that cannot lock: the writes go on unheld, as they can.
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      errno = error;
      return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
    }
    // The file locked must still be the one at the path: a holder removes it
    // before it lets go, and a writer that waited on it tries again.
    struct stat held {}, now {};
    errno = 0;
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      lock->path = path;
      lock->fd = fd;
      return true;
    }
    const int error = errno;
    ::close(fd);
    if (error != ENOENT && error != 0) {
      errno = error;
      return false;
    }
  }
}

void unlock_destination(DestinationLock* lock) {
  if (lock->fd < 0) return;
  const int error = errno;
  ::unlink(lock->path.c_str());
  ::close(lock->fd);
  *lock = DestinationLock{};
  errno = error;
}

void abandon_disk_write(DiskWrite* w) {
  const int error = errno;
  if (w->fd >= 0) ::close(w->fd);
  w->fd = -1;
  if (!w->temporary.empty()) ::unlink(w->temporary.c_str());
  w->temporary.clear();
  errno = error;
}

bool sync_folder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool ok = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
  const int error = errno;
  ::close(dir);
  errno = error;
  return ok;
}

}  // namespace zolhost
