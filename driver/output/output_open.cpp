// Opening the output: the printer's and the protocol's settings, record
// sizing and the temporary file.
#include <cmath>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "output/output.h"
#include "registry/key_names.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kPrintersName[] = "PRINTERS";  // under CORE\PRINTING
constexpr char kProtocols[] = "CORE\\PRINTING\\PROTOCOLS";
constexpr char kAdvanced[] = "ADVANCED";
constexpr char kOutputKey[] = "PRINTER SETUP\\OUTPUT";
constexpr char kDefault[] = "Default";
constexpr char kTempEngine[] = "TEMP    ";
// The largest record, and framed record, the output takes: 2 GiB less a byte.
constexpr int64_t kLargestRecord = 0x7FFFFFFF;

// Reads a text value into a counted field of room N; unread: length and
// text zero.
template <int N>
void read_counted(TaskEnvironment* task, RegistryKey key, const char* name, CountedText<N>* field) {
  const int32_t n = reg_text(task, key, name, reg_length(name), field->text, N);
  if (n < 0) {
    std::memset(field, 0, sizeof *field);
    return;
  }
  field->length = static_cast<int16_t>(n);
}

// Reads a one-byte value; false when it cannot be read.
bool read_byte(TaskEnvironment* task, RegistryKey key, const char* name, uint8_t* value) {
  uint8_t byte = 0;
  int32_t type = 0;
  int32_t length = 1;
  if (yaaqval(task, key, name, reg_length(name), &type, &byte, &length, kRegistryValueFlags, 0) != 0) return false;
  *value = byte;
  return true;
}

// "Device Type" of the printer's "PRINTER SETUP\OUTPUT", its keys opened one
// at a time and closed in reverse order. The length read, or -1.
int32_t read_device_type(TaskEnvironment* task, DeviceRecord* device, char* type) {
  RegistryKey printers = nullptr;
  RegistryKey printer = nullptr;
  RegistryKey output = nullptr;
  int32_t length = -1;
  if (yaaopen(task, nullptr, "CORE\\PRINTING\\PRINTERS", 22, &printers) != 0) return -1;
  if (reg_open_name(task, printers, device->device_name, device->device_name_length, &printer) == 0) {
    if (reg_open_literal(task, printer, kOutputKey, &output) == 0) {
      length = reg_text(task, output, "Device Type", 11, type, 256);
      yaaclos(task, output);
    }
    yaaclos(task, printer);
  }
  yaaclos(task, printers);
  return length;
}

// Opens "CORE\PRINTING" and the driver class key under it. On 0 both are
// open and the caller closes them (class key first).
int32_t open_class_key(TaskEnvironment* task, DeviceRecord* device, RegistryKey* printing, RegistryKey* class_key) {
  int32_t status = reg_open_literal(task, nullptr, kPrinting, printing);
  if (status != 0) return status;
  status = reg_open_name(task, *printing, device->driver_class, 3, class_key);
  if (status != 0) yaaclos(task, *printing);
  return status;
}

// In a key of values named by device types: the value named by the device
// type (when one was read), else "Default", read into `out` (room
// `capacity`) when it is of the registry type `wanted` (a value of another
// type counts as absent). The length read, or -1; *status gets the query's
// status.
int32_t read_for_device_type(TaskEnvironment* task, RegistryKey key, const char* type, int32_t type_length,
                             int32_t wanted, void* out, int32_t capacity, int32_t* status) {
  auto read = [&](const char* name, int32_t name_length) {
    int32_t kind = 0;
    int32_t probe = 0;
    yaaqval(task, key, name, name_length, &kind, nullptr, &probe, kRegistryValueFlags, 0);
    if (kind != wanted) return kRegistryNotFound;
    int32_t length = capacity;
    const int32_t result = yaaqval(task, key, name, name_length, &kind, out, &length, kRegistryValueFlags, 0);
    return result == 0 ? (length < 0 ? 0 : length) : result;
  };
  if (type_length > 0) {
    const int32_t length = read(type, type_length);
    *status = length >= 0 ? 0 : length;
    if (*status == 0) return length;
  }
  const int32_t length = read(kDefault, reg_length(kDefault));
  *status = length >= 0 ? 0 : length;
  return *status == 0 ? length : -1;
}

