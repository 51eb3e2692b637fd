// Font codes: the names of the "CODE" sub-keys of a typeface, one per
// variant of the font. A code is a digit string of fixed-width parts:
// style (1), weight (2), and, as the typeface's ATTRIBUTES value "Type"
// (the kind) says, character set (bit 1, 6 digits), orientation (bit 2, 1
// digit) and size in decipoints (bit 4, 4 digits; a larger size takes more
// digits). After the font resolution has settled style, weight, character
// set and size, the code step composes the wanted code and, when no
// sub-key has exactly that name, chooses the closest one.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/fonts.h"
#include "registry/registry_access.h"

namespace zolpdsvg {

// One "CODE" sub-key, parsed by the layout of its kind.
struct FontCandidate {
  int64_t kind;          // the typeface's "Type"
  CountedName code;      // the sub-key name; length 0 when it could not be read
  int64_t orientation;   // the orientation digit (never compared)
  int32_t charset;
  int32_t size;          // decipoints
  int32_t style;
  int32_t weight;
};

// The layout a kind gives codes: kinds outside 0..7 count as 0.
int32_t code_layout(int64_t kind);

// Parses a candidate's code by its kind's layout: style, weight, then the
// character set, orientation and size parts the kind has, each read as
// decimal digits from its columns (the size, the last part, from its
// column to the end of the name). Parts the name does not reach stay 0.
// Returns 0.
int32_t ParseFontCode(FontCandidate* candidate);

// Chooses among `count` (at least 1) candidates of one typeface the code
// that serves `target` (its character set, size, style and weight) and
// copies it into `out`:
// - with a character-set part: the candidates of the target's character
//   set (none: the first candidate); among them, with a size part, the
//   closest size as below;
// - else with a size part: the largest size not above the target's, else
//   the smallest size (the first of equal sizes wins);
// - else (style, weight and perhaps orientation): the first candidate of
//   the target's style and weight, else the first of its style, else the
//   first candidate.
// Candidates count in the order the host enumerated them.
void GetClosestCode(zolhost::TaskEnvironment* env, FontCandidate* candidates, const zolhost::FontDescriptor* target, int32_t count,
                    CountedName* out);

// The code step of the font resolution: composes the code of `resolved`
// (style, weight, character set, size) and the device orientation for
// `kind` into `font_code`; when the typeface key has no "CODE" sub-key of
// that name, enumerates "CODE" and puts the closest code there (without
// sub-keys, or without memory for the candidates, the composed code
// stays). 0, or the registry's status when "CODE" cannot be opened or
// queried.
int32_t SelectFontCode(zolhost::TaskEnvironment* env, zolhost::RegistryKey typeface_key, const zolhost::FontDescriptor* resolved,
                       int32_t orientation, int64_t kind, CountedName* font_code);

}  // namespace zolpdsvg
