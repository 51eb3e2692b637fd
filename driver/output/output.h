// The output channel: one `OutputControlBlock` per document.
//
// Life of an output:
//   yugpopn      opens it: reads the printer's and the protocol's settings
//                from the registry, sizes the records, opens a temporary file.
//   yugppack     appends text (through a converter when one is given),
//   yugppki      an integer, yugppdb a decimal number, yugpbin binary data;
//                full records go to the temporary file.
//   yugpwrt      writes the record that is being filled.
//   yugpcls      closes: discards the temporary file (count 0), hands it to
//                the printer's viewer command, or copies it to the device's
//                output with the protocol's framing. Always releases the block.
//
// Records. A text record of the temporary file is the printer's Buffer Start
// (`printer_start`), data, and the printer's Buffer End (`printer_end`); it
// is never longer than `capacity`. Appended text is cut at the record
// boundary without regard to characters. An opened block always leaves room
// in an empty record for the longest number text (a number is never split).
//
// Binary data (a compressed document) goes through `yugpbin` only: it is
// never converted and never framed with the printer's Buffer Start or End;
// each call writes its bytes as records of their own (one record when they
// fit in `capacity`), after writing the text record being filled.
//
// Failures. The first failed record write is kept in `error` (the temporary
// file is then closed and its reference released, and the failure logged
// once): from then on nothing more is added, `yugpwrt` and `yugpbin` return
// it, and `yugpcls` returns it. The append routines return nothing; callers
// learn of failures through `error` or the close. A failed copy to the
// destination (a record read or write, or the File End record) is returned
// by `yugpcls` as the first such failure.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/files.h"
#include "registry/registry_access.h"

