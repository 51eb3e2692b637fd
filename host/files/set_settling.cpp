// Settling what an ended run left at a destination (host_set_delivery.h
// has the promise, journal.cpp the journal's format): the journal checked
// whole before anything in it is acted on, its set completed or put back
// on the files each entry proves its own, and what that did said; for a
// journal that cannot be acted on, what it keeps and the one command that
// puts its set back by hand. Putting back an entry serves the placing too,
// for a set it could not place whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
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

// The folders a journal's entries name, opened from the journal's folder
// as they come (a few at a time).
class EntryFolders {
 public:
  EntryFolders(const OpenFolder& journal_folder, std::string journal_folder_path)
      : journal_folder_(journal_folder), path_(std::move(journal_folder_path)) {}
  // The folder `folder` (a path from the journal's), or null with errno set.
  const OpenFolder* open(const std::string& folder) {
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
  const std::string& path() const { return path_; }
  // Flushes every folder opened.
  void sync() const {
    (void)journal_folder_.sync();
    for (const auto& [name, folder] : open_) (void)folder->sync();
  }

 private:
  const OpenFolder& journal_folder_;
  std::string path_;
  std::map<std::string, std::unique_ptr<OpenFolder>> open_;
};

// Whether the entries `a` and `b` of the open folder `dir` (of status `sa`
// and `sb`) are one file, or regular files of the same bytes (a copy of
// the folder that kept no links).
bool same_or_copy(int dir, const std::string& a, const struct stat& sa, const std::string& b, const struct stat& sb) {
  if (same_file(sa, sb)) return true;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  const int fa = ::openat(dir, a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int fb = ::openat(dir, b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  struct stat oa {}, ob {};
  same = same && ::fstat(fa, &oa) == 0 && ::fstat(fb, &ob) == 0 && same_file(oa, sa) && same_file(ob, sb);
  static constexpr size_t kPiece = 65536;
  std::vector<char> pa(same ? kPiece : 0), pb(same ? kPiece : 0);
  for (off_t at = 0; same && at < sa.st_size;) {
    const ssize_t na = ::pread(fa, pa.data(), kPiece, at), nb = ::pread(fb, pb.data(), kPiece, at);
    same = na > 0 && na == nb && std::memcmp(pa.data(), pb.data(), static_cast<size_t>(na)) == 0;
    at += na;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

bool not_before(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// Whether the file at an entry's name (of status `st`, in the open folder
// `at`) is the entry's new file: the file at its second name, or a copy of
// it (a folder copied without its links); none while nothing stands at
// that name (the new file was not placed). An entry without a second name
// (a file system that links no files) has the file of the identity it
// records, changed no earlier than `since`, when the run that wrote the
// journal took the destination's lock: a file that stood there before that
// run began is never taken for its new file.
bool holds_new(const OpenFolder& at, const Entry& e, const struct stat& st, const timespec& since) {
  if (!S_ISREG(st.st_mode)) return false;
  if (e.new_name.empty())
    return st.st_dev == e.new_device && st.st_ino == e.new_inode && not_before(st.st_ctim, since);
  struct stat second {};
  return ::fstatat(at.fd(), e.new_name.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_or_copy(at.fd(), e.name, st, e.new_name, second);
}

}  // namespace

// What putting back an entry takes; *why: for kStuck, why.
Undo undo_of(const OpenFolder& at, const Entry& e, const timespec& since, std::string* why) {
  const int dir = at.fd();
  struct stat now {}, kept {};
  const bool there = ::fstatat(dir, e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  const bool placed = there && holds_new(at, e, now, since);
  if (!e.kept.empty() && ::fstatat(dir, e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0) {
    // One file at both names (a rename between them would do nothing).
    if (there && same_file(now, kept)) return Undo::kDropLink;
    if (placed || !there) return Undo::kRestore;
    if (same_or_copy(dir, e.name, now, e.kept, kept)) return Undo::kDropLink;
    *why = "another file stands there now";
    return Undo::kStuck;
  }
  if (!placed) return Undo::kNothing;
  if (e.kept.empty()) return Undo::kRemoveNew;
  *why = "its earlier file is gone from the name it was kept under";
  return Undo::kStuck;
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

namespace {

// Completes an entry of a committed set: its kept copy and its second name
// go. True when a kept copy was removed.
bool complete(const OpenFolder& at, const Entry& e) {
  const bool removed = !e.kept.empty() && ::unlinkat(at.fd(), e.kept.c_str(), 0) == 0;
  drop_new_name(at, e);
  return removed;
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

// `text` quoted for a POSIX shell, as one word a user can paste: in single
// quotes, or, for text with control bytes or bytes that are not UTF-8, in
// $'...' with those bytes escaped.
std::string shell_word(const std::string& text) {
  if (printable_text(text) == text && text.find('\\') == std::string::npos) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string word = "$'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      word += '\\';
      word += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      word += "\\x";
      word += kDigits[byte >> 4];
      word += kDigits[byte & 15];
    } else {
      word += c;
    }
  }
  return word + "'";
}

// What a journal that is not acted on left: each earlier file kept (the
// name it is kept under, and the name it belongs to), the second names of
// new files, and whether its document took its place.
struct LeftBehind {
  std::vector<std::pair<std::string, std::string>> kept;  // {kept, belongs to}, paths
  std::vector<std::string> seconds;
  bool committed = false;
};

// Whether `kept` looks like a name the host keeps an earlier file of `name`
// under (its check unread: the journal may be of another build's).
bool looks_kept_of(const std::string& name, const std::string& kept) {
  const size_t at = kept.rfind(kKeptTag);
  return is_leaf(kept) && at != std::string::npos && at > 0 && name.compare(0, at, kept, 0, at) == 0;
}

// Reads, as far as it can be read, what the journal open at `fd` (of this
// build's or an older one's) says it kept, and looks at what stands there.
LeftBehind left_behind(int fd, EntryFolders* folders, const std::string& destination, const timespec& since) {
  LeftBehind left;
  char text[64];
  ssize_t n;
  do n = ::pread(fd, text, sizeof text, 0);
  while (n < 0 && errno == EINTR);
  const std::string head(text, n > 0 ? static_cast<size_t>(n) : 0);
  const std::string line = "zolhost journal ";
  if (head.compare(0, line.size(), line) != 0 || head.size() < line.size() + 4) return left;
  const char version = head[line.size()];
  size_t at = line.size() + 2;  // the state
  if (head[line.size() + 1] != '\n' || (version != '1' && version != '2' && version != '3')) return left;
  const char state = head[at];
  at += 2;
  if (version != '1') {
    const size_t end = head.find('\n', at);
    if (end == std::string::npos) return left;
    at = end + 1;
  }
  left.committed = state == 'C';
  JournalReader reader(fd, static_cast<off_t>(at));
  std::string field;
  uint64_t key = 0;
  if (version == '3') {
    for (int k = 0; k < 3; ++k)
      if (!reader.field(&field, PATH_MAX) || (k == 0 && !hex16_field(field, &key))) return left;
  }
  const int count = version == '3' ? 8 : 7;
  const uint64_t most = most_entries();
  for (uint64_t k = 0; k < most; ++k) {
    std::string f[8];
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) whole = reader.field(&f[i], PATH_MAX);
    if (!whole || (f[0] != "F" && f[0] != "D")) break;
    // An older journal names files of its own folder (the first by paths).
    Entry e;
    e.role = f[0][0];
    e.folder = version == '3' ? f[1] : std::string();
    e.name = leaf_of(version == '3' ? f[2] : f[1]);
    e.kept = leaf_of(version == '3' ? f[4] : f[2]);
    e.new_name = version == '3' ? f[5] : std::string();
    uint64_t device = 0, inode = 0;
    if (!number_field(f[count - 2], &device) || !number_field(f[count - 1], &inode)) break;
    e.new_device = static_cast<dev_t>(device);
    e.new_inode = static_cast<ino_t>(inode);
    if (!is_relative_folder(e.folder) || !is_leaf(e.name)) continue;
    const OpenFolder* dir = folders->open(e.folder);
    if (dir == nullptr) continue;
    struct stat st {};
    if (e.role == 'D') {
      if (e.folder.empty() && e.name == destination && (e.new_name.empty() || is_leaf(e.new_name)) &&
          ::fstatat(dir->fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && holds_new(*dir, e, st, since))
        left.committed = true;
    } else if (!e.kept.empty() && looks_kept_of(e.name, e.kept) &&
               ::fstatat(dir->fd(), e.kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      left.kept.emplace_back(entry_path(folders->path(), e.folder, e.kept), entry_path(folders->path(), e.folder, e.name));
    }
    if (is_leaf(e.new_name) && e.new_name.find(kNewTag) != std::string::npos &&
        ::fstatat(dir->fd(), e.new_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      left.seconds.push_back(entry_path(folders->path(), e.folder, e.new_name));
  }
  return left;
}

// What to do by hand with a journal left as it is (at `path`): what it
// keeps, and the one command that puts its set back (or, past its commit,
// completes it) and removes the journal.
std::string by_hand(const LeftBehind& left, const std::string& path) {
  std::vector<std::string> removed = left.seconds;
  removed.push_back(path);
  std::string command;
  if (!left.kept.empty() && !left.committed) {
    for (const auto& [kept, name] : left.kept) {
      command += "mv -f -- ";
      command += shell_word(kept);
      command += ' ';
      command += shell_word(name);
      command += " && ";
    }
  } else {
    for (const auto& kept : left.kept) removed.insert(removed.end() - 1, kept.first);
  }
  command += "rm -f --";
  for (const std::string& name : removed) {
    command += ' ';
    command += shell_word(name);
  }
  if (left.kept.empty()) return "it keeps no earlier file: remove it (" + command + "), or write elsewhere";
  std::vector<std::string> kept;
  for (const auto& [kept_as, name] : left.kept) kept.push_back(name + " (as " + leaf_of(kept_as) + ")");
  std::string words = "it keeps the earlier " + listed(kept);
  if (left.committed)
    return words + ", and its document took its place: to complete its set, remove those and the journal: " + command;
  return words + ": to put them back and remove the journal: " + command;
}

// A journal found at a destination, checked before anything in it is acted
// on: the head first, then every entry in turn as the caller asks.
class Journal {
 public:
  // `fd`: the journal open for reading, whose status is `st`; `folders`:
  // its folder and those its entries name; `destination`: the name of the
  // destination there.
  Journal(int fd, const struct stat& st, EntryFolders* folders, std::string destination)
      : fd_(fd), size_(static_cast<uint64_t>(st.st_size)), folders_(folders), destination_(std::move(destination)) {}

  // Reads and checks the head (the file's size first): "" or what is wrong.
  std::string head() {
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
    const size_t version_at = kStateAt - 2;  // "zolhost journal N\n"
    if (head.size() > kStateAt && head.compare(0, version_at, kJournalHead, version_at) == 0 &&
        (head[version_at] == '1' || head[version_at] == '2') && head[version_at + 1] == '\n')
      return std::string("it is a journal of an older format (version ") + head[version_at] +
             "), which this build does not act on";
    if (head.size() < kStateAt + 2 || head.compare(0, kStateAt, kJournalHead) != 0 ||
        (head[kStateAt] != 'P' && head[kStateAt] != 'C') || head[kStateAt + 1] != '\n')
      return "it does not begin as a journal this host writes";
    head_.state = head[kStateAt];
    const size_t count_at = kStateAt + 2, end = head.find('\n', count_at);
    uint64_t count = 0;
    if (end == std::string::npos || !number_field(head.substr(count_at, end - count_at), &count) ||
        count > most_entries())
      return "its head is cut or does not count its entries";
    if (size_ > end + 1 + kHeadFieldsMost + count * kEntryBytesMost)
      return std::string("it has ") + std::to_string(size_) + " bytes, more than its " + std::to_string(count) +
             " entries can";
    count_ = count;
    JournalReader reader(fd_, static_cast<off_t>(end + 1));
    std::string key;
    if (!reader.field(&key, kKeyDigits) || !hex16_field(key, &head_.key) ||
        !reader.field(&head_.named_folder, PATH_MAX - 1) || !reader.field(&head_.named_leaf, NAME_MAX))
      return "its head is cut";
    entries_at_ = reader.position();
    if (!is_relative_folder(head_.named_folder) || !is_leaf(head_.named_leaf))
      return "its head names " + printable_text(head_.named_folder + "/" + head_.named_leaf) +
             ", which is no name of a file";
    // The destination's name: its own, or a link that leads to it.
    if ((!head_.named_folder.empty() || head_.named_leaf != destination_) &&
        !leads_to(entry_path(folders_->path(), head_.named_folder, head_.named_leaf), *folders_->open(""),
                  destination_))
      return "it was written for " + printable_text(entry_path(folders_->path(), head_.named_folder, head_.named_leaf)) +
             ", which does not lead to " + printable_text(destination_) + " (any longer)";
    return "";
  }
  const JournalHead& header() const { return head_; }

  // Reads the entries in order, checking each, and hands each to `act`
  // with its folder, open, and its number: "" when all were read and sound
  // and `act` answered "" for each, else what is wrong (the entries before
  // it were handed on).
  template <typename Act>
  std::string each_entry(Act act) {
    JournalReader reader(fd_, entries_at_);
    std::string fields[kFields];
    for (uint64_t k = 0; k < count_; ++k) {
      const std::string number = std::to_string(k + 1);
      for (int f = 0; f < kFields; ++f)
        if (!reader.field(&fields[f], kFieldMost[f])) return "it ends inside its entry " + number;
      Entry e;
      e.role = fields[0].size() == 1 ? fields[0][0] : '?';
      e.folder = fields[1];
      e.name = fields[2];
      e.asked = fields[3];
      e.kept = fields[4];
      e.new_name = fields[5];
      uint64_t numbers[2];
      for (int n = 0; n < 2; ++n)
        if (!number_field(fields[6 + n], &numbers[n])) return "its entry " + number + " is not whole";
      e.new_device = static_cast<dev_t>(numbers[0]);
      e.new_inode = static_cast<ino_t>(numbers[1]);
      const OpenFolder* at = nullptr;
      std::string wrong = foreign_entry(e, &at);
      if (wrong.empty()) wrong = act(e, *at, number);
      if (!wrong.empty()) return "its entry " + number + " " + wrong;
    }
    if (!reader.at_end()) return std::string("more follows its ") + std::to_string(count_) + " entries";
    return "";
  }

 private:
  // What makes an entry no entry of the destination's own set, or "":
  // a file of a run of this destination is the destination, or an image
  // name the driver makes of its name, or where a link at such a name
  // leads, and only the names the set keeps beside them. *at: its folder.
  std::string foreign_entry(const Entry& e, const OpenFolder** at) {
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

  int fd_;
  uint64_t size_;
  EntryFolders* folders_;
  std::string destination_;
  JournalHead head_;
  uint64_t count_ = 0;
  off_t entries_at_ = 0;
};

}  // namespace

// Settles the journal an ended holder left at `target`'s lock: completed
// when its set was committed (the document in place, or the journal
// marked), else rolled back; then removed, and what it put back or removed
// said (the settle notice). Its names are reached through the target's
// folder, opened. `since`: when the lock that the journal's run held was
// taken (its lock file's change time), or, where nothing is locked, zero.
// False (said, with what to do by hand) when a journal stands there that
// cannot be acted on, or whose set cannot be put back whole: it is left as
// it is, and nothing is touched.
bool settle_journal(const std::string& target, std::vector<DeliveryNote>* notes, timespec since) {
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
  // Without a lock, the journal's own making bounds its run.
  if (since.tv_sec == 0 && since.tv_nsec == 0) since = opened.st_ctim;
  EntryFolders folders(folder, folder_path);
  const std::string destination = leaf_of(target);
  Journal journal(fd, opened, &folders, destination);
  // Every entry is checked before any acts; the document in place with its
  // new file commits the set. A set not committed is put back only when
  // every name of it can be.
  std::string wrong = journal.head();
  bool committed = wrong.empty() && journal.header().state == 'C';
  if (wrong.empty()) {
    wrong = journal.each_entry([&](const Entry& e, const OpenFolder& at, const std::string&) {
      struct stat now {};
      if (e.role == 'D' && ::fstatat(at.fd(), e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          holds_new(at, e, now, since))
        committed = true;
      return std::string();
    });
  }
  if (wrong.empty() && !committed) {
    wrong = journal.each_entry([&](const Entry& e, const OpenFolder& at, const std::string&) {
      std::string why;
      if (undo_of(at, e, since, &why) != Undo::kStuck) return std::string();
      return "cannot be put back: " + printable_text(entry_path(folder_path, e.folder, e.name)) + ": " + why;
    });
  }
  if (!wrong.empty()) {
    EntryFolders looked(folder, folder_path);
    const LeftBehind left = left_behind(fd, &looked, destination, since);
    ::close(fd);
    note(notes, path, "settle",
         wrong + "; only a journal of this destination's own files, whose set can be put back whole, is acted on, "
                 "and it is left as it is: " + by_hand(left, path));
    return false;
  }
  // Forward, each image independent of the others, the document last (its
  // second name, the proof of the commit, goes last); an entry acts only on
  // the files it proves to be its own.
  std::vector<std::string> restored, removed, dropped, stuck;
  (void)journal.each_entry([&](const Entry& e, const OpenFolder& at, const std::string&) {
    const std::string where = entry_path(folder_path, e.folder, e.name);
    if (committed) {
      if (complete(at, e)) dropped.push_back(where);
      return std::string();
    }
    std::string why;
    const Undo undo = undo_of(at, e, since, &why);
    if (undo == Undo::kStuck || !put_back(at, e, undo)) {
      const std::string reason = undo == Undo::kStuck ? why : std::string(std::strerror(errno));
      note(notes, where, "restore",
           reason + "; its earlier file is kept as " + printable_text(entry_path(folder_path, e.folder, e.kept)));
    } else if (undo == Undo::kRestore) {
      restored.push_back(where);
    } else if (undo == Undo::kRemoveNew) {
      removed.push_back(where);
    }
    return std::string();
  });
  folders.sync();
  if (still_there(folder.fd(), name, fd)) ::unlinkat(folder.fd(), name.c_str(), 0);
  ::close(fd);
  (void)folder.sync();
  if (settle_notice && (!restored.empty() || !removed.empty() || !dropped.empty())) {
    const std::string run = "a run writing " + printable_text(target) + " was stopped ";
    std::string said;
    if (committed) {
      said = run + "once its document had taken its place: its set is completed, and the earlier " + listed(dropped) +
             ", kept while it was placed, " + (dropped.size() == 1 ? "is" : "are") + " removed";
    } else {
      said = run + "while it placed its files: its set is put back";
      if (!restored.empty()) said += ", the earlier " + listed(restored) + " back in place";
      if (!removed.empty())
        said += std::string(restored.empty() ? "" : ",") + " and " + listed(removed) + ", which it wrote, removed";
    }
    settle_notice(path, said);
  }
  return true;
}

}  // namespace delivery_detail

void set_settle_notice(std::function<void(const std::string& journal, const std::string& said)> notice) {
  settle_notice = std::move(notice);
}

}  // namespace zolhost
