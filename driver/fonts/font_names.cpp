// Indirect font names through the locale-qualified font-name key.
#include "fonts/font_names.h"

#include <cstring>

#include "binding/graphics_blocks.h"
#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "binding/translate_tables.h"
#include "host/locale.h"
#include "host/registry.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Bounds the whole composed path, not only the qualifier; zkfntkey's own work area has this size,
// and both functions check against it before they write.
constexpr int32_t kWorkRoom = 256;
constexpr int32_t kLocaleFlags = 32;
constexpr char kFontKey[] = "QDR\\FONTS";
constexpr int32_t kTranslateUpper = 2;

// The task for services called without a task of their own: the host's
// default control-block anchor stands for it.
TaskEnvironment* default_task() { return reinterpret_cast<TaskEnvironment*>(default_control_anchor()); }

// Appends "\" and a qualifier to the first `n` bytes of the work area,
// upper-cases the whole path and tells whether that key exists and holds
// values. The path's length goes to `*length`.
bool qualified_key_has_values(char* work, int32_t n, const char* qualifier, int32_t qualifier_length,
                              int32_t* length) {
  // The separator counts too: after the 9 characters of QDR\FONTS, a qualifier may have at most
  // 246. A refusal here leaves the work area and `*length` untouched.
  if (qualifier_length <= 0 || n + 1 + qualifier_length > kWorkRoom) return false;
  // A qualifier names one key: one holding a backslash would reach another.
  if (wzstpos(qualifier, qualifier_length, '\\') >= 0) return false;
  work[n] = '\\';
  std::memcpy(work + n + 1, qualifier, static_cast<size_t>(qualifier_length));
  *length = n + 1 + qualifier_length;
  // Translated in place, so the path the caller copies out afterwards is the upper-case one that
  // was looked up.
  wztxxlt(kTranslateUpper, work, work, *length);
  TaskEnvironment* task = default_task();
  RegistryKey key = nullptr;
  if (xaaopen(task, nullptr, static_cast<const char*>(work), *length, &key) != 0) return false;
  int32_t subkeys = 0, longest = 0, values = 0, fourth = 0, fifth = 0;
  const int32_t status = xaaqkey(task, key, &subkeys, &longest, &values, &fourth, &fifth, kLocaleFlags, 0);
  // Closed before the query's status is looked at, so a failed query does not leave the key open.
  xaaclos(task, key);
  // A key that holds only subkeys is turned down, which lets the caller go on to a less specific
  // one.
  return status == 0 && values > 0;
}

}  // namespace

// Both brackets are required, so an engine key name such as "<ttf> Name" is not indirect. The
// length test comes first and keeps the last index in range.
bool indirect_name(const char* name, int32_t length) {
  return name != nullptr && length >= 2 && name[0] == '<' && name[length - 1] == '>';
}

// Tries the full locale name, then its language, then settles for the plain name. With a locale
// named en_US, QDR\FONTS gives QDR\FONTS\EN_US, 9 + 1 + 5 = 15 characters. The result is a length
// without a terminator, and 0 means the name did not fit.
int32_t zkfntkey(const char* name, char* out, int32_t capacity) {
  const int32_t n = wzstlen(name);
  const LocaleRecord* locale = nullptr;
  const int32_t located = wztxgcli(default_task(), &locale);
  if (capacity < n || n > kWorkRoom) return 0;
  char work[kWorkRoom];
  std::memset(work, 0, sizeof work);
  // The plain name goes out first, so each later return of `n` already has its result in place.
  std::memcpy(out, name, static_cast<size_t>(n));
  std::memcpy(work, name, static_cast<size_t>(n));
  if (located != 0 || locale == nullptr || locale->name_length < 5) return n;

  int32_t length = 0;
  const int32_t locale_length = locale->name_length < static_cast<int32_t>(sizeof locale->name)
                                    ? locale->name_length
                                    : static_cast<int32_t>(sizeof locale->name);
  if (qualified_key_has_values(work, n, locale->name, locale_length, &length)) {
    // A qualified path too long for the caller ends the search with the plain name; the language
    // is not tried.
    if (length > capacity) return n;
    std::memcpy(out, work, static_cast<size_t>(length));
    return length;
  }
  char language[64];
  int32_t language_length = sizeof language;
  if (wzsxglc(locale, kLocaleLanguage, language, &language_length) != 0 || language_length <= 0) return n;
  if (language_length > static_cast<int32_t>(sizeof language)) language_length = sizeof language;
  // The second try overwrites the first qualifier from position `n` on. `length` is compared only
  // after success, when it is sure to belong to this path.
  if (!qualified_key_has_values(work, n, language, language_length, &length) || length > capacity) return n;
  std::memcpy(out, work, static_cast<size_t>(length));
  return length;
}

// `*out_length` is the room on entry and the result's length on return.
int32_t getIndirectFontName(TaskEnvironment* env, const char* name, int32_t length, char* out, int16_t* out_length) {
  const int32_t room = *out_length > 0 ? *out_length : 0;
  if (length < 0) length = 0;
  auto copy_name = [&]() {
    const int32_t n = length < room ? length : room;
    if (n > 0) std::memcpy(out, name, static_cast<size_t>(n));
    *out_length = static_cast<int16_t>(n);
  };
  if (!indirect_name(name, length)) {
    copy_name();
    return kOk;
  }
  char path[kFontKeyRoom];
  const int32_t path_length = zkfntkey(kFontKey, path, kFontKeyRoom);
  RegistryKey key = nullptr;
  int32_t status = yaaopen(env, nullptr, static_cast<const char*>(path), path_length, &key);
  if (status != 0) {
    *out_length = 0;
    // The only failure that hands back no name: the others return the bracketed name, cut to the
    // room, with their status.
    return status;
  }
  char value[kFontNameRoom];
  int32_t value_length = kFontNameRoom;
  int32_t type = 0;
  // The value's name is the text between the brackets: "<Body>" of length 6 asks for the 4
  // characters at name + 1.
  status = yaaqval(env, key, name + 1, length - 2, &type, value, &value_length, kRegistryValueFlags, 0);
  // A value longer than the caller's room is refused whole, not cut, since a shortened font name
  // could name another font.
  if ((status == 0 || status == kRegistryBufferTooSmall) && value_length > room) {
    status = kFontRequest;
    copy_name();
  } else if (status != 0) {
    copy_name();
  } else {
    if (value_length < 0) value_length = 0;
    std::memcpy(out, value, static_cast<size_t>(value_length));
    // A value that fills the room exactly gets no terminator, so callers must go by the length.
    if (value_length < room) out[value_length] = '\0';
    *out_length = static_cast<int16_t>(value_length);
  }
  yaaclos(env, key);
  return status;
}

}  // namespace zolpdsvg
