// What svgplay checks before anything replays: one document a script, a
// destination that can be written, and the names under the printer's
// registry keys (a name the driver never reads is a setting lost without a
// word).
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "player.h"
#include "player_state.h"

namespace svgplay {

namespace {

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
std::string nearest(const std::string& name, const std::vector<const char*>& names) {
  std::string best;
  size_t best_distance = SIZE_MAX;
  for (const char* candidate : names) {
    const size_t d = distance(name, candidate);
    if (d < best_distance) {
      best_distance = d;
      best = candidate;
    }
  }
  return best;
}

const PrinterRegistryKey* row_of(const std::string& path) {
  for (const PrinterRegistryKey& row : printer_registry_keys())
    if (strcasecmp(row.path, path.c_str()) == 0) return &row;
  return nullptr;
}

void check_key(const zolhost::Registry::Key& key, const std::string& path, const std::string& full,
               const PrinterRegistryKey& row, std::vector<std::string>* warnings) {
  if (!row.named_values) {
    for (const zolhost::Registry::Value& value : key.values) {
      if (std::any_of(row.values.begin(), row.values.end(), [&](const char* n) { return same_name(value.name, n); }))
        continue;
      std::string warning = std::string("the driver never reads the value '") + value.name + "' of [" + full + "]";
      if (!row.values.empty()) {
        warning += " (the nearest name it reads there: '";
        warning += nearest(value.name, row.values) + "')";
      }
      warnings->push_back(warning);
    }
  }
  if (row.named_keys) return;
  for (const auto& sub : key.keys) {
    const std::string sub_path = path.empty() ? sub->name : path + "\\" + sub->name;
    const std::string sub_full = full + "\\" + sub->name;
    const PrinterRegistryKey* sub_row = row_of(sub_path);
    if (sub_row != nullptr) {
      check_key(*sub, sub_path, sub_full, *sub_row, warnings);
      continue;
    }
    std::string warning = std::string("the driver never reads the key [") + sub_full + "]";
    if (!row.keys.empty()) {
      warning += " (the nearest key it reads there: '";
      warning += nearest(sub->name, row.keys) + "')";
    }
    warnings->push_back(warning);
  }
}

}  // namespace

const std::vector<PrinterRegistryKey>& printer_registry_keys() {
  // Under CORE\PRINTING\PRINTERS\<printer>. Every name here the driver
  // reads (tests/svgplay hold the list against the driver's reads), but
  // "File", which svgplay reads for its output.
  static const std::vector<PrinterRegistryKey> keys = {
      {"", {}, {"ADVANCED", "DEFAULT SETTINGS", "PRINTER SETUP"}, false, false},
      {"ADVANCED",
       {"Version", "DTD", "clipPath", "Compression Header", "Compression Method", "Compression Enabled",
        "Font Embedding", "Horiz-adv-x Factor", "Glyph Outline Factor", "Tooltips", "Tooltip font-family",
        "Tooltip font-size", "Tooltip opacity", "Text stroke-width", "Control Buttons", "Animation", "Transparency",
        "Page Layout", "Index View", "Color Depth", "Buffer Size", "Messages", "Buffer Start", "Buffer End",
        "Viewer"},
       {"FONT FAMILIES"},
       false,
       false},
      {"ADVANCED\\FONT FAMILIES", {}, {}, true, true},
      {"DEFAULT SETTINGS",
       {"Resolution", "Paper Size", "Font Typeface", "Font Weight", "Font Style", "Font Character Set", "Font Size",
        "Margin Units", "Margin Top", "Margin Bottom", "Margin Left", "Margin Right"},
       {},
       false,
       false},
      {"PRINTER SETUP", {}, {"OUTPUT", "RESOLUTION", "PAPER SIZES", "FONTS"}, false, false},
      {"PRINTER SETUP\\OUTPUT", {"Protocol", "Device Type", "File"}, {}, false, false},
      {"PRINTER SETUP\\RESOLUTION", {"Units"}, {}, false, true},
      {"PRINTER SETUP\\PAPER SIZES", {"Units"}, {}, false, true},
      {"PRINTER SETUP\\FONTS", {}, {}, false, true},
  };
  return keys;
}

std::vector<std::string> unread_registry_names(const zolhost::Registry& registry, const std::string& printer) {
  std::vector<std::string> warnings;
  const std::string full = printer_key(printer);
  const zolhost::Registry::Key* key = registry.find(full);
  const PrinterRegistryKey* row = row_of("");
  if (key != nullptr && row != nullptr) check_key(*key, "", full, *row, &warnings);
  return warnings;
}

namespace replay {

std::string document_ending(const std::string& path) {
  const size_t n = path.size();
  return n >= 5 && strcasecmp(path.c_str() + n - 5, ".svgz") == 0 ? ".svgz" : ".svg";
}

std::string destination_problem(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    // A FIFO or a device is written as it stands, not beside.
    if (!S_ISREG(info.st_mode)) return "";
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string("the folder ") + folder + " does not exist";
    return std::string("the folder ") + folder + " cannot be reached: " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::string("the folder ") + folder + " cannot be written: " + std::strerror(errno);
  return "";
}

ScriptError second_document(const Call& open, int first) {
  ScriptError error;
  error.line = open.line;
  error.column = open.column;
  error.message = "a second document: svgplay writes one document a run, and line ";
  error.message += std::to_string(first);
  error.message += " opens one already (put each document in a script of its own)";
  return error;
}

}  // namespace replay

}  // namespace svgplay
