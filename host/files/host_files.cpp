// The substitute host's files as the program and the module call them:
// the program's calls of host_files.h (paths, failure injection, counts,
// problems, held files), and the host's file routines (yxrasgn, yxrdasg,
// yxropen, yxrinfo, yxpos2b, yxclose, yxname, yxname2) with the references
// and temporary file names they make. What they share is file_system.h's:
// handles and records are file_records.cpp's, a host's files as a whole
// (temporary folders, problems, held files) file_system.cpp's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_system.h"
#include "host/status.h"
#include "host_delivery.h"
#include "host_disk_writes.h"
#include "host_files.h"
#include "host_kept_files.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

using namespace files_detail;

namespace {

std::string reference_key(const char* reference) { return std::string(reference, 8); }

// The pool of a task a program made (is_program_task): its host is the task's.
Pool& task_pool(const TaskEnvironment* task) { return *Pool::from(task->pool); }

// The host of a task when it is another host than the current one that
// serves this thread (one a newer host followed), else null.
Host* other_host_of(const TaskEnvironment* task) {
  if (!is_program_task(task) || !Host::has_current()) return nullptr;
  Host* owner = &task_pool(task).host();
  if (owner == &Host::current()) return nullptr;
  for (Host* host : Host::serving_this_thread())
    if (host == owner) return host;
  return nullptr;
}

// A call, for a task of a host a newer host followed, of a file reference
// of that host (one it assigned, or a device's output reference): the file
// is that host's, not the one the current host would take for it (each
// host numbers its references alike). kHostNotCurrent, else 0.
int32_t other_host_file(const TaskEnvironment* task, const char* reference) {
  Host* owner = other_host_of(task);
  if (owner == nullptr || reference == nullptr) return kOk;
  const std::string key = reference_key(reference);
  if (files(*owner).assignments.count(key) != 0 || owner->document_open_for(reference)) return kHostNotCurrent;
  return kOk;
}

// A document's destination (or its images', reached through its output
// reference) refused because a newer host was made while it was open
// (Host::superseded_document_for): kHostNotCurrent, else 0.
int32_t superseded_output(Host& host, const char* reference) {
  return host.superseded_document_for(reference) != nullptr ? kHostNotCurrent : kOk;
}

std::string make_reference(const char* prefix, int64_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%06lld", prefix, static_cast<long long>(number % 1000000));
  return std::string(text, 8);
}

}  // namespace

// ------------------------------------------------------------------ API

int32_t set_file_path(Host& host, const std::string& reference, const std::string& path) {
  if (const int32_t refused = host.program_refusal("set_file_path")) return refused;
  std::string ref = reference.substr(0, 8);
  ref.resize(8, ' ');
  // An open document's destination is fixed: its images are named and held
  // for that path, and the document takes its place there at its end.
  if (host.document_open_for(ref.data())) {
    auto it = files(host).assignments.find(ref);
    if (it != files(host).assignments.end() && !it->second->temporary && it->second->path == path) return kOk;
    return kDocumentOpen;
  }
  auto a = std::make_shared<Assignment>();
  a->reference = ref;
  a->path = path;
  files(host).assignments[ref] = a;
  return kOk;
}

std::string output_path(Host& host, const char* output_reference) {
  FileSystem& fs = files(host);
  auto it = fs.assignments.find(reference_key(output_reference));
  return it != fs.assignments.end() && !it->second->temporary ? it->second->path : std::string();
}

int32_t set_output_path(Host& host, HostDevice& device, const std::string& path) {
  if (const int32_t refused = host.program_refusal("set_output_path")) return refused;
  return set_file_path(host, std::string(device.record()->output_file, 8), path);
}

int32_t release_output_reference(Host& host, const char* output_reference) {
  if (const int32_t refused = host.program_refusal("release_output_reference")) return refused;
  // The destination of an open document stays until its end.
  if (host.document_open_for(output_reference)) return kDocumentOpen;
  FileSystem& fs = files(host);
  auto it = fs.assignments.find(reference_key(output_reference));
  if (it == fs.assignments.end() || it->second->temporary) return kOk;
  drop_held(fs, it->second.get());
  fs.assignments.erase(it);
  return kOk;
}

int32_t set_temporary_suffix(Host& host, const std::string& suffix) {
  if (const int32_t refused = host.program_refusal("set_temporary_suffix")) return refused;
  files(host).temp_suffix = suffix;
  return kOk;
}

