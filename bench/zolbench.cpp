// zolbench: the benchmark's zolpdsvg contender. Loads the driver module the
// way the host does and replays the workload through the device vector.
//
//   zolbench direct|gzip N OUTPUT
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
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "direct" && mode != "gzip") {
    std::fprintf(stderr, "usage: zolbench direct|gzip N OUTPUT\n");
    return 2;
  }
  const long long n = std::atoll(argv[2]);
  if (n < 1) {
    std::fprintf(stderr, "zolbench: N must be at least 1\n");
    return 2;
  }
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
  zolhost::set_output_path(host, device, argv[3]);
  int32_t status = 0;
  try {
    status = zolbench::replay_workload(loader.device(), device, n);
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
