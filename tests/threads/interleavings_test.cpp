// A seeded random test of the class of fault the door and the lifetime
// rules keep out, beside their tables: each run draws a schedule from its
// seed that interleaves, step by step, up to three documents (the step
// document, step_document.h, each of its own kind, on a device of its own,
// through the module loaded as a program loads it) with calls from another
// thread on an open document (every slot of the vectors, and a program's
// own calls), a host made on another thread and kept over a window of
// steps (documents drawn on it too), the host handed to another thread and
// taken back (steps drawn there meanwhile), a newer host made on the main
// thread, a host, device or task dropped mid-document, the program's
// module handle let go mid-document, and a host service failing at a step
// (a pool allocation, a link-area data-set routine, a record write, a file
// routine, the image writer, the delivery object). Where two threads act,
// one waits for the other, so a seed replays the same run.
//
// After each run every document is either whole (every entry answered 0:
// its file and image byte for byte the document drawn alone) or refused by
// a named status, or abandoned, with the earlier file at its destination.
// Whole is never taken where the rule says refused: a document open while
// its host was handed to another thread or taken back is refused (or
// abandoned), and one whose entry answered a failure for want of a
// resource (memory, a file, the image writer) is not delivered. A failure
// of any other kind an entry answered refused that call alone: the
// document may be delivered, sound, with its own hot spots and no other's.
// Each kind of host failure is armed at the steps that call that service
// (kFailureKinds), and the summary counts, per kind, how often it was
// armed and met; in the default number of runs every kind must be met.
// Further, every pool of every host is empty, no descriptor is left open,
// no file but the documents and their images is left in the run's folder
// and none in the host's temporary folder, and the module is unloaded
// once its hosts and handle went. ThreadSanitizer runs it too (scripts/test.sh).
//
// ZOL_RANDOM_SEED (1 unless set) is the first run's seed, run k's is the
// seed plus k; ZOL_RANDOM_RUNS the runs (kDefaultRuns unless set). A
// failing run prints its seed, its schedule and what it found:
// `ZOL_RANDOM_SEED=S ZOL_RANDOM_RUNS=1 build/tests/test_threads
// --gtest_filter='Interleavings.*'` replays it alone; with ZOL_RANDOM_SHOW=1
// every operation is printed as it is made (for a run that crashes).
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foreign_calls.h"
#include "host/module.h"
#include "host/status.h"
#include "host_files.h"
#include "host_images.h"
#include "host_link_areas.h"
#include "host_registry.h"
#include "host_tasks.h"
#include "processes.h"
#include "step_document.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "text_count.h"
#include "zolhost.h"

namespace zoltest {
namespace {

using namespace zolhost;
using Picture = StepDocument::Picture;
namespace fs = std::filesystem;

constexpr int64_t kDefaultRuns = 200;

// A number from the environment, or `otherwise` when it is not set; a
// value that is not a number fails the test.
uint64_t environment_number(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return otherwise;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0') {
    ADD_FAILURE() << name << "=" << text << " is not a number";
    return otherwise;
  }
  return value;
}

// The module's path, and whether the process has it mapped now.
const std::string& module_path() {
  static const std::string path = [] {
    std::error_code ignored;
    return fs::canonical(built("libzolpdsvg.so"), ignored).string();
  }();
  return path;
}
bool module_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() > module_path().size() && line.compare(line.size() - module_path().size(), std::string::npos,
                                                           module_path()) == 0)
      return true;
  return false;
}

// The descriptors the process has open.
int open_descriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ++count;
    ::closedir(dir);
  }
  return count;
}

// The module as a program loads it, with a handle of its own, entered with
// `host`'s anchors; the handle closed when it is let go.
class OwnModule {
 public:
  explicit OwnModule(Host& host) {
    handle_ = ::dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    auto enter = handle_ != nullptr ? reinterpret_cast<mcn_main_t>(::dlsym(handle_, "mcn_main")) : nullptr;
    const ModuleImageInformation* image = enter != nullptr ? enter(host.anchor(), host.process_anchor()) : nullptr;
    if (image == nullptr || image->connections == nullptr || image->connections[0] == nullptr) {
      ADD_FAILURE() << "cannot load " << module_path();
      return;
    }
    DriverTables tables{&tables_.dev, &tables_.agg};
    EXPECT_EQ(reinterpret_cast<driver_entry_t>(image->connections[0]->entry)(nullptr, &tables), 0);
  }
  ~OwnModule() { let_go(); }
  OwnModule(const OwnModule&) = delete;
  OwnModule& operator=(const OwnModule&) = delete;
  void let_go() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }
  bool held() const { return handle_ != nullptr; }
  const ModuleTables& tables() const { return tables_; }

 private:
  void* handle_ = nullptr;
  ModuleTables tables_;
};

