// The door and the document's failures as the entries' wrapper reads and
// keeps them, and what an entry answers or keeps once it failed or met a
// refusal (binding/entry_refusal.h declares these routines and says the
// rule).
#include "binding/entry_refusal.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Whether the device's document was opened by another thread than the
// calling one: the module's own rule for a host without a door (a host's
// door says more: it serves one thread, and knows when it was handed to
// another, whose calls then refuse the document to its end, the end
// releasing it on whichever thread the host serves). The other thread
// reads no more of the document than the identity its opening kept.
bool opened_by_another_thread(const SvgDCB* dcb) {
  return dcb != nullptr &&
         std::atomic_ref<const uint64_t>(dcb->opener).load(std::memory_order_relaxed) != this_thread_serial();
}

// The door's refusals, and the end of a document refused to its end.
[[gnu::cold, gnu::noinline]] int32_t door_refused(DeviceRecord* device, Door door, int32_t status, uint64_t serving) {
  // Another thread's device: nothing of it is read.
  if (serving == 0) return status != kOk ? status : kOtherThread;
  SvgDCB* dcb = dcb_of(device);
  // Without a door, a document another thread opened: refused, and it goes
  // on for its own thread as if the call had not been.
  if (serving == kNoDoor && opened_by_another_thread(dcb)) return kOtherThread;
  // An opening refused on its own thread is told in the task's error log
  // (the host notes why).
  if (door == Door::kOpening) {
    if (status != kOk) yprrlog(device->env, status);
    return status;
  }
  if (dcb == nullptr) return status;
  SvgWriter* W = &dcb->writer;
  // Handed to another thread and back since the opening (a host's door
  // alone knows it).
  const int32_t refusal = status == kOk && serving != kNoDoor && dcb->serving != serving ? kOtherThread : status;
  keep_failure(W, refusal);
  if (W->kept_failure == 0) return kOk;
  // Memory the program holds goes back whatever the document holds.
  if (door == Door::kRelease && refusal == kOk) return kOk;
  // The end of a document refused to its end releases it, wherever the
  // host's routines serve this thread.
  if (door == Door::kEnd && (status == kOk || status == kHostNotCurrent)) return kOk;
  return refusal != kOk ? refusal : W->kept_failure;
}

// Makes `refusal` the device's document failure status in place of
// `derived`, when it holds `derived`; nothing without a document.
void replace_document_failure(DeviceRecord* device, int32_t derived, int32_t refusal) {
  SvgDCB* dcb = dcb_of(device);
  if (dcb != nullptr && dcb->writer.error == derived) dcb->writer.error = refusal;
}

// Keeps `status` as the device's document's kept failure (keep_failure);
// nothing without a document.
void keep_document_failure(DeviceRecord* device, int32_t status) {
  if (SvgDCB* dcb = dcb_of(device)) keep_failure(&dcb->writer, status);
}

}  // namespace

int32_t take_document_identity(TaskEnvironment* env, SvgDCB* dcb) {
  dcb->opener = this_thread_serial();
  return host_serving(env, kServeEntry, &dcb->serving);
}

int32_t door_refusal(DeviceRecord* device, Door door, int32_t status, uint64_t serving) {
  if (status == kOk && door != Door::kOpening) [[likely]] {
    const SvgDCB* dcb = dcb_of(device);
    if (dcb == nullptr) return kOk;
    if ((serving == kNoDoor ? !opened_by_another_thread(dcb) : dcb->serving == serving) &&
        dcb->writer.kept_failure == 0)
      return kOk;
  }
  return door_refused(device, door, status, serving);
}

int32_t document_failure(DeviceRecord* device) {
  const SvgDCB* dcb = dcb_of(device);
  return dcb != nullptr ? dcb->writer.error : 0;
}

int32_t answer_after_entry(DeviceRecord* device, int32_t derived) {
  // Answered before any host call.
  if (derived == kNoDocument || derived == kDocumentOpen) return derived;
  if (const int32_t noted = refusal_noted(device)) {
    if (derived < 0) replace_document_failure(device, derived, noted);
    keep_document_failure(device, noted);
    return noted;
  }
  if (is_host_refusal(derived)) {
    keep_document_failure(device, derived);
    return derived;
  }
  if (derived >= 0) return derived;
  const int32_t refusal = host_refusal_now();
  if (refusal == 0) {
    // What the document could not get (memory, a file, the image writer,
    // the font engine) leaves it without something the program drew: the
    // document's failure. A refusal of the call alone changed nothing.
    if (is_resource_failure(derived)) keep_document_failure(device, derived);
    return derived;
  }
  replace_document_failure(device, derived, refusal);
  keep_document_failure(device, refusal);
  return refusal;
}

void keep_after_page_entry(DeviceRecord* device, int32_t before) {
  const int32_t noted = refusal_noted(device);
  const int32_t derived = document_failure(device);
  if (noted != 0) {
    if (before == 0 && derived < 0) replace_document_failure(device, derived, noted);
    keep_document_failure(device, noted);
    return;
  }
  if (before != 0 || derived >= 0) return;
  const int32_t refusal = is_host_refusal(derived) ? 0 : host_refusal_now();
  if (refusal != 0) replace_document_failure(device, derived, refusal);
  keep_document_failure(device, refusal != 0 ? refusal : derived);
}

}  // namespace zolpdsvg
