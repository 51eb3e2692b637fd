// Host objects called by method number, as both sides see them.
//
// The first word of such an object points to its method table. A table
// holds its entries in buckets (the entries of method n are in bucket
// n & mask) and chains to the table it extends; the first table of the
// chain that holds a number answers for it. An entry leads to a descriptor
// whose routine is called with the object, the entry's data, the
// descriptor's context, the caller's two values and the descriptor itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

struct MethodDescriptor {
  void* routine;        // 0: a MethodRoutine
  void* reserved8;      // 8
  int32_t context;      // 16: handed to the routine
};

struct MethodEntry {
  MethodEntry* next;                 // 0: next entry in the bucket
  void* data;                        // 8: handed to the routine
  MethodDescriptor* descriptor;      // 16
  int32_t number;                    // 24
};

struct MethodTable {
  void* reserved0;                   // 0
  MethodTable* next;                 // 8: searched after this one
  MethodEntry** buckets;             // 16: bucket of n is buckets[n & mask]
  uint8_t reserved24[104];
  int32_t mask;                      // 128
};

static_assert(offsetof(MethodTable, next) == 8);
static_assert(offsetof(MethodTable, buckets) == 16);
static_assert(offsetof(MethodTable, mask) == 128);
static_assert(offsetof(MethodEntry, data) == 8);
static_assert(offsetof(MethodEntry, descriptor) == 16);
static_assert(offsetof(MethodEntry, number) == 24);
static_assert(offsetof(MethodDescriptor, context) == 16);

// The routine a method entry leads to.
using MethodRoutine = int32_t (*)(void* object, void* data, int32_t context, int32_t a, intptr_t b,
                                  MethodDescriptor* descriptor);

}  // namespace zolhost
