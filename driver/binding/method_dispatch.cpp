// Host object method dispatch.
#include "binding/method_dispatch.h"

namespace zolpdsvg {

using namespace zolhost;

// Passing a table makes the search start there while the call still runs on `object`, so a method
// can reach the one it overrides by passing a later table of the chain.
int32_t wobmth(void* object, MethodTable* table, int32_t number, int32_t a, intptr_t b) {
  if (table == nullptr) table = *static_cast<MethodTable**>(object);
  for (; table != nullptr; table = table->next) {
    // Numbers share buckets: with a mask of 0xF, 0x25 and 0x35 both fall in bucket 5, hence the
    // comparison of the full number.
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
