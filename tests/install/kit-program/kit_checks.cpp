// Checks of the installed kit, as a program of its own drives documents
// with it: built against an installed tree (find_package(zolpdsvg)), it
// loads the installed module and draws through the substitute host. One
// command a check; each writes its documents into DIR and prints what the
// entries answered, one line each ("WHAT = 0xSTATUS NAME"), for
// tests/install to hold against what it expects.
//
//   kit_checks alone DIR          documents A, B and C, each on a host of its own
//   kit_checks interleaved DIR    A and B open at once on one host, their calls interleaved
//   kit_checks sequence DIR       A, B, C, then A again, one after another on one host,
//                                 each given its own hot spot, names and description
//                                 (into DIR/1 to DIR/4)
//   kit_checks same-name DIR      A and B with pages both named "Sales": each alone on
//                                 a host of its own (DIR/alone, with C), then open at
//                                 once on two devices of one host, calls interleaved,
//                                 each given its hot spot, name and description
//                                 through its device (DIR/together), then C on A's
//                                 device, given nothing (DIR/together/c.svg)
//   kit_checks fork MODE EARLIER DIR
//                                 A drawn up to its end, then a forked child that
//                                 returns, exits or ends the inherited document
//                                 (MODE: returns, exits, closes) before the parent
//                                 ends A; EARLIER "with": a file stands at A's path first
//   kit_checks two-hosts DIR      the module entered with a host, a second host made:
//                                 A drawn on the second, then on the first
//   kit_checks setters DIR        A drawn 20 times while another thread calls every
//                                 setter of the host
//   kit_checks readers DIR        A drawn once for every reader of the host's records
//                                 (Host members included) while four other threads
//                                 call that reader
//   kit_checks second-open DIR    A, with a second opening of its device in the middle
//   kit_checks threads DIR        A drawn 20 times while another thread tries to draw
//   kit_checks hosts DIR          A on a host, on the host made before the first went,
//                                 on one made after it went; then with no host
//   kit_checks statuses DIR       the answers of failures a program must see
//   kit_checks many COUNT DIR     COUNT documents on one host, a task and device each:
//                                 the resident memory after 10 and after COUNT
//   kit_checks abandon STEPS DIR  50 documents to DIR/a.svg (an earlier file there),
//                                 each abandoned after STEPS steps by an exception
//                                 that unwinds its task and device; then A drawn whole
//   kit_checks destination WHAT WHEN DIR
//                                 A to DIR/one.svg, its destination changed while it is
//                                 open (WHAT: path or reference) before or after its
//                                 image (WHEN: before, after); then again after its end
//   kit_checks newer-host MODE DIR
//                                 A drawn on a host; a newer host made on the thread
//                                 while it is open, kept to A's end or gone before it
//                                 (MODE: kept, gone)
//   kit_checks printer NAME DIR   A on a device of the printer NAME
//   kit_checks given-before DIR   A's page name, description and hot spot given through
//                                 the host's picture with no document open; A opened,
//                                 then B, each given nothing more
//
// Documents A and B each have a named, described page with a hot spot, a
// filled rectangle, a text and an image (written beside the document);
// document C is drawn the same way on a page given no name, description or
// hot spot.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zolpdsvg/host/colors.h>
#include <zolpdsvg/host/fonts.h>
#include <zolpdsvg/host/images.h>
#include <zolpdsvg/host/module.h>
#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_control_blocks.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_images.h>
#include <zolpdsvg/host_link_areas.h>
#include <zolpdsvg/host_options.h>
#include <zolpdsvg/host_pictures.h>
#include <zolpdsvg/host_registry.h>
#include <zolpdsvg/zolhost.h>

using namespace zolhost;

// Under the address sanitizer, freed memory goes back to use at once, so
// that the resident memory of many documents says what the host keeps.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }

