// The font engine's memory manager and file stream on host services.
#include "fonts/engine_host.h"

#include <cmath>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Exactly eight bytes with no terminating NUL. FT_New_Memory copies them into the handle and
// font_memory_handle compares them with memcmp, so the array must stay as wide as the handle's tag
// field.
constexpr char kMemoryTag[8] = {'F', 'T', 'M', 'H', 'N', 'D', 'L', ' '};
constexpr int32_t kReallocateFlags = static_cast<int32_t>(0x80000000u);

// The engine's own error codes that this layer gives.
constexpr FT_Error kCannotOpenResource = 1;
constexpr FT_Error kInvalidStreamHandle = 40;
constexpr FT_Error kOutOfMemory = 64;

// Host statuses of a font file that cannot be opened for which the host
// has a catalogued message (catalog 2, message number = status & 0x7FF).
constexpr int32_t kFileMessageStatuses[] = {kFileIo, kFileNotFound, kFileAccessDenied, kFileUnusable};
constexpr int32_t kFileCatalog = 2;

void* pool_take(PoolObject* pool, int64_t size) { return pool->named_allocate(pool, size, 0); }
void pool_give(PoolObject* pool, void* block) { pool->named_free(pool, block); }

// The routine tables hold plain pointers, so F alone decides how the entry is called. The
// signature named by the caller must belong to the position it passes.
template <typename F>
F file_routine(const HostFile* file, int position) {
  return reinterpret_cast<F>(file->routines[position]);
}

// Issues the catalogued message about a font file that cannot be opened,
// when the host has one for the status.
void report_file_failure(TaskEnvironment* task, int32_t status, const char* file_name) {
  const auto masked = static_cast<int32_t>(static_cast<uint32_t>(status) & kStatusMask);
  bool known = false;
  for (int32_t s : kFileMessageStatuses) known = known || masked == s;
  if (!known) return;
  char text[256];
  int32_t name_length = wzstlen(file_name);
  int32_t length = ypmrstr(task, text, static_cast<int32_t>(sizeof text), kFileCatalog,
                           static_cast<int32_t>(static_cast<uint32_t>(status) & 0x7FFu), &name_length, file_name);
  // The text is passed on by length and not by a NUL, so the length is held to 0 to 256: a
  // negative result becomes an empty text, and a longer one never reaches past the buffer.
  if (length < 0) length = 0;
  if (length > static_cast<int32_t>(sizeof text)) length = static_cast<int32_t>(sizeof text);
  wrholds(1, wrmksub(1, static_cast<const char*>(text), length));
}

}  // namespace

// The gate for the memory and stream routines here: each turns the engine's FT_Memory into the
// module's handle through it and gives up on null. The tag is what tells a memory object of
// FT_New_Memory from another one.
FontMemoryHandle* font_memory_handle(FT_Memory memory) {
  if (memory == nullptr || memory->user == nullptr) return nullptr;
  auto* handle = static_cast<FontMemoryHandle*>(memory->user);
  return std::memcmp(handle->tag, kMemoryTag, sizeof kMemoryTag) == 0 ? handle : nullptr;
}

// ---------------------------------------------------------------- memory

FT_Memory FT_New_Memory(TaskEnvironment* task) {
  KernelHandle* kernel = kernel_handle();
  if (kernel == nullptr) return nullptr;
  PoolObject* pool = kernel->create_pool(kernel, kPrivatePoolAttributes, 0, "FTMEMORY");
  if (pool == nullptr) return nullptr;
  // Each block is asked for only when the one before it was obtained, so a null reserve at the end
  // stands for a failure anywhere in the chain.
  auto* memory = static_cast<FT_Memory>(pool_take(pool, sizeof(FT_MemoryRec_)));
  auto* handle = memory != nullptr ? static_cast<FontMemoryHandle*>(pool_take(pool, sizeof(FontMemoryHandle)))
                                   : nullptr;
  auto* streams = handle != nullptr ? static_cast<FT_List>(pool_take(pool, sizeof(FT_ListRec))) : nullptr;
  void* reserve = streams != nullptr ? pool_take(pool, kEngineReserve) : nullptr;
  if (reserve == nullptr) {
    // Nothing of the attempt stays: the pool goes with what it holds.
    pool->destroy(pool);
    return nullptr;
  }
  // The library, the two refusal counters and the face list are not set here. They start as null
  // and 0 because the pool's blocks come zero-filled.
  memory->user = handle;
  memory->alloc = &ft_alloc;
  memory->free = &ft_free;
  memory->realloc = &ft_realloc;
  std::memcpy(handle->tag, kMemoryTag, sizeof kMemoryTag);
  handle->pool = pool;
  handle->kernel = kernel;
  handle->task = task;
  handle->streams = streams;
  handle->memory = memory;
  handle->reserve = reserve;
  return memory;
}

