// What svgplay checks before anything replays: one document a script and
// a destination that can be written (the registry's values:
// registry_checks.cpp).
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "host/images.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "player.h"
#include "player_state.h"

namespace svgplay {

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

// The words for a path that begin_disk_write would refuse, or "";
// *resolved: whether its final target is known.
std::string refusal(const std::string& path, std::string* target, struct stat* info, bool* resolved = nullptr) {
  std::string refused_link;
  const bool found = zolhost::final_disk_target(path, target, info, &refused_link);
  if (resolved != nullptr) *resolved = found;
  if (found) return "";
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

// The name the driver gives the image file `number` of a document written
// to `output` (host/images.h: NAME_N.png for NAME.svg, else NAME-N.png).
std::string image_file_name(const std::string& output, int64_t number) {
  const std::string leaf = zolhost::leaf_of(output);
  const zolhost::ImageFileBase base = zolhost::image_file_base(leaf.data(), leaf.size());
  return leaf.substr(0, base.length) + base.separator + std::to_string(number) + zolhost::kImageFileEnding;
}

}  // namespace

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

std::string destination_problem(const std::string& path, int64_t images, std::string* lock_target) {
  std::string target;
  struct stat info{};
  bool resolved = false;
  const std::string refused = refusal(path, &target, &info, &resolved);
  if (!refused.empty()) return refused;
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  // A FIFO or a device is written as it stands, not beside.
  // Its images are placed under the lock beside it all the same.
  const bool beside = info.st_mode == 0 || S_ISREG(info.st_mode);
  std::string problem = beside ? folder_problem(zolhost::folder_of(target)) : "";
  if (problem.empty() && (beside || images > 0)) problem = lock_problem(target);
  if (!problem.empty()) return problem;
  problem = image_files_problem(path, images, zolhost::folder_of(path));
  if (problem.empty() && resolved && (beside || images > 0)) *lock_target = target;
  return problem;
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

ScriptError call_after_close(const Call& call, int close) {
  ScriptError error;
  error.line = call.line;
  error.column = call.column;
  error.message = std::string("'") + call.spec->name + "' after the close on line " + std::to_string(close) +
                  ": svgplay writes one document a run, and it is closed there (put the call before the close)";
  return error;
}

}  // namespace replay

}  // namespace svgplay
