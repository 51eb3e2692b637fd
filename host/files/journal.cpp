// The journal of a set's delivery (host_set_delivery.h has the promise).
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
// what they hold wherever the folder goes (mounted again, copied). A
// journal is acted on only when it is a regular file of this user's, no
// larger than a set can make it, whose every entry names a file of the
// destination's own set (the destination's name, an image name the driver
// makes of it or where a link at such a name leads now, and kept and
// second names beside them), and an entry only on the files it proves its
// own (set_settling.cpp says how a file is told): a journal planted there
// can move nothing but the set's own files, and never takes a file that
// stood there before for a new one. Its names are reached through its
// folder opened, so that a run that reaches the folder by another path
// (another mount, a link, another working folder) settles it the same.
//
// The formats of earlier builds, which a run may meet where an earlier
// build was stopped, are read too:
// - Version 2: after the head line, the state and the number of entries
//   (each on a line), one entry a file of the journal's own folder (the
//   document, and the images named after it there), seven fields each
//   ended by a NUL byte: its role, its name, the name its earlier file is
//   kept under (empty: nothing is kept), the earlier file's device and
//   inode (0 when nothing stood there) and the new file's. Its kept names
//   end in a check made with the folder's identity (its device and
//   inode), so they hold only in the folder they were made in: there such
//   a journal is settled as this build's is, its files told by the
//   identities it records; elsewhere (the folder copied, or mounted again)
//   it cannot be checked and is refused. Its run placed each image by
//   linking the earlier file to its kept name and renaming the new file
//   over the name, the document last; a set without a document commits
//   when its state is marked 'C'.
// - Version 1: after the head line, the state on a line; then the entries
//   as in version 2, but the name and kept name paths as its run named
//   them (from a working folder no longer known), and kept names that
//   carry no check ("NAME.zolkept-PID-COUNT"): it cannot be checked, and
//   is refused; what it keeps is named for the way out by hand.
//
// Here: a journal written whole and marked committed, read back a field at
// a time in any of its formats, the most it can hold, and its fields and
// the names and paths its entries hold; telling its files and settling its
// set from it is set_settling.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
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

// Writes the journal `name` of `folder` whole under a temporary name beside
// it, flushed, and renames it into place (over an earlier one of the same
// set). False with errno set (nothing is left).
bool write_journal(const OpenFolder& folder, const std::string& name, const JournalHead& head,
                   const std::vector<Entry>& entries) {
  // The text is made before the file: nothing allocated after it.
  const std::string text = journal_text(head, entries);
  std::string temporary;
  const int fd = open_named_beside_at(folder.fd(), name, &temporary, 0600);
  if (fd < 0) return false;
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
  return open_.emplace(folder, std::move(opened)).first->second.get();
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
    : fd_(fd), size_(static_cast<uint64_t>(st.st_size)), folders_(folders), destination_(std::move(destination)) {}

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
  std::string key;
  if (!reader.field(&key, kKeyDigits) || !hex16_field(key, &head_.key) ||
      !reader.field(&head_.named_folder, PATH_MAX - 1) || !reader.field(&head_.named_leaf, NAME_MAX))
    return "its head is cut";
  entries_at_ = reader.position();
  if (!is_relative_folder(head_.named_folder) || !is_leaf(head_.named_leaf))
    return "its head names " + printable_text(head_.named_folder + "/" + head_.named_leaf) +
           ", which is no name of a file";
  readable_ = true;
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
  const int fields = version == kJournalVersion ? kFields : kOlderFields;
  const size_t* most = version == kJournalVersion ? kFieldMost : version == 2 ? kOlderFieldMost : kFirstFieldMost;
  std::string field[kFields];
  for (int f = 0; f < fields; ++f) {
    if (!reader->field(&field[f], most[f])) {
      *cut = true;
      return false;
    }
  }
  uint64_t numbers[4] = {0, 0, 0, 0};
  const int first_number = version == kJournalVersion ? 6 : 3;
  for (int n = 0; n < fields - first_number; ++n) {
    if (!number_field(field[first_number + n], &numbers[n])) {
      *cut = false;
      return false;
    }
  }
  *e = Entry{};
  e->role = field[0].size() == 1 ? field[0][0] : '?';
  if (version == kJournalVersion) {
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
    std::string wrong = foreign_entry(e, &at);
    if (wrong.empty()) wrong = act(e, *at, k + 1);
    if (!wrong.empty()) return "its entry " + number + " " + wrong;
  }
  if (!reader.at_end()) return std::string("more follows its ") + std::to_string(count_) + " entries";
  return "";
}

// What makes an entry no entry of the destination's own set, or "":
// a file of a run of this destination is the destination, or an image
// name the driver makes of its name, or where a link at such a name
// leads, and only the names the set keeps beside them. *at: its folder.
std::string JournalFile::foreign_entry(const Entry& e, const OpenFolder** at) {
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
  if (head_.version == 2) {
    // Its kept names are checked with the identity of the folder they were
    // made in.
    if (!e.kept.empty() &&
        (e.role == 'D' ||
         !is_beside_name_of(e.name, e.kept, kKeptTag, folders_->journal_folder().identity())))
      return "keeps its earlier file under " + printable_text(e.kept) + ", which is no kept name of " +
             printable_text(e.name) + " in this folder (a journal of version 2 is checked only in the folder it was "
             "written in: this one was copied or mounted again since, or the journal is not its own)";
    *at = &folders_->journal_folder();
    return "";
  }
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

// Whether an entry read for what it keeps names the set's own files; if
// so, its names are left as they can be told (a kept or second name that
// is none of its name's cleared).
bool JournalFile::lenient_entry(Entry* e) {
  if (e->role != 'D' && e->role != 'F') return false;
  if (!is_relative_folder(e->folder) || !is_leaf(e->name) || !is_leaf(e->asked)) return false;
  if (e->role == 'D' && (!e->folder.empty() || e->name != destination_)) return false;
  if (e->role == 'F' && driver_image_number(head_.named_leaf, e->asked) == 0) return false;
  bool kept = !e->kept.empty() && e->role == 'F';
  bool second = !e->new_name.empty();
  if (head_.version == kJournalVersion) {
    kept = kept && is_keyed_beside_name_of(e->name, e->kept, kKeptTag, head_.key);
    second = second && is_keyed_beside_name_of(e->name, e->new_name, kNewTag, head_.key);
  } else if (head_.version == 2) {
    // Of the form such names have, whatever their check: it holds only in
    // the folder the journal was written in, and this one may be a copy.
    kept = kept && has_beside_form_of(e->name, e->kept, kKeptTag);
  } else {
    kept = kept && is_first_kept_name_of(e->name, e->kept);
  }
  if (!kept) e->kept.clear();
  if (!second) e->new_name.clear();
  return true;
}

void JournalFile::each_readable_entry(const Look& look) {
  if (!readable_) return;
  JournalReader reader(fd_, entries_at_);
  for (uint64_t k = 0; k < count_; ++k) {
    Entry e;
    bool cut = false;
    if (!read_entry(&reader, &e, &cut)) return;
    if (!lenient_entry(&e)) continue;
    const OpenFolder* at = folders_->open(e.folder);
    if (at != nullptr) look(e, *at);
  }
}

}  // namespace zolhost::delivery_detail
