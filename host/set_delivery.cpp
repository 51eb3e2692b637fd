// The delivery of a set of files to their places, and the reclaiming of
// what ended runs left (host_set_delivery.h has the promise).
//
// A journal beside the destination's lock file, written whole under a
// temporary name and renamed into place, holds after a head (a line, the
// set's state, 'P' placing or 'C' committed, and its number of entries)
// one entry a file, each field ended by a NUL byte: its role ('F' an image
// of the set, 'D' the document), its name in the journal's folder, the
// name its earlier file is kept under there (empty: nothing is kept), the
// earlier file's device and inode, and the new file's. A journal is acted
// on only when it is a regular file of this user's, no larger than a set
// can make it, whose every entry names a file of the destination's own set
// (the destination's name, or an image name the driver makes of it, and
// kept names beside them), and an entry only where the files at its names
// are the ones it records: a journal planted there can move nothing but
// the set's own files. Its names are names of its folder, reached through
// the folder opened, so that a run that reaches the folder by another path
// (another mount, a link, another working folder) settles it the same.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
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
constexpr char kFolderTag[] = "zolhost-";
constexpr char kJournalHead[] = "zolhost journal 2\n";
constexpr size_t kStateAt = sizeof kJournalHead - 1;  // the state byte's offset
constexpr size_t kNumberDigits = 20;                   // of a device or inode number
// The most an entry can take: its role, two names and four numbers, each
// ended by a NUL byte.
constexpr size_t kEntryBytesMost = 2 + 2 * (NAME_MAX + 1) + 4 * (kNumberDigits + 1);
// The most a head can take: the line, the state and the number of entries
// (at most 10 digits), each on a line.
constexpr size_t kHeadBytesMost = kStateAt + 2 + 11;

