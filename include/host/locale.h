// The host's locale identification, as the module sees it.
//
// `wztxgcli(task, &locale)` hands out the host's locale record of a task:
// the locale's name as text with a length (for example "en_US", language
// and country). `wzsxglc(locale, kind, text, &length)` gives a part of a
// locale's name; kind 2 is its language ("en"): the text goes to `text`
// (room `*length` on entry, its length on return, no terminator). Both
// answer 0, or a failure status when the host has no locale (then nothing
// is written).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

struct LocaleRecord {
  int32_t name_length;  // 0
  char name[60];        // 4: no terminator
};
static_assert(offsetof(LocaleRecord, name) == 4);

// The part of a locale name `wzsxglc` gives for kind 2.
constexpr int32_t kLocaleLanguage = 2;

}  // namespace zolhost
