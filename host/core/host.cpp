// The substitute host: its anchor and tables, which host is current and
// whom it serves (the door's answer, the refusals of other threads), and the
// hosts' lifetimes. Its devices: host_devices.cpp; what it keeps besides
// its tables: host_records.cpp.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host_catalog.h"
#include "host_control_blocks.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {


namespace {

constexpr int kControlBlockAnchorEntries = 64;

PoolObject* kernel_create_pool(void* kernel, const uint64_t* /*attributes*/, int32_t /*zero*/, const char* name) {
  if (kernel == nullptr || Host::refusal("the kernel's pool creation") != kOk) return nullptr;
  Pool* pool = Host::current().create_named_pool(name != nullptr ? name : "");
  return pool != nullptr ? pool->object() : nullptr;
}

// The general pool every anchor names: the current host's, whichever host
// that is (a block goes back to the pool of the host current then, as it
// came from it).
void* general_allocate(PoolObject* /*object*/, int64_t size, int32_t flags) {
  if (Host::refusal("the general pool's allocation") != kOk) return nullptr;
  return Host::current().general_pool().allocate(size, flags);
}

void general_release(PoolObject* /*object*/, void* block, int32_t /*zero*/, int32_t /*four*/) {
  if (Host::refusal("the general pool's release") != kOk) return;
  Host::current().general_pool().release(block);
}

PoolObject g_general_pool{&Guarded<"the general pool's allocation", &general_allocate>::call,
                          &Guarded<"the general pool's release", &general_release>::call,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

// The tables that are the same for every host, made once: the case-folding
// and character-class tables and the translation tables of single-byte
// text.
struct FixedTables {
  uint8_t case_fold[256]{};
  uint8_t char_class[256]{};
  uint8_t translations[7][256]{};
  const uint8_t* translation_tables[7]{};
};

const FixedTables& fixed_tables() {
  static const FixedTables* const tables = [] {
    auto* t = new FixedTables();
    for (int b = 0; b < 256; ++b) {
      t->case_fold[b] = static_cast<uint8_t>(b < 128 ? std::toupper(b) : b);
      uint8_t cls = 0;
      if (b < 128) {
        if (std::isupper(b)) cls |= 0x01;
        if (std::islower(b)) cls |= 0x02;
        if (std::isdigit(b)) cls |= 0x04;
        if (std::isspace(b)) cls |= 0x08;
        if (std::ispunct(b)) cls |= 0x10;
        if (std::isxdigit(b)) cls |= 0x40;
      }
      t->char_class[b] = cls;
    }
    // Kind k is entry k + 2. Kind 1 lower-cases and kind 2 upper-cases
    // ASCII and the Latin-1 letters (0xC0-0xDE and 0xE0-0xFE, but the signs
    // 0xD7 and 0xF7); kinds 0, 3 and 4 leave every byte as it is.
    for (int k = 0; k < 7; ++k)
      for (int b = 0; b < 256; ++b) t->translations[k][b] = static_cast<uint8_t>(b);
    for (int b = 0; b < 256; ++b) {
      const bool upper = (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7);
      const bool lower = (b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7);
      if (upper) t->translations[3][b] = static_cast<uint8_t>(b + 0x20);
      if (lower) t->translations[4][b] = static_cast<uint8_t>(b - 0x20);
    }
    for (int k = 2; k < 7; ++k) t->translation_tables[k] = t->translations[k];
    return t;
  }();
  return *tables;
}

// The tables of the current host that the module reads in place, which
// every anchor leads to, kept for the process: when another host becomes
// current, what differs is written into them (a pointer as an atomic
// value), so that a thread reading them meanwhile (refused, as the new host
// does not serve it) reads a whole value and never a table that is gone.
struct CurrentTables {
  void** groups[kServiceGroupCount]{};
  ControlBlockAnchor* control_block_anchors[kControlBlockAnchorEntries]{};
  ConversionSettings conversion{};
  SessionTextSettings text_settings{};
  EncodingRecord encodings{};
};

CurrentTables& current_tables() {
  static CurrentTables* const tables = [] {
    auto* t = new CurrentTables();
    for (int g = 0; g < kServiceGroupCount; ++g) t->groups[g] = const_cast<void**>(standard_service_group(g));
    t->conversion.text_settings = &t->text_settings;
    return t;
  }();
  return *tables;
}

template <typename T>
void put_if_changed(T*& place, T* value) {
  std::atomic_ref<T*> at(place);
  if (at.load(std::memory_order_relaxed) != value) at.store(value, std::memory_order_release);
}

// Copies `from` over `to` (records of the same size), writing only the
// words that differ.
void copy_changes(void* to, const void* from, size_t size) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  constexpr size_t kWord = sizeof(uint64_t);
  size_t at = 0;
  for (; at + kWord <= size; at += kWord)
    if (std::memcmp(t + at, f + at, kWord) != 0) std::memcpy(t + at, f + at, kWord);
  for (; at < size; ++at)
    if (t[at] != f[at]) t[at] = f[at];
}

}  // namespace

