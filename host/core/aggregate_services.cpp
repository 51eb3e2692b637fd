// Host routines the user aggregates use: reallocation in a pool with copy,
// and the arc-point routine that appends a point to an aggregate.
#include <cstring>
#include <stdexcept>

#include "host/aggregates.h"
#include "zolhost.h"

namespace zolhost {
namespace svc {

// Gives a block of `new_bytes` from `pool` holding the first bytes of
// `old_block` (as many as both sizes allow; the rest zero), releases the old
// block and stores the new one through `new_block`. 0, or out of memory with
// the old block kept and nothing stored. A null old block is a fresh
// allocation. The old block must come from the same pool.
int32_t wmrealc(PoolObject* pool, void* old_block, int64_t old_bytes, void** new_block, int64_t new_bytes,
                int32_t /*flags*/) {
  Pool* owner = Pool::from(pool);
  if (old_block != nullptr && !owner->owns(old_block)) {
    Host::current().note_foreign_release();
    Host::current().add_log("ERROR: wmrealc was given a block that pool " + owner->name() + " did not give");
    throw std::logic_error("zolhost: wmrealc of a block from another pool (" + owner->name() + ")");
  }
  if (old_bytes < 0 || new_bytes < 0) return kOutOfMemory;
  void* fresh = owner->allocate(new_bytes, kAllocZeroed);
  if (fresh == nullptr) return kOutOfMemory;
  if (old_block != nullptr) {
    int64_t keep = old_bytes < new_bytes ? old_bytes : new_bytes;
    const int64_t held = owner->block_size(old_block);
    if (held < keep) keep = held;
    std::memcpy(fresh, old_block, static_cast<size_t>(keep));
    owner->release(old_block);
  }
  *new_block = fresh;
  return kOk;
}

// Appends the arc point (x, y) to the object's point aggregate through the
// point routine of the user-aggregate vector that serves the object, and
// answers its status. An object that names no such vector is logged and
// answered with kNotProvided.
int32_t yugapnt(AggregateObject* object, int32_t x, int32_t y) {
  if (object == nullptr || object->methods == nullptr || object->methods->yuguapnt == nullptr) {
    Host::current().add_log("ERROR: yugapnt: the aggregate object names no aggregate routines");
    return kNotProvided;
  }
  return object->methods->yuguapnt(object, x, y);
}

}  // namespace svc

}  // namespace zolhost
