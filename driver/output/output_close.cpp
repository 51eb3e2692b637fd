// Closing the output: discarding the temporary file, the viewer command, or
// the copy to the destination with the protocol's framing.
#include <cstring>

#include "binding/driver_status.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "binding/translate_tables.h"
#include "output/output.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kMessageRecords = 105;
constexpr int32_t kMessageRecordsFile = 106;
constexpr int32_t kMessageViewer = 305;
constexpr int32_t kViewerNameRoom = 1023;
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

PoolObject* pool_of(OutputControlBlock* block) { return env_pool(block->device_record->env); }

// Builds a framed record in the framing buffer; refuses to write past it.
struct Framer {
  OutputControlBlock* block;
  bool overflow = false;

  void put(uint8_t byte) {
    if (block->fill_pos >= block->capacity) {
      overflow = true;
      return;
    }
    block->buffer[block->fill_pos++] = byte;
  }
  void put_text(const char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) put(static_cast<uint8_t>(text[i]));
  }
  // Bytes as they stand, at once: what `put` gives byte by byte.
  void put_bytes(const uint8_t* bytes, int64_t length) {
    if (length <= 0) return;
    if (length > block->capacity - block->fill_pos) {
      overflow = true;
      return;
    }
    std::memcpy(block->buffer + block->fill_pos, bytes, static_cast<size_t>(length));
    block->fill_pos += length;
  }
  // One byte in the protocol's data encoding.
  void put_encoded(uint8_t byte) {
    const ProtocolSettings& p = block->protocol;
    switch (p.data_encoding) {
      case 1:
        put(static_cast<uint8_t>(kUpperDigits[byte >> 4]));
        put(static_cast<uint8_t>(kUpperDigits[byte & 0xF]));
        break;
      case 3:
        put(static_cast<uint8_t>(kLowerDigits[byte >> 4]));
        put(static_cast<uint8_t>(kLowerDigits[byte & 0xF]));
        break;
      case 2:
        put(static_cast<uint8_t>(byte | 0xF0));
        break;
      case 4:
        put(block->translate_table != nullptr ? block->translate_table->second[byte] : byte);
        break;
      default:
        put(byte);
        break;
    }
  }
};

// True when the protocol frames a record as the record itself: no buffer
// start or end, no characters encoded, no length, no data encoding, no
// padding.
bool adds_nothing(const ProtocolSettings& p) {
  return p.buffer_start.length == 0 && p.buffer_end.length == 0 && p.chars_encoded.length == 0 &&
         p.length_size != 1 && p.length_size != 2 && (p.data_encoding < 1 || p.data_encoding > 4) &&
         p.padding_present == 0;
}

// Writes the File Start or File End record: the text, padded up to the
// record size when the protocol pads.
int32_t write_edge_record(OutputControlBlock* block, const CountedText<32>& text) {
  const ProtocolSettings& p = block->protocol;
  int64_t length = text.length;
  if (length > block->capacity) return kRecordTooSmall;
  std::memcpy(block->buffer, text.text, static_cast<size_t>(length));
  if (p.padding_present != 0) {
    std::memset(block->buffer + length, p.padding, static_cast<size_t>(block->capacity - length));
    length = block->capacity;
  }
  return file_write_record(block->file_handle, block->buffer, length, block->record_flag);
}

// True when the text ends inside a double-quoted part, as the host's
// command reads quotes (a backslash inside quotes escapes " and \).
bool ends_in_quotes(const char* text, int32_t length) {
  bool quoted = false;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (quoted && text[i] == '\\' && i + 1 < length && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      ++i;
    }
  }
  return quoted;
}

// The file name as the host's command reads it back as one argument: as it
// stands when it holds no blank, tab or double quote; otherwise in double
// quotes with " and \ escaped (inside the command's own quotes, escaped
// only). Written into `out` (room `room`); its length, or -1 when it does
// not fit.
int32_t argument_text(const char* name, int32_t length, bool in_quotes, char* out, int32_t room) {
  bool plain = !in_quotes;
  for (int32_t i = 0; i < length && plain; ++i) plain = name[i] != ' ' && name[i] != '\t' && name[i] != '"';
  int32_t n = 0;
  auto put = [&](char c) {
    if (n < room) out[n] = c;
    ++n;
  };
  if (plain) {
    for (int32_t i = 0; i < length; ++i) put(name[i]);
  } else {
    if (!in_quotes) put('"');
    for (int32_t i = 0; i < length; ++i) {
      if (name[i] == '"' || name[i] == '\\') put('\\');
      put(name[i]);
    }
    if (!in_quotes) put('"');
  }
  return n <= room ? n : -1;
}