void FT_Done_Memory(FT_Memory memory) {
  FontMemoryHandle* handle = font_memory_handle(memory);
  if (handle == nullptr) return;
  // The memory record and the handle lie in this pool themselves, so neither may be touched once
  // it is destroyed.
  PoolObject* pool = handle->pool;
  pool->destroy(pool);
}

namespace {
// A refused block is asked for again once the reserve is back in the pool.
void* after_refusal(FontMemoryHandle* handle, void* block, void* (*again)(FontMemoryHandle*, void*), void* context) {
  if (block != nullptr) return block;
  // Counted even when the second try succeeds. The engine then sees no failure, but engine_refused
  // still reports that the pool ran short.
  ++handle->refused;
  if (handle->reserve == nullptr) return nullptr;
  // The reserve's 65536 bytes go back before the second try, and the pointer is cleared so that
  // they are given back once only. Until engine_prepare takes a new reserve, a further refusal
  // returns null without another try.
  pool_give(handle->pool, handle->reserve);
  handle->reserve = nullptr;
  return again(handle, context);
}
}  // namespace

// Belongs before an engine call. It costs nothing while the reserve is still held and asks the
// pool only after a refusal has used it up.
bool engine_prepare(FontMemoryHandle* engine) {
  if (engine->reserve == nullptr) engine->reserve = pool_take(engine->pool, kEngineReserve);
  return engine->reserve != nullptr;
}

bool engine_refused(FontMemoryHandle* engine) {
  // The two counters differ exactly when a refusal is unreported. With refused 3 and reported 1
  // the answer is true and reported becomes 3, so asking again gives false until the next refusal.
  const bool refused = engine->refused != engine->reported;
  engine->reported = engine->refused;
  return refused;
}

void* ft_alloc(FT_Memory memory, long size) {
  FontMemoryHandle* handle = font_memory_handle(memory);
  if (handle == nullptr) return nullptr;
  // The first attempt is an argument and so runs before after_refusal is entered; the lambda runs
  // only after the reserve went back. The pointer to size stays valid because both attempts end
  // within this call.
  return after_refusal(
      handle, pool_take(handle->pool, size),
      [](FontMemoryHandle* h, void* n) { return pool_take(h->pool, *static_cast<long*>(n)); }, &size);
}

void* ft_realloc(FT_Memory memory, long /*current_size*/, long new_size, void* block) {
  FontMemoryHandle* handle = font_memory_handle(memory);
  if (handle == nullptr) return nullptr;
  struct Request {
    void* block;
    long size;
  } request{block, new_size};
  // One lambda serves both attempts. It must capture nothing, or it could not be passed as a plain
  // function pointer, so block and size travel in the request. The second attempt hands in the
  // same old block, which relies on a refused reallocation leaving that block in place.
  const auto reallocate = [](FontMemoryHandle* h, void* r) {
    const auto* q = static_cast<Request*>(r);
    return h->pool->reallocate(h->pool, q->block, q->size, kReallocateFlags);
  };
  return after_refusal(handle, reallocate(handle, &request), reallocate, &request);
}

void ft_free(FT_Memory memory, void* block) {
  FontMemoryHandle* handle = font_memory_handle(memory);
  if (handle != nullptr && block != nullptr) pool_give(handle->pool, block);
}

// ---------------------------------------------------------------- streams

