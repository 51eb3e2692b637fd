// The substitute host: the anchor, the service vector, pools, the devices
// as the host knows them, and what the host records for tests (log,
// trace, messages).
//
// The current host. The host routines that the module calls (through the
// service vector, and the routines of the pools, files and other objects
// the host hands it) find their state through `Host::current()`: the
// newest host that exists. Hosts may be made and destroyed in any order;
// the current host follows the host that exists. The anchor a host gives
// the module lives on when the host goes, leading to the current host, so
// that a module entered with an earlier host reaches the one that exists
// (entering it again, ModuleLoader::enter, is not needed). When no host
// exists, every host routine the module calls does nothing and answers
// kNoHost (null where it answers an address), and one line on standard
// error says why: no exception crosses the module's frames.
//
// Lifetimes: a document is ended (yugfesl) before its device, task or
// host goes (one that is not is ended by the host as a failed end is: see
// Device, tasks/host_tasks.h, where a program's tasks and devices are). A
// host, its tasks and devices may go in any order: a host that goes first
// ends their documents and leaves them inert. The host holds the module
// it may call until it goes (host_control_blocks.h), so that a program
// that unloads the module with a document open never has the host call
// into unmapped memory. A document open on a host when a newer host is
// made on the same thread is refused (kHostNotCurrent, named in its own
// host's error log): draw each document whole on the newest host.
//
// Threads. A host serves one thread: the thread that made it, or the one it
// was handed to (serve_calling_thread). The module creates no threads and
// keeps its documents in the host's records; a program that draws from
// another thread is refused, never served half: every entry of the module
// asks the host first (the door: the service zolserve, Host::door_answer)
// whether the host of the device's task is the current host and serves the
// calling thread, and one from another thread does nothing and answers
// kOtherThread, reading nothing of the device's document, so that the
// documents of the thread the host serves go on as they were; every host
// routine the module calls from another thread does nothing and answers
// kOtherThread too (null where it answers an address), and one line on
// standard error says so. A document belongs to the thread its host served
// at its opening: on that thread, an entry while another thread's host is
// the current one, or once the host was handed to another thread and back,
// is refused and refuses the document to its end (nothing delivered, the
// destination keeps what it had). What a program calls
// itself (setting an output path, changing the registry, reading the
// recorder) belongs to that thread too: only making and dropping tasks and
// devices is safe from any thread, and every setter refuses another
// thread's call the same way and changes nothing (those that answer a
// status answer kOtherThread; registry() and print_options() answer a
// scratch record of the calling thread's own); every reader of the host's
// records (Host members included) answers nothing of the host's there: an
// empty record of the calling thread's own, 0, null or false. Documents
// may interleave freely on the thread the host serves, each on a device
// of its own. Hosts on several threads (a host per thread) are safe: the
// newest serves its thread, the others are refused.
// Why a host serves one thread and not several: the module finds the
// host's shared state through the one anchor it holds and reads and writes
// some of it in place, not through host calls (the graphics options block
// it finds or makes and caches in the control record; the picture being
// drawn, with its page names, link areas and delivery object), so no lock
// of the host's could order two threads' documents. A program that draws
// in parallel runs a process each.
//
// Processes. A child forked from a process with a host leaves that
// process's files alone (host_files.h): however it ends, it never writes,
// places or removes a file, temporary file or image the parent opened.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/module.h"
#include "host/records.h"
#include "host/services.h"
#include "host/status.h"

namespace zolhost {

class Host;
class ControlBlocks;  // host_control_blocks.h
struct DevicePicture;  // device_pictures.cpp
class Catalog;        // host_catalog.h

// Thrown by `xexit`: the task ends. The call boundary (svgplay, tests)
// catches it; nothing in the module runs after it.
struct TaskExit {
  int32_t status;
};

// ------------------------------------------------------------------- pools
//
// A pool hands out zero-filled blocks (a valid block for size 0), counts
// what is live, and can be told to fail: the Nth allocation from now, or any
// allocation once a byte budget is spent. Like a host with a memory limit,
// it refuses a block larger than kLargestBlock.
//
// Every block carries a header just before it (its pool, its size and its
// place in the pool's chain of live blocks), so that a release or a size
// query finds the block without a search. A release into a pool that did
// not give the block is logged and thrown (the pool's routines the module
// calls answer it under their guard instead: routine_guard.h).
class Pool {
 public:
  static constexpr int64_t kLargestBlock = int64_t{512} << 20;