// Refuses the viewer command: it is reported with the command as configured
// (message 305 and the log), nothing is run, and the temporary file's
// reference and the block are released.
int32_t refuse_viewer(OutputControlBlock* block, TaskEnvironment* task, char* area) {
  ypmlog(kMessageComponent, kMessageViewer, static_cast<int32_t>(block->viewer.length),
         static_cast<const char*>(block->viewer.text));
  yprrlog(task, kCommandFailed);
  if (area != nullptr) free_block(pool_of(block), area);
  yxrdasg(static_cast<const char*>(block->fileref), task);
  FreeControlBlock(block);
  return kCommandFailed;
}

// Runs the printer's viewer command on the temporary file, then releases the
// file's reference and the block. The file's name takes the place of each
// "%s" as one argument of the command (quoted when it holds blanks). A
// command whose expansion would not fit its area (the command and 1022
// more bytes for each "%s"), or a file name longer than 1023 bytes, is
// refused, never cut. A command that cannot be run, or whose program
// answers a result other than 0, is reported with the command it tried
// (message 305).
int32_t run_viewer(OutputControlBlock* block, TaskEnvironment* task) {
  const char* command = block->viewer.text;
  const int32_t length = block->viewer.length;
  int32_t occurrences = 0;
  if (length > 2) {
    int32_t pos = 0;
    for (;;) {
      const int32_t at = wzstndx(command + pos, length - pos, "%s", 2);
      if (at < 0) break;
      ++occurrences;
      pos += at + 2;
      if (length - pos <= 2) break;
    }
  }
  int32_t name_length = block->file_info.name_length;
  if (name_length < 0 || block->file_info.name == nullptr) name_length = 0;
  if (name_length > kViewerNameRoom) return refuse_viewer(block, task, nullptr);
  const int64_t area_size = length + 1022LL * occurrences + 1;
  auto* area = static_cast<char*>(vmalcp_handler(pool_of(block), area_size, kAllocZeroed));
  if (area == nullptr) {
    yxrdasg(static_cast<const char*>(block->fileref), task);
    FreeControlBlock(block);
    return kOutOfMemory;
  }
  char name[kViewerNameRoom + 1];
  if (name_length > 0) std::memcpy(name, block->file_info.name, static_cast<size_t>(name_length));
  name[name_length] = '\0';
  // The argument text of the name, with its terminator: twice the name and
  // its quotes at most.
  char argument[2 * kViewerNameRoom + 3];

  int64_t produced = 0;
  int32_t pos = 0;
  for (int32_t k = 0; k < occurrences; ++k) {
    const int32_t chunk = wzstndx(command + pos, length - pos, "%s", 2) + 2;
    const bool in_quotes = ends_in_quotes(command, pos + chunk - 2);
    const int32_t argument_length =
        argument_text(name, name_length, in_quotes, argument, static_cast<int32_t>(sizeof argument) - 1);
    const int64_t expected = chunk - 2 + static_cast<int64_t>(argument_length);
    if (argument_length < 0 || produced + expected >= area_size) return refuse_viewer(block, task, area);
    argument[argument_length] = '\0';
    const int64_t room = area_size - produced;
    const int32_t placed = ypslstr(task, area + produced, static_cast<int32_t>(room), command + pos, chunk,
                                   static_cast<const char*>(argument));
    if (placed != expected) return refuse_viewer(block, task, area);
    produced += placed;
    pos += chunk;
  }
  const int64_t rest = length - pos;
  if (produced + rest >= area_size) return refuse_viewer(block, task, area);
  if (rest > 0) std::memcpy(area + produced, command + pos, static_cast<size_t>(rest));
  produced += rest;
  area[produced] = '\0';

  int32_t result = 0;
  const auto command_length = static_cast<int32_t>(produced);
  const int32_t status = wzoscmd(static_cast<const char*>(area), command_length, &result);
  if (result != 0 || status != 0)
    ypmlog(kMessageComponent, kMessageViewer, command_length, static_cast<const char*>(area));
  if (status != 0) yprrlog(task, status);
  free_block(pool_of(block), area);
  yxrdasg(static_cast<const char*>(block->fileref), task);
  FreeControlBlock(block);
  return status;
}

