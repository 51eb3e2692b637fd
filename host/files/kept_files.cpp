// Files kept in memory for the process: the bytes of files read whole once
// and handed out again while the file on disk is unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>

#include "host_kept_files.h"

namespace zolhost {

namespace {

// What identifies a file's present contents: a file replaced, written or
// given other permissions has another identity.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

Identity identity_of(const struct stat& st) {
  return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A file changed a moment ago may change again within the same tick of the
// file system's clock (a second, on some), keeping its identity: it is read
// from the disk, not kept, until its times lie two whole seconds back. Any
// later change of a kept file then gives it other times.
bool settled(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return st.st_ctim.tv_sec + 2 <= now.tv_sec && st.st_mtim.tv_sec + 2 <= now.tv_sec;
}

struct Kept {
  Identity identity;
  KeptBytes bytes;
};

struct KeptFiles {
  std::mutex lock;
  int64_t most_bytes = 0;  // 0: nothing is kept
  int64_t bytes = 0;
  std::map<std::string, Kept> files;
};

KeptFiles& kept_files() {
  static KeptFiles* const kept = new KeptFiles();  // lives as long as the process
  return *kept;
}

// The whole file read from a descriptor; false when the system refuses or
// the file changes size under the read.
bool read_whole(int fd, size_t size, std::string* bytes) {
  bytes->resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes->data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  char more = 0;
  return ::read(fd, &more, 1) == 0;
}

}  // namespace

void keep_read_files(int64_t most_bytes) {
  KeptFiles& kept = kept_files();
  std::lock_guard<std::mutex> hold(kept.lock);
  kept.most_bytes = most_bytes > 0 ? most_bytes : 0;
  if (kept.most_bytes == 0) {
    kept.files.clear();
    kept.bytes = 0;
  }
}

KeptBytes kept_file(const std::string& path) {
  KeptFiles& kept = kept_files();
  std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.most_bytes == 0) return nullptr;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const Identity now = identity_of(st);
  auto it = kept.files.find(path);
  if (it != kept.files.end()) {
    if (it->second.identity == now) return it->second.bytes;
    kept.bytes -= static_cast<int64_t>(it->second.bytes->size());
    kept.files.erase(it);
  }
  if (!settled(st) || st.st_size > kept.most_bytes - kept.bytes) return nullptr;
  // Read through a descriptor of its own, so that a file that cannot be
  // opened is opened (and refused) by the caller as before.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened {};
  auto bytes = std::make_shared<std::string>();
  struct stat after {};
  const bool whole = ::fstat(fd, &opened) == 0 && identity_of(opened) == now &&
                     read_whole(fd, static_cast<size_t>(st.st_size), bytes.get()) && ::fstat(fd, &after) == 0 &&
                     identity_of(after) == now;
  ::close(fd);
  if (!whole) return nullptr;
  kept.bytes += st.st_size;
  kept.files[path] = Kept{now, bytes};
  return bytes;
}

}  // namespace zolhost