namespace {

int g_exit = 0;

void report(const std::string& what, int32_t status) {
  std::printf("%s = 0x%08X %s\n", what.c_str(), static_cast<unsigned>(status), status_name(status));
  std::fflush(stdout);
}

void fact(const std::string& what, bool value) {
  std::printf("%s = %s\n", what.c_str(), value ? "yes" : "no");
  std::fflush(stdout);
}

void expect(const std::string& what, int32_t status, int32_t wanted) {
  if (status == wanted) return;
  std::fprintf(stderr, "kit_checks: %s answered 0x%08X %s (%s), not %s\n", what.c_str(),
               static_cast<unsigned>(status), status_name(status), status_text(status), status_name(wanted));
  g_exit = 1;
}

// The module's two tables, entered with the host's anchors.
struct Module {
  DeviceEntryVector dev{};
  UserAggregateVector agg{};
};

Module load(Host& host) {
  void* handle = dlopen(ZOLPDSVG_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  auto mcn_main = handle != nullptr ? reinterpret_cast<mcn_main_t>(dlsym(handle, "mcn_main")) : nullptr;
  const ModuleImageInformation* image = mcn_main != nullptr ? mcn_main(host.anchor(), host.process_anchor()) : nullptr;
  if (image == nullptr || image->connections == nullptr || image->connections[0] == nullptr) {
    std::fprintf(stderr, "kit_checks: cannot load %s\n", ZOLPDSVG_MODULE_PATH);
    std::exit(2);
  }
  Module module;
  DriverTables tables{&module.dev, &module.agg};
  const auto entry = reinterpret_cast<driver_entry_t>(image->connections[0]->entry);
  if (entry(nullptr, &tables) != 0) std::exit(2);
  return module;
}

// A host as every check sets it up: hot spots written.
void set_up(Host& host) { registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1); }

std::string page_of(char letter) { return std::string("Sales") + static_cast<char>(letter - 'a' + 'A'); }

// The hot spot of document A or B on its page `page`: a link with a
// tooltip over its bar.
LinkArea area_of(char letter, const std::string& page) {
  LinkArea area;
  std::string error;
  const std::string text = std::string("HREF=\"https://example.org/") + letter + "\" TITLE=\"Bar of " + page + "\"";
  if (!make_link_area(page, "RECT", text, {{20, 20}, {140, 100}}, &area, &error)) {
    std::fprintf(stderr, "kit_checks: %s\n", error.c_str());
    std::exit(2);
  }
  return area;
}
void add_area(Host& host, char letter) { add_link_area(host, area_of(letter, page_of(letter))); }

// Where a document's page name and description are given: the host's
// picture, or its device's own (the Device calls); or nowhere (the
// program gave them before).
enum class Picture { kHost, kDevice, kNone };

// Document A or B on a task and device of its own, drawn a step at a time;
// its page is named `page` (else page_of(letter)).
class Drawing {
 public:
  static constexpr int kSteps = 8;

  Drawing(Host& host, const Module& module, char letter, const std::string& path, Picture picture = Picture::kHost,
          const std::string& page = "", const std::string& printer = "SVG")
      : host_(host), dev_(module.dev), task_(&host, std::string("TASK") + letter), device_(task_, printer),
        h_(device_.handle()), picture_(picture) {
    next(letter, path, page);
  }

  // The next document on the same device: `letter`'s, to `path`.
  void next(char letter, const std::string& path, const std::string& page = "") {
    letter_ = letter;
    page_ = page.empty() ? page_of(letter) : page;
    expect("set_output_path", set_output_path(host_, device_, path), kOk);
    const uint8_t shade = letter == 'a' ? 0x30 : 0xC0;
    pixels_ = {shade, 0x00, 0xFF, 0xFF, shade, 0x00, 0x00, 0xFF, shade, 0x80, 0x80, 0x80};
    image_ = ImageRecord{};
    image_.width = 2;
    image_.height = 2;
    image_.kind = kImageDirect;
    image_.row_length = 6;
    image_.bits_per_pixel = 24;
    image_.data_size = static_cast<int64_t>(pixels_.size());
    image_.pixels = pixels_.data();
  }

  Device& device() { return device_; }
  DeviceHandle* handle() { return h_; }
  Task& task() { return task_; }

