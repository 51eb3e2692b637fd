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
// of it, which no later change of another file can give it:
// - This build's journal, sealed where it stands: the file is one file
//   with the entry's second name, of the inode the journal records, made
//   no later than the journal's file. The second name's check holds only
//   for a name made after that file (journal.cpp), as its run makes it
//   before it places the file: a link or a copy of a file planted at a
//   second name ahead of the journal never checks, and a change of mode,
//   a new link or a copy elsewhere changes nothing it asks.
// - A journal of version 2 or 3: the inode recorded (on its device, or its
//   file system mounted again), one file with the second name where it
//   records one, made (its birth time) no later than the journal's file
//   and changed no earlier than that file was made, beside a lock file its
//   run held made no later than the journal (within two ticks of the
//   coarse clock): its run took the lock, made the journal and flushed it,
//   then placed the file. A file made after the journal (a number the
//   file system handed on to the user's next file) or not changed since
//   before it (one that stood there) is never taken. Where the file
//   system keeps no birth times, or no such lock stands, such a journal is
//   refused before its entries are read one by one: nothing it names can
//   be told. (A plant that makes a lock, then a journal, then changes the
//   files' metadata, is told from a run by nothing these formats record;
//   this build's seal tells it.)
// - An entry of this build's or of version 3 without a second name (its
//   run's file system links no files): its identity proves nothing, and
//   where it must be told the journal is refused.
// Where the identity no longer holds (the folder copied, with its links or
// without), a file at a name cannot be told from one written since: a new
// file where nothing stood is left, and said; one over an earlier file
// makes the journal refused, its set untouched, with a way out by hand
// that decides by the bytes of the second name where one stands. A kept
// name is put back only where it holds the earlier file: of the identity
// recorded (version 2), made no later than the journal (all). An entry in
// another folder (where a link of the user's at an image name leads) is
// removed only with its second name: a run that wrote there linked one.
// Telling reads no file's bytes: what a settle costs is a few looks at
// each entry's names, whatever the files are.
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

namespace {

// The slack of a comparison between the birth times of two files made one
// after the other without a flush between (a lock file and the journal):
// two ticks of the system's coarse clock, which may give one of them a
// coarse time and the other a finer one.
int64_t clock_slack() {
  static const int64_t slack = [] {
    timespec tick{};
    const int64_t ns = ::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0
                           ? static_cast<int64_t>(tick.tv_sec) * 1000000000 + tick.tv_nsec
                           : 10000000;
    return 2 * std::min<int64_t>(std::max<int64_t>(ns, 1000000), 100000000);
  }();
  return slack;
}

int64_t nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Whether a lock file its run held stands beside the journal: one that
// stood there when this run came, made no later than the journal.
bool run_lock_stands(const Telling& telling) {
  return born_known(telling.lock_born) && born_known(telling.journal_born) &&
         nanoseconds(telling.lock_born) <= nanoseconds(telling.journal_born) + clock_slack();
}

// What the file at an entry's name (of status `st`, born `born`) is,
// against the journal; `second`: the status of its second name, where it
// stands (null: none stands).
Holds what_holds(const Entry& e, const struct stat& st, const timespec& born, const struct stat* second,
                 const Telling& telling) {
  if (!S_ISREG(st.st_mode)) return Holds::kOther;
  // Its inode, on its device, or on its file system mounted again (a new
  // device number, the same inodes).
  const bool identity = e.new_inode != 0 && st.st_ino == e.new_inode;
  if (telling.own) return identity && st.st_dev == e.new_device ? Holds::kNew : Holds::kOther;
  // What contradicts the journal tells another file where its identities
  // hold; elsewhere (a copy, whose files are all new) nothing is told.
  const Holds unlike = telling.identities_hold ? Holds::kOther : Holds::kUntold;
  // Made before its journal, changed after it, beside the lock its run
  // held: a file made after the journal is one the file system handed the
  // number of an unnamed new file on to, one not changed since stood there
  // before. Times equal to the journal's tell nothing: a file system gives
  // all it changes within one tick of its clock the same time, whatever
  // their order.
  const auto by_time = [&](Holds contradicted) {
    if (!born_known(born) || !born_known(telling.journal_born) || !run_lock_stands(telling)) return Holds::kUntold;
    if (before(telling.journal_born, born) || before(st.st_ctim, telling.journal_born)) return contradicted;
    if (!before(born, telling.journal_born) || !before(telling.journal_born, st.st_ctim)) return Holds::kUntold;
    return Holds::kNew;
  };
  if (!e.new_name.empty()) {
    // Its run gives the second name before it places the file, and while
    // it stands no other file can take the new file's number.
    if (second == nullptr) return Holds::kOther;
    if (!same_file(*second, st))
      return second->st_ino == e.new_inode || telling.identities_hold ? Holds::kOther : Holds::kUntold;
    if (!identity) return unlike;  // one file, of another identity: a copy made with its links
    // Sealed, its second name was made after the journal.
    return telling.sealed ? Holds::kNew : by_time(unlike);
  }
  // Identities alone: where they hold. This build's and version 3's runs
  // give every new file a second name where the file system links files,
  // and their journals record no earlier files: without one, an identity
  // is not taken for proof.
  if (!telling.identities_hold) return Holds::kUntold;
  if (!identity) return Holds::kOther;
  return telling.version <= 2 ? by_time(Holds::kOther) : Holds::kUntold;
}

// Whether an entry's kept name, of status `kept` and born `born`, holds
// the earlier file its run kept: of the identity recorded (version 2), not
// made after the journal (sealed, its kept name made after the journal
// tells it kept since; else made before it, and kept after it).
bool kept_holds_earlier(const Entry& e, const struct stat& kept, const timespec& born, const Telling& telling) {
  if (!born_known(telling.journal_born)) return true;
  if (telling.version <= 2 && e.earlier_inode != 0 && !is_earlier_file(kept, e)) return false;
  if (telling.sealed) return !born_known(born) || !before(telling.journal_born, born);
  return born_known(born) && before(born, telling.journal_born) && before(telling.journal_born, kept.st_ctim);
}

}  // namespace

