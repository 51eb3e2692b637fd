// The record buffer: appending text, numbers and binary data, and writing
// records to the temporary file.
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "output/output.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

int64_t prefix_length(const OutputControlBlock* block) { return block->printer_start.length; }
int64_t suffix_length(const OutputControlBlock* block) { return block->printer_end.length; }

// Room for data only: the suffix is held back so that yugpwrt can add it without a check. With
// capacity 100, fill_pos 60 and a suffix of 10, 30 bytes are left. The result is zero or negative
// when prefix and suffix take up the whole buffer.
int64_t room_left(const OutputControlBlock* block) {
  return block->capacity - block->fill_pos - suffix_length(block);
}

int32_t session_encoding() { return gcb_anchor()->encodings->session_encoding; }

// A failed record write: the status stays, the temporary file is closed and
// its reference released, and the failure is logged once.
void record_failed(OutputControlBlock* block, int32_t status) {
  TaskEnvironment* task = block->device_record->env;
  // A nonzero error makes the writers here return early or add nothing, so output stops at the
  // first failure.
  block->error = status;
  block->fill_pos = prefix_length(block);
  if (block->file_handle != nullptr) yxclose(block->file_handle);
  // Cleared so that a second failure does not close the same handle again.
  block->file_handle = nullptr;
  yxrdasg(static_cast<const char*>(block->fileref), task);
  yprrlog(task, status);
}

// Copies bytes into the buffer, writing a record whenever it is full.
void append_bytes(OutputControlBlock* block, const uint8_t* bytes, int64_t count) {
  while (count > 0 && block->error == 0) {
    int64_t room = room_left(block);
    if (room < 1) {
      yugpwrt(block);
      if (block->error != 0) return;
      room = room_left(block);
      // yugpwrt has just emptied the buffer, so if there is still no room, prefix and suffix fill
      // it and the loop could never advance.
      if (room < 1) {
        record_failed(block, kRecordTooSmall);
        return;
      }
    }
    // Long data is cut at the record limit: 250 bytes with 100 free per record go in as 100, 100
    // and 50, the last part waiting in the buffer.
    const int64_t n = count < room ? count : room;
    std::memcpy(block->buffer + block->fill_pos, bytes, static_cast<size_t>(n));
    block->fill_pos += n;
    bytes += n;
    count -= n;
  }
}

// Puts a number's text at the fill position: as it stands in the session
// encoding (or without a number converter), else through the converter
// with the room left as its capacity.
void put_number(OutputControlBlock* block, const char* text, int32_t length) {
  const int64_t room = room_left(block);
  Converter* converter = block->number_converter;
  if (block->output_encoding == session_encoding() || converter == nullptr) {
    if (length > room) {
      append_bytes(block, reinterpret_cast<const uint8_t*>(text), length);
      return;
    }
    std::memcpy(block->buffer + block->fill_pos, text, static_cast<size_t>(length));
    block->fill_pos += length;
    return;
  }
  // produced carries the capacity in and the byte count out. The count is forced into the range 0
  // to room before it moves fill_pos, which keeps the suffix's space free.
  int64_t produced = room > 0 ? room : 0;
  converter->routine(converter, reinterpret_cast<const uint8_t*>(text), length, block->buffer + block->fill_pos,
                     &produced);
  if (produced < 0) produced = 0;
  if (produced > room) produced = room > 0 ? room : 0;
  block->fill_pos += produced;
}

}  // namespace

int32_t file_write_record(HostFile* file, const uint8_t* data, int64_t length, int32_t flag) {
  if (file->handle_routines != nullptr)
    return reinterpret_cast<FileWrite>(file->handle_routines[kHandleWriteRoutine])(file, data, length, flag);
  return reinterpret_cast<FileWrite>(file->routines[kFileWriteRoutine])(file->object, data, length, flag);
}

int32_t file_read_record(HostFile* file, uint8_t** data, int64_t* length, uint8_t* flag) {
  if (file->handle_routines != nullptr)
    return reinterpret_cast<FileRead>(file->handle_routines[kHandleReadRoutine])(file, data, length, flag);
  return reinterpret_cast<FileRead>(file->routines[kFileReadRoutine])(file->object, data, length, flag);
}

int32_t yugpwrt(OutputControlBlock* block) {
  if (block->error != 0) return block->error;
  const int64_t prefix = prefix_length(block);
  // With nothing behind the prefix no record is written, so flushing an empty buffer succeeds and
  // repeated calls add no blank records.
  if (block->fill_pos <= prefix) return 0;
  const int64_t suffix = suffix_length(block);
  if (suffix > 0) {
    std::memcpy(block->buffer + block->fill_pos, block->printer_end.text, static_cast<size_t>(suffix));
    block->fill_pos += suffix;
  }
  const int32_t status = file_write_record(block->file_handle, block->buffer, block->fill_pos, block->record_flag);
  if (status != 0) {
    record_failed(block, status);
    return status;
  }
  ++block->records_written;
  // Only the position goes back; the prefix bytes are still in place for the next record.
  block->fill_pos = prefix;
  return 0;
}

