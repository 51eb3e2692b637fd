// The substitute host's files: references, temporary files, handles with
// their routine tables, record writes and reads, file names.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/status.h"
#include "host_disk_writes.h"
#include "host_files.h"
#include "host_options.h"
#include "host_registry.h"
#include "host_kept_files.h"
#include "host_set_delivery.h"
#include "zolhost.h"

namespace zolhost {

namespace {

constexpr int64_t kReadBufferSize = 4096;
// Records are written and read through buffers of this size, so that a file
// of small records costs few system calls.
constexpr size_t kTransferBuffer = 256 * 1024;
// What the first read after a seek reads ahead.
constexpr size_t kSeekReadAhead = 16 * 1024;

// This process's id: asked of the system once, and again in a child as it
// is forked (pthread_atfork), so that the fork check of every record
// written costs no system call.
std::atomic<int> g_process_id{0};
void note_forked_child() { g_process_id.store(static_cast<int>(::getpid()), std::memory_order_relaxed); }
int this_process() {
  const int known = g_process_id.load(std::memory_order_relaxed);
  if (known != 0) [[likely]]
    return known;
  static const bool watching = ::pthread_atfork(nullptr, nullptr, &note_forked_child) == 0;
  const int pid = static_cast<int>(::getpid());
  // Kept only while a forked child will refresh it.
  if (watching) g_process_id.store(pid, std::memory_order_relaxed);
  return pid;
}

struct Assignment {
  std::string reference;  // 8 characters
  std::string path;
  bool temporary = false;
  bool empty = false;                  // made empty by this host and not opened since
  bool requested = false;              // assigned by yxrasgn (not by the host's own set-up)
  int64_t flags = 0;                   // what yxrinfo reports in its flags word
  bool recorded = false;               // written as records by this host
  std::vector<int64_t> records;        // their lengths, in order
  int owner = this_process();  // the process that assigned it
  // A document's temporary file: the output reference (8 characters) of the
  // device whose document it is, when the host saw which; empty otherwise.
  std::string document_output;
};

// Whether a file or reference was made by this process: a child forked
// from the process that made it leaves it, and its file, alone.
bool made_here(int owner) { return owner == this_process(); }

struct OpenFile {
  HostFile handle{};
  std::shared_ptr<Assignment> assignment;
  int fd = -1;
  int owner = this_process();  // the process that opened it
  bool writing = false;
  // A file written to a path of the disk (host_disk_writes.h): beside it
  // and put in its place when closed complete, or directly.
  bool disk_write = false;
  DiskWrite disk;
  bool write_failed = false;  // a record write or a hand-over to the system failed, or a
                              // temporary file being copied into it could not be read
  FileOpenOptions options{};
  bool by_records = false;
  size_t next_record = 0;
  int64_t record_done = 0;
  std::vector<uint8_t> pending;  // written records not yet handed to the system
  // Bytes read ahead: [input_pos, input_end) not yet given out. input[0]
  // stands at `input_at` in the file, and the descriptor at input_at +
  // input_end, so that a seek into what was read ahead reads nothing.
  std::unique_ptr<uint8_t[]> input;
  size_t input_room = 0;
  size_t input_pos = 0;
  size_t input_end = 0;
  int64_t input_at = 0;
  bool sought = false;  // a seek left the buffer: the next refill reads less
  // A file read from the bytes kept for the process (host_kept_files.h),
  // with no descriptor: reads go on from input_at.
  KeptBytes kept;
  // A file of records read through a read-only mapping of it: reads give
  // out its bytes from input_at, and a file written from them has the
  // system copy them (copy_from_file), so that they never pass through a
  // buffer of ours.
  uint8_t* map = nullptr;
  size_t map_size = 0;
  // Written bytes still to be copied from a mapped file (`copy_source`,
  // from `copy_from` on); held in place of `pending`, never beside it.
  const OpenFile* copy_source = nullptr;
  int64_t copy_from = 0;
  int64_t copy_length = 0;
  int destination_kind = 0;  // 0 not yet known, 1 a regular file, -1 another kind

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (map != nullptr) ::munmap(map, map_size);
  }
};

struct FileSystem;
bool flush_pending(OpenFile* f);
int finish_file(FileSystem& fs, OpenFile* f, bool complete);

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

// A number of its own for every host of the process, whatever thread makes
// it.
int64_t next_host_number() {
  static std::atomic<int64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

struct FileSystem {
  std::map<std::string, std::shared_ptr<Assignment>> assignments;
  std::map<const void*, OpenFile*> open;  // by handle and by file object
  std::string temp_dir;
  // This host's temporary files are named "h<process>.<host>-t<number>.tmp"
  // (or the ending set_temporary_suffix gives): the process that makes
  // them (a forked child names its own apart from its parent's) and the
  // host's number in it.
  int64_t host_number = next_host_number();
  std::string temp_prefix() const {
    return "h" + std::to_string(this_process()) + "." + std::to_string(host_number) + "-t";
  }
  std::string temp_suffix = ".tmp";
  int64_t next_temp = 1;
  int64_t next_disk = 1;
  int64_t write_failure = 0;
  int64_t read_failure = 0;
  std::map<std::string, int64_t> call_failures;
  bool handle_routines = true;
  std::vector<std::string> problems;           // what the system refused, by path
  int64_t problems_noted = 0;                  // in all; those told in the error log
  int64_t problems_told = 0;
  std::vector<std::string> opened_for_writing;  // paths of the disk opened to write (the newest)
  std::string last_read;                        // the path of the disk last opened to read
  int64_t reads_opened = 0;
  // Files written for an output (its images), held beside their paths
  // until the output's own file takes its place.
  struct Held {
    std::shared_ptr<Assignment> output;
    DiskWrite write;
  };
  std::vector<Held> held;

  ~FileSystem() {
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

  const std::string& temporary_directory() {
    if (temp_dir.empty()) {
      temp_dir = temporary_folders().folder(temporary_base());
    }
    return temp_dir;
  }

  bool take_call_failure(const char* routine) {
    auto it = call_failures.find(routine);
    if (it == call_failures.end() || it->second <= 0) return false;
    return --it->second == 0;
  }
};

FileSystem& files(Host& host) { return host.state<FileSystem>(); }

// Notes what the system refused for a file, with the reason.
void note_problem(FileSystem& fs, const std::string& path, const char* what, const std::string& reason) {
  fs.problems.push_back("cannot " + std::string(what) + " " + printable_text(path) + ": " + reason);
  keep_recent(fs.problems);
  ++fs.problems_noted;
}
// With the system's reason; a missing face file of the built-in registry,
// with the package that installs it.
void note_problem(FileSystem& fs, const std::string& path, const char* what, int error) {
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
FileSystem& current_files() { return files(Host::current()); }

std::string reference_key(const char* reference) { return std::string(reference, 8); }

OpenFile* open_file(const void* handle_or_object) {
  // A file's routines serve the thread the host serves (zolhost.h): from
  // another, the file is none of this host's.
  if (Host::refusal("a file's routine") != kOk) return nullptr;
  auto& open = current_files().open;
  auto it = open.find(handle_or_object);
  // Another process's file (this is a child forked from it) is none of
  // this process's either: its routines change nothing of it.
  return it == open.end() || !made_here(it->second->owner) ? nullptr : it->second;
}

OpenFile* from_handle(HostFile* handle) { return open_file(handle); }
OpenFile* from_object(void* object) { return open_file(object); }

// A file none of the current host's: one of another host of this thread
// (a document of a host that a newer host followed, which is refused:
// kHostNotCurrent), else `otherwise`.
int32_t missing_file(const void* handle_or_object, int32_t otherwise) {
  if (!Host::has_current()) return otherwise;
  const Host* current = &Host::current();
  for (Host* host : Host::serving_this_thread())
    if (host != current && files(*host).open.count(handle_or_object) != 0) return kHostNotCurrent;
  return otherwise;
}

// The host of a task when it is another host than the current one that
// serves this thread (one a newer host followed), else null.
Host* other_host_of(const TaskEnvironment* task) {
  if (task == nullptr || std::memcmp(task->eyecatcher, "TASKENV ", 8) != 0 || task->host_task == nullptr ||
      !Host::has_current())
    return nullptr;
  Host* owner = Task::from(const_cast<TaskEnvironment*>(task))->host();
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

// Has the system copy `length` bytes at `from` of a mapped file to the
// file's descriptor, without passing them through user space where it
// can; else writes them from the mapping. False when the system refuses.
bool copy_from_file(OpenFile* f, const OpenFile* source, int64_t from, int64_t length) {
  if (f->destination_kind == 0) {
    struct stat st {};
    f->destination_kind = ::fstat(f->fd, &st) == 0 && S_ISREG(st.st_mode) ? 1 : -1;
  }
  while (length > 0 && f->destination_kind > 0) {
    loff_t at = from;
    const ssize_t n = ::copy_file_range(source->fd, &at, f->fd, nullptr, static_cast<size_t>(length), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A file system or a kind of file the system cannot copy between
      // (or a source cut short): the bytes are written from the mapping,
      // which reports a real refusal again.
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
        return false;
      f->destination_kind = -1;
      break;
    }
    from += n;
    length -= n;
  }
  if (length <= 0) return true;
  if (static_cast<uint64_t>(from + length) > source->map_size) {
    errno = EIO;
    return false;
  }
  return write_all(f->fd, source->map + from, static_cast<size_t>(length));
}

// Hands the records still held for a file to the system. False when the
// system refuses (the held bytes are dropped).
bool flush_pending(OpenFile* f) {
  bool ok = true;
  if (f->copy_length > 0) ok = copy_from_file(f, f->copy_source, f->copy_from, f->copy_length);
  f->copy_source = nullptr;
  f->copy_length = 0;
  if (ok) ok = write_all(f->fd, f->pending.data(), f->pending.size());
  f->pending.clear();
  if (!ok) f->write_failed = true;
  return ok;
}

// Every file holding bytes to copy from `source` hands them on, before
// its mapping changes or goes.
void flush_copies_from(FileSystem& fs, const OpenFile* source);

// Removes the files held for `output` (all held files when null), leaving
// their paths as they were.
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

// Delivers a sealed document with the files held for its output, as one
// (deliver_set, host_set_delivery.h): the paths hold the earlier files or
// the whole new set. 0 when all are in place; else the system's reason
// for a refusal not yet noted, or -1.
int deliver_with_held(FileSystem& fs, DiskWrite* document, const Assignment* output) {
  std::vector<DiskWrite> placed;
  for (auto it = fs.held.begin(); it != fs.held.end();) {
    if (it->output.get() == output) {
      placed.push_back(it->write);
      it = fs.held.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<DeliveryNote> notes;
  const int result = deliver_set(document->target, &placed, document, &notes);
  for (const DeliveryNote& n : notes) note_problem(fs, n.path, n.what, n.reason);
  return result;
}

// Closes a file's descriptor. A file written to a path of the disk is
// delivered when every write reached the system (`complete`): with the
// files held for its output, as one (deliver_with_held), then their folders
// flushed; otherwise it is given up with its held files, leaving their
// paths as they were. 0 when it is in place (or needed no place); else the
// system's reason for a refusal not yet noted, or -1.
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

// Every file open for writing to this assignment hands its held records on,
// so that the file on disk holds all that was written.
void flush_writers(FileSystem& fs, const Assignment* a) {
  for (auto& [key, f] : fs.open)
    if (f->writing && f->assignment.get() == a && (!f->pending.empty() || f->copy_length > 0)) flush_pending(f);
}

void flush_copies_from(FileSystem& fs, const OpenFile* source) {
  for (auto& [key, open] : fs.open)
    if (open->writing && open->copy_source == source && !flush_pending(open))
      note_problem(fs, open->assignment->path, "write", errno);
}

// Maps a file of records read from the start, when it is a regular file
// with bytes (an empty file cannot be mapped; it is read as before).
void map_for_reading(OpenFile* f) {
  struct stat st {};
  if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, f->fd, 0);
  if (map == MAP_FAILED) return;
  f->map = static_cast<uint8_t*>(map);
  f->map_size = static_cast<size_t>(st.st_size);
}

// Reads a mapped file on through its descriptor from where it stands.
void unmap(FileSystem& fs, OpenFile* f) {
  flush_copies_from(fs, f);
  ::munmap(f->map, f->map_size);
  f->map = nullptr;
  f->map_size = 0;
  f->input_pos = f->input_end = 0;
  ::lseek(f->fd, static_cast<off_t>(f->input_at), SEEK_SET);
}

// Maps a mapped file again at its present size (it grew since it was
// mapped). False when the system refuses; a file no longer than its
// mapping keeps it.
bool remap(OpenFile* f) {
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return false;
  if (st.st_size <= static_cast<off_t>(f->map_size)) return true;
  flush_copies_from(current_files(), f);
  void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, f->fd, 0);
  if (map == MAP_FAILED) return false;
  ::munmap(f->map, f->map_size);
  f->map = static_cast<uint8_t*>(map);
  f->map_size = static_cast<size_t>(st.st_size);
  return true;
}

// Up to `want` bytes from the read-ahead buffer, refilled as needed: fewer
// only at the end of the file; -1 when the system refuses. The first refill
// after a seek reads a little (a font engine seeks and reads a table at a
// time), later ones a transfer buffer.
int64_t read_ahead(OpenFile* f, int64_t want, uint8_t** data) {
  if (f->kept != nullptr) {
    const auto size = static_cast<int64_t>(f->kept->size());
    const int64_t at = f->input_at < size ? f->input_at : size;
    const int64_t got = want < size - at ? want : size - at;
    *data = reinterpret_cast<uint8_t*>(const_cast<char*>(f->kept->data())) + at;
    f->input_at = at + got;
    return got;
  }
  if (f->map != nullptr) {
    if (f->input_at + want > static_cast<int64_t>(f->map_size) && !remap(f)) return -1;
    const auto size = static_cast<int64_t>(f->map_size);
    const int64_t at = f->input_at < size ? f->input_at : size;
    const int64_t got = want < size - at ? want : size - at;
    *data = f->map + at;
    f->input_at = at + got;
    return got;
  }
  const auto wanted = static_cast<size_t>(want);
  if (f->input_end - f->input_pos < wanted) {
    const size_t rest = f->input_end - f->input_pos;
    const size_t chunk = f->sought ? kSeekReadAhead : kTransferBuffer;
    f->sought = false;
    const size_t size = wanted > chunk ? wanted : chunk;
    if (f->input_room < size) {
      auto bigger = std::make_unique_for_overwrite<uint8_t[]>(size);
      if (rest > 0) std::memcpy(bigger.get(), f->input.get() + f->input_pos, rest);
      f->input = std::move(bigger);
      f->input_room = size;
    } else if (rest > 0 && f->input_pos > 0) {
      std::memmove(f->input.get(), f->input.get() + f->input_pos, rest);
    }
    f->input_at += static_cast<int64_t>(f->input_pos);
    f->input_pos = 0;
    f->input_end = rest;
    while (f->input_end < wanted) {
      const ssize_t n = ::read(f->fd, f->input.get() + f->input_end, size - f->input_end);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      f->input_end += static_cast<size_t>(n);
    }
  }
  const size_t got = f->input_end - f->input_pos < wanted ? f->input_end - f->input_pos : wanted;
  *data = f->input.get() + f->input_pos;
  f->input_pos += got;
  return static_cast<int64_t>(got);
}

// A temporary file that cannot be read back spoils what is being written
// from it: every file this host has open for writing is given up at its
// close (one written beside its place is removed, the earlier file stays).
// The copy at a document's close is the only reader of a temporary file
// while a file is written, and a copy that stopped short must not take the
// destination's place.
int32_t temporary_read_failed(FileSystem& fs, const Assignment* a) {
  if (a->temporary)
    for (auto& [key, open] : fs.open)
      if (open->writing) open->write_failed = true;
  return kFileIo;
}

int32_t read_record(OpenFile* f, uint8_t** data, int64_t* length, uint8_t* flag) {
  if (flag != nullptr) *flag = 0;
  if (f == nullptr || f->writing || data == nullptr || length == nullptr) return kFileIo;
  FileSystem& fs = current_files();
  if (fs.read_failure > 0 && --fs.read_failure == 0) return temporary_read_failed(fs, f->assignment.get());
  int64_t want = *length > 0 ? *length : kReadBufferSize;
  if (f->by_records) {
    const auto& records = f->assignment->records;
    if (f->next_record >= records.size()) {
      *length = 0;
      return kEndOfFile;
    }
    const int64_t left = records[f->next_record] - f->record_done;
    if (left < want) want = left;
  }
  uint8_t* bytes = nullptr;
  const int64_t got = want > 0 ? read_ahead(f, want, &bytes) : 0;
  if (got < 0) return temporary_read_failed(fs, f->assignment.get());
  if (f->by_records) {
    f->record_done += got;
    if (got < want) return temporary_read_failed(fs, f->assignment.get());  // the file is shorter than its records
    if (f->record_done == f->assignment->records[f->next_record]) {
      ++f->next_record;
      f->record_done = 0;
    }
  } else if (got == 0) {
    *length = 0;
    return kEndOfFile;
  }
  *data = bytes;
  *length = got;
  return kOk;
}

// The mapped file, other than `f`, whose mapping holds all of [data, data + size).
const OpenFile* mapped_source(FileSystem& fs, const OpenFile* f, const uint8_t* data, size_t size) {
  const auto at = reinterpret_cast<uintptr_t>(data);
  for (auto& [key, open] : fs.open) {
    if (open == f || open->map == nullptr) continue;
    const auto start = reinterpret_cast<uintptr_t>(open->map);
    if (at >= start && at - start <= open->map_size && size <= open->map_size - (at - start)) return open;
  }
  return nullptr;
}

int32_t write_record(OpenFile* f, const uint8_t* data, int64_t length, int32_t /*flag*/) {
  if (f == nullptr || !f->writing || length < 0 || (length > 0 && data == nullptr)) return kFileIo;
  FileSystem& fs = current_files();
  if (fs.write_failure > 0 && --fs.write_failure == 0) {
    f->write_failed = true;
    return kFileIo;
  }
  const auto size = static_cast<size_t>(length);
  // Bytes given out from a mapped file are copied by the system: runs of
  // them that follow each other in that file are copied at once.
  const OpenFile* source = size > 0 ? mapped_source(fs, f, data, size) : nullptr;
  if (source != nullptr) {
    const int64_t from = data - source->map;
    const bool follows = f->copy_source == source && f->copy_from + f->copy_length == from;
    if (!follows && (f->copy_length > 0 || !f->pending.empty()) && !flush_pending(f)) {
      note_problem(fs, f->assignment->path, "write", errno);
      return kFileIo;
    }
    if (!follows) {
      f->copy_source = source;
      f->copy_from = from;
    }
    f->copy_length += length;
    f->assignment->records.push_back(length);
    return kOk;
  }
  if (size > 0 && f->copy_length > 0 && !flush_pending(f)) {
    note_problem(fs, f->assignment->path, "write", errno);
    return kFileIo;
  }
  if (f->pending.size() + size > kTransferBuffer && !flush_pending(f)) {
    note_problem(fs, f->assignment->path, "write", errno);
    return kFileIo;
  }
  if (size >= kTransferBuffer) {
    if (!write_all(f->fd, data, size)) {
      f->write_failed = true;
      note_problem(fs, f->assignment->path, "write", errno);
      return kFileIo;
    }
  } else if (size > 0) {
    if (f->pending.capacity() < kTransferBuffer) f->pending.reserve(kTransferBuffer);
    f->pending.insert(f->pending.end(), data, data + size);
  }
  f->assignment->records.push_back(length);
  return kOk;
}

// The file's table: routines take the file object.
int32_t object_read(void* object, uint8_t** data, int64_t* length, uint8_t* flag) {
  OpenFile* f = from_object(object);
  if (f == nullptr) [[unlikely]] {
    if (flag != nullptr) *flag = 0;
    return missing_file(object, kFileIo);
  }
  return read_record(f, data, length, flag);
}
int32_t object_write(void* object, const uint8_t* data, int64_t length, int32_t flag) {
  OpenFile* f = from_object(object);
  if (f == nullptr) [[unlikely]] return missing_file(object, kFileIo);
  return write_record(f, data, length, flag);
}
int32_t object_mark(void* object, void* /*read_buffer*/) { return from_object(object) != nullptr ? kOk : kFileIo; }
int32_t object_restore(void* object, void* /*position_record*/) {
  return from_object(object) != nullptr ? kOk : kFileIo;
}
int32_t object_seek(void* object, double position, void* /*read_buffer*/) {
  OpenFile* f = from_object(object);
  if (f == nullptr || f->writing || !(position >= 0)) return kFileIo;
  f->by_records = false;  // reads now give the bytes from the position on
  const auto at = static_cast<int64_t>(position);
  if (f->kept != nullptr || f->map != nullptr) {
    f->input_at = at;
    return kOk;
  }
  if (at >= f->input_at && at <= f->input_at + static_cast<int64_t>(f->input_end)) {
    f->input_pos = static_cast<size_t>(at - f->input_at);  // read ahead already
    return kOk;
  }
  if (::lseek(f->fd, static_cast<off_t>(at), SEEK_SET) < 0) return kFileIo;
  f->input_pos = f->input_end = 0;  // what was read ahead lies elsewhere
  f->input_at = at;
  f->sought = true;
  return kOk;
}

// The handle's own table: routines take the handle.
int32_t handle_read(void* handle, uint8_t** data, int64_t* length, uint8_t* flag) {
  OpenFile* f = from_handle(static_cast<HostFile*>(handle));
  if (f == nullptr) [[unlikely]] {
    if (flag != nullptr) *flag = 0;
    return missing_file(handle, kFileIo);
  }
  return read_record(f, data, length, flag);
}
int32_t handle_write(void* handle, const uint8_t* data, int64_t length, int32_t flag) {
  OpenFile* f = from_handle(static_cast<HostFile*>(handle));
  if (f == nullptr) [[unlikely]] return missing_file(handle, kFileIo);
  return write_record(f, data, length, flag);
}

template <typename F>
void* routine(F f) {
  return reinterpret_cast<void*>(f);
}

void* const kFileRoutines[6] = {nullptr, routine<FileRead>(&object_read), routine<FileWrite>(&object_write),
                                routine<FileMark>(&object_mark), routine<FileRestore>(&object_restore),
                                routine<FileSeek>(&object_seek)};
void* const kHandleRoutines[7] = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                  routine<FileRead>(&handle_read), routine<FileWrite>(&handle_write)};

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

int32_t set_output_path(Host& host, Device& device, const std::string& path) {
  if (const int32_t refused = host.program_refusal("set_output_path")) return refused;
  return set_file_path(host, std::string(device.record()->output_file, 8), path);
}

void release_output_reference(Host& host, const char* output_reference) {
  FileSystem& fs = files(host);
  auto it = fs.assignments.find(reference_key(output_reference));
  if (it == fs.assignments.end() || it->second->temporary) return;
  drop_held(fs, it->second.get());
  fs.assignments.erase(it);
}

int32_t set_temporary_suffix(Host& host, const std::string& suffix) {
  if (const int32_t refused = host.program_refusal("set_temporary_suffix")) return refused;
  files(host).temp_suffix = suffix;
  return kOk;
}

int32_t set_output_flags(Host& host, Device& device, int64_t flags) {
  if (const int32_t refused = host.program_refusal("set_output_flags")) return refused;
  const std::string ref(device.record()->output_file, 8);
  auto& assignments = files(host).assignments;
  auto it = assignments.find(ref);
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
    if (task != nullptr && std::memcmp(task->eyecatcher, "TASKENV ", 8) == 0 && task->host_task != nullptr &&
        Task::from(task)->host() != &Host::current()) {
      // Noted where the task's failure is told (yprrlog): its own host's
      // log, when that host serves this thread.
      Host* owner = other_host_of(task);
      note_problem(owner != nullptr ? files(*owner) : fs, Task::from(task)->pool().name(),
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
    // The driver's document begins with its temporary file.
    Device* device = Host::current().note_document_begins(task);
    if (device != nullptr) a->document_output = std::string(device->record()->output_file, 8);
  } else if (std::memcmp(engine, "DISK    ", 8) == 0) {
    if (name == nullptr || length <= 0) return kFileOpen;
    a->path.assign(name, static_cast<size_t>(length));
    const std::string given = reference_key(file_reference);
    const bool generate = given == std::string(8, ' ') || given == std::string(8, '\0');
    a->reference = generate ? make_reference("#D", fs.next_disk++) : given;
  } else {
    return kFileOpen;
  }
  std::memcpy(file_reference, a->reference.data(), 8);
  a->requested = true;
  fs.assignments[a->reference] = a;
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
  if (fs.take_call_failure("yxropen")) return kFileOpen;
  if (const int32_t refused = other_host_file(task, file_reference)) return refused;
  if ((options->open_mode & kOpenWrite) != 0)
    if (const int32_t refused = superseded_output(Host::current(), file_reference)) return refused;
  auto it = fs.assignments.find(reference_key(file_reference));
  if (it == fs.assignments.end()) return kFileOpen;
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
  if (!writing && !it->second->temporary) {
    fs.last_read = it->second->path;
    ++fs.reads_opened;
  }
  if (to_disk && std::find(fs.opened_for_writing.begin(), fs.opened_for_writing.end(), it->second->path) ==
                     fs.opened_for_writing.end()) {
    fs.opened_for_writing.push_back(it->second->path);
    keep_recent(fs.opened_for_writing);
  }
  auto* f = new OpenFile();
  std::memcpy(f->handle.eyecatcher, "HOSTFILE", 8);
  f->handle.object = f;
  f->handle.routines = kFileRoutines;
  f->handle.handle_routines = fs.handle_routines ? kHandleRoutines : nullptr;
  f->assignment = it->second;
  f->fd = fd;
  f->kept = std::move(kept);
  f->writing = writing;
  f->disk_write = to_disk;
  f->disk = disk;
  f->options = *options;
  if (writing) {
    f->assignment->empty = false;
    f->assignment->records.clear();
    f->assignment->recorded = true;
  }
  f->by_records = !writing && f->assignment->recorded;
  if (f->by_records) map_for_reading(f);
  fs.open[&f->handle] = f;
  fs.open[f] = f;
  *handle = &f->handle;
  return kOk;
}

int32_t yxrinfo(HostFile* handle, const char* file_reference, TaskEnvironment* task, int32_t /*record_length*/,
                int64_t /*query_value*/, FileInformation* information) {
  FileSystem& fs = current_files();
  if (information == nullptr) return kFileOpen;
  if (fs.take_call_failure("yxrinfo")) return kFileOpen;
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
  const bool injected = fs.take_call_failure("yxclose");
  if (f->map != nullptr) flush_copies_from(fs, f);
  const bool flushed = !f->writing || flush_pending(f);
  if (!flushed) note_problem(fs, f->assignment->path, "write", errno);
  const std::string path = f->assignment->path;
  const int finished = finish_file(fs, f, flushed && !injected);
  if (finished > 0) note_problem(fs, path, "write", finished);
  fs.open.erase(&f->handle);
  fs.open.erase(static_cast<const void*>(f));
  delete f;
  return injected || !flushed || finished != 0 ? kFileIo : kOk;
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
