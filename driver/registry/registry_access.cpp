// Registry access: printer keys, the batch reader, aliases, sample text and
// the enumerators.
#include "registry/registry_access.h"

#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "registry/font_alias.h"
#include "registry/key_names.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kAliasRoot[] = "CORE\\PRINTING\\ALIAS";
// This room covers the whole joined path. "CORE\PRINTING\PRINTERS" takes 22 characters and its
// separator 1, which leaves 254 - 22 - 1 = 231 for the printer name. The assertion below stops the
// build if either constant or the root changes alone.
constexpr int32_t kPrinterPathRoom = 254;
static_assert(kPrinterNameRoom == kPrinterPathRoom - reg_length(kPrinters) - 1);
// Bounds the alias table's path, and also the path plus category that RegKeyOpen joins.
constexpr int32_t kAliasPathRoom = 255;
// The closing NUL is one of the six bytes, so RegSampleString copies and counts it like the
// others.
constexpr char kSample[6] = {'(', '/', 'h', 'A', 'g', '\0'};

// The length is compared first because counted texts carry no terminator. The match is exact and
// case-sensitive.
bool is_fonts(const CountedName& category) {
  return category.length == 5 && std::memcmp(category.text, "FONTS", 5) == 0;
}

// Opens the alias table of a request's category (and sub-category).
int32_t open_alias_table(TaskEnvironment* task, const RegistryKeyRequest* request, RegistryKey* table) {
  // Category and sub-category are marked as names, so an empty category or one holding a backslash
  // is refused before the registry is asked.
  const PathPiece pieces[3] = {{kAliasRoot, reg_length(kAliasRoot), false},
                               {request->category.text, request->category.length, true},
                               {request->subcategory.text, request->subcategory.length, true}};
  // An empty sub-category has to be left out of the count, since reg_join refuses an empty name
  // and the whole path would fail.
  const int32_t count = request->subcategory.length > 0 ? 3 : 2;
  return reg_open_path(task, nullptr, pieces, count, kAliasPathRoom, table);
}

// Reads the alias of a request's name from an open alias table into `out`
// (a NUL after its text) and closes the table.
int32_t read_alias(TaskEnvironment* task, RegistryKey table, const RegistryKeyRequest* request, AliasName* out) {
  int32_t type = 0;
  // Only 256 of the 263 bytes in out->text are offered, so a value that fills the room still
  // leaves text[256] for the NUL.
  int32_t length = 256;
  const int32_t status =
      yaaqval(task, table, request->name.text, static_cast<int32_t>(request->name.length), &type, out->text, &length,
              kRegistryValueFlags, 0);
  // The table is closed before the status is looked at, so success and failure both release it.
  // The caller must not use the handle again.
  yaaclos(task, table);
  // On failure out->length is not set, so callers have to go by the status.
  if (status == 0) {
    out->length = static_cast<int16_t>(length);
    out->text[length] = '\0';
  }
  return status;
}

}  // namespace

// ------------------------------------------------------------ small helpers

int32_t reg_join(char* out, int32_t capacity, const PathPiece* pieces, int32_t count) {
  // The sum is kept in 64 bits so that several large 32-bit lengths cannot wrap round and slip
  // under the capacity. For a 22-character root and the name "LP1" it comes to 22 + 1 + 3 = 26.
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const PathPiece& p = pieces[i];
    // A null text is accepted only with length 0; the copy loop below skips such a piece but still
    // places its separator.
    if (p.length < 0 || (p.length > 0 && p.text == nullptr)) return -1;
    if (p.is_name && (p.length == 0 || wzstpos(p.text, p.length, '\\') >= 0)) return -1;
    total += p.length + (i > 0 ? 1 : 0);
  }
  // Nothing is written before this point, so a refused join leaves `out` as it was.
  if (total > capacity) return -1;
  int32_t placed = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) out[placed++] = '\\';
    if (pieces[i].length > 0) std::memcpy(out + placed, pieces[i].text, static_cast<size_t>(pieces[i].length));
    placed += pieces[i].length;
  }
  return placed;
}