  Pool(Host* host, std::string name, bool named);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  PoolObject* object() { return &header_.object; }
  static Pool* from(PoolObject* object);
  const std::string& name() const { return name_; }
  Host& host() const { return *host_; }
  // The pool's host, or null once that host went before the pool (a
  // task's pool, its task kept past its host): such a pool gives no block
  // and takes back those it gave.
  Host* host_if_alive() const { return host_; }
  // The pool's host goes (Host::~Host, for the pools it does not own).
  void host_went() { host_ = nullptr; }

  void* allocate(int64_t size, int32_t flags);
  void release(void* block);
  void* reallocate(void* block, int64_t size);
  // True for a live block of this pool (`block` must be a block some pool
  // gave, or null).
  bool owns(const void* block) const;
  int64_t block_size(const void* block) const;
  // The number the pool gave the live block `block` when it handed it out
  // (from 1, a new one at every allocation, so that a block given again at
  // the address of a released one has another), or 0 when `block` is not a
  // live block of this pool (the same condition as `owns`).
  uint64_t block_serial(const void* block) const;

  int64_t live_blocks() const { return live_blocks_; }
  int64_t live_bytes() const { return live_bytes_; }
  int64_t allocations() const { return allocations_; }
  int64_t peak_bytes() const { return peak_bytes_; }
  // The nth allocation from now (1 = the next) returns null; 0 turns it off.
  void fail_allocation(int64_t nth) { fail_countdown_ = nth; }
  // Whether a refusal fail_allocation asked for is still to come.
  bool failure_pending() const { return fail_countdown_ > 0; }
  // Allocations fail once `bytes` more bytes would be live; -1 turns it off.
  void set_byte_limit(int64_t bytes) { byte_limit_ = bytes; }
  // Releases every block (a named pool's destroy).
  void release_all();

  // What lies before every block (48 bytes: the block keeps the 16-byte
  // alignment of the system's allocation).
  struct BlockHeader {
    Pool* owner;          // the pool that gave the block; null once released
    BlockHeader* prev;    // the pool's chain of live blocks
    BlockHeader* next;
    int64_t size;         // the size asked for
    uint64_t mark;        // kLiveMark while the block is live
    uint64_t serial;      // block_serial
  };

 private:
  struct Header {
    PoolObject object;
    Pool* owner;
  };
  // The header of a live block of this pool, or null.
  BlockHeader* header_of(const void* block) const;
  // Counts (Host::foreign_releases), logs and throws: a block this pool
  // did not give (kept out of the release path, which it would otherwise
  // slow).
  [[noreturn, gnu::cold, gnu::noinline]] void refuse_release() const;

  Header header_;
  Host* host_;
  std::string name_;
  BlockHeader* live_ = nullptr;  // newest live block first
  int64_t live_blocks_ = 0;
  int64_t live_bytes_ = 0;
  int64_t peak_bytes_ = 0;
  int64_t allocations_ = 0;
  uint64_t serials_ = 0;  // the serial of the newest block (a pool serves one thread)
  int64_t fail_countdown_ = 0;
  int64_t byte_limit_ = -1;
  // Released blocks kept for reuse, by size in 16-byte steps (header
  // included), chained through `next`: at most kSparesPerClass of each.
  static constexpr size_t kSpareClasses = 64;
  static constexpr int32_t kSparesPerClass = 64;
  BlockHeader* spares_[kSpareClasses] = {};
  int32_t spare_counts_[kSpareClasses] = {};
};

// ------------------------------------------------------------------ devices
//
// A device as the host's own floors know it: its record (the handle the
// host passes to entries is the record itself), its host and its own
// picture (host_pictures.h). A program makes devices for its tasks
// (tasks/host_tasks.h: Task, Device, each Device one of these): the host
// keeps the list of its devices (Host::devices), and what the floors below
// tasks/ do with a device (its output path, its picture, the refusals
// noted on it) they do with this part of it.
class HostDevice {
 public:
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;
  DeviceRecord* record() { return &record_; }
  const DeviceRecord* record() const { return &record_; }
  DeviceHandle* handle() { return reinterpret_cast<DeviceHandle*>(&record_); }
  // The device's host, while it exists (host_gone: ask first where the
  // host may have gone before the device).
  Host& host() const { return *host_.load(std::memory_order_acquire); }
  // Whether the host went before the device (tasks/host_tasks.h: a host
  // that goes first leaves its devices inert). What a program asks of such
  // a device alone answers as with no host: kNoHost, false, null or none.
  bool host_gone() const { return host_.load(std::memory_order_acquire) == nullptr; }
  // The openings of documents the module noted on the device (the record's
  // `openings`, records.h), gathered so far: take_openings adds those noted
  // since the last look, puts the record's count back to 0 and answers how
  // many it added (on the thread the host serves).
  int64_t openings() const { return openings_; }
  int64_t take_openings();
  // A host routine the module called on the thread the host serves could
  // not finish (routine_guard.h: kOutOfMemory, or kHostFault): noted on
  // every device of the hosts that serve the thread, for the document
  // being opened or open on it then, which is not delivered (its output's
  // close answers the status, the destination keeping what it had). The
  // host cannot tell whose call met it, so every document open on the
  // thread then is refused so. `failure` answers the status noted for the
  // device's latest opening, or 0.
  void note_failure(int32_t status);
  int32_t failure() const;

