// What the files of a set's delivery share (host_set_delivery.h has the
// promise): set_delivery.cpp, the destination's lock and the placing of a
// set; journal.cpp, the journal, its formats at its head, written and read;
// set_settling.cpp, telling a set's files from a journal an ended run left,
// and settling the set; settling_by_hand.cpp, what a journal that is not
// acted on keeps and the way to settle it by hand; reclaiming.cpp, what
// marks a file as a live run's, and the reclaiming of what ended runs
// left. Internal to the host library (not installed); a function is
// described where it is defined.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host_disk_writes.h"
#include "host_set_delivery.h"

namespace zolhost::delivery_detail {

// The endings of the names beside a target: its lock file and its journal.
inline constexpr char kLockEnding[] = ".zollock";
inline constexpr char kJournalEnding[] = ".zoljournal";

// The tags of the names a set keeps beside a file while it is placed: the
// earlier file's kept name and the new file's second name.
inline constexpr char kKeptTag[] = ".zolkept-";
inline constexpr char kNewTag[] = ".zolnew-";

// The journal's formats (journal.cpp has them whole): the head line before
// its version, this build's line, and the most each of its parts can take.
inline constexpr char kJournalLine[] = "zolhost journal ";
inline constexpr char kJournalHead[] = "zolhost journal 4\n";
inline constexpr int kJournalVersion = 4;
inline constexpr size_t kStateAt = sizeof kJournalHead - 1;  // the state byte's offset (in every version)
inline constexpr size_t kNumberDigits = 20;                   // of a device or inode number
inline constexpr size_t kKeyDigits = 16;                      // of a set's key, or its seal
// An entry's fields (version 3 and this build's), and the most bytes each
// can take: its role, its folder, its name, the name asked for, its kept
// and second names, and the new file's device and inode.
inline constexpr int kFields = 8;
inline constexpr size_t kFieldMost[kFields] = {1, PATH_MAX - 1, NAME_MAX, NAME_MAX, NAME_MAX, NAME_MAX,
                                               kNumberDigits, kNumberDigits};
// The most an entry can take, each field ended by a NUL byte.
inline constexpr size_t kEntryBytesMost =
    kFields + 1 + (PATH_MAX - 1) + 4 * NAME_MAX + 2 * kNumberDigits;
// An entry of version 2: its role, its name and kept name, and the earlier
// and the new file's devices and inodes; of version 1 the same, its name
// and kept name paths as its run named them.
inline constexpr int kOlderFields = 7;
inline constexpr size_t kOlderFieldMost[kOlderFields] = {1, NAME_MAX, NAME_MAX, kNumberDigits,
                                                         kNumberDigits, kNumberDigits, kNumberDigits};
inline constexpr size_t kFirstFieldMost[kOlderFields] = {1, PATH_MAX - 1, PATH_MAX - 1, kNumberDigits,
                                                         kNumberDigits, kNumberDigits, kNumberDigits};
inline constexpr size_t kOlderEntryBytesMost = kOlderFields + 1 + 2 * NAME_MAX + 4 * kNumberDigits;
// The most a head can take: the line, the state and the number of entries
// (at most 10 digits), each on a line; then (version 3 on) the key, (this
// build's) the seal, and the folder and the name of the destination's
// name, each ended by a NUL byte.
inline constexpr size_t kHeadBytesMost = kStateAt + 2 + 11;
inline constexpr size_t kHeadFieldsMost = 2 * (kKeyDigits + 1) + PATH_MAX + NAME_MAX + 1;

// Of set_delivery.cpp.
void note(std::vector<DeliveryNote>* notes, const std::string& path, const char* what, const std::string& reason);
bool same_file(const struct stat& a, const struct stat& b);
bool cannot_lock(int error);
std::string foreign_kind(const struct stat& st, bool journal);

// Of reclaiming.cpp.
bool still_there(int dir, const std::string& name, int fd);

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
  // Lists its names once, for a look at many of them (listed), or forgets
  // the list (unlisted): while it is listed, a name it does not list is
  // taken to stand nowhere, without a look, and one it lists is looked at
  // (may_hold). A list is as the folder was when it was read: what acts on
  // a name looks at it unlisted.
  void listed() const;
  void unlisted() const { names_.reset(); }
  bool may_hold(const std::string& name) const { return !names_ || names_->count(name) != 0; }

 private:
  int fd_;
  struct stat identity_ {};
  mutable std::unique_ptr<std::unordered_set<std::string>> names_;
};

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
  // What stood at the target when the set was prepared: the placing
  // process's own, or as a journal of version 1 or 2 records it.
  dev_t earlier_device = 0;
  ino_t earlier_inode = 0;
  // The placing process's own:
  DiskWrite* write = nullptr;
  const OpenFolder* at = nullptr;  // the folder, open
  std::string path;                // the target's path
  bool kept_made = false;
  bool kept_moved = false;  // moved there rather than linked (no hard links): the target was absent meanwhile
  bool new_name_made = false;
};

