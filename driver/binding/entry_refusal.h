// The door every entry passes, and the host refusal an entry meets, both
// answered by name.
//
// Every entry of the module's two vectors but two (the device information
// and the device status, which answer an address in the device record and
// change nothing) runs as `Refusing<entry>::call`; so does the bounding
// box, which answers null when it is refused. The three slots the host
// fills with its own routines are the host's.
//
// The door. Before the entry does anything, the call is checked against
// the device its arguments lead to (below; an entry that leads to none,
// the no-operation or an image not yet begun, passes): the host is asked,
// through its routine `zolserve` (a stored thread identity compared, no
// system call), whether the host of the device's task is the current host
// and serves the calling thread, and under which identity (the serial it
// took when it was made or handed to the thread). The calling thread keeps
// the answer in its own storage (host_serving) and asks again only once
// the host's count of changes moved, so that the door costs a few loads an
// entry. A refused call answers the refusal and changes nothing:
// - from a thread the device's host does not serve: kOtherThread (kNoHost
//   when no host is left), and nothing of the device's document is read;
//   the document goes on for its own thread, as if the call had not been;
// - from the thread the device's host serves, when that host is not the
//   current one (another thread's host made since: kOtherThread; a newer
//   host of the same thread: kHostNotCurrent; no host: kNoHost), or when
//   the host serves this thread under another identity than at the
//   document's opening (it was handed to another thread and back:
//   kOtherThread): the document, if one is open, keeps the refusal as its
//   kept failure (writer/svg_dcb.h, keep_failure), so that it is refused
//   to its end and delivers nothing; a device without a document answers
//   the refusal alone.
// Once the document holds a kept failure, every entry for the device
// answers it and does nothing, but the end of the document, which runs
// whenever the host serves the thread again (or is a newer host of the
// same thread) and then delivers nothing, answers the kept failure and
// releases the document. The end refused while the host serves no one on
// its thread changes nothing: the document stays open for a later end (or
// for the host's end of an abandoned document). The releases of memory
// the program holds (Door::kRelease) run on a document that holds a
// failure, on the thread the host serves it on.
//
// A host without the door (no door's mark on its anchor, the slot empty,
// or a routine there that answers kNotProvided): the door's answer is
// kNoDoor, and the module's own rule decides alone: an entry on a document
// another thread opened (the thread identity its opening kept,
// this_thread_serial) answers kOtherThread and reads nothing else of it;
// every other call passes.
//
// A failure for want of a resource (status.h, is_resource_failure: memory,
// a file, the image writer, the font engine) that an entry answers is its
// document's kept failure; any other failure an entry answers refused that
// call alone.
//
// The refusal met inside. A host that stops serving the calling thread
// while an entry runs (another thread's host made then) refuses the
// entry's host calls: a routine that answers a status answers kOtherThread
// or kNoHost, but a pool answers a null block and the font engine's memory
// fails, which the module turns into statuses of its own (kOutOfMemory,
// kFontEngine, or a setting not found). A refusal may begin anywhere in an
// entry, and may even end before it does (the newer host gone again):
// - once past the door, the entry clears the `refusal` of its device's
//   record, where the host notes a refusal of the thread that drives the
//   device (records.h);
// - a refusal the host noted there during the entry (or, for an entry that
//   failed with a status that is not itself a refusal, nor no document or
//   a document open already, the host's refusal of the calling thread now,
//   asked once, through a character-type query that changes nothing) is
//   what the entry answers, what replaces the document's failure status
//   where the entry stored a derived one, and the document's kept failure:
//   something of the entry may be missing, so the document is refused to
//   its end, whatever the entry answered;
// - an entry that answers a refusal a host routine gave it keeps it the
//   same way;
// - the page entries, which answer nothing, keep any failure they store as
//   the document's failure status (a refusal met, or their own). (The end
//   of the document answers the document's failure status too, whichever
//   entry stored it: document/document_end.cpp.)
// Nothing is kept between calls but the thread's memos of the door's
// answers, in its own storage, and nothing shared is written: the module's
// entries may be called from several threads, and a thread the device's
// host does not serve writes nothing of the device (not even its note).
// The document's failures are the writer's (writer/entry_guard.h,
// writer/svg_dcb.h): this layer reads and keeps them through the routines
// below, which it declares as entries.h declares the entries and
// writer/document_failure.cpp defines.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "binding/entries.h"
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

// The device record's note of a refusal (0: none).
inline int32_t noted_refusal(zolhost::DeviceRecord* device) {
  return device != nullptr ? std::atomic_ref<int32_t>(device->refusal).load(std::memory_order_relaxed) : 0;
}
inline void clear_noted_refusal(zolhost::DeviceRecord* device) {
  if (device != nullptr) std::atomic_ref<int32_t>(device->refusal).store(0, std::memory_order_relaxed);
}
// What the host noted on the device since the entry cleared its note: a
// refusal, or a failure a host routine met on the entry's behalf that its
// answer may not carry (memory, a fault of the host's).
inline int32_t refusal_noted(zolhost::DeviceRecord* device) {
  const int32_t noted = noted_refusal(device);
  return is_host_refusal(noted) || noted == zolhost::kOutOfMemory || noted == zolhost::kHostFault ? noted : 0;
}

