// The font chain's index (font_index.h): a record's keys, the table, its
// growth and the search.
#include "fonts/font_index.h"

#include <cstring>

#include "binding/open_table.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_record.h"
#include "fonts/font_resolution.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kFirstSlots = 64;
constexpr int32_t kMostSlots = 1 << 30;
// A record's keys: three names, a face name and a family at two sizes,
// and its address.
constexpr int32_t kMostKeys = 11;

// What a key is made of: a name, a face name, a family or an address.
constexpr uint8_t kByName = 'n';
constexpr uint8_t kByFace = 'f';
constexpr uint8_t kByFamily = 'm';
constexpr uint8_t kByAddress = 'a';

uint64_t mix(uint64_t hash, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// The key of one way to be found: what (`kind`, `data`), in which
// character set, with which reuse bit, at which size. The bytes go through
// FNV-1a and then a finaliser that spreads every bit over the word.
uint64_t key_of(uint8_t kind, const void* data, size_t length, int32_t charset, bool reuse, int32_t size) {
  uint64_t hash = mix(14695981039346656037ull, &kind, 1);
  hash = mix(hash, data, length);
  const int32_t tail[3] = {charset, reuse ? 1 : 0, size};
  hash = mix(hash, tail, sizeof tail);
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return hash;
}

uint64_t address_key(const SvgFontRecord* record) { return key_of(kByAddress, &record, sizeof record, 0, false, 0); }

bool reuse_bit(const FontDescriptor& d) { return (d.attributes & kFontAttribute08) != 0; }

// Every key a record is filed under, each once: the ways a request may
// match it (font_index.h) and its address. Their count.
int32_t record_keys(const SvgFontRecord* r, uint64_t* keys) {
  struct Way {
    uint8_t kind;
    const void* data;
    size_t length;
  };
  Way ways[5];
  int32_t n_ways = 0;
  char stored[kNameArea];
  const int32_t m = normalised_typeface(r->request.typeface_name, stored);
  if (m > 0) ways[n_ways++] = Way{kByName, stored, static_cast<size_t>(m)};
  const char* typeface = r->actual.typeface_name;
  if (wzstlen(typeface) > 0) ways[n_ways++] = Way{kByName, typeface, static_cast<size_t>(wzstlen(typeface))};
  const char* tail = after_engine_tag(typeface);
  if (wzstlen(tail) > 0) ways[n_ways++] = Way{kByName, tail, static_cast<size_t>(wzstlen(tail))};
  if (r->actual.face_name != nullptr)
    ways[n_ways++] = Way{kByFace, r->actual.face_name, std::strlen(r->actual.face_name)};
  if (r->request.typeface_name == nullptr && r->request.face_name == nullptr && r->actual.family > 0)
    ways[n_ways++] = Way{kByFamily, &r->actual.family, sizeof r->actual.family};

  const int32_t charset = r->request.charset_id;
  const bool reuse = reuse_bit(r->request);
  const int32_t sizes[2] = {r->request.size, r->actual.size};
  int32_t count = 0;
  auto take = [&](uint64_t key) {
    for (int32_t i = 0; i < count; ++i)
      if (keys[i] == key) return;
    keys[count++] = key;
  };
  for (int32_t w = 0; w < n_ways; ++w)
    for (int32_t size : sizes) take(key_of(ways[w].kind, ways[w].data, ways[w].length, charset, reuse, size));
  take(address_key(r));
  return count;
}

struct FontSlots {
  static bool empty(const FontIndexSlot& slot) { return slot.record == nullptr; }
  static uint64_t key(const FontIndexSlot& slot) { return slot.key; }
};

void place(FontIndex* index, const FontIndexSlot& entry) {
  place_entry<FontSlots>(index->slots, index->capacity, entry);
  ++index->count;
}

void give_up(FontIndex* index) {
  font_index_release(index);
  index->unusable = 1;
}

// Makes the slots `capacity` long, keeping what they hold. False when the
// pool refuses them: the index is then given up for the document.
bool resize(FontIndex* index, int32_t capacity) {
  FontIndexSlot* slots = resized_slots<FontSlots>(index->pool, index->slots, index->capacity, capacity);
  if (slots == nullptr) {
    give_up(index);
    return false;
  }
  index->slots = slots;
  index->capacity = capacity;
  return true;
}

// The slot of the entry (key, record), or the empty slot that ends its
// search.
int64_t slot_of(const FontIndex* index, uint64_t key, const SvgFontRecord* record) {
  return find_slot<FontSlots>(index->slots, index->capacity, key, [key, record](const FontIndexSlot& slot) {
    return slot.record == record && slot.key == key;
  });
}

// Files a record under its keys with its place; false when the index had
// to be given up.
bool file(FontIndex* index, SvgFontRecord* record, int64_t order) {
  uint64_t keys[kMostKeys];
  const int32_t n = record_keys(record, keys);
  int32_t capacity = index->capacity;
  while (2 * (index->count + n) > capacity) {
    if (capacity >= kMostSlots) {
      give_up(index);
      return false;
    }
    capacity *= 2;
  }
  if (capacity != index->capacity && !resize(index, capacity)) return false;
  for (int32_t i = 0; i < n; ++i) place(index, FontIndexSlot{keys[i], record, order});
  return true;
}

// Takes the entry (key, record) out, when the index holds it.
void unfile(FontIndex* index, uint64_t key, const SvgFontRecord* record) {
  const int64_t at = slot_of(index, key, record);
  if (index->slots[at].record == nullptr) return;
  remove_entry<FontSlots>(index->slots, index->capacity, at);
  --index->count;
}

}  // namespace

