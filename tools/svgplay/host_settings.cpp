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

std::vector<std::string> known_typefaces(Host& host, const std::string& printer) {
  // The printer's own fonts, then the aliases of the driver's group and of
  // the font engine's: the names a request's typeface is looked up by.
  std::set<std::string> names;
  Registry& reg = registry(host);
  if (const Registry::Key* fonts = reg.find(printer_key(printer) + "\\PRINTER SETUP\\FONTS"))
    for (const auto& key : fonts->keys) names.insert(key->name);
  for (const char* group : {"CORE\\PRINTING\\ALIAS\\FONTS\\SVG", "CORE\\PRINTING\\ALIAS\\FONTS\\FREETYPE"})
    if (const Registry::Key* aliases = reg.find(group))
      for (const Registry::Value& value : aliases->values) names.insert(value.name);
  return std::vector<std::string>(names.begin(), names.end());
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
