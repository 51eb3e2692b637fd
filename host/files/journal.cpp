// The journal of a set's delivery (host_set_delivery.h has the promise).
//
// A journal beside the destination's lock file holds after a head (a line
// with its version, the set's state, 'P' placing or 'C' committed, its
// number of entries; then the set's key, its seal, and the folder and name
// of the destination's name) one entry a file, each field ended by a NUL
// byte: its role ('F' an image of the set, 'D' the document), its folder
// (a path from the journal's folder, "" for that one), its name there, the
// name the run wrote (in the folder of the destination's name: the same
// file, or a link of the user's that leads to it), the name its earlier
// file is kept under (empty: nothing is kept), a second name of its new
// file while the set is placed, and the new file's device and inode.
//
// Its file is made first, under a temporary name beside its place; the
// key mixed with that file's birth time and inode (set_key_of) checks the
// kept and second names, and the seal (seal_of that mix) the file: written
// whole, it is renamed into place, and written again in place (the same
// file) when the set's names change. So a name made before the journal
// existed never checks (a link or a copy of a file planted at a second
// name ahead of a planted journal, say), and a journal copied, restored or
// written anew elsewhere is a new file whose seal does not hold: it is
// refused before its entries are read one by one, and a way out by hand
// offered for what it names. A journal is acted on only when it is a
// regular file of this user's, no larger than a set can make it, sealed,
// whose every entry names a file of the destination's own set (the
// destination's name, an image name the driver makes of it or where a link
// at such a name leads now, and kept and second names beside them), and an
// entry only on the files it proves its own (set_settling.cpp says how a
// file is told). Its names are reached through its folder opened, so that
// a run that reaches the folder by another path (another mount, a link,
// another working folder) settles it the same; a folder moved keeps its
// files and their births.
//
// The formats of earlier builds, which a run may meet where an earlier
// build was stopped, are read too:
// - Version 3: as this build's, without the seal, its names checked with
//   the key alone; its run wrote the journal whole and renamed it into
//   place, then, for each image, linked the earlier file to its kept name,
//   linked the new file to its second name and placed it, the document
//   last (a set without one commits when its state is marked 'C'), then
//   removed the kept names and the second names, the document's last.
//   What it records proves no file its run's alone (a planted journal can
//   name a file with its second name made beforehand): its files are told
//   by when the file system says they were made and changed against the
//   journal and the lock its run held (set_settling.cpp).
// - Version 2: after the head line, the state and the number of entries
//   (each on a line), one entry a file of the journal's own folder (the
//   document, and the images named after it there), seven fields each
//   ended by a NUL byte: its role, its name, the name its earlier file is
//   kept under (empty: nothing is kept), the earlier file's device and
//   inode (0 when nothing stood there) and the new file's. Its kept names
//   end in a check made with the folder's identity (its device and
//   inode), so they hold only in the folder they were made in: there such
//   a journal is settled as version 3 is, its files told by the
//   identities it records; elsewhere (the folder copied, or mounted again)
//   it cannot be checked and is refused. Its run placed each image by
//   linking the earlier file to its kept name and renaming the new file
//   over the name, the document last, then removed the kept names one by
//   one; a set without a document commits when its state is marked 'C'.
// - Version 1: after the head line, the state on a line; then the entries
//   as in version 2, but the name and kept name paths as its run named
//   them (from a working folder no longer known), and kept names that
//   carry no check ("NAME.zolkept-PID-COUNT"): it cannot be checked, and
//   is refused; what it keeps is named for the way out by hand.
//
// Here: a journal written and marked committed, read back a field at a
// time in any of its formats, the most it can hold, and its fields and the
// names and paths its entries hold; telling its files and settling its
// set from it is set_settling.cpp's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host_disk_writes.h"
#include "set_delivery_parts.h"
#include "zolhost.h"

