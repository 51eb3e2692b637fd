// Graphics control blocks and the graphics options block.
#include "binding/graphics_blocks.h"

#include <atomic>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The `sizeof` of a token counts its terminating zero, so one is taken off to give the character
// count that the name lookups are passed.
constexpr int32_t kPlotrLength = sizeof kTokenPlotr - 1;
constexpr int32_t kOptionsLength = sizeof kTokenGraphicsOptions - 1;
constexpr int32_t kGsublibLength = sizeof kTokenQdrGsublib - 1;
// `ggxget` looks up both library names with the single length `kGsublibLength`; were one name
// longer, its lookup would use a wrong length.
static_assert(sizeof kTokenQdrGsublib == sizeof kTokenGcbGsublib);

// ------------------------------------------------------------ the defaults

enum class Put : uint8_t {
  kInt16,   // `count` signed 16-bit values
  kInt32,   // one signed 32-bit value
  kDouble,  // one double
  kByte,    // one byte
  // Bits already set in the byte survive, so the result depends on what was there: 0x4A put on
  // 0x01 gives 0x4B, on 0 gives 0x4A.
  kBits,    // bits ORed into one byte
  kZero,    // `count` zero bytes
  kBlanks,  // `count` blanks
  kText,    // the text's bytes
};

// One row of the table `ggzinit` walks. Numbers of each kind share the `double` field, which holds
// every 32-bit integer exactly. `count` matters only to `kInt16`, `kZero`, `kBlanks` and `kText`;
// the other kinds write a single item whatever it says.
struct OptionDefault {
  // Counted in bytes from the start of the block, not in items.
  uint16_t offset;
  Put put;
  uint8_t count;
  double value;
  // Read only for `kText`, and must then hold at least `count` characters; no terminating zero is
  // stored, so short names are padded with blanks in the literal.
  const char* text;
};

// The host graphics system's own defaults of a new options block.
constexpr OptionDefault kOptionDefaults[] = {
    {0x000, Put::kInt16, 1, 1, nullptr},
    {0x018, Put::kDouble, 1, -1.0, nullptr},
    {0x048, Put::kDouble, 1, -1.0, nullptr},
    {0x050, Put::kDouble, 1, -1.0, nullptr},
    {0x058, Put::kDouble, 1, 0.0625, nullptr},
    {0x060, Put::kDouble, 1, -0.0625, nullptr},
    {0x070, Put::kZero, 8, 0, nullptr},
    {0x0F8, Put::kZero, 8, 0, nullptr},
    {0x108, Put::kBlanks, 72, 0, nullptr},  // the device name field lies in here
    {0x150, Put::kText, 8, 0, "8.00    "},
    {0x159, Put::kByte, 1, 10, nullptr},
    {0x15A, Put::kByte, 1, 1, nullptr},
    {0x15B, Put::kByte, 1, 13, nullptr},
    {0x15C, Put::kByte, 1, 5, nullptr},
    {0x160, Put::kBlanks, 32, 0, nullptr},
    {0x180, Put::kText, 8, 0, "DEFAULT "},
    {0x188, Put::kBlanks, 24, 0, nullptr},
    {0x1A0, Put::kText, 8, 0, "DEFAULT "},
    {0x1A8, Put::kBlanks, 24, 0, nullptr},
    {0x1C0, Put::kText, 8, 0, "LOCAL   "},
    {0x1C8, Put::kText, 8, 0, "ZOLWTR  "},
    {0x1D0, Put::kBlanks, 24, 0, nullptr},
    {0x1E8, Put::kText, 8, 0, "WORK    "},
    {0x210, Put::kInt16, 13, -1, nullptr},
    {0x22A, Put::kInt16, 1, 1200, nullptr},
    {0x238, Put::kInt16, 1, 2, nullptr},
    {0x23A, Put::kInt16, 1, -1, nullptr},
    {0x23C, Put::kInt16, 1, 4, nullptr},
    {0x23E, Put::kInt16, 1, 0, nullptr},
    {0x24E, Put::kInt16, 1, 0, nullptr},
    {0x254, Put::kInt16, 1, 3, nullptr},
    {0x25A, Put::kInt16, 1, 20, nullptr},
    {0x25C, Put::kInt16, 2, 0, nullptr},
    {0x266, Put::kInt16, 2, 3, nullptr},
    {0x26C, Put::kInt16, 2, 0, nullptr},
    {0x270, Put::kInt16, 2, 3, nullptr},
    {0x274, Put::kInt16, 1, 0, nullptr},
    {0x278, Put::kInt16, 1, 0, nullptr},
    {0x27A, Put::kByte, 1, 0, nullptr},
    {0x2CE, Put::kBits, 1, 0x4A, nullptr},
    {0x2D0, Put::kBits, 1, 0x27, nullptr},
    {0x2D1, Put::kBits, 1, 0x88, nullptr},  // page descriptions are copied
    {0x2D3, Put::kBlanks, 4, 0, nullptr},
    {0x2D7, Put::kText, 1, 0, "N"},
    {0x2D8, Put::kText, 1, 0, "G"},
    {0x518, Put::kZero, 16, 0, nullptr},
    {0x554, Put::kInt32, 1, 0, nullptr},
    {0x960, Put::kInt32, 1, 0, nullptr},
    {0x964, Put::kInt16, 3, 0, nullptr},  // 0x966: the transparency switch, off
    {0x96C, Put::kInt32, 1, 0, nullptr},
    {0x9B8, Put::kInt16, 1, 0, nullptr},
    {0xBCC, Put::kInt16, 1, 0, nullptr},
    {0xBD0, Put::kInt32, 1, 0, nullptr},
    {0xDE4, Put::kInt16, 3, 0, nullptr},
    {0x120A, Put::kInt16, 1, 1, nullptr},
    {0x1214, Put::kInt16, 1, 1, nullptr},
    {0x1630, Put::kInt16, 2, 0, nullptr},
    {0x1640, Put::kInt32, 1, 1, nullptr},
};

