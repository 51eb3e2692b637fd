// Host system options by name with a text value: xoptcgt.
//
// (Switches by name, xoptbgt, are served with the numbered options.)
#include <string>

#include "zolhost.h"

namespace zolhost {

namespace svc {

// The NUL-terminated value of the option `name` and its length, or null
// (length 0) when the option is not set. The text stays valid until the
// option is set again or cleared.
const char* xoptcgt(const char* name, int32_t* length) {
  if (length != nullptr) *length = 0;
  if (name == nullptr) return nullptr;
  const std::string* value = Host::current().text_option(name);
  if (value == nullptr) return nullptr;
  if (length != nullptr) *length = static_cast<int32_t>(value->size());
  return value->c_str();
}

}  // namespace svc

}  // namespace zolhost