namespace zolhost::delivery_detail {

namespace {

std::string hex16(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (size_t k = 16; k-- > 0; value >>= 4) text[k] = kDigits[value & 15];
  return text;
}

}  // namespace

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
  // A path already in its normal form (the common one) is taken as it is.
  const bool plain = folder.empty() && !journal_folder.empty() && journal_folder[0] == '/' &&
                     journal_folder.find("//") == std::string::npos && journal_folder.find("/.") == std::string::npos &&
                     (journal_folder.size() == 1 || journal_folder.back() != '/');
  if (plain) return journal_folder.size() == 1 ? "/" + name : path;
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

// The status of the entry `name` of the open folder `dir` ("": `dir`
// itself, an open file), a link not followed, and its birth time (zero
// where the file system keeps none). False with errno set.
bool status_at(int dir, const std::string& name, struct stat* st, timespec* born) {
  struct statx sx {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(dir, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    // A system that has no statx (or a sandbox that refuses it): the
    // status alone, no birth time.
    if (errno != ENOSYS && errno != EPERM) return false;
    *born = timespec{};
    return ::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0)) == 0;
  }
  *st = {};
  st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st->st_ino = static_cast<ino_t>(sx.stx_ino);
  st->st_mode = sx.stx_mode;
  st->st_nlink = sx.stx_nlink;
  st->st_uid = sx.stx_uid;
  st->st_gid = sx.stx_gid;
  st->st_size = static_cast<off_t>(sx.stx_size);
  st->st_ctim = timespec{static_cast<time_t>(sx.stx_ctime.tv_sec), static_cast<long>(sx.stx_ctime.tv_nsec)};
  st->st_mtim = timespec{static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  *born = (sx.stx_mask & STATX_BTIME) != 0
              ? timespec{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)}
              : timespec{};
  return true;
}

// Whether a birth time (or another time) is known: a file system that
// keeps none gives none, or zero.
bool born_known(const timespec& t) { return t.tv_sec != 0 || t.tv_nsec != 0; }

// Whether the time `a` is before `b`.
bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

