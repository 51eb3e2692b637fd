// What the pieces of the host's files share (internal to the host, not
// installed): the references assigned (Assignment), the files open
// (OpenFile), a host's state of files (FileSystem) and the helpers one
// piece gives the others. file_records.cpp holds the handles, their routine
// tables and the record reads and writes; file_system.cpp a host's files as
// a whole (the folders of temporary files, the problems noted, the files
// held for an output and their hand-off to delivery); host_files.cpp the
// program's calls and the host's file routines. host_files.h holds the
// design.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/files.h"
#include "host_disk_writes.h"
#include "host_kept_files.h"
#include "zolhost.h"

namespace zolhost::files_detail {

// What a record read of no given length reads at most, and the read
// buffer size yxrinfo reports.
constexpr int64_t kReadBufferSize = 4096;

// This process's id, at no system call once known (file_records.cpp).
int this_process();
// Whether a file or reference was made by this process: a child forked
// from the process that made it leaves it, and its file, alone.
bool made_here(int owner);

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

// A number of its own for every host of the process, whatever thread makes
// it.
int64_t next_host_number();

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
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "h%d.%lld-t", this_process(), static_cast<long long>(host_number));
    return prefix;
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

  // Finishes what is left (open files, held files, temporary files) as
  // host_files.h says a host that ends does.
  ~FileSystem();

  // The shared folder of temporary files (made on first use); empty when
  // it cannot be made.
  const std::string& temporary_directory();

  bool take_call_failure(const char* routine) {
    auto it = call_failures.find(routine);
    if (it == call_failures.end() || it->second <= 0) return false;
    return --it->second == 0;
  }
};

inline FileSystem& files(Host& host) { return host.state<FileSystem>(); }
inline FileSystem& current_files() { return files(Host::current()); }

// ------------------------------------------------------ file_records.cpp

// The current host's open file of a handle; null from a thread the host
// does not serve, or for a file none of this process's.
OpenFile* from_handle(HostFile* handle);
// A file none of the current host's: one of another host of this thread
// (a document of a host that a newer host followed, which is refused:
// kHostNotCurrent), else `otherwise`.
int32_t missing_file(const void* handle_or_object, int32_t otherwise);
// Hands the records still held for a file to the system. False when the
// system refuses (the held bytes are dropped).
bool flush_pending(OpenFile* f);
// Every file open for writing to this assignment hands its held records on,
// so that the file on disk holds all that was written.
void flush_writers(FileSystem& fs, const Assignment* a);
// Every file holding bytes to copy from `source` hands them on, before
// its mapping changes or goes.
void flush_copies_from(FileSystem& fs, const OpenFile* source);
// Maps a file of records read from the start, when it is a regular file
// with bytes (an empty file cannot be mapped; it is read as before).
void map_for_reading(OpenFile* f);
// Reads a mapped file on through its descriptor from where it stands.
void unmap(FileSystem& fs, OpenFile* f);
// A temporary file that cannot be read back spoils what is being written
// from it: every file this host has open for writing is given up at its
// close (one written beside its place is removed, the earlier file stays).
// The copy at a document's close is the only reader of a temporary file
// while a file is written, and a copy that stopped short must not take the
// destination's place.
int32_t temporary_read_failed(FileSystem& fs, const Assignment* a);
// The routine tables of a file: the file's (routines take its object) and
// the handle's own (routines take the handle).
extern void* const kFileRoutines[6];
extern void* const kHandleRoutines[7];

// ------------------------------------------------------- file_system.cpp

// Notes what the system refused for a file, with the reason.
void note_problem(FileSystem& fs, const std::string& path, const char* what, const std::string& reason);
// With the system's reason; a missing face file of the built-in registry,
// with the package that installs it.
void note_problem(FileSystem& fs, const std::string& path, const char* what, int error);
// Removes the files held for `output` (all held files when null), leaving
// their paths as they were.
void drop_held(FileSystem& fs, const Assignment* output);
// Closes a file's descriptor. A file written to a path of the disk is
// delivered when every write reached the system (`complete`): with the
// files held for its output, as one (deliver_with_held), then their folders
// flushed; otherwise it is given up with its held files, leaving their
// paths as they were. 0 when it is in place (or needed no place);
// kPlacedNotFlushed (host_delivery.h) when it is in place with its held
// files but a folder could not be flushed (noted); else the system's
// reason for a refusal not yet noted, or -1.
int finish_file(FileSystem& fs, OpenFile* f, bool complete);

}  // namespace zolhost::files_detail
