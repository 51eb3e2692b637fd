// The substitute host's locale identification.
#include <algorithm>
#include <cstring>

#include "host/locale.h"
#include "host_locale.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// Holds a host's locale record. wztxgcli hands out its address and wzsxglc cuts the language from
// it; set_locale rewrites it in place, so an earlier pointer sees the new name.
struct LocaleState {
  LocaleState() { set("en_US"); }
  void set(const std::string& name) {
    record = LocaleRecord{};
    // A longer name is cut to the field, with no NUL after it, so readers go by name_length.
    const size_t n = std::min(name.size(), sizeof record.name);
    std::memcpy(record.name, name.data(), n);
    record.name_length = static_cast<int32_t>(n);
  }
  LocaleRecord record{};
};

LocaleState& state(Host& host) { return host.state<LocaleState>(); }

}  // namespace

void set_locale(Host& host, const std::string& name) { state(host).set(name); }

namespace svc {

int32_t wztxgcli(TaskEnvironment* /*task*/, const LocaleRecord** locale) {
  const LocaleRecord& record = state(Host::current()).record;
  if (record.name_length <= 0 || locale == nullptr) return kNoLocale;
  *locale = &record;
  return kOk;
}

int32_t wzsxglc(const LocaleRecord* locale, int32_t kind, char* text, int32_t* length) {
  if (locale == nullptr || kind != kLocaleLanguage || text == nullptr || length == nullptr) return kNoLocale;
  if (locale->name_length <= 0) return kNoLocale;
  // strchr also matches its own terminator, so a zero byte ends the language too; "en_US" gives n
  // = 2.
  int32_t n = 0;
  while (n < locale->name_length && std::strchr("_.@", locale->name[n]) == nullptr) ++n;
  // Room on entry, bytes placed on return: room 1 yields "e" and still kOk.
  if (n > *length) n = *length > 0 ? *length : 0;
  if (n > 0) std::memcpy(text, locale->name, static_cast<size_t>(n));
  *length = n;
  return kOk;
}

}  // namespace svc

}  // namespace zolhost
