// The service vector's registrations and the answers for routines that no
// file of the substitute host provides.
#include <type_traits>

#include "zolhost.h"

namespace zolhost {

namespace {

// Built on the first call, so registrations made during static initialisation find the list
// constructed, whatever the order of the source files.
std::vector<std::pair<ServiceSlot, void*>>& registrations() {
  static std::vector<std::pair<ServiceSlot, void*>> list;
  return list;
}

// R picks the answer: nothing for void, null for a pointer, else kNotProvided cast to R. Without a
// current host the call goes unlogged.
template <typename R>
R missing(const char* name) {
  if (Host::has_current()) Host::current().add_log(std::string("ERROR: host routine ") + name + " is not provided");
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return static_cast<R>(kNotProvided);
  }
}

template <const char* Name, typename Signature>
struct Trap;

template <const char* Name, typename R, typename... A>
struct Trap<Name, R(A...)> {
  static R call(A...) { return missing<R>(Name); }
};

// A signature ending in a C ellipsis is a distinct function type, which the specialisation above
// does not match.
template <const char* Name, typename R, typename... A>
struct Trap<Name, R(A..., ...)> {
  static R call(A..., ...) { return missing<R>(Name); }
};

// A string literal cannot be a template argument, so Trap takes a named array.
#define ZOL_SERVICE(name, group, slot, result, params) constexpr char kTrapName_##name[] = #name;
#define ZOL_SERVICE_ALIAS(second, first)
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS

}  // namespace

// Duplicates are kept, in call order.
bool register_service(ServiceSlot at, const char* /*name*/, void* routine) {
  registrations().emplace_back(at, routine);
  return true;
}

const std::vector<std::pair<ServiceSlot, void*>>& registered_services() { return registrations(); }

// Sets every listed slot unconditionally, so registered routines must be installed afterwards.
void install_service_traps(Host& host) {
#define ZOL_SERVICE(name, group, slot, result, params) \
  host.set_service(kService_##name, reinterpret_cast<void*>(&Trap<kTrapName_##name, name##_fn>::call));
#define ZOL_SERVICE_ALIAS(second, first)
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS
}

}  // namespace zolhost
