// Open-addressed tables: what the module's indexes (the resource lists'
// pages, the shared colours by value, the font chain) share.
//
// Each is an array of slots, a power of two long (at least 2), where a slot
// is empty or holds an entry; an entry sits in its home slot or in the
// first empty slot after it (linear probing, wrapping at the end), so that
// a search from the home slot ends at the first empty slot. An entry goes
// without a marker: the later entries of its run that may move back into
// the gap do. The slots come from a pool zero-filled, and a zero-filled
// slot is empty.
//
// A table tells its slots apart by a kind, a type with
//   static bool empty(const Slot& slot);    // the slot holds no entry
//   static uint64_t key(const Slot& slot);  // the key an entry is filed by
// and keeps its slots and their count itself; the routines below take
// them and the kind, and hold nothing.
#pragma once

#include <bit>
#include <cstdint>

#include "binding/pool_memory.h"

namespace zolpdsvg {

// The home slot of a 64-bit key in a table of 2^bits slots (bits 1 to 63):
// the high bits of the key times 2^64 divided by the golden ratio, which
// spreads keys that differ in any bits, runs of consecutive keys too.
inline int64_t home_of_key(uint64_t key, int bits) {
  return static_cast<int64_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// The home slot of `key` in `capacity` slots.
inline int64_t home_slot(uint64_t key, int64_t capacity) {
  return home_of_key(key, std::countr_zero(static_cast<uint64_t>(capacity)));
}

// The slot of the first entry of the run from `key`'s home slot that
// `found(entry)` takes, or the empty slot that ends the run. `found` sees
// every entry of the run until it takes one, so that it may also gather
// (and take none).
template <typename Kind, typename Slot, typename Found>
int64_t find_slot(const Slot* slots, int64_t capacity, uint64_t key, Found found) {
  int64_t at = home_slot(key, capacity);
  while (!Kind::empty(slots[at]) && !found(slots[at])) at = (at + 1) & (capacity - 1);
  return at;
}

// Puts `entry` in the first empty slot of its run; the table has room.
template <typename Kind, typename Slot>
void place_entry(Slot* slots, int64_t capacity, const Slot& entry) {
  slots[find_slot<Kind>(slots, capacity, Kind::key(entry), [](const Slot&) { return false; })] = entry;
}

// New slots, `capacity` long, from `pool`, holding every entry of `old`
// (`old_capacity` slots; null and 0 for none), each placed again in the
// order of `old`; `old` goes back to the pool. Null, with `old` as it was,
// when the pool refuses the new slots.
template <typename Kind, typename Slot>
Slot* resized_slots(zolhost::PoolObject* pool, Slot* old, int64_t old_capacity, int64_t capacity) {
  auto* slots = static_cast<Slot*>(
      vmalcp_handler(pool, capacity * static_cast<int64_t>(sizeof(Slot)), zolhost::kAllocZeroed));
  if (slots == nullptr) return nullptr;
  for (int64_t i = 0; i < old_capacity; ++i)
    if (!Kind::empty(old[i])) place_entry<Kind>(slots, capacity, old[i]);
  if (old != nullptr) free_block(pool, old);
  return slots;
}

// Empties the slot at `gap`: every later entry of the run whose home does
// not lie after the gap (in the run's order) moves back into it, and the
// gap it leaves is closed in turn; the slot finally emptied becomes
// `Slot{}`.
template <typename Kind, typename Slot>
void remove_entry(Slot* slots, int64_t capacity, int64_t gap) {
  const int64_t mask = capacity - 1;
  for (int64_t next = (gap + 1) & mask; !Kind::empty(slots[next]); next = (next + 1) & mask) {
    const int64_t at = home_slot(Kind::key(slots[next]), capacity);
    const bool stays = gap <= next ? (at > gap && at <= next) : (at > gap || at <= next);
    if (stays) continue;
    slots[gap] = slots[next];
    gap = next;
  }
  slots[gap] = Slot{};
}

}  // namespace zolpdsvg
