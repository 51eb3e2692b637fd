#include "older_journals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_disk_writes.h"
#include "set_delivery_parts.h"
#include "temp_folder.h"

namespace zoltest {

namespace {

// One file of the set as the placing knows it.
struct Placed {
  char role;
  std::string name;       // in the folder
  std::string temporary;  // the new file's name beside it
  std::string kept;       // the earlier file's kept name; empty: nothing stood there
  std::string second;     // version 3: the new file's second name
  struct stat earlier {};
  struct stat fresh {};
};

std::string field(const std::string& text) { return text + std::string(1, '\0'); }

std::string number(uint64_t value) { return std::to_string(value); }

// Writes `text` as the file `path`, flushed, as a journal is written.
bool write_flushed(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Waits until the file system's clock in the folder `at` is past `time`:
// until a file made there is born after it. A run's replay, and its flush
// of the journal, take that clock past their start on a disk; waiting for
// it here keeps what a settle tells from the order of the placing's first
// changes from hanging on how fast this file system flushes (a file system
// gives all it changes within one tick the same time).
void wait_past(const std::string& at, const timespec& time) {
  const std::string probe = at + ".clock";
  for (int tries = 0; tries < 1000; ++tries) {
    zoltest::write_file(probe, "");
    struct stat st {};
    timespec born{};
    const bool past = zolhost::delivery_detail::status_at(AT_FDCWD, probe, &st, &born) &&
                      zolhost::delivery_detail::before(time, born);
    ::unlink(probe.c_str());
    if (past) return;
    const timespec pause{0, 500000};
    ::nanosleep(&pause, nullptr);
  }
}

// The birth time of the file `path`.
timespec born_of(const std::string& path) {
  struct stat st {};
  timespec born{};
  (void)zolhost::delivery_detail::status_at(AT_FDCWD, path, &st, &born);
  return born;
}

// The placing, in a process of its own whose id its names carry: 0 once it
// has left what it leaves.
int place(int version, const OlderSet& set, int steps) {
  struct stat folder {};
  if (::stat(set.folder.c_str(), &folder) != 0) return 1;
  const std::string at = set.folder + "/";
  const std::string pid = std::to_string(::getpid());
  int counter = 0;
  const uint64_t key = zolhost::unforeseeable_key();
  // The names beside a target: version 3's checked with the set's key,
  // version 2's with the folder's identity, the first format's a process id
  // and a count.
  const auto beside = [&](const std::string& name, const char* tag) {
    if (version == 3) return zolhost::keyed_beside_name(name, tag, key);
    return version == 2 ? zolhost::beside_name(name, tag, folder) : name + tag + pid + "-" + std::to_string(counter++);
  };
  std::vector<Placed> files;
  for (const auto& [name, bytes] : set.images) files.push_back(Placed{'F', name, "", "", "", {}, {}});
  files.push_back(Placed{'D', set.document, "", "", "", {}, {}});
  for (Placed& p : files) {
    const std::string& bytes = p.role == 'D' ? set.new_document : set.images[&p - files.data()].second;
    p.temporary = zolhost::beside_name(p.name, ".zolpart-", folder);
    const int fd = ::open((at + p.temporary).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fstat(fd, &p.fresh) != 0 || ::close(fd) != 0)
      return 2;
    if (p.role == 'F' && ::lstat((at + p.name).c_str(), &p.earlier) == 0 && !S_ISDIR(p.earlier.st_mode))
      p.kept = beside(p.name, ".zolkept-");
    if (version == 3) p.second = beside(p.name, ".zolnew-");
  }
  wait_past(at, born_of(at + files.back().temporary));
  // The lock file, held from before the journal to the end; the journal,
  // whole and flushed (version 3's under a temporary name, renamed into
  // place).
  const int lock = ::open((at + set.document + ".zollock").c_str(), O_RDWR | O_CREAT, 0600);
  if (lock < 0) return 3;
  ::close(lock);
  std::string journal = "zolhost journal " + std::to_string(version) + "\nP\n";
  if (version >= 2) journal += std::to_string(files.size()) + "\n";
  if (version == 3) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    journal += field(hex) + field("") + field(set.document);
  }
  for (const Placed& p : files) {
    const bool kept = !p.kept.empty();
    journal += field(std::string(1, p.role));
    if (version == 3) {
      journal += field("") + field(p.name) + field(p.name) + field(p.kept) + field(p.second);
    } else {
      journal += field(version == 2 ? p.name : at + p.name);
      journal += field(!kept ? std::string() : version == 2 ? p.kept : at + p.kept);
      journal += field(number(kept ? p.earlier.st_dev : 0)) + field(number(kept ? p.earlier.st_ino : 0));
    }
    journal += field(number(p.fresh.st_dev)) + field(number(p.fresh.st_ino));
  }
  const std::string journal_path = at + set.document + ".zoljournal";
  int done = 0;
  // Each change of a name is a step; the placing stops after `steps`.
  const auto step = [&](bool changed) {
    if (!changed) std::abort();
    return ++done < steps;
  };
  bool going;
  if (version == 3) {
    const std::string temporary = at + zolhost::beside_name(set.document + ".zoljournal", ".zolpart-", folder);
    if (!write_flushed(temporary, journal)) return 4;
    going = step(::rename(temporary.c_str(), journal_path.c_str()) == 0);
  } else {
    if (!write_flushed(journal_path, journal)) return 4;
    going = step(true);
  }
  wait_past(at, born_of(journal_path));
  for (Placed& p : files) {
    if (!going) break;
    if (!p.kept.empty() && !(going = step(::link((at + p.name).c_str(), (at + p.kept).c_str()) == 0))) break;
    if (!p.second.empty() && !(going = step(::link((at + p.temporary).c_str(), (at + p.second).c_str()) == 0))) break;
    going = step(::rename((at + p.temporary).c_str(), (at + p.name).c_str()) == 0);
    p.temporary.clear();
  }
  // The kept names go, then (version 3) the second names, each entry's in
  // turn, the document's last.
  for (const Placed& p : files) {
    if (going && !p.kept.empty()) going = step(::unlink((at + p.kept).c_str()) == 0);
    if (going && !p.second.empty()) going = step(::unlink((at + p.second).c_str()) == 0);
  }
  if (going) {
    ::unlink(journal_path.c_str());
    ::unlink((at + set.document + ".zollock").c_str());
  }
  // An unnamed new file not placed went with its process.
  if (set.unnamed)
    for (const Placed& p : files)
      if (!p.temporary.empty()) ::unlink((at + p.temporary).c_str());
  return 0;
}

}  // namespace

int older_placing_steps(int version, const OlderSet& set) {
  int kept = 0;
  for (const auto& [name, bytes] : set.images) {
    struct stat st {};
    if (::lstat((set.folder + "/" + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ++kept;
  }
  const int files = static_cast<int>(set.images.size()) + 1;
  // The journal; a link a kept file, (version 3) a link a second name, and
  // a rename a file; a removal a kept file and (version 3) a second name;
  // the journal's removal.
  return 1 + 2 * kept + (version == 3 ? 3 : 1) * files + 1;
}

int older_commit_step(int version, const OlderSet& set) {
  int kept = 0;
  for (const auto& [name, bytes] : set.images) {
    struct stat st {};
    if (::lstat((set.folder + "/" + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ++kept;
  }
  return 1 + kept + (version == 3 ? 2 : 1) * (static_cast<int>(set.images.size()) + 1);
}

void leave_older_placing(int version, const OlderSet& set, int steps) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(place(version, set, steps));
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

std::vector<std::string> offered_ways_out(const std::string& said) {
  std::vector<std::string> ways;
  for (size_t line = 0; line < said.size();) {
    const size_t end = std::min(said.find('\n', line), said.size());
    const std::string text = said.substr(line, end - line);
    line = end + 1;
    const std::string after = "and remove the journal: ", remove = ": remove it (", tail = "), or write elsewhere";
    const size_t at = text.find(after);
    if (at != std::string::npos) {
      ways.push_back(text.substr(at + after.size()));
      continue;
    }
    const size_t from = text.find(remove), to = text.rfind(tail);
    if (from != std::string::npos && to != std::string::npos && to > from)
      ways.push_back(text.substr(from + remove.size(), to - from - remove.size()));
  }
  return ways;
}

std::string offered_way_out(const std::string& said) {
  const std::vector<std::string> ways = offered_ways_out(said);
  return ways.empty() ? std::string() : ways.front();
}

}  // namespace zoltest