// What a host's anchor is, kept for the process: the module holds the
// anchor it was entered with (and the kernel handle it found there) for as
// long as it is loaded, past the host that gave it. Its fields are written
// once, as it is made, and lead to the current host's tables
// (CurrentTables) and the anchor's own flag bytes and kernel handle; a
// record left by a host gone is taken by the next host made.
struct Host::AnchorRecord {
  HostAnchor anchor{};
  ProcessAnchor process{};
  KernelHandle kernel{};
  uint8_t group_flags[kServiceGroupCount];
  Host* owner = nullptr;  // the host whose anchor it is; null once that host is gone

  AnchorRecord() {
    const FixedTables& fixed = fixed_tables();
    CurrentTables& current = current_tables();
    std::memset(group_flags, 0xFF, sizeof group_flags);
    anchor.service_groups = current.groups;
    anchor.group_flags = group_flags;
    // Every table of the substitute host holds the door at its slot.
    anchor.door_mark = kDoorMark;
    anchor.control_block_anchors = current.control_block_anchors;
    anchor.case_fold_table = fixed.case_fold;
    anchor.char_class_table = fixed.char_class;
    anchor.general_pool = &g_general_pool;
    anchor.conversion_settings = &current.conversion;
    anchor.translation_tables = const_cast<const uint8_t**>(fixed.translation_tables);
    anchor.encodings = &current.encodings;
    kernel.create_pool = &Guarded<"the kernel's pool creation", &kernel_create_pool>::call;
    anchor.kernel_handle = &kernel;
    process.first_word = &process;
  }

  // Made ready for a new owner: every flag set, the kernel handle named.
  void renew() {
    for (uint8_t& flag : group_flags) {
      std::atomic_ref<uint8_t> at(flag);
      if (at.load(std::memory_order_relaxed) != 0xFF) at.store(0xFF, std::memory_order_relaxed);
    }
    put_if_changed(anchor.kernel_handle, &kernel);
  }
};

