// The host's aggregate object: the holder of one user aggregate.
//
// An aggregate is a batch of primitives of one kind (points, lines, boxes or
// arcs) that the host collects through the user-aggregate vector and then
// has drawn in one call. The host owns this small holder record; the driver
// owns the aggregate record the holder points to, with its element array,
// its sub-aggregate markers and its bounding box.
//
// The driver relies on three fields, at the offsets asserted below:
// - `pool` (32): the pool through which the element array is grown with the
//   host's reallocation routine `wmrealc`. It must be the pool of the device
//   record's task environment, because the driver makes and releases the
//   array there.
// - `aggregate` (40): the driver's aggregate record. The driver writes it
//   when it builds an aggregate (and in no other case); every other routine
//   reads it. A null field makes every routine answer the aggregate status.
//   The host never looks inside the record. After the release routine the
//   field still holds the released address; the host does not use the object
//   again.
// - `device` (104): the device record of the device the aggregate belongs
//   to; its task environment (104 bytes into the device record) owns the
//   aggregate's memory.
// The host fills `pool` and `device`. Everything else is the host's.
//
// The substitute host keeps, in the host's own part, the user-aggregate
// vector of the driver that serves the object (`methods`): its arc-point
// routine `yugapnt` appends each point through that vector's point routine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module.h"
#include "records.h"

namespace zolhost {

struct AggregateObject {
  const UserAggregateVector* methods;  // 0: host's own: the driver's aggregate routines
  void* host8[3];                      // 8: host-private
  PoolObject* pool;                    // 32: grows the element array (wmrealc)
  void* aggregate;                     // 40: the driver's aggregate record, or null
  void* host48[7];                     // 48: host-private
  DeviceRecord* device;                // 104: owner of the aggregate's memory (its env)
};
static_assert(offsetof(AggregateObject, pool) == 32);
static_assert(offsetof(AggregateObject, aggregate) == 40);
static_assert(offsetof(AggregateObject, device) == 104);

// A holder for an aggregate of `device`, served by the routines `methods`
// (the user-aggregate vector the driver entry filled), with no aggregate yet.
inline AggregateObject make_aggregate_object(DeviceRecord* device, const UserAggregateVector* methods) {
  AggregateObject object{};
  object.methods = methods;
  object.pool = device->env->pool;
  object.device = device;
  return object;
}

}  // namespace zolhost