// What an entry's name holds now, and what putting it back takes.
EntryLook look_at(const OpenFolder& at, const Entry& e, const Telling& telling) {
  const int dir = at.fd();
  EntryLook look;
  struct stat now {}, kept {}, second {};
  timespec now_born{}, kept_born{}, second_born{};
  const bool there = at.may_hold(e.name) && status_at(dir, e.name, &now, &now_born);
  look.kept_there = !e.kept.empty() && at.may_hold(e.kept) && status_at(dir, e.kept, &kept, &kept_born);
  look.second_there =
      !e.new_name.empty() && at.may_hold(e.new_name) && status_at(dir, e.new_name, &second, &second_born);
  const auto stuck = [&look](const std::string& why, bool untold = false) {
    look.undo = Undo::kStuck;
    look.untold = untold;
    look.why = why;
    return look;
  };
  // The document of a set not committed is the earlier one: a rollback
  // leaves it (only its second name goes).
  if (e.role == 'D' && !telling.own) return look;
  look.there = there;
  look.one_with_kept = there && look.kept_there && same_file(now, kept);
  look.holds = there ? what_holds(e, now, now_born, look.second_there ? &second : nullptr, telling) : Holds::kNothing;
  if (look.kept_there) {
    // One file at both names (a rename between them would do nothing):
    // the earlier file never left.
    if (there && same_file(now, kept)) {
      look.undo = Undo::kDropLink;
      look.holds = Holds::kOther;
      return look;
    }
    // Put back only what holds the earlier file, where that can be told
    // (the journal read where it was written).
    const bool here = telling.identities_hold || telling.sealed || look.holds == Holds::kNew;
    if (!telling.own && here && !kept_holds_earlier(e, kept, kept_born, telling)) {
      look.kept_foreign = true;
      return stuck("its kept name holds another file than the earlier one its run kept");
    }
    if (!there || look.holds == Holds::kNew) {
      look.undo = Undo::kRestore;
      return look;
    }
    if (look.holds == Holds::kUntold)
      return stuck(telling.identities_hold || telling.sealed
                       ? "the file there cannot be told from the one its run wrote (its journal, of version " +
                             std::to_string(telling.version) + ", tells them by facts that are not known here)"
                       : "the file there cannot be told from one written since (its folder was copied, or the journal "
                         "and its names were copied here)",
                   true);
    return stuck("another file stands there now");
  }
  if (e.kept.empty()) {
    // In another folder, only with the second name its run linked there.
    if (look.holds == Holds::kNew && (e.folder.empty() || !e.new_name.empty() || telling.own))
      look.undo = Undo::kRemoveNew;
    return look;
  }
  if (look.holds == Holds::kNew || look.holds == Holds::kUntold)
    return stuck("its earlier file is gone from the name it was kept under");
  return look;
}

// What putting back an entry takes; *why: for kStuck, why.
Undo undo_of(const OpenFolder& at, const Entry& e, const Telling& telling, std::string* why) {
  EntryLook look = look_at(at, e, telling);
  if (look.undo == Undo::kStuck) *why = look.why;
  return look.undo;
}

