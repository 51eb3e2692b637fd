// The substitute host's service table: for every name of
// include/host/services.def, the routine the host provides or the trap that
// says it does not. A new Host fills its service vector from this table.
#include <iterator>
#include <type_traits>

#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

// Every routine of the table has the type services.def gives its name.
namespace svc {
#define ZOL_SERVICE(name, group, slot, result, params) name##_fn name;
#define ZOL_SERVICE_ALIAS(second, first)
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS
}  // namespace svc

namespace {

// A routine the host does not provide logs "ERROR: host routine NAME is not
// provided" and answers kNotProvided (null where it returns an address:
// status_as, status.h); under the guard (routine_guard.h), as every
// routine of the table is.
template <typename R>
R missing(const char* name) {
  return guarded<R>(name, [name]() -> R {
    if (const int32_t refused = Host::refusal(name)) return status_as<R>(refused);
    Host::current().add_log(std::string("ERROR: host routine ") + name + " is not provided");
    return status_as<R>(kNotProvided);
  });
}

template <const char* Name, typename Signature>
struct Trap;

template <const char* Name, typename R, typename... A>
struct Trap<Name, R(A...)> {
  static R call(A...) { return missing<R>(Name); }
  static void* address() { return reinterpret_cast<void*>(&call); }
};

template <const char* Name, typename R, typename... A>
struct Trap<Name, R(A..., ...)> {
  static R call(A..., ...) { return missing<R>(Name); }
  static void* address() { return reinterpret_cast<void*>(&call); }
};

#define ZOL_SERVICE(name, group, slot, result, params) constexpr char kTrapName_##name[] = #name;
#define ZOL_SERVICE_ALIAS(second, first)
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS

// A provided routine as the service vector holds it: it serves the thread
// the current host serves, and does nothing otherwise (Host::refusal),
// answering the refusal's status, or (`Count`: a routine whose result is a
// count of bytes or characters, never a status) 0; it runs under the guard
// (routine_guard.h: a memory failure answers kOutOfMemory, a count 0). A
// routine with a "..." tail asks itself and runs under the guard itself,
// in its own file.
template <const char* Name, auto Routine, bool Count, typename Signature>
struct Served;

template <const char* Name, auto Routine, bool Count, typename R, typename... A>
struct Served<Name, Routine, Count, R(A...)> {
  static R call(A... args) {
    return guarded<R, Count>(Name, [&]() -> R {
      if (const int32_t refused = Host::refusal(Name)) return status_as<R>(Count ? 0 : refused);
      return Routine(args...);
    });
  }
  static void* address() { return reinterpret_cast<void*>(&call); }
};

template <const char* Name, auto Routine, bool Count, typename R, typename... A>
struct Served<Name, Routine, Count, R(A..., ...)> {
  static void* address() { return reinterpret_cast<void*>(Routine); }
};

// A routine that tells its refusals itself, under the guard.
template <const char* Name, auto Routine, typename Signature>
struct Unserved;

template <const char* Name, auto Routine, typename R, typename... A>
struct Unserved<Name, Routine, R(A...)> {
  static R call(A... args) {
    return guarded<R>(Name, [&]() -> R { return Routine(args...); });
  }
  static void* address() { return reinterpret_cast<void*>(&call); }
};

// A row names its routine by what gives its address, so that the table is
// made before any code runs.
struct ServiceRow {
  ServiceSlot at;
  void* (*routine)();
};

// The routine of host/FILE.cpp that provides the name (refused: its status);
// one that answers a count (refused: 0).
#define PROVIDED(name, file) {kService_##name, &Served<kTrapName_##name, &svc::name, false, name##_fn>::address}
#define PROVIDED_COUNT(name, file) \
  {kService_##name, &Served<kTrapName_##name, &svc::name, true, name##_fn>::address}
// A routine of host/FILE.cpp that asks whether it is served itself.
#define UNSERVED(name, file) {kService_##name, &Unserved<kTrapName_##name, &svc::name, name##_fn>::address}
// A name the substitute host does not provide: its trap.
#define NOT_PROVIDED(name) {kService_##name, &Trap<kTrapName_##name, name##_fn>::address}

// One row per name of services.def, in its order.
const ServiceRow kServiceTable[] = {
    // ---- group 0
    PROVIDED(vir2g, control_blocks),
    PROVIDED(widelet, image_writer),
    PROVIDED(viidb2g, image_writer),
    PROVIDED(wiloadv, image_writer),
    PROVIDED(wmrealc, aggregate_services),
    PROVIDED(wrholds, held_messages),
    PROVIDED(wrmksub, held_messages),
    PROVIDED(wtrscrt, control_blocks),
    PROVIDED(wtrsset, control_blocks),
    PROVIDED(wzfmff, strings),
    PROVIDED_COUNT(wzfmif, strings),
    PROVIDED(wzoscmd, command),
    PROVIDED(wzrlchr, number_text),
    PROVIDED(wzstrup, strings),
    PROVIDED(wztxcod, transcoders),
    PROVIDED(wztxtri, transcoders),
    PROVIDED(wztxtrt, transcoders),
    PROVIDED_COUNT(wztxsam, transcoders),
    PROVIDED(wyrn6gf, options),
    // ---- group 4
    PROVIDED(wzsxcvt, transcoders),
    PROVIDED_COUNT(wzsxoff, characters),
    PROVIDED(wzsxupr, characters),
    PROVIDED(wzsxglc, locale),
    // ---- group 21
    PROVIDED(wztxtyp, characters),
    PROVIDED(wztxgcli, locale),
    // ---- group 30
    PROVIDED(xexit, messages),
    PROVIDED(xymheap, control_blocks),
    PROVIDED(xmemmsg, messages),
    PROVIDED(xoptbgt, options),
    PROVIDED(xoptcgt, text_options),
    PROVIDED(yyrcgef, options),
    PROVIDED(ypmlog, messages),
    PROVIDED(ypsstr, strings),
    PROVIDED(xpslog, messages),
    PROVIDED(ypsnlog, messages),
    PROVIDED(ypsnstr, strings),
    PROVIDED_COUNT(ypslstr, strings),
    PROVIDED(yprrlog, messages),
    PROVIDED(ypmrstr, held_messages),
    PROVIDED(xytnsl, control_blocks),
    PROVIDED(xytngl, control_blocks),
    PROVIDED(xytngp, control_blocks),
    PROVIDED(yxrasgn, files),
    PROVIDED(yxrdasg, files),
    PROVIDED(yxname, files),
    PROVIDED(yxrinfo, files),
    PROVIDED(yxropen, files),
    PROVIDED(yxpos2b, files),
    PROVIDED(yxclose, files),
    PROVIDED(yxname2, files),
    PROVIDED(yaaeval, registry),
    PROVIDED(yaaopen, registry),
    PROVIDED(yaaclos, registry),
    PROVIDED(yaaekey, registry),
    PROVIDED(yaaqkey, registry),
    PROVIDED(yaaqval, registry),
    PROVIDED(yyrn6gf, options),
    // ---- group 39
    PROVIDED(xofprc, data_sets),
    PROVIDED(xhoclos, catalog),
    PROVIDED(xhoopen, catalog),
    PROVIDED(xhoread, catalog),
    PROVIDED(xhowrit, catalog),
    PROVIDED(xlmread, catalog),
    // ---- group 120
    PROVIDED(ggcbini, control_blocks),
    // ---- group 203
    PROVIDED(xopnt, data_sets),
    PROVIDED(xyvget, data_sets),
    PROVIDED(xoreopn, data_sets),
    PROVIDED(xvallvr, data_sets),
    PROVIDED(xvfind, data_sets),
    PROVIDED(xvgetd, data_sets),
    PROVIDED(xvgete, data_sets),
    PROVIDED(xvgeti, data_sets),
    PROVIDED(xvsele, data_sets),
    // ---- group 222
    PROVIDED(yugapnt, aggregate_services),
    NOT_PROVIDED(yugrebi),
    NOT_PROVIDED(yugscmp),
    NOT_PROVIDED(yugrdim),
    PROVIDED(yugqpop, options),
    // ---- the project's own: the door answers a refusal itself
    UNSERVED(zolserve, entry_door),
};

#undef PROVIDED
#undef PROVIDED_COUNT
#undef UNSERVED
#undef NOT_PROVIDED

// services.def's names in its order, to hold the table to it.
constexpr ServiceSlot kNamedSlots[] = {
#define ZOL_SERVICE(name, group, slot, result, params) kService_##name,
#define ZOL_SERVICE_ALIAS(second, first)
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS
};

static_assert(std::size(kNamedSlots) == std::size(kServiceTable), "one row per name of services.def");

}  // namespace

namespace {

// Puts the trap, then (with `routines`) the table's routine, in every slot
// services.def names, through `put(slot, routine)`.
template <typename Put>
void fill_services(Put put, bool routines) {
#define ZOL_SERVICE(name, group, slot, result, params) \
  put(kService_##name, Trap<kTrapName_##name, name##_fn>::address());
#define ZOL_SERVICE_ALIAS(second, first)
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS
  if (routines)
    for (const ServiceRow& row : kServiceTable) put(row.at, row.routine());
}

}  // namespace

void install_service_traps(Host& host) {
  fill_services([&host](ServiceSlot at, void* routine) { host.set_service(at, routine); }, false);
}

void install_services(Host& host) {
  fill_services([&host](ServiceSlot at, void* routine) { host.set_service(at, routine); }, true);
}

void* const* standard_service_group(int group) {
  static const std::vector<std::vector<void*>> groups = [] {
    std::vector<std::vector<void*>> filled(kServiceGroupCount, std::vector<void*>(kServiceSlotsPerGroup, nullptr));
    fill_services([&filled](ServiceSlot at, void* routine) { filled[at.group][at.slot] = routine; }, true);
    return filled;
  }();
  return groups[group].data();
}

}  // namespace zolhost
