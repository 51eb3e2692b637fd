// The host service vector, seen by both sides.
//
// services.def is the one table of host routines. This header turns it into
// a routine type per name (`yaaopen_fn`), the (group, slot) of every name
// (`kService_yaaopen`), and the list of every entry for the host and tests.
#pragma once

#include <cstdint>

#include "records.h"

namespace zolhost {

// Host records that only some routines pass; their layouts live with the
// subsystems that read them.
struct FileOpenOptions;
struct FileInformation;
struct PrintOptionItem;
struct AggregateObject;
struct LocaleRecord;
using RegistryKey = void*;

struct ServiceSlot {
  int group;
  int slot;
};
struct ServeAnswer;  // below

// Highest group number and the room of every group table.
constexpr int kServiceGroupCount = 223;
constexpr int kServiceSlotsPerGroup = 512;

#define ZOL_SERVICE(name, group, slot, result, params)                     \
  using name##_fn = result params;                                         \
  inline constexpr ServiceSlot kService_##name{group, slot};
#define ZOL_SERVICE_ALIAS(second, first) \
  using second##_fn = first##_fn;        \
  inline constexpr ServiceSlot kService_##second = kService_##first;
#include "services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS

// The door (`zolserve`, the one routine of the table that is the project's
// own, not the platform's): every entry of the module asks whether the
// host of the device's task serves the call, of a host whose anchor
// carries the door's mark (records.h, `door_mark`; a host without it, or
// whose slot is empty or answers kNotProvided, has no door, and the
// module keeps its own rule: a document is driven by the thread that
// opened it). It fills `answer`: `identity`,
// the identity under which that host serves the calling thread (a serial
// taken when the host was made or handed to the thread, never 0), or 0 when
// that host serves another thread; `changes`, the host's count of changes
// to what its hosts serve (a host made, gone or handed over, a task made),
// read and written as an atomic value and kept for the process, and
// `changes_seen`, its value when the answer was found: while the count is
// unchanged, the answer holds for the calling thread and that task (the
// module keeps it, and asks again only once the count moved). It answers 0
// when that host is the current host and serves the calling thread;
// kOtherThread when the current host serves another thread;
// kHostNotCurrent when a newer host serves this thread; kNoHost when no
// host exists or the task's host is gone. `what` is kServeEntry, or
// kServeOpening for the opening of a document (a refused opening is noted
// for the task's error log). It does nothing else, and calls no system
// routine. A task environment the host did not make is taken for the
// current host's.
struct ServeAnswer {
  uint64_t identity;
  uint64_t* changes;
  uint64_t changes_seen;
};
constexpr int32_t kServeEntry = 0;
constexpr int32_t kServeOpening = 1;

struct ServiceEntry {
  const char* name;
  int group;
  int slot;
  const char* alias_of;  // null for a routine's own name
};

inline constexpr ServiceEntry kServiceEntries[] = {
#define ZOL_SERVICE(name, group, slot, result, params) {#name, group, slot, nullptr},
#define ZOL_SERVICE_ALIAS(second, first) \
  {#second, kService_##first.group, kService_##first.slot, #first},
#include "services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS
};

}  // namespace zolhost
