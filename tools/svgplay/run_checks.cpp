// What svgplay checks before anything replays: one document a script, a
// destination that can be written, and the names under the printer's
// registry keys (a name the driver never reads is a setting lost without a
// word).
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "host_disk_writes.h"
#include "host_set_delivery.h"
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

namespace {

// What the driver can hold of an image file's path: the document's folder
// and the image's whole path, each up to 1024 bytes, the document's name
// up to 256.
constexpr size_t kDriverPathRoom = 1024;
constexpr size_t kDriverNameRoom = 256;

std::string shown(const std::string& text) { return zolhost::printable_text(text); }

// The words for a path that begin_disk_write would refuse, or "".
std::string refusal(const std::string& path, std::string* target, struct stat* info) {
  std::string refused_link;
  if (zolhost::final_disk_target(path, target, info, &refused_link)) return "";
  const int error = errno;
  if (error == EACCES && !refused_link.empty()) return zolhost::disk_write_reason(error, path, refused_link);
  if (error == ELOOP || error == ENAMETOOLONG) return zolhost::disk_write_reason(error, path, refused_link);
  *target = path;  // the folder's checks below name what is wrong on the way
  info->st_mode = 0;
  return "";
}

// What keeps the folder `folder` from taking a file written beside a name
// in it, or "".
std::string folder_problem(const std::string& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return "the folder " + shown(folder) + " does not exist";
    return "the folder " + shown(folder) + " cannot be reached: " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return shown(folder) + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + shown(folder) + " cannot be written: " + std::strerror(errno);
  return "";
}

}  // namespace

std::string image_file_name(const std::string& output, int64_t number) {
  const size_t slash = output.rfind('/');
  const std::string leaf = slash == std::string::npos ? output : output.substr(slash + 1);
  // "NAME.svg", NAME without a dot of its own, gives NAME_N.png; any other
  // name is kept whole: NAME-N.png.
  const size_t dot = leaf.find('.');
  const bool plain = dot != std::string::npos && dot > 0 && leaf.size() - dot == 4 && leaf.compare(dot, 4, ".svg") == 0;
  std::string name = plain ? leaf.substr(0, dot) + "_" : leaf + "-";
  name += std::to_string(number);
  name += ".png";
  return name;
}

std::string image_files_problem(const std::string& output, int64_t images, const std::string& folder) {
  if (images <= 0) return "";
  const size_t slash = output.rfind('/');
  const std::string output_folder = slash == std::string::npos ? std::string() : output.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? output : output.substr(slash + 1);
  const std::string longest = output_folder + "/" + image_file_name(output, images);
  if (leaf.size() > kDriverNameRoom)
    return "the document's name has " + std::to_string(leaf.size()) + " bytes; the driver names its image files " +
           "from a name of at most " + std::to_string(kDriverNameRoom);
  if (output_folder.size() > kDriverPathRoom || longest.size() > kDriverPathRoom)
    return "the path of its image file " + shown(longest) + " has " + std::to_string(longest.size()) +
           " bytes; the driver holds at most " + std::to_string(kDriverPathRoom);
  for (int64_t number = 1; number <= images; ++number) {
    const std::string path = folder + "/" + image_file_name(output, number);
    std::string target;
    struct stat info{};
    const std::string refused = refusal(path, &target, &info);
    if (!refused.empty()) return "its image file " + shown(path) + ": " + refused;
    if (S_ISDIR(info.st_mode)) return "its image file " + shown(path) + " is a folder";
    if (info.st_mode != 0 && !S_ISREG(info.st_mode)) continue;  // written as it stands
    if (number == 1 || zolhost::folder_of(target) != folder) {
      const std::string problem = folder_problem(zolhost::folder_of(target));
      if (!problem.empty()) return "its image file " + shown(path) + ": " + problem;
    }
  }
  return "";
}

std::string lock_problem(const std::string& target) {
  for (const bool journal : {false, true}) {
    const std::string path = journal ? zolhost::journal_path(target) : zolhost::lock_file_path(target);
    const char* what = journal ? "journal" : "lock file";
    if (path.size() >= PATH_MAX)
      return std::string("the name of its ") + what + " " + shown(path) + " has " + std::to_string(path.size()) +
             " bytes, past the system's limit of " + std::to_string(PATH_MAX - 1);
    const std::string foreign = zolhost::foreign_lock_entry(path, journal);
    if (!foreign.empty())
      return std::string("its ") + what + " " + shown(path) + " is " + foreign + "; " +
             (journal ? "only a file of this user's is taken for a journal"
                      : "only an empty file of this user's is taken for a lock") +
             " (svgplay leaves it as it is: remove it, or write elsewhere)";
  }
  return "";
}

std::string destination_problem(const std::string& path, int64_t images) {
  std::string target;
  struct stat info{};
  const std::string refused = refusal(path, &target, &info);
  if (!refused.empty()) return refused;
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  // A FIFO or a device is written as it stands, not beside.
  // Its images are placed under the lock beside it all the same.
  const bool beside = info.st_mode == 0 || S_ISREG(info.st_mode);
  std::string problem = beside ? folder_problem(zolhost::folder_of(target)) : "";
  if (problem.empty() && (beside || images > 0)) problem = lock_problem(target);
  if (!problem.empty()) return problem;
  return image_files_problem(path, images, zolhost::folder_of(path));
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
