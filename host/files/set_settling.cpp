// Settling what an ended run left at a destination (host_set_delivery.h
// has the promise, journal.cpp the journal's formats): the journal checked
// whole before anything in it is acted on, its set completed or put back
// on the files each entry proves its own, and what that did said. A
// journal that cannot be acted on is left for the way out by hand
// (settling_by_hand.cpp). Telling an entry's files serves the placing too,
// for a set it could not place whole.
//
// How a file is told. A settle removes or replaces a file at a name of the
// set only when it is the entry's new file by what the file system keeps
// of it: the identity (inode, on its device or on the same file system
// mounted again) the journal records, one file with the entry's second
// name where it has one, and changed no earlier than the lock its run held
// was made and than the journal and the entry's kept name were made (within
// two ticks of the system's coarse clock, which may order change times of
// two files made one after the other that far out of order; where its lock
// file is gone, no earlier than the journal, exactly): the lock is taken,
// the journal written and each kept name made before the new file takes its
// place. A second name alone never proves it: a link or a copy of
// the file at the name, planted, or brought by an archive or a copy of the
// journal's files into another folder, would. Where the identity no longer
// holds (the folder copied, with its links or without), a file that is one
// file with its second name or a copy of it (at most kCopyBytesMost bytes,
// in the journal's own folder) cannot be told from one written since: a new
// file where nothing stood is left, and said; one over an earlier file
// makes the journal refused, its set untouched, with a way out by hand
// that puts the earlier file back where the second name still holds. An
// entry in another folder (where a link of the user's at an image name
// leads) is removed only with its second name: a run that wrote there
// linked one. Checking a journal reads at most kCopyBytesMost bytes of each
// of two files an entry, and its own bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "set_delivery_parts.h"
#include "zolhost.h"

