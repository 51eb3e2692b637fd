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

// The routine that provides the name, and the file under host/ that
// defines it (refused: its status); one that answers a count (refused: 0).
// tests/host holds each row's file to the routine it names.
#define PROVIDED(name, file) {kService_##name, &Served<kTrapName_##name, &svc::name, false, name##_fn>::address}
#define PROVIDED_COUNT(name, file) \
  {kService_##name, &Served<kTrapName_##name, &svc::name, true, name##_fn>::address}
// A routine, and its file under host/, that asks whether it is served
// itself.
#define UNSERVED(name, file) {kService_##name, &Unserved<kTrapName_##name, &svc::name, name##_fn>::address}
// A name the substitute host does not provide: its trap.
#define NOT_PROVIDED(name) {kService_##name, &Trap<kTrapName_##name, name##_fn>::address}

// One row per name of services.def, in its order.
const ServiceRow kServiceTable[] = {
    // ---- group 0
    PROVIDED(vir2g, "core/host_control_blocks.cpp"),
    PROVIDED(widelet, "images/image_writer.cpp"),
    PROVIDED(viidb2g, "images/image_writer.cpp"),
    PROVIDED(wiloadv, "images/image_writer.cpp"),
    PROVIDED(wmrealc, "core/aggregate_services.cpp"),
    PROVIDED(wrholds, "text/held_messages.cpp"),
    PROVIDED(wrmksub, "text/held_messages.cpp"),
    PROVIDED(wtrscrt, "core/host_control_blocks.cpp"),
    PROVIDED(wtrsset, "core/host_control_blocks.cpp"),
    PROVIDED(wzfmff, "text/strings.cpp"),
    PROVIDED_COUNT(wzfmif, "text/strings.cpp"),
    PROVIDED(wzoscmd, "core/command.cpp"),
    PROVIDED(wzrlchr, "text/number_text.cpp"),
    PROVIDED(wzstrup, "text/strings.cpp"),
    PROVIDED(wztxcod, "text/transcoders.cpp"),
    PROVIDED(wztxtri, "text/transcoders.cpp"),
    PROVIDED(wztxtrt, "text/transcoders.cpp"),
    PROVIDED_COUNT(wztxsam, "text/transcoders.cpp"),
    PROVIDED(wyrn6gf, "core/options.cpp"),
    // ---- group 4
    PROVIDED(wzsxcvt, "text/transcoders.cpp"),
    PROVIDED_COUNT(wzsxoff, "text/host_characters.cpp"),
    PROVIDED(wzsxupr, "text/host_characters.cpp"),
    PROVIDED(wzsxglc, "text/host_locale.cpp"),
    // ---- group 21
    PROVIDED(wztxtyp, "text/host_characters.cpp"),
    PROVIDED(wztxgcli, "text/host_locale.cpp"),
    // ---- group 30
    PROVIDED(xexit, "text/messages.cpp"),
    PROVIDED(xymheap, "core/host_control_blocks.cpp"),
    PROVIDED(xmemmsg, "text/messages.cpp"),
    PROVIDED(xoptbgt, "core/options.cpp"),
    PROVIDED(xoptcgt, "text/text_options.cpp"),
    PROVIDED(yyrcgef, "core/options.cpp"),
    PROVIDED(ypmlog, "text/messages.cpp"),
    PROVIDED(ypsstr, "text/strings.cpp"),
    PROVIDED(xpslog, "text/messages.cpp"),
    PROVIDED(ypsnlog, "text/messages.cpp"),
    PROVIDED(ypsnstr, "text/strings.cpp"),
    PROVIDED_COUNT(ypslstr, "text/strings.cpp"),
    PROVIDED(yprrlog, "tasks/tasks.cpp"),
    PROVIDED(ypmrstr, "text/held_messages.cpp"),
    PROVIDED(xytnsl, "core/host_control_blocks.cpp"),
    PROVIDED(xytngl, "core/host_control_blocks.cpp"),
    PROVIDED(xytngp, "core/host_control_blocks.cpp"),
    PROVIDED(yxrasgn, "files/host_files.cpp"),
    PROVIDED(yxrdasg, "files/host_files.cpp"),
    PROVIDED(yxname, "files/host_files.cpp"),
    PROVIDED(yxrinfo, "files/host_files.cpp"),
    PROVIDED(yxropen, "files/host_files.cpp"),
    PROVIDED(yxpos2b, "files/host_files.cpp"),
    PROVIDED(yxclose, "files/host_files.cpp"),
    PROVIDED(yxname2, "files/host_files.cpp"),
    PROVIDED(yaaeval, "registry/host_registry.cpp"),
    PROVIDED(yaaopen, "registry/host_registry.cpp"),
    PROVIDED(yaaclos, "registry/host_registry.cpp"),
    PROVIDED(yaaekey, "registry/host_registry.cpp"),
    PROVIDED(yaaqkey, "registry/host_registry.cpp"),
    PROVIDED(yaaqval, "registry/host_registry.cpp"),
    PROVIDED(yyrn6gf, "core/options.cpp"),
    // ---- group 39
    PROVIDED(xofprc, "pictures/host_data_sets.cpp"),
    PROVIDED(xhoclos, "core/host_catalog.cpp"),
    PROVIDED(xhoopen, "core/host_catalog.cpp"),
    PROVIDED(xhoread, "core/host_catalog.cpp"),
    PROVIDED(xhowrit, "core/host_catalog.cpp"),
    PROVIDED(xlmread, "core/host_catalog.cpp"),
    // ---- group 120
    PROVIDED(ggcbini, "core/host_control_blocks.cpp"),
    // ---- group 203
    PROVIDED(xopnt, "pictures/host_data_sets.cpp"),
    PROVIDED(xyvget, "pictures/host_data_sets.cpp"),
    PROVIDED(xoreopn, "pictures/host_data_sets.cpp"),
    PROVIDED(xvallvr, "pictures/host_data_sets.cpp"),
    PROVIDED(xvfind, "pictures/host_data_sets.cpp"),
    PROVIDED(xvgetd, "pictures/host_data_sets.cpp"),
    PROVIDED(xvgete, "pictures/host_data_sets.cpp"),
    PROVIDED(xvgeti, "pictures/host_data_sets.cpp"),
    PROVIDED(xvsele, "pictures/host_data_sets.cpp"),
    // ---- group 222
    PROVIDED(yugapnt, "core/aggregate_services.cpp"),
    NOT_PROVIDED(yugrebi),
    NOT_PROVIDED(yugscmp),
    NOT_PROVIDED(yugrdim),
    PROVIDED(yugqpop, "core/options.cpp"),
    // ---- the project's own: the door answers a refusal itself
    UNSERVED(zolserve, "tasks/entry_door.cpp"),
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