int32_t set_output_flags(Host& host, HostDevice& device, int64_t flags) {
  if (const int32_t refused = host.program_refusal("set_output_flags")) return refused;
  const std::string ref(device.record()->output_file, 8);
  auto& assignments = files(host).assignments;
  auto it = assignments.find(ref);
  // What the output is, is fixed while its document is open, as its path
  // is: the document's images are written (or not) for it.
  if (host.document_open_for(ref.data()))
    return it != assignments.end() && it->second->flags == flags ? kOk : kDocumentOpen;
  if (it != assignments.end()) it->second->flags = flags;
  return kOk;
}

int64_t file_assignment_count(Host& host) { return static_cast<int64_t>(files(host).assignments.size()); }

void fail_record_write(Host& host, int64_t nth) { files(host).write_failure = nth; }
void fail_record_read(Host& host, int64_t nth) { files(host).read_failure = nth; }
bool record_write_failure_pending(Host& host) { return files(host).write_failure > 0; }
void fail_file_call(Host& host, const std::string& routine_name, int64_t nth) {
  files(host).call_failures[routine_name] = nth;
}
bool file_call_failure_pending(Host& host, const std::string& routine_name) {
  const auto& failures = files(host).call_failures;
  const auto it = failures.find(routine_name);
  return it != failures.end() && it->second > 0;
}
void set_handle_routines(Host& host, bool present) { files(host).handle_routines = present; }

int64_t assigned_reference_count(Host& host) {
  int64_t count = 0;
  for (auto& [ref, a] : files(host).assignments)
    if (a->requested) ++count;
  return count;
}

int64_t open_file_count(Host& host) {
  std::set<OpenFile*> distinct;
  for (auto& [key, f] : files(host).open) distinct.insert(f);
  return static_cast<int64_t>(distinct.size());
}

int64_t temporary_file_count(Host& host) {
  FileSystem& fs = files(host);
  if (fs.temp_dir.empty()) return 0;
  int64_t count = 0;
  const std::string prefix = fs.temp_prefix();
  if (DIR* dir = ::opendir(fs.temp_dir.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) ++count;
    ::closedir(dir);
  }
  return count;
}

std::string temporary_directory(Host& host) {
  return host.program_refusal("temporary_directory") == kOk ? files(host).temporary_directory() : std::string();
}

const std::vector<std::string>& file_problems(Host& host) { return files(host).problems; }

const int64_t& file_problems_noted(Host& host) { return files(host).problems_noted; }

std::string untold_file_problem(Host& host) {
  FileSystem& fs = files(host);
  if (fs.problems_told == fs.problems_noted || fs.problems.empty()) return "";
  fs.problems_told = fs.problems_noted;
  return fs.problems.back();
}

void note_file_problem(Host& host, const std::string& path, const char* what, int error) {
  note_problem(files(host), path, what, error);
}
void note_file_problem(Host& host, const std::string& path, const char* what, const std::string& reason) {
  note_problem(files(host), path, what, reason);
}

bool hold_for_output(Host& host, const char* output_reference, DiskWrite* write) {
  FileSystem& fs = files(host);
  auto it = fs.assignments.find(reference_key(output_reference));
  if (it == fs.assignments.end() || it->second->temporary) return false;
  // A file held earlier for the same place (a document given up before it
  // was settled) is replaced.
  for (auto h = fs.held.begin(); h != fs.held.end(); ++h) {
    if (h->write.target == write->target) {
      abandon_disk_write(&h->write);
      fs.held.erase(h);
      break;
    }
  }
  fs.held.push_back(FileSystem::Held{it->second, *write});
  *write = DiskWrite{};
  return true;
}

int64_t held_file_count(Host& host) { return static_cast<int64_t>(files(host).held.size()); }

std::vector<std::string> held_files(Host& host) {
  std::vector<std::string> paths;
  for (const FileSystem::Held& h : files(host).held) paths.push_back(h.write.path);
  return paths;
}

std::string written_file(Host& host, const std::string& path) {
  for (const FileSystem::Held& h : files(host).held) {
    if (h.write.path != path) continue;
    // An unnamed file is reached through this process's descriptor of it.
    if (h.write.temporary.empty()) return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(h.write.fd);
    return h.write.temporary;
  }
  return path;
}

std::string last_opened_for_reading(Host& host) { return files(host).last_read; }
int64_t opened_for_reading_count(Host& host) { return files(host).reads_opened; }

