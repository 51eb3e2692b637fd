// The host's writes of files of the disk (host_disk_writes.h): what stands
// at a path decides how it is written; a link is followed where the
// protected-links rule follows it; a file beside a target is locked while
// it stands there.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "zolhost.h"

namespace zolhost {

namespace {

constexpr size_t kNameLimit = NAME_MAX;  // bytes of one name in a folder
constexpr int kMostLinks = 40;           // links followed before giving up (ELOOP)

std::atomic<long> next_beside{1};

// `leaf` cut (never inside a UTF-8 character) so that `more` bytes after it
// stay within the system's limit of a name.
std::string cut_leaf(const std::string& leaf, size_t more) {
  size_t keep = leaf.size();
  if (keep + more > kNameLimit) {
    keep = more < kNameLimit ? kNameLimit - more : 0;
    while (keep > 0 && (static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80) --keep;
  }
  return leaf.substr(0, keep);
}

// Whether the protected-links rule follows the link `link` (whose status
// is `st`): anywhere but in a sticky folder that others may write; there
// only a link of this process's user or of the folder's owner.
bool link_followed(const std::string& link, const struct stat& st) {
  struct stat folder {};
  if (::stat(folder_of(link).c_str(), &folder) != 0) return true;  // the system answers for it
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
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

int open_named_beside(const std::string& target, std::string* name, unsigned mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = beside_path(target, kBesideTag);
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (holds_live_lock_at(fd, *name)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

std::string leaf_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, const void* data, size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string beside_path(const std::string& target, const char* tag) {
  const std::string ending =
      std::string(tag) + std::to_string(::getpid()) + "-" + std::to_string(next_beside.fetch_add(1));
  return folder_of(target) + "/" + cut_leaf(leaf_of(target), ending.size()) + ending;
}

std::string suffixed_path(const std::string& target, const char* ending) {
  const size_t more = std::strlen(ending);
  return folder_of(target) + "/" + cut_leaf(leaf_of(target), more) + ending;
}

std::string temporary_base() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

bool final_disk_target(const std::string& path, std::string* target, struct stat* st, std::string* refused_link) {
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
    if (!link_followed(at, *st)) {
      *refused_link = at;
      errno = EACCES;
      return false;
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

std::string disk_write_reason(int error, const std::string& path, const std::string& refused_link) {
  if (error == EACCES && !refused_link.empty()) {
    std::string reason = refused_link == path ? std::string("it is a symbolic link")
                                              : "the symbolic link " + printable_text(refused_link) + " on its way";
    return reason +
           " that belongs to another user in a sticky folder others may write (such a link is followed only when "
           "it is this user's or the folder owner's)";
  }
  if (error == ELOOP) return std::string(std::strerror(error)) + " (its symbolic links loop)";
  return std::strerror(error);
}

bool begin_disk_write(const std::string& path, bool unnamed, DiskWrite* w) {
  *w = DiskWrite{};
  w->path = path;
  w->owner = static_cast<int>(::getpid());
  struct stat st {};
  if (!final_disk_target(path, &w->target, &st, &w->refused_link)) return false;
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
  if (unnamed) {
    // An unnamed file vanishes with its process; its lock is taken now, so
    // that the name it gets at its placing is locked from the start.
    w->fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (w->fd >= 0) (void)hold_live_lock(w->fd);
  }
  if (w->fd < 0) w->fd = open_named_beside(w->target, &w->temporary, 0666);
  if (w->fd < 0) return false;
  struct stat made {};
  if (::fstat(w->fd, &made) == 0) {
    w->device = made.st_dev;
    w->inode = made.st_ino;
  }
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
  if (ok && w->kind == DiskWrite::kDirect) {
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

namespace {

// Whether the write was begun by another process (this one is a child
// forked from it).
bool foreign(const DiskWrite* w) { return w->owner != 0 && w->owner != static_cast<int>(::getpid()); }

}  // namespace

bool place_disk_write(DiskWrite* w) {
  if (foreign(w)) {
    abandon_disk_write(w);
    errno = EPERM;
    return false;
  }
  if (w->kind == DiskWrite::kDirect) return true;
  int error = 0;
  if (w->temporary.empty()) {
    // An unnamed file: linked at its target when nothing stands there, else
    // under a temporary name (locked with it) that the rename below puts in
    // place.
    if (!w->existed && link_unnamed(w->fd, w->target)) {
      ::close(w->fd);
      w->fd = -1;
      return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = beside_path(w->target, kBesideTag);
      if (link_unnamed(w->fd, name)) {
        w->temporary = name;
        break;
      }
      if (errno != EEXIST) break;
    }
    if (w->temporary.empty()) {
      error = errno;
      abandon_disk_write(w);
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
  ::close(w->fd);  // its lock goes with it, now that its temporary name is gone
  w->fd = -1;
  return true;
}

void abandon_disk_write(DiskWrite* w) {
  const int error = errno;
  // The name goes while the file is still locked: no reclaimer meets it.
  // Another process's file stays its own.
  if (!w->temporary.empty() && !foreign(w)) ::unlink(w->temporary.c_str());
  w->temporary.clear();
  if (w->fd >= 0) ::close(w->fd);
  w->fd = -1;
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