int32_t normalised_typeface(const char* name, char* out) {
  if (name == nullptr) return 0;
  int32_t n = StripBlanks(name, -1, out);
  if (n > 5 && name[0] == '<' && out[5] != ' ') {
    if (n + 1 > kNameArea) return -1;
    std::memmove(out + 6, out + 5, static_cast<size_t>(n - 5));
    out[5] = ' ';
    ++n;
  }
  return n;
}

const char* after_engine_tag(const char* name) {
  if (name == nullptr || name[0] != '<') return nullptr;
  const char* close = std::strchr(name, '>');
  if (close == nullptr) return nullptr;
  ++close;
  while (*close == ' ') ++close;
  return close;
}

bool font_index_ready(FontIndex* index, SvgFontRecord* first) {
  if (index->unusable != 0) return false;
  if (index->capacity > 0) return true;
  int32_t length = 0;
  for (const SvgFontRecord* r = first; r != nullptr; r = r->next) ++length;
  if (length < kIndexedFonts) return false;
  index->pool = env_pool(first->env);
  index->count = 0;
  index->order = 0;
  if (!resize(index, kFirstSlots)) return false;
  for (SvgFontRecord* r = first; r != nullptr; r = r->next) {
    if (!file(index, r, ++index->order)) return false;
    index->last = r;
  }
  return true;
}

void font_index_add(FontIndex* index, SvgFontRecord* record) {
  if (index->capacity > 0) file(index, record, ++index->order);
}

void font_index_unlink(FontIndex* index, SvgFontRecord* record) {
  if (index->capacity > 0) {
    uint64_t keys[kMostKeys];
    const int32_t n = record_keys(record, keys);
    for (int32_t i = 0; i < n; ++i) unfile(index, keys[i], record);
    if (index->last == record) index->last = record->prev;
  }
  if (record->prev != nullptr) record->prev->next = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  record->prev = record->next = nullptr;
}

bool font_index_holds(const FontIndex* index, const SvgFontRecord* record) {
  if (index->capacity == 0) return false;
  return index->slots[slot_of(index, address_key(record), record)].record != nullptr;
}

SvgFontRecord* font_index_find(const FontIndex* index, const FontDescriptor* request, const char* name, int32_t n,
                               FontRecordTest test) {
  const int32_t charset = request->charset_id;
  const bool reuse = reuse_bit(*request);
  const int32_t size = request->size;
  uint64_t keys[3];
  int32_t count = 0;
  if (n > 0) keys[count++] = key_of(kByName, name, static_cast<size_t>(n), charset, reuse, size);
  if (request->face_name != nullptr)
    keys[count++] = key_of(kByFace, request->face_name, std::strlen(request->face_name), charset, reuse, size);
  if (request->family > 0) keys[count++] = key_of(kByFamily, &request->family, sizeof request->family, charset, reuse, size);
  SvgFontRecord* found = nullptr;
  int64_t nearest = 0;
  for (int32_t k = 0; k < count; ++k) {
    const uint64_t key = keys[k];
    find_slot<FontSlots>(index->slots, index->capacity, key, [&](const FontIndexSlot& slot) {
      if (slot.key == key && (found == nullptr || slot.order < nearest) && test(slot.record, request, name, n)) {
        found = slot.record;
        nearest = slot.order;
      }
      return false;
    });
  }
  return found;
}

void font_index_release(FontIndex* index) {
  if (index->slots != nullptr) free_block(index->pool, index->slots);
  index->slots = nullptr;
  index->capacity = 0;
  index->count = 0;
  index->last = nullptr;
}

}  // namespace zolpdsvg
