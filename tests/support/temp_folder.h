// Temporary folders, and whole files read and written, for tests.
#pragma once

#include <string>
#include <vector>

namespace zoltest {

// A fresh folder of its own under the system's temporary directory (its
// name begins with `prefix`), removed with everything in it when the
// object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "zoltest");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::string& path);
// Writes `bytes` as the whole file (made or replaced).
void write_file(const std::string& path, const std::string& bytes);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace zoltest