int32_t reg_open_path(TaskEnvironment* task, RegistryKey parent, const PathPiece* pieces, int32_t count,
                      int32_t capacity, RegistryKey* key) {
  char path[1024];
  // The capacity is held to the size of the local buffer, so a caller that passes a larger room
  // cannot make the join run past it.
  const int32_t length = reg_join(path, capacity < 1024 ? capacity : 1024, pieces, count);
  // A length of 0, from a single empty piece not marked as a name, is refused along with -1. An
  // empty path is thus not passed to the host.
  if (length <= 0) return kRegistryNotFound;
  return yaaopen(task, parent, static_cast<const char*>(path), length, key);
}

int32_t reg_open_literal(TaskEnvironment* task, RegistryKey parent, const char* path, RegistryKey* key) {
  return yaaopen(task, parent, path, reg_length(path), key);
}

int32_t reg_open_name(TaskEnvironment* task, RegistryKey parent, const char* name, int32_t length, RegistryKey* key) {
  // A lone piece gets no separator, so the 256 here is the longest name accepted. Being marked as
  // a name, it cannot lead to a deeper key.
  const PathPiece piece{name, length, true};
  return reg_open_path(task, parent, &piece, 1, 256, key);
}

bool reg_integer_value(TaskEnvironment* task, RegistryKey key, const char* name, int32_t name_length, int64_t* value) {
  // The value's bytes land in a scratch area first: a value of another type
  // leaves the caller's alone.
  uint8_t bytes[8] = {};
  int32_t type = 0;
  int32_t length = 8;
  if (yaaqval(task, key, name, name_length, &type, bytes, &length, kRegistryValueFlags, 0) != 0) return false;
  if (type != kRegistryInteger) return false;
  std::memcpy(value, bytes, sizeof *value);
  return true;
}

int64_t reg_integer(TaskEnvironment* task, RegistryKey key, const char* name, int64_t fallback) {
  int64_t value = 0;
  return reg_integer_value(task, key, name, reg_length(name), &value) ? value : fallback;
}

bool reg_real(TaskEnvironment* task, RegistryKey key, const char* name, double* value) {
  uint8_t bytes[8] = {};
  int32_t type = 0;
  int32_t length = 8;
  if (yaaqval(task, key, name, reg_length(name), &type, bytes, &length, kRegistryValueFlags, 0) != 0) return false;
  if (type == kRegistryReal) {
    std::memcpy(value, bytes, sizeof *value);
    return true;
  }
  // An integer is converted by value, not by its bits: 3 becomes 3.0. Beyond 2^53 the double may
  // be a rounded neighbour.
  if (type == kRegistryInteger) {
    int64_t integer = 0;
    std::memcpy(&integer, bytes, sizeof integer);
    *value = static_cast<double>(integer);
    return true;
  }
  return false;
}

int32_t reg_text(TaskEnvironment* task, RegistryKey key, const char* name, int32_t name_length, char* text,
                 int32_t capacity) {
  int32_t type = 0;
  int32_t length = capacity;
  // A value of another type is read into no caller's text: asked with no
  // room, the query tells the type alone.
  int32_t probe = 0;
  // The status of this query is ignored on purpose: with no room it may well report a failure, and
  // only the type matters here.
  yaaqval(task, key, name, name_length, &type, nullptr, &probe, kRegistryValueFlags, 0);
  if (type != kRegistryText) return -1;
  if (yaaqval(task, key, name, name_length, &type, text, &length, kRegistryValueFlags, 0) != 0) return -1;
  // The answer is held between 0 and `capacity`, so a caller can use it to index `text`. No
  // terminator is added.
  return length < 0 ? 0 : (length > capacity ? capacity : length);
}

int32_t reg_figures(TaskEnvironment* task, RegistryKey key, RegistryKeyInfo* info) {
  *info = RegistryKeyInfo{};
  const int32_t status = yaaqkey(task, key, &info->subkey_count, &info->longest_subkey_name, &info->value_count,
                                 &info->longest_value_name, &info->longest_value_data, kRegistryEnumFlags, 0);
  // Cleared a second time because the query writes straight into the fields and may have filled
  // some before it failed.
  if (status != 0) *info = RegistryKeyInfo{};
  return status;
}

int32_t reg_query(TaskEnvironment* task, RegistryKey key, const char* name, void* buffer, int32_t* length) {
  // The type is dropped, so the caller gets the bytes whatever their type. The typed readers above
  // are the ones that check it.
  int32_t type = 0;
  return yaaqval(task, key, name, reg_length(name), &type, buffer, length, kRegistryValueFlags, 0);
}

