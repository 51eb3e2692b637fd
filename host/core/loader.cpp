// Module loading.
#include "loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zolhost {

std::string ModuleLoader::default_path(std::string* how) {
  std::string ignored;
  std::string& said = how != nullptr ? *how : ignored;
  if (const char* env = std::getenv("ZOLPDSVG_MODULE")) {
    said = "named by ZOLPDSVG_MODULE";
    return env;
  }
  // Beside the program that loads it (the build tree's svgplay), then where an
  // installed program finds it. Only a program of the build tree falls back to
  // the module the tree built: an installed program loads the installed module
  // or none.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    said = "the build tree's (the program's own path is unknown)";
    return ZOL_MODULE_PATH;
  }
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.find_last_of('/') + 1);
  const std::string beside = dir + "libzolpdsvg.so";
  if (access(beside.c_str(), R_OK) == 0) {
    said = "beside the program";
    return beside;
  }
  const std::string installed =
      std::filesystem::path(dir + ZOL_MODULE_FROM_PROGRAM + "/libzolpdsvg.so").lexically_normal().string();
  char tree[4096];
  const bool in_tree = realpath(ZOL_BUILD_TREE, tree) != nullptr && dir.rfind(std::string(tree) + "/", 0) == 0;
  if (access(installed.c_str(), R_OK) == 0 || !in_tree) {
    said = "installed with the program";
    return installed;
  }
  said = "the build tree's";
  return ZOL_MODULE_PATH;
}

ModuleLoader::~ModuleLoader() = default;  // a module stays loaded for the process, as on the host

bool ModuleLoader::load(Host& host, const std::string& path) {
  // The path (and the system's words, which repeat it) as a message shows it.
  const auto fail = [this](const std::string& what) {
    error_ = printable_text(what);
    return false;
  };
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    return fail("cannot load " + path + ": " + (why != nullptr ? why : "unknown error"));
  }
  mcn_main_ = reinterpret_cast<mcn_main_t>(dlsym(handle_, "mcn_main"));
  if (mcn_main_ == nullptr) {
    return fail(path + " has no module entry mcn_main");
  }
  image_ = mcn_main_(host.anchor(), host.process_anchor());
  if (image_ == nullptr || std::memcmp(image_->marker, "ZOL_Image_Information=", 22) != 0 ||
      image_->magic != kImageMagic) {
    return fail(path + ": the module entry did not return an image-information record");
  }
  if (image_->connections == nullptr || image_->connections[0] == nullptr) {
    return fail(path + ": the image information lists no program connection");
  }
  connection_ = image_->connections[0];
  auto entry = reinterpret_cast<driver_entry_t>(connection_->entry);
  DriverTables tables{&device_, &aggregate_};
  const int32_t status = entry(nullptr, &tables);
  if (status != 0) {
    return fail(path + ": the driver entry answered " + std::to_string(status));
  }
  return true;
}

void ModuleLoader::enter(Host& host) {
  if (mcn_main_ != nullptr) mcn_main_(host.anchor(), host.process_anchor());
}

void* ModuleLoader::symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

}  // namespace zolhost