  int32_t step(int n) {
    switch (n) {
      case 0:
        return dev_.yuggpre(&h_, nullptr, nullptr, 320, 200, 0, task_.env());
      case 1:
        // The page's name and description are the picture's: named just
        // before the page begins (document C's page is given neither).
        if (letter_ != 'c' && picture_ == Picture::kHost) {
          set_page_name(host_, page_);
          set_page_description(host_, std::string("The page of document ") + letter_);
        } else if (letter_ != 'c' && picture_ == Picture::kDevice) {
          set_page_name(device_, page_);
          set_page_description(device_, std::string("The page of document ") + letter_);
        }
        dev_.yugeras(h_);
        return kOk;
      case 2:
        colors_[0].handle = colors_[1].handle = -1;
        colors_[0].red = letter_ == 'a' ? 0x1F00 : 0xB400;
        colors_[0].green = 0x7700;
        colors_[0].blue = letter_ == 'a' ? 0xB400 : 0x1F00;
        colors_[1].red = colors_[1].green = colors_[1].blue = 0x2000;
        return dev_.yugdlcl(h_, colors_, 2);
      case 3:
        dev_.yugsclr(h_, colors_[0].handle);
        return dev_.yugrect(h_, 20, 20, 120, 80, 1);
      case 4: {
        dev_.yugsclr(h_, colors_[1].handle);
        const std::string text = std::string("document ") + letter_;
        return dev_.yugtext(h_, 20, 170, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<int32_t>(text.size()));
      }
      case 5: {
        int32_t status = dev_.yugbime(h_, &image_);
        if (status == kOk) status = dev_.yugwime(&image_, 0, 0, h_, 200, 20, 80, 80);
        dev_.yuguime(&image_);
        return status;
      }
      case 6:
        dev_.yugflsh(h_);
        return kOk;
      default:
        return dev_.yugfesl(device_.record());
    }
  }

  // Every step; each must answer 0.
  void draw(const std::string& what) {
    for (int n = 0; n < kSteps; ++n) expect(what + " step " + std::to_string(n), step(n), kOk);
  }

 private:
  Host& host_;
  const DeviceEntryVector& dev_;
  char letter_ = 'a';
  std::string page_;
  Task task_;
  Device device_;
  DeviceHandle* h_;
  Picture picture_;
  ColorItem colors_[2] = {};
  std::vector<uint8_t> pixels_;
  ImageRecord image_{};
};

void make_folder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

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

// ------------------------------------------------------------ the checks

void alone(const std::string& dir) {
  for (char letter : {'a', 'b', 'c'}) {
    Host host;
    set_up(host);
    const Module module = load(host);
    if (letter != 'c') add_area(host, letter);
    Drawing(host, module, letter, dir + "/" + letter + ".svg").draw(std::string("alone ") + letter);
  }
}

// A, B, C and A again on one host, each given what it needs just before
// it begins, nothing cleared: each as drawn alone.
void sequence(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  int n = 0;
  for (char letter : {'a', 'b', 'c', 'a'}) {
    if (letter != 'c') add_area(host, letter);
    const std::string folder = dir + "/" + std::to_string(++n);
    make_folder(folder);
    Drawing(host, module, letter, folder + "/" + letter + ".svg").draw("document " + folder);
  }
  std::printf("link areas kept after the documents = %zu\n", link_areas(host).size());
}

void interleaved(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  Drawing a(host, module, 'a', dir + "/a.svg");
  Drawing b(host, module, 'b', dir + "/b.svg");
  fact("the two devices have output references of their own",
       a.device().output_reference() != b.device().output_reference());
  // Each call of A followed by the same call of B, from the openings to the
  // ends (B's document ends first). The hot spots are given while both are
  // open: each page takes those of its name.
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) {
    expect(std::string("A step ") + std::to_string(n), a.step(n), kOk);
    expect(std::string("B step ") + std::to_string(n), b.step(n), kOk);
    if (n == 0) {
      add_area(host, 'a');
      add_area(host, 'b');
    }
  }
  report("end of B", b.step(Drawing::kSteps - 1));
  report("end of A", a.step(Drawing::kSteps - 1));
}

