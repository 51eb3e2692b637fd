// The kit's checks of the door every entry passes and of the failures a
// document keeps: another thread's entries on the host's thread's open
// document (a drawing, a setter, a page, the end; once between two steps,
// or again and again; on a host with its door or without it), another
// thread's host over a step or the host
// handed to another thread for one, every data-set routine failing inside
// a document, and each allocation of an opening refused in turn.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_link_areas.h>
#include <zolpdsvg/host_pictures.h>
#include <zolpdsvg/host_tasks.h>
#include <zolpdsvg/zolhost.h>

#include "kit_checks.h"
#include "kit_support.h"

namespace kit {

using namespace zolhost;

namespace {

// What another thread calls on document A's device.
struct Foreign {
  const char* kind;
  std::function<int32_t(const Module&, Drawing&)> call;  // 0 for an entry that answers nothing
};

const Foreign kForeign[] = {
    {"drawing", [](const Module& m, Drawing& d) { return m.dev.yugrect(d.handle(), 0, 0, 300, 190, 1); }},
    {"setter", [](const Module& m, Drawing& d) { return m.dev.yugsclr(d.handle(), 0); }},
    {"page",
     [](const Module& m, Drawing& d) {
       m.dev.yugflsh(d.handle());
       return int32_t{kOk};
     }},
    {"end", [](const Module& m, Drawing& d) { return m.dev.yugfesl(d.device().record()); }},
};

int32_t door_not_provided(TaskEnvironment*, ServeAnswer*, int32_t) { return kNotProvided; }

// The host without its door, as `how` says: "host" keeps it; "empty" leaves
// its slot empty; "not-provided" puts there a routine that answers
// kNotProvided; "platform" makes it a host of the platform's services
// alone: no mark of the door on its anchor, and group 222's table one of
// the platform's size (ending at yugqpop), which `short_group` holds.
void take_door_away(Host& host, const std::string& how, std::unique_ptr<void*[]>& short_group) {
  if (how == "empty") {
    host.set_service(kService_zolserve, nullptr);
  } else if (how == "not-provided") {
    host.set_service(kService_zolserve, reinterpret_cast<void*>(&door_not_provided));
  } else if (how == "platform") {
    constexpr int slots = kService_yugqpop.slot + 1;
    void**& group = host.anchor()->service_groups[kService_zolserve.group];
    short_group = std::make_unique<void*[]>(slots);
    for (int slot = 0; slot < slots; ++slot) short_group[slot] = group[slot];
    std::atomic_ref<uint64_t>(host.anchor()->door_mark).store(0);
    std::atomic_ref<void**>(group).store(short_group.get());
  }
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void door(const std::string& mode, const std::string& how, const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  std::unique_ptr<void*[]> short_group;
  take_door_away(host, how, short_group);
  for (const Foreign& f : kForeign) {
    const std::string folder = dir + "/" + f.kind;
    make_folder(folder);
    add_area(host, 'a');
    Drawing a(host, module, 'a', folder + "/a.svg");
    std::vector<int32_t> theirs;
    if (mode == "once") {
      for (int n = 0; n < Drawing::kSteps; ++n) {
        if (n == 4) std::thread([&] { theirs.push_back(f.call(module, a)); }).join();
        expect(std::string(f.kind) + " step " + std::to_string(n), a.step(n), kOk);
      }
    } else {
      // Without the door the module knows the document's thread while the
      // document is open: the other thread calls from its opening on, and
      // stops before its end.
      const bool door = how == "host";
      std::atomic<bool> drawn{false};
      std::atomic<bool> opened{door};
      std::atomic<int> calls{0};
      std::thread other([&] {
        do {
          if (!opened.load()) {
            std::this_thread::yield();
            continue;
          }
          theirs.push_back(f.call(module, a));
          calls.fetch_add(1);
        } while (!drawn.load());
      });
      for (int n = 0; n < Drawing::kSteps; ++n) {
        if (n == Drawing::kSteps - 1 && !door) {
          while (calls.load() == 0) std::this_thread::yield();
          drawn.store(true);
          other.join();
        }
        expect(std::string(f.kind) + " step " + std::to_string(n), a.step(n), kOk);
        if (n == 0) opened.store(true);
      }
      drawn.store(true);
      if (other.joinable()) other.join();
    }
    bool named = !theirs.empty();
    for (int32_t status : theirs) named = named && (std::string(f.kind) == "page" || status == kOtherThread);
    fact(std::string("another thread: ") + f.kind + " refused by name every time", named);
  }
  fact("every pool empty", host.pools_with_blocks().empty());
}

void windows(const std::string& dir) {
  // One document for each step: another thread's host alive over it
  // ("host K"), or the host handed to another thread for it and taken back
  // ("handed K").
  for (const char* how : {"host", "handed"}) {
    for (int k = 0; k < Drawing::kSteps; ++k) {
      const std::string name = std::string(how) + " " + std::to_string(k);
      const std::string folder = dir + "/" + how + std::to_string(k);
      make_folder(folder);
      write_text(folder + "/a.svg", "the earlier file");
      Host host;
      set_up(host);
      const Module module = load(host);
      add_area(host, 'a');
      int32_t first = kOk;
      int32_t end = kOk;
      {
        Drawing a(host, module, 'a', folder + "/a.svg");
        for (int n = 0; n < Drawing::kSteps; ++n) {
          int32_t status = kOk;
          if (n != k) {
            status = a.step(n);
          } else if (std::string(how) == "host") {
            std::atomic<bool> made{false}, done{false};
            std::thread other([&] {
              Host newer;
              made.store(true);
              while (!done.load()) std::this_thread::yield();
            });
            while (!made.load()) std::this_thread::yield();
            status = a.step(n);
            done.store(true);
            other.join();
          } else {
            std::thread([&] { host.serve_calling_thread(); }).join();
            status = a.step(n);
            host.serve_calling_thread();
          }
          if (first == kOk) first = status;
          end = status;
        }
        // An end refused while the host served another thread left the
        // document open: it ends now.
        if (a.device().record()->dcb != nullptr) end = a.step(Drawing::kSteps - 1);
      }
      report(name + ": the first failure", first);
      report(name + ": the end", end);
      fact(name + ": the earlier file kept", read_text(folder + "/a.svg") == "the earlier file");
      std::printf("%s: the folder holds = %s\n", name.c_str(), names_in(folder).c_str());
      std::printf("%s: the error log's last line = %s\n", name.c_str(),
                  host.log().empty() ? "" : host.log().back().c_str());
      fact(name + ": every pool empty", host.pools_with_blocks().empty());
    }
  }
}

void data_sets(const std::string& dir) {
  const int32_t failures[] = {kFileIo, kFileOpen, kOutOfMemory};
  Host host;
  set_up(host);
  const Module module = load(host);
  for (const Picture picture : {Picture::kHost, Picture::kDevice}) {
    for (const DataSetRoutine& routine : kDataSetRoutines) {
      for (const int32_t failure : failures) {
        const std::string name = std::string(picture == Picture::kHost ? "host " : "device ") + routine.name +
                                 " " + status_name(failure);
        const std::string folder = dir + "/" + (picture == Picture::kHost ? "host-" : "device-") + routine.name +
                                   "-" + status_name(failure);
        make_folder(folder);
        write_text(folder + "/a.svg", "the earlier file");
        Drawing a(host, module, 'a', folder + "/a.svg", picture);
        if (picture == Picture::kHost) add_area(host, 'a');
        else add_link_area(a.device(), area_of('a', page_of('a')));
        int32_t first = kOk;
        int32_t end = kOk;
        for (int n = 0; n < Drawing::kSteps; ++n) {
          // The page's end reads its hot spots: a routine of the first
          // pass fails there, one of a later pass at a second page's end.
          if (n == Drawing::kSteps - 2 && routine.first_pass) fail_data_set_call(host, routine.name, failure);
          if (n == Drawing::kSteps - 1 && !routine.first_pass) {
            module.dev.yugeras(a.handle());
            fail_data_set_call(host, routine.name, failure);
            module.dev.yugflsh(a.handle());
          }
          const int32_t status = a.step(n);
          if (first == kOk) first = status;
          end = status;
        }
        fact(name + ": the routine called", !data_set_failure_pending(host, routine.name));
        report(name + ": the first failure", first);
        report(name + ": the end", end);
        fact(name + ": the earlier file kept", read_text(folder + "/a.svg") == "the earlier file");
        std::printf("%s: the folder holds = %s\n", name.c_str(), names_in(folder).c_str());
      }
    }
  }
  fact("every pool empty", host.pools_with_blocks().empty());
}

void opening_memory(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  int failed = 0;
  bool named = true;
  bool logged = true;
  for (int64_t n = 1;; ++n) {
    Drawing a(host, module, 'a', dir + "/a.svg");
    const int64_t logged_before = host.log_added();
    host.fail_any_allocation(n);
    const int32_t status = a.step(0);
    const bool reached = !host.allocation_failure_pending();
    host.fail_any_allocation(0);
    if (status == kOk) {
      a.step(Drawing::kSteps - 1);
      if (!reached) break;
      continue;
    }
    ++failed;
    named = named && status == kOutOfMemory;
    logged = logged && host.log_added() > logged_before && !host.log().empty() &&
             host.log().back().find("out of memory") != std::string::npos;
  }
  std::printf("openings refused = %d\n", failed);
  fact("every refused opening answered kOutOfMemory", named);
  fact("every refused opening said so in the log", logged);
  fact("every pool empty", host.pools_with_blocks().empty());
}

}  // namespace kit