namespace {

uint64_t mixed(uint64_t h, uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

}  // namespace

// The key a set's kept and second names are checked with: its key mixed
// with the birth time and inode of its journal's file, which no name made
// before that file can know.
uint64_t set_key_of(uint64_t key, const timespec& born, ino_t inode) {
  uint64_t h = mixed(key, static_cast<uint64_t>(born.tv_sec));
  h = mixed(h, static_cast<uint64_t>(born.tv_nsec));
  return mixed(h, static_cast<uint64_t>(inode));
}

// The seal of a journal whose set key is `set_key`.
uint64_t seal_of(uint64_t set_key) { return mixed(set_key, 0x7a6f6c7365616cULL); }

namespace {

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
  field(hex16(head.seal));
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

}  // namespace

JournalWriting::~JournalWriting() {
  if (!placed_ && !temporary_.empty()) ::unlinkat(folder_.fd(), temporary_.c_str(), 0);
  if (fd_ >= 0) ::close(fd_);
}

bool JournalWriting::begin(JournalHead* head) {
  fd_ = open_named_beside_at(folder_.fd(), name_, &temporary_, 0600);
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  struct stat st {};
  timespec born{};
  if (!status_at(fd_, "", &st, &born)) return false;
  head->key = unforeseeable_key();
  head->set_key = set_key_of(head->key, born, st.st_ino);
  head->seal = seal_of(head->set_key);
  return true;
}

bool JournalWriting::write(const JournalHead& head, const std::vector<Entry>& entries) {
  const std::string text = journal_text(head, entries);
  if (placed_) {
    // In place: the file whose birth the names' checks hold.
    return ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ::ftruncate(fd_, static_cast<off_t>(text.size())) == 0 && ::fsync(fd_) == 0;
  }
  if (!write_all(fd_, text.data(), text.size()) || ::fsync(fd_) != 0 ||
      ::renameat(folder_.fd(), temporary_.c_str(), folder_.fd(), name_.c_str()) != 0)
    return false;
  placed_ = true;
  temporary_.clear();
  return folder_.sync();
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

bool JournalReader::field(std::string* field, size_t most) {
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

bool JournalReader::fill() {
  ssize_t n;
  do n = ::pread(fd_, buffer_, sizeof buffer_, at_);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  at_ += n;
  next_ = 0;
  have_ = static_cast<size_t>(n);
  return true;
}

const OpenFolder* EntryFolders::open(const std::string& folder) {
  if (folder.empty()) return &journal_folder_;
  auto it = open_.find(folder);
  if (it != open_.end()) return it->second.get();
  if (open_.size() >= 16) {
    sync();
    open_.clear();
  }
  auto opened = std::make_unique<OpenFolder>(journal_folder_.fd(), folder);
  if (opened->fd() < 0) return nullptr;
  if (listed_) opened->listed();
  return open_.emplace(folder, std::move(opened)).first->second.get();
}

void EntryFolders::set_listed(bool listed) {
  listed_ = listed;
  for (const OpenFolder* folder : {&journal_folder_}) listed ? folder->listed() : folder->unlisted();
  for (const auto& [name, folder] : open_) listed ? folder->listed() : folder->unlisted();
}

void OpenFolder::listed() const {
  if (names_) return;
  const int again = ::dup(fd_);
  DIR* listing = again >= 0 ? ::fdopendir(again) : nullptr;
  if (listing == nullptr) {
    if (again >= 0) ::close(again);
    return;  // unlisted: each name is looked at
  }
  ::rewinddir(listing);
  auto names = std::make_unique<std::unordered_set<std::string>>();
  while (const dirent* entry = ::readdir(listing)) names->insert(entry->d_name);
  ::closedir(listing);
  names_ = std::move(names);
}

void EntryFolders::sync() const {
  (void)journal_folder_.sync();
  for (const auto& [name, folder] : open_) (void)folder->sync();
}

namespace {

// Whether `kept` is a kept name of `name` as a build of version 1 made it:
// the name (cut as its other names are) and ".zolkept-PID-COUNT".
bool is_first_kept_name_of(const std::string& name, const std::string& kept) {
  const size_t at = kept.rfind(kKeptTag);
  if (at == std::string::npos || at == 0 || !is_leaf(kept) || name.compare(0, at, kept, 0, at) != 0) return false;
  const std::string ending = kept.substr(at + sizeof kKeptTag - 1);
  const size_t dash = ending.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == ending.size()) return false;
  for (size_t k = 0; k < ending.size(); ++k)
    if (k != dash && (ending[k] < '0' || ending[k] > '9')) return false;
  return at == name.size() || kept.size() + 3 >= NAME_MAX;  // the name whole, or cut to fit (never in a character)
}

}  // namespace

JournalFile::JournalFile(int fd, const struct stat& st, EntryFolders* folders, std::string destination)
    : fd_(fd),
      size_(static_cast<uint64_t>(st.st_size)),
      inode_(st.st_ino),
      folders_(folders),
      destination_(std::move(destination)) {
  struct stat now {};
  if (!status_at(fd, "", &now, &born_)) born_ = timespec{};
}

std::string JournalFile::head() {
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
  const size_t version_at = sizeof kJournalLine - 1;
  if (head.size() < kStateAt + 2 || head.compare(0, version_at, kJournalLine) != 0 || head[version_at] < '1' ||
      head[version_at] > '0' + kJournalVersion || head[version_at + 1] != '\n' ||
      (head[kStateAt] != 'P' && head[kStateAt] != 'C') || head[kStateAt + 1] != '\n')
    return "it does not begin as a journal this host writes";
  head_.version = head[version_at] - '0';
  head_.state = head[kStateAt];
  head_.named_leaf = destination_;
  if (head_.version == 1) {
    // Its entries follow; as many as it holds.
    entries_at_ = static_cast<off_t>(kStateAt + 2);
    count_ = most_entries();
    readable_ = true;
    return "it is a journal of the first format (version 1), whose names are paths from a working folder no "
           "longer known and whose kept names carry no check: what it names cannot be checked";
  }
  const size_t count_at = kStateAt + 2, end = head.find('\n', count_at);
  uint64_t count = 0;
  if (end == std::string::npos || !number_field(head.substr(count_at, end - count_at), &count) ||
      count > most_entries())
    return "its head is cut or does not count its entries";
  const uint64_t entry_most = head_.version == 2 ? kOlderEntryBytesMost : kEntryBytesMost;
  if (size_ > end + 1 + (head_.version == 2 ? 0 : kHeadFieldsMost) + count * entry_most)
    return std::string("it has ") + std::to_string(size_) + " bytes, more than its " + std::to_string(count) +
           " entries can";
  count_ = count;
  if (head_.version == 2) {
    entries_at_ = static_cast<off_t>(end + 1);
    readable_ = true;
    return "";
  }
  JournalReader reader(fd_, static_cast<off_t>(end + 1));
  std::string key, seal;
  if (!reader.field(&key, kKeyDigits) || !hex16_field(key, &head_.key) ||
      (head_.version == kJournalVersion && (!reader.field(&seal, kKeyDigits) || !hex16_field(seal, &head_.seal))) ||
      !reader.field(&head_.named_folder, PATH_MAX - 1) || !reader.field(&head_.named_leaf, NAME_MAX))
    return "its head is cut";
  entries_at_ = reader.position();
  if (!is_relative_folder(head_.named_folder) || !is_leaf(head_.named_leaf))
    return "its head names " + printable_text(head_.named_folder + "/" + head_.named_leaf) +
           ", which is no name of a file";
  readable_ = true;
  head_.set_key = head_.key;
  if (head_.version == kJournalVersion) {
    // Sealed for the file it was written as: not a copy, and not a file
    // written anew.
    if (!born_known(born_))
      return "its file system keeps no birth time of it, by which its seal tells the journal its run wrote: what it "
             "names cannot be checked";
    head_.set_key = set_key_of(head_.key, born_, inode_);
    if (seal_of(head_.set_key) != head_.seal)
      return "its seal does not hold for the file it is: it is not the journal a run wrote here (a copy of one, "
             "or written anew), and what it names cannot be checked";
    sealed_ = true;
  }
  // The destination's name: its own, or a link that leads to it.
  if ((!head_.named_folder.empty() || head_.named_leaf != destination_) &&
      !leads_to(entry_path(folders_->path(), head_.named_folder, head_.named_leaf), folders_->journal_folder(),
                destination_))
    return "it was written for " + printable_text(entry_path(folders_->path(), head_.named_folder, head_.named_leaf)) +
           ", which does not lead to " + printable_text(destination_) + " (any longer)";
  return "";
}

// Reads the next entry into *e as its format holds it. False when the
// journal ends inside it (*cut) or a field is not whole.
bool JournalFile::read_entry(JournalReader* reader, Entry* e, bool* cut) {
  const int version = head_.version;
  const bool keyed = version >= 3;  // the fields of version 3 on
  const int fields = keyed ? kFields : kOlderFields;
  const size_t* most = keyed ? kFieldMost : version == 2 ? kOlderFieldMost : kFirstFieldMost;
  std::string field[kFields];
  for (int f = 0; f < fields; ++f) {
    if (!reader->field(&field[f], most[f])) {
      *cut = true;
      return false;
    }
  }
  uint64_t numbers[4] = {0, 0, 0, 0};
  const int first_number = keyed ? 6 : 3;
  for (int n = 0; n < fields - first_number; ++n) {
    if (!number_field(field[first_number + n], &numbers[n])) {
      *cut = false;
      return false;
    }
  }
  *e = Entry{};
  e->role = field[0].size() == 1 ? field[0][0] : '?';
  if (keyed) {
    e->folder = field[1];
    e->name = field[2];
    e->asked = field[3];
    e->kept = field[4];
    e->new_name = field[5];
    e->new_device = static_cast<dev_t>(numbers[0]);
    e->new_inode = static_cast<ino_t>(numbers[1]);
    return true;
  }
  // An older build's: the names of the journal's folder (version 1: their
  // paths, of that folder when they lead there).
  e->name = field[1];
  e->kept = field[2];
  if (version == 1) {
    struct stat in {};
    const bool here = folder_identity(folder_of(e->name), &in) && same_file(in, folders_->journal_folder().identity());
    e->name = here ? leaf_of(field[1]) : std::string();
    e->kept = here && !field[2].empty() && folder_of(field[2]) == folder_of(field[1]) ? leaf_of(field[2]) : "";
  }
  e->asked = e->name;
  e->earlier_device = static_cast<dev_t>(numbers[0]);
  e->earlier_inode = static_cast<ino_t>(numbers[1]);
  e->new_device = static_cast<dev_t>(numbers[2]);
  e->new_inode = static_cast<ino_t>(numbers[3]);
  return true;
}

std::string JournalFile::each_entry(const Act& act) {
  JournalReader reader(fd_, entries_at_);
  for (uint64_t k = 0; k < count_; ++k) {
    const std::string number = std::to_string(k + 1);
    Entry e;
    bool cut = false;
    const OpenFolder* at = nullptr;
    if (!read_entry(&reader, &e, &cut))
      return cut ? "it ends inside its entry " + number : "its entry " + number + " is not whole";
    std::string wrong = foreign_entry(&e, &at, false);
    if (wrong.empty()) wrong = act(e, *at, k + 1);
    if (!wrong.empty()) return "its entry " + number + " " + wrong;
  }
  if (!reader.at_end()) return std::string("more follows its ") + std::to_string(count_) + " entries";
  return "";
}

// What makes an entry's kept or second name none of the set's, or "": a
// name beside its own, checked as its format checks it (with the set key,
// or version 2's with the identity of the folder it was made in). Lenient
// (a way out's look at a journal whose checks cannot hold here), a name of
// the form its format gives is taken whatever its check, and one that is
// not is cleared.
std::string JournalFile::foreign_names(Entry* e, bool lenient) {
  const int version = head_.version;
  const bool checked = (version == 3 || (version == kJournalVersion && sealed_)) || (version == 2 && !lenient);
  bool kept = e->kept.empty() || e->role != 'D';
  bool second = true;
  if (!e->kept.empty() && kept) {
    if (version == 1)
      kept = is_first_kept_name_of(e->name, e->kept);
    else if (version == 2)
      kept = checked ? is_beside_name_of(e->name, e->kept, kKeptTag, folders_->journal_folder().identity())
                     : has_beside_form_of(e->name, e->kept, kKeptTag);
    else
      kept = checked ? is_keyed_beside_name_of(e->name, e->kept, kKeptTag, head_.set_key)
                     : has_beside_form_of(e->name, e->kept, kKeptTag);
  }
  if (!e->new_name.empty())
    second = version >= 3 && (checked ? is_keyed_beside_name_of(e->name, e->new_name, kNewTag, head_.set_key)
                                      : has_beside_form_of(e->name, e->new_name, kNewTag));
  if (lenient) {
    if (!kept) e->kept.clear();
    if (!second) e->new_name.clear();
    return "";
  }
  if (!kept)
    return "keeps its earlier file under " + printable_text(e->kept) + ", which is no kept name of " +
           printable_text(e->name) +
           (version == 2 ? " in this folder (a journal of version 2 is checked only in the folder it was written "
                           "in: this one was copied or mounted again since, or the journal is not its own)"
                         : "");
  if (!second)
    return "gives its new file the name " + printable_text(e->new_name) + ", which is no second name of " +
           printable_text(e->name);
  return "";
}

// What makes an entry no entry of the destination's own set, or "":
// a file of a run of this destination is the destination, or an image
// name the driver makes of its name, or where a link at such a name
// leads, and only the names the set keeps beside them (foreign_names).
// *at: its folder.
std::string JournalFile::foreign_entry(Entry* e, const OpenFolder** at, bool lenient) {
  const std::string& named = head_.named_leaf;
  if (e->role != 'D' && e->role != 'F') return "is not whole";
  if (!is_relative_folder(e->folder) || !is_leaf(e->name) || !is_leaf(e->asked))
    return "names " + printable_text(e->folder.empty() ? e->name : e->folder + "/" + e->name) + ", which is no name "
           "of a file";
  if (e->role == 'D' && (!e->folder.empty() || e->name != destination_ || e->asked != named))
    return "names " + printable_text(e->folder.empty() ? e->name : e->folder + "/" + e->name) + " as the document, not " +
           printable_text(destination_);
  if (e->role == 'F' && driver_image_number(named, e->asked) == 0)
    return "names " + printable_text(e->asked) + ", which is no image name of " + printable_text(named);
  const std::string names = foreign_names(e, lenient);
  if (!names.empty()) return names;
  *at = folders_->open(e->folder);
  const auto where = [&] { return printable_text(entry_path(folders_->path(), e->folder, e->name)); };
  if (*at == nullptr) {
    const std::string why = std::strerror(errno);
    return "names " + where() + ", whose folder cannot be opened: " + why;
  }
  // A file elsewhere than the name the run wrote: a link of the user's
  // there leads to it.
  if (e->folder != head_.named_folder || e->name != e->asked) {
    const std::string asked = entry_path(folders_->path(), head_.named_folder, e->asked);
    if (!leads_to(asked, **at, e->name))
      return "names " + where() + ", where " + printable_text(asked) + " does not lead (any longer)";
  }
  return "";
}

void JournalFile::each_readable_entry(const Look& look) {
  if (!readable_) return;
  JournalReader reader(fd_, entries_at_);
  for (uint64_t k = 0; k < count_; ++k) {
    Entry e;
    bool cut = false;
    const OpenFolder* at = nullptr;
    if (!read_entry(&reader, &e, &cut)) return;
    if (foreign_entry(&e, &at, true).empty()) look(e, *at);
  }
}

}  // namespace zolhost::delivery_detail
