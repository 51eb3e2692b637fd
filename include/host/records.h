// The host's records, as the module sees them.
//
// Every record here belongs to the host. The module relies on the offsets
// asserted below and on nothing else of the records' insides; fields the
// module never reads are reserved space that only the host interprets.
// All words are 64 bits, in the machine's native byte order.
//
// Whose words: every field below is the platform's (laid out as the
// platform's host lays it out, read or written by the module as a driver
// on that platform reads or writes it) except the three marked "project's
// own", all in the device record: `picture_library` (offset 96, a word the
// platform leaves to the host), `openings` (offset 402) and `refusal`
// (offset 404), both taken from the reserved bytes. A host that leaves them
// at 0 (the platform's own host does) loses nothing: the module then finds
// the picture through the named control blocks, and a refusal by the
// host's answer to one query; the count of openings is the host's to read
// or leave.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

struct PoolObject;
struct TaskEnvironment;
struct ControlBlockAnchor;
struct DeviceRecord;
struct HostFile;
struct GsublibRecord;  // control_blocks.h

// ---------------------------------------------------------------- memory pools
//
// A pool object begins with its routines. Every pool has the first two:
//   [0] allocate(pool, size, flags) -> block or null. Flags 0x2006 ask for a
//       zero-filled block; every block the substitute host gives is zeroed,
//       and a size of 0 gives a valid (unique) block.
//   [1] release(pool, block, 0, 4).
// Named pools (created through the kernel handle) also carry
//   [2] destroy(pool): releases the pool with every block in it,
//   [3] allocate(pool, size, flags) -> zero-filled block or null,
//   [4] free(pool, block),
//   [5] reallocate(pool, block, new size, flags) -> block or null.
using PoolAllocate = void* (*)(PoolObject* pool, int64_t size, int32_t flags);
using PoolRelease = void (*)(PoolObject* pool, void* block, int32_t a, int32_t b);
using PoolDestroy = void (*)(PoolObject* pool);
using PoolFree = void (*)(PoolObject* pool, void* block);
using PoolReallocate = void* (*)(PoolObject* pool, void* block, int64_t size, int32_t flags);

struct PoolObject {
  PoolAllocate allocate;       // 0
  PoolRelease release;         // 8
  PoolDestroy destroy;         // 16 (named pools)
  PoolAllocate named_allocate; // 24 (named pools)
  PoolFree named_free;         // 32 (named pools)
  PoolReallocate reallocate;   // 40 (named pools)
};
static_assert(offsetof(PoolObject, allocate) == 0);
static_assert(offsetof(PoolObject, release) == 8);
static_assert(offsetof(PoolObject, reallocate) == 40);

constexpr int32_t kAllocZeroed = 0x2006;  // records; zero-filled
constexpr int32_t kAllocBuffer = 0x2004;  // larger document buffers

// -------------------------------------------------------------- kernel handle
//
// The kernel handle is a table of host routines. Position 6 creates a named
// pool: (kernel handle, three-word attribute block, 0, pool name as a
// NUL-terminated text) -> pool object, or null.
using KernelCreatePool = PoolObject* (*)(void* kernel, const uint64_t* attributes, int32_t zero,
                                         const char* name);
struct KernelHandle {
  void* routines[6];                 // 0..40: host-private
  KernelCreatePool create_pool;      // 48: position 6
  void* more[1];                     // 56
};
static_assert(offsetof(KernelHandle, create_pool) == 48);

// ----------------------------------------------------------- task environment
//
// The host environment of a task. The module reads its memory pool (40 bytes
// in) and the context chain (24 bytes in; null when the session does not ask
// for bidirectional reordering); everything else is the host's.
struct TaskEnvironment {
  char eyecatcher[8];        // 0  "TASKENV "
  void* host_task;           // 8  the host's own task object
  void* reserved16;          // 16
  void* context_chain;       // 24
  void* reserved32;          // 32
  PoolObject* pool;          // 40
  void* reserved48[2];       // 48
};
static_assert(offsetof(TaskEnvironment, context_chain) == 24);
static_assert(offsetof(TaskEnvironment, pool) == 40);

