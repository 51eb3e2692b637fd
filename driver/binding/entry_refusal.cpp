// The calling thread's memos of the door's answers (entry_refusal.h).
#include "binding/entry_refusal.h"

namespace zolpdsvg {

using namespace zolhost;

constinit thread_local DoorMemos t_door_memos __attribute__((tls_model("initial-exec"))) = {};

int32_t ask_host_serving(TaskEnvironment* env, int32_t what, uint64_t* serving) {
  ServeAnswer answer{};
  const int32_t status = zolserve(env, &answer, what);
  *serving = answer.serving;
  // A memo is later answered as kOk without its status, so a refusal or an answer without a count
  // to watch is not kept, and the next call asks the host again.
  if (status == kOk && answer.serving != 0 && answer.changes != nullptr) {
    DoorMemos& memos = t_door_memos;
    // The slots are used in turn: with four memos, the fifth answer kept overwrites the first (4 %
    // 4 = 0).
    memos.memo[memos.next++ % kDoorMemos] = DoorMemo{env, answer.changes, answer.changes_seen, answer.serving};
  }
  return status;
}

}  // namespace zolpdsvg
