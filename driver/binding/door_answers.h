// What the door asks of the host and of the device record, for every
// entry the door passes (document/entry_door.h holds the door itself, and
// writer/document_outcome.h its rule): whether the device's host serves the
// calling thread and under which identity (the host's door, `zolserve`,
// services.h, of a host that marks it on its anchor), the module's own
// identity of the calling thread, the device an entry's arguments lead to,
// and the host's note of a refusal on the device record.
//
// The host's answer costs a few loads an entry: the calling thread keeps
// it in its own storage (the door's memos, initial-exec: no call, no
// system routine) and asks again only once the host's count of changes
// moved. Nothing else is kept between calls, and nothing shared is
// written: the module's entries may be called from several threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "binding/host_calls.h"
#include "host/aggregates.h"
#include "host/images.h"

namespace zolpdsvg {

// Whether a host status refuses the call (no host serves the calling
// thread, or the task's host is not the current one).
constexpr bool is_host_refusal(int32_t status) {
  const auto masked = static_cast<int32_t>(static_cast<uint32_t>(status) & zolhost::kStatusMask);
  return masked == zolhost::kOtherThread || masked == zolhost::kNoHost || masked == zolhost::kHostNotCurrent;
}

// The host's refusal of the calling thread now: 0 when it serves it.
inline int32_t host_refusal_now() {
  int32_t information[3] = {0, 0, 0};
  const int32_t status = wztxtyp(0, information);
  return is_host_refusal(status) ? status : 0;
}

// The device record an entry's argument leads to, or null: a handle, the
// record itself, (the opening) the address of a handle, or a holder the
// host or an earlier entry filled: an aggregate's (its device) or an
// image's (the device its begin recorded).
inline zolhost::DeviceRecord* entry_device(zolhost::DeviceHandle* h) { return h != nullptr ? h->device_record : nullptr; }
inline zolhost::DeviceRecord* entry_device(zolhost::DeviceRecord* device) { return device; }
inline zolhost::DeviceRecord* entry_device(zolhost::DeviceHandle** h) { return h != nullptr ? entry_device(*h) : nullptr; }
template <typename T>
zolhost::DeviceRecord* entry_device(T) {
  return nullptr;
}
inline zolhost::DeviceRecord* holder_device(zolhost::AggregateObject* object) {
  return object != nullptr ? object->device : nullptr;
}
inline zolhost::DeviceRecord* holder_device(zolhost::ImageRecord* image) {
  return image != nullptr ? entry_device(image->device) : nullptr;
}
template <typename T>
zolhost::DeviceRecord* holder_device(T) {
  return nullptr;
}

// The device among an entry's arguments, or null: the first a handle or a
// record leads to, else the first of a holder (an image drawn names the
// device it is drawn on by its handle).
template <typename... A>
zolhost::DeviceRecord* device_among(A... args) {
  zolhost::DeviceRecord* device = nullptr;
  ((device = device != nullptr ? device : entry_device(args)), ...);
  ((device = device != nullptr ? device : holder_device(args)), ...);
  return device;
}

// The device record's note word as it stands (0: none): what the host
// noted during an entry, which refusal_noted sorts.
inline int32_t device_note(zolhost::DeviceRecord* device) {
  return device != nullptr ? std::atomic_ref<int32_t>(device->refusal).load(std::memory_order_relaxed) : 0;
}
inline void clear_device_note(zolhost::DeviceRecord* device) {
  if (device != nullptr) std::atomic_ref<int32_t>(device->refusal).store(0, std::memory_order_relaxed);
}
// What the host noted on the device since the entry cleared its note: a
// refusal, or a failure a host routine met on the entry's behalf that its
// answer may not carry (memory, a fault of the host's).
inline int32_t refusal_noted(zolhost::DeviceRecord* device) {
  const int32_t noted = device_note(device);
  return is_host_refusal(noted) || noted == zolhost::kOutOfMemory || noted == zolhost::kHostFault ? noted : 0;
}

// The module's own identity of the calling thread: a serial it takes from
// the module's count of threads the first time it asks, kept in the
// thread's own storage (initial-exec: no call, no system routine), never 0
// and never taken twice in the process. The opening keeps it in the
// document's block: a document is driven by the thread that opened it,
// whatever the host knows of threads (door_answers.cpp).
extern constinit thread_local uint64_t t_thread_serial __attribute__((tls_model("initial-exec")));
[[gnu::cold, gnu::noinline]] uint64_t take_thread_serial();
inline uint64_t this_thread_serial() {
  const uint64_t serial = t_thread_serial;
  return serial != 0 ? serial : take_thread_serial();
}

// The identity the door answers for a host that has no door: the slot of
// `zolserve` empty, or its routine one that answers kNotProvided (a host
// that provides only the platform's services). No host serial is this
// value; the module's own rule then decides alone.
constexpr uint64_t kNoDoor = ~uint64_t{0};

// What the calling thread learned of the door for a task environment:
// the host's answer held while the host's count of changes (its address
// and the count then) stays as it was (ServeAnswer, services.h). The last
// kDoorMemos environments asked for are kept, in the thread's own storage
// (initial-exec: no call, no system routine), so that an entry asks the
// host only when something changed.
struct DoorMemo {
  const zolhost::TaskEnvironment* env;
  uint64_t* changes;  // null: nothing kept
  uint64_t seen;
  uint64_t identity;
};
constexpr int kDoorMemos = 4;
struct DoorMemos {
  DoorMemo memo[kDoorMemos];
  uint32_t next;
};
extern constinit thread_local DoorMemos t_door_memos __attribute__((tls_model("initial-exec")));

// The host's door (zolserve) for `env`, its answer kept for the calling
// thread; kOk and kNoDoor for a host without a door.
[[gnu::cold, gnu::noinline]] int32_t ask_door(zolhost::TaskEnvironment* env, int32_t what, uint64_t* identity);

// Whether the host of `env`'s task is the current host and serves the
// calling thread, and under which identity (`*identity`, 0 when it serves
// another thread, kNoDoor when the host has no door): what the thread kept
// of the host's answer while the host's count of changes has not moved,
// else the host's door.
inline int32_t door_identity(zolhost::TaskEnvironment* env, int32_t what, uint64_t* identity) {
  for (const DoorMemo& m : t_door_memos.memo) {
    if (m.env == env && m.changes != nullptr &&
        std::atomic_ref<uint64_t>(*m.changes).load(std::memory_order_acquire) == m.seen) [[likely]] {
      *identity = m.identity;
      return zolhost::kOk;
    }
  }
  return ask_door(env, what, identity);
}

}  // namespace zolpdsvg