FT_Error FT_Stream_Open(FT_Stream stream, const char* file_name) {
  if (stream == nullptr) return kInvalidStreamHandle;
  FontMemoryHandle* memory = font_memory_handle(stream->memory);
  if (memory == nullptr) return kOutOfMemory;
  PoolObject* pool = memory->pool;
  TaskEnvironment* task = memory->task;

  // All four records are taken before the first host call, so a shortage here leaves no file
  // reference or open file to undo.
  auto* node = static_cast<FT_ListNode>(pool_take(pool, sizeof(FT_ListNodeRec)));
  auto* block = node != nullptr ? static_cast<FontStreamBlock*>(pool_take(pool, sizeof(FontStreamBlock))) : nullptr;
  auto* options = block != nullptr ? static_cast<FileOpenOptions*>(pool_take(pool, sizeof(FileOpenOptions))) : nullptr;
  auto* info = options != nullptr ? static_cast<FileInformation*>(pool_take(pool, sizeof(FileInformation))) : nullptr;
  if (info == nullptr) {
    pool_give(pool, options);
    pool_give(pool, block);
    pool_give(pool, node);
    return kOutOfMemory;
  }
  block->stream = stream;

  char reference[8] = {};
  const int32_t assigned = yxrasgn(reference, task, "DISK    ", file_name, wzstlen(file_name), 0);
  options->open_mode = 33;
  options->record_format = 66;
  options->record_length = kFontReadPiece;
  // The stream's block keeps its own copy of the reference, because ft_ansi_stream_close must
  // release it long after this local is gone.
  std::memcpy(block->file_reference, reference, sizeof reference);

  HostFile* file = nullptr;
  int32_t status = yxropen(&file, static_cast<const char*>(block->file_reference), task, options);
  // The open is tried whatever the assignment returned; the assignment's status only helps to
  // choose the error. Once a file opens, the outcome of the information query replaces this
  // verdict.
  bool out_of_memory = status == zolhost::kOutOfMemory || assigned == zolhost::kOutOfMemory;
  if (file != nullptr) {
    status = yxrinfo(file, static_cast<const char*>(block->file_reference), task, 48, 0, info);
    out_of_memory = status == zolhost::kOutOfMemory;
    // A file the host cannot describe has no size to read by.
    void* read_buffer = status == 0 ? pool_take(pool, info->read_buffer_size) : nullptr;
    if (read_buffer != nullptr) {
      const double size = info->file_size;
      stream->base = nullptr;
      // The negated comparison catches NaN as well as negative sizes. These and sizes from 2^53 up
      // become kUnknownStreamSize, which also keeps the conversion to an integer in range: 2048.0
      // gives 2048, -1 gives 9007199254740992.
      stream->size = !(size >= 0) || size >= static_cast<double>(kUnknownStreamSize)
                         ? kUnknownStreamSize
                         : static_cast<unsigned long>(size);
      stream->pos = 0;
      stream->descriptor.pointer = block;
      block->file = file;
      block->node = node;
      // Only the pointer is stored, so the caller's name must live as long as anything reads the
      // pathname.
      stream->pathname.pointer = const_cast<char*>(file_name);
      stream->read = &ft_ansi_stream_io;
      stream->close = &ft_ansi_stream_close;
      block->read_buffer = read_buffer;
      block->open_options = options;
      block->file_information = info;
      file_routine<FileMark>(file, kFileMarkRoutine)(file->object, read_buffer);
      node->data = block;
      FT_List_Add(memory->streams, node);
      return 0;
    }
    // A status of 0 at this point means that the file was described but its read buffer was
    // refused. A failed description keeps its own status, which the message below then uses.
    out_of_memory = out_of_memory || status == 0;
    yxclose(file);
    stream->base = nullptr;
    stream->size = 0;
    stream->descriptor.pointer = nullptr;
  }
  if (!out_of_memory) report_file_failure(task, status, file_name);
  pool_give(pool, info);
  pool_give(pool, options);
  pool_give(pool, block);
  pool_give(pool, node);
  // The local copy is used because the block with the other copy has already gone back to the
  // pool.
  yxrdasg(reference, task);
  // A file that opened but had no read buffer, or that the host could not
  // open or describe for want of memory, is the memory's failure.
  return out_of_memory ? kOutOfMemory : kCannotOpenResource;
}