// ------------------------------------------------------------------ readers

int32_t yugporg(TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryKey* key,
                const char* subkey, int32_t subkey_length) {
  // The sub-key is not marked as a name, so it may hold backslashes and reach several levels down.
  // The printer may not.
  const PathPiece pieces[3] = {{kPrinters, reg_length(kPrinters), false},
                               {printer, printer_length, true},
                               {subkey, subkey_length, false}};
  return reg_open_path(task, nullptr, pieces, subkey_length > 0 ? 3 : 2, kPrinterPathRoom, key);
}

bool printer_key_name(const char* printer, int32_t printer_length) {
  // The same pieces and room as yugporg without a sub-key, so both agree: 231 characters make 254
  // and pass, 232 are refused. A sub-key shares that room, so a name accepted here can still be
  // refused together with one.
  const PathPiece pieces[2] = {{kPrinters, reg_length(kPrinters), false}, {printer, printer_length, true}};
  char path[kPrinterPathRoom];
  return reg_join(path, kPrinterPathRoom, pieces, 2) > 0;
}

int32_t reg_open(TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryKey* key,
                 const char* subkey, int32_t subkey_length) {
  return yugporg(task, printer, printer_length, key, subkey, subkey_length);
}

int32_t yugpgrg(TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryValueRequest* requests,
                int32_t count, const char* subkey, int32_t subkey_length) {
  RegistryKey key = nullptr;
  if (count <= 0) {
    const int32_t status = yugporg(task, printer, printer_length, &key, subkey, subkey_length);
    if (status == 0) yaaclos(task, key);
    return status;
  }
  // All requests are reset before the key is opened. If the open fails, each one still holds a
  // null buffer and kRegistryNotFound, and the caller can walk the array as usual.
  for (int32_t i = 0; i < count; ++i) {
    requests[i].buffer = nullptr;
    requests[i].length = 0;
    requests[i].status = kRegistryNotFound;
  }
  int32_t status = yugporg(task, printer, printer_length, &key, subkey, subkey_length);
  if (status != 0) return status;
  PoolObject* pool = env_pool(task);
  for (int32_t i = 0; i < count; ++i) {
    RegistryValueRequest& r = requests[i];
    // The first pass offers no room, so a value with data answers kRegistryBufferTooSmall and
    // leaves its size in r.length. On any other answer the buffer stays null and the loop moves
    // on.
    status = yaaqval(task, key, r.name, r.name_length, &r.type, nullptr, &r.length, kRegistryValueFlags, 0);
    r.status = status;
    if (status != kRegistryBufferTooSmall) continue;
    void* buffer = vmalcp_handler(pool, r.length, kAllocZeroed);
    // Running out of memory ends this request alone; the later ones are still tried, and the
    // returned status may be theirs.
    if (buffer == nullptr) {
      r.length = 0;
      status = r.status = kOutOfMemory;
      continue;
    }
    // r.length goes in as the buffer's room and comes back as the size read.
    status = r.status = yaaqval(task, key, r.name, r.name_length, &r.type, buffer, &r.length, kRegistryValueFlags, 0);
    // The buffer is given back here, so a non-null r.buffer means that the read succeeded.
    if (status != 0) {
      free_block(pool, buffer);
      r.length = 0;
      continue;
    }
    r.buffer = buffer;
  }
  yaaclos(task, key);
  return status;
}

int32_t yugpodk(TaskEnvironment* task, CountedName* printer, RegistryKey* key) {
  RegistryKey parent = nullptr;
  if (printer->length <= 0) {
    printer->length = 0;
    int32_t status = yaaopen(task, nullptr, kPrinting, reg_length(kPrinting), &parent);
    if (status != 0) return status;
    // 15 is the length of "DEFAULT PRINTER". The room of 255 stays inside the record's 256
    // characters.
    const int32_t length = reg_text(task, parent, "DEFAULT PRINTER", 15, printer->text, 255);
    yaaclos(task, parent);
    if (length < 0) return kRegistryNotFound;
    printer->length = static_cast<int16_t>(length);
  }
  int32_t status = yaaopen(task, nullptr, kPrinters, reg_length(kPrinters), &parent);
  if (status != 0) return status;
  // The name is opened relative to the printers key, so reg_open_name's limit of 256 applies here,
  // not kPrinterNameRoom. A default printer stored as an empty text is refused at this step.
  status = reg_open_name(task, parent, printer->text, printer->length, key);
  yaaclos(task, parent);
  return status;
}

