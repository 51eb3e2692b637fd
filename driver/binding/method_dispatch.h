// Host object method dispatch.
//
// Some host objects are called by method number: the object's first word
// points to a method table, and tables chain to the tables they extend.
#pragma once

#include <cstdint>

#include "host/status.h"

namespace zolpdsvg {

struct MethodDescriptor {
  void* routine;        // 0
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

// The routine a method entry leads to.
using MethodRoutine = int32_t (*)(void* object, void* data, int32_t context, int32_t a, intptr_t b,
                                  MethodDescriptor* descriptor);

// Finds method `number` starting at `table` (null: the object's own table)
// and calls it with (object, entry data, context, a, b, descriptor); the
// first table of the chain that has it wins. kMethodNotFound when none has it.
int32_t wobmth(void* object, MethodTable* table, int32_t number, int32_t a, intptr_t b);

// Returns 1; nothing in the module refers to it.
int32_t bogus();

}  // namespace zolpdsvg
