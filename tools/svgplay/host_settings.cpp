// The settings of a replay that come from the host: the printer, the
// output path, and the numbered options.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "host_options.h"
#include "host_registry.h"
#include "player.h"
#include "zolhost.h"

namespace svgplay {

using namespace zolhost;

std::string registry_text(const Registry& registry, const std::string& path, const std::string& name) {
  const Registry::Value* value = registry.value(path, name);
  if (value == nullptr || value->type != kRegistryText) return "";
  return value->bytes;
}

std::string printer_key(const std::string& printer) { return "CORE\\PRINTING\\PRINTERS\\" + printer; }

std::string printer_name(Host& host, const std::string& printer) {
  if (!printer.empty()) return printer;
  const std::string from_registry = registry_text(registry(host), "CORE\\PRINTING", "DEFAULT PRINTER");
  return from_registry.empty() ? "SVG" : from_registry;
}

std::string default_output(Host& host, const std::string& printer, const std::string& script_path) {
  const std::string configured =
      registry_text(registry(host), printer_key(printer) + "\\PRINTER SETUP\\OUTPUT", "File");
  if (!configured.empty()) return configured;
  if (script_path == "-" || script_path == "<stdin>" || script_path.empty()) return "svgplay.svg";
  // The extension: from the last dot of the file's name, unless the name
  // begins with it.
  const size_t slash = script_path.find_last_of('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = script_path.find_last_of('.');
  std::string stem = script_path;
  if (dot != std::string::npos && dot > name_start) stem = script_path.substr(0, dot);
  // A script whose name ends in .svg (in any case) is never replaced: its
  // document's name adds .svg to it (chart.svg writes chart.svg.svg).
  std::string output = stem + ".svg";
  if (strcasecmp(output.c_str(), script_path.c_str()) == 0) output = script_path + ".svg";
  return output;
}

namespace {

constexpr char kEngineFaces[] = "CORE\\PRINTING\\FREETYPE\\FONTS";
constexpr const char* kAliasGroups[] = {"CORE\\PRINTING\\ALIAS\\FONTS\\SVG",
                                        "CORE\\PRINTING\\ALIAS\\FONTS\\FREETYPE"};
constexpr char kFontNames[] = "QDR\\FONTS";

// A name as the driver looks it up: runs of blanks one, none at either end.
std::string squeezed(const std::string& name) {
  std::string out;
  bool blank = false;
  for (const char c : name) {
    if (c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Whether the key `path`\`name` exists (a name with a backslash is none).
bool key_named(const Registry& reg, const std::string& path, const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos && reg.find(path + "\\" + name) != nullptr;
}

// The font-name key's values, when it is the one the driver reads: a key
// below it that holds values (a locale's or a language's) may stand in
// its place, and then its names are not judged (null).
const Registry::Key* indirect_names(const Registry& reg) {
  const Registry::Key* names = reg.find(kFontNames);
  if (names == nullptr) return nullptr;
  for (const auto& sub : names->keys)
    if (!sub->values.empty()) return nullptr;
  return names;
}

bool indirect(const std::string& name) { return name.size() >= 2 && name.front() == '<' && name.back() == '>'; }

}  // namespace

std::vector<std::string> known_typefaces(const Registry& reg, const std::string& printer) {
  // The printer's own fonts, the aliases of the driver's group and of the
  // font engine's, the font engine's faces under their key names ("<ttf>
  // DejaVu Sans"), and the indirect names ("<Sans>") whose value is one
  // of them: the names a request's typeface is looked up by.
  std::set<std::string> names;
  if (const Registry::Key* fonts = reg.find(printer_key(printer) + "\\PRINTER SETUP\\FONTS"))
    for (const auto& key : fonts->keys) names.insert(key->name);
  for (const char* group : kAliasGroups)
    if (const Registry::Key* aliases = reg.find(group))
      for (const Registry::Value& value : aliases->values) names.insert(value.name);
  if (const Registry::Key* faces = reg.find(kEngineFaces))
    for (const auto& key : faces->keys)
      if (!key->name.empty() && key->name[0] == '<') names.insert(key->name);
  if (const Registry::Key* indirects = indirect_names(reg))
    for (const Registry::Value& value : indirects->values)
      if (value.type == kRegistryText && !indirect(value.bytes) && typeface_known(reg, printer, value.bytes))
        names.insert(std::string("<").append(value.name).append(">"));
  return std::vector<std::string>(names.begin(), names.end());
}

bool typeface_known(const Registry& reg, const std::string& printer, const std::string& typeface) {
  std::string name = squeezed(typeface);
  if (name.empty()) return true;  // none asked for
  if (indirect(name)) {
    const Registry::Key* indirects = reg.find(kFontNames);
    if (indirects != nullptr && indirect_names(reg) == nullptr) return true;  // a locale's names: not judged
    const Registry::Value* value = reg.value(kFontNames, name.substr(1, name.size() - 2));
    if (value != nullptr && value->type == kRegistryText && !value->bytes.empty()) name = squeezed(value->bytes);
  }
  if (key_named(reg, printer_key(printer) + "\\PRINTER SETUP\\FONTS", name)) return true;
  for (const char* group : kAliasGroups)
    if (reg.value(group, name) != nullptr) return true;
  if (name[0] == '<') {
    // An engine face by its key name; a blank follows the format's ">".
    const size_t close = name.find('>');
    if (close != std::string::npos && close + 1 < name.size() && name[close + 1] != ' ')
      name = name.substr(0, close + 1).append(" ").append(name, close + 1, std::string::npos);
    return key_named(reg, kEngineFaces, name);
  }
  // An engine face by its name alone: behind a format code.
  if (const Registry::Key* faces = reg.find(kEngineFaces))
    for (const auto& key : faces->keys) {
      const size_t close = key->name.find("> ");
      if (!key->name.empty() && key->name[0] == '<' && close != std::string::npos &&
          strcasecmp(key->name.c_str() + close + 2, name.c_str()) == 0)
        return true;
    }
  return false;
}

std::string typeface_choices(const Registry& reg, const std::string& printer) {
  const std::vector<std::string> known = known_typefaces(reg, printer);
  if (known.empty()) return "";
  std::string choices = "use one of";
  for (size_t k = 0; k < known.size(); ++k) {
    choices += k == 0 ? " '" : ", '";
    choices += printable_text(known[k]);
    choices += '\'';
  }
  return choices;
}

bool known_paper(Host& host, const std::string& printer, const std::string& name) {
  const std::string papers = printer_key(printer) + "\\PRINTER SETUP\\PAPER SIZES\\";
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  if (registry(host).find(papers + name) != nullptr) return true;
  const std::string alias = registry_text(registry(host), "CORE\\PRINTING\\ALIAS\\PAPER SIZES", name);
  return !alias.empty() && alias.find('\\') == std::string::npos && registry(host).find(papers + alias) != nullptr;
}

std::vector<std::string> known_papers(Host& host, const std::string& printer) {
  std::set<std::string> names;
  const Registry::Key* papers = registry(host).find(printer_key(printer) + "\\PRINTER SETUP\\PAPER SIZES");
  if (papers == nullptr) return {};
  for (const auto& key : papers->keys) names.insert(key->name);
  if (const Registry::Key* aliases = registry(host).find("CORE\\PRINTING\\ALIAS\\PAPER SIZES"))
    for (const Registry::Value& alias : aliases->values)
      if (known_paper(host, printer, alias.name)) names.insert(alias.name);
  return std::vector<std::string>(names.begin(), names.end());
}

void apply_option(Host& host, int32_t option, const std::string& value) {
  char* end = nullptr;
  errno = 0;
  const bool hex_number = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  const long long number = std::strtoll(value.c_str(), &end, hex_number ? 16 : 10);
  const bool is_number = !value.empty() && end != nullptr && *end == '\0' && errno == 0 &&
                         (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' || value[0] == '+');
  if (is_number) set_number_option(host, option, number);
  set_text_option(host, option, value);
}

}  // namespace svgplay