int32_t RegKeyOpen(TaskEnvironment* task, RegistryKeyRequest* request, RegistryKey* key) {
  RegistryKey base = request->parent;
  // Records whether `base` was opened here. The caller's request->parent must stay open, so only
  // an own base is closed at the end.
  bool own_base = false;
  int32_t status = 0;
  if (request->path.length > 0) {
    const PathPiece pieces[2] = {{request->path.text, request->path.length, false},
                                 {request->category.text, request->category.length, true}};
    status = reg_open_path(task, request->parent, pieces, 2, kAliasPathRoom, &base);
    if (status != 0) return status;
    own_base = true;
  }
  status = reg_open_name(task, base, request->name.text, request->name.length, key);
  // A key the host could not open for want of memory is not looked for
  // under its alias: the failure is answered.
  if (status < 0 && status != kOutOfMemory) {
    RegistryKey table = nullptr;
    // This status replaces the first one. When the alias table cannot be opened, its failure is
    // what the caller sees, and the font engine's names are not tried.
    status = open_alias_table(task, request, &table);
    if (status == 0) {
      AliasName alias;
      status = read_alias(task, table, request, &alias);
      if (status == 0) {
        // The alias is looked up under the same base, and only once: an alias that names another
        // alias is not followed.
        status = reg_open_name(task, base, alias.text, alias.length, key);
      } else if (is_fonts(request->category)) {
        // Reached only when the table holds no readable alias. An alias whose key does not open is
        // not tried again this way.
        status = yugftalias(task, &request->name, &alias);
        if (status == 0) status = reg_open_name(task, base, alias.text, alias.length, key);
      }
    }
  }
  // The base is closed only now because both alias attempts open keys under it.
  if (own_base) yaaclos(task, base);
  return status;
}

int32_t RegAlias(TaskEnvironment* task, RegistryKeyRequest* request, AliasName* out) {
  RegistryKey table = nullptr;
  int32_t status = open_alias_table(task, request, &table);
  // `out` is untouched on this path, so its length means nothing unless the status is 0.
  if (status != 0) return status;
  status = read_alias(task, table, request, out);
  if (status == 0) return 0;
  if (is_fonts(request->category)) return yugftalias(task, &request->name, out);
  out->length = 0;
  return status;
}

int32_t RegSampleString(TaskEnvironment* task, char* buffer, int32_t capacity) {
  int32_t length = capacity;
  RegistryKey key = nullptr;
  if (yaaopen(task, nullptr, kFreetype, reg_length(kFreetype), &key) == 0) {
    int32_t type = 0;
    const int32_t status =
        yaaqval(task, key, "AvgCharString", reg_length("AvgCharString"), &type, buffer, &length, kRegistryValueFlags, 0);
    yaaclos(task, key);
    if (status == 0) return length;
  }
  // The default sample: as many of its 6 bytes as the length the query left
  // allows (compared without sign), never more than the caller's room.
  uint32_t n = static_cast<uint32_t>(length) < 6u ? static_cast<uint32_t>(length) : 6u;
  // With no key, a capacity of 4 gives "(/hA" and no NUL. A negative capacity, taken without sign,
  // first yields 6 and is cut to 0 here, so nothing is copied.
  if (capacity < static_cast<int32_t>(n)) n = capacity > 0 ? static_cast<uint32_t>(capacity) : 0u;
  std::memcpy(buffer, kSample, n);
  return static_cast<int32_t>(n);
}