namespace {

// The block of a stream this file opened and has not closed, or null: the
// read and close routines are set only by the open, and the close clears
// the descriptor.
FontStreamBlock* open_block(FT_Stream stream) {
  // The block must name this very stream. A stream record copied to another address carries the
  // same descriptor but fails the test, so it counts as not open.
  auto* block = static_cast<FontStreamBlock*>(stream->descriptor.pointer);
  return block != nullptr && block->stream == stream ? block : nullptr;
}

}  // namespace

FT_ListNode ft_find_stream(FT_List streams, FT_Stream stream) {
  if (streams == nullptr) return nullptr;
  for (FT_ListNode node = streams->head; node != nullptr; node = node->next)
    if (static_cast<FontStreamBlock*>(node->data)->stream == stream) return node;
  return nullptr;
}

unsigned long ft_ansi_stream_io(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  FontStreamBlock* block = open_block(stream);
  if (block == nullptr) return 0;
  HostFile* file = block->file;
  void* object = file->object;

  // Position on every call: the host's reads then deliver the file's bytes
  // from `offset` on.
  uint64_t zero = 0;
  // Here the read buffer carries a file position. After the restore with zero, the mark stores the
  // current position in it and yxpos2b turns that into a number; the seek leaves the position for
  // that number plus offset in the buffer, and the last restore makes it current. From position 0,
  // offset 100 seeks to 100.
  file_routine<FileRestore>(file, kFileRestoreRoutine)(object, &zero);
  file_routine<FileMark>(file, kFileMarkRoutine)(object, block->read_buffer);
  double position = 0;
  yxpos2b(file, &position, block->read_buffer);
  file_routine<FileSeek>(file, kFileSeekRoutine)(object, position + static_cast<double>(offset), block->read_buffer);
  file_routine<FileRestore>(file, kFileRestoreRoutine)(object, block->read_buffer);
  // With a count of 0 the engine takes any nonzero result as a failed seek, so 0 means success
  // here.
  if (count == 0) return 0;

  unsigned long copied = 0;
  while (copied < count) {
    const unsigned long left = count - copied;
    // A request is split into pieces of at most 2048 bytes: a count of 5000 asks for 2048, 2048
    // and 904.
    const int64_t want = left < static_cast<unsigned long>(kFontReadPiece) ? static_cast<int64_t>(left) : kFontReadPiece;
    uint8_t* data = nullptr;
    // The length goes in as the number wanted and comes back as the number delivered, so it is set
    // anew on every turn.
    int64_t length = want;
    // A handle with its own routine table is read through that table and is passed itself;
    // otherwise the file's table is used and gets the object.
    const int32_t status =
        file->handle_routines != nullptr
            ? reinterpret_cast<FileRead>(file->handle_routines[kHandleReadRoutine])(file, &data, &length, nullptr)
            : file_routine<FileRead>(file, kFileReadRoutine)(object, &data, &length, nullptr);
    if (status != 0 || length < 1 || data == nullptr) {
      // A read the host could not make for want of memory is the engine's
      // memory refused (engine_refused).
      FontMemoryHandle* memory = font_memory_handle(stream->memory);
      if (status == zolhost::kOutOfMemory && memory != nullptr) ++memory->refused;
      break;
    }
    // Never more than was asked for, whatever length the host reports.
    const int64_t take = length < want ? length : want;
    std::memcpy(buffer + copied, data, static_cast<size_t>(take));
    // A turn that gets here has copied at least one byte, so the loop ends even when the host
    // delivers less than was asked for.
    copied += static_cast<unsigned long>(take);
  }
  return copied;
}