void yugppack(OutputControlBlock* block, const void* text, int32_t length, Converter* converter) {
  if (length <= 0) return;
  const auto* bytes = static_cast<const uint8_t*>(text);
  int64_t count = length;
  if (converter != nullptr) {
    const int64_t need = wztxc2b(length, block->output_encoding);
    if (need > block->scratch_capacity) {
      PoolObject* pool = env_pool(block->device_record->env);
      if (block->scratch == nullptr) {
        block->scratch_capacity = need > 1024 ? need : 1024;
      } else {
        free_block(pool, block->scratch);
        // Adding need to the old size covers the request: 1024 with a need of 1500 becomes 2524.
        // The old contents are dropped, since each conversion starts at the front.
        block->scratch_capacity += need;
      }
      block->scratch = static_cast<uint8_t*>(vmalcp_handler(pool, block->scratch_capacity, kAllocZeroed));
      if (block->scratch == nullptr) {
        // Zero capacity matches the null pointer, so a later call allocates afresh.
        block->scratch_capacity = 0;
        block->error = kOutOfMemory;
        return;
      }
    }
    int64_t produced = need;
    converter->routine(converter, bytes, length, block->scratch, &produced);
    if (produced < 0) produced = 0;
    if (produced > need) produced = need;
    bytes = block->scratch;
    count = produced;
  }
  append_bytes(block, bytes, count);
}

void yugppki(OutputControlBlock* block, int32_t value) {
  if (block->error != 0) return;
  // Flushing early keeps an integer in one record where a fresh buffer can hold it.
  if (room_left(block) < wztxc2b(kIntegerCharacters, block->output_encoding)) {
    yugpwrt(block);
    if (block->error != 0) return;
  }
  // Digits that need no conversion go straight to the fill position.
  if ((block->output_encoding == session_encoding() || block->number_converter == nullptr) &&
      room_left(block) >= kIntegerCharacters) {
    // wzcichr writes in place and its returned length moves fill_pos, which is why
    // kIntegerCharacters bytes must be free first.
    block->fill_pos += wzcichr(value, reinterpret_cast<char*>(block->buffer + block->fill_pos));
    return;
  }
  char text[kIntegerCharacters];
  const int32_t length = wzcichr(value, text);
  put_number(block, text, length);
}

void yugppdb(OutputControlBlock* block, double value, int32_t width, int32_t decimals) {
  if (block->error != 0) return;
  char text[kNumberText];
  const int32_t length = yugpcdb(value, text, decimals);
  const int64_t room = room_left(block);
  // Both sizes are tested: the caller's width in the output encoding, and the actual text, which
  // may be longer than width.
  if (room < wztxc2b(width, block->output_encoding) || room < length) {
    yugpwrt(block);
    if (block->error != 0) return;
  }
  put_number(block, text, length);
}

int32_t yugpcdb(double value, char* text, int32_t decimals) {
  value = number_for_text(value, &decimals);
  int32_t n = 0;
  if (value < 0) {
    text[n++] = '-';
    value = -value;
  }
  // Values below 1 get their leading zero here, so -0.25 with 2 decimals starts as "-0." and ends
  // as "-0.25" when wzfmff delivers "25".
  if (value < 1.0) {
    text[n++] = '0';
  } else {
    n += wzfmif(value, text + n);
  }
  text[n++] = '.';
  int32_t count = 0;
  wzfmff(value, decimals, &count, text + n);
  // The point is followed by at least one digit: 3 without fraction digits gives "3.0".
  if (count <= 0) {
    text[n++] = '0';
  } else {
    n += count < decimals ? count : decimals;
  }
  return n;
}

int32_t yugpbin(OutputControlBlock* block, const void* data, int64_t length) {
  if (block->error != 0) return block->error;
  if (length <= 0) return 0;
  // Pending text goes out first so that the file keeps the order of the calls; the data then
  // bypasses the buffer, without prefix or suffix.
  int32_t status = yugpwrt(block);
  if (status != 0) return status;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    // One record carries at most capacity bytes: 2500 bytes with a capacity of 1000 become 1000,
    // 1000 and 500.
    const int64_t n = length < block->capacity ? length : block->capacity;
    status = file_write_record(block->file_handle, bytes, n, block->record_flag);
    if (status != 0) {
      record_failed(block, status);
      return status;
    }
    ++block->records_written;
    bytes += n;
    length -= n;
  }
  return 0;
}

}  // namespace zolpdsvg