// Pages of the same name on two devices open at once: each document takes
// only what was given for its own device (A's hot spot before the
// openings, B's while both are open), as drawn alone; the next document on
// A's device, given nothing, takes none of the first's.
void same_name(const std::string& dir) {
  make_folder(dir + "/alone");
  for (char letter : {'a', 'b', 'c'}) {
    Host host;
    set_up(host);
    const Module module = load(host);
    if (letter != 'c') add_link_area(host, area_of(letter, "Sales"));
    Drawing(host, module, letter, dir + "/alone/" + letter + ".svg", Picture::kHost, "Sales")
        .draw(std::string("alone ") + letter);
  }
  make_folder(dir + "/together");
  Host host;
  set_up(host);
  const Module module = load(host);
  Drawing a(host, module, 'a', dir + "/together/a.svg", Picture::kDevice, "Sales");
  Drawing b(host, module, 'b', dir + "/together/b.svg", Picture::kDevice, "Sales");
  expect("A's hot spot", add_link_area(a.device(), area_of('a', "Sales")), kOk);
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) {
    expect(std::string("A step ") + std::to_string(n), a.step(n), kOk);
    expect(std::string("B step ") + std::to_string(n), b.step(n), kOk);
    if (n == 0) expect("B's hot spot", add_link_area(b.device(), area_of('b', "Sales")), kOk);
  }
  report("end of A", a.step(Drawing::kSteps - 1));
  report("end of B", b.step(Drawing::kSteps - 1));
  std::printf("A's device keeps hot spots = %zu\n", link_areas(a.device()).size());
  a.next('c', dir + "/together/c.svg", "Sales");
  a.draw("C on A's device");
  std::printf("A's device keeps hot spots after C = %zu\n", link_areas(a.device()).size());
  std::printf("the host keeps hot spots = %zu\n", link_areas(host).size());
}

void second_open(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  add_area(host, 'a');
  Drawing a(host, module, 'a', dir + "/a.svg");
  for (int n = 0; n < Drawing::kSteps; ++n) {
    expect(std::string("step ") + std::to_string(n), a.step(n), kOk);
    if (n == 3) {
      DeviceHandle* h = a.handle();
      report("a second opening", module.dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, a.task().env()));
    }
  }
}

void threads(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  std::atomic<bool> drawn{false};
  std::thread other([&] {
    // A task and a device may be made on any thread; what the module asks
    // of the host from here is refused.
    Task task(&host, "OTHER");
    Device device(task, "SVG");
    report("another thread: set_output_path", set_output_path(host, device, dir + "/other.svg"));
    DeviceHandle* h = device.handle();
    // Tried again and again while the host's thread draws.
    const int32_t first = module.dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, task.env());
    bool same = true;
    while (!drawn.load()) same = same && module.dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, task.env()) == first;
    report("another thread: yuggpre", first);
    fact("another thread: every opening answered alike", same);
    report("another thread: yugfesl", module.dev.yugfesl(device.record()));
  });
  for (int k = 0; k < 20; ++k) {
    add_area(host, 'a');
    Drawing(host, module, 'a', dir + "/a.svg").draw("the host's thread");
  }
  drawn.store(true);
  other.join();
  fact("every pool empty", host.pools_with_blocks().empty());
}

// The names in a folder, in order ("." and ".." left out).
std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A drawn up to its end; a child forked then returns (its host and
// devices unwind), exits, or ends the inherited document and returns;
// then the parent ends A. The child's answer is printed by the child.
// Returns true in the child, which then returns from main.
bool forked(const std::string& mode, bool earlier, const std::string& dir) {
  const std::string path = dir + "/a.svg";
  if (earlier) {
    std::ofstream(path) << "the earlier file\n";
  }
  Host host;
  set_up(host);
  host.set_echo(false);
  const Module module = load(host);
  add_area(host, 'a');
  Drawing a(host, module, 'a', path);
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) expect("A step " + std::to_string(n), a.step(n), kOk);
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    if (mode == "exits") std::exit(0);
    if (mode == "closes") report("the child's end of the inherited document", a.step(Drawing::kSteps - 1));
    return true;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fact("the child ended well", WIFEXITED(status) && WEXITSTATUS(status) == 0);
  report("the parent's end of the document", a.step(Drawing::kSteps - 1));
  std::string names;
  for (const std::string& name : folder_names(dir)) names += (names.empty() ? "" : " ") + name;
  std::printf("the folder holds = %s\n", names.c_str());
  fact("the host's temporary files are gone", temporary_file_count(host) == 0);
  return false;
}