namespace {

// The hosts that exist, oldest first; the anchor records of every host,
// those of hosts gone free for a new host; the host without a thread whose
// tables every anchor leads to when no host exists. Made once, never
// destroyed: the module may read a record until the process ends.
struct Hosts {
  std::mutex lock;
  std::vector<Host*> living;
  std::vector<Host::AnchorRecord*> records;
  std::vector<Host::AnchorRecord*> spare;
  Host* absent = nullptr;
};

Hosts& hosts() {
  static Hosts* const all = new Hosts();
  return *all;
}

// The current host and the thread it serves, kept together so that a host
// routine asks whether it is served without reading a host that another
// thread may be destroying: written under the hosts' lock between two
// steps of `g_changes` (odd while they are written), read whole by
// `read_current` (a sequence lock; every access sequentially consistent).
std::atomic<Host*> g_current{nullptr};
std::atomic<std::thread::id> g_served{std::thread::id()};
std::atomic<uint64_t> g_identity{0};
std::atomic<uint64_t> g_changes{0};
std::atomic<int64_t> g_refused{0};
// The last serial a host took to serve a thread (Host::door_answer).
std::atomic<uint64_t> g_serials{0};
// The count of changes to what the hosts serve (a current host set, a task
// made), which the door's answers carry (ServeAnswer, services.h): read
// and written through atomic_ref, its address kept for the process.
uint64_t g_door_changes = 0;
std::atomic_ref<uint64_t> door_changes() { return std::atomic_ref<uint64_t>(g_door_changes); }

struct Current {
  Host* host;
  std::thread::id served;
  uint64_t identity;  // the serial under which the host serves `served`
};

Current read_current() {
  for (;;) {
    const uint64_t before = g_changes.load();
    if ((before & 1) == 0) {
      const Current now{g_current.load(), g_served.load(), g_identity.load()};
      if (g_changes.load() == before) return now;
    }
    std::this_thread::yield();
  }
}

// Under the hosts' lock.
void set_current(Host* host, std::thread::id served, uint64_t identity) {
  g_changes.fetch_add(1);
  g_current.store(host);
  g_served.store(served);
  g_identity.store(identity);
  g_changes.fetch_add(1);
  door_changes().fetch_add(1);
}

// Counts a refused call and says why on standard error.
int32_t refuse(const char* what, int32_t status) {
  g_refused.fetch_add(1, std::memory_order_relaxed);
  std::fprintf(stderr, "zolhost: %s was refused (status 0x%08X): %s\n", what, static_cast<uint32_t>(status),
               status == kNoHost          ? "no host serves the module (every host it was entered with is gone)"
               : status == kHostNotCurrent ? "the task's host is not the current host (a newer host serves this "
                                             "thread)"
                                           : "the host serves another thread (the one that made it, or the one it "
                                             "was handed to with serve_calling_thread)");
  return status;
}

}  // namespace

Host& Host::current() {
  const Current now = read_current();
  if (now.host == nullptr) throw std::logic_error("zolhost: no current host");
  if (now.served == std::this_thread::get_id()) [[likely]]
    return *now.host;
  // Another thread's host became current since a host routine of this
  // thread was served: the routine goes on with the host that serves this
  // thread, which only this thread ends (the newest of them); a thread no
  // host serves gets the newest host.
  Hosts& all = hosts();
  std::lock_guard<std::mutex> lock(all.lock);
  for (auto it = all.living.rbegin(); it != all.living.rend(); ++it)
    if ((*it)->serves_calling_thread()) return **it;
  if (all.living.empty()) throw std::logic_error("zolhost: no current host");
  return *all.living.back();
}

bool Host::has_current() { return g_current.load(std::memory_order_acquire) != nullptr; }

bool Host::is_current() const { return g_current.load(std::memory_order_acquire) == this; }

std::vector<Host*> Host::serving_this_thread() {
  Hosts& all = hosts();
  std::lock_guard<std::mutex> lock(all.lock);
  std::vector<Host*> found;
  for (Host* host : all.living)
    if (host->serves_calling_thread()) found.push_back(host);
  return found;
}

namespace {

// Refuses a call: one line a thread for each host and reason, not one a call.
int32_t refuse_once(const Host* host, const char* what, int32_t status) {
  thread_local const Host* told_host = nullptr;
  thread_local int32_t told_status = kOk;
  if (told_status == status && told_host == host) {
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return status;
  }
  told_host = host;
  told_status = status;
  return refuse(what, status);
}

}  // namespace

// Notes a refusal of the calling thread on the devices of every host that
// serves it: the entry driving one of them meets it (records.h). Under the
// hosts' lock, so that no host goes meanwhile; a device's record is
// written atomically, as the module clears it from the same thread.
void Host::note_refusal_on_devices(int32_t status) {
  Hosts& all = hosts();
  std::lock_guard<std::mutex> lock(all.lock);
  for (Host* host : all.living) {
    if (!host->serves_calling_thread()) continue;
    std::lock_guard<std::mutex> devices(host->lists_);
    for (HostDevice* d : host->devices_)
      std::atomic_ref<int32_t>(d->record()->refusal).store(status, std::memory_order_relaxed);
  }
}

int32_t Host::refusal(const char* routine) {
  const Current now = read_current();
  if (now.served == std::this_thread::get_id() && now.host != nullptr) [[likely]]
    return kOk;
  // The host is named only to tell the lines apart, never read.
  const Host* host = now.host;
  if (host != nullptr) note_refusal_on_devices(kOtherThread);
  return refuse_once(host, routine, host == nullptr ? kNoHost : kOtherThread);
}