namespace zolhost {

namespace {

thread_local std::function<void(const std::string&, const std::string&)> settle_notice;

}  // namespace

namespace delivery_detail {

// Whether the entries `a` and `b` of the open folder `dir` (of status `sa`
// and `sb`) are one file, or regular files of the same bytes, no more than
// kCopyBytesMost of them (a copy of the folder that kept no links).
bool copy_of(int dir, const std::string& a, const struct stat& sa, const std::string& b, const struct stat& sb) {
  if (same_file(sa, sb)) return true;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size || sa.st_size > kCopyBytesMost)
    return false;
  const int fa = ::openat(dir, a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int fb = ::openat(dir, b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  struct stat oa {}, ob {};
  same = same && ::fstat(fa, &oa) == 0 && ::fstat(fb, &ob) == 0 && same_file(oa, sa) && same_file(ob, sb) &&
         oa.st_size == sa.st_size && ob.st_size == sa.st_size;
  std::vector<char> pa(same ? static_cast<size_t>(sa.st_size) + 1 : 0), pb(pa.size());
  if (same) {
    // One read each, one byte past the size: a file that grew meanwhile is
    // no copy.
    const ssize_t na = ::pread(fa, pa.data(), pa.size(), 0), nb = ::pread(fb, pb.data(), pb.size(), 0);
    same = na == sa.st_size && nb == na && std::memcmp(pa.data(), pb.data(), static_cast<size_t>(na)) == 0;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

namespace {

// Whether the change time `a` is not before `b`, within two ticks of the
// system's coarse clock: a file system gives one file a change time of that
// clock and another, changed after it, a finer one, out of order by up to a
// tick. `exact`: not at all before.
bool not_before(const timespec& a, const timespec& b, bool exact = false) {
  static const int64_t slack = [] {
    timespec tick{};
    const int64_t ns = ::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0
                           ? static_cast<int64_t>(tick.tv_sec) * 1000000000 + tick.tv_nsec
                           : 10000000;
    return 2 * std::min<int64_t>(std::max<int64_t>(ns, 1000000), 100000000);
  }();
  const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return ns(a) + (exact ? 0 : slack) >= ns(b);
}

// Whether the file of status `st` changed no earlier than the lock its run
// held was made and than `after` (the journal's making, or the kept
// name's): a file that stood there before that run began is never taken
// for one it placed. Where that lock file is gone (this run made its own),
// the journal's making bounds the run, exactly: a file changed before the
// journal was planted is not taken, however short the while.
bool placed_since(const struct stat& st, const timespec& after, const Telling& telling) {
  const bool locked = telling.lock_taken.tv_sec != 0 || telling.lock_taken.tv_nsec != 0;
  if (!locked) return not_before(st.st_ctim, telling.journal_made, true) && not_before(st.st_ctim, after);
  return not_before(st.st_ctim, telling.lock_taken) && not_before(st.st_ctim, after);
}

// What the file at an entry's name (of status `st`, in the open folder
// `at`) is, against the journal: `after`, when the journal (or the
// entry's kept name) was made.
Holds what_holds(const OpenFolder& at, const Entry& e, const struct stat& st, const Telling& telling,
                 const timespec& after) {
  if (!S_ISREG(st.st_mode)) return Holds::kOther;
  // Its inode, on its device, or on its file system mounted again (a new
  // device number, the same inodes).
  const bool identity = e.new_inode != 0 && st.st_ino == e.new_inode && (!telling.own || st.st_dev == e.new_device);
  if (telling.own) return identity ? Holds::kNew : Holds::kOther;
  if (!e.new_name.empty()) {
    struct stat second {};
    // Its run gives the second name before it places the file.
    if (::fstatat(at.fd(), e.new_name.c_str(), &second, AT_SYMLINK_NOFOLLOW) != 0) return Holds::kOther;
    const bool one = same_file(second, st);
    if (identity) return one && placed_since(st, after, telling) ? Holds::kNew : Holds::kOther;
    if (e.folder.empty() && (one || copy_of(at.fd(), e.new_name, second, e.name, st))) return Holds::kCopy;
    return one ? Holds::kUntold : Holds::kOther;
  }
  // A journal that tells files by identities alone, where they do not hold
  // (its folder copied): a match is the file system's reuse of a number.
  if (telling.version < kJournalVersion && !telling.identities_hold) return Holds::kUntold;
  return identity && placed_since(st, after, telling) ? Holds::kNew : Holds::kOther;
}

}  // namespace

// What an entry's name holds now, and what putting it back takes.
EntryLook look_at(const OpenFolder& at, const Entry& e, const Telling& telling) {
  const int dir = at.fd();
  EntryLook look;
  struct stat now {}, kept {}, second {};
  const bool there = ::fstatat(dir, e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  look.kept_there = !e.kept.empty() && ::fstatat(dir, e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0;
  look.second_there = !e.new_name.empty() && ::fstatat(dir, e.new_name.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0;
  const auto stuck = [&look](const std::string& why, bool untold = false) {
    look.undo = Undo::kStuck;
    look.untold = untold;
    look.why = why;
    return look;
  };
  // The document of a set not committed is the earlier one: a rollback
  // leaves it (only its second name goes).
  if (e.role == 'D' && !telling.own) return look;
  if (look.kept_there) {
    // A journal that records the earlier file keeps it under its name.
    if (telling.identities_hold && e.earlier_inode != 0 && !is_earlier_file(kept, e))
      return stuck("its kept name holds another file than the earlier one it kept");
    // One file at both names (a rename between them would do nothing).
    if (there && same_file(now, kept)) {
      look.undo = Undo::kDropLink;
      look.holds = Holds::kOther;
      return look;
    }
    if (!there) {
      look.undo = Undo::kRestore;
      return look;
    }
    look.holds = what_holds(at, e, now, telling, kept.st_ctim);
    if (look.holds == Holds::kNew) {
      look.undo = Undo::kRestore;
      return look;
    }
    if (copy_of(dir, e.name, now, e.kept, kept)) {
      look.undo = Undo::kDropLink;
      return look;
    }
    if (look.holds == Holds::kCopy)
      return stuck("the file there, one file with its second name or a copy of it but not of the identity its "
                   "journal records, cannot be told from one written since (its folder was copied, or the journal "
                   "and its names were copied here)",
                   true);
    if (look.holds == Holds::kUntold)
      return stuck("the file there cannot be told from the one its run wrote (its journal, of version " +
                       std::to_string(telling.version) + ", tells them by identities that do not hold here)",
                   true);
    return stuck("another file stands there now");
  }
  look.holds = there ? what_holds(at, e, now, telling, telling.journal_made) : Holds::kNothing;
  if (e.kept.empty()) {
    // In another folder, only with the second name its run linked there.
    if (look.holds == Holds::kNew && (e.folder.empty() || !e.new_name.empty() || telling.own))
      look.undo = Undo::kRemoveNew;
    return look;
  }
  if (look.holds == Holds::kNew || look.holds == Holds::kCopy)
    return stuck("its earlier file is gone from the name it was kept under");
  return look;
}

// What putting back an entry takes; *why: for kStuck, why.
Undo undo_of(const OpenFolder& at, const Entry& e, const Telling& telling, std::string* why) {
  EntryLook look = look_at(at, e, telling);
  if (look.undo == Undo::kStuck) *why = look.why;
  return look.undo;
}

// Whether an entry's name holds the document of its committed set: the
// file at its second name (or a copy of it), or, for an entry without one
// (a file system that links no files, a journal of version 2), of the
// identity the journal records where identities hold, placed since its run
// took the lock. Never by the identity alone where a second name is
// recorded, nor where identities do not hold: the new file of a run killed
// before its commit may be an unnamed one, whose inode number the file
// system gives the next file it makes (a copy of the folder's earlier
// document). A commit told wrong completes a set: its kept earlier files
// go.
bool commits(const OpenFolder& at, const Entry& e, const Telling& telling) {
  struct stat st {}, second {};
  if (e.role != 'D' || ::fstatat(at.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  if (!e.new_name.empty())
    return ::fstatat(at.fd(), e.new_name.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0 &&
           copy_of(at.fd(), e.name, st, e.new_name, second);
  if (telling.version < kJournalVersion && !telling.identities_hold) return false;
  return e.new_inode != 0 && st.st_dev == e.new_device && st.st_ino == e.new_inode &&
         placed_since(st, telling.journal_made, telling);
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

namespace {

// Completes an entry of a committed set: its kept copy and its second name
// go (a journal that records the earlier file: its kept name only where it
// holds that file). True when a kept copy was removed.
bool complete(const OpenFolder& at, const Entry& e, const Telling& telling) {
  struct stat kept {};
  bool removed = false;
  if (!e.kept.empty() && ::fstatat(at.fd(), e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
      (telling.version == kJournalVersion || is_earlier_file(kept, e)))
    removed = ::unlinkat(at.fd(), e.kept.c_str(), 0) == 0;
  drop_new_name(at, e);
  return removed;
}

// What a settle did, said: the earlier files back in place, the new files
// removed, the kept copies of a completed set removed, and the files it
// names that it left as they stand.
struct Settled {
  std::vector<std::string> restored, removed, dropped, left;
};

std::string settle_said(const std::string& target, const std::string& journal, int version, bool committed,
                        const Settled& s) {
  const std::string older =
      version < kJournalVersion
          ? " (of an earlier build: its journal is of version " + std::to_string(version) + ")"
          : std::string();
  const std::string run = "a run writing " + printable_text(target) + older + " was stopped ";
  const bool one = s.left.size() == 1;
  const std::string left = s.left.empty() ? std::string()
                                          : listed(s.left) + (one ? " is left as it stands: it cannot be told from a "
                                                                    "file"
                                                                  : " are left as they stand: they cannot be told from "
                                                                    "files") +
                                                " written since its journal";
  if (committed)
    return s.dropped.empty() ? std::string()
                             : run + "once its document had taken its place: its set is completed, and the earlier " +
                                   listed(s.dropped) + ", kept while it was placed, " +
                                   (s.dropped.size() == 1 ? "is" : "are") + " removed";
  if (s.restored.empty() && s.removed.empty())
    return left.empty() ? std::string()
                        : "the journal " + printable_text(journal) + older +
                              " is settled without putting back or removing anything of its set: " + left;
  std::string said = run + "while it placed its files: its set is put back";
  if (!s.restored.empty()) said += ", the earlier " + listed(s.restored) + " back in place";
  if (!s.removed.empty())
    said += std::string(s.restored.empty() ? "" : ",") + " and " + listed(s.removed) + ", which it wrote, removed";
  if (!left.empty()) said += "; " + left;
  return said;
}

}  // namespace

// Settles the journal an ended holder left at `target`'s lock: completed
// when its set was committed (the document in place, or the journal
// marked), else rolled back; then removed, with what its run left beside
// the set's names and a script of by_hand's for it, and what it put back or
// removed said (the settle notice). Its names are reached through the
// target's folder, opened. `lock_taken`: when the lock that the journal's
// run held was made (the change time of the lock file that stood there;
// zero where none did, or nothing locks). False (said, with what to do by
// hand) when a journal stands there that cannot be acted on, or whose set
// cannot be put back whole: it is left as it is, and nothing is touched.
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes, timespec lock_taken) {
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
  EntryFolders folders(folder, folder_path);
  const std::string destination = leaf_of(target);
  JournalFile journal(fd, opened, &folders, destination);
  // Every entry is checked before any acts; the document in place with its
  // new file commits the set. A set not committed is put back only when
  // every name of it can be.
  std::string wrong = journal.head();
  Telling telling;
  telling.version = journal.header().version;
  // A journal of version 2 is acted on only where its kept names hold: in
  // the folder it was written in.
  telling.identities_hold = telling.version < kJournalVersion;
  telling.journal_made = opened.st_ctim;
  telling.lock_taken = lock_taken;
  bool committed = wrong.empty() && journal.header().state == 'C';
  if (wrong.empty()) {
    wrong = journal.each_entry([&](const Entry& e, const OpenFolder& at, uint64_t) {
      if (commits(at, e, telling)) committed = true;
      return std::string();
    });
  }
  std::vector<Undo> undos;
  if (wrong.empty() && !committed) {
    wrong = journal.each_entry([&](const Entry& e, const OpenFolder& at, uint64_t) {
      const EntryLook look = look_at(at, e, telling);
      undos.push_back(look.undo);
      if (look.undo != Undo::kStuck) return std::string();
      return "cannot be put back: " + printable_text(entry_path(folder_path, e.folder, e.name)) + ": " + look.why;
    });
  }
  if (!wrong.empty()) {
    const std::string way = by_hand(&journal, &folders, telling, target, path);
    ::close(fd);
    note(notes, path, "settle",
         wrong + "; only a journal of this destination's own files, whose set can be put back whole, is acted on, "
                 "and it is left as it is: " + way);
    return false;
  }
  // Forward, each image independent of the others, the document last (its
  // second name, the proof of the commit, goes last); an entry acts only on
  // the files it proves to be its own, as they were when checked.
  Settled settled;
  std::map<std::string, std::vector<std::string>> leaves;  // the set's names, by folder
  (void)journal.each_entry([&](const Entry& e, const OpenFolder& at, uint64_t number) {
    const std::string where = entry_path(folder_path, e.folder, e.name);
    leaves[e.folder].push_back(e.name);
    if (committed) {
      if (complete(at, e, telling)) settled.dropped.push_back(where);
      return std::string();
    }
    const EntryLook look = look_at(at, e, telling);
    const Undo undo = look.undo;
    if (undo != undos[number - 1] || !put_back(at, e, undo)) {
      const std::string reason = undo != undos[number - 1] ? std::string("it changed while it was settled")
                                                           : std::string(std::strerror(errno));
      note(notes, where, "restore",
           reason + "; its earlier file is kept as " + printable_text(entry_path(folder_path, e.folder, e.kept)));
    } else if (undo == Undo::kRestore) {
      settled.restored.push_back(where);
    } else if (undo == Undo::kRemoveNew) {
      settled.removed.push_back(where);
    } else if (undo == Undo::kNothing && e.kept.empty() && look.holds == Holds::kCopy) {
      settled.left.push_back(where);
    }
    return std::string();
  });
  // What its run left beside the set's names, wherever the folder was
  // when the run made them (the names' checks hold in that folder only).
  leaves[""].push_back(name);
  leaves[""].push_back(leaf_of(lock_file_path(target)));
  for (const auto& [in, names] : leaves) {
    const OpenFolder* at = folders.open(in);
    if (at != nullptr)
      (void)ended_beside(at->fd(), names, true);
  }
  folders.sync();
  if (still_there(folder.fd(), name, fd)) ::unlinkat(folder.fd(), name.c_str(), 0);
  ::close(fd);
  const std::string script = leaf_of(by_hand_script_path(target));
  if (is_by_hand_script(folder.fd(), script)) ::unlinkat(folder.fd(), script.c_str(), 0);
  (void)folder.sync();
  const std::string said = settle_said(target, path, telling.version, committed, settled);
  if (settle_notice && !said.empty()) settle_notice(path, said);
  return true;
}

}  // namespace delivery_detail

void set_settle_notice(std::function<void(const std::string& journal, const std::string& said)> notice) {
  settle_notice = std::move(notice);
}

}  // namespace zolhost
