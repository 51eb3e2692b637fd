// A host's files as a whole (file_system.h, the design in host_files.h):
// the folders of temporary files the process's hosts share and the number
// that names each host's files apart, what is left when a host ends, the
// problems the system gave, and the files held for an output with their
// hand-off to delivery when the output's own file is closed.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "file_system.h"
#include "host_disk_writes.h"
#include "host_options.h"
#include "host_registry.h"
#include "host_set_delivery.h"
#include "zolhost.h"

namespace zolhost::files_detail {

namespace {

// The folders of temporary files, one for each TMPDIR the process's hosts
// met, made on first use (again if it went away) and removed when the
// process ends; every host names its files apart in it. Locked: hosts of
// several threads share them. A folder is
// locked while this process holds it and named so that the host knows it
// for its own, so that a later process removes it when this one was killed
// (make_process_folder).
class TemporaryFolders {
 public:
  ~TemporaryFolders() {
    // A child forked from the process that made them leaves them to it.
    if (!made_here(maker_)) return;
    for (const auto& [base, folder] : folders_) {
      ::rmdir(folder.c_str());
      release_process_folder(folder);
    }
  }
  // The folder under `base`; empty when it cannot be made.
  std::string folder(const std::string& base) {
    std::lock_guard<std::mutex> lock(lock_);
    std::string& folder = folders_[base];
    struct stat st {};
    if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
    if (!folder.empty()) release_process_folder(folder);
    folder = make_process_folder(base);
    return folder;
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::string> folders_;
  int maker_ = this_process();
};

TemporaryFolders& temporary_folders() {
  static TemporaryFolders folders;
  return folders;
}

}  // namespace

int64_t next_host_number() {
  static std::atomic<int64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

FileSystem::~FileSystem() {
  std::set<OpenFile*> files;
  for (auto& [key, f] : open) files.insert(f);
  // A file still open for writing was never finished: what it was
  // written beside stays as it was, and so do the paths of its held files.
  // A child forked from the process that opened a file only closes its
  // descriptor: the file, and what it was written beside, are that
  // process's (so are its held files and its temporary files).
  for (OpenFile* f : files) {
    if (f->fd >= 0 && made_here(f->owner)) finish_file(*this, f, false);
    else if (f->fd >= 0) ::close(f->fd);
    delete f;
  }
  for (Held& h : held) abandon_disk_write(&h.write);
  for (auto& [ref, a] : assignments)
    if (a->temporary && made_here(a->owner)) ::unlink(a->path.c_str());
}

const std::string& FileSystem::temporary_directory() {
  if (temp_dir.empty()) {
    temp_dir = temporary_folders().folder(temporary_base());
  }
  return temp_dir;
}

void note_problem(FileSystem& fs, const std::string& path, const char* what, const std::string& reason) {
  fs.problems.push_back("cannot " + std::string(what) + " " + printable_text(path) + ": " + reason);
  keep_recent(fs.problems);
  ++fs.problems_noted;
}
void note_problem(FileSystem& fs, const std::string& path, const char* what, int error) {
  // A write given up for a stop (a FIFO whose reader takes no more).
  if (error == EINTR && delivery_stop_signal() != 0) {
    note_problem(fs, path, what,
                 "a stop was asked for (signal " + std::to_string(delivery_stop_signal()) +
                     ") before it was written whole");
    return;
  }
  std::string reason = std::strerror(error);
  const char* package = error == ENOENT && std::strcmp(what, "read") == 0 ? face_file_package(path) : nullptr;
  // Looked for in a font folder a caller chose, the face is missing there,
  // not from the system.
  const std::string folder = package != nullptr ? font_folder(Host::current()) : std::string();
  const size_t slash = path.rfind('/');
  if (package != nullptr && folder != default_font_folder() && slash != std::string::npos &&
      std::filesystem::path(path.substr(0, slash)).lexically_normal() == std::filesystem::path(folder).lexically_normal()) {
    reason += " (a face of the built-in registry, looked for in the host's font folder, option 4209, which does not "
              "hold it: point option 4209 at the folder that does, or leave it unset for ";
    reason += default_font_folder();
    reason += ", where the Debian package ";
    reason += package;
    reason += " installs it)";
  }
  else if (package != nullptr)
    reason += std::string(" (a face of the built-in registry: install the Debian package ") + package + ")";
  note_problem(fs, path, what, reason);
}

void drop_held(FileSystem& fs, const Assignment* output) {
  auto& held = fs.held;
  for (auto it = held.begin(); it != held.end();) {
    if (output == nullptr || it->output.get() == output) {
      abandon_disk_write(&it->write);
      it = held.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

// Delivers a sealed document with the files held for its output, as one
// (deliver_set, host_set_delivery.h): the paths hold the earlier files or
// the whole new set. 0 when all are in place; kPlacedNotFlushed when they
// are but a folder could not be flushed (noted); else the system's reason
// for a refusal not yet noted, or -1.
int deliver_with_held(FileSystem& fs, DiskWrite* document, const Assignment* output) {
  std::vector<DiskWrite> placed;
  // Room for all of them first: a held file is never in neither list.
  placed.reserve(fs.held.size());
  for (auto it = fs.held.begin(); it != fs.held.end();) {
    if (it->output.get() == output) {
      placed.push_back(std::move(it->write));
      it = fs.held.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<DeliveryNote> notes;
  const int result = deliver_set(document->target, &placed, document, &notes);
  // The set is placed or put back: a note the memory cannot hold is lost.
  try {
    for (const DeliveryNote& n : notes) note_problem(fs, n.path, n.what, n.reason);
  } catch (const std::bad_alloc&) {
  }
  return result;
}

}  // namespace

int finish_file(FileSystem& fs, OpenFile* f, bool complete) {
  if (!f->disk_write) {
    const bool closed = f->kept != nullptr || ::close(f->fd) == 0;
    const int error = errno;
    f->fd = -1;
    return closed ? 0 : error;
  }
  f->fd = -1;  // the write's own
  DiskWrite& w = f->disk;
  const Assignment* output = f->assignment.get();
  if (!complete || f->write_failed) {
    abandon_disk_write(&w);
    drop_held(fs, output);
    return -1;
  }
  if (!seal_disk_write(&w)) {
    const int error = errno;
    drop_held(fs, output);
    return error;
  }
  return deliver_with_held(fs, &w, output);
}

}  // namespace zolhost::files_detail
