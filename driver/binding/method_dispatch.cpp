// Host object method dispatch.
#include "binding/method_dispatch.h"

#include <cstddef>

namespace zolpdsvg {

static_assert(offsetof(MethodTable, next) == 8);
static_assert(offsetof(MethodTable, buckets) == 16);
static_assert(offsetof(MethodTable, mask) == 128);
static_assert(offsetof(MethodEntry, data) == 8);
static_assert(offsetof(MethodEntry, descriptor) == 16);
static_assert(offsetof(MethodEntry, number) == 24);
static_assert(offsetof(MethodDescriptor, context) == 16);

int32_t wobmth(void* object, MethodTable* table, int32_t number, int32_t a, intptr_t b) {
  if (table == nullptr) table = *static_cast<MethodTable**>(object);
  for (; table != nullptr; table = table->next) {
    for (MethodEntry* entry = table->buckets[number & table->mask]; entry != nullptr; entry = entry->next) {
      if (entry->number != number) continue;
      MethodDescriptor* descriptor = entry->descriptor;
      auto routine = reinterpret_cast<MethodRoutine>(descriptor->routine);
      return routine(object, entry->data, descriptor->context, a, b, descriptor);
    }
  }
  return zolhost::kMethodNotFound;
}

int32_t bogus() { return 1; }

}  // namespace zolpdsvg
