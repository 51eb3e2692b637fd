// The colour list: default colours, the six colour entries and release.
#include "document/color_list.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/open_table.h"
#include "binding/pool_memory.h"
#include "binding/resource_list.h"
#include "writer/entry_guard.h"
#include "writer/styles.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr uint16_t kFull = 0xFFFF;
constexpr int32_t kPermanent = -1;
constexpr char kRequestTag[8] = {'R', 'e', 'q', 'u', 'e', 's', 't', ' '};
constexpr char kActualTag[8] = {'A', 'c', 't', 'u', 'a', 'l', ' ', ' '};
constexpr char kValueTag[8] = {'S', 'V', 'G', '_', 'C', 'D', 'E', 'F'};
// Value text: "#RRGGBB;" and the length stored with it (text + 1).
constexpr int32_t kValueCharacters = 8;
constexpr int16_t kValueLength = kValueCharacters + 1;

bool is_kind(const ColorRecord* record, const char (&kind)[8]) { return std::memcmp(record->kind, kind, 8) == 0; }

// The record of a handle that the host may use: null for a handle the list
// does not hold and for a released one held back.
ColorRecord* held_color(SvgDCB* dcb, int64_t handle) {
  auto* record = static_cast<ColorRecord*>(yugprsget(dcb->writer.color_resources, handle));
  return record != nullptr && !is_kind(record, kColorReleased) ? record : nullptr;
}

void set_rgb(uint16_t* rgb, uint16_t red, uint16_t green, uint16_t blue) {
  rgb[0] = red;
  rgb[1] = green;
  rgb[2] = blue;
}

// The value text of these actual values: blanks, then "#RRGGBB;" (the high
// byte of each component, two zero-padded upper-case hexadecimal digits),
// and its value length. The text is made here once for every use of the
// colour, and made by the driver itself: the host's formatter would give
// the same text ("#%02X%02X%02X;") at many times the cost, once per colour.
void form_value(ColorRecord* record) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::memset(record->value_text, ' ', sizeof record->value_text);
  char* text = record->value_text;
  text[0] = '#';
  for (int i = 0; i < 3; ++i) {
    const unsigned high = record->actual[i] >> 8;
    text[1 + 2 * i] = kHexDigits[high >> 4];
    text[2 + 2 * i] = kHexDigits[high & 0xF];
  }
  text[7] = ';';
  record->value_length = kValueLength;
}

void set_tags(ColorRecord* record) {
  std::memcpy(record->request_tag, kRequestTag, 8);
  std::memcpy(record->actual_tag, kActualTag, 8);
  std::memcpy(record->value_tag, kValueTag, 8);
}

bool index_remove(SvgDCB* dcb, const ColorRecord* record);

// Takes the record out of its chain (and out of the shared chain's index);
// the chain's head moves on when the record was the head.
void unlink(SvgDCB* dcb, ColorRecord* record) {
  index_remove(dcb, record);
  if (record->prev != nullptr) record->prev->next = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  if (dcb->colors == record) dcb->colors = record->next;
  if (dcb->unshared_colors == record) dcb->unshared_colors = record->next;
  record->prev = nullptr;
  record->next = nullptr;
}

void push(ColorRecord** head, ColorRecord* record) {
  record->prev = nullptr;
  record->next = *head;
  if (*head != nullptr) (*head)->prev = record;
  *head = record;
}

}  // namespace

// One slot of the shared chain's index: a record of the chain and the
// requested values it is indexed by (`color_key`), so that a search reads
// no record but those of its values. Null when empty. Of the records of
// one set of values, the one nearest the chain's head is the one of the
// highest handle: every colour pushed on the chain takes a handle above
// all others (binding/resource_list.h), and a modified colour keeps its
// place and its handle.
struct ColorIndexSlot {
  ColorRecord* record;
  uint64_t key;
};