int64_t Host::refused_calls() { return g_refused.load(std::memory_order_relaxed); }

int32_t Host::program_refusal(const char* what) const {
  return serves_calling_thread() ? kOk : refuse_once(this, what, kOtherThread);
}

Host::Host() : owner_(std::this_thread::get_id()) {
  build();
  enter_living();
  // The older hosts that serve this thread are this thread's, whose
  // records it may read and write: their open documents are refused now.
  for (Host* older : serving_this_thread())
    if (older != this)
      if (HostTasks* tasks = older->tasks()) tasks->newer_host_made();
}

HostTasks& Host::fill_tasks(std::unique_ptr<HostTasks> (*make)(Host& host)) {
  std::lock_guard<std::mutex> lock(lists_);
  if (own_tasks_ == nullptr) {
    own_tasks_ = make(*this);
    tasks_.store(own_tasks_.get(), std::memory_order_release);
  }
  return *own_tasks_;
}

HostDevice* Host::note_document_begins(const TaskEnvironment* task) {
  HostTasks* tasks = this->tasks();
  return tasks != nullptr ? tasks->note_document_begins(task) : nullptr;
}

HostDevice* Host::superseded_document_for(const char* reference) const {
  HostTasks* tasks = this->tasks();
  return tasks != nullptr ? tasks->superseded_document_for(reference) : nullptr;
}

void Host::enter_living() {
  Hosts& all = hosts();
  std::lock_guard<std::mutex> lock(all.lock);
  if (all.absent == nullptr) all.absent = new Host(AbsentHost{});  // lives as long as the process
  if (!all.spare.empty()) {
    anchor_record_ = all.spare.back();
    all.spare.pop_back();
    anchor_record_->renew();
  } else {
    anchor_record_ = new AnchorRecord();
    all.records.push_back(anchor_record_);
  }
  anchor_record_->owner = this;
  hand_tables(all.living.empty() ? nullptr : all.living.back(), this);
  all.living.push_back(this);
  identity_.store(g_serials.fetch_add(1) + 1);
  set_current(this, owner_.load(std::memory_order_relaxed), identity_.load());
}

void Host::serve_calling_thread() {
  std::lock_guard<std::mutex> lock(hosts().lock);
  owner_.store(std::this_thread::get_id(), std::memory_order_release);
  identity_.store(g_serials.fetch_add(1) + 1);
  if (g_current.load() == this) set_current(this, std::this_thread::get_id(), identity_.load());
}

// The module keeps the answer for the calling thread while the door's
// count of changes stays (services.h): the host keeps none of its own.
int32_t Host::door_answer(const Host* host, ServeAnswer* answer) {
  const uint64_t changes = door_changes().load(std::memory_order_acquire);
  *answer = ServeAnswer{0, &g_door_changes, changes};
  const int32_t status = served_identity(host, &answer->identity);
  // Said on standard error as a host routine's refusal is (once a thread,
  // host and reason).
  if (status != kOk) {
    answer->changes = nullptr;
    refuse_once(g_current.load(), "an entry of the module", status);
  }
  return status;
}

void Host::note_task_made() { door_changes().fetch_add(1); }

int32_t Host::served_identity(const Host* host, uint64_t* identity) {
  *identity = 0;
  const Current now = read_current();
  const bool served = now.host != nullptr && now.served == std::this_thread::get_id();
  if (served && (host == nullptr || host == now.host)) [[likely]] {
    *identity = now.identity;
    return kOk;
  }
  // Refused: why, under the hosts' lock (`host` may be going).
  Hosts& all = hosts();
  std::lock_guard<std::mutex> lock(all.lock);
  Host* current = g_current.load();
  if (current == nullptr) return kNoHost;
  if (host == nullptr) host = current;
  if (std::find(all.living.begin(), all.living.end(), host) == all.living.end()) return kNoHost;
  if (!host->serves_calling_thread()) return kOtherThread;
  *identity = host->identity_.load();
  if (current == host) return kOk;  // made current again meanwhile
  return current->serves_calling_thread() ? kHostNotCurrent : kOtherThread;
}

