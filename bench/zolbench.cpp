// zolbench: the benchmark's zolpdsvg contender. Loads the driver module the
// way the host does and replays the workload through the device vector.
//
//   zolbench direct|gzip N OUTPUT   the workload (driver_replay.h)
//   zolbench palette N K OUTPUT     N rectangles choosing their colours by
//                                   handle from a palette of K
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver_replay.h"
#include "host/status.h"
#include "host_files.h"
#include "host_tasks.h"
#include "loader.h"
#include "zolhost.h"

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  const bool palette = mode == "palette";
  if (!(argc == 4 && (mode == "direct" || mode == "gzip")) && !(argc == 5 && palette)) {
    std::fprintf(stderr, "usage: zolbench direct|gzip N OUTPUT\n       zolbench palette N K OUTPUT\n");
    return 2;
  }
  const long long n = std::atoll(argv[2]);
  const long long k = palette ? std::atoll(argv[3]) : 1;
  if (n < 1 || k < 1) {
    std::fprintf(stderr, "zolbench: N and K must be at least 1\n");
    return 2;
  }
  const char* output = argv[argc - 1];
  zolhost::Host host;
  std::string error;
  if (!zolbench::configure_host(host, mode == "gzip", &error)) {
    std::fprintf(stderr, "zolbench: %s\n", error.c_str());
    return 2;
  }
  zolhost::ModuleLoader loader;
  if (!loader.load(host)) {
    std::fprintf(stderr, "zolbench: %s\n", loader.error().c_str());
    return 1;
  }
  zolhost::Task task(&host, "BENCH");
  zolhost::Device device(task, "SVG");
  zolhost::set_output_path(host, device, output);
  int32_t status = 0;
  try {
    status = palette ? zolbench::replay_palette(loader.device(), device, n, k)
                     : zolbench::replay_workload(loader.device(), device, n);
  } catch (const zolhost::TaskExit& exit) {
    status = exit.status;
  }
  if (status != 0) {
    std::fprintf(stderr, "zolbench: the driver answered 0x%X\n", static_cast<unsigned>(status));
    for (const std::string& line : host.log()) std::fprintf(stderr, "host: %s\n", line.c_str());
    return 1;
  }
  return 0;
}