// The owned buffers in the order the clean-up releases them.
using OwnedField = void* GraphicsOptions::*;
// Releasing and forgetting both walk this list, so a buffer entered here is covered by both.
// `text` is a `char*` and does not fit the member type, so each of them handles it separately.
constexpr OwnedField kOwnedBuffers[] = {
    &GraphicsOptions::list,       &GraphicsOptions::buffer_090, &GraphicsOptions::buffer_098,
    &GraphicsOptions::buffer_0a0, &GraphicsOptions::buffer_0a8, &GraphicsOptions::buffer_980,
    &GraphicsOptions::buffer_990, &GraphicsOptions::buffer_9a0, &GraphicsOptions::buffer_9b0,
    &GraphicsOptions::buffer_df0, &GraphicsOptions::buffer_9c0,
};

// Stores the block in the slot, gives it its defaults and its anchor.
// Returns the slot's record, or null (the block released) when the slot did
// not take it.
GraphicsOptions* fill_options_slot(ControlBlockAnchor* anchor, int32_t slot) {
  // The block must come from the pool of the anchor that holds the slot, because `goptcln` gives
  // it back to `anchor->pool`.
  auto* block = alloc_record<GraphicsOptions>(anchor->pool);
  if (block == nullptr) {
    xmemmsg(0);
    return nullptr;
  }
  wtrsset(anchor, slot, static_cast<void*>(block));
  ggzinit(block);
  block->anchor = anchor;
  // Reading the slot back decides whether the store worked. If the slot holds something else, no
  // clean-up would ever reach this block, so it is released here.
  if (slot_record(anchor, slot) != block) {
    free_block(anchor->pool, block);
    return nullptr;
  }
  return block;
}

// Clears the caches that hold `block`: the control record reached from
// each anchor given, and the substitution library record's options.
void forget_options(const GraphicsOptions* block, ControlBlockAnchor* anchor) {
  // `getgzcom` caches the block in the record reached from whichever anchor it was given, which
  // need not be the one the clean-up runs on. When both anchors lead to the same record, the
  // second pass finds the cache already null and changes nothing.
  ControlBlockAnchor* const from[] = {default_control_anchor(), anchor};
  for (ControlBlockAnchor* a : from) {
    if (a == nullptr) continue;
    GraphicsControlRecord* control = find_control_record(a);
    // The comparison leaves a cache alone when it holds a different block, such as one created
    // since.
    if (control != nullptr && control->options == block) control->options = nullptr;
  }
  GsublibRecord* gsublib = ggxget(nullptr);
  if (gsublib != nullptr && gsublib->options == block) gsublib->options = nullptr;
}

}  // namespace

// The entry is read afresh on each call, so two calls may answer different anchors. Code that
// needs one anchor for several steps keeps the result in a local, as `tie_record` does.
ControlBlockAnchor* default_control_anchor() {
  HostAnchor* host = gcb_anchor();
  if (host == nullptr || host->control_block_anchors == nullptr) return nullptr;
  // An atomic value: the host leads it to the current host's anchor.
  return std::atomic_ref<ControlBlockAnchor*>(host->control_block_anchors[kDefaultControlBlockAnchor])
      .load(std::memory_order_acquire);
}

