// The calling thread's identity and memos of the door's answers, and the
// door asked of a host that may have none (door_answers.h).
#include "binding/door_answers.h"

namespace zolpdsvg {

using namespace zolhost;

constinit thread_local DoorMemos t_door_memos __attribute__((tls_model("initial-exec"))) = {};
constinit thread_local uint64_t t_thread_serial __attribute__((tls_model("initial-exec"))) = 0;

namespace {

// The module's count of the threads that asked for their identity.
std::atomic<uint64_t> g_thread_serials{0};

// The routine found at the door's slot that answered kNotProvided: a host's
// trap for a routine it lacks, asked no more.
std::atomic<void*> g_not_a_door{nullptr};

// The routine at the door's slot of the service vector the module was last
// entered with, or null: a host of the platform's services alone has no
// mark of the door on its anchor (and its group tables may end before the
// slot), and a host may leave the slot empty.
void* door_routine() {
  HostAnchor* anchor = gcb_anchor();
  if (anchor == nullptr || std::atomic_ref<uint64_t>(anchor->door_mark).load(std::memory_order_relaxed) != kDoorMark ||
      anchor->service_groups == nullptr)
    return nullptr;
  void** group =
      std::atomic_ref<void**>(anchor->service_groups[kService_zolserve.group]).load(std::memory_order_acquire);
  return group != nullptr ? group[kService_zolserve.slot] : nullptr;
}

}  // namespace

uint64_t take_thread_serial() {
  t_thread_serial = g_thread_serials.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_thread_serial;
}

int32_t ask_door(TaskEnvironment* env, int32_t what, uint64_t* identity) {
  void* const routine = door_routine();
  if (routine == nullptr || routine == g_not_a_door.load(std::memory_order_relaxed)) {
    *identity = kNoDoor;
    return kOk;
  }
  ServeAnswer answer{};
  const int32_t status = zolserve(env, &answer, what);
  if (status == kNotProvided) {
    g_not_a_door.store(routine, std::memory_order_relaxed);
    *identity = kNoDoor;
    return kOk;
  }
  *identity = answer.identity;
  if (status == kOk && answer.identity != 0 && answer.changes != nullptr) {
    DoorMemos& memos = t_door_memos;
    memos.memo[memos.next++ % kDoorMemos] = DoorMemo{env, answer.changes, answer.changes_seen, answer.identity};
  }
  return status;
}

}  // namespace zolpdsvg