// Whether the file of status `st` is the one that stood at an entry's
// target when its set was prepared (by the identity recorded).
inline bool is_earlier_file(const struct stat& st, const Entry& e) {
  return st.st_dev == e.earlier_device && st.st_ino == e.earlier_inode;
}

// What a journal holds before its entries.
struct JournalHead {
  int version = kJournalVersion;
  char state = 'P';   // 'P' placing, 'C' committed
  uint64_t key = 0;   // the set's own, as written
  // The key its kept and second names are checked with: this build's, the
  // key mixed with its journal file's birth time and inode (set_key_of),
  // so that no name made before the journal checks; version 3's, the key.
  uint64_t set_key = 0;
  uint64_t seal = 0;  // this build's: seal_of(set_key), which holds only for the file the journal was written as
  std::string named_folder;  // the folder of the destination's name, from the journal's
  std::string named_leaf;    // the destination's name there
};

// Of journal.cpp.
bool hex16_field(const std::string& text, uint64_t* value);
bool number_field(const std::string& text, uint64_t* value);
bool is_leaf(const std::string& name);
bool is_relative_folder(const std::string& path);
std::string absolute_path(const std::string& path);
std::string relative_folder(const std::string& from, const std::string& to);
std::string link_free_folder(const std::string& path);
std::string entry_path(const std::string& journal_folder, const std::string& folder, const std::string& name);
bool leads_to(const std::string& path, const OpenFolder& folder, const std::string& leaf);
bool status_at(int dir, const std::string& name, struct stat* st, timespec* born);
bool born_known(const timespec& t);
bool before(const timespec& a, const timespec& b);
uint64_t set_key_of(uint64_t key, const timespec& born, ino_t inode);
uint64_t seal_of(uint64_t set_key);
bool mark_committed(const OpenFolder& folder, const std::string& name);
uint64_t most_entries();

// The journal of a set the placing process writes: its file made first,
// under a temporary name beside its place, so that its birth time and
// inode key the set's names before any is made (begin); then written whole
// and renamed into place, and written again in place, the same file, when
// the set's names change (write). The temporary name goes with it when it
// was never placed.
class JournalWriting {
 public:
  JournalWriting(const OpenFolder& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~JournalWriting();
  JournalWriting(const JournalWriting&) = delete;
  JournalWriting& operator=(const JournalWriting&) = delete;
  // Makes its file and sets the head's key, set key and seal. False with
  // errno set.
  bool begin(JournalHead* head);
  // Writes it whole, flushed (the first time renamed into place, the folder
  // flushed). False with errno set.
  bool write(const JournalHead& head, const std::vector<Entry>& entries);

 private:
  const OpenFolder& folder_;
  std::string name_;
  std::string temporary_;  // while it is not in place
  int fd_ = -1;
  bool placed_ = false;
};

// A journal read from its descriptor in pieces of a bounded size, its
// fields no longer than a field can be: what a file at the journal's name
// holds never costs more memory than one piece.
class JournalReader {
 public:
  JournalReader(int fd, off_t at) : fd_(fd), at_(at) {}
  // The next field (up to its NUL byte) into *field, when it has at most
  // `most` bytes. False at the end of the file, on an error, or for a
  // longer field.
  bool field(std::string* field, size_t most);
  // Whether every byte was read.
  bool at_end() { return next_ == have_ && !fill(); }
  // Where the next field begins.
  off_t position() const { return at_ - static_cast<off_t>(have_ - next_); }

 private:
  bool fill();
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
  const OpenFolder* open(const std::string& folder);
  const OpenFolder& journal_folder() const { return journal_folder_; }
  const std::string& path() const { return path_; }
  // Flushes every folder opened.
  void sync() const;
  // Whether the folders are listed (OpenFolder::listed), those opened and
  // those opened from now on: for a look at the entries of a journal that
  // has more than kListedFrom, which costs one reading of each folder's
  // names rather than a look at each name.
  void set_listed(bool listed);

 private:
  const OpenFolder& journal_folder_;
  std::string path_;
  std::map<std::string, std::unique_ptr<OpenFolder>> open_;
  bool listed_ = false;
};

// How many entries a journal has, past which its folders are listed before
// its entries are looked at.
inline constexpr uint64_t kListedFrom = 256;

// A journal found at a destination, in any format a build of the host has
// written, read in order: checked whole before anything in it is acted on
// (head, each_entry), or read as far as it can be for what it keeps
// (each_readable_entry).
class JournalFile {
 public:
  // `fd`: the journal open for reading, whose status is `st`; `folders`:
  // its folder and those its entries name; `destination`: the name of the
  // destination there.
  JournalFile(int fd, const struct stat& st, EntryFolders* folders, std::string destination);

  // Reads and checks the head (the file's size first, this build's seal):
  // "" or what is wrong.
  std::string head();
  const JournalHead& header() const { return head_; }
  // Its number of entries, as its head counts them.
  uint64_t count() const { return count_; }
  // The birth time of its file (zero where the file system keeps none).
  const timespec& born() const { return born_; }
  // This build's journal whose seal holds for the file it is.
  bool sealed() const { return sealed_; }

