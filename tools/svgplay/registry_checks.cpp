// The checks svgplay makes of a registry before anything replays, against
// the list of the values the driver reads (registry_values.cpp): a name it
// never reads (with the nearest it does), a value of another kind, a word
// it does not know, a number outside what it takes or its field holds, a
// key written with "/", settings that take no effect alone; and how a
// registry value is shown in what svgplay says.
#include "registry_checks.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

#include "host/registry.h"
#include "host/settings.h"
#include "host_registry.h"
#include "player.h"
#include "zolhost.h"

namespace svgplay {

namespace {

using zolhost::integer_of;
using zolhost::real_of;
using zolhost::Registry;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- names

bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The edit distance of two names, letters compared without case.
size_t distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name of `names` nearest to `name` (the first of equals).
template <typename Names, typename NameOf>
std::string nearest(const std::string& name, const Names& names, NameOf name_of) {
  std::string best;
  size_t best_distance = SIZE_MAX;
  for (const auto& candidate : names) {
    const size_t d = distance(name, name_of(candidate));
    if (d < best_distance) {
      best_distance = d;
      best = name_of(candidate);
    }
  }
  return best;
}

// The name of `names` near `name`, one a slip of the keys could have made
// of it (at most two edits, or a quarter of the name, and fewer than half
// of it), else "": a name like none the driver reads is offered none.
template <typename Names, typename NameOf>
std::string near_name(const std::string& name, const Names& names, NameOf name_of) {
  const std::string best = nearest(name, names, name_of);
  const size_t d = distance(name, best);
  return d <= std::max<size_t>(2, name.size() / 4) && d * 2 < name.size() ? best : std::string();
}

const PrinterRegistryKey* row_of(const std::string& path) {
  for (const PrinterRegistryKey& row : printer_registry_keys())
    if (strcasecmp(row.path, path.c_str()) == 0) return &row;
  return nullptr;
}

// ---------------------------------------------------------------- values


std::string range_text(double low, double high) {
  if (high == kInfinity) return number_text(low) + " and above";
  return number_text(low) + " to " + number_text(high);
}

std::string word_list(const char* const* words) {
  std::string list;
  for (int k = 0; words[k] != nullptr; ++k) {
    if (k > 0) list += ", ";
    list += words[k];
  }
  return list;
}

// True when `text` is a number as a registry file writes one (a whole
// one for `integer`): the value meant, in quotes.
bool number_in_quotes(const std::string& text, bool integer) {
  int64_t n = 0;
  double d = 0;
  return integer ? zolhost::parse_integer(text, &n) : zolhost::parse_real(text, &d);
}

// Whether the driver matches `value` to one of `words`: not longer than the
// word and equal to its first bytes (with or without case).
bool matches_word(const std::string& value, const char* const* words, bool with_case) {
  for (int k = 0; words[k] != nullptr; ++k) {
    const size_t n = std::strlen(words[k]);
    if (value.size() > n) continue;
    if ((with_case ? std::strncmp(value.c_str(), words[k], value.size())
                   : strncasecmp(value.c_str(), words[k], value.size())) == 0)
      return true;
  }
  return false;
}

// Whether a word the driver does not match with case is read as meant all
// the same: it is, but for case, the word the driver takes for any other
// ("gzip": the driver reads GZIP for every header but ZLIB).
bool read_as_meant(const ValueRule& rule, const std::string& value) {
  return rule.with_case && rule.otherwise_word != nullptr && strcasecmp(value.c_str(), rule.otherwise_word) == 0;
}

struct Check {
  std::string key;  // the key's full path, for messages
  RegistryFindings* findings;

  std::string lead(const ValueRule& rule, const Registry::Value& v) const {
    return "[" + key + "] " + rule.name + " = " + shown_value(v.type, v.bytes);
  }
  void warn(const std::string& text) const { findings->warnings.push_back(text); }
  void refuse(const std::string& text) const { findings->refusals.push_back(text); }

  void wrong_kind(const ValueRule& rule, const Registry::Value& v, const char* wanted, const std::string& advice) const {
    std::string line = lead(rule, v) + " is " + value_kind_name(v.type) + ", but the driver reads " + wanted + " there";
    if (!advice.empty()) line += " (" + advice + ")";
    line += ": it takes the value for unset (";
    line += rule.unset;
    line += ")";
    warn(line);
  }

