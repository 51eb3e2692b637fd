// The delivery of a set of files to their places (host_set_delivery.h has
// the promise): the destination's lock, and the placing of a set, each
// earlier file kept, each new file given a second name and renamed into
// place, and all put back when one cannot take its place. The journal that
// makes a placing all or nothing is journal.cpp's (its format at its
// head), settling what an ended run left set_settling.cpp's, liveness and
// the reclaiming of what ended runs left reclaiming.cpp's;
// set_delivery_parts.h declares what they share.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/images.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "set_delivery_parts.h"
#include "zolhost.h"

namespace zolhost {

using namespace delivery_detail;

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// Runs `undo` when the scope it lives in is left by an exception.
template <typename Undo>
class OnUnwind {
 public:
  explicit OnUnwind(Undo undo) : undo_(std::move(undo)), exceptions_(std::uncaught_exceptions()) {}
  ~OnUnwind() {
    if (std::uncaught_exceptions() > exceptions_) undo_();
  }
  OnUnwind(const OnUnwind&) = delete;
  OnUnwind& operator=(const OnUnwind&) = delete;

 private:
  Undo undo_;
  int exceptions_;
};

thread_local std::function<void(const std::string&, const std::string&)> wait_notice;
std::function<void(PlacingStep, const std::string&)> placing_observer;

void observe(PlacingStep step, const std::string& path) {
  if (placing_observer) placing_observer(step, path);
}

std::string stop_reason() {
  return "a stop was asked for (signal " + std::to_string(static_cast<int>(stop_signal)) + ")";
}

void pause_briefly(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  ::nanosleep(&pause, nullptr);
}

}  // namespace

