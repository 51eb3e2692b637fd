#include "older_journals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_disk_writes.h"

namespace zoltest {

namespace {

// One file of the set as the placing knows it.
struct Placed {
  char role;
  std::string name;       // in the folder
  std::string temporary;  // the new file's name beside it
  std::string kept;       // the earlier file's kept name; empty: nothing stood there
  struct stat earlier {};
  struct stat fresh {};
};

std::string field(const std::string& text) { return text + std::string(1, '\0'); }

std::string number(uint64_t value) { return std::to_string(value); }

// The placing, in a process of its own whose id its names carry: 0 once it
// has left what it leaves.
int place(int version, const OlderSet& set, int steps) {
  struct stat folder {};
  if (::stat(set.folder.c_str(), &folder) != 0) return 1;
  const std::string at = set.folder + "/";
  const std::string pid = std::to_string(::getpid());
  int counter = 0;
  // The names beside a target: version 2's checked with the folder's
  // identity, the first format's a process id and a count.
  const auto beside = [&](const std::string& name, const char* tag) {
    return version == 2 ? zolhost::beside_name(name, tag, folder) : name + tag + pid + "-" + std::to_string(counter++);
  };
  std::vector<Placed> files;
  for (const auto& [name, bytes] : set.images) files.push_back(Placed{'F', name, "", "", {}, {}});
  files.push_back(Placed{'D', set.document, "", "", {}, {}});
  for (Placed& p : files) {
    const std::string& bytes = p.role == 'D' ? set.new_document : set.images[&p - files.data()].second;
    p.temporary = beside(p.name, ".zolpart-");
    const int fd = ::open((at + p.temporary).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fstat(fd, &p.fresh) != 0 || ::close(fd) != 0)
      return 2;
    if (p.role == 'F' && ::lstat((at + p.name).c_str(), &p.earlier) == 0 && !S_ISDIR(p.earlier.st_mode))
      p.kept = beside(p.name, ".zolkept-");
  }
  // The lock file, held from the journal to the end; the journal, whole.
  const int lock = ::open((at + set.document + ".zollock").c_str(), O_RDWR | O_CREAT, 0600);
  if (lock < 0) return 3;
  ::close(lock);
  std::string journal = "zolhost journal " + std::to_string(version) + "\nP\n";
  if (version == 2) journal += std::to_string(files.size()) + "\n";
  for (const Placed& p : files) {
    const bool kept = !p.kept.empty();
    journal += field(std::string(1, p.role));
    journal += field(version == 2 ? p.name : at + p.name);
    journal += field(!kept ? std::string() : version == 2 ? p.kept : at + p.kept);
    journal += field(number(kept ? p.earlier.st_dev : 0)) + field(number(kept ? p.earlier.st_ino : 0));
    journal += field(number(p.fresh.st_dev)) + field(number(p.fresh.st_ino));
  }
  const std::string journal_path = at + set.document + ".zoljournal";
  int done = 0;
  const auto step = [&] { return ++done < steps; };
  {
    const int fd = ::open(journal_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, journal.data(), journal.size()) != static_cast<ssize_t>(journal.size())) return 4;
    ::close(fd);
  }
  bool going = step();
  for (Placed& p : files) {
    if (!going) break;
    if (!p.kept.empty()) {
      if (::link((at + p.name).c_str(), (at + p.kept).c_str()) != 0) return 5;
      if (!(going = step())) break;
    }
    if (::rename((at + p.temporary).c_str(), (at + p.name).c_str()) != 0) return 6;
    p.temporary.clear();
    going = step();
  }
  if (going) {
    for (const Placed& p : files)
      if (!p.kept.empty()) ::unlink((at + p.kept).c_str());
    going = step();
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

int older_placing_steps(const OlderSet& set) {
  int kept = 0;
  for (const auto& [name, bytes] : set.images) {
    struct stat st {};
    if (::lstat((set.folder + "/" + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ++kept;
  }
  return 1 + kept + static_cast<int>(set.images.size()) + 1 + 1 + 1;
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