 protected:
  explicit HostDevice(Host* host) : host_(host) {}
  ~HostDevice() = default;
  // The host goes before the device (on the host's thread, under its
  // devices' lock): the device no longer reaches it.
  void forget_host() { host_.store(nullptr, std::memory_order_release); }

 private:
  friend std::shared_ptr<DevicePicture>& device_picture(HostDevice& device);
  std::atomic<Host*> host_;
  DeviceRecord record_{};
  int64_t openings_ = 0;
  // note_failure: the opening (openings_ and the record's count) and the
  // status noted.
  int64_t failed_opening_ = -1;
  int32_t failure_ = 0;
  // The device's own picture (prepare_picture, host_pictures.h), or null;
  // it goes with the device.
  std::shared_ptr<DevicePicture> picture_;
};

// The eyecatcher of the environment of a task a program makes
// (tasks/host_tasks.h: Task; records.h, TaskEnvironment).
inline constexpr char kTaskEyecatcher[8] = {'T', 'A', 'S', 'K', 'E', 'N', 'V', ' '};
// Whether `env` is the environment of such a task: its eyecatcher, its
// task and its pool (whose host is the task's) set. False for null and
// for an environment the host did not make.
inline bool is_program_task(const TaskEnvironment* env) {
  return env != nullptr && std::string_view(env->eyecatcher, 8) == std::string_view(kTaskEyecatcher, 8) &&
         env->host_task != nullptr && env->pool != nullptr;
}

// What the host asks of the tasks and devices made on it, which the floor
// that makes them (tasks/host_tasks.h) defines and fills in for a host as
// the first task is made on it: until then the host has no device and
// asks nothing (Host::tasks is null). The host reaches the documents its
// devices hold through here alone.
class HostTasks {
 public:
  virtual ~HostTasks() = default;
  // The host goes: every document open on its devices ends as a failed
  // end is (tasks/host_tasks.h, Device), and the tasks and devices a
  // program keeps past it are left inert (they no longer reach the host).
  virtual void host_goes() = 0;
  // A newer host was made on the thread the host serves (the calling
  // thread): the documents open on its devices are refused from now on
  // (superseded_document_for), each noted as a file problem of the host.
  virtual void newer_host_made() = 0;
  // The host runs its clean-ups (Host::run_cleanups): the slots of the
  // device records dropped on another thread with a document open go
  // first (their records are gone).
  virtual void cleanups_run() = 0;
  // Host::note_document_begins and Host::superseded_document_for.
  virtual HostDevice* note_document_begins(const TaskEnvironment* task) = 0;
  virtual HostDevice* superseded_document_for(const char* reference) const = 0;
};

// ------------------------------------------------------------ the recorder
struct HostMessage {
  int32_t component;
  int32_t number;
  std::string text;
};

struct ServiceCall {
  std::string name;
};

// What the host keeps of the calls it served, for tests and programs to
// read (its log, trace lines and messages, the image writer's and data
// set's calls, the files delivered, ...): at least the newest kRecordsKept
// entries of each; older ones are let go, half of what is kept at a time,
// so that a program of many documents keeps a flat memory.
constexpr size_t kRecordsKept = 500;
template <typename T>
void keep_recent(std::vector<T>& records) {
  if (records.size() >= 2 * kRecordsKept)
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() - kRecordsKept));
}
// A reader that follows such a record counts what it has seen of all that
// was ever added (`added`): the place in the `size` records kept of the
// first it has not seen.
inline size_t first_unseen(size_t size, int64_t added, int64_t seen) {
  const int64_t first_kept = added - static_cast<int64_t>(size);
  return static_cast<size_t>((seen > first_kept ? seen : first_kept) - first_kept);
}