// What an entry's name holds, for the document of a set: its new file
// commits the set. A commit told wrong completes a set (its kept earlier
// files go), so it is told as any new file is: never by a second name
// alone, nor by an identity the file system may have handed on.
Holds document_holds(const OpenFolder& at, const Entry& e, const Telling& telling) {
  struct stat st {}, second {};
  timespec born{}, second_born{};
  if (e.role != 'D' || !at.may_hold(e.name) || !status_at(at.fd(), e.name, &st, &born)) return Holds::kNothing;
  const bool second_there =
      !e.new_name.empty() && at.may_hold(e.new_name) && status_at(at.fd(), e.new_name, &second, &second_born);
  return what_holds(e, st, born, second_there ? &second : nullptr, telling);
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
// go (its kept name only where it holds the earlier file). True when a
// kept copy was removed.
bool complete(const OpenFolder& at, const Entry& e, const Telling& telling) {
  struct stat kept {};
  timespec born{};
  bool removed = false;
  if (!e.kept.empty() && status_at(at.fd(), e.kept, &kept, &born) && kept_holds_earlier(e, kept, born, telling))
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

std::vector<std::string> left_beside_set(EntryFolders* folders,
                                         const std::map<std::string, std::vector<std::string>>& names,
                                         const std::string& base, bool remove) {
  std::vector<std::string> left;
  for (const auto& [in, leaves] : names) {
    const OpenFolder* at = folders->open(in);
    if (at == nullptr) continue;
    for (const std::string& name : ended_beside(at->fd(), leaves, remove)) left.push_back(entry_path(base, in, name));
  }
  return left;
}

// Settles the journal an ended holder left at `target`'s lock: completed
// when its set was committed (the document in place, or the journal
// marked), else rolled back; then removed, with what its run left beside
// the set's names and a script of by_hand's for it, and what it put back or
// removed said (the settle notice). Its names are reached through the
// target's folder, opened. `lock_born`: when the lock file that the
// journal's run held was made (the one that stood there; zero where none
// did, nothing locks, or the file system keeps no birth times). False
// (said, with what to do by hand) when a journal stands there that cannot
// be acted on, or whose set cannot be put back whole: it is left as it is,
// and nothing is touched.
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes, timespec lock_born) {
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
  // What the journal is, before any entry is read: this build's sealed
  // where it stands, or an earlier build's whose files the times can tell.
  std::string wrong = journal.head();
  Telling telling;
  telling.version = journal.header().version;
  telling.sealed = journal.sealed();
  // The identities a journal records hold where it was written: this
  // build's sealed; version 2's is acted on only where its kept names hold
  // (in the folder it was written in).
  telling.identities_hold = telling.sealed || telling.version == 2;
  telling.journal_born = journal.born();
  telling.lock_born = lock_born;
  if (wrong.empty() && telling.version < kJournalVersion) {
    if (!born_known(telling.journal_born))
      wrong = "it is of version " + std::to_string(telling.version) + ", an earlier build's, whose files are told by "
              "when they were made, and its file system keeps no birth times: what it names cannot be told";
    else if (!run_lock_stands(telling))
      wrong = "it is of version " + std::to_string(telling.version) + ", an earlier build's, whose files are told "
              "against the lock its run held, and no lock file made before it stands beside it: what it names cannot "
              "be told";
  }
  // Every entry is checked before any acts; the document in place with its
  // new file commits the set. A set not committed is put back only when
  // every name of it can be. (A journal of many entries is looked at
  // through its folders' lists, what acts on them without.)
  folders.set_listed(journal.count() > kListedFrom);
  bool committed = wrong.empty() && journal.header().state == 'C';
  if (wrong.empty()) {
    wrong = journal.each_entry([&](const Entry& e, const OpenFolder& at, uint64_t) {
      const Holds holds = document_holds(at, e, telling);
      if (holds == Holds::kNew) committed = true;
      if (holds == Holds::kUntold)
        return "names the document " + printable_text(entry_path(folder_path, e.folder, e.name)) +
               ", which cannot be told from the one its run wrote: whether its set was committed is not known";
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
    std::string other;
    const std::string way = by_hand(&journal, &folders, telling, target, path, &other);
    ::close(fd);
    note(notes, path, "settle",
         wrong + "; only a journal of this destination's own files, whose set can be put back whole, is acted on, "
                 "and it is left as it is: " + way);
    if (!other.empty()) note(notes, path, "settle", other);
    return false;
  }
  // Forward, each image independent of the others, the document last (its
  // second name, the proof of the commit, goes last); an entry acts only on
  // the files it proves to be its own, as they were when checked.
  folders.set_listed(false);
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
    } else if (undo == Undo::kNothing && e.kept.empty() && look.holds == Holds::kUntold) {
      settled.left.push_back(where);
    }
    return std::string();
  });
  // What its run left beside the set's names, wherever the folder was
  // when the run made them (the names' checks hold in that folder only).
  leaves[""].push_back(name);
  leaves[""].push_back(leaf_of(lock_file_path(target)));
  (void)left_beside_set(&folders, leaves, folder_path, true);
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
