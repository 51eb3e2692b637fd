// Pool memory: every block the module uses comes from a host pool.
#pragma once

#include <cstdint>

#include "binding/globals.h"

namespace zolpdsvg {

// Allocates `size` bytes from the pool through the pool object's allocation
// routine; returns its result unchanged (null when the pool cannot supply).
// Flags 0x2006 give a zero-filled block.
void* vmalcp_handler(zolhost::PoolObject* pool, int64_t size, int32_t flags);
// The same call under its second name; nothing in the module uses it.
void* vmalloc_handler(zolhost::PoolObject* pool, int64_t size, int32_t flags);
// Returns a block to the pool it came from; callers always pass 0 and 4.
void vmfree_handler(zolhost::PoolObject* pool, void* block, int32_t a, int32_t b);

// The pool of a task environment (40 bytes into it).
inline zolhost::PoolObject* env_pool(zolhost::TaskEnvironment* env) { return env->pool; }

// Typed zero-filled record from a pool, or null.
template <typename T>
T* alloc_record(zolhost::PoolObject* pool) {
  return static_cast<T*>(vmalcp_handler(pool, sizeof(T), zolhost::kAllocZeroed));
}
inline void free_block(zolhost::PoolObject* pool, void* block) { vmfree_handler(pool, block, 0, 4); }

// The attribute block of a private named pool made through the kernel
// handle (the font engine's, the glyph caches', the font table's).
constexpr uint64_t kPrivatePoolAttributes[3] = {0x8000000000000000ULL, 0, 0};

// The host's string-record initialiser; nothing in the module calls it.
int32_t StringInit(void* object, int32_t a, uint32_t b, void* record);

}  // namespace zolpdsvg