  // Reads the entries in order, checking each, and hands each to `act`
  // with its folder, open, and its number: "" when all were read and sound
  // and `act` answered "" for each, else what is wrong (the entries before
  // it were handed on).
  using Act = std::function<std::string(const Entry& e, const OpenFolder& at, uint64_t number)>;
  std::string each_entry(const Act& act);

  // Hands `look` each entry that names the set's own files, as each_entry
  // checks them, but its kept and second names of the form they are made
  // in where its format's check cannot hold here (a copy), with its folder,
  // whatever else is wrong with the journal; none when its head cannot be
  // read. An entry each_entry calls foreign for what it names is never
  // handed on. After head().
  using Look = std::function<void(const Entry& e, const OpenFolder& at)>;
  void each_readable_entry(const Look& look);

 private:
  bool read_entry(JournalReader* reader, Entry* e, bool* cut);
  std::string foreign_entry(Entry* e, const OpenFolder** at, bool lenient);
  std::string foreign_names(Entry* e, bool lenient);

  int fd_;
  uint64_t size_;
  ino_t inode_;
  timespec born_{};
  EntryFolders* folders_;
  std::string destination_;
  JournalHead head_;
  bool readable_ = false;  // its head read as far as its entries
  bool sealed_ = false;
  uint64_t count_ = 0;     // its number of entries (version 1: as many as it holds)
  off_t entries_at_ = 0;
};

// What an entry's name holds, against its journal.
enum class Holds {
  kNothing,  // nothing stands there
  kNew,      // its new file, proven (set_settling.cpp says by what)
  kUntold,   // what cannot be told here from its new file: its folder copied, or facts its journal lacks
  kOther,    // another file: none its run placed there
};

// What putting an entry's name back as it was before the set takes.
enum class Undo {
  kNothing,    // the name holds no file of the set's
  kRestore,    // the earlier file goes back from its kept name
  kDropLink,   // the earlier file never left: its kept name, a second link, goes
  kRemoveNew,  // nothing stood there: the new file goes
  kStuck,      // what stands there cannot be told: the earlier file stays kept
};

// How the files of a journal's set are told: by the process placing them
// (its own files, by their identities), or by a settle of a journal of
// `version`, from what the file system keeps.
struct Telling {
  bool own = false;
  int version = kJournalVersion;
  // This build's journal whose seal holds where it stands: its kept and
  // second names were made after it.
  bool sealed = false;
  // The new files' identities hold (the journal read where it was
  // written: this build's sealed, or version 2 where its kept names hold
  // the earlier files it records), and for version 2 the earlier ones.
  bool identities_hold = false;
  // The birth time of the journal's file, and of the lock file its run
  // held (the one that stood there); zero where unknown, or none stood.
  timespec journal_born{};
  timespec lock_born{};
};

// An entry looked at: what undoing it takes, what its name holds, and,
// stuck, why.
struct EntryLook {
  Undo undo = Undo::kNothing;
  Holds holds = Holds::kNothing;
  bool there = false;          // something stands at its name
  bool kept_there = false;     // its kept name stands
  bool one_with_kept = false;  // its name and its kept name are one file
  bool second_there = false;   // its second name stands
  bool kept_foreign = false;  // its kept name holds what is not the earlier file
  bool untold = false;        // stuck on what cannot be told, not on another file
  std::string why;
};

// Of set_settling.cpp.
EntryLook look_at(const OpenFolder& at, const Entry& e, const Telling& telling);
Undo undo_of(const OpenFolder& at, const Entry& e, const Telling& telling, std::string* why);
Holds document_holds(const OpenFolder& at, const Entry& e, const Telling& telling);
void drop_new_name(const OpenFolder& at, const Entry& e);
bool put_back(const OpenFolder& at, const Entry& e, Undo undo);
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes, timespec lock_born);
std::string listed(const std::vector<std::string>& names);
// The names of a set's folders (by their paths from the journal's) beside
// which ended runs left files (ended_beside), as paths from `base`;
// removed when `remove` says so.
std::vector<std::string> left_beside_set(EntryFolders* folders,
                                         const std::map<std::string, std::vector<std::string>>& names,
                                         const std::string& base, bool remove);

// Of settling_by_hand.cpp. The ending of the script it writes beside a
// journal (the journal's stem and this).
inline constexpr char kByHandEnding[] = ".zolsettle.sh";
std::string by_hand(JournalFile* journal, EntryFolders* folders, const Telling& telling, const std::string& target,
                    const std::string& journal_path, std::string* other);
std::string by_hand_script_path(const std::string& target);
bool is_by_hand_script(int dir, const std::string& name);

// Of reclaiming.cpp.
std::vector<std::string> ended_beside(int dir, std::vector<std::string> leaves, bool remove);

}  // namespace zolhost::delivery_detail