// The module's own identity of the calling thread: a serial it takes from
// the module's count of threads the first time it asks, kept in the
// thread's own storage (initial-exec: no call, no system routine), never 0
// and never taken twice in the process. The opening keeps it in the
// document's block: a document is driven by the thread that opened it,
// whatever the host knows of threads (binding/entry_refusal.cpp).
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
  uint64_t serving;
};
constexpr int kDoorMemos = 4;
struct DoorMemos {
  DoorMemo memo[kDoorMemos];
  uint32_t next;
};
extern constinit thread_local DoorMemos t_door_memos __attribute__((tls_model("initial-exec")));

// The host's zolserve for `env`, its answer kept for the calling thread;
// kOk and kNoDoor for a host without a door.
[[gnu::cold, gnu::noinline]] int32_t ask_host_serving(zolhost::TaskEnvironment* env, int32_t what,
                                                      uint64_t* serving);

// Whether the host of `env`'s task is the current host and serves the
// calling thread, and under which serial (`*serving`, 0 when it serves
// another thread, kNoDoor when the host has no door): what the thread kept
// of the host's answer while the host's count of changes has not moved,
// else the host's zolserve.
inline int32_t host_serving(zolhost::TaskEnvironment* env, int32_t what, uint64_t* serving) {
  for (const DoorMemo& m : t_door_memos.memo) {
    if (m.env == env && m.changes != nullptr &&
        std::atomic_ref<uint64_t>(*m.changes).load(std::memory_order_acquire) == m.seen) [[likely]] {
      *serving = m.serving;
      return zolhost::kOk;
    }
  }
  return ask_host_serving(env, what, serving);
}

// Which door an entry passes: an entry's, the opening's (a refusal is the
// host's answer alone: the opening itself finds a document open), the
// end's (it runs on a document refused to its end), or a release's (it
// hands back memory the program holds, which the document's end does not
// take back: it runs on a document that holds a failure, wherever the host
// serves the document's thread).
enum class Door { kEntry, kOpening, kEnd, kRelease };
template <auto Entry>
constexpr Door kDoorOf = Door::kEntry;
template <>
inline constexpr Door kDoorOf<&yuggpre> = Door::kOpening;
template <>
inline constexpr Door kDoorOf<&yugfesl> = Door::kEnd;
template <>
inline constexpr Door kDoorOf<&yugufagg> = Door::kRelease;
template <>
inline constexpr Door kDoorOf<&yugdfrg> = Door::kRelease;
template <>
inline constexpr Door kDoorOf<&yugdfft> = Door::kRelease;

// The door (see the top), given the host's answer for the device's task
// (host_serving): 0 when the call may go on, else the status it answers.
int32_t door_refusal(zolhost::DeviceRecord* device, Door door, int32_t status, uint64_t serving);
// The failure status of the device's document (the writer's sticky
// status); 0 while it holds none, and without a document.
int32_t document_failure(zolhost::DeviceRecord* device);

// What an entry that answers a status answers once it ran and failed, or
// met a refusal on the way (see the top).
[[gnu::cold, gnu::noinline]] int32_t answer_after_entry(zolhost::DeviceRecord* device, int32_t derived);
// What a page entry keeps once it stored a failure, or met a refusal on
// the way (`before`: the document's failure status before it ran).
[[gnu::cold, gnu::noinline]] void keep_after_page_entry(zolhost::DeviceRecord* device, int32_t before);

template <auto Entry>
struct Refusing;

template <typename R, typename... A, R (*Entry)(A...)>
struct Refusing<Entry> {
  static R call(A... args) {
    zolhost::DeviceRecord* const device = device_among(args...);
    if (device != nullptr) {
      constexpr Door door = kDoorOf<Entry>;
      uint64_t serving = 0;
      const int32_t status =
          host_serving(device->env, door == Door::kOpening ? zolhost::kServeOpening : zolhost::kServeEntry, &serving);
      if (const int32_t refused = door_refusal(device, door, status, serving)) [[unlikely]]
        return zolhost::status_as<R>(refused);
      clear_noted_refusal(device);
    }
    if constexpr (std::is_void_v<R>) {
      // A page entry answers nothing: a failure it met shows as the
      // document's failure status, set during the entry, and is kept.
      const int32_t before = document_failure(device);
      Entry(args...);
      if (noted_refusal(device) == 0 && (before != 0 || document_failure(device) >= 0)) [[likely]]
        return;
      keep_after_page_entry(device, before);
    } else if constexpr (std::is_pointer_v<R>) {
      return Entry(args...);
    } else {
      const int32_t derived = Entry(args...);
      if (derived >= 0 && noted_refusal(device) == 0) [[likely]]
        return derived;
      return answer_after_entry(device, derived);
    }
  }
};

}  // namespace zolpdsvg