Host::Host(AbsentHost) {
  build();
  anchor_record_ = new AnchorRecord();  // its own, never handed out
  anchor_record_->owner = this;
}

void Host::build() {
  // The standard service vector (install_services), shared until a slot
  // changes: the module only reads it.
  groups_.resize(kServiceGroupCount);
  own_groups_.resize(kServiceGroupCount);
  for (int g = 0; g < kServiceGroupCount; ++g) groups_[g] = const_cast<void**>(standard_service_group(g));

  // Encoding descriptors: every id is a single-byte encoding unless listed.
  // 20 UTF-8; 24 16-bit units; 29 Latin-1; 34 and 66 single-byte encodings with
  // right-to-left letters (text in them may be reordered).
  encodings_ = std::make_unique<EncodingRecord>();  // value-initialised: every byte 0
  for (auto& d : encodings_->descriptors) d.max_bytes_per_char = 1;
  encodings_->descriptors[kEncodingUtf8].kind = 1;
  encodings_->descriptors[kEncodingUtf8].max_bytes_per_char = 4;
  encodings_->descriptors[24].max_bytes_per_char = 2;  // the font engine's 16-bit units
  encodings_->encoding_id = kEncodingUtf8;
  encodings_->session_encoding = kEncodingUtf8;
  encodings_->base_encoding = kEncodingUtf8;
  text_settings_.flags = 1;  // UTF-8 text may hold multi-byte characters
  text_settings_.encoding = kEncodingUtf8;

  general_pool_ = std::make_unique<Pool>(this, "GENERAL", false);
  control_blocks_ = std::make_unique<ControlBlocks>(*this);
  catalog_ = std::make_unique<Catalog>();
}

// The tables every anchor leads to become `after`'s (the absent host's for
// null), writing only what differs; `before`, a host alive that stops
// being current, keeps what was written into its encodings and text
// settings in place (through an anchor) as its own. Called with the hosts'
// lock held.
void Host::hand_tables(Host* before, Host* after) {
  if (after == nullptr) after = hosts().absent;
  CurrentTables& tables = current_tables();
  if (before == after) return;
  if (before != nullptr) {
    copy_changes(before->encodings_.get(), &tables.encodings, sizeof(EncodingRecord));
    copy_changes(&before->text_settings_, &tables.text_settings, sizeof(SessionTextSettings));
  }
  for (int g = 0; g < kServiceGroupCount; ++g) put_if_changed(tables.groups[g], after->groups_[g]);
  put_if_changed(tables.control_block_anchors[kDefaultControlBlockAnchor], after->control_blocks_->default_anchor());
  copy_changes(&tables.encodings, after->encodings_.get(), sizeof(EncodingRecord));
  copy_changes(&tables.text_settings, &after->text_settings_, sizeof(SessionTextSettings));
}

Host& Host::absent_host() {
  Hosts& all = hosts();
  std::lock_guard<std::mutex> lock(all.lock);
  return *all.absent;
}

HostAnchor* Host::anchor() { return &anchor_record_->anchor; }
ProcessAnchor* Host::process_anchor() { return &anchor_record_->process; }

void Host::drop_kernel_handle() {
  if (program_refusal("drop_kernel_handle") != kOk) return;
  std::atomic_ref<KernelHandle*>(anchor_record_->anchor.kernel_handle).store(nullptr, std::memory_order_release);
}

uint8_t Host::group_flag(int group) const {
  return std::atomic_ref<uint8_t>(anchor_record_->group_flags[group]).load(std::memory_order_relaxed);
}

void Host::set_group_flag(int group, uint8_t value) {
  if (program_refusal("set_group_flag") != kOk) return;
  std::atomic_ref<uint8_t>(anchor_record_->group_flags[group]).store(value, std::memory_order_relaxed);
}