// The protocol of the driver class for the device type: the class key's
// "Protocol" sub-key. 0 and the name, or the registry's status.
int32_t class_protocol(TaskEnvironment* task, DeviceRecord* device, char* name, int32_t capacity, int32_t* length) {
  char type[256];
  const int32_t type_length = read_device_type(task, device, type);
  RegistryKey printing = nullptr;
  RegistryKey class_key = nullptr;
  RegistryKey protocol = nullptr;
  *length = 0;
  int32_t status = open_class_key(task, device, &printing, &class_key);
  if (status != 0) return status;
  status = reg_open_literal(task, class_key, "Protocol", &protocol);
  if (status == 0) {
    const int32_t n = read_for_device_type(task, protocol, type, type_length, kRegistryText, name, capacity, &status);
    if (n >= 0) *length = n;
    yaaclos(task, protocol);
  }
  yaaclos(task, class_key);
  yaaclos(task, printing);
  return status;
}

bool is_protocol_none(const ProtocolName& name) {
  return name.length == 4 && wzbcup(name.text, "None", 4) == 0;
}

// The data room an empty record must leave: the longest number text.
int64_t number_room(int32_t encoding) {
  const int64_t integer = wztxc2b(kIntegerCharacters, encoding);
  return integer > kNumberText ? integer : kNumberText;
}

// Releases what the opening made, in reverse order, and fails with `status`.
int32_t fail_open(OutputControlBlock* block, bool opened, bool assigned, int32_t status) {
  TaskEnvironment* task = block->device_record->env;
  if (opened) yxclose(block->file_handle);
  if (assigned) yxrdasg(static_cast<const char*>(block->fileref), task);
  FreeControlBlock(block);
  return status;
}

}  // namespace

void InitializeProtocol(TaskEnvironment* task, const ProtocolName* name, ProtocolSettings* settings) {
  std::memset(settings, 0, sizeof *settings);
  const PathPiece pieces[2] = {{kProtocols, reg_length(kProtocols), false}, {name->text, name->length, true}};
  RegistryKey key = nullptr;
  if (reg_open_path(task, nullptr, pieces, 2, 254, &key) != 0) return;
  read_counted(task, key, "File Start", &settings->file_start);
  read_counted(task, key, "File End", &settings->file_end);
  read_counted(task, key, "Buffer Start", &settings->buffer_start);
  read_counted(task, key, "Buffer End", &settings->buffer_end);
  read_counted(task, key, "Characters Encoded", &settings->chars_encoded);
  if (settings->chars_encoded.length > 0) read_byte(task, key, "Character Start", &settings->character_start);
  if (read_byte(task, key, "Padding", &settings->padding)) settings->padding_present = 1;
  settings->data_encoding = static_cast<int32_t>(reg_integer(task, key, "Data Encoding", 0));
  settings->length_size = static_cast<int32_t>(reg_integer(task, key, "Length Size", 0));
  settings->buffer_size = reg_integer(task, key, "Buffer Size", 0);
  yaaclos(task, key);
}

int64_t yugpbuffersize(DeviceRecord* device) {
  TaskEnvironment* task = device->env;
  RegistryKey printing = nullptr;
  RegistryKey class_key = nullptr;
  if (open_class_key(task, device, &printing, &class_key) != 0) return 0;
  int64_t size = 0;
  bool found = false;
  RegistryKey printers = nullptr;
  RegistryKey printer = nullptr;
  RegistryKey advanced = nullptr;
  if (reg_open_literal(task, printing, kPrintersName, &printers) == 0) {
    if (reg_open_name(task, printers, device->device_name, device->device_name_length, &printer) == 0) {
      if (reg_open_literal(task, printer, kAdvanced, &advanced) == 0) {
        found = reg_integer_value(task, advanced, "Buffer Size", 11, &size);
        yaaclos(task, advanced);
      }
      yaaclos(task, printer);
    }
    yaaclos(task, printers);
  }
  if (!found) size = reg_integer(task, class_key, "Buffer Size", 0);
  yaaclos(task, class_key);
  yaaclos(task, printing);
  return size;
}

int32_t yugprecfm(DeviceRecord* device) {
  TaskEnvironment* task = device->env;
  char type[256];
  const int32_t type_length = read_device_type(task, device, type);
  RegistryKey printing = nullptr;
  RegistryKey class_key = nullptr;
  RegistryKey record_type = nullptr;
  if (open_class_key(task, device, &printing, &class_key) != 0) return 0;
  int64_t format = 0;
  if (reg_open_literal(task, class_key, "Record Type", &record_type) == 0) {
    int32_t status = 0;
    if (read_for_device_type(task, record_type, type, type_length, kRegistryInteger, &format, 8, &status) < 0)
      format = 0;
    yaaclos(task, record_type);
  }
  yaaclos(task, class_key);
  yaaclos(task, printing);
  return static_cast<int32_t>(format);
}