// ------------------------------------------------------------------ converter
//
// A converter object's first word is its routine, called with (converter,
// source, source length, destination, &length) where the 64-bit length holds
// the room at the destination on entry and the bytes produced on return.
// A null converter means none.
struct Converter;
using ConverterRoutine = int32_t (*)(Converter* self, const uint8_t* source, int32_t length,
                                     uint8_t* destination, int64_t* room);
struct Converter {
  ConverterRoutine routine;  // 0
};

// ------------------------------------------------------------------ encodings
//
// The host's encoding record. Descriptors are indexed by encoding id.
constexpr int32_t kEncodingUtf8 = 20;
constexpr int32_t kEncodingLatin1 = 29;
constexpr int kEncodingDescriptorCount = 128;

struct EncodingDescriptor {
  int32_t kind;                 // 0: 3 = shifting encoding
  uint8_t reserved4[12];        // 4
  int8_t max_bytes_per_char;    // 16
  int8_t shift_length;          // 17
  uint8_t reserved18[344 - 18]; // host-private
};
static_assert(sizeof(EncodingDescriptor) == 344);
static_assert(offsetof(EncodingDescriptor, max_bytes_per_char) == 16);
static_assert(offsetof(EncodingDescriptor, shift_length) == 17);

struct EncodingRecord {
  uint8_t reserved0[20];
  int32_t encoding_id;          // 20: passed to wztxtyp by the font engine interface
  uint8_t reserved24[20];
  int32_t session_encoding;     // 44: the encoding of the session's text
  uint8_t reserved48[4];
  int32_t base_encoding;        // 52: literal text needs no conversion into it
  uint8_t reserved56[64124 - 56];
  EncodingDescriptor descriptors[kEncodingDescriptorCount];  // 64124
};
static_assert(offsetof(EncodingRecord, encoding_id) == 20);
static_assert(offsetof(EncodingRecord, session_encoding) == 44);
static_assert(offsetof(EncodingRecord, base_encoding) == 52);
static_assert(offsetof(EncodingRecord, descriptors) == 64124);

// Session text settings reached through the conversion settings.
struct SessionTextSettings {
  uint8_t reserved0[72];
  int32_t flags;            // 72: low 8 bits nonzero: text may hold multi-byte characters
  int32_t encoding;         // 76: session encoding id
};
static_assert(offsetof(SessionTextSettings, flags) == 72);
static_assert(offsetof(SessionTextSettings, encoding) == 76);

struct ConversionSettings {
  uint8_t reserved0[24];
  SessionTextSettings* text_settings;  // 24
};
static_assert(offsetof(ConversionSettings, text_settings) == 24);

// ------------------------------------------------------------- control blocks
struct ControlBlockAnchor {
  uint8_t reserved0[16];
  ControlBlockAnchor* parent;   // 16
  uint8_t reserved24[16];
  PoolObject* pool;             // 40
  void*** token_tables;         // 48: record of slot s is tables[s >> 16][s & 0xFFFF]
};
static_assert(offsetof(ControlBlockAnchor, parent) == 16);
static_assert(offsetof(ControlBlockAnchor, pool) == 40);
static_assert(offsetof(ControlBlockAnchor, token_tables) == 48);

constexpr int kDefaultControlBlockAnchor = 34;

// ---------------------------------------------------------------- host anchor
//
// The first anchor that the module entry receives.
// The mark of a host whose service vector holds the project's door
// (`zolserve`, services.h) at its slot: "ZOLDOOR1".
constexpr uint64_t kDoorMark = 0x31524F4F444C4F5Aull;

