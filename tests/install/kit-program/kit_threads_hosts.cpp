// The kit's checks of threads and hosts: another thread refused while the
// host's thread draws, every setter refused and every reader answering
// nothing of the host's there; hosts replaced, two alive, and a newer host
// made while a document is open.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_control_blocks.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_images.h>
#include <zolpdsvg/host_link_areas.h>
#include <zolpdsvg/host_options.h>
#include <zolpdsvg/host_pictures.h>
#include <zolpdsvg/host_registry.h>
#include <zolpdsvg/host_tasks.h>
#include <zolpdsvg/zolhost.h>

#include "kit_checks.h"
#include "kit_support.h"

namespace kit {

using namespace zolhost;

namespace {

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

}  // namespace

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

}  // namespace kit
