// The encodings a user names and the ones a text says it is in: what a
// program that reads a user's text (svgplay's scripts, registry files)
// needs of the host's text conversion (installed with the kit; the
// transcoders themselves are host_transcoders.h's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolhost {

// The encoding a user names: "UTF-8", "Latin-1" (also "ISO-8859-1"),
// "Windows-1252" (also "CP1252"), without regard to case, blanks, "-" or
// "_"; 0 for a name the host does not know.
int32_t encoding_by_name(const std::string& name);

// The encoding a byte-order mark at the start of `text` names when it is
// UTF-16 or UTF-32 ("UTF-16LE", "UTF-32BE", ...), text the host's readers
// (registry files, svgplay's scripts) refuse as such; null for any other.
const char* wide_encoding(std::string_view text);

}  // namespace zolhost
