// The substitute host's locale: what `wztxgcli` and `wzsxglc` answer.
//
// A host starts with the locale "en_US", whose language is "en" (the part
// of the name before its first "_", "." or "@"). An empty locale name
// means the host has none: both routines then answer kNoLocale.
#pragma once

#include <string>

#include "host/status.h"

namespace zolhost {

class Host;

void set_locale(Host& host, const std::string& name);

}  // namespace zolhost