namespace zolpdsvg {

// The transfer protocol's framing of the destination's records; all zero
// when no protocol applies.
struct ProtocolSettings {
  CountedText<32> file_start;      // "File Start"
  CountedText<32> file_end;        // "File End"
  CountedText<32> buffer_start;    // "Buffer Start"
  CountedText<32> buffer_end;      // "Buffer End"
  CountedText<256> chars_encoded;  // "Characters Encoded"
  uint8_t character_start;         // "Character Start"
  uint8_t padding;                 // "Padding"
  int32_t data_encoding;           // "Data Encoding": 0 raw, 1 HEX, 2 OR 0xF0, 3 hex, 4 translated
  int32_t length_size;             // "Length Size": 1 or 2 gives a length prefix
  int16_t padding_present;         // 1 when "Padding" was read
  int64_t buffer_size;             // after the opening: the size of one destination record
};

// A protocol name: at most 255 bytes of text and its length.
struct ProtocolName {
  char text[256];
  int32_t length;
};

// The protocol's output translation: byte b becomes second[b].
struct TranslateTable {
  uint8_t first[256];
  uint8_t second[256];
};

struct OutputControlBlock {
  char tag[8];                       // "YUGPIOCB"
  zolhost::HostFile* file_handle;             // temporary file while writing, destination while copying; null when closed
  zolhost::DeviceRecord* device_record;
  zolhost::FileInformation file_info;         // of the file that is open
  zolhost::FileOpenOptions open_options;      // the caller's, record length = protocol record size: opens the destination
  int32_t records_written;           // reset when the copy starts
  int32_t record_flag;               // last argument of every record write
  ProtocolSettings protocol;
  TranslateTable* translate_table;   // data encoding 4; null unless loaded
  int64_t fill_pos;                  // bytes in the record buffer, prefix included
  int64_t capacity;                  // record capacity; the protocol record size while copying
  uint8_t* buffer;                   // capacity + printer_end.length bytes
  char fileref[8];                   // the temporary file's reference
  CountedText<256> printer_start;    // the printer's "Buffer Start"
  CountedText<256> printer_end;      // the printer's "Buffer End"
  int32_t messages_level;            // above 0: the close messages are issued
  int32_t error;                     // sticky status
  CountedText<2048> viewer;          // the printer's "Viewer" command
  int32_t output_encoding;           // 29 (Latin-1) or the session encoding
  zolhost::Converter* number_converter;
  zolhost::Converter* literal_converter;
  zolhost::Converter* session_converter;
  zolhost::Converter* record_converter;
  uint8_t* scratch;                  // transcoding area of yugppack
  int64_t scratch_capacity;
};

constexpr char kOutputTag[8] = {'Y', 'U', 'G', 'P', 'I', 'O', 'C', 'B'};
// The host's id of Latin-1: the output encoding unless the protocol is "None".
constexpr int32_t kOutputLatin1 = 29;
// The longest number text an append writes whole: an integer takes 11
// characters, a decimal number's text at most 32 bytes.
constexpr int32_t kIntegerCharacters = 11;
constexpr int32_t kNumberText = 32;

// ------------------------------------------------------------------ opening

// Opens the output of a device. `options` is the caller's zero-filled
// record with open mode, record format (`yugprecfm`) and record length
// (`yugpbuffersize`) set; on return it describes the temporary file. On
// success *out is the open block; on any failure *out is null and nothing
// stays allocated, assigned or open. Statuses: 0; kOutOfMemory, also when
// a configured size would make a record or a framed record larger than
// 2 GiB less a byte; kRecordTooSmall when a record leaves no room for the
// framing or for the longest number text, or the protocol's "Length Size"
// is negative; a file routine's status.
int32_t yugpopn(zolhost::DeviceRecord* device, zolhost::FileOpenOptions* options, int32_t record_flag, OutputControlBlock** out);
// The printer's "ADVANCED" "Buffer Size", else the driver class key's, else 0.
int64_t yugpbuffersize(zolhost::DeviceRecord* device);
// The record type for the printer's device type from the class key's
// "Record Type" sub-key (the value named by the device type, else
// "Default"), else 0.
int32_t yugprecfm(zolhost::DeviceRecord* device);
// Reads the protocol key of that name; all settings zero when it is missing.
void InitializeProtocol(zolhost::TaskEnvironment* task, const ProtocolName* name, ProtocolSettings* settings);
// The protocol that the driver class gives for the printer's device type;
// `length` holds the room on entry and the name's length on return (0 and
// the registry's status when none is found).
int32_t yugpdeviceprotocol(zolhost::DeviceRecord* device, char* buffer, int32_t* length);

// ---------------------------------------------------------------- appending

// Appends `length` characters of text, transcoded through `converter` when
// one is given (into the scratch area, which only grows).
void yugppack(OutputControlBlock* block, const void* text, int32_t length, zolhost::Converter* converter);
// Appends the decimal text of an integer.
void yugppki(OutputControlBlock* block, int32_t value);
// Appends a decimal number with `decimals` fraction digits; `width` is the
// characters it is expected to take (callers pass 4 and 2).
void yugppdb(OutputControlBlock* block, double value, int32_t width, int32_t decimals);
// Formats a number into `text` (room for 32 bytes), first rounded as a
// whole to `decimals` digits (number_for_text: 0.999 to two digits is 1):
// sign, integer digits ("0" below 1), ".", the fraction digits ("0" when
// there are none). Returns its length. Values beyond +-999999999999999 are
// written as that bound, a value that is not a number as 0; `decimals` is
// held to 0..9.
int32_t yugpcdb(double value, char* text, int32_t decimals);
// Writes the record being filled when it holds data; the sticky status when
// one is set, else 0 or the write's failure.
int32_t yugpwrt(OutputControlBlock* block);
// Writes binary data as records of their own (see above). Returns the
// sticky status after the writes (0 when all were written).
int32_t yugpbin(OutputControlBlock* block, const void* data, int64_t length);

// Record write and read through a host file handle's routine tables.
int32_t file_write_record(zolhost::HostFile* file, const uint8_t* data, int64_t length, int32_t flag);
int32_t file_read_record(zolhost::HostFile* file, uint8_t** data, int64_t* length, uint8_t* flag);

// ------------------------------------------------------------------ closing

// Closes the output with a copy count (1 when something was drawn, 0 when
// nothing was). The caller writes the last record first (`yugpwrt`); bytes
// still in the record buffer are dropped. A count of 0 discards the temporary file and touches no destination;
// with a "Viewer" the command runs on the temporary file (no shell; the
// file's name in place of "%s"); otherwise the file is copied `count` times
// to the device's output file with the protocol's framing, between the File
// Start and File End records. Always releases the block. Returns the sticky
// status, else the first failure of the close, the viewer, or the copy, else 0.
int32_t yugpcls(OutputControlBlock* block, int32_t count);
// Frames one temporary record and writes it to the destination.
int32_t WriteOutput(OutputControlBlock* block, const uint8_t* record, int64_t length);
// Writes the File End record, issues the close message, closes the
// destination, releases the block. Returns the File End write's failure,
// else the close status.
int32_t CloseOutput(OutputControlBlock* block);
// Frees the record buffer, the translate table, the scratch area, the block.
void FreeControlBlock(OutputControlBlock* block);
// Opens the destination and writes the File Start record; on a failure it
// closes the destination when it was opened. The block stays.
int32_t OpenOutput(OutputControlBlock* block);
// Loads the protocol's translate table of that name (8 characters) into the
// slot; "None    " (any case) empties the slot. The table is read from the
// host's catalog member of type "TRANTAB ".
void LoadTranslateTable(zolhost::TaskEnvironment* task, const char* name, TranslateTable** slot);

}  // namespace zolpdsvg