// The module entered with one host, a second made (the current host, the
// newest): A drawn on the second, then on the first. The log line of a
// refusal names what failed.
void two_hosts(const std::string& dir) {
  Host first;
  set_up(first);
  const Module module = load(first);
  Host second;
  set_up(second);
  add_area(second, 'a');
  make_folder(dir + "/second");
  Drawing(second, module, 'a', dir + "/second/a.svg").draw("on the second host");
  make_folder(dir + "/first");
  add_area(first, 'a');
  Drawing a(first, module, 'a', dir + "/first/a.svg");
  int32_t status = kOk;
  for (int n = 0; n < Drawing::kSteps && status == kOk; ++n) status = a.step(n);
  if (status != kOk) a.step(Drawing::kSteps - 1);
  report("on the first host", status);
  // The refusal is told in the log of the host the document was drawn on.
  std::printf("the first host's last log line = %s\n", first.log().empty() ? "" : first.log().back().c_str());
}

// Every setter of the host a program calls, from another thread while the
// host's thread draws: each refused with kOtherThread, nothing changed.
void setters(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  std::atomic<bool> drawn{false};
  Task task(&host, "SETTERS");
  Device device(task, "SVG");
  std::thread other([&] {
    LinkArea area;
    std::string error;
    make_link_area("SalesA", "RECT", "HREF=\"https://example.org/other\"", {{0, 0}, {9, 9}}, &area, &error);
    int rounds = 0;
    do {
      const bool first = rounds++ == 0;
      const auto said = [&](const std::string& what, int32_t status) {
        if (first) report("another thread: " + what, status);
      };
      const auto refused = [&](const std::string& what, bool done) {
        if (first) fact("another thread: " + what + " did nothing", !done);
      };
      refused("set_page_name", set_page_name(host, "Other"));
      refused("set_page_description", set_page_description(host, "Another thread's"));
      refused("prepare_picture", prepare_picture(host) != nullptr);
      refused("set_page_name(device)", set_page_name(device, "Other"));
      refused("set_page_description(device)", set_page_description(device, "Another thread's"));
      refused("prepare_picture(device)", prepare_picture(device) != nullptr);
      said("add_link_area", add_link_area(host, area));
      said("clear_link_areas", clear_link_areas(host));
      said("add_link_area(device)", add_link_area(device, area));
      said("clear_link_areas(device)", clear_link_areas(device));
      said("set_link_area_passes", set_link_area_passes(host, LinkAreaPasses::kPictureAreas));
      said("set_number_option", set_number_option(host, 4242, 1));
      said("set_text_option", set_text_option(host, 4209, "/nowhere"));
      said("clear_option", clear_option(host, 4209));
      said("set_switch", set_switch(host, "GENERIC", true));
      said("set_output_path", set_output_path(host, device, dir + "/other.svg"));
      said("set_file_path", set_file_path(host, "OTHER", dir + "/other.svg"));
      said("set_output_reference", set_output_reference(device, "OTHER"));
      said("set_temporary_suffix", set_temporary_suffix(host, ".other"));
      said("set_output_flags", set_output_flags(host, device, 2));
      registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 0);
      print_options(host).paper = "A3";
      host.set_text_option("OTHER", "value");
    } while (!drawn.load());
  });
  for (int k = 0; k < 20; ++k) {
    add_area(host, 'a');
    Drawing(host, module, 'a', dir + "/a.svg").draw("the host's thread");
  }
  drawn.store(true);
  other.join();
  const Registry::Value* tooltips = registry(host).value("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips");
  int64_t on = 0;
  if (tooltips != nullptr && tooltips->bytes.size() == sizeof on) std::memcpy(&on, tooltips->bytes.data(), sizeof on);
  fact("the registry is the host's own", on == 1);
  fact("the printing options are the host's own", print_options(host).paper == "Letter");
  fact("the host's text option is unset", host.text_option("OTHER") == nullptr);
  fact("the device has no picture of its own", device.record()->picture_library == nullptr);
  fact("every pool empty", host.pools_with_blocks().empty());
}

