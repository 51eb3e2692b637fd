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
//
// Here: a journal written whole and marked committed, read back a field at
// a time, the most it can hold, and its fields and the names and paths its
// entries hold; checking one an ended run left and settling its set from it
// is set_settling.cpp's.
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

}  // namespace zolhost::delivery_detail
