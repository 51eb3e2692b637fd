// The font engine on host services: its memory manager and its file stream.
//
// The font engine (FreeType) takes every block of memory from one named host
// pool, "FTMEMORY", and reads font files only through the host's file
// services. Both are handed to it through its public interface: an
// `FT_Memory` whose user block is the module's `FontMemoryHandle`, and an
// `FT_StreamRec` whose read and close routines work on a host file.
//
// One memory object exists per engine library, that is per open document;
// the memory handle is also the module's handle of that library (see
// `FontEngine` in font_engine.h). One stream exists per open face, and one
// face per font file and face index however many fonts use it (see
// `EngineFace` in font_engine.h).
//
// The engine library exports no system layer of its own under these names;
// these routines live in the module's namespace.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H
#include FT_LIST_H

#include <cstddef>
#include <cstdint>

#include "binding/globals.h"
#include "host/files.h"

namespace zolpdsvg {

struct EngineFace;

// The memory object's user block. Everything it points to comes from its
// pool, so destroying the pool releases the whole engine instance.
struct FontMemoryHandle {
  char tag[8];              // "FTMHNDL "
  zolhost::PoolObject* pool;         // the named pool "FTMEMORY"
  zolhost::KernelHandle* kernel;     // the kernel handle that made the pool
  zolhost::TaskEnvironment* task;    // file services and messages run on this task
  FT_List streams;          // open streams: list entries whose data is a FontStreamBlock
  // Kept with the engine library (the engine gives no way back from a
  // library to its memory object):
  FT_Memory memory;         // the memory record this block belongs to
  FT_Library library;       // the library made on it, or null
  int64_t refused;          // allocations the pool has refused so far
  int64_t reported;         // of those, the ones already reported
  void* reserve;            // kept so that the engine is never refused a block
  EngineFace* faces;        // the open faces, each with the fonts that use it
};
static_assert(offsetof(FontMemoryHandle, pool) == 8);
static_assert(offsetof(FontMemoryHandle, kernel) == 16);
static_assert(offsetof(FontMemoryHandle, task) == 24);
static_assert(offsetof(FontMemoryHandle, streams) == 32);

// One open stream's host side. The stream's descriptor points to it, so
// that a read finds it at once, however many streams are open (a document
// opens a face, and a stream, for every font file it reads).
struct FontStreamBlock {
  FT_Stream stream;                    // the stream this block serves
  void* read_buffer;                   // the host file reads through it
  char file_reference[8];              // the host's reference of the font file
  zolhost::FileOpenOptions* open_options;       // 33, 66, 2048
  zolhost::FileInformation* file_information;   // as yxrinfo gave it
  zolhost::HostFile* file;             // the host file handle
  FT_ListNode node;                    // the block's entry in the memory object's streams
};

// The longest piece one host read is asked for.
constexpr int64_t kFontReadPiece = 2048;
// The size a stream takes when the host does not know the file's size.
constexpr unsigned long kUnknownStreamSize = 9007199254740992UL;  // 2^53

// Size of the reserve a memory object keeps.
constexpr int64_t kEngineReserve = 65536;

// The memory handle of a memory object made by `FT_New_Memory`, or null for
// any other memory object (a null one included).
FontMemoryHandle* font_memory_handle(FT_Memory memory);

// The engine does not handle every refused block soundly (some it does
// without, silently; one it is known to use regardless). So a memory object
// keeps a reserve block: when the pool refuses a block, the reserve goes
// back to the pool and the block is asked for again, and the refusal is
// counted. The module makes each engine call it is answerable for (library,
// face, glyph load) with the reserve in place, and fails the call as out of
// memory when a refusal happened since the last one was reported.
//
// Puts the reserve back in place; false when the pool cannot give it.
bool engine_prepare(FontMemoryHandle* engine);
// Whether the pool refused a block since this was last asked.
bool engine_refused(FontMemoryHandle* engine);

// A memory object on a new named pool "FTMEMORY" for the task, with its
// reserve, or null when there is no kernel handle or the pool, a record or
// the reserve cannot be had.
FT_Memory FT_New_Memory(zolhost::TaskEnvironment* task);
// Destroys the memory object's pool with every block in it (the memory
// record and its handle included). It closes no host file: the engine has
// closed its streams when its library was destroyed.
void FT_Done_Memory(FT_Memory memory);

// The engine's memory routines: zero-filled blocks from the pool; a block
// the pool refuses is counted and asked for again after the reserve went
// back to the pool; null when that fails too.
void* ft_alloc(FT_Memory memory, long size);
void* ft_realloc(FT_Memory memory, long current_size, long new_size, void* block);
void ft_free(FT_Memory memory, void* block);

// Opens a host file for the engine: `stream->memory` must already be a
// memory object of `FT_New_Memory`. Returns 0 with the stream ready (base
// null, size from the host, descriptor its block, pathname the file name,
// the read and close routines below) and listed in the memory
// object's streams; 40 without a stream; 64 when the memory object has no
// handle or a block cannot be had; 1 when the host cannot open the file or
// its read buffer cannot be had (a catalogued message names the file for
// the host statuses of a missing, unreadable or busy file). A failed open
// leaves nothing allocated and the file reference released.
FT_Error FT_Stream_Open(FT_Stream stream, const char* file_name);
// Copies `count` bytes of the file from byte `offset` on into `buffer` and
// returns the number copied (fewer when the host delivers fewer). A count of
// 0 only positions and gives 0. A stream that is not open (closed, or
// never opened here) gives 0.
unsigned long ft_ansi_stream_io(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count);
// Closes the host file, releases its reference and every block of the
// stream's host side, and unlists the stream; a stream that is not open is
// left alone. The stream record itself stays its owner's.
void ft_ansi_stream_close(FT_Stream stream);
// The entry of `streams` whose block serves `stream`, or null.
FT_ListNode ft_find_stream(FT_List streams, FT_Stream stream);

// The C library services an engine build may take from the module, with
// the contracts of qsort (not stable), memchr, atol and atoi (through the
// host's number reader; 0 when the text is not a number).
void ftqsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
void swmem(void* a, void* b, size_t size);
void* ftmemchr(const void* text, int value, size_t count);
long fatol(const char* text);
int fatoi(const char* text);

}  // namespace zolpdsvg
