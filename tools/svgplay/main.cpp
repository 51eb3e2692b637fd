// svgplay: loads the driver module as the host does and replays a script of
// drawing calls into an SVG document.
#include <cstdio>
#include <cstring>
#include <string>

#include "loader.h"
#include "zolhost.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: svgplay --info\n"
               "       svgplay --help | --version\n"
               "\n"
               "  --info     load the driver module and print its image information\n"
               "             and the slot names of both entry vectors\n");
}

std::string field(const char* text, size_t width) {
  size_t n = 0;
  while (n < width && text[n] != '\0') ++n;
  return std::string(text, n);
}

int print_info() {
  zolhost::Host host;
  zolhost::ModuleLoader loader;
  if (!loader.load(host)) {
    std::fprintf(stderr, "svgplay: %s\n", loader.error().c_str());
    return 1;
  }
  const auto* image = loader.image();
  const auto* pcn = loader.connection();
  std::printf("module:      %s\n", zolhost::ModuleLoader::default_path().c_str());
  std::printf("marker:      %s\n", field(image->marker, 24).c_str());
  std::printf("magic:       0x%llX\n", static_cast<unsigned long long>(image->magic));
  std::printf("release:     %s\n", field(image->release, 6).c_str());
  std::printf("build:       %s\n", field(image->build_id, 20).c_str());
  std::printf("date:        %s\n", field(image->build_date, 14).c_str());
  std::printf("notice:      %s\n", image->notice);
  std::printf("connection:  %s\n", field(pcn->entry_name, 8).c_str());
  std::printf("\ndevice entry vector:\n");
  for (int slot = 0; slot < 51; ++slot) std::printf("  %2d  %s\n", slot, zolhost::kDeviceSlotNames[slot]);
  std::printf("\nuser-aggregate vector:\n");
  for (int slot = 0; slot < 7; ++slot) std::printf("  %2d  %s\n", slot, zolhost::kAggregateSlotNames[slot]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--info") == 0) return print_info();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    usage(stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("svgplay %s\n", ZOL_VERSION);
    return 0;
  }
  usage(stderr);
  return 2;
}
