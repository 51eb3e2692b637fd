// The delivery of a set of files to their places, and the reclaiming of
// what ended runs left (host_set_delivery.h has the promise).
//
// A journal beside the destination's lock file, written whole under a
// temporary name and renamed into place, holds after a head line and the
// set's state ('P' placing, 'C' committed) one entry a file, each field
// ended by a NUL byte: its role ('F' a file of the set, 'D' the document),
// its target, the name its earlier file is kept under (empty: nothing is
// kept), the earlier file's device and inode, and the new file's. A
// journal is acted on only when it is a regular file of this user's, and
// an entry only where the files at its names are the ones it records, so
// that nothing but this set's own files is ever moved.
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

#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "zolhost.h"

namespace zolhost {

namespace {

constexpr char kLockEnding[] = ".zollock";
constexpr char kJournalEnding[] = ".zoljournal";
constexpr char kKeptTag[] = ".zolkept-";
constexpr char kFolderTag[] = "zolhost-";
constexpr char kJournalHead[] = "zolhost journal 1\n";
constexpr size_t kStateAt = sizeof kJournalHead - 1;  // the state byte's offset
constexpr int kFieldsPerEntry = 7;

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

// The digits at text[at..end): their value, or -1 when there are none or
// anything else stands there.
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

// ------------------------------------------------------------ the journal

// One file of a set, as the journal records it.
struct Entry {
  char role = 'F';      // 'F' a file of the set, 'D' the document
  std::string target;
  std::string kept;     // where the earlier file is kept while the set is placed; empty: nothing is
  dev_t earlier_device = 0;
  ino_t earlier_inode = 0;
  dev_t new_device = 0;
  ino_t new_inode = 0;
  DiskWrite* write = nullptr;  // the placing process's own
  bool kept_made = false;
  bool kept_moved = false;     // moved there rather than linked (no hard links): the target was absent meanwhile
};

Entry entry_of(char role, DiskWrite* w) {
  Entry e;
  e.role = role;
  e.target = w->target;
  e.new_device = w->device;
  e.new_inode = w->inode;
  e.write = w;
  struct stat st {};
  // The earlier file is kept unless it is a folder (which the rename refuses).
  if (role == 'F' && ::lstat(w->target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    e.kept = beside_path(w->target, kKeptTag);
    e.earlier_device = st.st_dev;
    e.earlier_inode = st.st_ino;
  }
  return e;
}

std::string journal_text(const std::vector<Entry>& entries, char state) {
  std::string text = kJournalHead;
  text += state;
  text += '\n';
  const auto field = [&text](const std::string& value) {
    text += value;
    text += '\0';
  };
  for (const Entry& e : entries) {
    field(std::string(1, e.role));
    field(e.target);
    field(e.kept);
    field(std::to_string(e.earlier_device));
    field(std::to_string(e.earlier_inode));
    field(std::to_string(e.new_device));
    field(std::to_string(e.new_inode));
  }
  return text;
}

// Writes the journal whole under a temporary name beside it, flushed, and
// renames it into place. False with errno set (nothing is left).
bool write_journal(const std::string& path, const std::vector<Entry>& entries) {
  std::string temporary;
  const int fd = open_named_beside(path, &temporary, 0600);
  if (fd < 0) return false;
  const std::string text = journal_text(entries, 'P');
  bool ok = write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0 &&
            ::rename(temporary.c_str(), path.c_str()) == 0;
  const int error = errno;
  if (!ok) ::unlink(temporary.c_str());
  ::close(fd);
  if (ok) ok = sync_folder(folder_of(path));
  errno = error;
  return ok;
}

// Marks a journal's set committed (a set without a document). False with
// errno set.
bool mark_committed(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const char state = 'C';
  const bool ok = ::pwrite(fd, &state, 1, static_cast<off_t>(kStateAt)) == 1 && ::fdatasync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

bool number_field(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  *value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// The journal's state and entries; false when the text is no journal this
// host wrote, or an entry's kept name is not beside its target.
bool parse_journal(const std::string& text, char* state, std::vector<Entry>* entries) {
  if (text.size() < kStateAt + 2 || text.compare(0, kStateAt, kJournalHead) != 0 || text[kStateAt + 1] != '\n')
    return false;
  *state = text[kStateAt];
  if (*state != 'P' && *state != 'C') return false;
  std::vector<std::string> fields;
  size_t at = kStateAt + 2;
  while (at < text.size()) {
    const size_t end = text.find('\0', at);
    if (end == std::string::npos) return false;
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() % kFieldsPerEntry != 0) return false;
  for (size_t k = 0; k < fields.size(); k += kFieldsPerEntry) {
    Entry e;
    uint64_t numbers[4];
    if (fields[k].size() != 1 || (fields[k][0] != 'F' && fields[k][0] != 'D') || fields[k + 1].empty()) return false;
    for (int n = 0; n < 4; ++n)
      if (!number_field(fields[k + 3 + n], &numbers[n])) return false;
    e.role = fields[k][0];
    e.target = fields[k + 1];
    e.kept = fields[k + 2];
    if (!e.kept.empty() && (folder_of(e.kept) != folder_of(e.target) ||
                            leaf_of(e.kept).find(kKeptTag) == std::string::npos))
      return false;
    e.earlier_device = static_cast<dev_t>(numbers[0]);
    e.earlier_inode = static_cast<ino_t>(numbers[1]);
    e.new_device = static_cast<dev_t>(numbers[2]);
    e.new_inode = static_cast<ino_t>(numbers[3]);
    entries->push_back(e);
  }
  return true;
}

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
// file, is left alone. False (said in `notes`, with where the earlier file
// is kept) when it cannot be.
bool put_back(const Entry& e, std::vector<DeliveryNote>* notes) {
  observe(PlacingStep::kPutBack, e.target);
  struct stat now {};
  const bool there = ::lstat(e.target.c_str(), &now) == 0;
  const bool placed = there && is_new(e, now);
  if (e.kept.empty()) {
    if (placed && ::unlink(e.target.c_str()) != 0) {
      note(notes, e.target, "restore", std::strerror(errno));
      return false;
    }
    return true;
  }
  struct stat kept {};
  if (::lstat(e.kept.c_str(), &kept) != 0 || !is_earlier(e, kept)) return true;  // nothing of this set's kept
  if (there && same_file(now, kept)) {
    ::unlink(e.kept.c_str());  // never replaced: the kept name was a second link
    return true;
  }
  std::string reason;
  if (there && !placed) {
    reason = "another file stands there now";
  } else if (::rename(e.kept.c_str(), e.target.c_str()) == 0) {
    return true;
  } else {
    reason = std::strerror(errno);
  }
  note(notes, e.target, "restore", reason + "; its earlier file is kept as " + printable_text(e.kept));
  return false;
}

// The kept copy of a committed set goes.
void drop_kept(const Entry& e) {
  struct stat kept {};
  if (!e.kept.empty() && ::lstat(e.kept.c_str(), &kept) == 0 && is_earlier(e, kept)) ::unlink(e.kept.c_str());
}

// Flushes the folders of the entries' targets and of the journal. False
// with errno set.
bool sync_folders(const std::vector<Entry>& entries, const std::string& journal) {
  std::set<std::string> folders = {folder_of(journal)};
  for (const Entry& e : entries) folders.insert(folder_of(e.target));
  bool ok = true;
  int error = 0;
  for (const std::string& folder : folders) {
    if (!sync_folder(folder) && ok) {
      ok = false;
      error = errno;
    }
  }
  errno = error;
  return ok;
}

// Settles the journal an ended holder left at `target`'s lock: completed
// when its set was committed (the document in place, or the journal
// marked), else rolled back; then removed. False (said) when a journal
// stands there that cannot be acted on: it is left as it is.
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes) {
  const std::string path = journal_path(target);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  const std::string foreign = foreign_lock_entry(path, true);
  if (!foreign.empty()) {
    note(notes, path, "settle", "it is " + foreign + "; only a file of this user's is taken for a journal (left as it is)");
    return false;
  }
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  }
  char state = 'P';
  std::vector<Entry> entries;
  if (fd < 0 || !parse_journal(text, &state, &entries)) {
    note(notes, path, "settle", fd < 0 ? std::strerror(errno) : "it is not a journal this host wrote (left as it is)");
    return false;
  }
  bool committed = state == 'C';
  for (const Entry& e : entries) {
    struct stat now {};
    if (e.role == 'D' && ::lstat(e.target.c_str(), &now) == 0 && is_new(e, now)) committed = true;
  }
  if (committed) {
    for (const Entry& e : entries) drop_kept(e);
  } else {
    for (size_t k = entries.size(); k-- > 0;) put_back(entries[k], notes);
  }
  (void)sync_folders(entries, path);
  ::unlink(path.c_str());
  (void)sync_folder(folder_of(path));
  return true;
}

// Keeps the file standing at an entry's target under its kept name before
// the new file takes its place: linked (the target keeps it meanwhile),
// else, on a file system without hard links (or for what is no regular
// file), moved. False with errno set; nothing is kept then.
bool keep_earlier(Entry* e) {
  if (e->kept.empty()) return true;
  struct stat now {};
  if (::lstat(e->target.c_str(), &now) != 0) return errno == ENOENT;  // gone since: nothing to keep
  if (!is_earlier(*e, now)) {
    errno = EAGAIN;  // another file took its place while the set was prepared
    return false;
  }
  if (S_ISREG(now.st_mode) && ::link(e->target.c_str(), e->kept.c_str()) == 0) {
    e->kept_made = true;
    return true;
  }
  if (S_ISREG(now.st_mode) && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return false;
  if (::rename(e->target.c_str(), e->kept.c_str()) != 0) return false;
  e->kept_made = true;
  e->kept_moved = true;
  return true;
}

// Gives back a kept copy made by keep_earlier for a file that then could
// not take its place.
void unkeep(Entry* e) {
  if (!e->kept_made) return;
  if (e->kept_moved)
    (void)::rename(e->kept.c_str(), e->target.c_str());
  else
    ::unlink(e->kept.c_str());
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

bool holds_live_lock_at(int fd, const std::string& path) {
  return !hold_live_lock(fd) || still_there(AT_FDCWD, path, fd);
}

void reclaim_folder(const std::string& folder) {
  static std::set<std::string> done;  // once a folder a process
  std::lock_guard<std::mutex> guard(reclaim_lock);
  if (!done.insert(folder).second) return;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  for (const std::string& name : entries(dir, [](const std::string& n) { return beside_owner(n) >= 0; })) {
    const int fd = open_owned(dir, name, S_IFREG);
    if (fd < 0) continue;
    if (holder_ended(fd, beside_owner(name)) && still_there(dir, name, fd)) ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
  }
  ::close(dir);
}

std::string make_process_folder(const std::string& base) {
  std::lock_guard<std::mutex> guard(reclaim_lock);
  const int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    for (const std::string& name : entries(dir, [](const std::string& n) { return folder_owner(n) >= 0; })) {
      const int inner = open_owned(dir, name, S_IFDIR);
      if (inner < 0) continue;
      if (holder_ended(inner, folder_owner(name)) && still_there(dir, name, inner)) {
        for (const std::string& file : entries(inner, [](const std::string&) { return true; }))
          if (owned_entry(inner, file, S_IFREG)) ::unlinkat(inner, file.c_str(), 0);
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
      }
      ::close(inner);
    }
    ::close(dir);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string pattern = base + "/" + kFolderTag + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::string();
    // Locked, it is this process's; a reclaimer that took the lock first
    // (or found it before it could be opened) removed it, and another is
    // made.
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;
    if (fd < 0) {
      ::rmdir(pattern.c_str());
      return std::string();
    }
    if (!holds_live_lock_at(fd, pattern)) {
      ::close(fd);
      continue;
    }
    held_folders[pattern] = HeldFolder{fd, ::getpid()};
    return pattern;
  }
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
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (!S_ISREG(st.st_mode)) return "a socket";
  if (st.st_uid != ::geteuid()) return "a file of another user";
  if (!journal && st.st_size != 0) return "a file that is not empty";
  return std::string();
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
  int result = 0;
  {
    const SignalsHeld held;
    std::vector<Entry> entries;
    entries.reserve(files->size() + 1);
    for (DiskWrite& w : *files) entries.push_back(entry_of('F', &w));
    if (beside) entries.push_back(entry_of('D', document));
    const std::string journal = journal_path(lock_target);
    observe(PlacingStep::kJournal, journal);
    if (!write_journal(journal, entries)) {
      note(notes, journal, "write", std::strerror(errno));
      give_up();
      unlock_destination(&lock);
      return -1;
    }
    size_t placed = 0;
    for (; placed < files->size(); ++placed) {
      Entry& e = entries[placed];
      observe(PlacingStep::kPlace, e.target);
      if (!keep_earlier(&e)) {
        note(notes, e.write->path, "write",
             errno == EAGAIN ? std::string("another file took its place meanwhile") : std::strerror(errno));
        abandon_disk_write(e.write);
        result = -1;
        break;
      }
      if (!place_disk_write(e.write)) {
        note(notes, e.write->path, "write", std::strerror(errno));
        unkeep(&e);
        result = -1;
        break;
      }
    }
    if (result == 0 && beside) {
      observe(PlacingStep::kDocument, document->target);
      if (!place_disk_write(document)) result = errno != 0 ? errno : -1;
    }
    // A set without a document commits when its journal says so.
    if (result == 0 && !beside && !mark_committed(journal)) {
      note(notes, journal, "write", std::strerror(errno));
      result = -1;
    }
    if (result != 0) {
      for (size_t k = placed; k-- > 0;) put_back(entries[k], notes);
      give_up();
    } else {
      observe(PlacingStep::kSettle, journal);
      for (const Entry& e : entries)
        if (e.kept_made) ::unlink(e.kept.c_str());
      if (!sync_folders(entries, journal)) result = errno;
    }
    files->clear();
    // The journal's removal needs no flush: a journal that a crash brings
    // back was marked past its commit point (the document or its mark is in
    // place, the folders flushed) or rolls back a set that failed, and the
    // next holder of the lock settles it either way.
    ::unlink(journal.c_str());
    unlock_destination(&lock);
  }
  return result;
}

}  // namespace zolhost