// ------------------------------------------------------------------- host
class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The newest host that exists (see the top of this file). current()
  // throws std::logic_error when there is none: a program's own call, never
  // one of the module's.
  static Host& current();
  static bool has_current();
  // The hosts that exist and serve the calling thread, oldest first: what
  // a call of a document of another of them (one a newer host followed)
  // is told from.
  static std::vector<Host*> serving_this_thread();
  // Whether this host is the current host (the newest).
  bool is_current() const;

  // Whether the current host serves the calling thread. A host routine
  // asks before it does anything: 0 when it is served; otherwise kNoHost
  // or kOtherThread, after the line on standard error (once a thread and
  // host) that names `routine` and says why. A kOtherThread refusal is also
  // noted on every device of the hosts that serve the calling thread (the
  // device record's `refusal`, records.h), so that the entry it befell
  // answers it by name even when the newer host is gone again before the
  // entry ends.
  static int32_t refusal(const char* routine);
  // Host routine calls refused so far, in the whole process.
  static int64_t refused_calls();
  // The same for what a program calls itself on this host (a setter that
  // answers a status): 0 on the thread the host serves, else kOtherThread
  // after the line on standard error.
  int32_t program_refusal(const char* what) const;
  // Hands the host to the calling thread: from now on it serves this thread
  // alone. The thread it served must have stopped calling it (the program
  // hands it over as it hands over any object, by joining that thread or
  // through a lock of its own).
  void serve_calling_thread();
  bool serves_calling_thread() const {
    return owner_.load(std::memory_order_acquire) == std::this_thread::get_id();
  }
  // Whether `host` (null: the current host) is the current host and serves
  // the calling thread: the door of the module's entries, which the service
  // zolserve (services.h) answers for the host of a task. Fills `answer`:
  // the serial under which `host` serves the calling thread (taken when the
  // host was made and each time it is handed to a thread, never 0, never
  // repeated), or 0 when it serves another; the door's count of changes
  // and its value when the answer was found (null when refused). Answers
  // kOk; kOtherThread when the current host serves another thread;
  // kHostNotCurrent when a newer host serves this thread; kNoHost when no
  // host exists or `host` is gone. A refusal is said on standard error, as
  // a host routine's is (below). While nothing changed since the calling
  // thread's last answer for `host`, no lock is taken and no system
  // routine called.
  static int32_t door_answer(const Host* host, ServeAnswer* answer);
  // A task was made: the door's count of changes moves (an answer kept for
  // a task environment holds for no new task that takes its place).
  static void note_task_made();

  // The anchors the module is entered with (mcn_main): records of their
  // own, kept for the process, each leading to the tables of the current
  // host, whichever host it was given by (host.cpp).
  struct AnchorRecord;
  HostAnchor* anchor();
  ProcessAnchor* process_anchor();
  // The host's own general pool (the anchor's general pool is the current
  // host's, whichever that is); from a thread the host does not serve, an
  // empty pool of that thread's own.
  Pool& general_pool();

  // Routine address at (group, slot) of the service vector (null from a
  // thread the host does not serve).
  void* service(ServiceSlot at) const;
  // Changes one slot, in the host's own copy of its group (a new host shares
  // the standard groups, standard_service_group, until it changes one).
  void set_service(ServiceSlot at, void* routine);
  // The flag bytes of the host's anchor: the module clears them, from any
  // thread, as atomic bytes.
  uint8_t group_flag(int group) const;
  void set_group_flag(int group, uint8_t value);

  // Named pools made through the kernel handle.
  Pool* create_named_pool(const std::string& name);
  void destroy_named_pool(Pool* pool);
  const std::vector<std::unique_ptr<Pool>>& named_pools() const {
    return serves_calling_thread() ? named_pools_ : scratch<std::vector<std::unique_ptr<Pool>>>("named_pools");
  }
  // Forgets the kernel handle, as a host without one would.
  void drop_kernel_handle();

  // Every pool's allocations, counted together: the nth allocation from now
  // (in any pool) returns null; 0 turns it off.
  void fail_any_allocation(int64_t nth) {
    if (program_refusal("fail_any_allocation") == kOk) any_fail_countdown_ = nth;
  }
  // Whether a refusal fail_any_allocation asked for is still to come.
  bool allocation_failure_pending() const { return serves_calling_thread() && any_fail_countdown_ > 0; }
  // Counts an allocation; true when it is the one fail_any_allocation asked
  // to refuse.
  bool take_allocation_failure() {
    ++total_allocations_;
    return any_fail_countdown_ > 0 && --any_fail_countdown_ == 0;
  }
  int64_t total_allocations() const { return serves_calling_thread() ? total_allocations_ : 0; }
  // The devices of the host that hold an open document (a driver control
  // block).
  int open_documents() const;
  // Whether a device of the host holding the output reference `reference`
  // (8 characters) has a document open: its destination is fixed until the
  // document ends. False from a thread the host does not serve.
  bool document_open_for(const char* reference) const;
  // A document of the host begins (the driver asks for its temporary file
  // for the task `task`): the device of that task whose open document has
  // not been seen begin yet, now noted as begun; null when none is. The
  // host's picture then begins with it (document_begins, picture_scope.h).
  HostDevice* note_document_begins(const TaskEnvironment* task);
  // The device of the host holding the output reference `reference` (8
  // characters) whose document was open when a newer host was made on its
  // thread, or null: that document is refused (kHostNotCurrent).
  HostDevice* superseded_document_for(const char* reference) const;
  // The host's devices, oldest first, and the lock every reader and writer
  // of the list holds (devices are made and dropped on any thread): the
  // host's own floors keep them (tasks/ adds and removes them).
  std::mutex& devices_lock() const { return lists_; }
  std::vector<HostDevice*>& devices() { return devices_; }
  // What the host asks of the tasks and devices made on it (HostTasks):
  // null until the first task is made on it, which fills it in with what
  // `make` makes (once a host; under the devices' lock).
  HostTasks* tasks() const { return tasks_.load(std::memory_order_acquire); }
  HostTasks& fill_tasks(std::unique_ptr<HostTasks> (*make)(Host& host));
  // Pools that still hold blocks, with their counts, for leak checks.
  std::vector<std::pair<std::string, int64_t>> pools_with_blocks() const;
  // Blocks handed to a pool that did not give them (a release, or a
  // reallocation through wmrealc), each refused and counted here: a checker
  // reads the count rather than the log line each one also writes.
  int64_t foreign_releases() const { return serves_calling_thread() ? foreign_releases_ : 0; }
  void note_foreign_release() { ++foreign_releases_; }
  void track_pool(Pool* pool);
  void untrack_pool(Pool* pool);

  // What the host wrote: its error log, trace lines and catalogued messages,
  // each line kept as a message shows outside text (printable_text); the
  // newest kRecordsKept at least of each. (From a thread the host does not
  // serve: empty lists of that thread's own, which no host reads.)
  std::vector<std::string>& log() { return serves_calling_thread() ? log_ : scratch<std::vector<std::string>>("log"); }
  std::vector<std::string>& trace() {
    return serves_calling_thread() ? trace_ : scratch<std::vector<std::string>>("trace");
  }
  std::vector<HostMessage>& messages() {
    return serves_calling_thread() ? messages_ : scratch<std::vector<HostMessage>>("messages");
  }
  // Adding from a thread the host does not serve adds nothing.
  void add_log(std::string line);
  void add_trace(std::string line);
  void add_message(int32_t component, int32_t number, std::string text);
  // The lines and messages ever added (first_unseen); 0 from another thread.
  int64_t log_added() const { return serves_calling_thread() ? log_added_ : 0; }
  int64_t trace_added() const { return serves_calling_thread() ? trace_added_ : 0; }
  int64_t messages_added() const { return serves_calling_thread() ? messages_added_ : 0; }
  // Echo log, trace and messages to standard error as they come.
  void set_echo(bool echo) {
    if (program_refusal("set_echo") == kOk) echo_ = echo;
  }

  // Encodings: the session (host text) and base encodings, both UTF-8
  // until set.
  void set_session_encoding(int32_t id);
  void set_base_encoding(int32_t id);

  // Graphics control blocks (anchors, tokens, slots, clean-ups) and the
  // catalog of members (files in a folder of the host's). From a thread the
  // host does not serve, each answers one of that thread's own, empty at
  // first, which no host reads.
  ControlBlocks& control_blocks();
  Catalog& catalog();
  // Releases every slot tied to a clean-up registration, calling the
  // registered routines (as the host does when a session ends). Returns the
  // number of routine calls.
  int run_cleanups();

  // Host system options by name with a text value (xoptcgt); names are not
  // case-sensitive. An empty value is a value; clear_text_option unsets.
  // (text_option answers null from a thread the host does not serve.)
  void set_text_option(const std::string& name, const std::string& value);
  void clear_text_option(const std::string& name);
  const std::string* text_option(const std::string& name) const;

  // State that a part of the substitute host keeps per host (its registry,
  // files, options): made on first use, destroyed with the host. It is made
  // and read only on the thread the host serves, so that no other thread
  // sees it half made: from another thread, every reader and writer of it
  // gets a record of that thread's own instead, empty at first, which no
  // host reads (and one line on standard error says why, as
  // program_refusal does). (A host keeps a handful of them: a short list
  // is searched faster than a hash is made.)
  template <typename T>
  T& state();

 private:
  // A record of the calling thread's own, which no host reads: what a
  // reader answers on a thread the host does not serve, after the line
  // program_refusal writes (naming `what`).
  template <typename T>
  T& scratch(const char* what) const {
    program_refusal(what);
    thread_local T kept{};
    return kept;
  }
  struct AbsentHost {};
  // The host made when no host exists, whose tables every anchor leads to
  // then (never current: its routines all refuse).
  explicit Host(AbsentHost);
  // The absent host (made with the first host, never current).
  static Host& absent_host();
  void build();
  // The current host changes from `before` (null: none, or gone) to
  // `after`: the tables every anchor leads to become `after`'s (host.cpp).
  // Called with the hosts' lock held.
  static void hand_tables(Host* before, Host* after);
  // Joins the hosts that exist, as the newest: the current host.
  void enter_living();
  // door_answer() but for the count of changes and the line on standard
  // error.
  static int32_t served_identity(const Host* host, uint64_t* identity);
  // Notes a refusal on the devices of the hosts that serve the calling
  // thread (refusal()).
  static void note_refusal_on_devices(int32_t status);

 public:
  // A host routine the module called failed (routine_guard.h): noted on
  // the devices of the hosts that serve the calling thread
  // (HostDevice::note_failure). Allocates nothing.
  static void note_failure_on_devices(int32_t status) noexcept;
  // The failure noted for the document of the device holding the output
  // reference `reference` (8 characters), or 0 (also from a thread the
  // host does not serve).
  int32_t failure_for(const char* reference) const;

 private:

  std::vector<std::pair<const void*, std::shared_ptr<void>>> states_;
  AnchorRecord* anchor_record_ = nullptr;
  std::atomic<std::thread::id> owner_;
  // The identity under which the host serves `owner_` (door_answer()).
  // Written under the hosts' lock.
  std::atomic<uint64_t> identity_{0};
  void** own_group(int group);
  std::vector<std::unique_ptr<void*[]>> own_groups_;
  std::vector<void**> groups_;
  // The host's encodings and text settings while it is not current (while
  // it is, they are the ones every anchor leads to). Under the hosts' lock.
  std::unique_ptr<EncodingRecord> encodings_;
  SessionTextSettings text_settings_{};
  // The encodings and text settings of the host as it has them now.
  EncodingRecord& encodings();
  SessionTextSettings& text_settings();
  std::unique_ptr<Pool> general_pool_;
  std::vector<std::unique_ptr<Pool>> named_pools_;
  // The pools and devices of the host: tasks and devices may be made on
  // any thread, so their lists are locked.
  mutable std::mutex lists_;
  std::vector<Pool*> pools_;
  std::vector<HostDevice*> devices_;
  // Made once (fill_tasks) and kept until the host goes.
  std::unique_ptr<HostTasks> own_tasks_;
  std::atomic<HostTasks*> tasks_{nullptr};
  int64_t any_fail_countdown_ = 0;
  int64_t total_allocations_ = 0;
  int64_t foreign_releases_ = 0;
  std::vector<std::string> log_;
  std::vector<std::string> trace_;
  std::vector<HostMessage> messages_;
  int64_t log_added_ = 0, trace_added_ = 0, messages_added_ = 0;
  bool echo_ = false;
  std::unique_ptr<ControlBlocks> control_blocks_;
  std::unique_ptr<Catalog> catalog_;
  std::map<std::string, std::string> text_options_;
};

