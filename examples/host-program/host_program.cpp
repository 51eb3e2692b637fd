// A program that drives the installed driver module itself, with the
// substitute host: it loads the module, enters it through mcn_main, takes
// the two entry tables from the program connection's driver entry, and
// draws one page named "Sales" whose bar is a link with a tooltip.
//
//   host_program MODULE OUTPUT.svg
//
// MODULE is the installed libzolpdsvg.so (find_package(zolpdsvg) gives its
// path as zolpdsvg_MODULE); the CMakeLists.txt beside this file builds it
// against an installed tree.
//
// The rules a program keeps (zolhost.h): the host serves the thread that
// made it; a host outlives its tasks and devices, and a document is ended
// before its device goes (one left open is ended as a failed end); every
// device has an output reference of its own, so that documents open on
// several devices go to their own files, and a picture of its own when
// given one through the device calls; every status has a name and words
// (status.h).
#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <zolpdsvg/host/colors.h>
#include <zolpdsvg/host/module.h>
#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_link_areas.h>
#include <zolpdsvg/host_pictures.h>
#include <zolpdsvg/host_registry.h>
#include <zolpdsvg/host_tasks.h>
#include <zolpdsvg/zolhost.h>

using namespace zolhost;

namespace {

// A failure says the status and what the host noted of it: the files it
// could not open, write or close (the path and the system's reason), its
// log lines and the driver's messages.
int fail(Host& host, const char* what, int32_t status) {
  for (const std::string& problem : file_problems(host)) std::fprintf(stderr, "host: %s\n", problem.c_str());
  for (const std::string& line : host.log()) std::fprintf(stderr, "host: %s\n", line.c_str());
  for (const HostMessage& message : host.messages()) std::fprintf(stderr, "%s\n", message.text.c_str());
  std::fprintf(stderr, "host_program: %s answered 0x%08X %s: %s\n", what, static_cast<unsigned>(status),
               status_name(status), status_text(status));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: host_program MODULE OUTPUT.svg\n");
    return 2;
  }

  // A file that cannot grow past the process's limit (RLIMIT_FSIZE, `ulimit
  // -f`) sends SIGXFSZ, which ends a process at its default. Ignored, the
  // write fails instead ("File too large"), and the end of the document
  // answers the file failure, the earlier file kept.
  std::signal(SIGXFSZ, SIG_IGN);

  // The host: its anchor and service vector, the registry with the "SVG"
  // printer, memory pools, files. The hot spots are written when the
  // printer's "Tooltips" option is on.
  Host host;
  registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1);

  // 1. Load the module and enter it with the host's two anchors: mcn_main
  //    answers the module's image information.
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "host_program: %s\n", dlerror());
    return 1;
  }
  auto mcn_main = reinterpret_cast<mcn_main_t>(dlsym(module, "mcn_main"));
  if (mcn_main == nullptr) {
    std::fprintf(stderr, "host_program: %s has no mcn_main\n", argv[1]);
    return 1;
  }
  const ModuleImageInformation* image = mcn_main(host.anchor(), host.process_anchor());
  if (image == nullptr || image->connections == nullptr || image->connections[0] == nullptr) {
    std::fprintf(stderr, "host_program: %s answered no program connection\n", argv[1]);
    return 1;
  }

  // 2. The program connection's driver entry fills the device entry vector
  //    and the user-aggregate vector.
  DeviceEntryVector device{};
  UserAggregateVector aggregate{};
  DriverTables tables{&device, &aggregate};
  const auto entry = reinterpret_cast<driver_entry_t>(image->connections[0]->entry);
  if (const int32_t status = entry(nullptr, &tables); status != 0) return fail(host, "the driver entry", status);

  // 3. A task, a device record for the printer "SVG" (with an output
  //    reference of its own), and the file its output goes to.
  Task task(&host, "EXAMPLE");
  Device printer(task, "SVG");
  if (const int32_t status = set_output_path(host, printer, argv[2]); status != 0)
    return fail(host, "set_output_path", status);

  // 4. The picture the device's next document draws: the page's name and
  //    description, and a hot spot on the page, a link with a tooltip over
  //    the bar drawn below. Given through the device, they belong to its
  //    documents alone, so that documents open at once on several devices
  //    each get only their own (the same calls on the host give the host's
  //    picture, which every document of the host without a picture of its
  //    own reads: what is given with none open goes to the next document
  //    that begins). A description holds until the next is given: a later
  //    page begun without one of its own shows this one, so a page that
  //    should show none is given set_page_description(printer, std::nullopt)
  //    first.
  set_page_name(printer, "Sales");
  set_page_description(printer, "Sales of the first quarter");
  LinkArea area;
  std::string error;
  if (!make_link_area("Sales", "RECT", "HREF=\"https://example.org/sales/q1\" TITLE=\"First quarter\"",
                      {{20, 20}, {140, 100}}, &area, &error)) {
    std::fprintf(stderr, "host_program: %s\n", error.c_str());
    return 1;
  }
  if (const int32_t status = add_link_area(printer, area); status != 0) return fail(host, "add_link_area", status);

  // 5. Open a 320 by 200 document, draw one page, close it. Coordinates are
  //    device pixels, the origin top left, y downward.
  DeviceHandle* h = printer.handle();
  if (const int32_t status = device.yuggpre(&h, nullptr, nullptr, 320, 200, 0, task.env()); status != 0)
    return fail(host, "yuggpre (open)", status);
  device.yugeras(h);  // begin the page "Sales"

  ColorItem colors[2] = {};
  colors[0].handle = colors[1].handle = -1;
  colors[0].red = 0x1F00, colors[0].green = 0x7700, colors[0].blue = 0xB400;  // 16 bits a component
  colors[1].red = colors[1].green = colors[1].blue = 0x2000;
  if (const int32_t status = device.yugdlcl(h, colors, 2); status != 0) return fail(host, "yugdlcl (load colours)", status);

  device.yugsclr(h, colors[0].handle);
  device.yugrect(h, 20, 20, 120, 80, 1);  // a filled rectangle: the bar the link covers
  device.yugsclr(h, colors[1].handle);
  device.yugline(h, 20, 140, 300, 140);
  const char text[] = "drawn by host_program";
  device.yugtext(h, 20, 170, reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)));
  device.yugflsh(h);  // end the page

  // The end of the document answers kNothingDrawn (a warning) when nothing
  // was drawn: the document was then not written; kDeliveredNotFlushed (a
  // warning too) when it took its place but its folder could not be
  // flushed to the disk: it is there, but may not survive a crash. A
  // failure (negative) delivers nothing: the file keeps what it held.
  if (const int32_t status = device.yugfesl(printer.record()); status != 0)
    return fail(host, "yugfesl (end of document)", status);
  std::printf("host_program: wrote %s with %s\n", argv[2], argv[1]);
  return 0;
}
