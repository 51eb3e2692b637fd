// The open-addressed tables the module's indexes share: an entry taken out
// with the entries after it moved back, and the slots made anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/open_table.h"
#include "binding/pool_memory.h"
#include "fixtures.h"

namespace zoltest {
namespace {

// An entry: a key and a name, 1 up; 0 is an empty slot.
struct Entry {
  uint64_t key;
  int32_t name;
};
struct Entries {
  static bool empty(const Entry& slot) { return slot.name == 0; }
  static uint64_t key(const Entry& slot) { return slot.key; }
};

constexpr int64_t kSlots = 8;

// Keys, each other, whose homes in kSlots slots are `homes`, in turn.
std::vector<uint64_t> keys_at(const std::vector<int64_t>& homes) {
  std::vector<uint64_t> keys;
  uint64_t next = 1;
  for (const int64_t home : homes) {
    while (zolpdsvg::home_slot(next, kSlots) != home) ++next;
    keys.push_back(next++);
  }
  return keys;
}

// The slot of `entry`, searched from its key's home, or -1 when the
// search ends without it.
int64_t found(const Entry* slots, int64_t capacity, const Entry& entry) {
  const int64_t at = zolpdsvg::find_slot<Entries>(slots, capacity, entry.key,
                                                  [&](const Entry& slot) { return slot.name == entry.name; });
  return Entries::empty(slots[at]) ? -1 : at;
}

// The names in the slots, in order (0 for empty).
std::vector<int32_t> names(const Entry* slots, int64_t capacity) {
  std::vector<int32_t> out;
  for (int64_t i = 0; i < capacity; ++i) out.push_back(slots[i].name);
  return out;
}

struct RemovalCase {
  const char* what;
  std::vector<int64_t> homes;   // of entries 1, 2, ..., placed in that order
  int32_t removed;              // the entry taken out
  std::vector<int32_t> after;   // the slots' names after it
};

const RemovalCase kRemovals[] = {
    {"a lone entry", {3}, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"the first of a run of one home", {2, 2, 2}, 1, {0, 0, 2, 3, 0, 0, 0, 0}},
    {"the last of a run", {1, 1, 1}, 3, {0, 1, 2, 0, 0, 0, 0, 0}},
    {"an entry at its home stays, one past it moves back", {4, 5, 4}, 1, {0, 0, 0, 0, 3, 2, 0, 0}},
    {"a run across the end, the slot before the end", {6, 6, 7, 7}, 2, {4, 0, 0, 0, 0, 0, 1, 3}},
    {"a home past the end stays, one before it moves back", {7, 0, 7}, 1, {2, 0, 0, 0, 0, 0, 0, 3}},
    {"a run that ends at the end, the wrap's next slot empty", {6, 6}, 1, {0, 0, 0, 0, 0, 0, 2, 0}},
};

TEST(OpenTable, TakingAnEntryOutLeavesEveryOtherFoundFromItsHome) {
  for (const RemovalCase& c : kRemovals) {
    SCOPED_TRACE(c.what);
    Entry slots[kSlots] = {};
    const std::vector<uint64_t> keys = keys_at(c.homes);
    std::vector<Entry> entries;
    for (size_t i = 0; i < keys.size(); ++i) {
      entries.push_back(Entry{keys[i], static_cast<int32_t>(i + 1)});
      zolpdsvg::place_entry<Entries>(slots, kSlots, entries.back());
    }
    const int64_t at = found(slots, kSlots, entries[c.removed - 1]);
    ASSERT_GE(at, 0);
    zolpdsvg::remove_entry<Entries>(slots, kSlots, at);
    EXPECT_EQ(names(slots, kSlots), c.after);
    for (const Entry& e : entries) {
      if (e.name == c.removed) {
        EXPECT_EQ(found(slots, kSlots, e), -1) << "the entry taken out";
      } else {
        EXPECT_NE(found(slots, kSlots, e), -1) << "entry " << e.name;
      }
    }
  }
}

class OpenTableSlots : public HostFixture {};

// New slots hold every entry, each found from its home, and the old ones go
// back to the pool; refused, the old slots stay as they were.
TEST_F(OpenTableSlots, NewSlotsHoldEveryEntryAndARefusalKeepsTheOld) {
  zolhost::PoolObject* pool = env()->pool;
  Entry* slots = zolpdsvg::resized_slots<Entries>(pool, static_cast<Entry*>(nullptr), 0, kSlots);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(names(slots, kSlots), std::vector<int32_t>(kSlots, 0)) << "zero-filled: empty";
  const std::vector<uint64_t> keys = keys_at({7, 7, 0, 3, 7});
  std::vector<Entry> entries;
  for (size_t i = 0; i < keys.size(); ++i) {
    entries.push_back(Entry{keys[i], static_cast<int32_t>(i + 1)});
    zolpdsvg::place_entry<Entries>(slots, kSlots, entries.back());
  }
  const std::vector<int32_t> before = names(slots, kSlots);

  host().fail_any_allocation(1);
  EXPECT_EQ(zolpdsvg::resized_slots<Entries>(pool, slots, kSlots, 4 * kSlots), nullptr);
  host().fail_any_allocation(0);
  EXPECT_EQ(names(slots, kSlots), before) << "the old slots as they were";

  Entry* grown = zolpdsvg::resized_slots<Entries>(pool, slots, kSlots, 4 * kSlots);
  ASSERT_NE(grown, nullptr);
  int held = 0;
  for (int64_t i = 0; i < 4 * kSlots; ++i) held += Entries::empty(grown[i]) ? 0 : 1;
  EXPECT_EQ(held, static_cast<int>(entries.size()));
  for (const Entry& e : entries) EXPECT_NE(found(grown, 4 * kSlots, e), -1) << "entry " << e.name;
  zolpdsvg::free_block(pool, grown);
  EXPECT_TRUE(pools_empty()) << "the old slots went back to the pool";
}

}  // namespace
}  // namespace zoltest