int32_t yugpdeviceprotocol(DeviceRecord* device, char* buffer, int32_t* length) {
  const int32_t capacity = *length;
  return class_protocol(device->env, device, buffer, capacity, length);
}

int32_t yugpopn(DeviceRecord* device, FileOpenOptions* options, int32_t record_flag, OutputControlBlock** out) {
  *out = nullptr;
  TaskEnvironment* task = device->env;
  auto* block = alloc_record<OutputControlBlock>(env_pool(task));
  if (block == nullptr) return kOutOfMemory;
  std::memcpy(block->tag, kOutputTag, sizeof block->tag);
  block->device_record = device;
  block->records_written = 0;

  // Messages and the default record length.
  RegistryKey key = nullptr;
  int64_t record_default = 1;
  block->messages_level = 1;
  if (reg_open_literal(task, nullptr, kPrinting, &key) == 0) {
    block->messages_level = static_cast<int32_t>(reg_integer(task, key, "Messages", 1));
    record_default = reg_integer(task, key, "Buffer Size", 80);
    yaaclos(task, key);
  }

  // The printer's own record bytes, messages and viewer.
  if (yugporg(task, device->device_name, device->device_name_length, &key, kAdvanced, reg_length(kAdvanced)) == 0) {
    if (block->messages_level < 2) {
      const int64_t level = reg_integer(task, key, "Messages", 1);
      if (level != 1) block->messages_level = static_cast<int32_t>(level);
    }
    read_counted(task, key, "Buffer Start", &block->printer_start);
    read_counted(task, key, "Buffer End", &block->printer_end);
    int32_t n = reg_text(task, key, "Viewer", 6, block->viewer.text, 2048);
    n = n > 0 ? wzstrip(block->viewer.text, n) : 0;
    block->viewer.length = static_cast<int16_t>(n > 0 ? n : 0);
    yaaclos(task, key);
  }
  if (block->messages_level < 1) block->messages_level = 0;
  else if (block->messages_level > 1) block->messages_level = 2;
  else if ((device->flags & 0x40) != 0) block->messages_level = 0;

  // The protocol: the printer's own, else the driver class's for the device type.
  ProtocolName name{};
  bool named = false;
  RegistryKey output = nullptr;
  const bool output_open =
      yugporg(task, device->device_name, device->device_name_length, &output, kOutputKey, reg_length(kOutputKey)) == 0;
  if (output_open) {
    const int32_t n = reg_text(task, output, "Protocol", 8, name.text, 255);
    if (n >= 0 && !(n == 7 && std::memcmp(name.text, kDefault, 7) == 0)) {
      name.length = n;
      named = true;
    }
  }
  if (!named) {
    name.length = 0;
    named = class_protocol(task, device, name.text, 255, &name.length) == 0;
  }
  if (named) InitializeProtocol(task, &name, &block->protocol);
  block->translate_table = nullptr;
  if (output_open) yaaclos(task, output);
  const int32_t session = gcb_anchor()->encodings->session_encoding;
  const int32_t encoding = is_protocol_none(name) ? session : kOutputLatin1;

  // Options defaults.
  if (options->open_mode == 0) options->open_mode = 0x1112;
  if (options->record_format == 0) options->record_format = 2;

  // Record sizing. Every size is bounded before it is used, so no sum or
  // product below leaves 64 bits: a record, or its framed form, larger than
  // kLargestRecord bytes could never be had and is refused as memory that
  // cannot be had; a negative length prefix fits no record.
  ProtocolSettings& p = block->protocol;
  if (p.length_size < 0) return fail_open(block, false, false, kRecordTooSmall);
  if (options->record_length > kLargestRecord || p.buffer_size > kLargestRecord ||
      (options->record_length <= 0 && p.buffer_size <= 0 && record_default > kLargestRecord))
    return fail_open(block, false, false, kOutOfMemory);
  const int64_t L = p.length_size;
  const int64_t PS = block->printer_start.length;
  const int64_t PE = block->printer_end.length;
  const int64_t BS = p.buffer_start.length;
  const int64_t BE = p.buffer_end.length;
  const int64_t FS = p.file_start.length;
  const int64_t FE = p.file_end.length;
  const int64_t CE = p.chars_encoded.length;
  const int64_t R = options->record_length;
  const int64_t F = (options->record_format & 0x10) != 0 ? 1 : 0;
  const bool hex = p.data_encoding == 1 || p.data_encoding == 3;
  int64_t C = 0;
  int64_t B = 0;
  if (p.buffer_size <= 0) {
    int64_t rec = 0;
    if (L > 0) {
      const double most = std::pow(2.0, 8.0 * static_cast<double>(L));
      const int64_t max = most >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(most);
      rec = R > 0 && R + PS + PE < max ? R + PS + PE : max;
    } else {
      rec = R > 0 ? R : record_default;
    }
    C = rec - PS - PE;
    B = CE > 0 ? rec + 3 * C : (hex ? 2 * rec : rec);
    C += F;
    B += BS + BE + L;
    // The framed form of a record of C bytes must fit in B.
    const int64_t framed = (CE > 0 ? 3 * C : (hex ? 2 * C : C)) + BS + BE + L;
    if (B < framed) B = framed;
    p.buffer_size = B;
  } else {
    B = p.buffer_size;
    C = B - PS - PE - F - (BS + BE + L);
    if (CE > 0) C /= 3;
    else if (hex) C /= 2;
    if (C < FS || C < (FE > 1 ? FE : 1)) return fail_open(block, false, false, kRecordTooSmall);
  }
  // A one- or two-byte length prefix must hold the length of every record.
  if ((L == 1 || L == 2) && CE == 0) {
    const int64_t most = L == 1 ? 0xFF : 0xFFFF;
    if (C > most) C = most;
  }
  if (B > kLargestRecord || C + PE > kLargestRecord) return fail_open(block, false, false, kOutOfMemory);
  if (C - PS - PE < 1 || B < FS || B < FE) return fail_open(block, false, false, kRecordTooSmall);
  if (C - PS - PE < number_room(encoding)) return fail_open(block, false, false, kRecordTooSmall);

  // The destination's options and the temporary file's.
  block->open_options = *options;
  block->open_options.record_length = B;
  options->record_length = C + PS + PE;
  if ((options->record_format & 0x2) == 0) options->record_format = 32;
  block->record_flag = record_flag;

  int32_t status = yxrasgn(block->fileref, task, kTempEngine, nullptr, 0, 0);
  if (status != 0) {
    yprrlog(task, status);
    return fail_open(block, false, false, status);
  }
  status = yxropen(&block->file_handle, static_cast<const char*>(block->fileref), task, options);
  if (status != 0) {
    yprrlog(task, status);
    return fail_open(block, false, true, status);
  }
  status = yxrinfo(block->file_handle, static_cast<const char*>(block->fileref), task, 1023, 0, &block->file_info);
  if (status != 0) return fail_open(block, true, true, status);

  block->capacity = C;
  block->buffer = static_cast<uint8_t*>(vmalcp_handler(env_pool(task), C + PE, kAllocZeroed));
  if (block->buffer == nullptr) return fail_open(block, true, true, kOutOfMemory);
  if (PS > 0) std::memcpy(block->buffer, block->printer_start.text, static_cast<size_t>(PS));
  block->fill_pos = PS;
  block->error = 0;
  block->number_converter = device->number_converter;
  block->literal_converter = device->literal_converter;
  block->session_converter = device->session_converter;
  block->record_converter = device->record_converter;

  // The output encoding; the printer's Buffer End in it.
  block->output_encoding = encoding;
  Converter* converter = block->record_converter;
  if (encoding == session && PE > 0 && encoding != kOutputLatin1 && converter != nullptr) {
    uint8_t transcoded[256];
    int64_t room = sizeof transcoded;
    converter->routine(converter, reinterpret_cast<const uint8_t*>(block->printer_end.text),
                       static_cast<int32_t>(PE), transcoded, &room);
    if (room < 0) room = 0;
    if (room > static_cast<int64_t>(sizeof transcoded)) room = sizeof transcoded;
    std::memcpy(block->printer_end.text, transcoded, static_cast<size_t>(room));
    block->printer_end.length = static_cast<int16_t>(room);
    // A record must still leave room for a number with the transcoded one.
    if (C - PS - room < number_room(encoding)) return fail_open(block, true, true, kRecordTooSmall);
  }
  *out = block;
  return 0;
}

}  // namespace zolpdsvg