template <typename T>
T& Host::state() {
  static const char tag = 0;
  if (!serves_calling_thread()) return scratch<T>("a reader of the host's records");
  for (const auto& [owner, kept] : states_)
    if (owner == &tag) return *static_cast<T*>(kept.get());
  states_.emplace_back(&tag, std::make_shared<T>());
  return *static_cast<T*>(states_.back().second.get());
}

// The operating-system commands the host ran (wzoscmd), in order (the
// newest kRecordsKept at least): the command, the routine's status (0: it
// ran) and the program's exit status.
struct CommandRun {
  std::string command;
  int32_t status = 0;
  int32_t result = 0;
};
const std::vector<CommandRun>& commands_run(Host& host);
// Runs an operating-system command as the host's command routine does
// (no shell; see host/core/command.cpp) and notes it in commands_run.
// From a thread the host does not serve nothing runs: kOtherThread, *result
// 0 (the same for run_command_on_file; watch_commands changes nothing).
int32_t run_command(Host& host, const std::string& command, int32_t* result);
// Runs a command of the same form on a file: the command is split into its
// words first, and every "%s" in a word is then replaced by `file`, so that
// the file's name is always part of one argument, whatever blanks, quotes
// or backslashes it holds. Noted with the command's text, "%s" replaced.
int32_t run_command_on_file(Host& host, const std::string& command, const std::string& file, int32_t* result);
// Called after every command the host runs, once it is noted and before
// the routine returns (the files it was given are still there): the run
// and the words the command was split into (the program and its
// arguments; none when it could not be split). A program that must not
// lose what a failing command was given (svgplay's document, handed to a
// viewer on a temporary file) takes it here.
using CommandWatch = std::function<void(const CommandRun& run, const std::vector<std::string>& words)>;
void watch_commands(Host& host, CommandWatch watch);