  void number(const ValueRule& rule, const Registry::Value& v, double value) const {
    if (value < rule.least || value > rule.greatest) {
      std::string line = lead(rule, v) + ": ";
      if (rule.refusal[0] != '\0') {
        line += rule.refusal;
        line += " (it takes ";
        line += range_text(rule.low, rule.high) + ")";
      } else {
        line += rule.greatest == INT16_MAX ? "the driver keeps a 16-bit" : "the driver keeps a 32-bit";
        line += " integer there, which cannot hold it (";
        line += range_text(rule.least, rule.greatest) + ")";
      }
      refuse(line);
      return;
    }
    if (value >= rule.low && value <= rule.high) return;
    std::string line = lead(rule, v) + " is outside the " + range_text(rule.low, rule.high) + " the driver takes there";
    if (rule.flag) {
      line += zolhost::flag_on(static_cast<int64_t>(value)) ? ": it reads it as on" : ": it reads it as off (only 1 is on)";
    } else if (rule.otherwise[0] != '\0') {
      line += ": ";
      line += rule.otherwise;
    }
    warn(line);
  }

  // A byte the driver writes between the document's records: one that is
  // not XML white space leaves no well-formed document.
  void blank(const ValueRule& rule, const Registry::Value& v, unsigned char byte) const {
    if (!rule.blank || byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n') return;
    refuse(lead(rule, v) + ": the driver pads the document's records with it, and the document would not be "
                           "well-formed XML (it takes a blank, a tab, CR or LF: 32, 9, 13 or 10)");
  }

  void value(const ValueRule& rule, const Registry::Value& v) const {
    switch (rule.kind) {
      case ValueKind::kInteger:
        if (v.type == zolhost::kRegistryInteger) return number(rule, v, static_cast<double>(integer_of(v.bytes)));
        wrong_kind(rule, v, "an integer",
                   v.type == zolhost::kRegistryText && number_in_quotes(v.bytes, true)
                       ? std::string("write ") + rule.name + " = " + v.bytes + ", without quotes"
                       : std::string());
        return;
      case ValueKind::kReal:
        if (v.type == zolhost::kRegistryInteger) return number(rule, v, static_cast<double>(integer_of(v.bytes)));
        if (v.type == zolhost::kRegistryReal) return number(rule, v, real_of(v.bytes));
        wrong_kind(rule, v, "a number",
                   number_in_quotes(v.bytes, false) ? std::string("write ") + rule.name + " = " + v.bytes + ", without quotes"
                                                    : std::string());
        return;
      case ValueKind::kText:
        if (v.type != zolhost::kRegistryText) return wrong_kind(rule, v, "a text", "in double quotes");
        if (rule.most > 0 && v.bytes.size() > static_cast<size_t>(rule.most))
          warn(lead(rule, v) + " has " + std::to_string(v.bytes.size()) + " bytes: the driver reads at most " +
               std::to_string(rule.most) + " there, and takes a longer text for unset (" + rule.unset + ")");
        return;
      case ValueKind::kWord: {
        if (v.type != zolhost::kRegistryText)
          return wrong_kind(rule, v, "a word", word_list(rule.words) + ", in double quotes");
        if (v.bytes.empty() || matches_word(v.bytes, rule.words, rule.with_case) || read_as_meant(rule, v.bytes)) return;
        std::string line = lead(rule, v) + " is no word the driver reads there (" + word_list(rule.words) +
                           ", or a leading part of one";
        if (rule.with_case && matches_word(v.bytes, rule.words, false)) line += "; case counts";
        line += ")";
        if (rule.otherwise[0] != '\0') {
          line += ": ";
          line += rule.otherwise;
        }
        warn(line);
        return;
      }
      case ValueKind::kByte:
        if (v.type == zolhost::kRegistryInteger) {
          const int64_t n = integer_of(v.bytes);
          if (n < 0 || n > 255)
            refuse(lead(rule, v) + ": the driver reads one byte there, which cannot hold it (0 to 255, or a text of one "
                                   "character)");
          else
            blank(rule, v, static_cast<unsigned char>(n));
          return;
        }
        if (v.type == zolhost::kRegistryText && v.bytes.size() == 1) return blank(rule, v, static_cast<unsigned char>(v.bytes[0]));
        if (v.type == zolhost::kRegistryText)
          refuse(lead(rule, v) + ": the driver reads one byte there, which cannot hold " +
                 std::to_string(v.bytes.size()) + " (0 to 255, or a text of one character)");
        else
          wrong_kind(rule, v, "one byte", "an integer of 0 to 255, or a text of one character");
        return;
    }
  }

  // The values of a key against the rules for it: a name the driver never
  // reads there is said with the nearest it reads.
  void values(const Registry::Key& k, const std::vector<ValueRule>& rules) const {
    for (const Registry::Value& v : k.values) {
      const auto rule = std::find_if(rules.begin(), rules.end(), [&](const ValueRule& r) { return same_name(v.name, r.name); });
      if (rule != rules.end()) {
        value(*rule, v);
        continue;
      }
      std::string warning = std::string("the driver never reads the value '") + v.name + "' of [" + key + "]";
      const std::string near = near_name(v.name, rules, [](const ValueRule& r) { return std::string(r.name); });
      if (!near.empty()) warning += " (the nearest name it reads there: '" + near + "')";
      warn(warning);
    }
  }
};

// The keys below the printer's key, against the list.
void check_key(const Registry::Key& key, const std::string& path, const std::string& full,
               const PrinterRegistryKey& row, RegistryFindings* findings) {
  if (!row.named_values) Check{full, findings}.values(key, row.values);
  if (row.named_keys) return;
  for (const auto& sub : key.keys) {
    const std::string sub_path = path.empty() ? sub->name : path + "\\" + sub->name;
    const std::string sub_full = full + "\\" + sub->name;
    const PrinterRegistryKey* sub_row = row_of(sub_path);
    if (sub_row != nullptr) {
      check_key(*sub, sub_path, sub_full, *sub_row, findings);
      continue;
    }
    std::string warning = std::string("the driver never reads the key [") + sub_full + "]";
    const std::string near = near_name(sub->name, row.keys, [](const char* name) { return std::string(name); });
    if (!near.empty()) warning += " (the nearest key it reads there: '" + near + "')";
    findings->warnings.push_back(warning);
  }
}

// Keys whose names hold "/" where "\" was meant: the path they stand for,
// read with "\", begins as the registry's own keys do.
void check_slashes(const Registry& registry, RegistryFindings* findings) {
  std::vector<const Registry::Key*> pending{registry.root()};
  while (!pending.empty()) {
    const Registry::Key* key = pending.back();
    pending.pop_back();
    for (const auto& sub : key->keys) pending.push_back(sub.get());
    if (key->name.find('/') == std::string::npos) continue;
    std::string path = Registry::path_of(key);
    std::string meant = path;
    std::replace(meant.begin(), meant.end(), '/', '\\');
    if (strncasecmp(meant.c_str(), "CORE\\", 5) != 0 && strncasecmp(meant.c_str(), "QDR\\", 4) != 0) continue;
    findings->warnings.push_back("the key [" + path + "] is written with \"/\": the driver reads no such key (a key "
                                 "path is written with \"\\\": [" + meant + "])");
  }
}

// ------------------------------------------------------------ key names

// The keys the driver reads at the top of the registry and below
// CORE\PRINTING (SVG: its driver class's key).
constexpr const char* kTopKeys[] = {"CORE", "QDR"};
constexpr const char* kCoreKeys[] = {"PRINTING"};
constexpr const char* kPrintingKeys[] = {"PRINTERS", "PROTOCOLS", "PAPER SIZES", "ALIAS", "FREETYPE", "SVG"};

// The name of `names` near `name` (near_name), else "".
template <size_t N>
std::string close_name(const std::string& name, const char* const (&names)[N]) {
  return near_name(name, names, [](const char* n) { return std::string(n); });
}

template <size_t N>
bool one_of(const std::string& name, const char* const (&names)[N]) {
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return same_name(name, n); });
}

// Keys the driver never reads where it looks for its own: a key at the top
// other than CORE and QDR (settings written under [SVG] or [ADVANCED]:
// said with where they belong), and a key below CORE or CORE\PRINTING close
// to one it reads there (said with that name). Everything below such a key
// is read by no one.
void check_key_names(const Registry& registry, const std::string& printer, RegistryFindings* findings) {
  const std::string settings = std::string("[") + printer_key(printer) + "\\ADVANCED]";
  for (const auto& top : registry.root()->keys) {
    if (one_of(top->name, kTopKeys) || top->name.find('/') != std::string::npos) continue;
    const std::string near = close_name(top->name, kTopKeys);
    findings->warnings.push_back("the driver never reads the key [" + top->name + "]" +
                                 (near.empty() ? std::string() : " (the nearest key it reads there: '" + near + "')") +
                                 ": its keys are under [CORE\\PRINTING] and [QDR\\FONTS], and the printer's settings "
                                 "under " + settings + ", so nothing under [" + top->name + "] takes effect");
  }
  const Registry::Key* core = registry.find("CORE");
  if (core == nullptr) return;
  const auto unread = [&](const std::string& parent, const Registry::Key& key, const std::string& near) {
    findings->warnings.push_back("the driver never reads the key [" + parent + "\\" + key.name +
                                 "] (the nearest key it reads there: '" + near + "'), so nothing under it takes effect");
  };
  for (const auto& key : core->keys) {
    if (one_of(key->name, kCoreKeys)) continue;
    const std::string near = close_name(key->name, kCoreKeys);
    if (!near.empty()) unread("CORE", *key, near);
  }
  const Registry::Key* printing = registry.find("CORE\\PRINTING");
  if (printing == nullptr) return;
  for (const auto& key : printing->keys) {
    if (one_of(key->name, kPrintingKeys)) continue;
    const std::string near = close_name(key->name, kPrintingKeys);
    if (!near.empty()) unread("CORE\\PRINTING", *key, near);
  }
}

// ------------------------------------------------------- settings alone

// Settings that take no effect without another: compression asked for
// without a method (the driver takes none: UNCOMPRESSED), a method or a
// header without compression asked for.
void check_lone_settings(const Registry& registry, const std::string& printer, RegistryFindings* findings) {
  const std::string key = printer_key(printer) + "\\ADVANCED";
  const Registry::Key* advanced = registry.find(key);
  if (advanced == nullptr) return;
  const auto text_of = [&](const char* name) -> const std::string* {
    const Registry::Value* v = registry.value(key, name);
    return v != nullptr && v->type == zolhost::kRegistryText ? &v->bytes : nullptr;
  };
  const std::string* enabled = text_of("Compression Enabled");
  const std::string* method = text_of("Compression Method");
  const std::string* header = text_of("Compression Header");
  // As the driver matches them: a leading part, without case; "" the first.
  const auto is = [](const std::string* text, const char* word) {
    return text != nullptr && text->size() <= std::strlen(word) && strncasecmp(text->c_str(), word, text->size()) == 0;
  };
  const bool never = enabled == nullptr || is(enabled, "NEVER");
  const bool uncompressed = method == nullptr || is(method, "UNCOMPRESSED");
  const std::string at = "[" + key + "] ";
  if (!never && uncompressed && method == nullptr) {
    findings->warnings.push_back(at + "Compression Enabled = \"" + *enabled + "\"" +
                                 " takes no effect alone: without a Compression Method the driver writes the document "
                                 "plain (add Compression Method = \"DEFLATE\", as examples/compressed.reg does)");
    return;
  }
  if (never && method != nullptr && !uncompressed)
    findings->warnings.push_back(at + "Compression Method = \"" + *method + "\"" +
                                 " takes no effect alone: the driver compresses only when Compression Enabled asks "
                                 "(add Compression Enabled = \"ALWAYS\", as examples/compressed.reg does)");
  if (header != nullptr && (never || uncompressed))
    findings->warnings.push_back(at + "Compression Header = \"" + *header + "\"" +
                                 " takes no effect alone: the header is written only on a compressed document (add "
                                 "Compression Enabled = \"ALWAYS\" and Compression Method = \"DEFLATE\", as "
                                 "examples/compressed.reg does)");
}

// The values of CORE\\PRINTING the driver reads, against their rules.
void check_printing_values(const Registry& registry, RegistryFindings* findings) {
  constexpr char kPrinting[] = "CORE\\PRINTING";
  const Check check{kPrinting, findings};
  for (const ValueRule& rule : printing_registry_values())
    if (const Registry::Value* value = registry.value(kPrinting, rule.name)) check.value(rule, *value);
}

// The default font's typeface: one the registry does not know would be
// taken for another face without a word, where a font request naming it
// fails; refused, with the typefaces it knows.
void check_default_typeface(const Registry& registry, const std::string& printer, RegistryFindings* findings) {
  const std::string key = printer_key(printer) + "\\DEFAULT SETTINGS";
  const Registry::Value* typeface = registry.value(key, "Font Typeface");
  if (typeface == nullptr || typeface->type != zolhost::kRegistryText || typeface->bytes.size() > 256 ||
      typeface_known(registry, printer, typeface->bytes))
    return;
  const std::string choices = typeface_choices(registry, printer);
  findings->refusals.push_back("[" + key + "] Font Typeface = " + shown_value(typeface->type, typeface->bytes) +
                               ": the registry knows no typeface '" + typeface->bytes +
                               "', and the driver would draw the default font in another face without a word (" +
                               (choices.empty() ? std::string("it lists none; ") : choices + ", ") +
                               "or leave Font Typeface out)");
}

// ------------------------------------------------------------- repeats

// How many warnings of one kind are said before the rest are counted.
constexpr size_t kSaidOfAKind = 5;

// The kind of a warning: its words without the names it quotes ('...'),
// and a key it says the driver never reads taken as its parent key; so the
// values and keys of one key that the driver never reads are one kind.
std::string warning_kind(const std::string& warning) {
  std::string kind;
  bool quoted = false;
  for (const char c : warning) {
    if (c == '\'') quoted = !quoted;
    if (!quoted) kind += c;
  }
  constexpr std::string_view kUnreadKey = "the driver never reads the key [";
  if (std::string_view(kind).substr(0, kUnreadKey.size()) == kUnreadKey) {
    const size_t end = kind.find(']');
    const size_t parent = kind.rfind('\\', end);
    if (end != std::string::npos && parent != std::string::npos && parent > kUnreadKey.size())
      kind.erase(parent, end - parent);
  }
  return kind;
}

// Past the first few warnings of a kind, the rest are one line with their
// count.
void cap_repeats(std::vector<std::string>* warnings) {
  std::map<std::string, size_t> seen;
  std::vector<std::string> kept;
  std::vector<std::pair<size_t, std::string>> counts;  // after kept[first]: the kind
  for (std::string& warning : *warnings) {
    const std::string kind = warning_kind(warning);
    const size_t n = ++seen[kind];
    if (n <= kSaidOfAKind) kept.push_back(std::move(warning));
    if (n == kSaidOfAKind) counts.emplace_back(kept.size(), kind);
  }
  std::vector<std::string> said;
  size_t next = 0;
  for (size_t k = 0; k <= kept.size(); ++k) {
    for (; next < counts.size() && counts[next].first == k; ++next) {
      const size_t more = seen[counts[next].second] - kSaidOfAKind;
      if (more > 0)
        said.push_back(std::string("... and ") + std::to_string(more) + " more warning" + (more == 1 ? "" : "s") +
                       " like the one above");
    }
    if (k < kept.size()) said.push_back(std::move(kept[k]));
  }
  *warnings = std::move(said);
}

}  // namespace

