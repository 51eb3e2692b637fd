// The graphics options catalog reader.
#include "binding/options_catalog.h"

#include <cstring>

#include "binding/graphics_blocks.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "host/catalog.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kOptionsLength = sizeof kTokenGraphicsOptions - 1;
constexpr int32_t kCopyFailed = 1016;

PoolObject* general_pool() { return gcb_anchor()->general_pool; }

// Sets the device name field from the host option "DEVICE".
void take_device_option(GraphicsOptions* block) {
  int32_t length = 0;
  const char* device = xoptcgt("DEVICE", &length);
  vzmp(device, wzstlen(device), block->device_name, sizeof block->device_name);
}

// ---- what a private copy takes of the shared block

// A text: a signed 16-bit length and room for `room` characters after it.
// The texts of 256 bytes are the length and 254 characters: each ends
// where the next field begins.
struct TextField {
  uint16_t offset;
  uint16_t room;
};
constexpr TextField kTexts[] = {
    {0x532, 32},   {0x55A, 254},  {0x65C, 254},  {0x75E, 254},  {0x860, 254},  {0x9CA, 254},  {0xACC, 254},
    {0xBE2, 254},  {0xCE4, 254},  {0xDFA, 254},  {0xEFC, 254},  {0xFFE, 254},  {0x110A, 254}, {0x1218, 254},
    {0x131A, 254}, {0x141C, 254}, {0x1520, 254}, {0x1650, 254}, {0x1758, 254},
};

// Bytes a copy leaves zero (first and last byte of each range).
struct ByteRange {
  uint16_t first;
  uint16_t last;
};
constexpr ByteRange kNotCopied[] = {
    {0x078, 0x087},   {0x0B0, 0x0FF},   {0x1B8, 0x1BF}, {0x1F0, 0x20F}, {0x25A, 0x25B}, {0x2D2, 0x2D2},
    {0x2D9, 0x2F1},   {0x2FC, 0x301},   {0x506, 0x507}, {0x96A, 0x96B}, {0x972, 0x973}, {0xBCE, 0xBCF},
    {0xBD4, 0xBD7},   {0x162C, 0x162F}, {0x1858, 0x187B}, {0x187E, 0x187F},
};
constexpr uint16_t kCopyClearedField = 0x264;  // signed 16-bit, 0 in every copy

// The buffers duplicated by their length field when that is positive.
struct SizedBuffer {
  void* GraphicsOptions::*buffer;
  int16_t GraphicsOptions::*length;
};
constexpr SizedBuffer kLengthBuffers[] = {
    {&GraphicsOptions::buffer_980, &GraphicsOptions::length_980},
    {&GraphicsOptions::buffer_990, &GraphicsOptions::length_990},
    {&GraphicsOptions::buffer_9a0, &GraphicsOptions::length_9a0},
    {&GraphicsOptions::buffer_9b0, &GraphicsOptions::length_9b0},
    {&GraphicsOptions::buffer_9c0, &GraphicsOptions::length_9c0},
};
// The buffers duplicated whenever the source has one.
constexpr SizedBuffer kPresentBuffers[] = {
    {&GraphicsOptions::buffer_090, &GraphicsOptions::length_090},
    {&GraphicsOptions::buffer_098, &GraphicsOptions::length_098},
    {&GraphicsOptions::buffer_0a0, &GraphicsOptions::length_0a0},
    {&GraphicsOptions::buffer_0a8, &GraphicsOptions::length_0a8},
};

// A copy of `bytes` bytes of `source` from the general pool into *copy;
// false when the pool has no room.
bool duplicate(const void* source, int64_t bytes, void** copy) {
  if (bytes < 0) bytes = 0;
  *copy = vmalcp_handler(general_pool(), bytes, kAllocZeroed);
  if (*copy == nullptr) return false;
  if (bytes > 0) std::memcpy(*copy, source, static_cast<size_t>(bytes));
  return true;
}

// Copies the values of `source` into the zero-filled `copy` and duplicates
// its owned buffers. False when a buffer could not be duplicated.
bool copy_options(GraphicsOptions* copy, const GraphicsOptions* source) {
  auto* to = reinterpret_cast<uint8_t*>(copy);
  std::memcpy(copy, source, sizeof *copy);
  for (const ByteRange& r : kNotCopied) std::memset(to + r.first, 0, r.last - r.first + 1u);
  for (const TextField& t : kTexts) {
    int16_t length = 0;
    std::memcpy(&length, to + t.offset, sizeof length);
    const int16_t kept = length < 0 ? 0 : (length > t.room ? static_cast<int16_t>(t.room) : length);
    std::memcpy(to + t.offset, &kept, sizeof kept);
    std::memset(to + t.offset + 2 + kept, 0, static_cast<size_t>(t.room - kept));
  }
  const int16_t zero = 0;
  std::memcpy(to + kCopyClearedField, &zero, sizeof zero);
  copy->anchor = nullptr;
  // The copy owns only the buffers duplicated below.
  forget_owned_buffers(copy);
  copy->length_df0 = 0;  // the copy keeps no buffer at 0xDF0, so it has no length either

  for (const SizedBuffer& b : kLengthBuffers) {
    const void* from = source->*(b.buffer);
    if (from != nullptr && source->*(b.length) > 0 && !duplicate(from, source->*(b.length), &(copy->*(b.buffer))))
      return false;
  }
  if (source->text != nullptr && source->text_length != 0) {
    void* text = nullptr;
    if (!duplicate(source->text, int64_t{source->text_length} + 1, &text)) return false;
    copy->text = static_cast<char*>(text);
  }
  if (source->list != nullptr && source->list_count > 0) {
    if (!duplicate(source->list, int64_t{source->list_count} * 8, &copy->list)) {
      xmemmsg(0);
      ggzinit(copy);
      return true;
    }
  }
  for (const SizedBuffer& b : kPresentBuffers) {
    const void* from = source->*(b.buffer);
    if (from != nullptr && !duplicate(from, source->*(b.length), &(copy->*(b.buffer)))) return false;
  }
  return true;
}

}  // namespace

