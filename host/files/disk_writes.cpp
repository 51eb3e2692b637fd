// The host's writes of files of the disk (host_disk_writes.h): what stands
// at a path decides how it is written; a link is followed where the
// protected-links rule follows it; a file beside a target is locked while
// it stands there.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "zolhost.h"

namespace zolhost {

namespace {

constexpr size_t kNameLimit = NAME_MAX;  // bytes of one name in a folder
constexpr int kMostLinks = 40;           // links followed before giving up (ELOOP)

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

constexpr size_t kRandomDigits = 16;  // hexadecimal digits of the random part of a name
constexpr size_t kCheckDigits = 16;   // and of its check

std::string hex_of(uint64_t value, size_t digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(digits, '0');
  for (size_t k = digits; k-- > 0; value >>= 4) text[k] = kDigits[value & 15];
  return text;
}

bool all_hex(const std::string& text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t k = at; k < at + count; ++k)
    if (!((text[k] >= '0' && text[k] <= '9') || (text[k] >= 'a' && text[k] <= 'f'))) return false;
  return true;
}

// 64 bits nobody can foresee: from the system's random source, else (a
// system without one) from the clock, the process and a counter, which a
// name's O_EXCL making and its retries still keep apart.
uint64_t random_bits() {
  uint64_t value = 0;
  ssize_t got;
  do got = ::getrandom(&value, sizeof value, 0);
  while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof value)) return value;
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  value = (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
          (static_cast<uint64_t>(::getpid()) << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  return value;
}

// What a name's check binds it to: a folder's identity (device and inode),
// or a key of the caller's (a journal's), which travels with what holds it.
struct CheckKey {
  uint64_t a, b;
};
CheckKey folder_key(const struct stat& folder) {
  return CheckKey{static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino)};
}
// A key of the caller's never passes for a folder's identity.
CheckKey own_key(uint64_t key) { return CheckKey{key, ~uint64_t{0}}; }

