// The kit's checks of documents' lives: the failures a program must see,
// many documents in a flat memory, documents abandoned by the program's
// exception, a destination changed while a document is open, printers,
// the delivery as a program drives it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zolpdsvg/host/fonts.h>
#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_delivery.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_tasks.h>
#include <zolpdsvg/zolhost.h>

#include "kit_checks.h"
#include "kit_support.h"

namespace kit {

using namespace zolhost;

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The resident memory of the process, in kB.
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The descriptors the process holds open.
int open_descriptors() {
  int count = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++count;
    ::closedir(d);
  }
  return count - 1;  // the one reading the folder
}

}  // namespace

void statuses(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  const DeviceEntryVector& dev = module.dev;
  {
    Drawing a(host, module, 'a', dir + "/empty.svg");
    DeviceHandle* h = a.handle();
    report("the end of a document never opened", dev.yugfesl(a.device().record()));
    ColorItem color{};
    color.handle = -1;
    report("colours loaded before an opening", dev.yugdlcl(h, &color, 1));
    expect("opening", a.step(0), kOk);
    report("a second opening", dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, a.task().env()));
    report("the end of a document with nothing drawn", dev.yugfesl(a.device().record()));
    fact("a document with nothing drawn is written", exists(dir + "/empty.svg"));
    report("the end after the end", dev.yugfesl(a.device().record()));
  }
  {
    Drawing a(host, module, 'a', dir + "/font.svg");
    DeviceHandle* h = a.handle();
    expect("opening", a.step(0), kOk);
    FontDescriptor request = default_font_request();
    request.typeface_name = "No Such Typeface";
    SvgFontRecord* font = nullptr;
    report("a font of an unknown typeface", dev.yugdgtf(h, &font, &request));
    // The document's default font serves it.
    fact("a font record is handed back for the unknown typeface", font != nullptr);
    dev.yugfesl(a.device().record());
  }
  {
    // (Its image, beside the output, cannot be written either.)
    Drawing a(host, module, 'a', dir + "/no/such/folder/out.svg");
    for (int n = 0; n + 1 < Drawing::kSteps; ++n) a.step(n);
    report("the end of a document whose output cannot be written", a.step(Drawing::kSteps - 1));
    std::printf("the error log's last line = %s\n", host.log().empty() ? "" : host.log().back().c_str());
  }
  {
    Task task(&host, "TASK");
    Device first(task, "SVG");
    Device second(task, "SVG");
    report("an output reference another device holds", set_output_reference(second, first.output_reference()));
    report("an output reference of its own", set_output_reference(second, "MINE"));
    std::thread([&] {
      report("an output path set from another thread", set_output_path(host, first, dir + "/other.svg"));
    }).join();
  }
}

void many(long count, const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  long early = 0;
  for (long k = 0; k < count; ++k) {
    add_area(host, 'a');
    Drawing(host, module, 'a', dir + "/a.svg").draw(std::string("document ") + std::to_string(k));
    if (k == 9) early = resident_kb();
    if (g_exit != 0) break;
  }
  const long late = resident_kb();
  std::printf("resident after 10 documents = %ld kB\n", early);
  std::printf("resident after %ld documents = %ld kB\n", count, late);
  std::printf("growth = %ld kB\n", late - early);
  fact("every pool empty", host.pools_with_blocks().empty());
}

