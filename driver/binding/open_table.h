// Open-addressed tables: what the module's indexes (the resource lists'
// pages, the shared colours by value, the font chain) share.
//
// Each is an array of slots, a power of two long, where a slot is empty or
// holds an entry; an entry sits in its home slot or in the first empty slot
// after it (linear probing, wrapping at the end), so that a search from the
// home slot ends at the first empty slot. An entry goes without a marker:
// the later entries of its run that may move back into the gap do.
#pragma once

#include <cstdint>

namespace zolpdsvg {

// Empties the slot at `gap` of `slots` (`mask` the length minus one):
// every later entry of the run whose home does not lie after the gap (in
// the run's order) moves back into it, and the gap it leaves is closed in
// turn. `empty(slot)` tells an empty slot, `home(slot)` an entry's home;
// the slot finally emptied becomes `Slot{}`.
template <typename Slot, typename Empty, typename Home>
void close_gap(Slot* slots, int64_t mask, int64_t gap, Empty empty, Home home) {
  for (int64_t next = (gap + 1) & mask; !empty(slots[next]); next = (next + 1) & mask) {
    const int64_t at = home(slots[next]);
    const bool stays = gap <= next ? (at > gap && at <= next) : (at > gap || at <= next);
    if (stays) continue;
    slots[gap] = slots[next];
    gap = next;
  }
  slots[gap] = Slot{};
}

// The home slot of a 64-bit key in a table of 2^bits slots (bits 1 to 63):
// the high bits of the key times 2^64 divided by the golden ratio, which
// spreads keys that differ in any bits, runs of consecutive keys too.
inline int64_t home_of_key(uint64_t key, int bits) {
  return static_cast<int64_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace zolpdsvg
