// What svgplay checks before anything replays: one document a script and
// a destination that can be written (the registry's values:
// registry_checks.cpp).
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "player.h"
#include "player_state.h"

namespace svgplay {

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
