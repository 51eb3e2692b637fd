// Host call stubs, one per routine of the host service vector.
//
// A stub takes the host anchor recorded at module entry, clears the flag
// byte of the routine's group and continues in the routine at the routine's
// (group, slot) with the caller's arguments, returning its result. Stubs
// hold no state and do no checks. They are generated from the one table in
// host/services.def, so a routine's name, place and parameter types are
// written once.
#pragma once

#include "binding/globals.h"
#include "host/services.h"

namespace zolpdsvg {

template <int Group, int Slot, typename Signature>
struct HostCall;

template <int Group, int Slot, typename R, typename... A>
struct HostCall<Group, Slot, R(A...)> {
  static R call(A... args) {
    zolhost::HostAnchor* anchor = v_global_gcb_anchor;
    anchor->group_flags[Group] = 0;
    auto routine = reinterpret_cast<R (*)(A...)>(anchor->service_groups[Group][Slot]);
    return routine(args...);
  }
};

// Routines with a "..." tail (formatters, messages) take the extra values
// with the C conventions of a variadic call.
template <int Group, int Slot, typename R, typename... A>
struct HostCall<Group, Slot, R(A..., ...)> {
  template <typename... X>
  static R call(A... args, X... extra) {
    zolhost::HostAnchor* anchor = v_global_gcb_anchor;
    anchor->group_flags[Group] = 0;
    auto routine = reinterpret_cast<R (*)(A..., ...)>(anchor->service_groups[Group][Slot]);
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