// A reader of the host's records a program may call, and whether what it
// answered holds nothing of the host's (an empty list, 0, null, false):
// from a thread the host does not serve, each answers so.
struct Reader {
  const char* name;
  bool (*nothing)(Host& host, Device& device);
};

constexpr const char* kMarkKey = "CORE\\PRINTING\\READERS";

const Reader kReaders[] = {
    {"link_areas", [](Host& h, Device&) { return link_areas(h).empty(); }},
    {"link_areas(device)", [](Host&, Device& d) { return link_areas(d).empty(); }},
    {"file_problems", [](Host& h, Device&) { return file_problems(h).empty(); }},
    {"file_problems_noted", [](Host& h, Device&) { return file_problems_noted(h) == 0; }},
    {"untold_file_problem", [](Host& h, Device&) { return untold_file_problem(h).empty(); }},
    {"delivered_files", [](Host& h, Device&) { return delivered_files(h).empty(); }},
    {"delivered_file_count", [](Host& h, Device&) { return delivered_file_count(h) == 0; }},
    {"data_set_calls", [](Host& h, Device&) { return data_set_calls(h).empty(); }},
    {"output_data_requests", [](Host& h, Device&) { return output_data_requests(h).empty(); }},
    {"image_writer_calls", [](Host& h, Device&) { return image_writer_calls(h).empty(); }},
    {"image_writer_modules", [](Host& h, Device&) { return image_writer_modules(h) == 0; }},
    {"image_writer_instances", [](Host& h, Device&) { return image_writer_instances(h) == 0; }},
    {"commands_run", [](Host& h, Device&) { return commands_run(h).empty(); }},
    {"open_file_count", [](Host& h, Device&) { return open_file_count(h) == 0; }},
    {"assigned_reference_count", [](Host& h, Device&) { return assigned_reference_count(h) == 0; }},
    {"file_assignment_count", [](Host& h, Device&) { return file_assignment_count(h) == 0; }},
    {"held_file_count", [](Host& h, Device&) { return held_file_count(h) == 0; }},
    {"held_files", [](Host& h, Device&) { return held_files(h).empty(); }},
    {"opened_for_writing", [](Host& h, Device&) { return !opened_for_writing(h, "a.svg"); }},
    {"last_opened_for_reading", [](Host& h, Device&) { return last_opened_for_reading(h).empty(); }},
    {"opened_for_reading_count", [](Host& h, Device&) { return opened_for_reading_count(h) == 0; }},
    {"temporary_file_count", [](Host& h, Device&) { return temporary_file_count(h) == 0; }},
    {"temporary_directory", [](Host& h, Device&) { return temporary_directory(h).empty(); }},
    {"record_write_failure_pending", [](Host& h, Device&) { return !record_write_failure_pending(h); }},
    {"number_option_value",
     [](Host& h, Device&) {
       int64_t value = 0;
       return !number_option_value(h, 4242, &value);
     }},
    {"registry", [](Host& h, Device&) { return registry(h).value(kMarkKey, "MARK") == nullptr; }},
    {"print_options", [](Host& h, Device&) { return print_options(h).paper != "A4"; }},
    {"Host::log", [](Host& h, Device&) { return h.log().empty(); }},
    {"Host::trace", [](Host& h, Device&) { return h.trace().empty(); }},
    {"Host::messages", [](Host& h, Device&) { return h.messages().empty(); }},
    {"Host::log_added", [](Host& h, Device&) { return h.log_added() == 0; }},
    {"Host::trace_added", [](Host& h, Device&) { return h.trace_added() == 0; }},
    {"Host::messages_added", [](Host& h, Device&) { return h.messages_added() == 0; }},
    {"Host::text_option", [](Host& h, Device&) { return h.text_option("MARK") == nullptr; }},
    {"Host::pools_with_blocks", [](Host& h, Device&) { return h.pools_with_blocks().empty(); }},
    {"Host::open_documents", [](Host& h, Device&) { return h.open_documents() == 0; }},
    {"Host::named_pools", [](Host& h, Device&) { return h.named_pools().empty(); }},
    {"Host::total_allocations", [](Host& h, Device&) { return h.total_allocations() == 0; }},
    {"Host::foreign_releases", [](Host& h, Device&) { return h.foreign_releases() == 0; }},
    {"Host::allocation_failure_pending", [](Host& h, Device&) { return !h.allocation_failure_pending(); }},
    {"Host::service", [](Host& h, Device&) { return h.service(kService_yaaqval) == nullptr; }},
    {"Host::control_blocks", [](Host& h, Device&) { return h.control_blocks().registrations() == 0; }},
    {"Host::general_pool", [](Host& h, Device&) { return h.general_pool().allocations() == 0; }},
};