// A slot number packs two indexes: 0x00020005 means entry 5 of table 2. Only the sign and the null
// pointers are tested, so the number must be one the host gave for this anchor.
void* slot_record(ControlBlockAnchor* anchor, int32_t slot) {
  if (anchor == nullptr || anchor->token_tables == nullptr || slot < 0) return nullptr;
  void** table = anchor->token_tables[slot >> 16];
  return table != nullptr ? table[slot & 0xFFFF] : nullptr;
}

// `*holder` is written only on success. Callers must use it, not the anchor they asked, to read
// the slot, since a slot number has meaning only in the tables of the anchor that owns it.
bool find_token(ControlBlockAnchor* anchor, const char* name, int32_t length, int32_t* slot,
                ControlBlockAnchor** holder) {
  ControlBlockAnchor* owner = nullptr;
  if (anchor == nullptr || xytngl(anchor, 0, name, length, slot, &owner) != 0) return false;
  *holder = owner != nullptr ? owner : anchor;
  return true;
}

GraphicsControlRecord* find_control_record(ControlBlockAnchor* anchor) {
  int32_t slot = -1;
  ControlBlockAnchor* holder = nullptr;
  if (!find_token(anchor, kTokenPlotr, kPlotrLength, &slot, &holder)) return nullptr;
  return static_cast<GraphicsControlRecord*>(slot_record(holder, slot));
}

// The steps depend on each other: the registration gives the handle, the handle makes the slot,
// and the slot gets the name.
GraphicsOptions* create_shared_options(ControlBlockAnchor* parent) {
  int64_t handle = 0;
  if (vir2g(reinterpret_cast<void*>(&goptcln), &handle, parent, static_cast<void*>(pidb_anchor())) != 0)
    return nullptr;
  int32_t slot = -1;
  // Only a negative result counts as failure here, whereas `tie_record` refuses any result but 0.
  if (wtrscrt(parent, &slot, 0, handle) < 0) return nullptr;
  // The name is set before there is a block. If the allocation then fails, the named slot stays
  // empty and a later `getgzcom` finds and fills it instead of making a second one.
  xytnsl(parent, 1, kTokenGraphicsOptions, kOptionsLength, slot, 0);
  return fill_options_slot(parent, slot);
}

// The outputs are written only after the last step succeeds, so on false the caller's anchor and
// slot keep their values.
bool tie_record(CleanupRoutine routine, void* record, ControlBlockAnchor** anchor, int32_t* slot) {
  ControlBlockAnchor* def = default_control_anchor();
  int64_t handle = 0;
  int32_t made = -1;
  if (def == nullptr || vir2g(reinterpret_cast<void*>(routine), &handle, def, nullptr) != 0 ||
      wtrscrt(def, &made, 0, handle) != 0)
    return false;
  // After a refused store the slot is set to null, so that it does not keep a pointer to a record
  // the caller still owns.
  if (wtrsset(def, made, record) != 0) {
    wtrsset(def, made, nullptr);
    return false;
  }
  *anchor = def;
  *slot = made;
  return true;
}

// The record itself is not released; it stays the caller's.
void untie_record(ControlBlockAnchor* anchor, int32_t slot) {
  if (anchor != nullptr) wtrsset(anchor, slot, nullptr);
}

// `pool` must be the one the buffers came from, which need not be the block's own: `goptcln`
// passes `xymheap()` here but frees the block into the anchor's pool. As the pointers end up null,
// a second call releases nothing.
void release_owned_buffers(GraphicsOptions* block, PoolObject* pool) {
  for (OwnedField field : kOwnedBuffers) {
    if (block->*field != nullptr) free_block(pool, block->*field);
    block->*field = nullptr;
  }
  if (block->text != nullptr) free_block(pool, block->text);
  block->text = nullptr;
}

// Needed after a block is copied byte by byte: the copy's pointers are still the source's, and
// releasing them through the copy would free buffers the source uses. The length fields are left
// as they are.
void forget_owned_buffers(GraphicsOptions* block) {
  for (OwnedField field : kOwnedBuffers) block->*field = nullptr;
  block->text = nullptr;
}