void ft_ansi_stream_close(FT_Stream stream) {
  FontStreamBlock* block = open_block(stream);
  FontMemoryHandle* memory = font_memory_handle(stream->memory);
  if (block == nullptr || memory == nullptr) return;
  // Fetched now because the block that holds it is given back before the node is unlisted.
  FT_ListNode node = block->node;
  yxclose(block->file);
  yxrdasg(static_cast<const char*>(block->file_reference), memory->task);
  PoolObject* pool = memory->pool;
  pool_give(pool, block->read_buffer);
  pool_give(pool, block->open_options);
  pool_give(pool, block->file_information);
  pool_give(pool, block);
  // FT_List_Remove only unlinks the node; its memory is given back separately, and only
  // afterwards.
  FT_List_Remove(memory->streams, node);
  pool_give(pool, node);
  // With the descriptor cleared, open_block returns null, so a later read gives 0 and a second
  // close does nothing.
  stream->descriptor.pointer = nullptr;
  stream->base = nullptr;
  stream->size = 0;
}

// ------------------------------------------------------- C library services

void swmem(void* a, void* b, size_t size) {
  auto* x = static_cast<uint8_t*>(a);
  auto* y = static_cast<uint8_t*>(b);
  // An element may be exchanged with itself, but memcpy must not be given overlapping areas. Two
  // different elements have to be fully apart.
  if (x == y) return;
  if (size == 4) {
    uint32_t t;
    std::memcpy(&t, x, 4);
    std::memcpy(x, y, 4);
    std::memcpy(y, &t, 4);
    return;
  }
  uint8_t hold[256];
  while (size > 0) {
    // Larger elements are exchanged in pieces through the fixed buffer: 600 bytes go as 256, 256
    // and 88.
    const size_t n = size < sizeof hold ? size : sizeof hold;
    std::memcpy(hold, x, n);
    std::memcpy(x, y, n);
    std::memcpy(y, hold, n);
    x += n;
    y += n;
    size -= n;
  }
}

void ftqsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  auto* first = static_cast<uint8_t*>(base);
  while (count > 2) {
    // The middle element becomes the pivot at the front; the elements that
    // compare below it gather right after it.
    swmem(first, first + (count / 2) * size, size);
    // Elements 1 to below are the ones smaller than the pivot at index 0. For 5, 2, 4, 1 the pivot
    // is 4: the front swap gives 4, 2, 5, 1, the scan 4, 2, 1, 5, and the final swap 1, 2, 4, 5.
    size_t below = 0;
    for (size_t i = 1; i < count; ++i) {
      if (compare(first + i * size, first) < 0) {
        ++below;
        if (below != i) swmem(first + below * size, first + i * size, size);
      }
    }
    if (below != 0) swmem(first, first + below * size, size);
    // The lower part is sorted by recursion and the upper part by the next turn of the loop. The
    // pivot belongs to neither, so both are shorter than the range was and the sort ends.
    ftqsort(first, below, size, compare);
    first += (below + 1) * size;
    count -= below + 1;
  }
  if (count == 2 && compare(first, first + size) > 0) swmem(first, first + size, size);
}

void* ftmemchr(const void* text, int value, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(text);
  // A value outside 0 to 255 finds nothing: 0x141 does not match a byte 0x41.
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] == static_cast<uint8_t>(value) && static_cast<unsigned>(value) <= 0xFF)
      return const_cast<uint8_t*>(bytes + i);
  return nullptr;
}

namespace {
// The host's reading of a NUL-terminated number, or 0 when it is none.
double host_number(const char* text) {
  int32_t used = 0;
  double value = 0;
  // NaN is turned into 0 here because the range checks of fatol and fatoi would both let it
  // through to the integer cast.
  if (text == nullptr || wzrlchr(text, wzstlen(text), 1, &used, &value) != 0 || std::isnan(value)) return 0;
  return value;
}
}  // namespace

long fatol(const char* text) {
  const double value = std::trunc(host_number(text));
  // As a double this constant rounds up to 2^63, the first value too large for the result, so the
  // comparison must include equality. The cast below then sees only values that fit.
  if (value >= 9223372036854775807.0) return static_cast<long>(9223372036854775807LL);
  if (value <= -9223372036854775808.0) return static_cast<long>(-9223372036854775807LL - 1);
  return static_cast<long>(value);
}

int fatoi(const char* text) {
  const double value = std::trunc(host_number(text));
  // Out-of-range numbers stop at the limits: "3000000000" gives 2147483647. Truncation comes
  // first, so "-2.7" gives -2.
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace zolpdsvg
