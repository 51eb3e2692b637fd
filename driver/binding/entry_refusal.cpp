// The calling thread's memos of the door's answers, and what an entry
// answers or keeps once it failed or met a refusal (entry_refusal.h).
#include "binding/entry_refusal.h"

namespace zolpdsvg {

using namespace zolhost;

constinit thread_local DoorMemos t_door_memos __attribute__((tls_model("initial-exec"))) = {};

int32_t ask_host_serving(TaskEnvironment* env, int32_t what, uint64_t* serving) {
  ServeAnswer answer{};
  const int32_t status = zolserve(env, &answer, what);
  *serving = answer.serving;
  if (status == kOk && answer.serving != 0 && answer.changes != nullptr) {
    DoorMemos& memos = t_door_memos;
    memos.memo[memos.next++ % kDoorMemos] = DoorMemo{env, answer.changes, answer.changes_seen, answer.serving};
  }
  return status;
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
  if (refusal == 0) return derived;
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