int32_t yugperg(TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryValueRequest* requests,
                RegistryKeyInfo* info, const char* subkey, int32_t subkey_length) {
  RegistryKey key = nullptr;
  int32_t status = yugporg(task, printer, printer_length, &key, subkey, subkey_length);
  if (status != 0) return status;
  // The figures go into a local first because info->value_count still holds the caller's room,
  // which is needed after the query.
  RegistryKeyInfo figures{};
  status = yaaqkey(task, key, &figures.subkey_count, &figures.longest_subkey_name, &figures.value_count,
                   &figures.longest_value_name, &figures.longest_value_data, kRegistryEnumFlags, 0);
  if (status != 0) {
    yaaclos(task, key);
    return status;
  }
  if (info->value_count <= 0) {
    *info = figures;
    yaaclos(task, key);
    return 0;
  }
  // The caller's array holds info->value_count requests: never more are read.
  const int32_t count = figures.value_count < info->value_count ? figures.value_count : info->value_count;
  PoolObject* pool = env_pool(task);
  for (int32_t i = 0; i < count; ++i) {
    RegistryValueRequest& r = requests[i];
    // Each request gets room for the key's longest name and longest value, since the size of value
    // i is not known before it is enumerated.
    r.name_length = figures.longest_value_name;
    r.length = figures.longest_value_data;
    auto* name = static_cast<char*>(vmalcp_handler(pool, r.name_length, kAllocZeroed));
    void* buffer = vmalcp_handler(pool, r.length, kAllocZeroed);
    // Name and buffer are kept together or not at all: when one allocation fails, the other is
    // freed and the request is emptied.
    if (name == nullptr || buffer == nullptr) {
      if (name != nullptr) free_block(pool, name);
      if (buffer != nullptr) free_block(pool, buffer);
      r.name = nullptr;
      r.buffer = nullptr;
      r.name_length = 0;
      r.length = 0;
      status = kOutOfMemory;
      continue;
    }
    r.name = name;
    r.buffer = buffer;
    // Both blocks stay with the request even when this call fails, so the caller frees name and
    // buffer alike. r.status is not written here. With 3 values and room for 5, requests[3] and
    // requests[4] are left untouched.
    status = yaaeval(task, key, i, name, &r.name_length, &r.type, buffer, &r.length, kRegistryEnumFlags, 0);
  }
  yaaclos(task, key);
  return status;
}

int32_t yugpvrg(TaskEnvironment* task, const char* printer, int32_t printer_length, RegistryValueRequest* request,
                const char* subkey, int32_t subkey_length) {
  RegistryKey key = nullptr;
  int32_t status = yugporg(task, printer, printer_length, &key, subkey, subkey_length);
  if (status != 0) return status;
  // One query, with the room the caller gave.
  status = yaaqval(task, key, request->name, request->name_length, &request->type, request->buffer, &request->length,
                   kRegistryValueFlags, 0);
  // The request's length now holds what the query left there, so it must be set to the buffer's
  // room again before the request is reused.
  yaaclos(task, key);
  return status;
}

int32_t reg_enum(TaskEnvironment* task, RegistryKey key, RegistryValueEntry* entries, int32_t count) {
  // This test has to come before the memset, where a negative count would turn into a huge size.
  if (count <= 0) return 0;
  std::memset(entries, 0, sizeof(RegistryValueEntry) * static_cast<size_t>(count));
  int32_t status = 0;
  for (int32_t i = 0; i < count; ++i) {
    RegistryValueEntry& e = entries[i];
    // The lengths are room on entry and size on return, so they are set anew for each entry. A
    // name that fills all 255 bytes has no NUL after it.
    e.name_length = sizeof e.name;
    e.value_length = sizeof e.value;
    status = yaaeval(task, key, i, e.name, &e.name_length, &e.type, e.value, &e.value_length, kRegistryEnumFlags, 0);
  }
  return status;
}

int32_t reg_read(TaskEnvironment* task, RegistryKey key, RegistryValueEntry* entries, int32_t count) {
  int32_t status = 0;
  for (int32_t i = 0; i < count; ++i) {
    RegistryValueEntry& e = entries[i];
    // Only the value is cleared, because the name is input here. Entries filled by reg_enum can be
    // passed in as they are to read their values again.
    std::memset(e.value, 0, sizeof e.value);
    e.value_length = sizeof e.value;
    int32_t name_length = e.name_length;
    if (name_length < 0) name_length = 0;
    // The length is held to 0..255 in a local, so a bad one cannot read past e.name, and the
    // entry's own name_length is left as given.
    if (name_length > static_cast<int32_t>(sizeof e.name)) name_length = sizeof e.name;
    status = yaaqval(task, key, e.name, name_length, &e.type, e.value, &e.value_length, kRegistryValueFlags, 0);
  }
  return status;
}

}  // namespace zolpdsvg
