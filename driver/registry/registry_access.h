// Registry access shared by every reader of the driver's settings.
//
// The module reaches the host's registry only through `yaaopen`, `yaaqval`,
// `yaaclos`, `yaaqkey`, `yaaekey` and `yaaeval`. Every key a routine here
// opens for its own use it closes before it returns, on every path; a key it
// hands to its caller is the caller's to close. No routine here logs: every
// failure is a status returned to the caller.
//
// Names that stand for one key (a printer, a paper, a resolution, a
// protocol, a typeface, an alias found in the registry) never reach another
// key: a name holding a backslash, and a path longer than its room, are
// refused with kRegistryNotFound instead of being opened.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/registry.h"

namespace zolpdsvg {

// A counted text: a 16-bit length and the characters (no terminator unless
// a routine says it adds one).
template <int N>
struct CountedText {
  int16_t length;
  char text[N];
};
using CountedName = CountedText<256>;   // printer, paper and key names
using AliasName = CountedText<263>;     // room for 262 characters and a NUL
using SubcategoryName = CountedText<32>;

// One value asked of `yugpgrg`: the caller fills `name` and `name_length`;
// `buffer` (from the task's pool, the caller's to free) and `length` come
// back, `buffer` null and `length` 0 when the value was not read; `status`
// says why: the registry's answer, or kOutOfMemory when the value is there
// but no buffer could be had for it.
struct RegistryValueRequest {
  const char* name;
  int32_t name_length;
  int32_t type;
  void* buffer;
  int32_t length;
  int32_t status;
};

// The key `name` under `parent` (0: the root), found under `path` + '\' +
// `category` when `path` is not empty, else directly under `parent`; when
// no key has that name, the alias table "CORE\PRINTING\ALIAS" + '\' +
// `category` (+ '\' + `subcategory`) names the key to open.
struct RegistryKeyRequest {
  zolhost::RegistryKey parent;
  CountedName path;
  CountedName name;
  CountedName category;   // "PAPER SIZES", "FONTS", "FREETYPE"
  SubcategoryName subcategory;
};

// One element of `reg_enum` and `reg_read`.
struct RegistryValueEntry {
  int32_t type;
  int32_t name_length;   // the name field's size in, the name's length out
  int32_t value_length;  // 256 in, the value's size out
  char name[255];
  char value[256];
};

// The figures of a key, in the order the host's key query gives them.
struct RegistryKeyInfo {
  int32_t subkey_count;
  int32_t longest_subkey_name;
  int32_t value_count;
  int32_t longest_value_name;
  int32_t longest_value_data;
};

// ------------------------------------------------------------ small helpers

// Joins `count` pieces (text, length, is_name) with '\' into `out` (room
// `capacity`, no terminator) and returns the length, or -1 when a piece
// marked as a name is empty or holds a backslash, or the path would not fit.
struct PathPiece {
  const char* text;
  int32_t length;
  bool is_name;
};
int32_t reg_join(char* out, int32_t capacity, const PathPiece* pieces, int32_t count);
// Opens the joined path under `parent` (0: the root); kRegistryNotFound when
// reg_join refuses it.
int32_t reg_open_path(zolhost::TaskEnvironment* task, zolhost::RegistryKey parent, const PathPiece* pieces, int32_t count,
                      int32_t capacity, zolhost::RegistryKey* key);
// Opens a literal path (a constant of the module) under `parent` (0: the root).
int32_t reg_open_literal(zolhost::TaskEnvironment* task, zolhost::RegistryKey parent, const char* path, zolhost::RegistryKey* key);
// Opens the key of one name under `parent`; refused as reg_join refuses.
int32_t reg_open_name(zolhost::TaskEnvironment* task, zolhost::RegistryKey parent, const char* name, int32_t length, zolhost::RegistryKey* key);
// The length of a literal name or path.
constexpr int32_t reg_length(const char* text) { return static_cast<int32_t>(__builtin_strlen(text)); }
// The typed reads: a value of another type than the one asked for counts
// as absent (its bytes never reach the caller), so it takes the caller's
// default.
//
// Reads an 8-byte integer value into *value; false (and *value left) when
// it cannot be read or is not an integer.
bool reg_integer_value(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, const char* name, int32_t name_length, int64_t* value);
// Reads an 8-byte integer value; `fallback` when it cannot be read or is not
// an integer.
int64_t reg_integer(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, const char* name, int64_t fallback);
// Reads a real value (an integer value is taken as the same number);
// returns false (and leaves *value) when it cannot be read or is a text.
bool reg_real(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, const char* name, double* value);
// Reads a text value into `text` (room `capacity`); the length read, or -1
// when it cannot be read or is not a text (a text of 0 bytes reads as 0).
int32_t reg_text(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, const char* name, int32_t name_length, char* text,
                 int32_t capacity);
// The figures of an open key (sub-keys, longest sub-key name, values, ...)
// and the registry's status; all 0 when the query fails.
int32_t reg_figures(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, RegistryKeyInfo* info);
// Reads a value into `buffer` (room `*length` on entry, the value's size on
// return) and gives the registry's status.
int32_t reg_query(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, const char* name, void* buffer, int32_t* length);

// ------------------------------------------------------------------ readers

// Reads the named values of a printer's key (or of its sub-key when
// `subkey_length` > 0) into buffers allocated from the task's pool. Returns
// the status of the last request alone; judge each request by its own
// `length`. A count <= 0 only tests that the key opens.
int32_t yugpgrg(zolhost::TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryValueRequest* requests,
                int32_t count, const char* subkey, int32_t subkey_length);
// Opens "CORE\PRINTING\PRINTERS" + '\' + printer (+ '\' + sub-key); on 0 the
// key is the caller's. A printer name that cannot be a key there
// (printer_key_name) answers kRegistryNotFound, no key asked for.
int32_t yugporg(zolhost::TaskEnvironment* task, const char* printer, int32_t printer_length, zolhost::RegistryKey* key,
                const char* subkey, int32_t subkey_length);
// Whether a printer name can be one key of "CORE\PRINTING\PRINTERS": not
// empty, without a backslash, and at most kPrinterNameRoom characters.
constexpr int32_t kPrinterNameRoom = 231;
bool printer_key_name(const char* printer, int32_t printer_length);
// The same operation under its second name.
int32_t reg_open(zolhost::TaskEnvironment* task, const char* printer, int32_t printer_length, zolhost::RegistryKey* key,
                 const char* subkey, int32_t subkey_length);
// Opens a named printer's key; an empty name is first replaced (in the
// caller's record) by "CORE\PRINTING" "DEFAULT PRINTER".
int32_t yugpodk(zolhost::TaskEnvironment* task, CountedName* printer, zolhost::RegistryKey* key);
// Opens the key of a request, through the alias table when no key has the
// name (and, for the category "FONTS", through the font engine's key names).
// A status >= 0 means the key is open and the caller's.
int32_t RegKeyOpen(zolhost::TaskEnvironment* task, RegistryKeyRequest* request, zolhost::RegistryKey* key);
// The alias of a request's name alone, into `out` (a NUL follows its text);
// 0 when one was found.
int32_t RegAlias(zolhost::TaskEnvironment* task, RegistryKeyRequest* request, AliasName* out);
// The sample text for average character widths: "CORE\PRINTING\FREETYPE"
// "AvgCharString", else the 6 bytes "(/hAg" and NUL (cut to the room).
// Returns the number of bytes placed.
int32_t RegSampleString(zolhost::TaskEnvironment* task, char* buffer, int32_t capacity);
// Enumerates a printer key's values: with info->value_count <= 0 fills the
// key's figures; otherwise reads at most info->value_count values into
// buffers allocated from the task's pool (the caller's to free).
int32_t yugperg(zolhost::TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryValueRequest* requests,
                RegistryKeyInfo* info, const char* subkey, int32_t subkey_length);
// Reads one value into the request's own buffer (room: its `length`).
int32_t yugpvrg(zolhost::TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryValueRequest* request,
                const char* subkey, int32_t subkey_length);
// Enumerate / read values of a key the caller opened; status of the last.
int32_t reg_enum(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, RegistryValueEntry* entries, int32_t count);
int32_t reg_read(zolhost::TaskEnvironment* task, zolhost::RegistryKey key, RegistryValueEntry* entries, int32_t count);

}  // namespace zolpdsvg
