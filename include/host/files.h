// The host's file records, as the module sees them.
//
// A file is named by an 8-character file reference (blank padded) that the
// host assigns (`yxrasgn`) to a temporary file, to a path on its disk, or,
// for a device's output, to the destination the host chose. `yxropen` opens
// a reference with a `FileOpenOptions` record and gives a `HostFile` handle;
// records are then written and read through the handle's routine tables,
// `yxrinfo` describes the file in a `FileInformation` record, `yxclose`
// closes the handle and `yxrdasg` releases the reference (a temporary file
// is deleted then).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

// ------------------------------------------------------------- open options
//
// Open mode bits the substitute host acts on: 0x2 opens for writing (the file
// is created or emptied), otherwise the file is opened for reading. The
// record format and record length are kept and reported by `yxrinfo`; they
// do not change how bytes are stored: every record write appends exactly the
// record's bytes.
constexpr int32_t kOpenRead = 0x1;
constexpr int32_t kOpenWrite = 0x2;

struct FileOpenOptions {
  int32_t open_mode;      // 0
  int32_t record_format;  // 4
  int64_t record_length;  // 8
  int64_t query_value;    // 16: also passed to yxrinfo when an output is queried
  int32_t value24;        // 24
  int32_t value28;        // 28
  int64_t value32;        // 32
};
static_assert(sizeof(FileOpenOptions) == 40);
static_assert(offsetof(FileOpenOptions, record_length) == 8);
static_assert(offsetof(FileOpenOptions, query_value) == 16);
static_assert(offsetof(FileOpenOptions, value24) == 24);

// ------------------------------------------------------- file information
//
// What `yxrinfo` reports (72 bytes). `name` points into the host's own
// storage and stays valid while the file reference is assigned; it is not
// NUL-terminated for the module's purposes (use `name_length`).
struct FileInformation {
  const char* name;          // 0: physical name (path)
  int32_t name_length;       // 8
  int32_t record_format;     // 12
  int64_t record_length;     // 16
  int32_t mode;              // 24: the open mode of an open file, else 0
  int32_t reserved28;        // 28
  double file_size;          // 32: bytes; negative when unknown
  int64_t read_buffer_size;  // 40: size of a read buffer for stream reads
  char naming[8];            // 48: naming descriptor handed to yxname (8 blanks)
  int64_t flags;             // 56: the value 2 marks an output that is no file
  int64_t reserved64;        // 64
};
static_assert(sizeof(FileInformation) == 72);
static_assert(offsetof(FileInformation, name_length) == 8);
static_assert(offsetof(FileInformation, record_length) == 16);
static_assert(offsetof(FileInformation, mode) == 24);
static_assert(offsetof(FileInformation, file_size) == 32);
static_assert(offsetof(FileInformation, read_buffer_size) == 40);

// --------------------------------------------------------------- the handle
//
// A handle carries two routine tables (arrays of routine addresses).
//
// The file's table (`routines`, 40 bytes in) takes the file object
// (`object`, 32 bytes in) as its first argument:
//   [1] read   (object, &data, &length, flag byte or null) -> status
//   [2] write  (object, data, length, record flag) -> status
//   [3] mark   (object, read buffer) -> status
//   [4] restore(object, position record) -> status
//   [5] seek   (object, byte position, read buffer) -> status
// The handle's own table (`handle_routines`, 96 bytes in; null when the host
// gives none) takes the handle itself:
//   [5] read   (handle, &data, &length, flag byte or null) -> status
//   [6] write  (handle, data, length, record flag) -> status
//
// Write: appends one record of `length` bytes; 0 when written.
// Read: on entry `length` holds the room the caller takes; on return `data`
// points at the bytes delivered (host storage, valid until the next call on
// the file) and `length` holds their number. A file written as records gives
// its records back one by one with their boundaries (a record longer than
// the room comes in pieces); other files give the next bytes. kEndOfFile
// (0x801) at the end of the file.
using FileRead = int32_t (*)(void* target, uint8_t** data, int64_t* length, uint8_t* flag);
using FileWrite = int32_t (*)(void* target, const uint8_t* data, int64_t length, int32_t flag);
using FileMark = int32_t (*)(void* object, void* read_buffer);
using FileRestore = int32_t (*)(void* object, void* position_record);
using FileSeek = int32_t (*)(void* object, double position, void* read_buffer);

constexpr int kFileReadRoutine = 1;
constexpr int kFileWriteRoutine = 2;
constexpr int kFileMarkRoutine = 3;
constexpr int kFileRestoreRoutine = 4;
constexpr int kFileSeekRoutine = 5;
constexpr int kHandleReadRoutine = 5;
constexpr int kHandleWriteRoutine = 6;

struct HostFile {
  char eyecatcher[8];               // 0  "HOSTFILE"
  uint8_t reserved8[24];            // 8
  void* object;                     // 32
  void* const* routines;            // 40
  uint8_t reserved48[48];           // 48
  void* const* handle_routines;     // 96
  uint8_t reserved104[24];          // 104
};
static_assert(offsetof(HostFile, object) == 32);
static_assert(offsetof(HostFile, routines) == 40);
static_assert(offsetof(HostFile, handle_routines) == 96);

}  // namespace zolhost
