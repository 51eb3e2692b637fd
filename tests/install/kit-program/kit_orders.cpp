// The kit's checks of lifetimes in any order and of the host's picture
// under documents that always overlap: a host that goes before its tasks
// and devices, the module unloaded (its handle closed) while a document is
// open, and documents kept open four at a time, staggered, through the
// host's picture.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <zolpdsvg/host/colors.h>
#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_link_areas.h>
#include <zolpdsvg/host_pictures.h>
#include <zolpdsvg/zolhost.h>

#include "kit_checks.h"
#include "kit_support.h"

namespace kit {

using namespace zolhost;

namespace {

// The installed module loaded with a handle of the program's own (the
// RAII handle a program keeps), and its tables.
struct OwnModule {
  void* handle = nullptr;
  Module tables;
};

OwnModule load_own(Host& host) {
  OwnModule m;
  m.tables = load(host, &m.handle);
  return m;
}

// Whether the module's file is mapped in the process now.
bool module_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libzolpdsvg.so") != std::string::npos) return true;
  return false;
}

// The resident memory of the process, in kB.
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Opens a document on the device to `path` and draws into its page: a
// rectangle and an image (held beside the path until the end).
void open_and_draw(Host& host, const DeviceEntryVector& dev, Task& task, Device& device, const std::string& path) {
  expect("set_output_path", set_output_path(host, device, path), kOk);
  DeviceHandle* h = device.handle();
  expect("the opening", dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, task.env()), kOk);
  dev.yugeras(h);
  expect("the rectangle", dev.yugrect(h, 20, 20, 120, 80, 1), kOk);
  std::vector<uint8_t> pixels = {0x30, 0x00, 0xFF, 0xFF, 0x30, 0x00, 0x00, 0xFF, 0x30, 0x80, 0x80, 0x80};
  ImageRecord image = direct_image(pixels);
  expect("the image", dev.yugbime(h, &image), kOk);
  expect("the image drawn", dev.yugwime(&image, 0, 0, h, 200, 20, 80, 80), kOk);
  dev.yuguime(&image);
}

}  // namespace

void order(const std::string& mode, const std::string& dir) {
  const std::string path = dir + "/a.svg";
  std::ofstream(path) << "the earlier file\n";
  auto host = std::make_unique<Host>();
  set_up(*host);
  host->set_echo(true);  // the log outlives the host on standard error
  OwnModule module = load_own(*host);
  auto task = std::make_unique<Task>(host.get(), "ORDER");
  auto device = std::make_unique<Device>(*task, "SVG");
  open_and_draw(*host, module.tables.dev, *task, *device, path);
  std::fflush(stdout);
  if (mode == "host-before-device") {
    host.reset();
    device.reset();
    task.reset();
  } else if (mode == "host-before-task") {
    host.reset();
    task.reset();
    device.reset();
  } else if (mode == "unload-then-device") {
    // The program's handle goes (an RAII handle unwound first): the host
    // holds the module while the document is open.
    report("the module's handle closed", dlclose(module.handle));
    fact("the module is loaded while the host holds a document of it", module_mapped());
    std::fflush(stdout);
    device.reset();
    task.reset();
    host.reset();
  } else if (mode == "unload-then-host") {
    report("the module's handle closed", dlclose(module.handle));
    std::fflush(stdout);
    host.reset();
    device.reset();
    task.reset();
  } else {
    std::fprintf(stderr, "kit_checks: no order %s\n", mode.c_str());
    std::exit(2);
  }
  std::fflush(stderr);
  if (mode.rfind("unload", 0) == 0) fact("the module is unloaded once its host is gone", !module_mapped());
  std::ifstream earlier(path);
  std::string kept;
  std::getline(earlier, kept);
  fact("the destination keeps its earlier file", kept == "the earlier file");
  std::printf("the folder holds = %s\n", names_in(dir).c_str());
}

// `count` documents through the host's picture, on four devices, never
// fewer than three open at once past the first (each opened while the
// three before it are open, and ended once the three after it have begun),
// so that no document ever begins with none other open. Each, once open,
// is given its hot spot on a page of its own name ("P" and its number, as
// documents open at once tell theirs apart), its page name and
// description. Said: the most hot spots the host kept, the resident memory
// grown from the 40th document to the last, and how many documents hold
// their own hot spot and description alone.
void staggered(long count, const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  const DeviceEntryVector& dev = module.dev;
  constexpr int kOpen = 4;
  std::vector<std::unique_ptr<Task>> tasks;
  std::vector<std::unique_ptr<Device>> devices;
  for (int d = 0; d < kOpen; ++d) {
    tasks.push_back(std::make_unique<Task>(&host, "STAGGER" + std::to_string(d)));
    devices.push_back(std::make_unique<Device>(*tasks.back(), "SVG"));
  }
  const auto path_of = [&](long k) { return dir + "/d" + std::to_string(k % kOpen) + ".svg"; };
  const auto href_of = [](long k) { return "https://example.org/" + std::to_string(k) + "\""; };
  long own = 0, early = 0;
  size_t most_kept = 0;
  const auto finish = [&](long k) {
    Device& device = *devices[static_cast<size_t>(k % kOpen)];
    DeviceHandle* h = device.handle();
    dev.yugflsh(h);
    expect("end " + std::to_string(k), dev.yugfesl(device.record()), kOk);
    std::ifstream in(path_of(k));
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t hrefs = 0;
    for (size_t at = svg.find("https://example.org/"); at != std::string::npos;
         at = svg.find("https://example.org/", at + 1))
      ++hrefs;
    if (hrefs == 1 && svg.find(href_of(k)) != std::string::npos &&
        svg.find("The page of document " + std::to_string(k) + "<") != std::string::npos)
      ++own;
  };
  for (long k = 0; k < count && g_exit == 0; ++k) {
    if (k >= kOpen) finish(k - kOpen);
    Device& device = *devices[static_cast<size_t>(k % kOpen)];
    Task& task = *tasks[static_cast<size_t>(k % kOpen)];
    expect("set_output_path", set_output_path(host, device, path_of(k)), kOk);
    DeviceHandle* h = device.handle();
    expect("opening " + std::to_string(k), dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, task.env()), kOk);
    char page[16];
    std::snprintf(page, sizeof page, "P%06ld", k % 1000000);
    LinkArea area;
    std::string error;
    make_link_area(page, "RECT", "HREF=\"" + href_of(k) + " TITLE=\"Bar\"", {{20, 20}, {140, 100}}, &area, &error);
    add_link_area(host, area);
    set_page_name(host, page);
    set_page_description(host, "The page of document " + std::to_string(k));
    dev.yugeras(h);
    expect("rectangle " + std::to_string(k), dev.yugrect(h, 20, 20, 120, 80, 1), kOk);
    if (link_areas(host).size() > most_kept) most_kept = link_areas(host).size();
    if (k == 39) early = resident_kb();
  }
  for (long k = count > kOpen ? count - kOpen : 0; k < count; ++k) finish(k);
  std::printf("the most hot spots the host kept = %zu\n", most_kept);
  std::printf("hot spots kept after the documents = %zu\n", link_areas(host).size());
  std::printf("documents holding their own hot spot alone = %ld of %ld\n", own, count);
  std::printf("growth from the 40th document to the last = %ld kB\n", resident_kb() - early);
}

}  // namespace kit