// Every reader, called again and again by four other threads while the
// host's thread draws A (its records full: a hot spot, a file problem, a
// log line, a command run, an option, a registry value, printing options).
void readers(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  Task task(&host, "READERS");
  Device device(task, "SVG");
  expect("the device's output path", set_output_path(host, device, dir + "/device.svg"), kOk);
  note_file_problem(host, dir + "/nowhere.svg", "write", "a problem of the host's");
  host.add_log("a line of the host's");
  int32_t result = 0;
  run_command(host, "true", &result);
  expect("an option", set_number_option(host, 4242, 1), kOk);
  registry(host).set_text(kMarkKey, "MARK", "the host's");
  print_options(host).paper = "A4";
  host.set_text_option("MARK", "the host's");
  add_area(host, 'a');
  Drawing(host, module, 'a', dir + "/a.svg").draw("before the readers");
  for (const Reader& reader : kReaders) {
    std::atomic<bool> drawn{false};
    std::atomic<bool> nothing{true};
    std::vector<std::thread> others;
    for (int k = 0; k < 4; ++k)
      others.emplace_back([&] {
        do {
          if (!reader.nothing(host, device)) nothing.store(false);
        } while (!drawn.load());
      });
    add_area(host, 'a');
    Drawing(host, module, 'a', dir + "/a.svg").draw(reader.name);
    drawn.store(true);
    for (std::thread& other : others) other.join();
    fact(std::string("another thread: ") + reader.name + " answered nothing of the host's", nothing.load());
  }
  fact("every pool empty", host.pools_with_blocks().empty());
}

void hosts(const std::string& dir) {
  auto host = std::make_unique<Host>();
  set_up(*host);
  const Module module = load(*host);  // the module is entered once, with the first host
  const auto draw = [&](const std::string& folder) {
    make_folder(dir + "/" + folder);
    add_area(*host, 'a');
    Drawing(*host, module, 'a', dir + "/" + folder + "/a.svg").draw(folder);
  };
  draw("first");
  host = std::make_unique<Host>();  // the new host is made before the first goes
  set_up(*host);
  draw("replaced");
  host.reset();  // the host goes before the next is made
  host = std::make_unique<Host>();
  set_up(*host);
  draw("after");
  host.reset();
  // No host: the module's calls of host routines are refused, no exception.
  DeviceRecord record{};
  record.device_record = &record;
  TaskEnvironment env{};
  record.env = &env;
  std::memcpy(record.device_name, "SVG", 3);
  record.device_name_length = 3;
  DeviceHandle* h = reinterpret_cast<DeviceHandle*>(&record);
  report("no host: yuggpre", module.dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, &env));
  report("no host: yugfesl", module.dev.yugfesl(&record));
  host = std::make_unique<Host>();
  set_up(*host);
  draw("again");
}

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

