// Host object method dispatch through chained method tables.
#include <gtest/gtest.h>

#include <vector>

#include "binding/method_dispatch.h"

namespace {

using namespace zolpdsvg;

// One dispatched call as routine received it, so a test can check what wobmth passed on.
struct Seen {
  void* object;
  void* data;
  int32_t context;
  int32_t a;
  intptr_t b;
  MethodDescriptor* descriptor;
};
// Shared by the tests and not reset by Chain, so each test clears it before its first dispatch.
std::vector<Seen> g_calls;

// The result identifies the entry reached: contexts run from 1 to 4, so entries[0] answers 10 and
// entries[3] answers 40.
int32_t routine(void* object, void* data, int32_t context, int32_t a, intptr_t b, MethodDescriptor* d) {
  g_calls.push_back({object, data, context, a, b, d});
  return context * 10;
}

// A chain of two tables with four buckets each.
struct Chain {
  // The members point at one another, so a copied Chain would still refer to the original's tables
  // and entries.
  MethodDescriptor descriptors[4];
  MethodEntry entries[4];
  MethodEntry* first_buckets[4] = {};
  MethodEntry* second_buckets[4] = {};
  MethodTable first{};
  MethodTable second{};
  // Its address is passed as the object; with a null table argument, the search starts at the
  // table it points to.
  MethodTable* object_word = &first;

  Chain() {
    for (int i = 0; i < 4; ++i) {
      descriptors[i] = {reinterpret_cast<void*>(&routine), nullptr, i + 1};
      // Each entry carries its own address as data, which lets a test tell which entry supplied
      // the call.
      entries[i] = {nullptr, &entries[i], &descriptors[i], 0};
    }
    first.buckets = first_buckets;
    // Four buckets need mask 3: 4748 & 3 is 0, while 6 & 3 and 2 & 3 are both 2.
    first.mask = 3;
    first.next = &second;
    second.buckets = second_buckets;
    second.mask = 3;
    // 4748 is in both tables; 6 and 2 share bucket 2 of the first table.
    entries[0].number = 4748;
    first_buckets[4748 & 3] = &entries[0];
    entries[1].number = 4748;
    second_buckets[4748 & 3] = &entries[1];
    entries[2].number = 2;
    entries[3].number = 6;
    // 6 heads the bucket, so 2 is reached only by following next.
    entries[3].next = &entries[2];
    first_buckets[2] = &entries[3];
  }
};

TEST(MethodDispatch, FirstTableOfTheChainWins) {
  Chain c;
  g_calls.clear();
  EXPECT_EQ(wobmth(&c.object_word, nullptr, 4748, 3, 0x1234), 10);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].object, &c.object_word);
  EXPECT_EQ(g_calls[0].data, &c.entries[0]);
  EXPECT_EQ(g_calls[0].context, 1);
  EXPECT_EQ(g_calls[0].a, 3);
  EXPECT_EQ(g_calls[0].b, 0x1234);
  EXPECT_EQ(g_calls[0].descriptor, &c.descriptors[0]);
}

TEST(MethodDispatch, ExplicitTableStartsThere) {
  Chain c;
  g_calls.clear();
  // Starting at the second table bypasses entries[0], hence 20 instead of 10.
  EXPECT_EQ(wobmth(&c.object_word, &c.second, 4748, 0, 0), 20);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].data, &c.entries[1]);
}

TEST(MethodDispatch, NumbersSharingABucketFindTheirOwnEntries) {
  Chain c;
  g_calls.clear();
  EXPECT_EQ(wobmth(&c.object_word, nullptr, 6, 0, 0), 40);
  EXPECT_EQ(wobmth(&c.object_word, nullptr, 2, 0, 0), 30);
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST(MethodDispatch, MissingMethodCallsNothing) {
  Chain c;
  g_calls.clear();
  // 1 & 3 selects bucket 1, which is null in both tables.
  EXPECT_EQ(wobmth(&c.object_word, nullptr, 1, 0, 0), static_cast<int32_t>(0x80008001u));
  EXPECT_EQ(wobmth(&c.object_word, nullptr, 10, 0, 0), static_cast<int32_t>(0x80008001u));  // bucket 2, other numbers
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(bogus(), 1);
}

}  // namespace