volatile std::sig_atomic_t stop_signal = 0;
thread_local std::function<void(const std::string&, const std::string&)> wait_notice;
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
  explicit OpenFolder(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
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

// One file of a set, as the journal records it: its names are names of the
// journal's folder.
struct Entry {
  char role = 'F';      // 'F' an image of the set, 'D' the document
  std::string name;     // the target
  std::string kept;     // where the earlier file is kept while the set is placed; empty: nothing is
  dev_t earlier_device = 0;
  ino_t earlier_inode = 0;
  dev_t new_device = 0;
  ino_t new_inode = 0;
  DiskWrite* write = nullptr;  // the placing process's own
  bool kept_made = false;
  bool kept_moved = false;     // moved there rather than linked (no hard links): the target was absent meanwhile
};

Entry entry_of(char role, DiskWrite* w, const OpenFolder& folder) {
  Entry e;
  e.role = role;
  e.name = leaf_of(w->target);
  e.new_device = w->device;
  e.new_inode = w->inode;
  e.write = w;
  struct stat st {};
  // The earlier file is kept unless it is a folder (which the rename refuses).
  if (role == 'F' && ::fstatat(folder.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
    e.kept = beside_name(e.name, kKeptTag, folder.identity());
    e.earlier_device = st.st_dev;
    e.earlier_inode = st.st_ino;
  }
  return e;
}

std::string journal_text(const std::vector<Entry>& entries, char state) {
  std::string text = kJournalHead;
  text += state;
  text += '\n';
  text += std::to_string(entries.size());
  text += '\n';
  const auto field = [&text](const std::string& value) {
    text += value;
    text += '\0';
  };
  for (const Entry& e : entries) {
    field(std::string(1, e.role));
    field(e.name);
    field(e.kept);
    field(std::to_string(e.earlier_device));
    field(std::to_string(e.earlier_inode));
    field(std::to_string(e.new_device));
    field(std::to_string(e.new_inode));
  }
  return text;
}

// Writes the journal `name` of `folder` whole under a temporary name beside
// it, flushed, and renames it into place (over an earlier one of the same
// set). False with errno set (nothing is left).
bool write_journal(const OpenFolder& folder, const std::string& name, const std::vector<Entry>& entries) {
  std::string temporary;
  const int fd = open_named_beside_at(folder.fd(), name, &temporary, 0600);
  if (fd < 0) return false;
  const std::string text = journal_text(entries, 'P');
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

// A journal found at a destination, checked before anything in it is acted
// on: the head first, then every entry in turn as the caller asks.
class Journal {
 public:
  // `fd`: the journal open for reading, whose status is `st`; `folder`: its
  // folder; `destination`: the name of the destination there.
  Journal(int fd, const struct stat& st, const OpenFolder& folder, std::string destination)
      : fd_(fd), size_(static_cast<uint64_t>(st.st_size)), folder_(folder), destination_(std::move(destination)) {}

  // Reads and checks the head (the file's size first): "" or what is wrong.
  std::string head() {
    const uint64_t most = kHeadBytesMost + most_entries() * kEntryBytesMost;
    if (size_ > most)
      return std::string("it has ") + std::to_string(size_) + " bytes, more than a journal of a set can (" +
             std::to_string(most) + ")";
    char text[kHeadBytesMost];
    ssize_t n;
    do n = ::pread(fd_, text, sizeof text, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return std::strerror(errno);
    const std::string head(text, static_cast<size_t>(n));
    if (head.size() < kStateAt + 2 || head.compare(0, kStateAt, kJournalHead) != 0 ||
        (head[kStateAt] != 'P' && head[kStateAt] != 'C') || head[kStateAt + 1] != '\n')
      return "it does not begin as a journal this host writes";
    state_ = head[kStateAt];
    const size_t count_at = kStateAt + 2, end = head.find('\n', count_at);
    uint64_t count = 0;
    if (end == std::string::npos || !number_field(head.substr(count_at, end - count_at), &count) ||
        count > most_entries())
      return "its head is cut or does not count its entries";
    if (size_ > end + 1 + count * kEntryBytesMost)
      return std::string("it has ") + std::to_string(size_) + " bytes, more than its " + std::to_string(count) +
             " entries can";
    count_ = count;
    entries_at_ = static_cast<off_t>(end + 1);
    return "";
  }
  char state() const { return state_; }

  // Reads the entries in order, checking each, and hands each to `act`:
  // "" when all were read and sound, else what is wrong (the entries before
  // it were handed on).
  template <typename Act>
  std::string each_entry(Act act) {
    JournalReader reader(fd_, entries_at_);
    std::string fields[7];
    const size_t most[7] = {1, NAME_MAX, NAME_MAX, kNumberDigits, kNumberDigits, kNumberDigits, kNumberDigits};
    for (uint64_t k = 0; k < count_; ++k) {
      for (int f = 0; f < 7; ++f)
        if (!reader.field(&fields[f], most[f])) return std::string("it ends inside its entry ") + std::to_string(k + 1);
      Entry e;
      e.role = fields[0].empty() ? '?' : fields[0][0];
      e.name = fields[1];
      e.kept = fields[2];
      uint64_t numbers[4];
      for (int n = 0; n < 4; ++n)
        if (!number_field(fields[3 + n], &numbers[n]))
          return std::string("its entry ") + std::to_string(k + 1) + " is not whole";
      e.earlier_device = static_cast<dev_t>(numbers[0]);
      e.earlier_inode = static_cast<ino_t>(numbers[1]);
      e.new_device = static_cast<dev_t>(numbers[2]);
      e.new_inode = static_cast<ino_t>(numbers[3]);
      const std::string wrong = foreign_entry(e);
      if (!wrong.empty()) return std::string("its entry ") + std::to_string(k + 1) + " " + wrong;
      act(e);
    }
    if (!reader.at_end()) return std::string("more follows its ") + std::to_string(count_) + " entries";
    return "";
  }

 private:
  // What makes an entry no entry of the destination's own set, or "".
  std::string foreign_entry(const Entry& e) const {
    if (e.role == 'D' && e.name != destination_)
      return std::string("names ") + printable_text(e.name) + " as the document, not " + printable_text(destination_);
    if (e.role == 'F' && driver_image_number(destination_, e.name) == 0)
      return std::string("names ") + printable_text(e.name) + ", which is no image name of " +
             printable_text(destination_);
    if (e.role != 'D' && e.role != 'F') return "is not whole";
    if (!e.kept.empty() && (e.role == 'D' || !is_beside_name_of(e.name, e.kept, kKeptTag, folder_.identity())))
      return std::string("keeps its earlier file under ") + printable_text(e.kept) + ", which is no kept name of " +
             printable_text(e.name);
    return "";
  }

  int fd_;
  uint64_t size_;
  const OpenFolder& folder_;
  std::string destination_;
  char state_ = 'P';
  uint64_t count_ = 0;
  off_t entries_at_ = 0;
};

// Whether `st` is the entry's new file (a regular file: an inode number
// the system gave again to a folder or the like is not).
bool is_new(const Entry& e, const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_dev == e.new_device && st.st_ino == e.new_inode;
}
bool is_earlier(const Entry& e, const struct stat& st) {
  return e.earlier_inode != 0 && st.st_dev == e.earlier_device && st.st_ino == e.earlier_inode;
}

// Puts back what an entry's target held before the set: the earlier file
// from its kept name, or nothing. Only this set's own files are moved: a
// new file that is no longer there, or a kept name that holds another
// file, is left alone. False (said in `notes`, the paths under
// `folder_path`, with where the earlier file is kept) when it cannot be.
bool put_back(const OpenFolder& folder, const std::string& folder_path, const Entry& e,
              std::vector<DeliveryNote>* notes) {
  const std::string target = folder_path + "/" + e.name;
  observe(PlacingStep::kPutBack, target);
  const int dir = folder.fd();
  struct stat now {};
  const bool there = ::fstatat(dir, e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  const bool placed = there && is_new(e, now);
  if (e.kept.empty()) {
    if (placed && ::unlinkat(dir, e.name.c_str(), 0) != 0) {
      note(notes, target, "restore", std::strerror(errno));
      return false;
    }
    return true;
  }
  struct stat kept {};
  if (::fstatat(dir, e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0 || !is_earlier(e, kept))
    return true;  // nothing of this set's kept
  if (there && same_file(now, kept)) {
    ::unlinkat(dir, e.kept.c_str(), 0);  // never replaced: the kept name was a second link
    return true;
  }
  std::string reason;
  if (there && !placed) {
    reason = "another file stands there now";
  } else if (::renameat(dir, e.kept.c_str(), dir, e.name.c_str()) == 0) {
    return true;
  } else {
    reason = std::strerror(errno);
  }
  note(notes, target, "restore",
       reason + "; its earlier file is kept as " + printable_text(folder_path + "/" + e.kept));
  return false;
}

// The kept copy of a committed set goes.
void drop_kept(const OpenFolder& folder, const Entry& e) {
  struct stat kept {};
  if (!e.kept.empty() && ::fstatat(folder.fd(), e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
      is_earlier(e, kept))
    ::unlinkat(folder.fd(), e.kept.c_str(), 0);
}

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
// marked), else rolled back; then removed. Its names are reached through
// the target's folder, opened. False (said) when a journal stands there
// that cannot be acted on: it is left as it is, and nothing is touched.
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes) {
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
  Journal journal(fd, opened, folder, leaf_of(target));
  // Every entry is checked before any acts; the document in place with its
  // new file commits the set.
  std::string wrong = journal.head();
  bool committed = journal.state() == 'C';
  if (wrong.empty()) {
    wrong = journal.each_entry([&](const Entry& e) {
      struct stat now {};
      if (e.role == 'D' && ::fstatat(folder.fd(), e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && is_new(e, now))
        committed = true;
    });
  }
  if (!wrong.empty()) {
    ::close(fd);
    note(notes, path, "settle",
         wrong + "; only a journal of this destination's own files is acted on (left as it is: remove it, or write "
                 "elsewhere)");
    return false;
  }
  // Forward, each image independent of the others; an entry acts only on
  // the files its identities name.
  (void)journal.each_entry([&](const Entry& e) {
    if (committed)
      drop_kept(folder, e);
    else
      put_back(folder, folder_path, e, notes);
  });
  (void)folder.sync();
  if (still_there(folder.fd(), name, fd)) ::unlinkat(folder.fd(), name.c_str(), 0);
  ::close(fd);
  (void)folder.sync();
  return true;
}

// Keeps the file standing at an entry's target under its kept name before
// the new file takes its place: linked (the target keeps it meanwhile),
// else, on a file system without hard links (or for what is no regular
// file), moved. Where something stands at the kept name (planted there),
// another name is taken and the journal written again with it
// (`rewrite`). False with errno set; nothing is kept then.
template <typename Rewrite>
bool keep_earlier(const OpenFolder& folder, Entry* e, Rewrite rewrite) {
  if (e->kept.empty()) return true;
  const int dir = folder.fd();
  struct stat now {};
  if (::fstatat(dir, e->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;  // gone since
  if (!is_earlier(*e, now)) {
    errno = EAGAIN;  // another file took its place while the set was prepared
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) {
      e->kept = beside_name(e->name, kKeptTag, folder.identity());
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

// Gives back a kept copy made by keep_earlier for a file that then could
// not take its place.
void unkeep(const OpenFolder& folder, Entry* e) {
  if (!e->kept_made) return;
  if (e->kept_moved)
    (void)::renameat(folder.fd(), e->kept.c_str(), folder.fd(), e->name.c_str());
  else
    ::unlinkat(folder.fd(), e->kept.c_str(), 0);
  e->kept_made = false;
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
        if (settle_journal(target, notes)) return true;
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
      return settle_journal(target, notes);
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
  const std::string folder_path = folder_of(lock_target), journal = leaf_of(journal_path(lock_target));
  const OpenFolder folder(folder_path);
  if (folder.fd() < 0) {
    note(notes, journal_path(lock_target), "write", std::strerror(errno));
    give_up();
    unlock_destination(&lock);
    return -1;
  }
  int result = 0;
  {
    const SignalsHeld held;
    // The journal names the set's own files: the document and the images
    // named after it in its folder. An image that a link of the user's
    // takes elsewhere takes its place once the set is committed.
    std::vector<Entry> entries;
    std::vector<DiskWrite*> elsewhere;
    entries.reserve(files->size() + 1);
    const std::string destination = leaf_of(lock_target);
    for (DiskWrite& w : *files) {
      struct stat at {};
      const bool own = driver_image_number(destination, leaf_of(w.target)) > 0 &&
                       folder_identity(folder_of(w.target), &at) && same_file(at, folder.identity());
      if (own)
        entries.push_back(entry_of('F', &w, folder));
      else
        elsewhere.push_back(&w);
    }
    const size_t images = entries.size();
    if (beside) entries.push_back(entry_of('D', document, folder));
    const auto rewrite = [&] { return write_journal(folder, journal, entries); };
    observe(PlacingStep::kJournal, journal_path(lock_target));
    if (!write_journal(folder, journal, entries)) {
      note(notes, journal_path(lock_target), "write", std::strerror(errno));
      give_up();
      unlock_destination(&lock);
      return -1;
    }
    size_t placed = 0;
    for (; placed < images; ++placed) {
      Entry& e = entries[placed];
      observe(PlacingStep::kPlace, e.write->target);
      if (!keep_earlier(folder, &e, rewrite)) {
        note(notes, e.write->path, "write",
             errno == EAGAIN   ? std::string("another file took its place meanwhile")
             : errno == EEXIST ? std::string("something stands at every name tried for its earlier file, the last ") +
                                     printable_text(folder_path + "/" + e.kept)
                               : std::string(std::strerror(errno)));
        abandon_disk_write(e.write);
        result = -1;
        break;
      }
      if (!place_disk_write(e.write, folder.fd())) {
        note(notes, e.write->path, "write", std::strerror(errno));
        unkeep(folder, &e);
        result = -1;
        break;
      }
    }
    if (result == 0 && beside) {
      observe(PlacingStep::kDocument, document->target);
      if (!place_disk_write(document, folder.fd())) result = errno != 0 ? errno : -1;
    }
    // A set without a document commits when its journal says so.
    if (result == 0 && !beside && !mark_committed(folder, journal)) {
      note(notes, journal_path(lock_target), "write", std::strerror(errno));
      result = -1;
    }
    if (result != 0) {
      for (size_t k = placed; k-- > 0;) put_back(folder, folder_path, entries[k], notes);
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
      observe(PlacingStep::kSettle, journal_path(lock_target));
      for (const Entry& e : entries)
        if (e.kept_made) ::unlinkat(folder.fd(), e.kept.c_str(), 0);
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
