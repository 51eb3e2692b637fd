// What the files of a set's delivery share (host_set_delivery.h has the
// promise): set_delivery.cpp, the destination's lock and the placing of a
// set; journal.cpp, the journal, its format at its head; set_settling.cpp,
// settling a set from a journal an ended run left; reclaiming.cpp, what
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
#include <string>
#include <vector>

#include "host_disk_writes.h"
#include "host_set_delivery.h"

namespace zolhost::delivery_detail {

// The tags of the names a set keeps beside a file while it is placed: the
// earlier file's kept name and the new file's second name.
inline constexpr char kKeptTag[] = ".zolkept-";
inline constexpr char kNewTag[] = ".zolnew-";

// The journal's format (journal.cpp has it whole): its head line, and the
// most each of its parts can take.
inline constexpr char kJournalHead[] = "zolhost journal 3\n";
inline constexpr size_t kStateAt = sizeof kJournalHead - 1;  // the state byte's offset
inline constexpr size_t kNumberDigits = 20;                   // of a device or inode number
inline constexpr size_t kKeyDigits = 16;                      // of a set's key
// An entry's fields, and the most bytes each can take: its role, its
// folder, its name, the name asked for, its kept and second names, and the
// new file's device and inode.
inline constexpr int kFields = 8;
inline constexpr size_t kFieldMost[kFields] = {1, PATH_MAX - 1, NAME_MAX, NAME_MAX, NAME_MAX, NAME_MAX,
                                               kNumberDigits, kNumberDigits};
// The most an entry can take, each field ended by a NUL byte.
inline constexpr size_t kEntryBytesMost =
    kFields + 1 + (PATH_MAX - 1) + 4 * NAME_MAX + 2 * kNumberDigits;
// The most a head can take: the line, the state and the number of entries
// (at most 10 digits), each on a line; then the key, the folder and the
// name of the destination's name, each ended by a NUL byte.
inline constexpr size_t kHeadBytesMost = kStateAt + 2 + 11;
inline constexpr size_t kHeadFieldsMost = kKeyDigits + PATH_MAX + NAME_MAX + 2;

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

 private:
  int fd_;
  struct stat identity_ {};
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
bool write_journal(const OpenFolder& folder, const std::string& name, const JournalHead& head,
                   const std::vector<Entry>& entries);
bool mark_committed(const OpenFolder& folder, const std::string& name);
uint64_t most_entries();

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

// What putting an entry's name back as it was before the set takes.
enum class Undo {
  kNothing,    // the name holds no file of the set's
  kRestore,    // the earlier file goes back from its kept name
  kDropLink,   // the earlier file never left: its kept name, a second link, goes
  kRemoveNew,  // nothing stood there: the new file goes
  kStuck,      // what stands there cannot be told: the earlier file stays kept
};

// Of set_settling.cpp.
Undo undo_of(const OpenFolder& at, const Entry& e, const timespec& since, std::string* why);
void drop_new_name(const OpenFolder& at, const Entry& e);
bool put_back(const OpenFolder& at, const Entry& e, Undo undo);
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes, timespec since);

}  // namespace zolhost::delivery_detail