// 50 documents abandoned after `steps` steps by the program's own
// exception, which unwinds their task and device: each is ended as a
// failed end, the destination keeps its earlier file, and nothing stays
// open, on the disk or in memory.
void abandon(int steps, const std::string& dir) {
  const std::string path = dir + "/a.svg";
  std::ofstream(path) << "the earlier file\n";
  Host host;
  set_up(host);
  const Module module = load(host);
  int descriptors = 0;  // after the first (the host's folder of temporary files is made then)
  long early = 0;
  for (int k = 0; k < 50 && g_exit == 0; ++k) {
    try {
      add_area(host, 'a');
      Drawing a(host, module, 'a', path);
      for (int n = 0; n < steps; ++n) expect("step " + std::to_string(n), a.step(n), kOk);
      throw std::runtime_error("the program's own failure");
    } catch (const std::runtime_error&) {
    }
    if (k == 0) descriptors = open_descriptors();
    if (k == 9) early = resident_kb();
  }
  const long growth = resident_kb() - early;
  std::printf("descriptors after the 1st = %d, after the 50th = %d\n", descriptors, open_descriptors());
  std::printf("temporary files = %lld\n", static_cast<long long>(temporary_file_count(host)));
  std::printf("open files = %lld\n", static_cast<long long>(open_file_count(host)));
  std::printf("held files = %lld\n", static_cast<long long>(held_file_count(host)));
  fact("every pool empty", host.pools_with_blocks().empty() && host.named_pools().empty());
  std::printf("growth from the 10th to the 50th = %ld kB\n", growth);
  std::printf("the folder holds = %s\n", names_in(dir).c_str());
  std::ifstream earlier(path);
  std::string kept;
  std::getline(earlier, kept);
  fact("the destination keeps its earlier file", kept == "the earlier file");
  std::printf("the last log line = %s\n", host.log().empty() ? "" : host.log().back().c_str());
  std::printf("log lines = %lld\n", static_cast<long long>(host.log_added()));
  // The next document is drawn whole (given its hot spot: those given
  // for the documents abandoned went with them).
  add_area(host, 'a');
  Drawing(host, module, 'a', path).draw("the document after them");
}

// A to one.svg; its destination changed while it is open, before or after
// its image begins: refused by name, the document and its image arrive
// together; after the end the change is taken, for the device's next
// document.
void destination(const std::string& what, const std::string& when, const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  add_area(host, 'a');
  Drawing a(host, module, 'a', dir + "/one.svg");
  const auto change = [&] {
    return what == "path" ? set_output_path(host, a.device(), dir + "/two.svg")
                          : set_output_reference(a.device(), "OTHER");
  };
  const int at = when == "before" ? 1 : 5;  // after the page began, or after the image
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) {
    expect("step " + std::to_string(n), a.step(n), kOk);
    if (n == at) report("the change", change());
  }
  report("the end", a.step(Drawing::kSteps - 1));
  std::printf("the folder holds after the end = %s\n", names_in(dir).c_str());
  report("the change after the end", change());
  add_area(host, 'a');
  a.next('a', dir + "/two.svg");
  a.draw("the next document");
  std::printf("the folder holds = %s\n", names_in(dir).c_str());
}

namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A's delivery as svgplay drives one (host_delivery.h): the destination
// settled before A (recover_destination); A held back by the lock file
// (lock_file_path), which the program holds until the lock-wait notice
// says A waits; then A again with a stop asked for (as a signal handler
// asks), which gives up and leaves the first A as it was.
void delivery(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  const std::string target = dir + "/a.svg";
  std::vector<DeliveryNote> notes;
  fact("the destination settles", recover_destination(target, &notes) && notes.empty());
  int held = ::open(lock_file_path(target).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  fact("the program holds the lock", held >= 0 && ::flock(held, LOCK_EX) == 0);
  int waits = 0;
  std::string waited_on;
  set_lock_wait_notice([&](const std::string& waiting, const std::string& lock) {
    ++waits;
    waited_on = waiting + " " + lock;
    ::close(held);
    held = -1;
  });
  add_area(host, 'a');
  Drawing a(host, module, 'a', target);
  a.draw("A, held back by the lock");
  set_lock_wait_notice(nullptr);
  std::printf("lock-wait notices = %d\n", waits);
  fact("the notice named the target and its lock file", waited_on == target + " " + lock_file_path(target));
  const std::string first = file_bytes(target);

  request_delivery_stop(SIGTERM);
  std::printf("the stop asked for = %d\n", delivery_stop_signal());
  add_area(host, 'a');
  a.next('a', target);
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) expect("step " + std::to_string(n), a.step(n), kOk);
  report("the end with a stop asked for", a.step(Drawing::kSteps - 1));
  request_delivery_stop(0);
  fact("the first A stays", !first.empty() && file_bytes(target) == first);
  std::printf("the folder holds = %s\n", names_in(dir).c_str());
}

// A on a device of the printer `name`.
void printer(const std::string& name, const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  add_area(host, 'a');
  Drawing a(host, module, 'a', dir + "/a.svg", Picture::kHost, "", name);
  const int32_t opened = a.step(0);
  report("the opening", opened);
  std::printf("the last log line = %s\n", host.log().empty() ? "" : host.log().back().c_str());
  if (opened != kOk) return;
  for (int n = 1; n < Drawing::kSteps; ++n) expect("step " + std::to_string(n), a.step(n), kOk);
}

}  // namespace kit