void set_up(Host& host) { registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1); }

// A thread of the run's own that runs what it is handed, one piece of work
// at a time, while the handing thread waits.
class Worker {
 public:
  Worker() : thread_([this] { serve(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  void run(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(lock_);
    work_ = &work;
    changed_.notify_all();
    changed_.wait(lock, [&] { return work_ == nullptr; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || work_ != nullptr; });
      if (work_ == nullptr) return;
      const std::function<void()>* work = work_;
      lock.unlock();
      (*work)();
      lock.lock();
      work_ = nullptr;
      changed_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;
  bool stop_ = false;
  std::thread thread_;
};

// The kinds of document: its letter (its pages' names, its file's name)
// and where its pages' names, descriptions and hot spots are given.
constexpr std::array<char, 3> kLetters = {'A', 'B', 'C'};
std::string file_of(char letter) { return std::string(1, letter) + ".svg"; }
std::string image_of(char letter) { return std::string(1, letter) + "_1.png"; }
std::string earlier_of(char letter) { return std::string("the earlier file of ") + letter + "\n"; }

struct Drawn {
  std::string svg;
  std::string png;
};

// Each kind of document drawn alone, on a fresh host with the module
// loaded for it; and the host's temporary folder.
struct Alone {
  std::map<std::pair<char, Picture>, Drawn> drawn;
  std::string temporary_folder;
};
const Alone& alone() {
  static const Alone made = [] {
    Alone a;
    for (const char letter : kLetters) {
      for (const Picture picture : {Picture::kHost, Picture::kDevice}) {
        TempFolder folder("zolrandomalone");
        {
          Host host;
          set_up(host);
          OwnModule module(host);
          StepDocument document(host, module.tables(), folder.file(file_of(letter)), std::string(1, letter),
                                picture);
          for (int n = 0; n < StepDocument::kSteps; ++n) EXPECT_EQ(document.step(n), kOk) << letter << " step " << n;
          a.temporary_folder = temporary_directory(host);
        }
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{file_of(letter), image_of(letter)}));
        Drawn& d = a.drawn[{letter, picture}];
        d.svg = read_file(folder.file(file_of(letter)));
        d.png = read_file(folder.file(image_of(letter)));
        EXPECT_SVG_SOUND(d.svg);
        EXPECT_NE(d.svg.find("https://example.org/" + std::string(1, letter) + "Second"), std::string::npos);
      }
    }
    return a;
  }();
  return made;
}

std::string status_said(int32_t status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", static_cast<uint32_t>(status));
  const char* name = status_name(status);
  return status == 0 ? std::string("0") : std::string(*name != '\0' ? name : "an unnamed status") + " (" + hex + ")";
}

// What the runs did, told once they are over.
struct Tally {
  int64_t whole = 0, refused = 0, abandoned = 0, unended = 0, told = 0;  // documents
  std::map<std::string, int64_t> operations;
  // Per kind of failure (kFailureKinds): how often it was armed, and how
  // often the step met it.
  std::map<std::string, int64_t> armed, fired;
  std::string said() const {
    std::string text = "documents: " + std::to_string(whole) + " whole, " + std::to_string(refused) +
                       " refused by name, " + std::to_string(abandoned) + " abandoned, " + std::to_string(unended) +
                       " never begun or ended, " + std::to_string(told) +
                       " delivered after a failure their caller was told; operations:";
    for (const auto& [what, count] : operations) text += " " + what + " " + std::to_string(count) + ",";
    text.pop_back();
    text += "; failures armed (met):";
    for (const auto& [what, count] : armed)
      text += " " + what + " " + std::to_string(count) + " (" + std::to_string(fired.count(what) ? fired.at(what) : 0) +
              "),";
    text.pop_back();
    return text;
  }
};

// One run: its schedule drawn as it goes from its seed, then its checks.
class RandomRun {
 public:
  RandomRun(uint64_t seed, Tally* tally)
      : random_(seed), show_(environment_number("ZOL_RANDOM_SHOW", 0) != 0), tally_(*tally) {}

  // Runs the schedule and checks what it left; the problems found.
  std::vector<std::string> go();
  const std::vector<std::string>& schedule() const { return schedule_; }

 private:
  struct HostOf {
    int number;
    std::unique_ptr<Host> host;
  };
  struct Doc {
    char letter;
    Picture picture;
    std::unique_ptr<StepDocument> drawing;
    Host* host = nullptr;    // the host it was made on, while it exists
    bool on_other = false;   // made on the other thread's host
    int next = 0;            // its next step
    std::vector<std::pair<int, int32_t>> answers;  // (step, answer); kEnd again for the run's end
    bool abandoned = false;  // its device, task or host went while it was open
    bool done = false;       // no step is left for it
    // Open while its host was handed to another thread or taken back: the
    // host serves it under another identity than its opening's from then
    // on, so it is refused to its end (or abandoned), never whole.
    bool handed_while_open = false;
    std::string name() const { return std::string(1, letter); }
    bool open() const { return drawing != nullptr && !drawing->dropped() && drawing->record()->dcb != nullptr; }
  };

  uint64_t pick(uint64_t n) { return n <= 1 ? 0 : random_() % n; }
  bool chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
  void say(const std::string& line) {
    schedule_.push_back(line);
    if (show_) std::printf("  %s\n", line.c_str()), std::fflush(stdout);
  }
  void problem(const std::string& what) { problems_.push_back(what); }
  std::string host_name(const Host* host) const;

  Host* newest_main_host() { return hosts_.empty() ? nullptr : hosts_.back().host.get(); }
  // Whether the current host (the newest) serves the main thread.
  bool main_served() const {
    return !hosts_.empty() && hosts_.back().host.get() != handed_ &&
           (other_host_ == nullptr || hosts_.back().number > other_number_);
  }
  Host& make_main_host();
  // Runs `work` on the thread that serves `doc`'s steps now: the other
  // thread for a document of its host, the keeper for one of the host
  // handed to it, else the main thread. (A step from a thread the host
  // does not serve is another thread's call: foreign_call.)
  void on_thread_of(Doc& doc, const std::function<void()>& work, std::string* where);

  void step(Doc& doc);
  void make(Doc& doc);
  size_t arm_failure(int n, Host& host, std::string* said, std::string* routine);
  void disarm_failures(Host& host);
  void foreign_call();
  void begin_other_host();
  void end_other_host();
  void hand_over();
  void take_back();
  void newer_main_host();
  void drop_main_host();
  void drop_document();
  void let_module_go();
  // Marks the documents of `host` that it ends as it goes.
  void host_goes(Host* host);

  void finish();
  void check_document(const Doc& doc);

  void count(const char* what) { ++tally_.operations[what]; }

  std::mt19937_64 random_;
  bool show_;
  Tally& tally_;
  std::vector<std::string> schedule_;
  std::vector<std::string> problems_;
  std::unique_ptr<TempFolder> folder_;
  std::unique_ptr<OwnModule> module_;
  bool let_go_ = false;
  std::vector<HostOf> hosts_;  // the main thread's, oldest first
  int hosts_made_ = 0;
  // The other thread and its host.
  std::unique_ptr<Worker> other_;
  std::unique_ptr<Host> other_host_;
  int other_number_ = 0;
  // The keeper the host `handed_` is handed to.
  std::unique_ptr<Worker> keeper_;
  Host* handed_ = nullptr;
  std::vector<Doc> docs_;
  // The hosts that keep the records of a document abandoned where the
  // driver could not end it, until they go.
  std::set<const Host*> left_to_its_end_;
  std::vector<Slot> slots_;
  std::vector<Slot> program_calls_ = program_calls();
};

std::string RandomRun::host_name(const Host* host) const {
  for (const HostOf& h : hosts_)
    if (h.host.get() == host) return "host #" + std::to_string(h.number);
  if (host != nullptr && host == other_host_.get()) return "host #" + std::to_string(other_number_) + " (the other thread's)";
  return "a host gone";
}

Host& RandomRun::make_main_host() {
  hosts_.push_back({++hosts_made_, std::make_unique<Host>()});
  set_up(*hosts_.back().host);
  return *hosts_.back().host;
}

void RandomRun::on_thread_of(Doc& doc, const std::function<void()>& work, std::string* where) {
  if (doc.on_other) {
    *where = "the other thread";
    other_->run(work);
  } else if (keeper_ != nullptr && doc.host == handed_) {
    *where = "the keeper";
    keeper_->run(work);
  } else {
    *where = "the main thread";
    work();
  }
}

void RandomRun::make(Doc& doc) {
  const std::string path = folder_->file(file_of(doc.letter));
  const auto made = [&](Host& host) {
    doc.host = &host;
    doc.drawing = std::make_unique<StepDocument>(host, module_->tables(), path, doc.name(), doc.picture);
  };
  if (other_host_ != nullptr && chance(35)) {
    doc.on_other = true;
    other_->run([&] { made(*other_host_); });
  } else {
    Host* host = newest_main_host();
    if (host == nullptr) host = &make_main_host();
    if (host == handed_) {
      keeper_->run([&] { made(*host); });
    } else {
      made(*host);
    }
  }
  say(doc.name() + ": made on " + host_name(doc.host) + " (" +
      (doc.picture == Picture::kHost ? "the host's picture" : "the device's picture") + ")");
}

// The host services a run makes fail, each kind at the steps where the
// document calls it (so that an armed failure is met, not left to the next
// document): memory at any step; the record writes at the end, where the
// document's records are copied; the file routines at the opening, the
// image's begin and the end; the image writer and the delivery object at
// the image's begin; the link areas' data set at a page's end, where they
// are read (each routine or step of the host's lists: kFileCallRoutines,
// kImageWriterSteps, kDataSetRoutines). A kind is armed with a choice of
// the seed's, tells whether the failure it armed is still to come (a step
// that did not meet it), and is disarmed after the step.
constexpr int32_t kDataSetFailures[] = {kFileIo, kFileOpen, kOutOfMemory};

struct FailureKind {
  const char* name;
  bool (*aimed_at)(int step);
  // Arms the failure (`pick(n)`: the seed's choice below n) and says what
  // it armed; the armed failure is named in *routine for pending().
  std::string (*arm)(Host& host, const std::function<uint64_t(uint64_t)>& pick, std::string* routine);
  bool (*pending)(Host& host, const std::string& routine);
};

bool any_step(int) { return true; }
bool image_step(int step) { return step == 7; }
bool end_step(int step) { return step == StepDocument::kEnd; }
bool file_step(int step) { return step == 0 || image_step(step) || end_step(step); }
bool page_end(int step) { return step == StepDocument::kFirstPageEnd || step == StepDocument::kSecondPageEnd; }

const FailureKind kFailureKinds[] = {
    {"allocation", any_step,
     [](Host& host, const std::function<uint64_t(uint64_t)>& pick, std::string*) {
       const int64_t nth = 1 + static_cast<int64_t>(pick(pick(2) == 0 ? 40 : 12));
       host.fail_any_allocation(nth);
       return "allocation " + std::to_string(nth) + " refused";
     },
     [](Host& host, const std::string&) { return host.allocation_failure_pending(); }},
    {"record write", end_step,
     [](Host& host, const std::function<uint64_t(uint64_t)>& pick, std::string*) {
       const int64_t nth = 1 + static_cast<int64_t>(pick(4));
       fail_record_write(host, nth);
       return "record write " + std::to_string(nth) + " refused";
     },
     [](Host& host, const std::string&) { return record_write_failure_pending(host); }},
    {"file routine", file_step,
     [](Host& host, const std::function<uint64_t(uint64_t)>& pick, std::string* routine) {
       *routine = kFileCallRoutines[pick(std::size(kFileCallRoutines))];
       const int64_t nth = 1 + static_cast<int64_t>(pick(3));
       fail_file_call(host, *routine, nth);
       return *routine + " call " + std::to_string(nth) + " refused";
     },
     [](Host& host, const std::string& routine) { return file_call_failure_pending(host, routine); }},
    {"image writer", image_step,
     [](Host& host, const std::function<uint64_t(uint64_t)>& pick, std::string* routine) {
       *routine = kImageWriterSteps[pick(std::size(kImageWriterSteps))];
       fail_image_writer(host, *routine, 1);
       return "the image writer's " + *routine + " refused";
     },
     [](Host& host, const std::string& routine) { return image_writer_failure_pending(host, routine); }},
    {"delivery object", image_step,
     [](Host& host, const std::function<uint64_t(uint64_t)>&, std::string*) {
       fail_delivery(host, 1);
       return std::string("the delivery object's registration refused");
     },
     [](Host& host, const std::string&) { return delivery_failure_pending(host); }},
    {"data set", page_end,
     [](Host& host, const std::function<uint64_t(uint64_t)>& pick, std::string* routine) {
       *routine = kDataSetRoutines[pick(std::size(kDataSetRoutines))].name;
       const int32_t failure = kDataSetFailures[pick(std::size(kDataSetFailures))];
       fail_data_set_call(host, *routine, failure);
       return "the data set's " + *routine + " answering " + status_said(failure);
     },
     [](Host& host, const std::string& routine) { return data_set_failure_pending(host, routine); }},
};

// A failure of a host service armed on `host` for step `n` to come: a kind
// aimed at that step. Its index in kFailureKinds, and the routine or step
// it names.
size_t RandomRun::arm_failure(int n, Host& host, std::string* said, std::string* routine) {
  std::vector<size_t> aimed;
  for (size_t k = 0; k < std::size(kFailureKinds); ++k)
    if (kFailureKinds[k].aimed_at(n)) aimed.push_back(k);
  // Memory is the one kind aimed at every step.
  // At a page's end, the data set (read there alone) half the time.
  size_t kind = aimed[pick(aimed.size())];
  if (page_end(n) && chance(50)) kind = std::size(kFailureKinds) - 1;
  *said = kFailureKinds[kind].arm(host, [this](uint64_t below) { return pick(below); }, routine);
  return kind;
}

void RandomRun::disarm_failures(Host& host) {
  host.fail_any_allocation(0);
  fail_record_write(host, 0);
  for (const char* routine : kFileCallRoutines) fail_file_call(host, routine, 0);
  for (const char* what : kImageWriterSteps) fail_image_writer(host, what, 0);
  fail_delivery(host, 0);
  for (const DataSetRoutine& routine : kDataSetRoutines) fail_data_set_call(host, routine.name, 0);
}

void RandomRun::step(Doc& doc) {
  if (doc.drawing == nullptr) {
    // After the program's handle went, no document begins.
    if (let_go_) {
      doc.done = true;
      say(doc.name() + ": never begun (the module's handle went)");
      return;
    }
    make(doc);
  }
  const int n = doc.next++;
  const bool failing = chance(12);
  std::string failure;
  size_t kind = 0;
  bool fired = false;
  int32_t answer = kOk;
  bool exited = false;
  std::string where;
  Host* host = doc.host;
  on_thread_of(
      doc,
      [&] {
        std::string routine;
        if (failing) kind = arm_failure(n, *host, &failure, &routine);
        try {
          answer = doc.drawing->step(n);
        } catch (const TaskExit& exit) {
          // The task ended (xexit): the program's task and device go.
          answer = exit.status;
          exited = true;
        }
        if (failing) {
          fired = !kFailureKinds[kind].pending(*host, routine);
          disarm_failures(*host);
        }
        if (exited) {
          doc.abandoned = doc.open();
          doc.drawing->drop_device();
          doc.drawing->drop_task();
        }
      },
      &where);
  if (failing) {
    ++tally_.armed[kFailureKinds[kind].name];
    if (fired) ++tally_.fired[kFailureKinds[kind].name];
  }
  doc.answers.emplace_back(n, answer);
  say(doc.name() + ": step " + std::to_string(n) + " on " + where +
      (failing ? ", " + failure + (fired ? "" : " (not met)") : "") + " = " + status_said(answer) +
      (exited ? ", the task ended (its device and task dropped)" : ""));
  if (n == StepDocument::kEnd || exited) doc.done = true;
  // Once the program let its handle go, only the documents open go on.
  if (let_go_ && !doc.open()) doc.done = true;
}

void RandomRun::foreign_call() {
  std::vector<Doc*> open;
  for (Doc& d : docs_)
    if (!d.done && d.open() && d.host != nullptr) open.push_back(&d);
  if (open.empty()) return;
  Doc& doc = *open[pick(open.size())];
  const bool program = chance(25);
  const Slot& slot = program ? program_calls_[pick(program_calls_.size())] : slots_[pick(slots_.size())];
  count("calls from another thread");
  Target target(*doc.host, *doc.drawing, &module_->tables().agg);
  const DeviceRecord before = *doc.drawing->record();
  int64_t answer = 0;
  // Another thread: a new one, or the main thread when the document's host
  // serves another (it is the other thread's, or handed to the keeper).
  const bool main = (doc.on_other || doc.host == handed_) && chance(50);
  if (main) {
    answer = slot.call(target);
  } else {
    std::thread([&] { answer = slot.call(target); }).join();
  }
  say(std::string(main ? "the main thread" : "another thread") + ": " + slot.name + " on " + doc.name() + " = " +
      status_said(static_cast<int32_t>(answer)));
  if (!answered_right(slot, target, answer, main && main_served()))
    problem("another thread's " + std::string(slot.name) + " on " + doc.name() + " answered " +
            status_said(static_cast<int32_t>(answer)));
  if (std::memcmp(&before, doc.drawing->record(), sizeof before) != 0)
    problem("another thread's " + std::string(slot.name) + " changed " + doc.name() + "'s device record");
}

void RandomRun::begin_other_host() {
  count("hosts of another thread");
  other_ = std::make_unique<Worker>();
  other_number_ = ++hosts_made_;
  other_->run([&] {
    other_host_ = std::make_unique<Host>();
    set_up(*other_host_);
  });
  say("host #" + std::to_string(other_number_) + " made on the other thread");
}

void RandomRun::end_other_host() {
  host_goes(other_host_.get());
  other_->run([&] { other_host_.reset(); });
  other_.reset();
  say("host #" + std::to_string(other_number_) + " of the other thread dropped");
}

void RandomRun::hand_over() {
  count("hosts handed over");
  handed_ = newest_main_host();
  for (Doc& d : docs_)
    if (d.open() && d.host == handed_) d.handed_while_open = true;
  keeper_ = std::make_unique<Worker>();
  keeper_->run([&] { handed_->serve_calling_thread(); });
  say(host_name(handed_) + " handed to the keeper");
}

void RandomRun::take_back() {
  for (Doc& d : docs_)
    if (d.open() && d.host == handed_) d.handed_while_open = true;
  handed_->serve_calling_thread();
  say(host_name(handed_) + " taken back by the main thread");
  keeper_.reset();
  handed_ = nullptr;
}

void RandomRun::newer_main_host() {
  count("newer hosts");
  make_main_host();
  say("host #" + std::to_string(hosts_made_) + " made on the main thread");
}

void RandomRun::host_goes(Host* host) {
  for (Doc& d : docs_) {
    if (d.host != host) continue;
    if (d.open()) d.abandoned = true;
    d.done = true;
    d.host = nullptr;
  }
}

void RandomRun::drop_main_host() {
  std::vector<size_t> droppable;
  for (size_t k = 0; k < hosts_.size(); ++k)
    if (hosts_[k].host.get() != handed_) droppable.push_back(k);
  if (droppable.empty()) return;
  const size_t k = droppable[pick(droppable.size())];
  count("hosts dropped mid-run");
  Host* host = hosts_[k].host.get();
  const bool current = host->is_current();
  std::vector<Doc*> ended;
  for (Doc& d : docs_)
    if (d.host == host && d.open()) ended.push_back(&d);
  say(host_name(host) + " dropped" + (current ? " (the current host)" : ""));
  host_goes(host);
  hosts_.erase(hosts_.begin() + static_cast<std::ptrdiff_t>(k));
  // The current host ends its open documents as abandoned: each task's
  // pool gives back all they held (but the id text of an image begun and
  // not yet released, which is the program's image record's).
  for (Doc* d : ended) {
    const int64_t image = d->drawing->image_named() ? 1 : 0;
    if (current && !d->drawing->dropped() && d->drawing->task().pool().live_blocks() != image)
      problem(d->name() + "'s task keeps " + std::to_string(d->drawing->task().pool().live_blocks()) +
              " blocks after its host went");
  }
}

void RandomRun::drop_document() {
  std::vector<Doc*> made;
  for (Doc& d : docs_)
    if (d.drawing != nullptr && !d.drawing->dropped()) made.push_back(&d);
  if (made.empty()) return;
  Doc& doc = *made[pick(made.size())];
  const bool was_open = doc.open();
  count("devices or tasks dropped");
  const bool device = chance(60);
  std::string where = "the main thread";
  // Dropped on a thread its host does not serve, or while its host is not
  // the current one, an open document cannot be ended by the driver: its
  // records go with its task and its host (host_tasks.h).
  bool ended_by_driver = false;
  const auto drop = [&] {
    ended_by_driver = doc.host != nullptr && doc.host->serves_calling_thread() && doc.host->is_current();
    device ? doc.drawing->drop_device() : doc.drawing->drop_task();
  };
  if (doc.host != nullptr && chance(50)) {
    on_thread_of(doc, drop, &where);
  } else {
    drop();
  }
  say(doc.name() + ": " + (device ? "device" : "task") + " dropped on " + where + (was_open ? " (open)" : ""));
  if (was_open) doc.abandoned = true;
  if (was_open && !ended_by_driver && doc.host != nullptr) left_to_its_end_.insert(doc.host);
  doc.done = true;
}

void RandomRun::let_module_go() {
  count("module handles let go");
  module_->let_go();
  let_go_ = true;
  say("the program's module handle let go");
  for (Doc& d : docs_)
    if (d.drawing != nullptr && !d.open()) d.done = true;
}

std::vector<std::string> RandomRun::go() {
  folder_ = std::make_unique<TempFolder>("zolrandom");
  const bool mapped_before = module_mapped();
  const int descriptors = open_descriptors();
  {
    Host& first = make_main_host();
    module_ = std::make_unique<OwnModule>(first);
    say("host #1 made on the main thread, the module loaded and entered with it");
  }
  slots_ = slots(module_->tables());
  const size_t count = 1 + pick(kLetters.size());
  for (size_t k = 0; k < count; ++k) {
    Doc d;
    d.letter = kLetters[k];
    d.picture = chance(50) ? Picture::kHost : Picture::kDevice;
    write_file(folder_->file(file_of(d.letter)), earlier_of(d.letter));
    docs_.push_back(std::move(d));
  }
  // How often something comes between two steps, for this run.
  static const int kRates[] = {3, 10, 25};
  const int rate = kRates[pick(3)];
  for (int tick = 0; tick < 400; ++tick) {
    std::vector<Doc*> left;
    for (Doc& d : docs_)
      if (!d.done) left.push_back(&d);
    if (left.empty()) break;
    if (!chance(rate) || tick > 300) {
      step(*left[pick(left.size())]);
      continue;
    }
    switch (pick(9)) {
      case 0:
      case 1:
        foreign_call();
        break;
      case 2:
        if (other_ == nullptr) {
          begin_other_host();
        } else {
          end_other_host();
        }
        break;
      case 3:
        if (keeper_ == nullptr) {
          if (newest_main_host() != nullptr) hand_over();
        } else {
          take_back();
        }
        break;
      case 4:
        if (hosts_.size() < 4) newer_main_host();
        break;
      case 5:
        drop_main_host();
        break;
      case 6:
        drop_document();
        break;
      case 7:
        if (module_->held() && std::any_of(docs_.begin(), docs_.end(), [](const Doc& d) { return d.open(); }))
          let_module_go();
        break;
      default:
        // A window of another thread's host or of a handed host ends soon.
        if (other_ != nullptr) end_other_host();
        if (keeper_ != nullptr) take_back();
        break;
    }
  }
  finish();
  if (module_mapped() && !mapped_before) problem("the module is still loaded once its hosts and handle went");
  if (open_descriptors() != descriptors)
    problem(std::to_string(open_descriptors() - descriptors) + " descriptors more than before the run");
  return problems_;
}

void RandomRun::finish() {
  if (keeper_ != nullptr) take_back();
  if (other_ != nullptr) end_other_host();
  // A document still open (its end refused while its host served another
  // thread, or its steps left) ends now, on the main thread.
  for (Doc& d : docs_) {
    if (d.host == nullptr || !d.open()) continue;
    const int32_t answer = module_->tables().dev.yugfesl(d.drawing->record());
    d.answers.emplace_back(StepDocument::kEnd, answer);
    say(d.name() + ": ended at the run's end = " + status_said(answer));
  }
  for (Doc& d : docs_) d.drawing.reset();
  for (const HostOf& h : hosts_)
    for (const auto& [pool, blocks] : left_to_its_end_.count(h.host.get()) != 0
                                          ? std::vector<std::pair<std::string, int64_t>>()
                                          : h.host->pools_with_blocks())
      problem("host #" + std::to_string(h.number) + "'s pool " + pool + " keeps " + std::to_string(blocks) +
              " blocks");
  // The hosts go in an order of the seed's.
  while (!hosts_.empty()) {
    const size_t k = pick(hosts_.size());
    say("host #" + std::to_string(hosts_[k].number) + " dropped at the run's end");
    hosts_.erase(hosts_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  module_.reset();
  for (const Doc& d : docs_) check_document(d);
  std::vector<std::string> expected;
  for (const Doc& d : docs_) {
    expected.push_back(file_of(d.letter));
    if (fs::exists(folder_->file(image_of(d.letter)))) expected.push_back(image_of(d.letter));
  }
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> names = names_in(folder_->path());
  if (names != expected) {
    std::string listed;
    for (const std::string& n : names) listed += " " + n;
    problem("the run's folder holds" + listed);
  }
  if (!alone().temporary_folder.empty() && fs::exists(alone().temporary_folder) &&
      !names_in(alone().temporary_folder).empty())
    problem("the host's temporary folder holds " + names_in(alone().temporary_folder).front());
}

void RandomRun::check_document(const Doc& doc) {
  const std::string path = folder_->file(file_of(doc.letter));
  const std::string held = read_file(path);
  const bool image = fs::exists(folder_->file(image_of(doc.letter)));
  const Drawn& drawn_alone = alone().drawn.at({doc.letter, doc.picture});
  bool failed = false;    // a step answered a failure
  bool refused = false;   // a refusal among them
  bool wanting = false;   // a failure for want of a resource among them
  int32_t end = kOk;
  bool ended = false;
  for (const auto& [n, answer] : doc.answers) {
    if (answer != kOk && *status_name(answer) == '\0')
      problem(doc.name() + "'s step " + std::to_string(n) + " answered " + status_said(answer));
    failed = failed || answer != kOk;
    refused = refused || answer == kOtherThread || answer == kHostNotCurrent || answer == kNoHost;
    wanting = wanting || (n != StepDocument::kEnd && is_resource_failure(answer));
    if (n == StepDocument::kEnd) {
      end = answer;
      ended = true;
    }
  }
  const std::string state = doc.abandoned ? "abandoned" : !ended ? "never ended" : end != kOk ? "refused" : "ended";
  if (doc.abandoned || !ended || end != kOk) {
    // Refused, abandoned or never ended: the earlier file stays, and no
    // image is left.
    ++(doc.abandoned ? tally_.abandoned : !ended ? tally_.unended : tally_.refused);
    if (held != earlier_of(doc.letter)) problem(doc.name() + " (" + state + ") replaced the earlier file:\n" + held);
    if (image) problem(doc.name() + " (" + state + ") was not delivered, yet its image is there");
    return;
  }
  const std::string error = svg_error(held);
  if (!error.empty()) problem(doc.name() + " is not sound: " + error);
  ++(failed ? tally_.told : tally_.whole);
  if (doc.handed_while_open) problem(doc.name() + " was delivered though its host was handed over while it was open");
  if (!failed) {
    // Every entry answered 0: the document drawn alone.
    if (held != drawn_alone.svg) problem(doc.name() + " is not the document drawn alone:\n" + held);
    if (!image || read_file(folder_->file(image_of(doc.letter))) != drawn_alone.png)
      problem(doc.name() + "'s image is not the one drawn alone");
    return;
  }
  // Delivered after an entry answered a failure. A refusal refuses the
  // document to its end, and so does a failure for want of a resource
  // (memory, a file, the image writer): it is the document's. Any other
  // failure an entry answered refused that call alone, and the document
  // it leaves is sound: its own pages and hot spots and no other's, and an
  // image only where it is defined.
  if (refused) problem(doc.name() + "'s end answered 0 after a step was refused");
  if (wanting) problem(doc.name() + "'s end answered 0 after a step answered a failure for want of a resource");
  const std::string own = std::string("https://example.org/") + doc.letter;
  if (occurrences(held, "https://example.org/") != 2 || occurrences(held, own + "First\"") != 1 ||
      occurrences(held, own + "Second\"") != 1)
    problem(doc.name() + " holds other hot spots than its own:\n" + held);
  const bool defined = held.find("xlink:href=\"" + image_of(doc.letter) + "\"") != std::string::npos;
  if (defined != image) problem(doc.name() + (defined ? " refers to an image that is not there" : " left an image it does not refer to"));
  if (defined && read_file(folder_->file(image_of(doc.letter))) != drawn_alone.png)
    problem(doc.name() + "'s image is not the one drawn alone");
}

}  // namespace

TEST(Interleavings, EveryDocumentIsWholeOrRefusedByNameAndNothingIsLeft) {
  ASSERT_FALSE(alone().drawn.empty());
  const uint64_t seed = environment_number("ZOL_RANDOM_SEED", 1);
  const int64_t runs = static_cast<int64_t>(environment_number("ZOL_RANDOM_RUNS", kDefaultRuns));
  Tally tally;
  for (int64_t k = 0; k < runs; ++k) {
    const uint64_t run_seed = seed + static_cast<uint64_t>(k);
    if (environment_number("ZOL_RANDOM_SHOW", 0) != 0) std::printf("run %lld, seed %llu\n", static_cast<long long>(k),
                                                                   static_cast<unsigned long long>(run_seed));
    const int parts = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    testing::internal::CaptureStderr();
    RandomRun run(run_seed, &tally);
    const std::vector<std::string> problems = run.go();
    const std::string said = testing::internal::GetCapturedStderr();
    if (problems.empty() &&
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == parts)
      continue;
    std::ostringstream report;
    report << "run " << k << " of seed " << seed << " (its own seed " << run_seed << "; replay it alone with ZOL_RANDOM_SEED="
           << run_seed << " ZOL_RANDOM_RUNS=1) found:\n";
    for (const std::string& p : problems) report << "- " << p << "\n";
    report << "its schedule:\n";
    for (const std::string& line : run.schedule()) report << "  " << line << "\n";
    report << "what it said on standard error (the end):\n" << said.substr(said.size() > 4000 ? said.size() - 4000 : 0);
    ADD_FAILURE() << report.str();
    return;
  }
  std::printf("%lld runs from seed %llu; %s\n", static_cast<long long>(runs), static_cast<unsigned long long>(seed),
              tally.said().c_str());
  // Every kind of failure was met at least once in the default number of
  // runs (fewer, as when one is replayed alone, need not meet each).
  if (runs >= kDefaultRuns) {
    for (const FailureKind& kind : kFailureKinds)
      EXPECT_GT(tally.fired[kind.name], 0) << "no step met an armed failure of the " << kind.name;
  }
}

}  // namespace zoltest
