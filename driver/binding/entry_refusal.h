// The host refusal an entry meets, answered by name.
//
// A host that does not serve the calling thread (another thread's host is
// the newest, or no host is left) refuses every host call of the module: a
// routine that answers a status answers kOtherThread or kNoHost, but a pool
// answers a null block and the font engine's memory fails, which the module
// turns into statuses of its own (kOutOfMemory, kFontEngine, or a setting
// not found). A refusal may begin anywhere in an entry, and may even end
// before it does (the newer host gone again). Every entry of the module's
// vectors that answers a status, and the page entries, run as
// `Refusing<entry>::call`:
// - as it begins it clears the `refusal` of its device's record (the one
//   its arguments lead to, below), where the host notes a refusal of the
//   thread that drives the device (records.h);
// - when an entry that answers a status fails with one that is not itself a
//   refusal (nor no document or a document open already, answered before
//   any host call), it answers the refusal the host noted during the entry,
//   else the host's refusal of the calling thread now (asked once, through
//   a character-type query that changes nothing), and stores it as the
//   document's failure status where it stored the derived one;
// - the page entries, which answer nothing, store it the same way when the
//   document's failure status was set during the entry.
// Nothing is kept between calls and nothing shared is written: the module's
// entries may be called from several threads. The document's failure status
// is the writer's (writer/entry_guard.h): this layer reads and names it
// through document_failure and replace_document_failure, which it declares
// as entries.h declares the entries and writer/document_failure.cpp defines.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "binding/host_calls.h"
#include "host/aggregates.h"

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
// record itself, (the opening) the address of a handle, or an aggregate's
// holder (its device, which the host fills). An image record leads to
// none: only the release of an image reads its device, and that asks the
// host nothing that could fail.
inline zolhost::DeviceRecord* entry_device(zolhost::DeviceHandle* h) { return h != nullptr ? h->device_record : nullptr; }
inline zolhost::DeviceRecord* entry_device(zolhost::DeviceRecord* device) { return device; }
inline zolhost::DeviceRecord* entry_device(zolhost::DeviceHandle** h) { return h != nullptr ? entry_device(*h) : nullptr; }
inline zolhost::DeviceRecord* entry_device(zolhost::AggregateObject* object) {
  return object != nullptr ? object->device : nullptr;
}
template <typename T>
zolhost::DeviceRecord* entry_device(T) {
  return nullptr;
}

// The first device record among an entry's arguments, or null.
template <typename... A>
zolhost::DeviceRecord* device_among(A... args) {
  zolhost::DeviceRecord* device = nullptr;
  ((device = device != nullptr ? device : entry_device(args)), ...);
  return device;
}

// The device record's note of a refusal (0: none).
inline int32_t noted_refusal(zolhost::DeviceRecord* device) {
  return device != nullptr ? std::atomic_ref<int32_t>(device->refusal).load(std::memory_order_relaxed) : 0;
}
inline void clear_noted_refusal(zolhost::DeviceRecord* device) {
  if (device != nullptr) std::atomic_ref<int32_t>(device->refusal).store(0, std::memory_order_relaxed);
}

// The refusal an entry that failed met: the one noted on its device during
// the entry, else the host's now; 0 when there was none.
inline int32_t refusal_met(zolhost::DeviceRecord* device) {
  const int32_t noted = noted_refusal(device);
  return is_host_refusal(noted) ? noted : host_refusal_now();
}

// The failure status of the device's document (the writer's sticky
// status); 0 while it holds none, and without a document.
int32_t document_failure(zolhost::DeviceRecord* device);
// Makes `refusal` the device's document failure status in place of
// `derived`, when it holds `derived`; nothing without a document.
void replace_document_failure(zolhost::DeviceRecord* device, int32_t derived, int32_t refusal);

template <auto Entry>
struct Refusing;

template <typename R, typename... A, R (*Entry)(A...)>
struct Refusing<Entry> {
  static R call(A... args) {
    zolhost::DeviceRecord* const device = device_among(args...);
    clear_noted_refusal(device);
    if constexpr (std::is_void_v<R>) {
      // A page entry answers nothing: a failure it met shows as the
      // document's failure status, set during the entry.
      const int32_t before = document_failure(device);
      Entry(args...);
      if (before != 0) return;
      const int32_t derived = document_failure(device);
      if (derived >= 0 || is_host_refusal(derived)) return;
      if (const int32_t refusal = refusal_met(device)) replace_document_failure(device, derived, refusal);
    } else {
      const int32_t derived = Entry(args...);
      if (derived >= 0 || is_host_refusal(derived) || derived == zolhost::kNoDocument ||
          derived == zolhost::kDocumentOpen)
        return derived;
      const int32_t refusal = refusal_met(device);
      if (refusal == 0) return derived;
      replace_document_failure(device, derived, refusal);
      return refusal;
    }
  }
};

}  // namespace zolpdsvg
