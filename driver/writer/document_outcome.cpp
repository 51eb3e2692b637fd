// The rule of a document's outcome (document_outcome.h): what the door
// answers, what an entry answers and keeps once it failed or met a
// refusal, and what the end answers.
#include "writer/document_outcome.h"

#include "writer/svg_dcb.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

DocumentOutcome* outcome_of(DeviceRecord* device) {
  SvgDCB* dcb = dcb_of(device);
  return dcb != nullptr ? &dcb->writer.outcome : nullptr;
}

}  // namespace

int32_t door_refused(DeviceRecord* device, Door door, int32_t status, uint64_t identity) {
  // Another thread's device: nothing of it is read.
  if (identity == 0) return status != kOk ? status : kOtherThread;
  DocumentOutcome* outcome = outcome_of(device);
  // Without a door, a document another thread opened: refused, and it goes
  // on for its own thread as if the call had not been.
  if (identity == kNoDoor && opened_by_another_thread(outcome)) return kOtherThread;
  // An opening refused on its own thread is told in the task's error log
  // (the host notes why).
  if (door == Door::kOpening) {
    if (status != kOk) yprrlog(device->env, status);
    return status;
  }
  if (outcome == nullptr) return status;
  // Handed to another thread and back since the opening (a host's door
  // alone knows it).
  const int32_t refusal =
      status == kOk && identity != kNoDoor && outcome->host_identity != identity ? kOtherThread : status;
  keep_failure(outcome, refusal);
  if (outcome->kept == 0) return kOk;
  // Memory the program holds goes back whatever the document holds.
  if (door == Door::kRelease && refusal == kOk) return kOk;
  // The end of a document refused to its end releases it, wherever the
  // host's routines serve this thread.
  if (door == Door::kEnd && (status == kOk || status == kHostNotCurrent)) return kOk;
  return refusal != kOk ? refusal : outcome->kept;
}

namespace {

// Makes `refusal` the stored failure in place of `derived`, when it holds
// `derived`: the refusal is what the entry met.
void replace_stored(DocumentOutcome* outcome, int32_t derived, int32_t refusal) {
  if (outcome != nullptr && outcome->stored == derived) outcome->stored = refusal;
}

void keep(DocumentOutcome* outcome, int32_t status) {
  if (outcome != nullptr) keep_failure(outcome, status);
}

}  // namespace

int32_t take_document_identity(TaskEnvironment* env, DocumentOutcome* outcome) {
  outcome->opener = this_thread_serial();
  return door_identity(env, kServeEntry, &outcome->host_identity);
}

int32_t stored_failure(DeviceRecord* device) {
  const DocumentOutcome* outcome = outcome_of(device);
  return outcome != nullptr ? outcome->stored : 0;
}

int32_t answer_after_entry(DeviceRecord* device, int32_t derived) {
  // Answered before any host call.
  if (derived == kNoDocument || derived == kDocumentOpen) return derived;
  DocumentOutcome* outcome = outcome_of(device);
  if (const int32_t noted = refusal_noted(device)) {
    if (derived < 0) replace_stored(outcome, derived, noted);
    keep(outcome, noted);
    return noted;
  }
  if (is_host_refusal(derived)) {
    keep(outcome, derived);
    return derived;
  }
  if (derived >= 0) return derived;
  const int32_t refusal = host_refusal_now();
  if (refusal == 0) {
    // What the document could not get (memory, a file, the image writer,
    // the font engine) leaves it without something the program drew: the
    // document's failure. A refusal of the call alone changed nothing.
    if (is_resource_failure(derived)) keep(outcome, derived);
    return derived;
  }
  replace_stored(outcome, derived, refusal);
  keep(outcome, refusal);
  return refusal;
}

void keep_after_page_entry(DeviceRecord* device, int32_t before) {
  DocumentOutcome* outcome = outcome_of(device);
  const int32_t noted = refusal_noted(device);
  const int32_t derived = outcome != nullptr ? outcome->stored : 0;
  if (noted != 0) {
    if (before == 0 && derived < 0) replace_stored(outcome, derived, noted);
    keep(outcome, noted);
    return;
  }
  if (before != 0 || derived >= 0) return;
  const int32_t refusal = is_host_refusal(derived) ? 0 : host_refusal_now();
  if (refusal != 0) replace_stored(outcome, derived, refusal);
  keep(outcome, refusal != 0 ? refusal : derived);
}

int32_t failure_to_end(const SvgWriter* W) {
  return W->outcome.kept != 0 ? W->outcome.kept : W->iocb != nullptr ? W->outcome.stored : 0;
}

}  // namespace zolpdsvg