struct HostAnchor {
  void*** service_groups;                  // 0: group tables of routine addresses
  uint8_t* group_flags;                    // 8: one flag byte per group
  // 16 (project's own): kDoorMark when the service vector holds the door
  // at its slot. A host of the platform's services alone has no such word
  // (its group tables may end before the door's slot): the module then
  // reads no slot of the project's own and keeps the one-thread rule alone
  // (document/entry_door.h). Read as an atomic value.
  uint64_t door_mark;
  uint8_t reserved24[8];
  ControlBlockAnchor** control_block_anchors;  // 32: entry 34 is the default
  uint8_t reserved40[8];
  const uint8_t* case_fold_table;          // 48: 256 bytes
  uint8_t reserved56[8];
  const uint8_t* char_class_table;         // 64: 256 bytes; 0x04 marks a digit
  uint8_t reserved72[8];
  PoolObject* general_pool;                // 80
  uint8_t reserved88[16];
  ConversionSettings* conversion_settings; // 104
  uint8_t reserved112[104];
  const uint8_t** translation_tables;      // 216: kind k is entry k + 2
  uint8_t reserved224[40];
  EncodingRecord* encodings;               // 264
  uint8_t reserved272[384];
  KernelHandle* kernel_handle;             // 656
};
static_assert(offsetof(HostAnchor, service_groups) == 0);
static_assert(offsetof(HostAnchor, group_flags) == 8);
static_assert(offsetof(HostAnchor, door_mark) == 16);
static_assert(offsetof(HostAnchor, control_block_anchors) == 32);
static_assert(offsetof(HostAnchor, case_fold_table) == 48);
static_assert(offsetof(HostAnchor, char_class_table) == 64);
static_assert(offsetof(HostAnchor, general_pool) == 80);
static_assert(offsetof(HostAnchor, conversion_settings) == 104);
static_assert(offsetof(HostAnchor, translation_tables) == 216);
static_assert(offsetof(HostAnchor, encodings) == 264);
static_assert(offsetof(HostAnchor, kernel_handle) == 656);

// The second anchor: the module passes only its first word to the host.
struct ProcessAnchor {
  void* first_word;
  void* reserved[7];
};

// -------------------------------------------------------------- device record
//
// The parts of the device record the host reads through the information and
// status entries; the module fills them when a document is opened.
struct DeviceInformation {
  int64_t host0;             // 0x00
  int64_t host8;             // 0x08
  int64_t host10;            // 0x10
  double x_resolution;       // 0x18 dots per millimetre
  double y_resolution;       // 0x20
  int32_t host28;            // 0x28
  int32_t flags;             // 0x2c the opening's flags with bit 0 set
  int32_t host30;            // 0x30
  int32_t host34;            // 0x34
  int32_t text_columns;      // 0x38
  int32_t text_rows;         // 0x3c
  int32_t color_depth;       // 0x40
  int32_t colors;            // 0x44
  int32_t capabilities;      // 0x48
  int32_t host4c;            // 0x4c
  int32_t width;             // 0x50
  int32_t height;            // 0x54
  int32_t host58;            // 0x58
  int32_t host5c;            // 0x5c
  int32_t height_override;   // 0x60
  int32_t width_override;    // 0x64
  double x_resolution_copy;  // 0x68
  double y_resolution_copy;  // 0x70
};
static_assert(sizeof(DeviceInformation) == 0x78);
static_assert(offsetof(DeviceInformation, flags) == 0x2c);
static_assert(offsetof(DeviceInformation, width) == 0x50);
static_assert(offsetof(DeviceInformation, y_resolution_copy) == 0x70);

struct SvgFontRecord;  // the module's font record; opaque to the host

// The line values of the device status. The stroke declarations name a
// dashed style, round and square caps, round and bevel joins; every other
// value is written as no declaration (a solid line, the viewer's cap and
// join).
constexpr int32_t kLineSolid = 0;   // line_style
constexpr int32_t kLineDashed = 1;
constexpr int32_t kCapFlat = 1;     // line_cap
constexpr int32_t kCapRound = 2;
constexpr int32_t kCapSquare = 3;
constexpr int32_t kJoinRound = 1;   // line_join
constexpr int32_t kJoinBevel = 2;