// Copies the temporary file `count` times to the destination, framed.
int32_t copy_output(OutputControlBlock* block, TaskEnvironment* task, FileOpenOptions* reread, int32_t count) {
  int32_t status = OpenOutput(block);
  if (status != 0) {
    yxrdasg(static_cast<const char*>(block->fileref), task);
    FreeControlBlock(block);
    return status;
  }
  int32_t copy_status = 0;
  for (int32_t pass = 0; pass < count; ++pass) {
    HostFile* temporary = nullptr;
    status = yxropen(&temporary, static_cast<const char*>(block->fileref), task, reread);
    if (status != 0) {
      yprrlog(task, status);
      yxclose(block->file_handle);
      block->file_handle = nullptr;
      yxrdasg(static_cast<const char*>(block->fileref), task);
      FreeControlBlock(block);
      return status;
    }
    for (;;) {
      uint8_t* record = nullptr;
      int64_t length = reread->record_length;
      uint8_t flag = 0;
      status = file_read_record(temporary, &record, &length, &flag);
      if (status == 0) status = WriteOutput(block, record, length);
      if (status == 0) continue;
      if (status != kEndOfFile) {
        yprrlog(task, status);
        if (copy_status == 0) copy_status = status;
      }
      break;
    }
    yxclose(temporary);
  }
  yxrdasg(static_cast<const char*>(block->fileref), task);
  status = CloseOutput(block);
  return copy_status != 0 ? copy_status : status;
}

}  // namespace

void FreeControlBlock(OutputControlBlock* block) {
  PoolObject* pool = pool_of(block);
  if (block->buffer != nullptr) free_block(pool, block->buffer);
  if (block->translate_table != nullptr) free_block(pool, block->translate_table);
  if (block->scratch != nullptr) free_block(pool, block->scratch);
  free_block(pool, block);
}

int32_t yugpcls(OutputControlBlock* block, int32_t count) {
  TaskEnvironment* task = block->device_record->env;
  if (block->error != 0) {
    const int32_t error = block->error;
    // A failed write has closed the file already; a failure to get memory
    // for transcoding has not.
    if (block->file_handle != nullptr) {
      yxclose(block->file_handle);
      yxrdasg(static_cast<const char*>(block->fileref), task);
    }
    FreeControlBlock(block);
    return error;
  }
  if (block->buffer != nullptr) free_block(pool_of(block), block->buffer);
  block->buffer = nullptr;

  FileOpenOptions reread{};
  reread.open_mode = (block->file_info.mode & ~0xE) | 0x8001;
  reread.record_format = block->file_info.record_format;
  reread.record_length = block->file_info.record_length;

  block->records_written = 0;
  const int32_t status = yxclose(block->file_handle);
  block->file_handle = nullptr;
  if (status != 0 || count < 1) {
    yxrdasg(static_cast<const char*>(block->fileref), task);
    FreeControlBlock(block);
    return status;
  }
  if (block->viewer.length > 0) return run_viewer(block, task);
  return copy_output(block, task, &reread, count);
}

