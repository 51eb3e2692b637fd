// What the fuzz targets that reach the driver share: a replay of a call
// script through the loaded module on a fresh substitute host, in one of
// the document settings, with every closed document checked.
//
// A fault aborts the process with a line saying what it is, so that the
// fuzzer keeps the input: a closed document that is not well-formed (after
// inflating a compressed one) or whose path data breaks the grammar, a file
// or temporary file left open after a close that answered success, a pool
// block left after the script's last close, a block handed to a pool that did not give it (the host's count,
// Host::foreign_releases), or a host routine that stopped the replay (the
// player's after_host_stop).
#pragma once

#include <cstdint>
#include <string>

#include "script.h"

namespace zolfuzz {

// A document setting: registry text read over the built-in registry.
struct Setting {
  const char* name;
  const char* registry;
};
extern const Setting kSettings[];
extern const int kSettingCount;

// The host text encodings svgplay's --encoding takes ("" is UTF-8).
extern const char* const kEncodings[];
extern const int kEncodingCount;

// Parses `script` and replays it (going on after failure statuses) in
// settings[setting] with the host's text in `encoding`. False when the
// script does not parse (nothing is replayed); a fault aborts.
bool replay_checked(const std::string& script, int setting, const std::string& encoding = "");
// The same for a parsed script.
void replay_checked(const svgplay::Script& script, int setting, const std::string& encoding = "");

// Bytes as a quoted script text: printable ASCII as it stands, the rest
// (and `"` and `\`) as escapes.
std::string quoted(const std::string& bytes);

// Documents checked so far in this process.
int64_t documents_checked();

}  // namespace zolfuzz