namespace {

constexpr int32_t kFirstIndexSlots = 64;
// The shared chain is searched as it stands while it is shorter than this.
constexpr int32_t kIndexedChain = 32;

struct ColorSlots {
  static bool empty(const ColorIndexSlot& slot) { return slot.record == nullptr; }
  static uint64_t key(const ColorIndexSlot& slot) { return slot.key; }
};

uint64_t color_key(const uint16_t* rgb) {
  return static_cast<uint64_t>(rgb[0]) | static_cast<uint64_t>(rgb[1]) << 16 | static_cast<uint64_t>(rgb[2]) << 32;
}

bool same_request(const ColorRecord* record, uint16_t red, uint16_t green, uint16_t blue) {
  return record->requested[0] == red && record->requested[1] == green && record->requested[2] == blue;
}

void release_index(SvgDCB* dcb) {
  ColorIndex* index = &dcb->color_index;
  if (index->slots != nullptr) free_block(env_pool(dcb->writer.env), index->slots);
  index->slots = nullptr;
  index->capacity = 0;
  index->count = 0;
}

// Puts a record in slots that have room for it.
void place(ColorIndex* index, ColorRecord* record, uint64_t key) {
  place_entry<ColorSlots>(index->slots, index->capacity, ColorIndexSlot{record, key});
  ++index->count;
}

// Makes the slots `capacity` long, keeping what they hold. False when the
// pool refuses them: the index is then given up for the document.
bool resize_index(SvgDCB* dcb, int32_t capacity) {
  ColorIndex* index = &dcb->color_index;
  ColorIndexSlot* slots =
      resized_slots<ColorSlots>(env_pool(dcb->writer.env), index->slots, index->capacity, capacity);
  if (slots == nullptr) {
    release_index(dcb);
    index->unusable = 1;
    return false;
  }
  index->slots = slots;
  index->capacity = capacity;
  return true;
}

// Whether the index is there to use, made from the shared chain once the
// chain is long enough to need it.
bool index_ready(SvgDCB* dcb) {
  ColorIndex* index = &dcb->color_index;
  if (index->unusable != 0) return false;
  if (index->capacity > 0) return true;
  int32_t length = 0;
  for (const ColorRecord* r = dcb->colors; r != nullptr; r = r->next) ++length;
  if (length < kIndexedChain) return false;
  int32_t capacity = kFirstIndexSlots;
  while (capacity < 2 * (length + 1)) capacity *= 2;
  if (!resize_index(dcb, capacity)) return false;
  for (ColorRecord* r = dcb->colors; r != nullptr; r = r->next) place(index, r, color_key(r->requested));
  return true;
}

// Adds a record of the shared chain (just pushed, or modified) to an index
// in use.
void index_add(SvgDCB* dcb, ColorRecord* record) {
  ColorIndex* index = &dcb->color_index;
  if (index->capacity == 0) return;
  if (2 * (index->count + 1) > index->capacity && !resize_index(dcb, 2 * index->capacity)) return;
  place(index, record, color_key(record->requested));
}

// Takes a record out of an index in use (its requested values still those
// it was indexed by). Whether the index held it.
bool index_remove(SvgDCB* dcb, const ColorRecord* record) {
  ColorIndex* index = &dcb->color_index;
  if (index->capacity == 0) return false;
  const int64_t at = find_slot<ColorSlots>(index->slots, index->capacity, color_key(record->requested),
                                           [record](const ColorIndexSlot& slot) { return slot.record == record; });
  if (index->slots[at].record == nullptr) return false;
  remove_entry<ColorSlots>(index->slots, index->capacity, at);
  --index->count;
  return true;
}

// The shared colour of these requested values nearest the chain's head,
// or null.
ColorRecord* find_shared(SvgDCB* dcb, uint16_t red, uint16_t green, uint16_t blue) {
  if (!index_ready(dcb)) {
    ColorRecord* found = dcb->colors;
    while (found != nullptr && !same_request(found, red, green, blue)) found = found->next;
    return found;
  }
  const ColorIndex* index = &dcb->color_index;
  const uint16_t rgb[3] = {red, green, blue};
  const uint64_t key = color_key(rgb);
  ColorRecord* found = nullptr;
  find_slot<ColorSlots>(index->slots, index->capacity, key, [&](const ColorIndexSlot& slot) {
    if (slot.key == key && (found == nullptr || slot.record->handle > found->handle)) found = slot.record;
    return false;
  });
  return found;
}

// Deletes an unlinked colour. The newest handle would be given out again
// by the next registration, so that record stays in the list, released,
// until a newer colour exists.
void delete_color(ResourceList* list, ColorRecord* record) {
  if (record->handle == yugprsnewest(list)) {
    std::memcpy(record->kind, kColorReleased, 8);
    record->use_count = 0;
    return;
  }
  yugprsdel(list, record->handle);
}

// After a registration: a released colour that was the newest is no longer
// needed to hold its handle back.
void drop_released(ResourceList* list, int64_t previous_newest) {
  if (previous_newest < 0) return;
  auto* record = static_cast<ColorRecord*>(yugprsget(list, previous_newest));
  if (record != nullptr && is_kind(record, kColorReleased)) yugprsdel(list, previous_newest);
}

// Loads the items into the colour list of an open document.
int32_t load_items(DeviceRecord* device, SvgDCB* dcb, ColorItem* items, int32_t count) {
  ResourceList* list = dcb->writer.color_resources;
  for (int32_t i = 0; i < count; ++i) {
    ColorItem* item = &items[i];
    if (item->list != kColorPrivate) {
      ColorRecord* found = find_shared(dcb, item->red, item->green, item->blue);
      if (found != nullptr) {
        item->handle = found->handle;
        if (found->use_count > 0 && found->use_count < INT32_MAX) ++found->use_count;
        item->changed = kColorAsRequested;
        continue;
      }
    }
    auto* record = alloc_record<ColorRecord>(env_pool(device->env));
    if (record == nullptr) return kOutOfMemory;
    const int64_t previous_newest = yugprsnewest(list);
    const int32_t status = LoadColors(record, item, device->color_device, list);
    if (status != 0) {
      free_block(env_pool(device->env), record);
      return status;
    }
    drop_released(list, previous_newest);
    record->handle = item->handle;
    if (item->list == kColorPrivate) {
      record->use_count = 0;
      push(&dcb->unshared_colors, record);
    } else {
      record->use_count = 1;
      push(&dcb->colors, record);
      index_add(dcb, record);
    }
  }
  return 0;
}

}  // namespace