int32_t WriteOutput(OutputControlBlock* block, const uint8_t* record, int64_t length) {
  const ProtocolSettings& p = block->protocol;
  if (adds_nothing(p)) {
    // The framed record is the record itself: it goes to the file as it
    // stands, under the same limit the framing buffer sets.
    block->fill_pos = 0;
    if (length > block->capacity) return kRecordTooSmall;
    if (length <= 0) return 0;
    const int32_t status = file_write_record(block->file_handle, record, length, block->record_flag);
    if (status == 0) ++block->records_written;
    return status;
  }
  Framer framer{block};
  block->fill_pos = 0;
  framer.put_text(p.buffer_start.text, p.buffer_start.length);
  if (p.chars_encoded.length > 0) {
    for (int64_t i = 0; i < length; ++i) {
      const uint8_t byte = record[i];
      if (wzbpos(p.chars_encoded.text, p.chars_encoded.length, byte) >= 0) {
        framer.put(p.character_start);
        framer.put_encoded(byte);
      } else {
        framer.put(byte);
      }
    }
  } else {
    if (p.length_size == 1) {
      framer.put(static_cast<uint8_t>(length & 0xFF));
    } else if (p.length_size == 2) {
      framer.put(static_cast<uint8_t>((length >> 8) & 0xFF));
      framer.put(static_cast<uint8_t>(length & 0xFF));
    }
    if (p.data_encoding >= 1 && p.data_encoding <= 4) {
      for (int64_t i = 0; i < length; ++i) framer.put_encoded(record[i]);
    } else {
      framer.put_bytes(record, length);  // no data encoding: the bytes as they stand
    }
  }
  framer.put_text(p.buffer_end.text, p.buffer_end.length);
  if (framer.overflow) {
    block->fill_pos = 0;
    return kRecordTooSmall;
  }
  if (block->fill_pos == 0) return 0;
  int64_t size = block->fill_pos;
  if (p.padding_present != 0) {
    std::memset(block->buffer + size, p.padding, static_cast<size_t>(block->capacity - size));
    size = block->capacity;
  }
  const int32_t status = file_write_record(block->file_handle, block->buffer, size, block->record_flag);
  block->fill_pos = 0;
  if (status == 0) ++block->records_written;
  return status;
}

int32_t CloseOutput(OutputControlBlock* block) {
  TaskEnvironment* task = block->device_record->env;
  if (block->file_handle == nullptr) {
    FreeControlBlock(block);
    return 0;
  }
  int32_t end_status = 0;
  if (block->protocol.file_end.length != 0) {
    end_status = write_edge_record(block, block->protocol.file_end);
    if (end_status == 0) ++block->records_written;
    else yprrlog(task, end_status);
  }
  if (block->messages_level > 0) {
    int32_t generic = 0;
    if (xoptbgt("GENERIC", &generic) != 0) {
      ypmlog(kMessageComponent, kMessageRecords, block->records_written);
    } else {
      ypmlog(kMessageComponent, kMessageRecordsFile, block->records_written, block->file_info.name_length,
             block->file_info.name);
    }
  }
  const int32_t status = yxclose(block->file_handle);
  block->file_handle = nullptr;
  FreeControlBlock(block);
  return end_status != 0 ? end_status : status;
}

int32_t OpenOutput(OutputControlBlock* block) {
  TaskEnvironment* task = block->device_record->env;
  const char* destination = block->device_record->output_file;
  // The framing buffer first: a destination is opened only when the copy
  // has what it needs, so that a failure to get memory leaves it as it was.
  if (block->buffer != nullptr) free_block(pool_of(block), block->buffer);
  block->buffer = static_cast<uint8_t*>(vmalcp_handler(pool_of(block), block->protocol.buffer_size, kAllocZeroed));
  if (block->buffer == nullptr) return kOutOfMemory;
  block->fill_pos = 0;
  block->capacity = block->protocol.buffer_size;
  int32_t status = yxropen(&block->file_handle, destination, task, &block->open_options);
  if (status != 0) {
    yprrlog(task, status);
    block->file_handle = nullptr;
    return status;
  }
  auto close_destination = [&](int32_t failure) {
    yxclose(block->file_handle);
    block->file_handle = nullptr;
    return failure;
  };
  status = yxrinfo(block->file_handle, destination, task, 1023, block->open_options.query_value, &block->file_info);
  if (status != 0) return close_destination(status);
  if (block->protocol.file_start.length > 0) {
    status = write_edge_record(block, block->protocol.file_start);
    if (status != 0) return close_destination(status);
  }
  return 0;
}

void LoadTranslateTable(TaskEnvironment* task, const char* name, TranslateTable** slot) {
  if (wzbcup(name, "None    ", 8) == 0) {
    *slot = nullptr;
    return;
  }
  auto* table = alloc_record<TranslateTable>(env_pool(task));
  if (table == nullptr) {
    *slot = nullptr;
    yprrlog(task, kOutOfMemory);
    return;
  }
  // The member's first table is the one the output translation uses.
  const int32_t status = zgetttb(name, table->second, table->first);
  if (status != 0) {
    free_block(env_pool(task), table);
    *slot = nullptr;
    yprrlog(task, status);
    return;
  }
  *slot = table;
}

}  // namespace zolpdsvg
