// Host call stubs, one per routine of the host service vector.
//
// A stub takes the host anchor recorded at module entry, clears the flag
// byte of the routine's group (as an atomic byte, written only while it is
// not yet clear, so that threads entering the module at once never race on
// it) and continues in the routine at the routine's (group, slot) with the
// caller's arguments, returning its result. The group's table is read as
// an atomic value: the host may lead the anchor to another host's table
// while another thread calls. Stubs hold no state and do no checks. They are generated from the one table in
// host/services.def, so a routine's name, place and parameter types are
// written once.
#pragma once

#include <atomic>
#include <cstdint>

#include "binding/globals.h"
#include "host/services.h"

namespace zolpdsvg {

// Clears the flag byte of a group of the host's service vector.
inline void clear_group_flag(zolhost::HostAnchor* anchor, int group) {
  std::atomic_ref<uint8_t> flag(anchor->group_flags[group]);
  if (flag.load(std::memory_order_relaxed) != 0) flag.store(0, std::memory_order_relaxed);
}

// The routine at (group, slot) of the anchor's service vector.
inline void* service_routine(zolhost::HostAnchor* anchor, int group, int slot) {
  return std::atomic_ref<void**>(anchor->service_groups[group]).load(std::memory_order_acquire)[slot];
}

template <int Group, int Slot, typename Signature>
struct HostCall;

template <int Group, int Slot, typename R, typename... A>
struct HostCall<Group, Slot, R(A...)> {
  static R call(A... args) {
    zolhost::HostAnchor* anchor = gcb_anchor();
    clear_group_flag(anchor, Group);
    auto routine = reinterpret_cast<R (*)(A...)>(service_routine(anchor, Group, Slot));
    return routine(args...);
  }
};

// Routines with a "..." tail (formatters, messages) take the extra values
// with the C conventions of a variadic call.
template <int Group, int Slot, typename R, typename... A>
struct HostCall<Group, Slot, R(A..., ...)> {
  template <typename... X>
  static R call(A... args, X... extra) {
    zolhost::HostAnchor* anchor = gcb_anchor();
    clear_group_flag(anchor, Group);
    auto routine = reinterpret_cast<R (*)(A..., ...)>(service_routine(anchor, Group, Slot));
    return routine(args..., extra...);
  }
};

#define ZOL_SERVICE(name, group, slot, result, params)                              \
  template <typename... X>                                                          \
  inline auto name(X&&... x) {                                                      \
    return HostCall<group, slot, zolhost::name##_fn>::call(static_cast<X&&>(x)...); \
  }
#define ZOL_SERVICE_ALIAS(second, first)      \
  template <typename... X>                    \
  inline auto second(X&&... x) {              \
    return first(static_cast<X&&>(x)...);     \
  }
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS

}  // namespace zolpdsvg