int32_t ggzrd2(void* member, void** buffer, int16_t* size) {
  if (*size <= 0) return 0;
  *buffer = vmalcp_handler(general_pool(), *size, kAllocZeroed);
  if (*buffer == nullptr) {
    xmemmsg(0);
    *size = 0;
    return 0;
  }
  CatalogRecordRequest request{};
  request.buffer = *buffer;
  request.length = *size;  // the room at the buffer: the host reads no more
  if (xlmread(member, static_cast<void*>(&request)) >= 0) return 0;

  if (GraphicsOptions* options = ggzge_t(nullptr, nullptr)) {
    if ((options->page_flags & kResetReadLimit) != 0)
      options->read_limit = 0;
    else if (options->read_limit < kFailedReadLimit)
      options->read_limit = kFailedReadLimit;
  }
  xpmlog(228, 1);
  free_block(general_pool(), *buffer);
  *buffer = nullptr;
  *size = 0;
  return 1;
}

GraphicsOptions* ggzge_t(GsublibRecord* gsublib, ControlBlockAnchor* anchor) {
  if (anchor == nullptr) anchor = default_control_anchor();
  if (anchor == nullptr) return nullptr;
  GraphicsControlRecord* control = find_control_record(anchor);
  if (control == nullptr) return nullptr;
  if (control->options == nullptr) control->options = ggzread(control->picture_data);
  if (gsublib == nullptr) gsublib = ggxget(default_control_anchor());
  if (gsublib == nullptr) return control->options;
  if (gsublib->options == nullptr) gsublib->options = control->options;
  return control->options;
}

GraphicsOptions* ggzread(void* /*unused*/) {
  ControlBlockAnchor* def = default_control_anchor();
  if (def == nullptr) return nullptr;
  GraphicsControlRecord* control = find_control_record(def);
  GraphicsOptions* block = nullptr;
  if (control != nullptr && control->options != nullptr) {
    block = alloc_record<GraphicsOptions>(general_pool());
    if (block == nullptr) {
      xmemmsg(0);
      return nullptr;
    }
  } else {
    ControlBlockAnchor* parent = def->parent;
    if (parent == nullptr) return nullptr;
    int32_t slot = -1;
    ControlBlockAnchor* holder = nullptr;
    if (find_token(parent, kTokenGraphicsOptions, kOptionsLength, &slot, &holder)) {
      block = static_cast<GraphicsOptions*>(slot_record(holder, slot));
      if (block == nullptr) {
        // An empty slot gets an empty block; kept in the slot, its clean-up
        // releases it.
        block = alloc_record<GraphicsOptions>(holder->pool);
        if (block == nullptr) {
          xmemmsg(0);
          return nullptr;
        }
        wtrsset(holder, slot, static_cast<void*>(block));
      }
      block->anchor = holder;
    } else {
      block = create_shared_options(parent);
      if (block == nullptr) return nullptr;
    }
  }
  take_device_option(block);
  return block;
}

GraphicsOptions* localgzcom() {
  auto* copy = alloc_record<GraphicsOptions>(general_pool());
  if (copy == nullptr) {
    xmemmsg(0);
    return nullptr;
  }
  // The source: the cached block, else the named one, else a new shared one,
  // else (an empty slot) a temporary block with the defaults.
  GraphicsOptions* source = nullptr;
  GraphicsOptions* temporary = nullptr;
  ControlBlockAnchor* temporary_anchor = nullptr;
  ControlBlockAnchor* def = default_control_anchor();
  GraphicsControlRecord* control = def != nullptr ? find_control_record(def) : nullptr;
  if (control != nullptr && control->options != nullptr) {
    source = control->options;
  } else if (def != nullptr && def->parent != nullptr) {
    ControlBlockAnchor* holder = def->parent;
    int32_t slot = -1;
    if (find_token(def->parent, kTokenGraphicsOptions, kOptionsLength, &slot, &holder)) {
      source = static_cast<GraphicsOptions*>(slot_record(holder, slot));
      if (source == nullptr) {
        temporary = alloc_record<GraphicsOptions>(holder->pool);
        if (temporary == nullptr) {
          xmemmsg(0);
        } else {
          ggzinit(temporary);
          temporary_anchor = holder;
          source = temporary;
        }
      }
    } else {
      source = create_shared_options(def->parent);
    }
    if (source != nullptr) source->anchor = holder;
  }

  bool copied = true;
  if (source != nullptr)
    copied = copy_options(copy, source);
  else
    ggzinit(copy);
  if (temporary != nullptr) free_block(temporary_anchor->pool, temporary);
  if (!copied) {
    release_owned_buffers(copy, general_pool());
    free_block(general_pool(), copy);
    xexit(kCopyFailed, 0);
    return nullptr;
  }
  static const char kBlankName[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (std::memcmp(copy->device_name, kBlankName, sizeof kBlankName) == 0) take_device_option(copy);
  return copy;
}

}  // namespace zolpdsvg
