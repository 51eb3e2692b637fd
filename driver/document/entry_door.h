// The door every entry passes: Refusing<entry>::call, which the entry
// tables hold for every slot but the device information and the device
// status (they answer an address in the device record and change nothing)
// and the three the host fills with its own routines. The bounding box
// passes it too, and answers null when it is refused.
//
// Before the entry does anything, the call is checked against the device
// its arguments lead to (binding/door_answers.h, device_among; an entry
// that leads to none, the no-operation or an image not yet begun,
// passes). The host says whether the host of the device's task is the
// current host and serves the calling thread, and under which identity
// (its door, `zolserve`: door_identity); a host without the door leaves
// the module its own rule, the thread that opened the document. The
// document's outcome (writer/document_outcome.h) decides what the call
// answers, door_answer:
// - a call the host refuses for another thread, or (without a door) one
//   of a thread that did not open the document, answers the refusal
//   (kOtherThread; kNoHost when no host is left) and reads and changes
//   nothing of the document, which goes on for its own thread as if the
//   call had not been;
// - on the document's own thread, a refusal of the host (its host not the
//   current one: kOtherThread for another thread's host, kHostNotCurrent
//   for a newer host of the thread, kNoHost; or its host handed to another
//   thread and back since the opening: kOtherThread) is kept: the
//   document is refused to its end and delivers nothing; a device without
//   a document answers the refusal alone;
// - a document that keeps a failure answers it from every entry, but the
//   end (which runs whenever the host serves the thread again, or is a
//   newer host of the same thread, and then delivers nothing) and the
//   releases of what the program holds (an aggregate, a colour array, a
//   font table, an image's id text: Door::kRelease). The end refused while the host serves no
//   one on its thread changes nothing: the document stays open for a
//   later end (or for the host's end of an abandoned document).
//
// Past the door the entry clears the device record's `refusal`, where the
// host notes a refusal of the thread that drives the device (records.h),
// and runs. A host that stops serving the calling thread while the entry
// runs (another thread's host made then) refuses the entry's host calls:
// a routine that answers a status answers the refusal, but a pool answers
// a null block and the font engine's memory fails, which the module turns
// into statuses of its own (kOutOfMemory, kFontEngine, a setting not
// found). So what the entry answered is not the last word: the outcome's
// rule (answer_after_entry; keep_after_page_entry for the page entries,
// which answer nothing) names the refusal the host noted during the entry,
// or the host's refusal of the calling thread now, in place of the failure
// it led to, and keeps it; and it keeps a failure for want of a resource
// as the document's. A call from a thread the device's host does not
// serve writes nothing of the device, not even its note.
#pragma once

#include <type_traits>

#include "binding/door_answers.h"
#include "binding/entries.h"
#include "writer/document_outcome.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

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
template <>
inline constexpr Door kDoorOf<&yuguime> = Door::kRelease;

template <typename R, typename... A, R (*Entry)(A...)>
R Refusing<Entry>::call(A... args) {
  zolhost::DeviceRecord* const device = device_among(args...);
  if (device != nullptr) {
    constexpr Door door = kDoorOf<Entry>;
    uint64_t identity = 0;
    const int32_t status =
        door_identity(device->env, door == Door::kOpening ? zolhost::kServeOpening : zolhost::kServeEntry, &identity);
    const SvgDCB* dcb = dcb_of(device);
    if (const int32_t refused = door_answer(device, dcb != nullptr ? &dcb->writer.outcome : nullptr, door, status,
                                            identity)) [[unlikely]]
      return zolhost::status_as<R>(refused);
    clear_device_note(device);
  }
  if constexpr (std::is_void_v<R>) {
    // A page entry answers nothing: a failure it met shows as the stored
    // failure, set during the entry, and is kept.
    const int32_t before = stored_failure(device);
    Entry(args...);
    if (device_note(device) == 0 && (before != 0 || stored_failure(device) >= 0)) [[likely]]
      return;
    keep_after_page_entry(device, before);
  } else if constexpr (std::is_pointer_v<R>) {
    return Entry(args...);
  } else {
    const int32_t derived = Entry(args...);
    if (derived >= 0 && device_note(device) == 0) [[likely]]
      return derived;
    return answer_after_entry(device, derived);
  }
}

}  // namespace zolpdsvg
