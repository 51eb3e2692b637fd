// Loads a driver module the way the host does: dlopen, the module entry
// with both anchors, the image-information record, the program connection's
// driver entry, and the two tables it fills.
#pragma once

#include <string>

#include "host/module.h"
#include "zolhost.h"

namespace zolhost {

class ModuleLoader {
 public:
  // The module: $ZOLPDSVG_MODULE; else beside the program; else where an
  // installed program finds it (../lib/zolpdsvg from the program's folder),
  // which is the only one an installed program looks at; else, for a program
  // of the build tree, the one this tree built. `how`, when given, says
  // which of these it is.
  static std::string default_path(std::string* how = nullptr);

  ModuleLoader() = default;
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // Loads the module and enters it with the host's anchors. On failure
  // returns false and `error()` says why.
  bool load(Host& host, const std::string& path = default_path());
  const std::string& error() const { return error_; }

  const ModuleImageInformation* image() const { return image_; }
  const ProgramConnectionNode* connection() const { return connection_; }
  const DeviceEntryVector& device() const { return device_; }
  const UserAggregateVector& aggregate() const { return aggregate_; }
  // A symbol the module exports, or null.
  void* symbol(const char* name) const;
  // Re-enters the module with another host's anchors (a new anchor per test).
  void enter(Host& host);

 private:
  void* handle_ = nullptr;
  mcn_main_t mcn_main_ = nullptr;
  const ModuleImageInformation* image_ = nullptr;
  const ProgramConnectionNode* connection_ = nullptr;
  DeviceEntryVector device_{};
  UserAggregateVector aggregate_{};
  std::string error_;
};

}  // namespace zolhost