Host::~Host() {
  if (HostTasks* tasks = this->tasks()) tasks->host_goes();
  states_.clear();
  catalog_.reset();
  // While it is current, every anchor leads to this host's control blocks
  // and the newest host left's are handed over first.
  Hosts& all = hosts();
  {
    std::lock_guard<std::mutex> lock(all.lock);
    const bool current = !all.living.empty() && all.living.back() == this;
    std::erase(all.living, this);
    if (current) hand_tables(nullptr, all.living.empty() ? nullptr : all.living.back());
    Host* next = all.living.empty() ? nullptr : all.living.back();
    set_current(next, next != nullptr ? next->owner_.load(std::memory_order_relaxed) : std::thread::id(),
                next != nullptr ? next->identity_.load() : 0);
    anchor_record_->owner = nullptr;
    all.spare.push_back(anchor_record_);
  }
  control_blocks_.reset();
  named_pools_.clear();
  general_pool_.reset();
  // The pools the host does not own (its tasks', which a program may keep
  // past the host) no longer reach it.
  std::lock_guard<std::mutex> lock(lists_);
  for (Pool* pool : pools_) pool->host_went();
}

void** Host::own_group(int group) {
  if (own_groups_[group] == nullptr) {
    own_groups_[group] = std::make_unique<void*[]>(kServiceSlotsPerGroup);
    std::memcpy(own_groups_[group].get(), groups_[group], sizeof(void*) * kServiceSlotsPerGroup);
    groups_[group] = own_groups_[group].get();
  }
  return groups_[group];
}

void* Host::service(ServiceSlot at) const { return serves_calling_thread() ? groups_[at.group][at.slot] : nullptr; }

void Host::set_service(ServiceSlot at, void* routine) {
  if (program_refusal("set_service") != kOk) return;
  void** group = own_group(at.group);
  group[at.slot] = routine;
  // A group of its own made just now is the one every anchor leads to
  // while the host is current.
  Hosts& all = hosts();
  std::lock_guard<std::mutex> lock(all.lock);
  if (g_current.load(std::memory_order_relaxed) == this) put_if_changed(current_tables().groups[at.group], group);
}

EncodingRecord& Host::encodings() {
  return g_current.load(std::memory_order_relaxed) == this ? current_tables().encodings : *encodings_;
}

SessionTextSettings& Host::text_settings() {
  return g_current.load(std::memory_order_relaxed) == this ? current_tables().text_settings : text_settings_;
}

void Host::set_session_encoding(int32_t id) {
  if (program_refusal("set_session_encoding") != kOk) return;
  std::lock_guard<std::mutex> lock(hosts().lock);
  EncodingRecord& encodings = this->encodings();
  SessionTextSettings& settings = text_settings();
  encodings.session_encoding = id;
  settings.encoding = id;
  // The session's text may hold multi-byte characters when its encoding does.
  const bool known = id >= 0 && id < kEncodingDescriptorCount;
  settings.flags = known && encodings.descriptors[id].max_bytes_per_char > 1 ? 1 : 0;
}

void Host::set_base_encoding(int32_t id) {
  if (program_refusal("set_base_encoding") != kOk) return;
  std::lock_guard<std::mutex> lock(hosts().lock);
  encodings().base_encoding = id;
}

Pool& Host::general_pool() {
  if (!serves_calling_thread()) [[unlikely]] {
    program_refusal("general_pool");
    thread_local Pool kept(&absent_host(), "GENERAL", false);
    return kept;
  }
  return *general_pool_;
}

ControlBlocks& Host::control_blocks() {
  if (!serves_calling_thread()) [[unlikely]] {
    program_refusal("control_blocks");
    // Of the absent host, which lives as long as the process.
    thread_local ControlBlocks kept(absent_host());
    return kept;
  }
  return *control_blocks_;
}

Catalog& Host::catalog() {
  if (!serves_calling_thread()) [[unlikely]]
    return scratch<Catalog>("catalog");
  return *catalog_;
}

void Host::note_failure_on_devices(int32_t status) noexcept {
  try {
    Hosts& all = hosts();
    std::lock_guard<std::mutex> lock(all.lock);
    for (Host* host : all.living) {
      if (!host->serves_calling_thread()) continue;
      std::lock_guard<std::mutex> devices(host->lists_);
      for (HostDevice* d : host->devices_) {
        d->note_failure(status);
        // Told to the entry that met it too (records.h, `refusal`).
        std::atomic_ref<int32_t>(d->record()->refusal).store(status, std::memory_order_relaxed);
      }
    }
  } catch (...) {
    // A lock the system refused: nothing is noted.
  }
}

}  // namespace zolhost
