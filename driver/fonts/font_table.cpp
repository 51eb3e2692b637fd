// The printer font table: one row per typeface, style, weight and
// character set the printer offers that passes the host's filter.
#include <cstring>
#include <initializer_list>

#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "fonts/font_resolution.h"
#include "registry/key_names.h"

namespace zolpdsvg {

using namespace zolhost;

// One typeface of a printer or of the font engine, read for one table.
struct FontInfoEntry {
  // Filled by GetFontInfo with at most 255 bytes. Readers go by name_length rather than by a
  // terminator.
  char name[256];
  int32_t name_length;
  int32_t charset_count;
  // This array, like styles and weights, lives in the private pool of one yugpgft call and dies
  // with it, so nothing may keep a pointer into an entry.
  int32_t* charset_ids;
  int32_t style_count;
  int32_t* styles;
  int32_t weight_count;
  int32_t* weights;
  int32_t width;
  int32_t family;
};

int32_t GetFontInfo(TaskEnvironment* task, PoolObject* pool, RegistryKey parent, int32_t count,
                    FontInfoEntry* entries);
int32_t yugpgft(DeviceRecord* device, FontTable** table, const FontDescriptor* filter);
void yugpfft(DeviceRecord* device, FontTable* table);

namespace {

constexpr char kEngineFonts[] = "CORE\\PRINTING\\FREETYPE\\FONTS";

// The private pool of one table's reading, made through the kernel handle.
PoolObject* private_pool() {
  // With no kernel handle the result is null, which yugpgft reports as kOutOfMemory.
  KernelHandle* kernel = kernel_handle();
  return kernel != nullptr ? kernel->create_pool(kernel, kPrivatePoolAttributes, 0, nullptr) : nullptr;
}

// A negative count asks for 0 bytes, the same as an empty list. The count is widened before the
// multiplication by 4, so a large one does not overflow 32 bits.
int32_t* private_array(PoolObject* pool, int32_t count) {
  return static_cast<int32_t*>(pool->named_allocate(pool, static_cast<int64_t>(count > 0 ? count : 0) * 4, 0));
}

// Reads every value of a key as a 4-byte integer into a new array of the
// private pool. 0, kOutOfMemory, or the status of opening or querying it.
int32_t read_values(TaskEnvironment* task, PoolObject* pool, RegistryKey typeface, const char* name,
                    int32_t* count, int32_t** values) {
  RegistryKey key = nullptr;
  int32_t status = yaaopen(task, typeface, name, reg_length(name), &key);
  if (status != 0) return status;
  RegistryKeyInfo figures;
  status = reg_figures(task, key, &figures);
  const int32_t value_count = figures.value_count;
  if (status == 0) {
    int32_t* array = private_array(pool, value_count);
    if (array == nullptr) {
      // The key is open by now, so this early return has to close it too.
      yaaclos(task, key);
      return kOutOfMemory;
    }
    *values = array;
    *count = value_count;
    // The order in which the key lists its values becomes the order of the array, and so the order
    // of the table's rows.
    for (int32_t i = 0; i < value_count; ++i) {
      char value_name[255];
      // The call takes these by address, so they are set afresh for each value. A room of 4 keeps
      // a longer value from running into the next array element.
      int32_t name_length = sizeof value_name;
      int32_t type = 0;
      int32_t room = 4;
      yaaeval(task, key, i, value_name, &name_length, &type, &array[i], &room, kRegistryEnumFlags, 0);
    }
  }
  yaaclos(task, key);
  return status;
}

// The "ID"s of the sub-keys of "CHARACTER SETS" (0 for one that has none).
int32_t read_charsets(TaskEnvironment* task, PoolObject* pool, RegistryKey typeface, FontInfoEntry* entry) {
  RegistryKey sets = nullptr;
  int32_t status = yaaopen(task, typeface, "CHARACTER SETS", 14, &sets);
  if (status != 0) return status;
  RegistryKeyInfo figures;
  status = reg_figures(task, sets, &figures);
  const int32_t count = figures.subkey_count;
  if (status == 0) {
    entry->charset_ids = private_array(pool, count);
    if (entry->charset_ids == nullptr) {
      yaaclos(task, sets);
      return kOutOfMemory;
    }
    // The count is set only once the array exists, so an entry whose allocation failed does not
    // claim identifiers it has no storage for.
    entry->charset_count = count;
    for (int32_t j = 0; j < count; ++j) {
      char name[255];
      int32_t length = sizeof name;
      RegistryKey set = nullptr;
      // A sub-key that cannot be listed or opened is passed over but keeps its place j, so
      // charset_count stays equal to the number of sub-keys.
      if (yaaekey(task, sets, j, name, &length, kRegistryEnumFlags, 0) != 0) continue;
      if (reg_open_name(task, sets, name, length, &set) != 0) continue;
      entry->charset_ids[j] = static_cast<int32_t>(reg_integer(task, set, "ID", 0));
      yaaclos(task, set);
    }
  }
  yaaclos(task, sets);
  return status;
}

// A negative wanted value matches everything, while 0 is an ordinary value to match: passes(-1,
// 700) is true, passes(0, 700) is false.
bool passes(int32_t wanted, int32_t value) { return wanted < 0 || wanted == value; }

// The rows the filter lets through, entry by entry, each style, weight
// and character set in turn (the character set changing fastest); `row`
// is called for each with its place.
template <typename Row>
int64_t walk_rows(const FontInfoEntry* entries, int32_t count, const FontDescriptor* filter, Row row) {
  // Doubles as the row's place and the running total. Two styles, three weights and four character
  // sets with no filter give 24 rows, and s=1, w=2, c=3 lands at 1*12 + 2*4 + 3 = 23.
  int64_t r = 0;
  for (int32_t e = 0; e < count; ++e) {
    const FontInfoEntry& entry = entries[e];
    // Family and width belong to the whole typeface, so a mismatch drops all its rows before the
    // loops start.
    if (!passes(filter->family, entry.family) || !passes(filter->width, entry.width)) continue;
    // The three loops multiply, so an entry with an empty style, weight or character set list
    // yields no row at all.
    for (int32_t s = 0; s < entry.style_count; ++s) {
      if (!passes(filter->style, entry.styles[s])) continue;
      for (int32_t w = 0; w < entry.weight_count; ++w) {
        if (!passes(filter->weight, entry.weights[w])) continue;
        for (int32_t c = 0; c < entry.charset_count; ++c)
          if (passes(filter->charset_id, entry.charset_ids[c])) row(r++, entry, s, w, c);
      }
    }
  }
  return r;
}

}  // namespace

int32_t GetFontInfo(TaskEnvironment* task, PoolObject* pool, RegistryKey parent, int32_t count,
                    FontInfoEntry* entries) {
  // Entry i always belongs to sub-key i. A typeface that is skipped leaves its entry in place, so
  // the caller can walk all count entries without a separate tally.
  for (int32_t i = 0; i < count; ++i) {
    FontInfoEntry* entry = &entries[i];
    // One byte less than the name field holds.
    int32_t length = 255;
    if (yaaekey(task, parent, i, entry->name, &length, kRegistryEnumFlags, 0) != 0) continue;
    // The length that came back is held to 0..255, since it later bounds the reads of entry->name.
    entry->name_length = length < 0 ? 0 : length > 255 ? 255 : length;
    RegistryKey typeface = nullptr;
    if (reg_open_name(task, parent, entry->name, entry->name_length, &typeface) != 0) continue;
    // A typeface whose keys cannot be read contributes what was read before;
    // only a lack of memory fails the table.
    int32_t status = read_values(task, pool, typeface, "WEIGHTS", &entry->weight_count, &entry->weights);
    // Each step runs only if the one before succeeded. Character sets come last, so a failure in
    // weights, styles or attributes leaves charset_count untouched.
    if (status == 0) status = read_values(task, pool, typeface, "STYLES", &entry->style_count, &entry->styles);
    if (status == 0) {
      RegistryKey attributes = nullptr;
      status = yaaopen(task, typeface, "ATTRIBUTES", 10, &attributes);
      if (status == 0) {
        // A missing "Family" or "Width" reads as 0, which a filter can still ask for, as only
        // negative values mean no restriction.
        entry->family = static_cast<int32_t>(reg_integer(task, attributes, "Family", 0));
        entry->width = static_cast<int32_t>(reg_integer(task, attributes, "Width", 0));
        status = read_charsets(task, pool, typeface, entry);
        yaaclos(task, attributes);
      }
    }
    // Closed before the status is looked at, so the return for lack of memory leaves no key open.
    yaaclos(task, typeface);
    if (status == kOutOfMemory) return status;
  }
  return kOk;
}

// Works in two stages: everything is read from the registry into a private pool, then the matching
// rows are counted, allocated in the environment's pool and filled. Every return after the private
// pool is made destroys it. A failure before the table record is allocated leaves *table as the
// caller had it.
int32_t yugpgft(DeviceRecord* device, FontTable** table, const FontDescriptor* filter) {
  TaskEnvironment* task = device->env;
  PoolObject* pool = private_pool();
  if (pool == nullptr) return kOutOfMemory;
  CountedName printer{};
  set_counted_name(&printer, device->device_name, device->device_name_length);
  RegistryKey printer_key = nullptr;
  int32_t status = open_printer_key(task, printer, kPrinterFonts, nullptr, 0, 254, &printer_key);
  if (status != 0) {
    pool->destroy(pool);
    // With an empty printer name the fault lies in the request, so the caller gets kFontRequest
    // instead of the status of the open.
    return printer.length > 0 ? status : kFontRequest;
  }
  // The engine's figures start at zero, so a printer without engine fonts, or an engine key that
  // cannot be opened, simply adds no typefaces.
  RegistryKeyInfo printer_figures, engine_figures{};
  reg_figures(task, printer_key, &printer_figures);
  RegistryKey engine_key = nullptr;
  // The engine's fonts are offered only for capabilities 3, 4 and 5. Failing to open their key is
  // not an error.
  const int32_t capabilities = device->information.capabilities;
  if (capabilities >= 3 && capabilities <= 5 && reg_open_literal(task, nullptr, kEngineFonts, &engine_key) == 0)
    reg_figures(task, engine_key, &engine_figures);
  int32_t printer_count = printer_figures.subkey_count, engine_count = engine_figures.subkey_count;
  const int32_t printer_longest = printer_figures.longest_subkey_name;
  const int32_t engine_longest = engine_figures.longest_subkey_name;
  // Shared by the early returns and the normal path. It closes whichever keys are open and nulls
  // both, so a second call would close nothing.
  auto close_keys = [&]() {
    if (printer_key != nullptr) yaaclos(task, printer_key);
    if (engine_key != nullptr) yaaclos(task, engine_key);
    printer_key = engine_key = nullptr;
  };
  // Negative counts become 0 before they are added, because printer_count is also the offset of
  // the engine's entries.
  if (printer_count < 0) printer_count = 0;
  if (engine_count < 0) engine_count = 0;
  if (printer_count + engine_count < 1) {
    close_keys();
    pool->destroy(pool);
    return kFontRequest;
  }
  const int32_t total = printer_count + engine_count;
  // One array holds both sources, the printer's typefaces first. With 3 printer and 10 engine
  // typefaces the engine's entries are 3 to 12. Nothing here clears it, so the code relies on the
  // pool handing out zeroed memory for the counts of skipped typefaces.
  auto* entries = static_cast<FontInfoEntry*>(
      pool->named_allocate(pool, static_cast<int64_t>(total) * static_cast<int64_t>(sizeof(FontInfoEntry)), 0));
  if (entries == nullptr) {
    close_keys();
    pool->destroy(pool);
    return kOutOfMemory;
  }
  status = GetFontInfo(task, pool, printer_key, printer_count, entries);
  if (status == 0 && engine_count > 0) status = GetFontInfo(task, pool, engine_key, engine_count, entries + printer_count);
  // From here on only the entries in memory are used, so both keys can go whatever the status is.
  close_keys();
  if (status != 0) {
    pool->destroy(pool);
    return status;
  }

  // The table outlives this call, so it comes from the environment's pool, the one yugpfft returns
  // it to.
  PoolObject* host_pool = env_pool(task);
  FontTable* t = alloc_record<FontTable>(host_pool);
  *table = t;
  if (t == nullptr) {
    pool->destroy(pool);
    return kOutOfMemory;
  }
  // Stands in for a null filter, with every field a wildcard. It has to live until both walks are
  // done.
  FontDescriptor any{};
  any.family = any.width = any.style = any.weight = any.charset_id = -1;
  if (filter == nullptr) filter = &any;
  // The first walk only counts, so that each array can be allocated at its exact size.
  const int64_t rows = walk_rows(entries, total, filter, [](int64_t, const FontInfoEntry&, int32_t, int32_t, int32_t) {});
  // Every name gets the same room: the two longest lengths added, plus a terminator. Lengths 20
  // and 31 give 20 + 31 + 1 = 52 bytes, enough for a name from either source.
  const int64_t slot = (printer_longest > 0 ? printer_longest : 0) + (engine_count > 0 ? engine_longest : 0) + 1;
  // A table without rows has no name block: nothing would lead back to it.
  char* names = rows > 0 ? static_cast<char*>(vmalcp_handler(host_pool, rows * slot, kAllocZeroed)) : nullptr;
  // Eight bytes per row for the name pointers, four per row for each integer array below.
  t->names = static_cast<char**>(vmalcp_handler(host_pool, rows * 8, kAllocZeroed));
  t->charset_ids = static_cast<int32_t*>(vmalcp_handler(host_pool, rows * 4, kAllocZeroed));
  t->styles = static_cast<int32_t*>(vmalcp_handler(host_pool, rows * 4, kAllocZeroed));
  t->weights = static_cast<int32_t*>(vmalcp_handler(host_pool, rows * 4, kAllocZeroed));
  t->widths = static_cast<int32_t*>(vmalcp_handler(host_pool, rows * 4, kAllocZeroed));
  // The second walk does not write this array. It is still counted, checked and released with the
  // others.
  t->spare = static_cast<int32_t*>(vmalcp_handler(host_pool, rows * 4, kAllocZeroed));
  t->families = static_cast<int32_t*>(vmalcp_handler(host_pool, rows * 4, kAllocZeroed));
  // All arrays are checked together, after every allocation was tried, so each field holds either
  // a block or null and the cleanup can go through them all.
  if ((rows > 0 && names == nullptr) || t->names == nullptr || t->charset_ids == nullptr || t->styles == nullptr ||
      t->weights == nullptr || t->widths == nullptr || t->spare == nullptr || t->families == nullptr) {
    for (void* block : {static_cast<void*>(t->families), static_cast<void*>(t->spare), static_cast<void*>(t->widths),
                        static_cast<void*>(t->weights), static_cast<void*>(t->styles),
                        static_cast<void*>(t->charset_ids), static_cast<void*>(t->names), static_cast<void*>(names)})
      if (block != nullptr) free_block(host_pool, block);
    // The record goes last because the list above reads its fields, and *table is then nulled so
    // the caller is not left with a freed pointer.
    free_block(host_pool, t);
    *table = nullptr;
    pool->destroy(pool);
    return kOutOfMemory;
  }
  // The same entries and filter as in the counting walk, so r runs from 0 to rows - 1 and stays
  // inside the arrays. Changing the filter between the two walks would break that.
  walk_rows(entries, total, filter, [&](int64_t r, const FontInfoEntry& entry, int32_t s, int32_t w, int32_t c) {
    t->styles[r] = entry.styles[s];
    t->weights[r] = entry.weights[w];
    t->charset_ids[r] = entry.charset_ids[c];
    t->widths[r] = entry.width;
    t->families[r] = entry.family;
    // Row r's name starts at r * slot: with a slot of 52, row 2 begins at byte 104.
    char* name = names + r * slot;
    // The copy ends at the name's length, at a zero byte or at slot - 1, whichever comes first.
    // The last byte of the slot is left alone, and the zeroed allocation supplies the terminator.
    int64_t n = 0;
    while (n < entry.name_length && n < slot - 1 && entry.name[n] != '\0') ++n;
    std::memcpy(name, entry.name, static_cast<size_t>(n));
    // Row 0's pointer is also the start of the whole name block, and yugpfft frees the block
    // through it.
    t->names[r] = name;
  });
  const auto count = static_cast<int32_t>(rows);
  // The arrays are parallel, so every count is the number of rows.
  t->charset_count = t->weight_count = t->width_count = t->style_count = count;
  t->name_count = t->spare_count = t->family_count = count;
  // Names and numbers were copied, so the table keeps no pointer into this pool.
  pool->destroy(pool);
  return kOk;
}

void yugpfft(DeviceRecord* device, FontTable* table) {
  if (table == nullptr) return;
  PoolObject* pool = env_pool(device->env);
  // All names share one block, so only names[0] is freed. This must come before the loop, which
  // releases the array that pointer is read from.
  if (table->names != nullptr && table->name_count > 0 && table->names[0] != nullptr) free_block(pool, table->names[0]);
  for (void* block : {static_cast<void*>(table->names), static_cast<void*>(table->charset_ids),
                      static_cast<void*>(table->styles), static_cast<void*>(table->weights),
                      static_cast<void*>(table->widths), static_cast<void*>(table->spare),
                      static_cast<void*>(table->families)})
    if (block != nullptr) free_block(pool, block);
  free_block(pool, table);
}

// ---------------------------------------------------------- device entries

int32_t yugdgft(DeviceHandle* h, FontTable** table, FontDescriptor* filter) {
  return yugpgft(h->device_record, table, filter);
}

// The table goes back to the pool of this handle's environment, so the handle must belong to the
// environment that built the table.
int32_t yugdfft(DeviceHandle* h, FontTable* table) {
  yugpfft(h->device_record, table);
  return kOk;
}

}  // namespace zolpdsvg
