// What a document's outcome is, in one place: the failures it holds, the
// identities its entries are checked against at the door, and the rule
// that decides which status an entry and the end of the document answer.
// The door (document/entry_door.h), the entries (through the entry guard,
// entry_guard.h) and the end (document/document_end.cpp) ask it; none
// keeps a failure of its own.
//
// The outcome holds:
// - `stored`: the sticky failure of the drawing steps, the first a step
//   stored (a record the output could not take, memory a writer could not
//   get, ...). The guarded entries answer it unchanged and do nothing.
// - `kept`: the failure the document keeps to its end: a refusal of the
//   host met at the door or inside an entry; a failure a page entry stored;
//   a host service failing on the document's behalf that no entry's answer
//   carries (the link areas' data set at a page's end); a failure for want
//   of a resource that an entry answered (status.h, is_resource_failure:
//   memory, a file, the image writer, the font engine). Every entry for
//   the device answers it and does nothing, but the end and the releases
//   of what the program holds (an aggregate, a colour array, a font table,
//   an image's id text).
// - `host_identity`: the identity under which the host served the
//   opening's thread (its door, `zolserve`, services.h), or kNoDoor for a
//   host without a door.
// - `opener`: the module's own identity of the thread that opened the
//   document (this_thread_serial). Set before the document's block is
//   published in the device record and never changed: a thread that did
//   not open the document reads it, and nothing else of the block.
//
// Which status wins:
// - at the door (door_answer): a call of a thread the host does not serve
//   is refused by the host's answer, the document untouched; without a
//   door, so is a call of a thread that did not open the document; a call
//   of the document's own thread under another identity than the
//   opening's (the host handed to another thread and back) keeps
//   kOtherThread; a refusal the host answers there is kept; once the
//   document keeps a failure, every call answers it, but the end (which
//   runs on the document's thread, current host or newer) and the
//   releases;
// - after an entry (answer_after_entry, keep_after_page_entry): a refusal
//   the host noted on the device during the entry, else a refusal the
//   entry answered, else (for a failure that is none) the host's refusal
//   of the calling thread now, replaces a stored failure the entry derived
//   from it and is kept; a failure for want of a resource is kept; any
//   other failure refused the call alone;
// - at the end (failure_to_end): the kept failure, else the stored one
//   while the document has an output; the end then delivers nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "binding/door_answers.h"
#include "binding/driver_status.h"

namespace zolpdsvg {

struct SvgWriter;
struct SvgDCB;

struct DocumentOutcome {
  int32_t stored;
  int32_t kept;
  uint64_t host_identity;
  uint64_t opener;
};

// Which door an entry passes: an entry's, the opening's (a refusal is the
// host's answer alone: the opening itself finds a document open), the
// end's (it runs on a document refused to its end), or a release's (it
// hands back memory the program holds, which the document's end does not
// take back: it runs on a document that holds a failure, wherever the host
// serves the document's thread).
enum class Door { kEntry, kOpening, kEnd, kRelease };

// Keeps `status` as the document's kept failure, when it holds none yet and
// `status` is a failure.
inline void keep_failure(DocumentOutcome* outcome, int32_t status) {
  if (status < 0 && outcome->kept == 0) outcome->kept = status;
}

// Takes for the document the identities its entries are checked against at
// the door: the calling thread's (the module's own) and the host's for
// `env`'s task (kNoDoor for a host without a door). Answers the host's
// refusal of the opening, else 0.
int32_t take_document_identity(zolhost::TaskEnvironment* env, DocumentOutcome* outcome);

// Whether the document was opened by another thread than the calling one:
// the module's own rule for a host without a door (a host's door says
// more: it serves one thread, and knows when it was handed to another,
// whose calls then refuse the document to its end, the end releasing it on
// whichever thread the host serves). The other thread reads no more of the
// document than the identity its opening kept.
inline bool opened_by_another_thread(const DocumentOutcome* outcome) {
  return outcome != nullptr &&
         std::atomic_ref<const uint64_t>(outcome->opener).load(std::memory_order_relaxed) != this_thread_serial();
}

// The door's refusals, and the end of a document refused to its end.
[[gnu::cold, gnu::noinline]] int32_t door_refused(zolhost::DeviceRecord* device, Door door, int32_t status,
                                                   uint64_t identity);

// The door, given the host's answer for the device's task (door_identity,
// binding/door_answers.h) and the device's document's outcome (null:
// none): 0 when the call may go on, else the status it answers. The call
// of the document's own thread on a document that keeps no failure costs
// a few loads.
inline int32_t door_answer(zolhost::DeviceRecord* device, const DocumentOutcome* outcome, Door door, int32_t status,
                           uint64_t identity) {
  if (status == zolhost::kOk && door != Door::kOpening) [[likely]] {
    if (outcome == nullptr) return zolhost::kOk;
    if ((identity == kNoDoor ? !opened_by_another_thread(outcome) : outcome->host_identity == identity) &&
        outcome->kept == 0)
      return zolhost::kOk;
  }
  return door_refused(device, door, status, identity);
}

// The stored failure of the device's document; 0 while it holds none, and
// without a document.
int32_t stored_failure(zolhost::DeviceRecord* device);

// What an entry that answers a status answers once it ran and failed, or
// met a refusal on the way (`derived`: what it answered).
[[gnu::cold, gnu::noinline]] int32_t answer_after_entry(zolhost::DeviceRecord* device, int32_t derived);
// What a page entry keeps once it stored a failure, or met a refusal on
// the way (`before`: the stored failure before it ran).
[[gnu::cold, gnu::noinline]] void keep_after_page_entry(zolhost::DeviceRecord* device, int32_t before);

// The failure the end of the document answers, delivering nothing; 0 when
// the document may be delivered.
int32_t failure_to_end(const SvgWriter* W);

}  // namespace zolpdsvg