int32_t InitializeColorList(TaskEnvironment* env, SvgDCB* dcb, int16_t color_device) {
  (void)color_device;  // the defaults' texts are the same on every device
  PoolObject* pool = env_pool(env);
  auto* foreground = alloc_record<ColorRecord>(pool);
  if (foreground == nullptr) return kOutOfMemory;
  auto* background = alloc_record<ColorRecord>(pool);
  if (background == nullptr) {
    free_block(pool, foreground);
    return kOutOfMemory;
  }
  std::memcpy(foreground->kind, kColorForeground, 8);
  std::memcpy(background->kind, kColorBackground, 8);
  for (ColorRecord* record : {foreground, background}) {
    const uint16_t v = record == background ? kFull : 0;
    set_rgb(record->requested, v, v, v);
    set_rgb(record->actual, v, v, v);
    set_tags(record);
    form_value(record);
    record->use_count = kPermanent;
  }
  foreground->next = background;
  background->prev = foreground;

  ResourceList* list = dcb->writer.color_resources;
  int32_t status = yugprsadd(list, background, &background->handle);
  bool background_held = status == 0;
  if (status == 0) status = yugprsadd(list, foreground, &foreground->handle);
  if (status != 0) {
    // Without both defaults the list cannot serve the document: what the
    // list does not own goes back to the pool.
    yprrlog(env, status);
    if (!background_held) free_block(pool, background);
    free_block(pool, foreground);
    dcb->colors = nullptr;
    dcb->unshared_colors = nullptr;
    return status;
  }
  dcb->colors = foreground;
  dcb->unshared_colors = nullptr;
  dcb->writer.pen.foreground = foreground->handle;
  dcb->writer.pen.background = background->handle;
  return 0;
}

int32_t LoadColors(ColorRecord* record, ColorItem* item, int16_t color_device, ResourceList* resources) {
  set_rgb(record->requested, item->red, item->green, item->blue);
  if (color_device != 0) {
    std::memcpy(record->kind, kColorRgb, 8);
    set_rgb(record->actual, item->red, item->green, item->blue);
  } else {
    std::memcpy(record->kind, kColorMonotone, 8);
    const bool white = item->red == kFull && item->green == kFull && item->blue == kFull;
    const uint16_t v = white ? kFull : 0;
    set_rgb(record->actual, v, v, v);
  }
  form_value(record);
  const int32_t status = yugprsadd(resources, record, &item->handle);
  if (status != 0) {
    item->changed = kColorAsRequested;
    return status;
  }
  item->changed = std::memcmp(record->actual, record->requested, sizeof record->actual) != 0 ? kColorShownOtherwise
                                                                                             : kColorAsRequested;
  set_tags(record);
  return 0;
}