bool opened_for_writing(Host& host, const std::string& path) {
  const std::vector<std::string>& paths = files(host).opened_for_writing;
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// -------------------------------------------------------------- routines

namespace {

// Records an assignment the routine made and hands its reference back.
void record_assignment(FileSystem& fs, const std::shared_ptr<Assignment>& a, char* file_reference) {
  a->requested = true;
  fs.assignments[a->reference] = a;
  std::memcpy(file_reference, a->reference.data(), 8);
}

}  // namespace

namespace svc {

int32_t yxrasgn(char* file_reference, TaskEnvironment* task, const char* engine, const char* name, int32_t length,
                int32_t /*zero*/) {
  FileSystem& fs = current_files();
  if (file_reference == nullptr || engine == nullptr) return kFileOpen;
  if (fs.take_call_failure("yxrasgn")) return kFileOpen;
  auto a = std::make_shared<Assignment>();
  if (std::memcmp(engine, "TEMP    ", 8) == 0) {
    // A document of a task of another host (one a newer host followed):
    // its output path and picture are that host's, not the ones served.
    if (is_program_task(task) && &task_pool(task).host() != &Host::current()) {
      // Noted where the task's failure is told (yprrlog): its own host's
      // log, when that host serves this thread.
      Host* owner = other_host_of(task);
      note_problem(owner != nullptr ? files(*owner) : fs, task_pool(task).name(),
                   "begin a document of the task",
                   "its host is not the current host (a newer host exists; draw on the newest host)");
      return kHostNotCurrent;
    }
    if (fs.temporary_directory().empty()) return kFileOpen;
    bool made_again = false;
    for (;;) {
      const int64_t number = fs.next_temp++;
      a->reference = make_reference("#T", number);
      char leaf[32];
      std::snprintf(leaf, sizeof leaf, "%06lld", static_cast<long long>(number));
      a->path = fs.temp_dir + "/" + fs.temp_prefix() + leaf + fs.temp_suffix;
      const int fd = ::open(a->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      // The shared folder went away (someone removed it): it is made again.
      if (errno == ENOENT && !made_again) {
        made_again = true;
        fs.temp_dir.clear();
        if (fs.temporary_directory().empty()) return kFileOpen;
        continue;
      }
      if (errno != EEXIST) return kFileOpen;
    }
    a->temporary = true;
    a->empty = true;
    try {
      // The driver's document begins with its temporary file.
      HostDevice* device = Host::current().note_document_begins(task);
      if (device != nullptr) a->document_output = std::string(device->record()->output_file, 8);
      record_assignment(fs, a, file_reference);
    } catch (...) {
      // Not assigned for want of memory: the file made goes.
      ::unlink(a->path.c_str());
      throw;
    }
    return kOk;
  } else if (std::memcmp(engine, "DISK    ", 8) == 0) {
    if (name == nullptr || length <= 0) return kFileOpen;
    a->path.assign(name, static_cast<size_t>(length));
    const std::string given = reference_key(file_reference);
    const bool generate = given == std::string(8, ' ') || given == std::string(8, '\0');
    a->reference = generate ? make_reference("#D", fs.next_disk++) : given;
  } else {
    return kFileOpen;
  }
  record_assignment(fs, a, file_reference);
  return kOk;
}

int32_t yxrdasg(const char* file_reference, TaskEnvironment* task) {
  FileSystem& fs = current_files();
  if (file_reference == nullptr) return kFileOpen;
  if (const int32_t refused = other_host_file(task, file_reference)) return refused;
  const bool injected = fs.take_call_failure("yxrdasg");
  auto it = fs.assignments.find(reference_key(file_reference));
  if (it == fs.assignments.end()) return kFileOpen;
  if (it->second->temporary && made_here(it->second->owner)) {
    ::unlink(it->second->path.c_str());
    // A document's temporary file goes while no file of the disk is being
    // written: the document was not copied anywhere (a failure, a viewer,
    // nothing drawn), and the files held for its output go with it (for
    // every output when the host did not see whose document it was).
    bool writing = false;
    for (auto& [key, f] : fs.open) writing = writing || f->disk_write;
    const std::string& output = it->second->document_output;
    auto held_for = output.empty() ? fs.assignments.end() : fs.assignments.find(output);
    if (!writing && output.empty()) drop_held(fs, nullptr);
    else if (!writing && held_for != fs.assignments.end()) drop_held(fs, held_for->second.get());
  }
  fs.assignments.erase(it);
  return injected ? kFileOpen : kOk;
}

int32_t yxropen(HostFile** handle, const char* file_reference, TaskEnvironment* task, FileOpenOptions* options) {
  FileSystem& fs = current_files();
  if (handle == nullptr) return kFileOpen;
  *handle = nullptr;
  if (file_reference == nullptr || options == nullptr) return kFileOpen;
  if (fs.take_call_failure("yxropen")) {
    // A failure asked for is one the system could give: a temporary file
    // that cannot be opened again spoils what is written from it (below).
    auto it = fs.assignments.find(reference_key(file_reference));
    if ((options->open_mode & kOpenWrite) == 0 && it != fs.assignments.end() && it->second->temporary)
      (void)temporary_read_failed(fs, it->second.get());
    return kFileOpen;
  }
  if (const int32_t refused = other_host_file(task, file_reference)) return refused;
  if ((options->open_mode & kOpenWrite) != 0)
    if (const int32_t refused = superseded_output(Host::current(), file_reference)) return refused;
  auto it = fs.assignments.find(reference_key(file_reference));
  if (it == fs.assignments.end()) {
    // A destination never given a path (or let go): said as a file the
    // host could not write, by its reference.
    if ((options->open_mode & kOpenWrite) != 0) {
      std::string reference = reference_key(file_reference);
      while (!reference.empty() && (reference.back() == ' ' || reference.back() == '\0')) reference.pop_back();
      note_problem(fs, "the output " + reference, "write", "no path is assigned to it (set_output_path)");
    }
    return kFileOpen;
  }
  flush_writers(fs, it->second.get());
  const bool writing = (options->open_mode & kOpenWrite) != 0;
  // A file opened to be written again may be cut short: one mapped for
  // reading goes on through reads of its descriptor, as a file can be.
  if (writing)
    for (auto& [key, open] : fs.open)
      if (open->assignment == it->second && open->map != nullptr) unmap(fs, open);
  const bool to_disk = writing && !it->second->temporary;
  DiskWrite disk;
  // A file this host has just made empty needs no truncation.
  const int truncate = it->second->empty ? 0 : O_TRUNC;
  const int flags = writing ? (O_WRONLY | O_CREAT | truncate | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
  // A file of the disk to read may come from the bytes kept for the process.
  KeptBytes kept = !writing && !it->second->temporary && !it->second->recorded ? kept_file(it->second->path) : nullptr;
  const int fd = kept != nullptr ? -1
                 : to_disk       ? (begin_disk_write(it->second->path, true, &disk) ? disk.fd : -1)
                                 : ::open(it->second->path.c_str(), flags, 0644);
  if (kept == nullptr && fd < 0) {
    const int error = errno;
    if (writing)
      note_problem(fs, it->second->path, "write", disk_write_reason(error, it->second->path, disk.refused_link));
    else
      note_problem(fs, it->second->path, "read", error);
    // A temporary file that cannot be opened again spoils what is written
    // from it, as one that cannot be read does.
    if (!writing && it->second->temporary) (void)temporary_read_failed(fs, it->second.get());
    if (!writing && error == ENOENT) return kFileNotFound;
    if (!writing && error == EACCES) return kFileAccessDenied;
    return kFileOpen;
  }
  // The file opened is given back when what is noted of it cannot be
  // (the memory for it): nothing of it stays open or beside its path.
  std::unique_ptr<OpenFile> made;
  try {
    if (!writing && !it->second->temporary) {
      fs.last_read = it->second->path;
      ++fs.reads_opened;
    }
    if (to_disk && std::find(fs.opened_for_writing.begin(), fs.opened_for_writing.end(), it->second->path) ==
                       fs.opened_for_writing.end()) {
      fs.opened_for_writing.push_back(it->second->path);
      keep_recent(fs.opened_for_writing);
    }
    made = std::make_unique<OpenFile>();
    fs.open[&made->handle] = nullptr;
    fs.open[made.get()] = nullptr;
  } catch (...) {
    if (made) {
      fs.open.erase(&made->handle);
      fs.open.erase(static_cast<const void*>(made.get()));
    }
    if (to_disk) abandon_disk_write(&disk);
    else if (fd >= 0) ::close(fd);
    throw;
  }
  OpenFile* f = made.release();
  fs.open[&f->handle] = f;
  fs.open[f] = f;
  std::memcpy(f->handle.eyecatcher, "HOSTFILE", 8);
  f->handle.object = f;
  f->handle.routines = kFileRoutines;
  f->handle.handle_routines = fs.handle_routines ? kHandleRoutines : nullptr;
  f->assignment = it->second;
  f->fd = fd;
  f->kept = std::move(kept);
  f->writing = writing;
  f->disk_write = to_disk;
  f->disk = std::move(disk);
  f->options = *options;
  if (writing) {
    f->assignment->empty = false;
    f->assignment->records.clear();
    f->assignment->recorded = true;
  }
  f->by_records = !writing && f->assignment->recorded;
  if (f->by_records) map_for_reading(f);
  *handle = &f->handle;
  return kOk;
}

int32_t yxrinfo(HostFile* handle, const char* file_reference, TaskEnvironment* task, int32_t /*record_length*/,
                int64_t /*query_value*/, FileInformation* information) {
  FileSystem& fs = current_files();
  if (information == nullptr) return kFileOpen;
  if (fs.take_call_failure("yxrinfo")) {
    // A file being written that the host cannot describe is given up: the
    // caller closes it after the failure (the driver's output does), and
    // that close leaves its path as it was, as after a failed write.
    OpenFile* f = handle != nullptr ? from_handle(handle) : nullptr;
    if (f != nullptr && f->writing) f->write_failed = true;
    return kFileOpen;
  }
  if (handle == nullptr)
    if (const int32_t refused = other_host_file(task, file_reference)) return refused;
  if (handle == nullptr && file_reference != nullptr)
    if (const int32_t refused = superseded_output(Host::current(), file_reference)) return refused;
  OpenFile* f = handle != nullptr ? from_handle(handle) : nullptr;
  if (handle != nullptr && f == nullptr) return missing_file(handle, kFileOpen);
  std::shared_ptr<Assignment> a;
  if (f != nullptr) {
    a = f->assignment;
  } else if (handle == nullptr && file_reference != nullptr) {
    auto it = fs.assignments.find(reference_key(file_reference));
    if (it != fs.assignments.end()) a = it->second;
  }
  if (a == nullptr) return kFileOpen;
  flush_writers(fs, a.get());
  std::memset(information, 0, sizeof *information);
  information->name = a->path.c_str();
  information->name_length = static_cast<int32_t>(a->path.size());
  if (f != nullptr) {
    information->record_format = f->options.record_format;
    information->record_length = f->options.record_length;
    information->mode = f->options.open_mode;
  }
  // The size of what is there now: an open file written to a path of the
  // disk has its bytes in its own file.
  int now = -1;
  for (auto& [key, open] : fs.open)
    if (open->assignment == a && open->disk_write && open->disk.kind == DiskWrite::kBeside) now = open->disk.fd;
  struct stat st {};
  if (f != nullptr && f->kept != nullptr)
    information->file_size = static_cast<double>(f->kept->size());
  else if (now >= 0)
    information->file_size = ::fstat(now, &st) == 0 ? static_cast<double>(st.st_size) : -1.0;
  else
    information->file_size = ::stat(a->path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1.0;
  information->read_buffer_size = kReadBufferSize;
  std::memset(information->naming, ' ', sizeof information->naming);
  information->flags = a->flags;
  return kOk;
}

int32_t yxpos2b(HostFile* handle, double* position, void* /*read_buffer*/) {
  if (from_handle(handle) == nullptr || position == nullptr) return kFileIo;
  *position = 0.0;  // byte offsets count from the start of the file
  return kOk;
}

int32_t yxclose(HostFile* handle) {
  FileSystem& fs = current_files();
  OpenFile* f = from_handle(handle);
  if (f == nullptr) {
    // A file another process opened (this is a child forked from it): its
    // descriptor here is closed, and nothing of the file is written, placed
    // or removed.
    auto it = Host::refusal("yxclose") == kOk ? fs.open.find(handle) : fs.open.end();
    if (it == fs.open.end()) return missing_file(handle, kFileOpen);
    OpenFile* inherited = it->second;
    if (inherited->fd >= 0 && !inherited->disk_write) ::close(inherited->fd);
    if (inherited->disk_write) abandon_disk_write(&inherited->disk);
    fs.open.erase(&inherited->handle);
    fs.open.erase(static_cast<const void*>(inherited));
    delete inherited;
    return kOtherProcess;
  }
  // A failure to allocate before the file is finished gives it up (its
  // place keeps what it had) and goes on to the routine's guard
  // (routine_guard.h: kOutOfMemory); once it is finished, what is told of
  // it may be lost, never what it is.
  const auto close_file = [&fs, f] {
    fs.open.erase(&f->handle);
    fs.open.erase(static_cast<const void*>(f));
    delete f;
  };
  bool injected = false, flushed = false;
  int32_t failure = 0;
  int finished = 0;
  const int64_t noted = fs.problems_noted;
  std::string path;
  try {
    injected = fs.take_call_failure("yxclose");
    if (f->map != nullptr) flush_copies_from(fs, f);
    flushed = !f->writing || flush_pending(f);
    if (!flushed) note_problem(fs, f->assignment->path, "write", errno);
    // A document during which a host routine could not finish (memory, a
    // fault: HostDevice::note_failure) is not delivered.
    if (f->writing && !f->assignment->temporary)
      failure = Host::current().failure_for(f->assignment->reference.c_str());
    path = f->assignment->path;
    finished = finish_file(fs, f, flushed && !injected && failure == 0);
  } catch (...) {
    finish_file(fs, f, false);
    close_file();
    throw;
  }
  try {
    if (finished > 0) note_problem(fs, path, "write", finished);
  } catch (const std::bad_alloc&) {
  }
  close_file();
  const int32_t status = failure != 0 && flushed && !injected ? failure
                         : finished == ENOMEM                 ? system_memory_failed()
                         : injected || !flushed               ? kFileIo
                         : finished == 0                      ? kOk
                         : finished == kPlacedNotFlushed      ? kDeliveredNotFlushed
                                                              : kFileIo;
  // What the system refused as the file closed (the records still held
  // for it, written now, or its place taken: a file that cannot grow, a
  // full disk) is told in the error log at once, with the file's name and
  // the system's reason: the close's failure reaches the document's end
  // as its status, where nothing else names the file. A file in place
  // whose folder could not be flushed is an error too, said as in place;
  // one in place whose placing left what a later run removes, a warning.
  try {
    if (fs.problems_noted != noted) {
      const std::string problem = untold_file_problem(Host::current());
      if (!problem.empty()) Host::current().add_log((status == kOk ? "WARNING: " : "ERROR: ") + problem + ".");
    }
  } catch (const std::bad_alloc&) {
  }
  return status;
}

int32_t yxname(char* output, int32_t* length, const char* name, int32_t name_length, const char* type,
               const char* path, int32_t path_length) {
  if (current_files().take_call_failure("yxname")) return kFileOpen;
  if (output == nullptr || length == nullptr || name == nullptr || name_length < 0 || path_length < 0) return kFileOpen;
  std::string result;
  if (path != nullptr && path_length > 0) {
    result.assign(path, static_cast<size_t>(path_length));
    if (result.back() != '/') result.push_back('/');
  }
  const std::string leaf(name, static_cast<size_t>(name_length));
  result += leaf;
  if (type != nullptr && leaf.find('.') == std::string::npos) {
    std::string extension(type, 8);
    while (!extension.empty() && extension.back() == ' ') extension.pop_back();
    for (char& c : extension)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (!extension.empty()) result += "." + extension;
  }
  const int32_t room = *length > 0 ? *length : 1024;
  if (static_cast<int32_t>(result.size()) > room) return kFileOpen;
  std::memcpy(output, result.data(), result.size());
  if (static_cast<int32_t>(result.size()) < room) output[result.size()] = '\0';
  *length = static_cast<int32_t>(result.size());
  return kOk;
}

int32_t yxname2(char* name, int32_t* name_length, const char* path, int32_t path_length, char* directory,
                int32_t* directory_length) {
  if (current_files().take_call_failure("yxname2")) return kFileOpen;
  if (name == nullptr || name_length == nullptr || path == nullptr || path_length <= 0 || directory == nullptr ||
      directory_length == nullptr)
    return kFileOpen;
  const std::string whole(path, static_cast<size_t>(path_length));
  const size_t slash = whole.rfind('/');
  const std::string leaf = slash == std::string::npos ? whole : whole.substr(slash + 1);
  const std::string dir = slash == std::string::npos ? std::string()
                          : slash == 0                ? std::string(1, '/')
                                                      : whole.substr(0, slash);
  const int32_t name_room = *name_length > 0 ? *name_length : 256;
  const int32_t dir_room = *directory_length > 0 ? *directory_length : 1024;
  if (leaf.empty() || static_cast<int32_t>(leaf.size()) > name_room || static_cast<int32_t>(dir.size()) > dir_room)
    return kFileOpen;
  std::memcpy(name, leaf.data(), leaf.size());
  std::memcpy(directory, dir.data(), dir.size());
  *name_length = static_cast<int32_t>(leaf.size());
  *directory_length = static_cast<int32_t>(dir.size());
  return kOk;
}

}  // namespace svc

}  // namespace zolhost