// The check of a name: a hash of the name's stem and the key.
uint64_t name_check(const std::string& stem, CheckKey key) {
  uint64_t h = 14695981039346656037ULL;
  const auto mix = [&h](uint64_t byte) {
    h ^= byte;
    h *= 1099511628211ULL;
  };
  for (const char c : stem) mix(static_cast<unsigned char>(c));
  for (uint64_t v : {key.a, key.b})
    for (int k = 0; k < 8; ++k, v >>= 8) mix(v & 0xFF);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

// Where a name of the form made by host_name (PREFIX TAG PID-RANDOM-CHECK)
// has its tag, when its ending after the tag has that form and its check
// is the one for the key `key` (null: any check); npos otherwise.
size_t checked_tag(const std::string& name, const std::string& tag, const CheckKey* key, long* pid) {
  const size_t at = name.rfind(tag);
  if (at == std::string::npos) return std::string::npos;
  const size_t pid_at = at + tag.size();
  const size_t dash = name.find('-', pid_at);
  if (dash == std::string::npos || dash == pid_at || dash - pid_at > 10) return std::string::npos;
  long value = 0;
  for (size_t k = pid_at; k < dash; ++k) {
    if (name[k] < '0' || name[k] > '9') return std::string::npos;
    value = value * 10 + (name[k] - '0');
  }
  const size_t random_at = dash + 1, check_at = random_at + kRandomDigits + 1;
  if (name.size() != check_at + kCheckDigits || name[check_at - 1] != '-' || !all_hex(name, random_at, kRandomDigits) ||
      !all_hex(name, check_at, kCheckDigits))
    return std::string::npos;
  if (key != nullptr &&
      name.compare(check_at, kCheckDigits, hex_of(name_check(name.substr(0, check_at - 1), *key), kCheckDigits)) != 0)
    return std::string::npos;
  if (pid != nullptr) *pid = value;
  return at;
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

// Gives the unnamed file `fd` the name `name` (of the folder `dir`). False
// with errno set.
bool link_unnamed(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: a process that may link any open file does it directly.
  return ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

static_assert(kByPath == AT_FDCWD, "kByPath is the system's \"no folder\"");

namespace {

std::string name_with_key(const std::string& leaf, const char* tag, CheckKey key) {
  const std::string ending = std::string(tag) + std::to_string(::getpid()) + "-" + hex_of(random_bits(), kRandomDigits);
  const std::string stem = cut_leaf(leaf, ending.size() + 1 + kCheckDigits) + ending;
  return stem + "-" + hex_of(name_check(stem, key), kCheckDigits);
}

bool is_name_with_key_of(const std::string& leaf, const std::string& name, const char* tag, const CheckKey* key,
                         long* pid = nullptr) {
  const size_t at = checked_tag(name, tag, key, pid);
  return at != std::string::npos && name.compare(0, at, cut_leaf(leaf, name.size() - at)) == 0;
}

}  // namespace

std::string beside_name(const std::string& leaf, const char* tag, const struct stat& folder) {
  return name_with_key(leaf, tag, folder_key(folder));
}

bool is_beside_name(const std::string& name, const char* tag, const struct stat& folder, long* pid) {
  const CheckKey key = folder_key(folder);
  return checked_tag(name, tag, &key, pid) != std::string::npos;
}

bool is_beside_name_of(const std::string& leaf, const std::string& name, const char* tag, const struct stat& folder) {
  const CheckKey key = folder_key(folder);
  return is_name_with_key_of(leaf, name, tag, &key);
}

bool has_beside_form_of(const std::string& leaf, const std::string& name, const char* tag, long* pid) {
  return is_name_with_key_of(leaf, name, tag, nullptr, pid);
}

std::string keyed_beside_name(const std::string& leaf, const char* tag, uint64_t key) {
  return name_with_key(leaf, tag, own_key(key));
}

bool is_keyed_beside_name_of(const std::string& leaf, const std::string& name, const char* tag, uint64_t key) {
  const CheckKey own = own_key(key);
  return is_name_with_key_of(leaf, name, tag, &own);
}

uint64_t unforeseeable_key() { return random_bits(); }

bool folder_identity(const std::string& folder, struct stat* st) {
  return ::stat(folder.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

int open_named_beside_at(int dir, const std::string& target, std::string* name, unsigned mode) {
  struct stat folder {};
  const bool in_dir = dir != AT_FDCWD;
  if (in_dir ? ::fstat(dir, &folder) != 0 : !folder_identity(folder_of(target), &folder)) return -1;
  const std::string prefix = in_dir ? std::string() : folder_of(target) + "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = prefix + beside_name(leaf_of(target), kBesideTag, folder);
    const int fd = ::openat(dir, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // a name another planted: another is made
      return -1;
    }
    if (holds_live_lock_at(fd, *name, dir)) return fd;
    // Gone from the name (a reclaimer took its lock first), or not to be
    // told: the name goes while the file is still locked (no one else
    // makes a name of its unforeseeable part), and another is made.
    ::unlinkat(dir, name->c_str(), 0);
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

int open_named_beside(const std::string& target, std::string* name, unsigned mode) {
  return open_named_beside_at(AT_FDCWD, target, name, mode);
}

std::string leaf_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The longest a wait on a FIFO (for its reader, for room in it) goes
// without a look at the stop, in milliseconds; a signal ends it at once.
constexpr int kStopLook = 50;

// Whether a stop was asked for: errno EINTR then.
bool stop_asked() {
  if (delivery_stop_signal() == 0) return false;
  errno = EINTR;
  return true;
}

// Opens the FIFO `path` for writing, waiting while no reader has it open
// (opened without blocking, the system refuses with ENXIO until one does):
// -1 with errno EINTR once a stop is asked for, so that a FIFO no one
// reads never keeps a run that was told to stop. The descriptor blocks
// again once open (write_all waits for room before it writes).
int open_fifo(const std::string& path) {
  for (int pause = 1;; pause = std::min(pause * 2, kStopLook)) {
    if (stop_asked()) return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    (void)::poll(nullptr, 0, pause);
  }
}

}  // namespace

bool write_all(int fd, const void* data, size_t length, size_t* written) {
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  const auto ends = [&](bool ok) {
    if (written != nullptr) *written = done;
    return ok;
  };
  // What cannot seek (a pipe, a FIFO, a socket, a terminal) is written as
  // its reader makes room, a part that fits at a time (PIPE_BUF bytes,
  // which a pipe with room takes without blocking), so that no write waits
  // past a stop.
  // Told without a look at the file's status, which would have the file
  // system date the file's next changes finer than others' (multigrain
  // timestamps), out of the order of a journal's.
  const bool read_by_another = ::lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
  while (done < length) {
    size_t part = length - done;
    if (read_by_another) {
      if (stop_asked()) return ends(false);
      pollfd room{fd, POLLOUT, 0};
      const int ready = ::poll(&room, 1, kStopLook);  // a signal ends it early
      if (ready < 0 && errno != EINTR) return ends(false);
      if (ready <= 0) continue;
      part = std::min<size_t>(part, PIPE_BUF);
    }
    const ssize_t n = ::write(fd, bytes + done, part);
    if (n < 0 && (errno == EINTR || (read_by_another && (errno == EAGAIN || errno == EWOULDBLOCK)))) continue;
    if (n <= 0) return ends(false);
    done += static_cast<size_t>(n);
  }
  return ends(true);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string beside_path(const std::string& target, const char* tag) {
  struct stat folder {};
  (void)folder_identity(folder_of(target), &folder);  // a folder not there: the name's use fails
  return folder_of(target) + "/" + beside_name(leaf_of(target), tag, folder);
}

std::string suffixed_path(const std::string& target, const char* ending) {
  // One stem for every ending: the leaf whole while the longest ending
  // still fits after it, else cut and followed by a hash of the whole
  // leaf, so that two names that differ only past the cut keep apart.
  const std::string leaf = leaf_of(target);
  std::string stem = leaf;
  if (leaf.size() + kSuffixRoom > kNameLimit)
    stem = cut_leaf(leaf, kSuffixRoom + 1 + kCheckDigits) + "~" + hex_of(name_check(leaf, own_key(0)), kCheckDigits);
  return folder_of(target) + "/" + stem + ending;
}

std::string temporary_base() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

bool final_disk_target(const std::string& path, std::string* target, struct stat* st, std::string* refused_link) {
  // The path is walked a name at a time, as the system walks it, so that a
  // link at any name on the way (a folder's as well as the last) meets the
  // rule: `done` holds the names reached (none of them a link, so that ".."
  // takes the last away), `rest` those still to walk, last first. A slash
  // after a name (a link's text's as well) asks for a folder there, as
  // "." after it does: what stands there must be one (ENOTDIR), and
  // nothing is made in its place (ENOENT).
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> done, rest;
  const auto push_names = [&rest](const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = 0; at <= text.size();) {
      const size_t slash = std::min(text.find('/', at), text.size());
      if (slash > at) names.push_back(text.substr(at, slash - at));
      at = slash + 1;
    }
    if (!names.empty() && text.back() == '/') names.push_back(".");
    rest.insert(rest.end(), names.rbegin(), names.rend());
  };
  const auto joined = [&]() {
    std::string text = absolute ? "/" : "";
    for (const std::string& name : done) text += (text.empty() || text == "/" ? "" : "/") + name;
    return text.empty() ? std::string(".") : text;
  };
  push_names(path);
  st->st_mode = 0;
  int links = 0;
  bool looked = false;  // *st is what stands at the names done
  while (!rest.empty()) {
    const std::string name = rest.back();
    rest.pop_back();
    looked = false;
    if (name == ".") continue;
    if (name == "..") {
      if (!done.empty() && done.back() != "..")
        done.pop_back();
      else if (!absolute)
        done.push_back(name);
      continue;
    }
    done.push_back(name);
    const std::string at = joined();
    if (::lstat(at.c_str(), st) != 0) {
      if (errno != ENOENT) return false;
      // Nothing stands there: a file is made (a missing folder on the way
      // fails the making), unless the path ends asking for a folder.
      st->st_mode = 0;
      if (!rest.empty() && (rest.front() == "." || rest.front() == "..")) {
        errno = ENOENT;
        return false;
      }
      std::string whole = at;
      for (size_t k = rest.size(); k-- > 0;) whole += "/" + rest[k];
      *target = whole;
      return true;
    }
    looked = !S_ISLNK(st->st_mode);
    if (looked && !S_ISDIR(st->st_mode) && !rest.empty()) {
      errno = ENOTDIR;  // a name follows one that is no folder
      return false;
    }
    if (looked) continue;
    if (!link_followed(at, *st)) {
      *refused_link = at;
      errno = EACCES;
      return false;
    }
    if (++links > kMostLinks) {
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
    done.pop_back();
    if (!link.empty() && link[0] == '/') {
      absolute = true;
      done.clear();
    }
    push_names(link);
  }
  *target = joined();
  return looked || ::lstat(target->c_str(), st) == 0;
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
  // A FIFO waited on for its reader (begin_disk_write).
  if (error == EINTR && delivery_stop_signal() != 0)
    return "a stop was asked for (signal " + std::to_string(delivery_stop_signal()) +
           ") while it waited for a reader: nothing was written to it";
  // A name that ends in a slash names a folder, never a file.
  const bool folder_named = !path.empty() && path.back() == '/';
  if (error != ENOTDIR && !(error == ENOENT && folder_named)) return std::strerror(error);
  std::string named = path;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  // The name that is no folder: the last on the way that stands.
  struct stat st {};
  if (error == ENOTDIR)
    while (::stat(named.c_str(), &st) != 0 && named != folder_of(named)) named = folder_of(named);
  return (error == ENOTDIR ? printable_text(named) + " is not a folder" : "no folder " + printable_text(named) +
                                                                                " stands there") +
         (folder_named ? " (a name that ends in '/' names a folder: leave the '/' out to name a file)" : "");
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
    w->fd = S_ISFIFO(st.st_mode) ? open_fifo(w->target) : ::open(w->target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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

bool place_disk_write(DiskWrite* w, int dir) {
  if (foreign(w)) {
    abandon_disk_write(w);
    errno = EPERM;
    return false;
  }
  if (w->kind == DiskWrite::kDirect) return true;
  // In the folder `dir` the names are its own; else paths.
  const bool in_dir = dir != AT_FDCWD;
  const std::string target = in_dir ? leaf_of(w->target) : w->target;
  int error = 0;
  if (w->temporary.empty()) {
    // An unnamed file: linked at its target when nothing stands there, else
    // under a temporary name (locked with it) that the rename below puts in
    // place.
    if (!w->existed && link_unnamed(w->fd, dir, target)) {
      ::close(w->fd);
      w->fd = -1;
      return true;
    }
    struct stat folder {};
    if (in_dir ? ::fstat(dir, &folder) == 0 : folder_identity(folder_of(w->target), &folder)) {
      for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = beside_name(leaf_of(w->target), kBesideTag, folder);
        // The path is made before the name is: nothing allocated after it.
        std::string path = folder_of(w->target) + "/" + name;
        if (link_unnamed(w->fd, dir, in_dir ? name : path)) {
          w->temporary = std::move(path);
          break;
        }
        if (errno != EEXIST) break;
      }
    }
    if (w->temporary.empty()) {
      error = errno;
      abandon_disk_write(w);
      errno = error;
      return false;
    }
  }
  const std::string temporary = in_dir ? leaf_of(w->temporary) : w->temporary;
  if (::renameat(dir, temporary.c_str(), dir, target.c_str()) != 0) {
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

bool link_disk_write(const DiskWrite& w, int dir, const std::string& name) {
  if (!w.temporary.empty()) {
    const bool in_dir = dir != AT_FDCWD;
    return ::linkat(dir, (in_dir ? leaf_of(w.temporary) : w.temporary).c_str(), dir, name.c_str(), 0) == 0;
  }
  return link_unnamed(w.fd, dir, name);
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