// ------------------------------------------------------------- interface

std::string printer_protocol(const Registry& registry, const std::string& printer) {
  const std::string output = printer_key(printer) + "\\PRINTER SETUP\\OUTPUT";
  const auto text_of = [&](const std::string& path, const std::string& name) { return registry_text(registry, path, name); };
  const Registry::Value* own = registry.value(output, "Protocol");
  if (own != nullptr && own->type == zolhost::kRegistryText && own->bytes != "Default") return own->bytes;
  // The driver class's, for the printer's device type, else its default.
  const std::string type = text_of(output, "Device Type");
  const std::string by_type = type.empty() ? std::string() : text_of("CORE\\PRINTING\\SVG\\Protocol", type);
  return by_type.empty() ? text_of("CORE\\PRINTING\\SVG\\Protocol", "Default") : by_type;
}

std::string protocol_key(const Registry& registry, const std::string& printer) {
  const std::string protocol = printer_protocol(registry, printer);
  if (protocol.empty() || protocol.find('\\') != std::string::npos) return "";
  return "CORE\\PRINTING\\PROTOCOLS\\" + protocol;
}

RegistryFindings check_registry(const Registry& registry, const std::string& printer) {
  RegistryFindings findings;
  const std::string full = printer_key(printer);
  const Registry::Key* key = registry.find(full);
  const PrinterRegistryKey* row = row_of("");
  if (key != nullptr && row != nullptr) check_key(*key, "", full, *row, &findings);
  const std::string path = protocol_key(registry, printer);
  if (const Registry::Key* protocol = path.empty() ? nullptr : registry.find(path)) {
    Check{path, &findings}.values(*protocol, protocol_registry_values());
    for (const auto& sub : protocol->keys)
      findings.warnings.push_back("the driver never reads the key [" + path + "\\" + sub->name + "]");
  }
  check_slashes(registry, &findings);
  check_key_names(registry, printer, &findings);
  check_lone_settings(registry, printer, &findings);
  check_default_typeface(registry, printer, &findings);
  check_printing_values(registry, &findings);
  cap_repeats(&findings.warnings);
  return findings;
}

const char* value_kind_name(int32_t type) {
  return type == zolhost::kRegistryInteger ? "an integer" : type == zolhost::kRegistryReal ? "a real" : "a text";
}

std::string shown_value(int32_t type, const std::string& bytes) {
  if (type == zolhost::kRegistryInteger) return std::to_string(zolhost::integer_of(bytes));
  if (type == zolhost::kRegistryReal) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, zolhost::real_of(bytes)).ptr;
    std::string shown(text, end);
    if (shown.find_first_of(".en") == std::string::npos) shown += ".0";
    return shown;
  }
  constexpr size_t kShown = 60;
  std::string shown = "\"";
  if (bytes.size() <= kShown) return shown + bytes + "\"";
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
  return shown + bytes.substr(0, cut) + "...\"";
}


}  // namespace svgplay
