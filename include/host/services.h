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
