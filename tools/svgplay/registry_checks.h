// What svgplay knows of the registry values the driver reads under a
// printer's key and under its protocol's key (the document's settings from
// the driver's own list, include/host/settings.def): their names, the kind the
// driver reads each as (an integer, a real, a text, one of a few words, one
// byte) and the values it takes as they are. Checked before anything
// replays, so that a setting the driver would drop, change or write into
// the document as it stands is said, not found in the document. The list:
// registry_values.cpp; the checks: registry_checks.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zolhost {
class Registry;
}

namespace svgplay {

// How the driver reads a value.
enum class ValueKind {
  kInteger,  // a 64-bit integer (a real or a text is not read: unset)
  kReal,     // a real, or an integer taken as its value
  kText,     // a text of at most `most` bytes (a longer one is not read)
  kWord,     // a text: one of `words`, or a leading part of one
  kByte,     // one byte: an integer of 0 to 255, or a text of one character
};

// One value the driver reads, and what it takes.
struct ValueRule {
  const char* name;
  ValueKind kind;
  // kInteger, kReal: the values taken as they are (others are warned of)
  // and what the field holds (a value outside it is refused).
  double low = 0, high = 0;
  double least = 0, greatest = 0;
  // kText, kWord: the longest text read, in bytes (0: no bound).
  int most = 0;
  const char* const* words = nullptr;  // kWord: null-ended
  bool with_case = false;              // kWord: compared with case (else without)
  bool blank = false;                  // kByte: written into the document, XML white space only
  bool flag = false;                   // kInteger: a flag, on by zolhost::flag_on (said of a value outside low..high)
  std::string unset{};             // what the driver takes when the value is unset or not read
  std::string otherwise{};         // what it makes of a value outside low..high, or of another word
  const char* otherwise_word = nullptr;  // kWord: the word it reads another word as, if one
  const char* refusal = "";        // why a value outside least..greatest is refused
};

// A key under a printer's registry key that the driver reads, by its path
// below the printer's key ("" the printer's key itself): the values and
// key names it reads there. A key whose values (or keys) are names the
// user chooses (typefaces, papers, resolutions) is not checked there.
struct PrinterRegistryKey {
  const char* path;
  std::vector<ValueRule> values;
  std::vector<const char*> keys;
  bool named_values;
  bool named_keys;
};
// The one list of them.
const std::vector<PrinterRegistryKey>& printer_registry_keys();
// The values the driver reads under the key of the printer's protocol
// (CORE\PRINTING\PROTOCOLS\<protocol>).
const std::vector<ValueRule>& protocol_registry_values();
// The values the driver reads under CORE\PRINTING that a registry file
// may get wrong (the key holds the host's own values too).
const std::vector<ValueRule>& printing_registry_values();

// What svgplay says of a registry before the replay (each line without
// "svgplay: " or "svgplay: warning: "): warnings of a value or key under
// the printer's key (or its protocol's) that the driver never reads, with
// the nearest name it reads there; of a value of another kind than the
// driver reads, a word it does not know, a number outside what it takes;
// of a key written with "/" for "\". Refusals of a value that does not fit
// the field the driver reads it into, or that it would write into the
// document as it stands: the replay does not begin.
struct RegistryFindings {
  std::vector<std::string> warnings;
  std::vector<std::string> refusals;
};
RegistryFindings check_registry(const zolhost::Registry& registry, const std::string& printer);

// The protocol the printer's output uses: its PRINTER SETUP\OUTPUT
// "Protocol" (unless "Default"), else the driver class's for the printer's
// device type; empty when neither names one.
std::string printer_protocol(const zolhost::Registry& registry, const std::string& printer);
// The key of that protocol's settings (CORE\PRINTING\PROTOCOLS\NAME);
// empty when the printer names none, or a name with a backslash, which
// names no key of its own.
std::string protocol_key(const zolhost::Registry& registry, const std::string& printer);

// A registry value as a registry file writes it: 12, 0.5, "text" (a long
// text cut); outside text, to be shown as messages show it.
std::string shown_value(int32_t type, const std::string& bytes);

// The kind of a registry value, as messages name it: "an integer", "a
// real", "a text".
const char* value_kind_name(int32_t type);

// A number as svgplay's words of the registry write it: a whole one
// without a point, infinity as "any".
std::string number_text(double v);

// The numbered host options the driver reads, and what each is for.
struct HostOptionUse {
  int option;
  const char* use;
};
const std::vector<HostOptionUse>& driver_options();

}  // namespace svgplay