namespace delivery_detail {

void note(std::vector<DeliveryNote>* notes, const std::string& path, const char* what, const std::string& reason) {
  // A note the memory cannot hold is lost: what it tells of goes on.
  try {
    if (notes != nullptr) notes->push_back(DeliveryNote{path, what, reason});
  } catch (const std::bad_alloc&) {
  }
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Errors of a file system that cannot lock.
bool cannot_lock(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF;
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

}  // namespace delivery_detail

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
  // Named before the lock file is opened: nothing is made after it that a
  // failure to allocate could leave behind.
  lock->path = path;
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
    // Whether a lock file stood there (a killed holder's, whose birth says
    // when its run took the lock), or this run makes it.
    struct stat stood {};
    const bool found = ::lstat(path.c_str(), &stood) == 0;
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
        lock->fd = fd;
        // When the lock file that stood there was made (its killed holder's).
        struct stat born_of {};
        timespec born{};
        if (!found || !same_file(stood, held) || !status_at(fd, "", &born_of, &born)) born = timespec{};
        if (settle_journal(target, notes, born)) return true;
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

bool unlock_destination(DestinationLock* lock) {
  if (lock->fd < 0) return true;
  const int error = errno;
  const bool removed = ::unlink(lock->path.c_str()) == 0 || errno == ENOENT;
  const int failure = errno;
  ::close(lock->fd);
  *lock = DestinationLock{};
  errno = removed ? error : failure;
  return removed;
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

namespace {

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
  if (!is_earlier_file(now, *e)) {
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

}  // namespace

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
  // What throws before the journal is written (the memory for a name or a
  // path) leaves nothing: the set is given up and the lock let go. From
  // the journal on, a failure to allocate fails the placing as a refusal
  // of the system does, and the set is put back.
  const OnUnwind unwound([&] {
    give_up();
    unlock_destination(&lock);
  });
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
  bool committed = false;
  int unflushed = 0;              // the system's reason a folder could not be flushed after the commit
  std::string unflushed_folder;   // the first such folder
  std::string left;               // a name of the placing that could not be removed after the commit
  int left_error = 0;
  {
    const SignalsHeld held;
    // The journal's file is made first: its birth keys the set's names.
    observe(PlacingStep::kJournal, journal_file);
    JournalHead head;
    JournalWriting writing(folder, journal);
    if (!writing.begin(&head)) {
      note(notes, journal_file, "write", std::strerror(errno));
      give_up();
      unlock_destination(&lock);
      return -1;
    }
    // The journal names every file of the set wherever its name leads: the
    // document, and each image the driver named after the destination's
    // name, in its own folder (a link of the user's at that name may lead
    // to another folder or name). Anything else (no image name of the
    // destination's) takes its place once the set is committed.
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
      e.new_name = keyed_beside_name(e.name, kNewTag, head.set_key);
      e.new_device = w->device;
      e.new_inode = w->inode;
      e.write = w;
      e.at = at;
      e.path = w->target;
      struct stat st {};
      // The earlier file is kept unless it is a folder (which the rename refuses).
      if (role == 'F' && ::fstatat(at->fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        e.kept = keyed_beside_name(e.name, kKeptTag, head.set_key);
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
      const bool named = asked_in == named_folder && driver_image_number(head.named_leaf, leaf_of(w.path)) > 0;
      const OpenFolder* at = named ? folder_at(in) : nullptr;
      if (named && at == nullptr) {
        // An image of the set whose folder cannot be reached: the set
        // cannot be placed as one, and nothing is.
        note(notes, w.path, "write", std::strerror(errno));
        give_up();
        unlock_destination(&lock);
        return -1;
      }
      if (at != nullptr)
        entries.push_back(entry_of('F', &w, at, in));
      else
        elsewhere.push_back(&w);
    }
    const size_t images = entries.size();
    if (beside) entries.push_back(entry_of('D', document, &folder, journal_folder));
    const auto rewrite = [&] { return writing.write(head, entries); };
    if (!rewrite()) {
      note(notes, journal_file, "write", std::strerror(errno));
      give_up();
      unlock_destination(&lock);
      return -1;
    }
    size_t placed = 0;
    try {
      for (; placed < images; ++placed) {
        Entry& e = entries[placed];
        observe(PlacingStep::kPlace, e.path);
        if (!keep_earlier(&e, head.set_key, rewrite)) {
          note(notes, e.write->path, "write",
               errno == EAGAIN   ? std::string("another file took its place meanwhile")
               : errno == EEXIST ? std::string("something stands at every name tried for its earlier file, the last ") +
                                       printable_text(folder_of(e.path) + "/" + e.kept)
                                 : std::string(std::strerror(errno)));
          result = -1;
          break;
        }
        if (!name_new(&e, &entries, head.set_key, rewrite) || !place_disk_write(e.write, e.at->fd())) {
          note(notes, e.write->path, "write", std::strerror(errno));
          unkeep(&e);
          result = -1;
          break;
        }
      }
      if (result == 0 && beside) {
        Entry& d = entries.back();
        observe(PlacingStep::kDocument, document->target);
        if (!name_new(&d, &entries, head.set_key, rewrite)) {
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
    } catch (const std::bad_alloc&) {
      // The entry being placed gives back what it made.
      if (placed < entries.size()) unkeep(&entries[placed]);
      result = ENOMEM;
    }
    if (result != 0) {
      // Put back in the placing process: its own second names prove its
      // files, and go whatever becomes of the name.
      Telling own;
      own.own = true;
      for (size_t k = placed; k-- > 0;) {
        Entry& e = entries[k];
        try {
          observe(PlacingStep::kPutBack, e.path);
          std::string why;
          const Undo undo = undo_of(*e.at, e, own, &why);
          if (undo == Undo::kStuck || !put_back(*e.at, e, undo)) {
            note(notes, e.path, "restore",
                 (undo == Undo::kStuck ? why : std::string(std::strerror(errno))) + "; its earlier file is kept as " +
                     printable_text(folder_of(e.path) + "/" + e.kept));
            drop_new_name(*e.at, e);
          }
        } catch (const std::bad_alloc&) {
          // Stuck for want of memory: the earlier file stays kept.
          drop_new_name(*e.at, e);
        }
      }
      give_up();
    } else {
      committed = true;
      const auto not_flushed = [&](const std::string& in) {
        if (unflushed != 0) return;
        unflushed = errno != 0 ? errno : EIO;
        unflushed_folder = in;
      };
      for (DiskWrite* w : elsewhere) {
        try {
          observe(PlacingStep::kPlace, w->target);
          if (!place_disk_write(w)) {
            note(notes, w->path, "write", std::strerror(errno));
            result = -1;
          } else if (!sync_folder(folder_of(w->target))) {
            not_flushed(folder_of(w->target));
          }
        } catch (const std::bad_alloc&) {
          abandon_disk_write(w);
          if (result == 0) result = ENOMEM;
        }
      }
      // The kept copies go, then the second names, the document's last:
      // until it goes, it proves the commit. A name that cannot be removed
      // stops the clean-up there: it and the names after it stay with the
      // journal, which the next holder of the lock completes as it
      // completes a set whose run ended past its commit.
      observe(PlacingStep::kSettle, journal_file);
      const auto gone = [&](const Entry& e, bool made, const std::string& name) {
        if (!made || ::unlinkat(e.at->fd(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
        left = folder_of(e.path) + "/" + name;
        left_error = errno;
        return false;
      };
      for (const Entry& e : entries)
        if (!gone(e, e.kept_made, e.kept) || !gone(e, e.new_name_made, e.new_name)) break;
      for (const auto& [path, open] : opened)
        if (open->fd() >= 0 && !open->sync()) not_flushed(path);
      if (!folder.sync()) not_flushed(folder_path);
    }
    files->clear();
    // The journal goes (but where a name is left for the next run) and so
    // does the lock before anything is said: what is said needs memory,
    // and what cannot be said for want of it is lost, never the state the
    // set is left in.
    int journal_error = 0;
    if (left.empty() && ::unlinkat(folder.fd(), journal.c_str(), 0) != 0 && errno != ENOENT) journal_error = errno;
    // The journal's removal needs no flush: a journal that a crash brings
    // back was marked past its commit point (the document or its mark is in
    // place, the folder flushed) or rolls back a set that failed, and the
    // next holder of the lock settles it either way.
    const int lock_error = unlock_destination(&lock) ? 0 : errno;
    if (unflushed != 0 && result == 0) result = kPlacedNotFlushed;
    try {
      // What is left once the set is in place is said, with who removes it.
      const std::string in_place = beside ? "the new document " + printable_text(document->path) + " is in place"
                                          : "the new files are in place";
      const std::string next_run = "the next run that writes " + printable_text(lock_target);
      if (!left.empty()) {
        note(notes, left, "remove",
             std::string(std::strerror(left_error)) + "; " + in_place + ", and " + next_run +
                 " removes what is left of its placing, with the journal " + printable_text(journal_file) +
                 ", which stays until then");
      } else if (journal_error != 0) {
        note(notes, journal_file, "remove",
             std::string(std::strerror(journal_error)) + "; " + (committed ? in_place + ", and " : std::string()) +
                 next_run + " settles and removes it");
      }
      if (lock_error != 0)
        note(notes, lock_file_path(lock_target), "remove",
             std::string(std::strerror(lock_error)) + "; " + next_run + " takes it over and removes it");
      // Said last: the line a program's log shows of the close.
      if (unflushed != 0)
        note(notes, unflushed_folder, "flush the folder",
             std::string(std::strerror(unflushed)) + "; " + in_place + ", but may not survive a crash until the " +
                 "disk is flushed");
    } catch (const std::bad_alloc&) {
    }
  }
  return result;
}

}  // namespace zolhost
