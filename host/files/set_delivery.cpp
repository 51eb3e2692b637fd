// The delivery of a set of files to their places, and the reclaiming of
// what ended runs left (host_set_delivery.h has the promise).
//
// A journal beside the destination's lock file, written whole under a
// temporary name and renamed into place, holds after a head (a line with
// its version, the set's state, 'P' placing or 'C' committed, its number
// of entries; then the set's key, and the folder and name of the
// destination's name) one entry a file, each field ended by a NUL byte:
// its role ('F' an image of the set, 'D' the document), its folder (a path
// from the journal's folder, "" for that one), its name there, the name
// the run wrote (in the folder of the destination's name: the same file,
// or a link of the user's that leads to it), the name its earlier file is
// kept under (empty: nothing is kept), a second name of its new file while
// the set is placed, and the new file's device and inode. The kept and
// second names end in a check made with the set's key, so that they prove
// what they hold wherever the folder goes (mounted again, copied): a name
// holds its new file when it is the file at the second name (or a copy of
// it); only an entry without one (a file system that links no files)
// falls back on the identity, of a file changed since its run took the
// lock. A journal is acted on only when it is a regular file of this
// user's, no larger than a set can make it, whose every entry names a file
// of the destination's own set (the destination's name, an image name the
// driver makes of it or where a link at such a name leads now, and kept
// and second names beside them), and an entry only on the files it proves
// its own: a journal planted there can move nothing but the set's own
// files, and never takes a file that stood there before for a new one.
// Its names are reached through its folder opened, so that a run that
// reaches the folder by another path (another mount, a link, another
// working folder) settles it the same.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/images.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "zolhost.h"