void ReleaseColorList(SvgDCB* dcb) {
  if (dcb->writer.color_resources != nullptr) yugprsfree(dcb->writer.color_resources);
  dcb->writer.color_resources = nullptr;
  dcb->colors = nullptr;
  dcb->unshared_colors = nullptr;
  release_index(dcb);
  dcb->color_index = ColorIndex{};
}

// ---------------------------------------------------------------- entries

int32_t yugdlcl(DeviceHandle* h, ColorItem* items, int32_t count) {
  return enter(h, [&](SvgDCB* dcb) { return load_items(h->device_record, dcb, items, count); });
}

int32_t yugdqcl(DeviceHandle* h, int64_t color, uint16_t* rgb) {
  SvgDCB* dcb = dcb_of(h);
  if (dcb == nullptr) return 0;
  const ColorRecord* record = held_color(dcb, color);
  if (record == nullptr) return kUnknownColor;
  set_rgb(rgb, record->actual[0], record->actual[1], record->actual[2]);
  return 0;
}

int32_t yugdrcl(DeviceHandle* h, ColorItem* items, int32_t count) {
  SvgDCB* dcb = dcb_of(h);
  if (dcb == nullptr) return 0;
  SvgWriter* W = &dcb->writer;
  DeviceStatus* status = &h->device_record->status;
  for (int32_t i = 0; i < count; ++i) {
    ColorRecord* record = held_color(dcb, items[i].handle);
    if (record == nullptr || record->use_count < 0) continue;
    if (record->use_count > 0 && --record->use_count > 0) continue;
    const int64_t handle = record->handle;
    unlink(dcb, record);
    delete_color(W->color_resources, record);
    if (handle == status->color) {
      if (W->outcome.stored == 0) {
        svg_color(W, W->pen.foreground);
        status->color = W->pen.foreground;
      }
    } else if (handle == status->background) {
      status->background = W->pen.background;
    }
  }
  return 0;
}

int32_t yugdmcl(DeviceHandle* h, ColorItem* items, int32_t count) {
  SvgDCB* dcb = dcb_of(h);
  if (dcb == nullptr) return 0;
  SvgWriter* W = &dcb->writer;
  bool current_changed = false;
  for (int32_t i = 0; i < count; ++i) {
    ColorItem* item = &items[i];
    ColorRecord* record = held_color(dcb, item->handle);
    if (record == nullptr) {
      item->changed = kColorUnknownHandle;
      continue;
    }
    // A shared colour keeps its place in the chain under its new values.
    const bool indexed = index_remove(dcb, record);
    set_rgb(record->requested, item->red, item->green, item->blue);
    if (indexed) index_add(dcb, record);
    set_rgb(record->actual, item->red, item->green, item->blue);
    form_value(record);
    item->changed = kColorAsRequested;
    if (record->handle == W->pen.color) current_changed = true;
  }
  // The current colour's new text reaches the writer (an element still
  // waiting for its style keeps the old colour).
  if (current_changed && W->outcome.stored == 0) svg_color(W, W->pen.color);
  return 0;
}

int32_t yugdlrg(DeviceHandle* h, RgbValue** array, int32_t* count) {
  *count = 0;
  SvgDCB* dcb = dcb_of(h);
  if (dcb == nullptr || dcb->colors == nullptr) return 0;
  int32_t n = 0;
  for (const ColorRecord* r = dcb->colors; r != nullptr; r = r->next) ++n;
  *count = n;
  auto* values = static_cast<RgbValue*>(
      vmalcp_handler(env_pool(h->device_record->env), static_cast<int64_t>(n) * sizeof(RgbValue), kAllocBuffer));
  if (values == nullptr) return kOutOfMemory;
  *array = values;
  for (const ColorRecord* r = dcb->colors; r != nullptr; r = r->next, ++values) {
    values->red = r->requested[0];
    values->green = r->requested[1];
    values->blue = r->requested[2];
  }
  return 0;
}

int32_t yugdfrg(DeviceHandle* h, RgbValue* array) {
  if (array != nullptr) free_block(env_pool(h->device_record->env), array);
  return 0;
}

}  // namespace zolpdsvg
