// Indirect font names: a name of the form "<" name ">" stands for the
// typeface that the font-name key "QDR\FONTS" gives as the value of that
// name (without its brackets). The key may be qualified by the user's
// locale ("QDR\FONTS\EN_US") or language ("QDR\FONTS\EN"); a qualified key
// counts only when it holds values.
#pragma once

#include <cstdint>

#include "binding/globals.h"

namespace zolpdsvg {

// The room every caller gives the key path of `zkfntkey`.
constexpr int32_t kFontKeyRoom = 24;
// The room of a resolved name.
constexpr int32_t kFontNameRoom = 256;
// A name whose value does not fit the caller's room answers kFontRequest.

// True for an indirect name: at least two characters, "<" first and ">"
// last.
bool indirect_name(const char* name, int32_t length);

// The key path to use for the NUL-terminated key path `name` (the callers
// pass "QDR\FONTS"): `name` followed by "\" and the upper-cased locale name
// (when it has 5 characters or more and that key holds values), else by
// "\" and the upper-cased language (when its key holds values), else
// `name` itself as given. Written to `out` (no terminator; at most
// `capacity` bytes; a qualified path that would not fit gives the plain
// one). Returns its length, or 0 (nothing written) when `name` alone does
// not fit. Registry and locale calls run on the host's default task.
int32_t zkfntkey(const char* name, char* out, int32_t capacity);

// Resolves `length` bytes of `name` into `out`, whose room `*out_length`
// gives on entry; on return `*out_length` is the result's length. A name
// that is not indirect is copied as it stands (status 0). An indirect name
// gives its value (a NUL follows when room is left; status 0); the name
// itself when the value is missing (the registry's status) or does not fit
// the room (kFontNameTooLong); an empty result when the font-name key
// cannot be opened (the registry's status). A name is never copied beyond
// the room.
int32_t getIndirectFontName(zolhost::TaskEnvironment* env, const char* name, int32_t length, char* out, int16_t* out_length);

}  // namespace zolpdsvg