namespace zolhost {

namespace {

constexpr char kLockEnding[] = ".zollock";
constexpr char kJournalEnding[] = ".zoljournal";
constexpr char kKeptTag[] = ".zolkept-";
constexpr char kNewTag[] = ".zolnew-";
constexpr char kFolderTag[] = "zolhost-";
constexpr char kJournalHead[] = "zolhost journal 3\n";
constexpr size_t kStateAt = sizeof kJournalHead - 1;  // the state byte's offset
constexpr size_t kNumberDigits = 20;                   // of a device or inode number
constexpr size_t kKeyDigits = 16;                      // of a set's key
// An entry's fields, and the most bytes each can take: its role, its
// folder, its name, the name asked for, its kept and second names, and the
// new file's device and inode.
constexpr int kFields = 8;
constexpr size_t kFieldMost[kFields] = {1, PATH_MAX - 1, NAME_MAX, NAME_MAX, NAME_MAX, NAME_MAX, kNumberDigits,
                                        kNumberDigits};
// The most an entry can take, each field ended by a NUL byte.
constexpr size_t kEntryBytesMost =
    kFields + 1 + (PATH_MAX - 1) + 4 * NAME_MAX + 2 * kNumberDigits;
// The most a head can take: the line, the state and the number of entries
// (at most 10 digits), each on a line; then the key, the folder and the
// name of the destination's name, each ended by a NUL byte.
constexpr size_t kHeadBytesMost = kStateAt + 2 + 11;
constexpr size_t kHeadFieldsMost = kKeyDigits + PATH_MAX + NAME_MAX + 2;

volatile std::sig_atomic_t stop_signal = 0;
thread_local std::function<void(const std::string&, const std::string&)> wait_notice;
thread_local std::function<void(const std::string&, const std::string&)> settle_notice;
std::function<void(PlacingStep, const std::string&)> placing_observer;

void observe(PlacingStep step, const std::string& path) {
  if (placing_observer) placing_observer(step, path);
}

void note(std::vector<DeliveryNote>* notes, const std::string& path, const char* what, const std::string& reason) {
  if (notes != nullptr) notes->push_back(DeliveryNote{path, what, reason});
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Errors of a file system that cannot lock.
bool cannot_lock(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF;
}

// ------------------------------------------------------------ liveness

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

// Whether `fd` is still the entry `name` of `dir`, as it was when opened.
bool still_there(int dir, const std::string& name, int fd) {
  struct stat held {}, now {};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(held, now);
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

std::mutex reclaim_lock;
// This process's folders of temporary files: their locks, and the process
// that made them (a child made by fork shares them, and removes none).
struct HeldFolder {
  int fd;
  pid_t maker;
};
std::map<std::string, HeldFolder> held_folders;

// A folder opened, through which a set's names are reached.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& path) : OpenFolder(AT_FDCWD, path) {}
  // The folder `path` from the open folder `dir`.
  OpenFolder(int dir, const std::string& path)
      : fd_(::openat(dir, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0 && ::fstat(fd_, &identity_) != 0) {
      const int error = errno;
      ::close(fd_);
      fd_ = -1;
      errno = error;
    }
  }
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }
  const struct stat& identity() const { return identity_; }
  // Flushes its names to the disk. False with errno set; a file system
  // that cannot flush a folder is no failure.
  bool sync() const { return ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS; }

 private:
  int fd_;
  struct stat identity_ {};
};

// ------------------------------------------------------------ the journal

// One file of a set, as the journal records it: its folder as a path from
// the journal's folder ("" for that folder itself), its names as names of
// that folder.
struct Entry {
  char role = 'F';     // 'F' an image of the set, 'D' the document
  std::string folder;  // where the file is
  std::string name;    // the target
  // The name the run wrote, in the folder of the destination's name: the
  // target's own, or a link of the user's that leads to it.
  std::string asked;
  std::string kept;      // where the earlier file is kept while the set is placed; empty: nothing is
  std::string new_name;  // a second name of the new file while the set is placed: the proof that a name holds it
  dev_t new_device = 0;  // the new file, where no second name can be made
  ino_t new_inode = 0;
  // The placing process's own:
  DiskWrite* write = nullptr;
  const OpenFolder* at = nullptr;  // the folder, open
  std::string path;                // the target's path
  dev_t earlier_device = 0;        // what stood at the target when the set was prepared
  ino_t earlier_inode = 0;
  bool kept_made = false;
  bool kept_moved = false;  // moved there rather than linked (no hard links): the target was absent meanwhile
  bool new_name_made = false;
};

// What a journal holds before its entries.
struct JournalHead {
  char state = 'P';   // 'P' placing, 'C' committed
  uint64_t key = 0;   // the set's own: the check of its kept and second names
  std::string named_folder;  // the folder of the destination's name, from the journal's
  std::string named_leaf;    // the destination's name there
};

std::string hex16(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (size_t k = 16; k-- > 0; value >>= 4) text[k] = kDigits[value & 15];
  return text;
}

bool hex16_field(const std::string& text, uint64_t* value) {
  if (text.size() != 16) return false;
  *value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

bool number_field(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > kNumberDigits) return false;
  *value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (*value > (UINT64_MAX - digit) / 10) return false;
    *value = *value * 10 + digit;
  }
  return true;
}

// A name of one folder's entries (not "." or "..").
bool is_leaf(const std::string& name) {
  return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// A path from one folder to another as relative_folder gives it: "", or
// names joined by '/', the ".." first.
bool is_relative_folder(const std::string& path) {
  if (path.empty()) return true;
  if (path.size() >= PATH_MAX) return false;
  bool names = false;
  for (size_t at = 0; at <= path.size();) {
    const size_t slash = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, slash - at);
    if (name == "..") {
      if (names) return false;
    } else if (!is_leaf(name)) {
      return false;
    } else {
      names = true;
    }
    at = slash + 1;
  }
  return true;
}

// `path` from the working folder, made absolute, its "." and ".." taken
// away (a path without links: the ".." are those of the folders named).
std::string absolute_path(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path whole =
      !path.empty() && path[0] == '/' ? std::filesystem::path(path) : std::filesystem::current_path(ignored) / path;
  std::string text = whole.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The path from the folder `from` to the folder `to` (both absolute paths
// without links): "" for the same folder.
std::string relative_folder(const std::string& from, const std::string& to) {
  const std::string path = std::filesystem::path(to).lexically_relative(from).string();
  return path == "." ? std::string() : path;
}

// The folder of `path`, its links followed: an absolute path.
std::string link_free_folder(const std::string& path) {
  std::string target, refused;
  struct stat st {};
  const std::string folder = folder_of(path);
  return absolute_path(final_disk_target(folder, &target, &st, &refused) ? target : folder);
}

// The path of `name` in the folder `folder` of the journal's folder
// `journal_folder`, for what is said.
std::string entry_path(const std::string& journal_folder, const std::string& folder, const std::string& name) {
  const std::string path = folder.empty() ? journal_folder + "/" + name : journal_folder + "/" + folder + "/" + name;
  return std::filesystem::path(path).lexically_normal().string();
}

// Whether `path`, its links followed as a write follows them, leads to the
// name `leaf` of the open folder `folder`.
bool leads_to(const std::string& path, const OpenFolder& folder, const std::string& leaf) {
  std::string target, refused;
  struct stat st {}, at {};
  return final_disk_target(path, &target, &st, &refused) && leaf_of(target) == leaf &&
         folder_identity(folder_of(target), &at) && same_file(at, folder.identity());
}

std::string journal_text(const JournalHead& head, const std::vector<Entry>& entries) {
  std::string text = kJournalHead;
  text += head.state;
  text += '\n';
  text += std::to_string(entries.size());
  text += '\n';
  const auto field = [&text](const std::string& value) {
    text += value;
    text += '\0';
  };
  field(hex16(head.key));
  field(head.named_folder);
  field(head.named_leaf);
  for (const Entry& e : entries) {
    field(std::string(1, e.role));
    field(e.folder);
    field(e.name);
    field(e.asked);
    field(e.kept);
    field(e.new_name);
    field(std::to_string(e.new_device));
    field(std::to_string(e.new_inode));
  }
  return text;
}

// Writes the journal `name` of `folder` whole under a temporary name beside
// it, flushed, and renames it into place (over an earlier one of the same
// set). False with errno set (nothing is left).
bool write_journal(const OpenFolder& folder, const std::string& name, const JournalHead& head,
                   const std::vector<Entry>& entries) {
  std::string temporary;
  const int fd = open_named_beside_at(folder.fd(), name, &temporary, 0600);
  if (fd < 0) return false;
  const std::string text = journal_text(head, entries);
  bool ok = write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0 &&
            ::renameat(folder.fd(), temporary.c_str(), folder.fd(), name.c_str()) == 0;
  int error = errno;
  if (!ok) ::unlinkat(folder.fd(), temporary.c_str(), 0);
  ::close(fd);
  if (ok && !folder.sync()) {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok;
}

// Marks a journal's set committed (a set without a document). False with
// errno set.
bool mark_committed(const OpenFolder& folder, const std::string& name) {
  const int fd = ::openat(folder.fd(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const char state = 'C';
  const bool ok = ::pwrite(fd, &state, 1, static_cast<off_t>(kStateAt)) == 1 && ::fdatasync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

// The most entries a set's journal can hold: each image of a set holds a
// descriptor until it is placed, so no more than a process may have open
// (the system's ceiling of that limit), and the document.
uint64_t most_entries() {
  uint64_t most = 1 << 20;  // the system's default ceiling
  if (std::FILE* f = std::fopen("/proc/sys/fs/nr_open", "re")) {
    unsigned long long value = 0;
    if (std::fscanf(f, "%llu", &value) == 1 && value > 0) most = value;
    std::fclose(f);
  }
  return most + 1;
}

// A journal read from its descriptor in pieces of a bounded size, its
// fields no longer than a field can be: what a file at the journal's name
// holds never costs more memory than one piece.
class JournalReader {
 public:
  JournalReader(int fd, off_t at) : fd_(fd), at_(at) {}
  // The next field (up to its NUL byte) into *field, when it has at most
  // `most` bytes. False at the end of the file, on an error, or for a
  // longer field.
  bool field(std::string* field, size_t most) {
    field->clear();
    for (;;) {
      if (next_ == have_ && !fill()) return false;
      const char* begin = buffer_ + next_;
      const void* end = std::memchr(begin, '\0', have_ - next_);
      const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - begin) : have_ - next_;
      if (field->size() + length > most) return false;
      field->append(begin, length);
      next_ += length;
      if (end != nullptr) {
        ++next_;
        return true;
      }
    }
  }
  // Whether every byte was read.
  bool at_end() { return next_ == have_ && !fill(); }
  // Where the next field begins.
  off_t position() const { return at_ - static_cast<off_t>(have_ - next_); }

 private:
  bool fill() {
    ssize_t n;
    do n = ::pread(fd_, buffer_, sizeof buffer_, at_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    at_ += n;
    next_ = 0;
    have_ = static_cast<size_t>(n);
    return true;
  }
  int fd_;
  off_t at_;
  char buffer_[16384];
  size_t next_ = 0;
  size_t have_ = 0;
};

// The folders a journal's entries name, opened from the journal's folder
// as they come (a few at a time).
class EntryFolders {
 public:
  EntryFolders(const OpenFolder& journal_folder, std::string journal_folder_path)
      : journal_folder_(journal_folder), path_(std::move(journal_folder_path)) {}
  // The folder `folder` (a path from the journal's), or null with errno set.
  const OpenFolder* open(const std::string& folder) {
    if (folder.empty()) return &journal_folder_;
    auto it = open_.find(folder);
    if (it != open_.end()) return it->second.get();
    if (open_.size() >= 16) {
      sync();
      open_.clear();
    }
    auto opened = std::make_unique<OpenFolder>(journal_folder_.fd(), folder);
    if (opened->fd() < 0) return nullptr;
    return open_.emplace(folder, std::move(opened)).first->second.get();
  }
  const std::string& path() const { return path_; }
  // Flushes every folder opened.
  void sync() const {
    (void)journal_folder_.sync();
    for (const auto& [name, folder] : open_) (void)folder->sync();
  }

 private:
  const OpenFolder& journal_folder_;
  std::string path_;
  std::map<std::string, std::unique_ptr<OpenFolder>> open_;
};

// Whether the entries `a` and `b` of the open folder `dir` (of status `sa`
// and `sb`) are one file, or regular files of the same bytes (a copy of
// the folder that kept no links).
bool same_or_copy(int dir, const std::string& a, const struct stat& sa, const std::string& b, const struct stat& sb) {
  if (same_file(sa, sb)) return true;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  const int fa = ::openat(dir, a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int fb = ::openat(dir, b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  struct stat oa {}, ob {};
  same = same && ::fstat(fa, &oa) == 0 && ::fstat(fb, &ob) == 0 && same_file(oa, sa) && same_file(ob, sb);
  static constexpr size_t kPiece = 65536;
  std::vector<char> pa(same ? kPiece : 0), pb(same ? kPiece : 0);
  for (off_t at = 0; same && at < sa.st_size;) {
    const ssize_t na = ::pread(fa, pa.data(), kPiece, at), nb = ::pread(fb, pb.data(), kPiece, at);
    same = na > 0 && na == nb && std::memcmp(pa.data(), pb.data(), static_cast<size_t>(na)) == 0;
    at += na;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

bool not_before(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// Whether the file at an entry's name (of status `st`, in the open folder
// `at`) is the entry's new file: the file at its second name, or a copy of
// it (a folder copied without its links); none while nothing stands at
// that name (the new file was not placed). An entry without a second name
// (a file system that links no files) has the file of the identity it
// records, changed no earlier than `since`, when the run that wrote the
// journal took the destination's lock: a file that stood there before that
// run began is never taken for its new file.
bool holds_new(const OpenFolder& at, const Entry& e, const struct stat& st, const timespec& since) {
  if (!S_ISREG(st.st_mode)) return false;
  if (e.new_name.empty())
    return st.st_dev == e.new_device && st.st_ino == e.new_inode && not_before(st.st_ctim, since);
  struct stat second {};
  return ::fstatat(at.fd(), e.new_name.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_or_copy(at.fd(), e.name, st, e.new_name, second);
}

// What putting an entry's name back as it was before the set takes.
enum class Undo {
  kNothing,    // the name holds no file of the set's
  kRestore,    // the earlier file goes back from its kept name
  kDropLink,   // the earlier file never left: its kept name, a second link, goes
  kRemoveNew,  // nothing stood there: the new file goes
  kStuck,      // what stands there cannot be told: the earlier file stays kept
};

// What putting back an entry takes; *why: for kStuck, why.
Undo undo_of(const OpenFolder& at, const Entry& e, const timespec& since, std::string* why) {
  const int dir = at.fd();
  struct stat now {}, kept {};
  const bool there = ::fstatat(dir, e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  const bool placed = there && holds_new(at, e, now, since);
  if (!e.kept.empty() && ::fstatat(dir, e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0) {
    // One file at both names (a rename between them would do nothing).
    if (there && same_file(now, kept)) return Undo::kDropLink;
    if (placed || !there) return Undo::kRestore;
    if (same_or_copy(dir, e.name, now, e.kept, kept)) return Undo::kDropLink;
    *why = "another file stands there now";
    return Undo::kStuck;
  }
  if (!placed) return Undo::kNothing;
  if (e.kept.empty()) return Undo::kRemoveNew;
  *why = "its earlier file is gone from the name it was kept under";
  return Undo::kStuck;
}

// Removes an entry's second name, where it stands.
void drop_new_name(const OpenFolder& at, const Entry& e) {
  if (!e.new_name.empty()) ::unlinkat(at.fd(), e.new_name.c_str(), 0);
}

// Puts an entry's name back as `undo` says, then drops its second name.
// False with errno set when the system refuses.
bool put_back(const OpenFolder& at, const Entry& e, Undo undo) {
  const int dir = at.fd();
  bool ok = true;
  switch (undo) {
    case Undo::kRestore: ok = ::renameat(dir, e.kept.c_str(), dir, e.name.c_str()) == 0; break;
    case Undo::kDropLink: ok = ::unlinkat(dir, e.kept.c_str(), 0) == 0 || errno == ENOENT; break;
    case Undo::kRemoveNew: ok = ::unlinkat(dir, e.name.c_str(), 0) == 0 || errno == ENOENT; break;
    case Undo::kNothing:
    case Undo::kStuck: break;
  }
  const int error = errno;
  if (ok) drop_new_name(at, e);
  errno = error;
  return ok;
}

// Completes an entry of a committed set: its kept copy and its second name
// go. True when a kept copy was removed.
bool complete(const OpenFolder& at, const Entry& e) {
  const bool removed = !e.kept.empty() && ::unlinkat(at.fd(), e.kept.c_str(), 0) == 0;
  drop_new_name(at, e);
  return removed;
}

// Names for what is said: at most ten of them, then how many more.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t k = 0; k < names.size() && k < 10; ++k) {
    if (k > 0) text += k + 1 == names.size() ? " and " : ", ";
    text += printable_text(names[k]);
  }
  if (names.size() > 10) text += " and " + std::to_string(names.size() - 10) + " more";
  return text;
}

// `text` quoted for a POSIX shell, as one word a user can paste: in single
// quotes, or, for text with control bytes or bytes that are not UTF-8, in
// $'...' with those bytes escaped.
std::string shell_word(const std::string& text) {
  if (printable_text(text) == text && text.find('\\') == std::string::npos) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string word = "$'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      word += '\\';
      word += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      word += "\\x";
      word += kDigits[byte >> 4];
      word += kDigits[byte & 15];
    } else {
      word += c;
    }
  }
  return word + "'";
}

// What a journal that is not acted on left: each earlier file kept (the
// name it is kept under, and the name it belongs to), the second names of
// new files, and whether its document took its place.
struct LeftBehind {
  std::vector<std::pair<std::string, std::string>> kept;  // {kept, belongs to}, paths
  std::vector<std::string> seconds;
  bool committed = false;
};

// Whether `kept` looks like a name the host keeps an earlier file of `name`
// under (its check unread: the journal may be of another build's).
bool looks_kept_of(const std::string& name, const std::string& kept) {
  const size_t at = kept.rfind(kKeptTag);
  return is_leaf(kept) && at != std::string::npos && at > 0 && name.compare(0, at, kept, 0, at) == 0;
}

// Reads, as far as it can be read, what the journal open at `fd` (of this
// build's or an older one's) says it kept, and looks at what stands there.
LeftBehind left_behind(int fd, EntryFolders* folders, const std::string& destination, const timespec& since) {
  LeftBehind left;
  char text[64];
  ssize_t n;
  do n = ::pread(fd, text, sizeof text, 0);
  while (n < 0 && errno == EINTR);
  const std::string head(text, n > 0 ? static_cast<size_t>(n) : 0);
  const std::string line = "zolhost journal ";
  if (head.compare(0, line.size(), line) != 0 || head.size() < line.size() + 4) return left;
  const char version = head[line.size()];
  size_t at = line.size() + 2;  // the state
  if (head[line.size() + 1] != '\n' || (version != '1' && version != '2' && version != '3')) return left;
  const char state = head[at];
  at += 2;
  if (version != '1') {
    const size_t end = head.find('\n', at);
    if (end == std::string::npos) return left;
    at = end + 1;
  }
  left.committed = state == 'C';
  JournalReader reader(fd, static_cast<off_t>(at));
  std::string field;
  uint64_t key = 0;
  if (version == '3') {
    for (int k = 0; k < 3; ++k)
      if (!reader.field(&field, PATH_MAX) || (k == 0 && !hex16_field(field, &key))) return left;
  }
  const int count = version == '3' ? 8 : 7;
  const uint64_t most = most_entries();
  for (uint64_t k = 0; k < most; ++k) {
    std::string f[8];
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) whole = reader.field(&f[i], PATH_MAX);
    if (!whole || (f[0] != "F" && f[0] != "D")) break;
    // An older journal names files of its own folder (the first by paths).
    Entry e;
    e.role = f[0][0];
    e.folder = version == '3' ? f[1] : std::string();
    e.name = leaf_of(version == '3' ? f[2] : f[1]);
    e.kept = leaf_of(version == '3' ? f[4] : f[2]);
    e.new_name = version == '3' ? f[5] : std::string();
    uint64_t device = 0, inode = 0;
    if (!number_field(f[count - 2], &device) || !number_field(f[count - 1], &inode)) break;
    e.new_device = static_cast<dev_t>(device);
    e.new_inode = static_cast<ino_t>(inode);
    if (!is_relative_folder(e.folder) || !is_leaf(e.name)) continue;
    const OpenFolder* dir = folders->open(e.folder);
    if (dir == nullptr) continue;
    struct stat st {};
    if (e.role == 'D') {
      if (e.folder.empty() && e.name == destination && (e.new_name.empty() || is_leaf(e.new_name)) &&
          ::fstatat(dir->fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && holds_new(*dir, e, st, since))
        left.committed = true;
    } else if (!e.kept.empty() && looks_kept_of(e.name, e.kept) &&
               ::fstatat(dir->fd(), e.kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      left.kept.emplace_back(entry_path(folders->path(), e.folder, e.kept), entry_path(folders->path(), e.folder, e.name));
    }
    if (is_leaf(e.new_name) && e.new_name.find(kNewTag) != std::string::npos &&
        ::fstatat(dir->fd(), e.new_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      left.seconds.push_back(entry_path(folders->path(), e.folder, e.new_name));
  }
  return left;
}

// What to do by hand with a journal left as it is (at `path`): what it
// keeps, and the one command that puts its set back (or, past its commit,
// completes it) and removes the journal.
std::string by_hand(const LeftBehind& left, const std::string& path) {
  std::vector<std::string> removed = left.seconds;
  removed.push_back(path);
  std::string command;
  if (!left.kept.empty() && !left.committed) {
    for (const auto& [kept, name] : left.kept) {
      command += "mv -f -- ";
      command += shell_word(kept);
      command += ' ';
      command += shell_word(name);
      command += " && ";
    }
  } else {
    for (const auto& kept : left.kept) removed.insert(removed.end() - 1, kept.first);
  }
  command += "rm -f --";
  for (const std::string& name : removed) {
    command += ' ';
    command += shell_word(name);
  }
  if (left.kept.empty()) return "it keeps no earlier file: remove it (" + command + "), or write elsewhere";
  std::vector<std::string> kept;
  for (const auto& [kept_as, name] : left.kept) kept.push_back(name + " (as " + leaf_of(kept_as) + ")");
  std::string words = "it keeps the earlier " + listed(kept);
  if (left.committed)
    return words + ", and its document took its place: to complete its set, remove those and the journal: " + command;
  return words + ": to put them back and remove the journal: " + command;
}

// A journal found at a destination, checked before anything in it is acted
// on: the head first, then every entry in turn as the caller asks.
class Journal {
 public:
  // `fd`: the journal open for reading, whose status is `st`; `folders`:
  // its folder and those its entries name; `destination`: the name of the
  // destination there.
  Journal(int fd, const struct stat& st, EntryFolders* folders, std::string destination)
      : fd_(fd), size_(static_cast<uint64_t>(st.st_size)), folders_(folders), destination_(std::move(destination)) {}

  // Reads and checks the head (the file's size first): "" or what is wrong.
  std::string head() {
    const uint64_t most = kHeadBytesMost + kHeadFieldsMost + most_entries() * kEntryBytesMost;
    if (size_ > most)
      return std::string("it has ") + std::to_string(size_) + " bytes, more than a journal of a set can (" +
             std::to_string(most) + ")";
    char text[kHeadBytesMost];
    ssize_t n;
    do n = ::pread(fd_, text, sizeof text, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return std::strerror(errno);
    const std::string head(text, static_cast<size_t>(n));
    const size_t version_at = kStateAt - 2;  // "zolhost journal N\n"
    if (head.size() > kStateAt && head.compare(0, version_at, kJournalHead, version_at) == 0 &&
        (head[version_at] == '1' || head[version_at] == '2') && head[version_at + 1] == '\n')
      return std::string("it is a journal of an older format (version ") + head[version_at] +
             "), which this build does not act on";
    if (head.size() < kStateAt + 2 || head.compare(0, kStateAt, kJournalHead) != 0 ||
        (head[kStateAt] != 'P' && head[kStateAt] != 'C') || head[kStateAt + 1] != '\n')
      return "it does not begin as a journal this host writes";
    head_.state = head[kStateAt];
    const size_t count_at = kStateAt + 2, end = head.find('\n', count_at);
    uint64_t count = 0;
    if (end == std::string::npos || !number_field(head.substr(count_at, end - count_at), &count) ||
        count > most_entries())
      return "its head is cut or does not count its entries";
    if (size_ > end + 1 + kHeadFieldsMost + count * kEntryBytesMost)
      return std::string("it has ") + std::to_string(size_) + " bytes, more than its " + std::to_string(count) +
             " entries can";
    count_ = count;
    JournalReader reader(fd_, static_cast<off_t>(end + 1));
    std::string key;
    if (!reader.field(&key, kKeyDigits) || !hex16_field(key, &head_.key) ||
        !reader.field(&head_.named_folder, PATH_MAX - 1) || !reader.field(&head_.named_leaf, NAME_MAX))
      return "its head is cut";
    entries_at_ = reader.position();
    if (!is_relative_folder(head_.named_folder) || !is_leaf(head_.named_leaf))
      return "its head names " + printable_text(head_.named_folder + "/" + head_.named_leaf) +
             ", which is no name of a file";
    // The destination's name: its own, or a link that leads to it.
    if ((!head_.named_folder.empty() || head_.named_leaf != destination_) &&
        !leads_to(entry_path(folders_->path(), head_.named_folder, head_.named_leaf), *folders_->open(""),
                  destination_))
      return "it was written for " + printable_text(entry_path(folders_->path(), head_.named_folder, head_.named_leaf)) +
             ", which does not lead to " + printable_text(destination_) + " (any longer)";
    return "";
  }
  const JournalHead& header() const { return head_; }

  // Reads the entries in order, checking each, and hands each to `act`
  // with its folder, open, and its number: "" when all were read and sound
  // and `act` answered "" for each, else what is wrong (the entries before
  // it were handed on).
  template <typename Act>
  std::string each_entry(Act act) {
    JournalReader reader(fd_, entries_at_);
    std::string fields[kFields];
    for (uint64_t k = 0; k < count_; ++k) {
      const std::string number = std::to_string(k + 1);
      for (int f = 0; f < kFields; ++f)
        if (!reader.field(&fields[f], kFieldMost[f])) return "it ends inside its entry " + number;
      Entry e;
      e.role = fields[0].size() == 1 ? fields[0][0] : '?';
      e.folder = fields[1];
      e.name = fields[2];
      e.asked = fields[3];
      e.kept = fields[4];
      e.new_name = fields[5];
      uint64_t numbers[2];
      for (int n = 0; n < 2; ++n)
        if (!number_field(fields[6 + n], &numbers[n])) return "its entry " + number + " is not whole";
      e.new_device = static_cast<dev_t>(numbers[0]);
      e.new_inode = static_cast<ino_t>(numbers[1]);
      const OpenFolder* at = nullptr;
      std::string wrong = foreign_entry(e, &at);
      if (wrong.empty()) wrong = act(e, *at, number);
      if (!wrong.empty()) return "its entry " + number + " " + wrong;
    }
    if (!reader.at_end()) return std::string("more follows its ") + std::to_string(count_) + " entries";
    return "";
  }

 private:
  // What makes an entry no entry of the destination's own set, or "":
  // a file of a run of this destination is the destination, or an image
  // name the driver makes of its name, or where a link at such a name
  // leads, and only the names the set keeps beside them. *at: its folder.
  std::string foreign_entry(const Entry& e, const OpenFolder** at) {
    const std::string& named = head_.named_leaf;
    if (e.role != 'D' && e.role != 'F') return "is not whole";
    if (!is_relative_folder(e.folder) || !is_leaf(e.name) || !is_leaf(e.asked))
      return "names " + printable_text(e.folder.empty() ? e.name : e.folder + "/" + e.name) + ", which is no name "
             "of a file";
    if (e.role == 'D' && (!e.folder.empty() || e.name != destination_ || e.asked != named))
      return "names " + printable_text(e.folder.empty() ? e.name : e.folder + "/" + e.name) + " as the document, not " +
             printable_text(destination_);
    if (e.role == 'F' && driver_image_number(named, e.asked) == 0)
      return "names " + printable_text(e.asked) + ", which is no image name of " + printable_text(named);
    if (!e.kept.empty() && (e.role == 'D' || !is_keyed_beside_name_of(e.name, e.kept, kKeptTag, head_.key)))
      return "keeps its earlier file under " + printable_text(e.kept) + ", which is no kept name of " +
             printable_text(e.name);
    if (!e.new_name.empty() && !is_keyed_beside_name_of(e.name, e.new_name, kNewTag, head_.key))
      return "gives its new file the name " + printable_text(e.new_name) + ", which is no second name of " +
             printable_text(e.name);
    *at = folders_->open(e.folder);
    const std::string where = entry_path(folders_->path(), e.folder, e.name);
    if (*at == nullptr) return "names " + printable_text(where) + ", whose folder cannot be opened: " + std::strerror(errno);
    // A file elsewhere than the name the run wrote: a link of the user's
    // there leads to it.
    if (e.folder != head_.named_folder || e.name != e.asked) {
      const std::string asked = entry_path(folders_->path(), head_.named_folder, e.asked);
      if (!leads_to(asked, **at, e.name))
        return "names " + printable_text(where) + ", where " + printable_text(asked) + " does not lead (any longer)";
    }
    return "";
  }

  int fd_;
  uint64_t size_;
  EntryFolders* folders_;
  std::string destination_;
  JournalHead head_;
  uint64_t count_ = 0;
  off_t entries_at_ = 0;
};

// What stands at a lock file's (or journal's) name, of status `st`, that
// keeps it from being taken, in words; empty when it may be taken.
std::string foreign_kind(const struct stat& st, bool journal) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (!S_ISREG(st.st_mode)) return "a socket";
  if (st.st_uid != ::geteuid()) return "a file of another user";
  if (!journal && st.st_size != 0) return "a file that is not empty";
  return std::string();
}

// Settles the journal an ended holder left at `target`'s lock: completed
// when its set was committed (the document in place, or the journal
// marked), else rolled back; then removed, and what it put back or removed
// said (the settle notice). Its names are reached through the target's
// folder, opened. `since`: when the lock that the journal's run held was
// taken (its lock file's change time), or, where nothing is locked, zero.
// False (said, with what to do by hand) when a journal stands there that
// cannot be acted on, or whose set cannot be put back whole: it is left as
// it is, and nothing is touched.
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes, timespec since) {
  const std::string path = journal_path(target);
  const std::string folder_path = folder_of(target), name = leaf_of(path);
  const OpenFolder folder(folder_path);
  if (folder.fd() < 0) return true;  // no folder, no journal: the writes say what is wrong
  struct stat st {};
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  const std::string foreign = foreign_kind(st, true);
  if (!foreign.empty()) {
    note(notes, path, "settle",
         "it is " + foreign + "; only a file of this user's is taken for a journal (left as it is)");
    return false;
  }
  const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat opened {};
  if (fd < 0 || ::fstat(fd, &opened) != 0 || !same_file(st, opened) || !S_ISREG(opened.st_mode)) {
    note(notes, path, "settle", fd < 0 ? std::strerror(errno) : "it changed while it was looked at (left as it is)");
    if (fd >= 0) ::close(fd);
    return false;
  }
  // Without a lock, the journal's own making bounds its run.
  if (since.tv_sec == 0 && since.tv_nsec == 0) since = opened.st_ctim;
  EntryFolders folders(folder, folder_path);
  const std::string destination = leaf_of(target);
  Journal journal(fd, opened, &folders, destination);
  // Every entry is checked before any acts; the document in place with its
  // new file commits the set. A set not committed is put back only when
  // every name of it can be.
  std::string wrong = journal.head();
  bool committed = wrong.empty() && journal.header().state == 'C';
  if (wrong.empty()) {
    wrong = journal.each_entry([&](const Entry& e, const OpenFolder& at, const std::string&) {
      struct stat now {};
      if (e.role == 'D' && ::fstatat(at.fd(), e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          holds_new(at, e, now, since))
        committed = true;
      return std::string();
    });
  }
  if (wrong.empty() && !committed) {
    wrong = journal.each_entry([&](const Entry& e, const OpenFolder& at, const std::string&) {
      std::string why;
      if (undo_of(at, e, since, &why) != Undo::kStuck) return std::string();
      return "cannot be put back: " + printable_text(entry_path(folder_path, e.folder, e.name)) + ": " + why;
    });
  }
  if (!wrong.empty()) {
    EntryFolders looked(folder, folder_path);
    const LeftBehind left = left_behind(fd, &looked, destination, since);
    ::close(fd);
    note(notes, path, "settle",
         wrong + "; only a journal of this destination's own files, whose set can be put back whole, is acted on, "
                 "and it is left as it is: " + by_hand(left, path));
    return false;
  }
  // Forward, each image independent of the others, the document last (its
  // second name, the proof of the commit, goes last); an entry acts only on
  // the files it proves to be its own.
  std::vector<std::string> restored, removed, dropped, stuck;
  (void)journal.each_entry([&](const Entry& e, const OpenFolder& at, const std::string&) {
    const std::string where = entry_path(folder_path, e.folder, e.name);
    if (committed) {
      if (complete(at, e)) dropped.push_back(where);
      return std::string();
    }
    std::string why;
    const Undo undo = undo_of(at, e, since, &why);
    if (undo == Undo::kStuck || !put_back(at, e, undo)) {
      const std::string reason = undo == Undo::kStuck ? why : std::string(std::strerror(errno));
      note(notes, where, "restore",
           reason + "; its earlier file is kept as " + printable_text(entry_path(folder_path, e.folder, e.kept)));
    } else if (undo == Undo::kRestore) {
      restored.push_back(where);
    } else if (undo == Undo::kRemoveNew) {
      removed.push_back(where);
    }
    return std::string();
  });
  folders.sync();
  if (still_there(folder.fd(), name, fd)) ::unlinkat(folder.fd(), name.c_str(), 0);
  ::close(fd);
  (void)folder.sync();
  if (settle_notice && (!restored.empty() || !removed.empty() || !dropped.empty())) {
    const std::string run = "a run writing " + printable_text(target) + " was stopped ";
    std::string said;
    if (committed) {
      said = run + "once its document had taken its place: its set is completed, and the earlier " + listed(dropped) +
             ", kept while it was placed, " + (dropped.size() == 1 ? "is" : "are") + " removed";
    } else {
      said = run + "while it placed its files: its set is put back";
      if (!restored.empty()) said += ", the earlier " + listed(restored) + " back in place";
      if (!removed.empty())
        said += std::string(restored.empty() ? "" : ",") + " and " + listed(removed) + ", which it wrote, removed";
    }
    settle_notice(path, said);
  }
  return true;
}

// Keeps the file standing at an entry's target under its kept name before
// the new file takes its place: linked (the target keeps it meanwhile),
// else, on a file system without hard links (or for what is no regular
// file), moved. Where something stands at the kept name (planted there),
// another name is taken and the journal written again with it
// (`rewrite`). False with errno set; nothing is kept then.
template <typename Rewrite>
bool keep_earlier(Entry* e, uint64_t key, Rewrite rewrite) {
  if (e->kept.empty()) return true;
  const int dir = e->at->fd();
  struct stat now {};
  if (::fstatat(dir, e->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;  // gone since
  if (now.st_dev != e->earlier_device || now.st_ino != e->earlier_inode) {
    errno = EAGAIN;  // another file took its place while the set was prepared
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) {
      e->kept = keyed_beside_name(e->name, kKeptTag, key);
      if (!rewrite()) return false;
    }
    if (S_ISREG(now.st_mode) && ::linkat(dir, e->name.c_str(), dir, e->kept.c_str(), 0) == 0) {
      e->kept_made = true;
      return true;
    }
    if (errno == EEXIST) continue;
    if (S_ISREG(now.st_mode) && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return false;
    int moved = ::renameat2(dir, e->name.c_str(), dir, e->kept.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL)  // a file system that cannot refuse to replace: the name is unforeseeable
      moved = ::renameat(dir, e->name.c_str(), dir, e->kept.c_str());
    if (moved == 0) {
      e->kept_made = true;
      e->kept_moved = true;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Gives the new file of an entry its second name, the proof that its
// target holds it once placed; where something stands at that name
// (planted there), another is taken and the journal written again. In a
// folder whose file system links no files, no entry has one: the journal
// is written again without them (their identities stand for the new
// files). False with errno set.
template <typename Rewrite>
bool name_new(Entry* e, std::vector<Entry>* entries, uint64_t key, Rewrite rewrite) {
  for (int attempt = 0; attempt < 100 && !e->new_name.empty(); ++attempt) {
    if (attempt > 0) {
      e->new_name = keyed_beside_name(e->name, kNewTag, key);
      if (!rewrite()) return false;
    }
    if (link_disk_write(*e->write, e->at->fd(), e->new_name)) {
      e->new_name_made = true;
      return true;
    }
    if (errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP || errno == ENOSYS) {
      for (Entry& other : *entries)
        if (other.at == e->at && !other.new_name_made) other.new_name.clear();
      return rewrite();
    }
    if (errno != EEXIST) return false;
  }
  if (e->new_name.empty()) return true;
  errno = EEXIST;
  return false;
}

// Gives back a kept copy made by keep_earlier and the second name made by
// name_new for a file that then could not take its place.
void unkeep(Entry* e) {
  const int dir = e->at->fd();
  if (e->kept_made) {
    if (e->kept_moved)
      (void)::renameat(dir, e->kept.c_str(), dir, e->name.c_str());
    else
      ::unlinkat(dir, e->kept.c_str(), 0);
    e->kept_made = false;
  }
  if (e->new_name_made) ::unlinkat(dir, e->new_name.c_str(), 0);
  e->new_name_made = false;
}

// SIGINT, SIGTERM and SIGHUP held back on this thread while it lives;
// those that came meanwhile are delivered when it goes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

std::string stop_reason() {
  return "a stop was asked for (signal " + std::to_string(static_cast<int>(stop_signal)) + ")";
}

void pause_briefly(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  ::nanosleep(&pause, nullptr);
}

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
  // is not the host's to remove.
  for (const std::string& name :
       entries(dir.fd(), [&](const std::string& n) { return is_beside_name(n, kBesideTag, dir.identity()); })) {
    long pid = -1;
    (void)is_beside_name(name, kBesideTag, dir.identity(), &pid);
    const int fd = open_owned(dir.fd(), name, S_IFREG);
    if (fd < 0) continue;
    if (holder_ended(fd, pid) && still_there(dir.fd(), name, fd)) ::unlinkat(dir.fd(), name.c_str(), 0);
    ::close(fd);
  }
}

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
    if (holder_ended(inner, pid) && still_there(dir.fd(), name, inner)) {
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

void remove_process_folders() {
  std::lock_guard<std::mutex> guard(reclaim_lock);
  for (const auto& [folder, held] : held_folders) {
    if (held.maker == ::getpid()) ::rmdir(folder.c_str());
    ::close(held.fd);
  }
  held_folders.clear();
}

// ------------------------------------------------------------ the lock

std::string lock_file_path(const std::string& target) { return suffixed_path(target, kLockEnding); }
std::string journal_path(const std::string& target) { return suffixed_path(target, kJournalEnding); }

std::string foreign_lock_entry(const std::string& path, bool journal) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : std::string("something that cannot be looked at (") +
                                                 std::strerror(errno) + ")";
  return foreign_kind(st, journal);
}

std::string driver_image_name(const std::string& document, int64_t number) {
  const ImageFileBase base = image_file_base(document.data(), document.size());
  return document.substr(0, base.length) + base.separator + std::to_string(number) + kImageFileEnding;
}

int64_t driver_image_number(const std::string& document, const std::string& name) {
  const std::string sample = driver_image_name(document, 1);
  const size_t stem = sample.size() - 5;  // before "1.png"
  if (name.size() < stem + 5 || name.compare(0, stem, sample, 0, stem) != 0 ||
      name.compare(name.size() - 4, 4, ".png") != 0)
    return 0;
  const size_t digits = name.size() - 4 - stem;
  if (digits > 18 || name[stem] == '0') return 0;
  int64_t number = 0;
  for (size_t k = stem; k < stem + digits; ++k) {
    if (name[k] < '0' || name[k] > '9') return 0;
    number = number * 10 + (name[k] - '0');
  }
  return number;
}

bool lock_destination(const std::string& target, DestinationLock* lock, std::vector<DeliveryNote>* notes) {
  *lock = DestinationLock{};
  const std::string path = lock_file_path(target);
  const auto start = std::chrono::steady_clock::now();
  bool said = false;
  long pause = 1;  // milliseconds between looks at a held lock, growing to 50
  for (;;) {
    const std::string foreign = foreign_lock_entry(path);
    if (!foreign.empty()) {
      note(notes, path, "lock", "it is " + foreign + "; only an empty file of this user's is taken for a lock (left as it is)");
      errno = EEXIST;
      return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      if (error == ELOOP) continue;  // a link took its place: said above
      note(notes, path, "lock", std::strerror(error));
      errno = error;
      return false;
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() || held.st_size != 0) {
      ::close(fd);  // it changed under the look above: looked at again
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The file locked must still be the one at the path: a holder removes
      // it before it lets go, and a writer that waited on it tries again.
      struct stat now {};
      if (::lstat(path.c_str(), &now) == 0 && same_file(held, now)) {
        lock->path = path;
        lock->fd = fd;
        if (settle_journal(target, notes, held.st_ctim)) return true;
        unlock_destination(lock);
        errno = EEXIST;
        return false;
      }
      ::close(fd);
      continue;
    }
    const int error = errno;
    ::close(fd);
    if (cannot_lock(error)) {
      // A file system that cannot lock: the writes go on unheld, as they can.
      ::unlink(path.c_str());
      return settle_journal(target, notes, timespec{});
    }
    if (error != EWOULDBLOCK && error != EINTR) {
      note(notes, path, "lock", std::strerror(error));
      errno = error;
      return false;
    }
    if (stop_signal != 0) {
      note(notes, path, "lock", stop_reason() + " while another run held it");
      errno = EINTR;
      return false;
    }
    if (!said && std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) {
      said = true;
      if (wait_notice) wait_notice(target, path);
    }
    pause_briefly(pause);
    pause = pause < 25 ? pause * 2 : 50;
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

bool recover_destination(const std::string& target, std::vector<DeliveryNote>* notes) {
  DestinationLock lock;
  if (!lock_destination(target, &lock, notes)) return false;
  unlock_destination(&lock);
  return true;
}

void set_lock_wait_notice(std::function<void(const std::string& target, const std::string& lock)> notice) {
  wait_notice = std::move(notice);
}

void set_settle_notice(std::function<void(const std::string& journal, const std::string& said)> notice) {
  settle_notice = std::move(notice);
}

void request_delivery_stop(int signal) { stop_signal = signal; }
int delivery_stop_signal() { return stop_signal; }

void set_placing_observer(std::function<void(PlacingStep step, const std::string& path)> observer) {
  placing_observer = std::move(observer);
}

// ------------------------------------------------------------ placing

int deliver_set(const std::string& lock_target, std::vector<DiskWrite>* files, DiskWrite* document,
                std::vector<DeliveryNote>* notes) {
  const bool beside = document != nullptr && document->kind == DiskWrite::kBeside;
  const auto give_up = [&] {
    for (DiskWrite& w : *files) abandon_disk_write(&w);
    files->clear();
    if (document != nullptr) abandon_disk_write(document);
  };
  if (!beside && files->empty()) return 0;  // a document written directly, alone: nothing to place
  DestinationLock lock;
  if (!lock_destination(lock_target, &lock, notes)) {
    give_up();
    return -1;
  }
  if (stop_signal != 0) {
    note(notes, beside ? document->path : lock_target, "write", stop_reason() + " before it took its place");
    give_up();
    unlock_destination(&lock);
    return -1;
  }
  const std::string folder_path = folder_of(lock_target), journal_file = journal_path(lock_target);
  const std::string journal = leaf_of(journal_file);
  const OpenFolder folder(folder_path);
  if (folder.fd() < 0) {
    note(notes, journal_file, "write", std::strerror(errno));
    give_up();
    unlock_destination(&lock);
    return -1;
  }
  int result = 0;
  {
    const SignalsHeld held;
    // The journal names every file of the set wherever its name leads: the
    // document, and each image the driver named after the destination's
    // name, in its own folder (a link of the user's at that name may lead
    // to another folder or name). Anything else (no image name of the
    // destination's) takes its place once the set is committed.
    JournalHead head;
    head.key = unforeseeable_key();
    const std::string journal_folder = absolute_path(folder_path);
    const std::string named = document != nullptr ? document->path : lock_target;
    const std::string named_folder = link_free_folder(named);
    head.named_folder = relative_folder(journal_folder, named_folder);
    head.named_leaf = leaf_of(named);
    std::map<std::string, std::unique_ptr<OpenFolder>> opened;  // the folders of the set, by path
    std::map<std::string, std::string> asked_folders;            // the folders images are named in, links followed
    const auto folder_at = [&](const std::string& path) -> const OpenFolder* {
      if (path == journal_folder) return &folder;
      std::unique_ptr<OpenFolder>& open = opened[path];
      if (!open) open = std::make_unique<OpenFolder>(path);
      return open->fd() >= 0 ? open.get() : nullptr;
    };
    const auto entry_of = [&](char role, DiskWrite* w, const OpenFolder* at, const std::string& in) {
      Entry e;
      e.role = role;
      e.folder = relative_folder(journal_folder, in);
      e.name = leaf_of(w->target);
      e.asked = leaf_of(w->path);
      e.new_name = keyed_beside_name(e.name, kNewTag, head.key);
      e.new_device = w->device;
      e.new_inode = w->inode;
      e.write = w;
      e.at = at;
      e.path = w->target;
      struct stat st {};
      // The earlier file is kept unless it is a folder (which the rename refuses).
      if (role == 'F' && ::fstatat(at->fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        e.kept = keyed_beside_name(e.name, kKeptTag, head.key);
        e.earlier_device = st.st_dev;
        e.earlier_inode = st.st_ino;
      }
      return e;
    };
    std::vector<Entry> entries;
    std::vector<DiskWrite*> elsewhere;
    entries.reserve(files->size() + 1);
    for (DiskWrite& w : *files) {
      std::string& asked_in = asked_folders[folder_of(w.path)];
      if (asked_in.empty()) asked_in = link_free_folder(w.path);
      const std::string in = absolute_path(folder_of(w.target));
      const OpenFolder* at = asked_in == named_folder && driver_image_number(head.named_leaf, leaf_of(w.path)) > 0
                                 ? folder_at(in)
                                 : nullptr;
      if (at != nullptr)
        entries.push_back(entry_of('F', &w, at, in));
      else
        elsewhere.push_back(&w);
    }
    const size_t images = entries.size();
    if (beside) entries.push_back(entry_of('D', document, &folder, journal_folder));
    const auto rewrite = [&] { return write_journal(folder, journal, head, entries); };
    observe(PlacingStep::kJournal, journal_file);
    if (!rewrite()) {
      note(notes, journal_file, "write", std::strerror(errno));
      give_up();
      unlock_destination(&lock);
      return -1;
    }
    size_t placed = 0;
    for (; placed < images; ++placed) {
      Entry& e = entries[placed];
      observe(PlacingStep::kPlace, e.path);
      if (!keep_earlier(&e, head.key, rewrite)) {
        note(notes, e.write->path, "write",
             errno == EAGAIN   ? std::string("another file took its place meanwhile")
             : errno == EEXIST ? std::string("something stands at every name tried for its earlier file, the last ") +
                                     printable_text(folder_of(e.path) + "/" + e.kept)
                               : std::string(std::strerror(errno)));
        result = -1;
        break;
      }
      if (!name_new(&e, &entries, head.key, rewrite) || !place_disk_write(e.write, e.at->fd())) {
        note(notes, e.write->path, "write", std::strerror(errno));
        unkeep(&e);
        result = -1;
        break;
      }
    }
    if (result == 0 && beside) {
      Entry& d = entries.back();
      observe(PlacingStep::kDocument, document->target);
      if (!name_new(&d, &entries, head.key, rewrite)) {
        note(notes, document->path, "write", std::strerror(errno));
        result = -1;
      } else if (!place_disk_write(document, folder.fd())) {
        result = errno != 0 ? errno : -1;
      }
      if (result != 0) unkeep(&d);
    }
    // A set without a document commits when its journal says so.
    if (result == 0 && !beside && !mark_committed(folder, journal)) {
      note(notes, journal_file, "write", std::strerror(errno));
      result = -1;
    }
    if (result != 0) {
      // Put back in the placing process: its own second names prove its
      // files, and go whatever becomes of the name.
      for (size_t k = placed; k-- > 0;) {
        Entry& e = entries[k];
        observe(PlacingStep::kPutBack, e.path);
        std::string why;
        const Undo undo = undo_of(*e.at, e, timespec{}, &why);
        if (undo == Undo::kStuck || !put_back(*e.at, e, undo)) {
          note(notes, e.path, "restore",
               (undo == Undo::kStuck ? why : std::string(std::strerror(errno))) + "; its earlier file is kept as " +
                   printable_text(folder_of(e.path) + "/" + e.kept));
          drop_new_name(*e.at, e);
        }
      }
      give_up();
    } else {
      for (DiskWrite* w : elsewhere) {
        observe(PlacingStep::kPlace, w->target);
        if (!place_disk_write(w)) {
          note(notes, w->path, "write", std::strerror(errno));
          result = -1;
        } else if (!sync_folder(folder_of(w->target)) && result == 0) {
          result = errno;
        }
      }
      // The kept copies go, then the second names, the document's last:
      // until it goes, it proves the commit.
      observe(PlacingStep::kSettle, journal_file);
      for (const Entry& e : entries) {
        if (e.kept_made) ::unlinkat(e.at->fd(), e.kept.c_str(), 0);
        if (e.new_name_made) ::unlinkat(e.at->fd(), e.new_name.c_str(), 0);
      }
      for (const auto& [path, open] : opened)
        if (open->fd() >= 0 && !open->sync() && result == 0) result = errno;
      if (!folder.sync() && result == 0) result = errno;
    }
    files->clear();
    // The journal's removal needs no flush: a journal that a crash brings
    // back was marked past its commit point (the document or its mark is in
    // place, the folder flushed) or rolls back a set that failed, and the
    // next holder of the lock settles it either way.
    ::unlinkat(folder.fd(), journal.c_str(), 0);
    unlock_destination(&lock);
  }
  return result;
}

}  // namespace zolhost