struct DeviceStatus {
  SvgFontRecord* font;       // 0x00 current font record
  int64_t color;             // 0x08 current colour handle
  int64_t background;        // 0x10 background colour handle
  int32_t host18;            // 0x18
  int32_t host1c;            // 0x1c
  int32_t origin_x;          // 0x20
  int32_t origin_y;          // 0x24
  int32_t mode;              // 0x28
  int32_t line_width;        // 0x2c
  int32_t line_style;        // 0x30
  int32_t line_cap;          // 0x34
  int32_t line_join;         // 0x38
  int32_t host3c[6];         // 0x3c: 1, -1, 0, 0, -1, 0 after the opening
};
static_assert(offsetof(DeviceStatus, origin_x) == 0x20);
static_assert(offsetof(DeviceStatus, line_join) == 0x38);

// The host's per-device record. The device handle that entries receive is
// the record itself: its first word leads back to the record.
struct DeviceRecord {
  DeviceRecord* device_record;     // 0: the handle's pointer to the record (itself)
  void* dcb;                       // 8: the module's driver control block, or null
  uint32_t flags;                  // 16: 0x40 no messages; 0x10 margins count as 0
  int32_t orientation;             // 20: 0 to 3
  int16_t color_device;            // 24: 0 monochrome
  char driver_class[3];            // 26: "SVG", set by the document opening
  uint8_t reserved29[3];
  char output_file[8];             // 32: the output's file reference
  Converter* number_converter;     // 40
  Converter* literal_converter;    // 48
  Converter* session_converter;    // 56
  Converter* record_converter;     // 64
  Converter* font_transcoder;      // 72: host text -> font engine codes
  uint8_t* unicode_buffer;         // 80
  int64_t unicode_buffer_size;     // 88
  // 96 (project's own): the device's own picture (its substitution library
  // record), or null: the host's (control_blocks.h); the page entries, the
  // end of the document and begin image read this device's documents'
  // picture there.
  GsublibRecord* picture_library;
  TaskEnvironment* env;            // 104: the host task environment
  double margins[4];               // 112
  int16_t device_name_length;      // 144
  char device_name[256];           // 146
  // 402 (project's own): the openings of documents begun on the device
  // since the host last looked, counted by the module as each opening
  // begins (past its refusal of a second opening, whether the opening then
  // succeeds or fails; it stops at 0xFFFF), and put back to 0 by the host
  // as it reads it: what a host gave for the document an opening began is
  // that document's even when its opening fails (the substitute host's
  // picture, host/pictures/picture_scope.h). Read and written atomically.
  uint16_t openings;
  // 404 (project's own): the host's note of the thread driving this
  // device, cleared by the module as each entry for the device passes its
  // door (a call from a thread the host does not serve leaves it alone):
  // its refusal of a call of that thread (kOtherThread), or a failure a
  // host routine met on that thread's behalf that the routine's answer may
  // not carry (kOutOfMemory, kHostFault). An entry after which one is
  // noted, even a refusal its host has stopped making by the entry's end,
  // answers it by name and keeps it as its document's failure. 0: none.
  // Read and written atomically.
  int32_t refusal;
  DeviceInformation information;   // 408
  DeviceStatus status;             // 528
};
static_assert(offsetof(DeviceRecord, device_record) == 0);
static_assert(offsetof(DeviceRecord, picture_library) == 96);
static_assert(offsetof(DeviceRecord, env) == 104);
static_assert(offsetof(DeviceRecord, openings) == 402);
static_assert(offsetof(DeviceRecord, refusal) == 404);
static_assert(offsetof(DeviceRecord, information) == 408);

// What entries receive: a record whose first word leads to the device record.
struct DeviceHandle {
  DeviceRecord* device_record;
};

}  // namespace zolhost