std::string names_in(const std::string& dir) {
  std::string names;
  for (const std::string& name : folder_names(dir)) names += (names.empty() ? "" : " ") + name;
  return names;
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

// A on a host; a newer host made on the same thread while A is open, kept
// to A's end or gone before it: A is refused by name, told in its own
// host's log, and nothing of it is delivered.
void newer_host(const std::string& mode, const std::string& dir) {
  Host first;
  set_up(first);
  const Module module = load(first);
  add_area(first, 'a');
  Drawing a(first, module, 'a', dir + "/a.svg");
  for (int n = 0; n < 3; ++n) expect("step " + std::to_string(n), a.step(n), kOk);
  auto second = std::make_unique<Host>();
  set_up(*second);
  int32_t first_failure = kOk;
  for (int n = 3; n + 1 < Drawing::kSteps; ++n) {
    const int32_t status = a.step(n);
    if (first_failure == kOk) first_failure = status;
  }
  report("the first failure of a step", first_failure);
  std::printf("the newer host's log lines = %lld\n", static_cast<long long>(second->log_added()));
  if (mode == "gone") second.reset();
  report("the end", a.step(Drawing::kSteps - 1));
  std::printf("the first host's last log line = %s\n", first.log().empty() ? "" : first.log().back().c_str());
  if (second) std::printf("the newer host's log lines at the end = %lld\n", static_cast<long long>(second->log_added()));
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

// What the host's picture is given with no document open belongs to the
// next document that begins, A, and to no document that begins while A is
// open.
void given_before(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  set_page_name(host, page_of('a'));
  set_page_description(host, "The page of document a");
  add_area(host, 'a');
  Drawing a(host, module, 'a', dir + "/a.svg", Picture::kNone);
  Drawing b(host, module, 'b', dir + "/b.svg", Picture::kNone);
  expect("A's opening", a.step(0), kOk);
  expect("B's opening", b.step(0), kOk);
  for (int n = 1; n < Drawing::kSteps; ++n) expect("A step " + std::to_string(n), a.step(n), kOk);
  for (int n = 1; n < Drawing::kSteps; ++n) expect("B step " + std::to_string(n), b.step(n), kOk);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 3 && command == "alone") alone(argv[2]);
  else if (argc == 3 && command == "interleaved") interleaved(argv[2]);
  else if (argc == 3 && command == "sequence") sequence(argv[2]);
  else if (argc == 3 && command == "same-name") same_name(argv[2]);
  else if (argc == 5 && command == "fork") {
    if (forked(argv[2], std::string(argv[3]) == "with", argv[4])) return g_exit;
  } else if (argc == 3 && command == "two-hosts") two_hosts(argv[2]);
  else if (argc == 3 && command == "setters") setters(argv[2]);
  else if (argc == 3 && command == "readers") readers(argv[2]);
  else if (argc == 3 && command == "second-open") second_open(argv[2]);
  else if (argc == 3 && command == "threads") threads(argv[2]);
  else if (argc == 3 && command == "hosts") hosts(argv[2]);
  else if (argc == 3 && command == "statuses") statuses(argv[2]);
  else if (argc == 4 && command == "many") many(std::atol(argv[2]), argv[3]);
  else if (argc == 4 && command == "abandon") abandon(std::atoi(argv[2]), argv[3]);
  else if (argc == 5 && command == "destination") destination(argv[2], argv[3], argv[4]);
  else if (argc == 4 && command == "newer-host") newer_host(argv[2], argv[3]);
  else if (argc == 4 && command == "printer") printer(argv[2], argv[3]);
  else if (argc == 3 && command == "given-before") given_before(argv[2]);
  else {
    std::fprintf(stderr, "usage: kit_checks alone|interleaved|sequence|same-name|second-open|threads|hosts|statuses|"
                         "two-hosts|setters|readers DIR\n"
                         "       kit_checks fork returns|exits|closes with|without DIR\n"
                         "       kit_checks many COUNT DIR\n"
                         "       kit_checks abandon STEPS DIR\n"
                         "       kit_checks destination path|reference before|after DIR\n"
                         "       kit_checks newer-host kept|gone DIR\n"
                         "       kit_checks printer NAME DIR\n"
                         "       kit_checks given-before DIR\n");
    return 2;
  }
  return g_exit;
}