// --------------------------------------------------------- host services
//
// host/core/service_table.cpp maps every name of include/host/services.def to the
// routine (namespace svc, in the file the table names) that provides it, or
// to a trap: a routine nobody provides logs "ERROR: host routine NAME is not
// provided" and answers kNotProvided (null where it returns an address).
// Fills the service vector from that table (a new Host does so).
void install_services(Host& host);
// Puts the trap in every slot of the table, as if nothing were provided.
void install_service_traps(Host& host);
// The service vector's group as install_services fills it, made once and
// shared by every new host.
void* const* standard_service_group(int group);

// Formats with the host's formatter: %i %d %u (32-bit), %x %X, %c, %s
// (NUL-terminated), %t (a counted text: 32-bit length, then the pointer),
// flags '-' and '0' and a width; "%Nz" (a message level) writes nothing.
std::string host_format(const char* format, va_list args);
// The same text placed in a caller's area of `room` bytes (no terminator;
// what does not fit is dropped). Returns the bytes placed.
size_t host_format_area(char* area, size_t room, const char* format, va_list args);
std::string host_format_args(const char* format, ...);

// Text from outside (a file's bytes, a name, a path, what the driver says)
// as a message shows it: a control byte (below 0x20, and DEL) as \xHH, NUL
// as \0, a byte that is not part of valid UTF-8 as \xHH; valid UTF-8 and
// every other byte as it is. A backslash stays as it is (key paths read as
// they are written), except that a run of backslashes is doubled where it
// stands before an escape or before text that would read as one (x and two
// hexadecimal digits, or 0): the shown text is then read back one way only.
// A message takes outside text through here once, where the text goes in.
std::string printable_text(std::string_view text);

// Whether a message is one of the driver's notes of a file it wrote (its
// records, its image files): true only once the file is delivered, which a
// program that shows them may wait for.
bool written_note(const HostMessage& message);

// The bytes of the well-formed UTF-8 character at text[at] (1 for a byte
// below 0x80), and its code point in `character` when given; 0 when no
// character starts there (a cut sequence, an overlong form, a surrogate,
// past U+10FFFF). The transcoders and printable_text read UTF-8 with it.
int utf8_character(std::string_view text, size_t at, uint32_t* character = nullptr);
// Appends the UTF-8 bytes of the code point `c` (at most U+10FFFF) to
// `out`: the transcoders write UTF-8 with it.
void append_utf8(std::string* out, uint32_t c);

}  // namespace zolhost