GraphicsOptions* getgzcom(int32_t flags) {
  ControlBlockAnchor* anchor = nullptr;
  // The low four flag bits are set whatever the caller asks: 0 becomes 0xF and 0x10 becomes 0x1F.
  if (ggcbini(&anchor, flags | 0xF) != 0) {
    xpslog("%1zCould not initialize PLOTR.");
    return nullptr;
  }
  // The preparation can succeed without handing back an anchor; the default one then stands in.
  if (anchor == nullptr) anchor = default_control_anchor();
  if (anchor == nullptr) return nullptr;
  GraphicsControlRecord* control = find_control_record(anchor);
  if (control == nullptr) return nullptr;
  if (control->options != nullptr) return control->options;

  // The block is looked for on the default anchor's parent even when `ggcbini` gave another
  // anchor, so control records of different anchors come to share one block.
  ControlBlockAnchor* def = default_control_anchor();
  ControlBlockAnchor* parent = def != nullptr ? def->parent : nullptr;
  if (parent == nullptr) return nullptr;
  GraphicsOptions* block = nullptr;
  int32_t slot = -1;
  ControlBlockAnchor* holder = nullptr;
  if (find_token(parent, kTokenGraphicsOptions, kOptionsLength, &slot, &holder)) {
    block = static_cast<GraphicsOptions*>(slot_record(holder, slot));
    // A slot an earlier allocation failure left empty is filled now.
    if (block == nullptr) block = fill_options_slot(holder, slot);
  } else {
    block = create_shared_options(parent);
  }
  if (block == nullptr) return nullptr;
  control->options = block;
  return block;
}

void ggzinit(GraphicsOptions* block) {
  auto* bytes = reinterpret_cast<uint8_t*>(block);
  for (const OptionDefault& d : kOptionDefaults) {
    uint8_t* at = bytes + d.offset;
    switch (d.put) {
      case Put::kInt16:
        // For example, the row at 0x210 writes 13 values of 2 bytes, 26 in all, and so ends at
        // 0x229, just before the row at 0x22A.
        for (int i = 0; i < d.count; ++i) {
          const auto v = static_cast<int16_t>(d.value);
          std::memcpy(at + 2 * i, &v, sizeof v);
        }
        break;
      case Put::kInt32: {
        const auto v = static_cast<int32_t>(d.value);
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case Put::kDouble:
        std::memcpy(at, &d.value, sizeof d.value);
        break;
      case Put::kByte:
        *at = static_cast<uint8_t>(d.value);
        break;
      case Put::kBits:
        *at = static_cast<uint8_t>(*at | static_cast<uint8_t>(d.value));
        break;
      case Put::kZero:
        std::memset(at, 0, d.count);
        break;
      case Put::kBlanks:
        std::memset(at, ' ', d.count);
        break;
      case Put::kText:
        std::memcpy(at, d.text, d.count);
        break;
    }
  }
}

ControlBlockAnchor* goptcln(ControlBlockAnchor* anchor, int32_t slot) {
  if (anchor == nullptr) {
    ControlBlockAnchor* def = default_control_anchor();
    anchor = def != nullptr ? def->parent : nullptr;
  }
  if (anchor == nullptr) return nullptr;
  // The host names the slot it releases; only without one is the name asked,
  // and only a token of this very anchor is taken (another anchor's slot
  // belongs to another registration).
  if (slot < 0) {
    // The lookup is made directly because `find_token` replaces a missing owner by the anchor
    // itself, while here a reported owner is the reason to stop.
    ControlBlockAnchor* owner = nullptr;
    if (xytngl(anchor, 0, kTokenGraphicsOptions, kOptionsLength, &slot, &owner) != 0 || owner != nullptr)
      return anchor;
  }
  auto* block = static_cast<GraphicsOptions*>(slot_record(anchor, slot));
  // An empty slot means there is nothing left to release, so a repeated call for the same slot
  // ends here.
  if (block == nullptr) return anchor;
  // The caches are cleared while the block still exists, so none is left pointing to released
  // memory. The owned buffers go next, because their pointers lie in the block.
  forget_options(block, anchor);
  release_owned_buffers(block, xymheap());
  free_block(anchor->pool, block);
  wtrsset(anchor, slot, nullptr);
  return anchor;
}

GsublibRecord* ggxget(ControlBlockAnchor* anchor) {
  if (anchor == nullptr) anchor = default_control_anchor();
  if (anchor == nullptr) return nullptr;
  int32_t slot = -1;
  ControlBlockAnchor* holder = nullptr;
  if (find_token(anchor, kTokenQdrGsublib, kGsublibLength, &slot, &holder)) {
    // A name whose slot is empty does not end the search; the second name is then tried.
    if (void* record = slot_record(holder, slot)) return static_cast<GsublibRecord*>(record);
  }
  if (!find_token(anchor, kTokenGcbGsublib, kGsublibLength, &slot, &holder)) return nullptr;
  return static_cast<GsublibRecord*>(slot_record(holder, slot));
}

GsublibRecord* document_gsublib(const DeviceRecord* device) {
  if (device != nullptr && device->picture_library != nullptr) return device->picture_library;
  return ggxget(nullptr);
}

}  // namespace zolpdsvg
