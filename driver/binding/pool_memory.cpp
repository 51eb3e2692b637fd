// Pool memory handlers and the string-record initialiser.
#include "binding/pool_memory.h"

#include <cstring>

namespace zolpdsvg {

using namespace zolhost;

void* vmalcp_handler(PoolObject* pool, int64_t size, int32_t flags) { return pool->allocate(pool, size, flags); }

void* vmalloc_handler(PoolObject* pool, int64_t size, int32_t flags) { return pool->allocate(pool, size, flags); }

void vmfree_handler(PoolObject* pool, void* block, int32_t a, int32_t b) { pool->release(pool, block, a, b); }

int32_t StringInit(void* object, int32_t a, uint32_t b, void* record) {
  auto* bytes = static_cast<uint8_t*>(record);
  const int32_t zero = 0;
  std::memcpy(bytes + 40, &zero, 4);
  std::memcpy(bytes + 44, &zero, 4);
  std::memcpy(bytes + 48, &zero, 4);
  using Routine = int32_t (*)(void*, void*, int32_t, int32_t, uint32_t);
  Routine routine;
  // The object is untyped here, so its routine pointer is copied out of byte 152 with memcpy
  // instead of through a cast pointer.
  std::memcpy(&routine, static_cast<uint8_t*>(object) + 152, sizeof routine);
  // The object goes first, as the routine's own context, and the record second. The routine's
  // result is dropped, so callers get 0 whatever it reports.
  routine(object, record, a, 0, b);
  return 0;
}

}  // namespace zolpdsvg
