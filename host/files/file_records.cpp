// The host's file handles and the records written and read through them
// (file_system.h, the design in host_files.h): a handle's two routine
// tables (the file's, taking its object, and the handle's own), record
// writes gathered in a buffer or copied by the system from a mapped file,
// record reads through a read-ahead buffer, a mapping of the file or the
// bytes kept for the process.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "file_system.h"
#include "host/status.h"
#include "host_disk_writes.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost::files_detail {

namespace {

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

}  // namespace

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

bool made_here(int owner) { return owner == this_process(); }

namespace {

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

OpenFile* from_object(void* object) { return open_file(object); }

}  // namespace

OpenFile* from_handle(HostFile* handle) { return open_file(handle); }

int32_t missing_file(const void* handle_or_object, int32_t otherwise) {
  if (!Host::has_current()) return otherwise;
  const Host* current = &Host::current();
  for (Host* host : Host::serving_this_thread())
    if (host != current && files(*host).open.count(handle_or_object) != 0) return kHostNotCurrent;
  return otherwise;
}

namespace {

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

}  // namespace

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

void flush_writers(FileSystem& fs, const Assignment* a) {
  for (auto& [key, f] : fs.open)
    if (f->writing && f->assignment.get() == a && (!f->pending.empty() || f->copy_length > 0)) flush_pending(f);
}

void flush_copies_from(FileSystem& fs, const OpenFile* source) {
  for (auto& [key, open] : fs.open)
    if (open->writing && open->copy_source == source && !flush_pending(open))
      note_problem(fs, open->assignment->path, "write", errno);
}

void map_for_reading(OpenFile* f) {
  struct stat st {};
  if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, f->fd, 0);
  if (map == MAP_FAILED) return;
  f->map = static_cast<uint8_t*>(map);
  f->map_size = static_cast<size_t>(st.st_size);
}

void unmap(FileSystem& fs, OpenFile* f) {
  flush_copies_from(fs, f);
  ::munmap(f->map, f->map_size);
  f->map = nullptr;
  f->map_size = 0;
  f->input_pos = f->input_end = 0;
  ::lseek(f->fd, static_cast<off_t>(f->input_at), SEEK_SET);
}

namespace {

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

}  // namespace

int32_t temporary_read_failed(FileSystem& fs, const Assignment* a) {
  if (a->temporary)
    for (auto& [key, open] : fs.open)
      if (open->writing) open->write_failed = true;
  return kFileIo;
}

namespace {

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

}  // namespace

// Under the guard (routine_guard.h), as every routine the module calls is.
void* const kFileRoutines[6] = {nullptr,
                                routine<FileRead>(&Guarded<"a file's read", &object_read>::call),
                                routine<FileWrite>(&Guarded<"a file's write", &object_write>::call),
                                routine<FileMark>(&Guarded<"a file's mark", &object_mark>::call),
                                routine<FileRestore>(&Guarded<"a file's restore", &object_restore>::call),
                                routine<FileSeek>(&Guarded<"a file's seek", &object_seek>::call)};
void* const kHandleRoutines[7] = {nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  routine<FileRead>(&Guarded<"a file's read", &handle_read>::call),
                                  routine<FileWrite>(&Guarded<"a file's write", &handle_write>::call)};

}  // namespace zolhost::files_detail
