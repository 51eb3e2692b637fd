// Graphics control blocks of the substitute host and the routines that
// reach them: ggcbini, xytngl, xytnsl, xytngp, vir2g, wtrscrt, wtrsset,
// xymheap.
#include "host_control_blocks.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>

#include "zolhost.h"

namespace zolhost {

struct ControlBlocks::AnchorBox {
  ControlBlockAnchor anchor{};  // the module's view
  std::unique_ptr<Pool> pool;
  std::vector<std::vector<void*>> tables;
  std::vector<void**> table_list;
  std::vector<Slot> slots;  // table * kSlotsPerTable + index
  std::map<std::string, Token> names;
};

ControlBlocks::ControlBlocks(Host& host) : host_(host) {
  root_ = create_anchor(nullptr, "CBROOT");
  default_ = create_anchor(root_, "CBDEFAULT");
  plotr_ = std::make_unique<GraphicsControlRecord>();
  name_record(default_, kTokenPlotr, plotr_.get());
}

namespace {

// A reference of the host's own to the loaded object (a module loaded with
// dlopen) whose code holds `routine`, or null: a routine of the program
// itself (the module core linked in), or none a loaded object holds.
void* hold_module_of(void* routine) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(routine, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr ||
      map->l_name == nullptr || map->l_name[0] == '\0')
    return nullptr;
  // Already loaded: this takes a reference and loads nothing.
  return dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
}

}  // namespace

ControlBlocks::~ControlBlocks() {
  // The host's hold on the modules whose routines it kept goes last: the
  // host has called what it had to of them (Host::~Host ends its open
  // documents first), and a module the program let go is unloaded now.
  for (void* module : held_modules_) dlclose(module);
}

ControlBlockAnchor* ControlBlocks::create_anchor(ControlBlockAnchor* parent, const std::string& pool_name) {
  auto b = std::make_unique<AnchorBox>();
  b->pool = std::make_unique<Pool>(&host_, pool_name, false);
  host_.untrack_pool(b->pool.get());  // shared state: see the header
  b->tables.assign(kTables, std::vector<void*>(kSlotsPerTable, nullptr));
  for (auto& t : b->tables) b->table_list.push_back(t.data());
  b->slots.assign(static_cast<size_t>(kTables) * kSlotsPerTable, Slot{});
  b->anchor.parent = parent;
  b->anchor.pool = b->pool->object();
  b->anchor.token_tables = b->table_list.data();
  anchors_.push_back(std::move(b));
  return &anchors_.back()->anchor;
}

ControlBlocks::AnchorBox* ControlBlocks::box(const ControlBlockAnchor* anchor) const {
  for (const auto& b : anchors_)
    if (&b->anchor == anchor) return b.get();
  return nullptr;
}

Pool* ControlBlocks::pool(const ControlBlockAnchor* anchor) const {
  AnchorBox* b = box(anchor);
  return b != nullptr ? b->pool.get() : nullptr;
}

bool ControlBlocks::slot_index(int32_t slot, int32_t* table, int32_t* index) {
  if (slot < 0) return false;
  *table = slot >> 16;
  *index = slot & 0xFFFF;
  return *table < kTables && *index < kSlotsPerTable;
}

int32_t ControlBlocks::create_slot(ControlBlockAnchor* anchor, int64_t registration) {
  AnchorBox* b = box(anchor);
  if (b == nullptr) return -1;
  for (int32_t t = 1; t < kTables; ++t) {
    for (int32_t i = 0; i < kSlotsPerTable; ++i) {
      Slot& s = b->slots[static_cast<size_t>(t) * kSlotsPerTable + i];
      if (s.used) continue;
      s.used = true;
      s.registration = registration;
      b->tables[t][i] = nullptr;
      return (t << 16) | i;
    }
  }
  return -1;
}

bool ControlBlocks::set_record(ControlBlockAnchor* anchor, int32_t slot, void* record) {
  AnchorBox* b = box(anchor);
  int32_t t = 0, i = 0;
  if (b == nullptr || !slot_index(slot, &t, &i) || !b->slots[static_cast<size_t>(t) * kSlotsPerTable + i].used)
    return false;
  b->tables[t][i] = record;
  // A slot of a registration emptied and named by no token has nothing
  // left to clean up: it goes back free (a module's record tied to a
  // registration only for its life, a document's, lets it go so).
  Slot& s = b->slots[static_cast<size_t>(t) * kSlotsPerTable + i];
  if (record == nullptr && s.registration != 0 &&
      std::none_of(b->names.begin(), b->names.end(), [&](const auto& n) { return n.second.slot == slot; }))
    s = Slot{};
  return true;
}

void* ControlBlocks::record(const ControlBlockAnchor* anchor, int32_t slot) const {
  AnchorBox* b = box(anchor);
  int32_t t = 0, i = 0;
  if (b == nullptr || !slot_index(slot, &t, &i)) return nullptr;
  return b->tables[t][i];
}

bool ControlBlocks::name_slot(ControlBlockAnchor* anchor, const std::string& name, int32_t slot) {
  AnchorBox* b = box(anchor);
  int32_t t = 0, i = 0;
  if (b == nullptr || name.empty() || !slot_index(slot, &t, &i) ||
      !b->slots[static_cast<size_t>(t) * kSlotsPerTable + i].used)
    return false;
  b->names[name] = Token{slot, nullptr};
  return true;
}

void ControlBlocks::remove_name(ControlBlockAnchor* anchor, const std::string& name) {
  if (AnchorBox* b = box(anchor)) b->names.erase(name);
}

int32_t ControlBlocks::find(const ControlBlockAnchor* anchor, const std::string& name, int32_t* slot,
                            ControlBlockAnchor** owner) const {
  const ControlBlockAnchor* at = anchor;
  // Bounded walk: a cycle of parents cannot hang the host.
  for (size_t depth = 0; at != nullptr && depth <= anchors_.size(); ++depth) {
    AnchorBox* b = box(at);
    if (b == nullptr) break;
    auto it = b->names.find(name);
    if (it != b->names.end()) {
      if (slot != nullptr) *slot = it->second.slot;
      if (owner != nullptr) *owner = at == anchor ? nullptr : const_cast<ControlBlockAnchor*>(at);
      return kOk;
    }
    at = at->parent;
  }
  return kTokenNotFound;
}

int32_t ControlBlocks::name_record(ControlBlockAnchor* anchor, const std::string& name, void* record) {
  const int32_t slot = create_slot(anchor, 0);
  if (slot < 0) return -1;
  set_record(anchor, slot, record);
  name_slot(anchor, name, slot);
  return slot;
}

bool ControlBlocks::set_token_object(ControlBlockAnchor* anchor, const std::string& name, void* object) {
  AnchorBox* b = box(anchor);
  if (b == nullptr) return false;
  auto it = b->names.find(name);
  if (it == b->names.end()) return false;
  it->second.object = object;
  return true;
}

void* ControlBlocks::token_object(const ControlBlockAnchor* anchor, const std::string& name) const {
  ControlBlockAnchor* owner = nullptr;
  int32_t slot = 0;
  if (find(anchor, name, &slot, &owner) != kOk) return nullptr;
  AnchorBox* b = box(owner != nullptr ? owner : anchor);
  return b->names.at(name).object;
}

int64_t ControlBlocks::register_cleanup(void* routine, ControlBlockAnchor* anchor, void* second_anchor) {
  for (const Registration& r : registrations_)
    if (reinterpret_cast<void*>(r.routine) == routine && r.anchor == anchor && r.second_anchor == second_anchor)
      return r.handle;
  const int64_t handle = next_handle_++;
  registrations_.push_back(Registration{handle, reinterpret_cast<CleanupRoutine>(routine), anchor, second_anchor});
  // The module stays loaded while the host may call its routine (see the
  // header): a program that lets go of the module with a document open
  // does not leave the host a routine in unmapped memory.
  if (void* module = hold_module_of(routine)) {
    if (std::find(held_modules_.begin(), held_modules_.end(), module) == held_modules_.end())
      held_modules_.push_back(module);
    else
      dlclose(module);  // held already: one reference a module
  }
  return handle;
}

bool ControlBlocks::has_registration(int64_t handle) const {
  return std::any_of(registrations_.begin(), registrations_.end(),
                     [handle](const Registration& r) { return r.handle == handle; });
}

int ControlBlocks::run_cleanups() {
  int calls = 0;
  while (!registrations_.empty()) {
    const Registration r = registrations_.back();
    registrations_.pop_back();
    // The slots tied to this registration, on any anchor.
    std::vector<std::pair<AnchorBox*, int32_t>> tied;
    for (const auto& b : anchors_)
      for (size_t n = 0; n < b->slots.size(); ++n)
        if (b->slots[n].used && b->slots[n].registration == r.handle)
          tied.emplace_back(b.get(), static_cast<int32_t>(((n / kSlotsPerTable) << 16) | (n % kSlotsPerTable)));
    for (auto& [b, slot] : tied) {
      if (r.routine != nullptr) {
        r.routine(r.anchor, slot);
        ++calls;
      }
      int32_t t = 0, i = 0;
      slot_index(slot, &t, &i);
      b->tables[t][i] = nullptr;
      b->slots[static_cast<size_t>(t) * kSlotsPerTable + i] = Slot{};
      for (auto it = b->names.begin(); it != b->names.end();)
        it = it->second.slot == slot ? b->names.erase(it) : std::next(it);
    }
  }
  return calls;
}

int ControlBlocks::run_cleanups_of(const void* record, bool call) {
  int calls = 0;
  for (const auto& b : anchors_) {
    for (size_t n = 0; n < b->slots.size(); ++n) {
      const Slot s = b->slots[n];
      const auto t = static_cast<int32_t>(n / kSlotsPerTable);
      const auto i = static_cast<int32_t>(n % kSlotsPerTable);
      if (!s.used || s.registration == 0 || b->tables[t][i] != record) continue;
      const int32_t slot = (t << 16) | i;
      auto r = std::find_if(registrations_.begin(), registrations_.end(),
                            [&](const Registration& reg) { return reg.handle == s.registration; });
      if (call && r != registrations_.end() && r->routine != nullptr) {
        r->routine(r->anchor, slot);
        ++calls;
      }
      // Whatever the routine left, the slot goes with its names.
      b->tables[t][i] = nullptr;
      b->slots[n] = Slot{};
      for (auto it = b->names.begin(); it != b->names.end();)
        it = it->second.slot == slot ? b->names.erase(it) : std::next(it);
    }
  }
  return calls;
}

GsublibRecord* ControlBlocks::install_gsublib(const std::string& token) {
  pictures_.push_back(std::make_unique<PictureRecord>());
  gsublibs_.push_back(std::make_unique<GsublibRecord>());
  GsublibRecord* g = gsublibs_.back().get();
  g->picture = pictures_.back().get();
  if (name_record(default_, token, g) < 0) return nullptr;
  return g;
}

std::vector<std::pair<std::string, int64_t>> ControlBlocks::pools_with_blocks() const {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& b : anchors_)
    if (b->pool->live_blocks() != 0) out.emplace_back(b->pool->name(), b->pool->live_blocks());
  return out;
}

// ------------------------------------------------------------ host routines

namespace svc {

// Prepares the graphics control block; the anchor is left as given (the
// caller then takes the default anchor).
int32_t ggcbini(ControlBlockAnchor** /*anchor*/, int32_t /*flags*/) { return kOk; }

namespace {

bool token_name(const char* name, int32_t length, std::string* out) {
  if (name == nullptr || length <= 0 || length > 64) return false;
  out->assign(name, static_cast<size_t>(length));
  return true;
}

}  // namespace

int32_t xytngl(ControlBlockAnchor* anchor, int32_t /*kind*/, const char* name, int32_t length, int32_t* slot,
               ControlBlockAnchor** owner) {
  std::string n;
  if (!token_name(name, length, &n)) return kTokenNotFound;
  return Host::current().control_blocks().find(anchor, n, slot, owner);
}

int32_t xytnsl(ControlBlockAnchor* anchor, int32_t /*kind*/, const char* name, int32_t length, int32_t slot,
               int32_t /*zero*/) {
  std::string n;
  if (!token_name(name, length, &n)) return kControlBlockRequest;
  return Host::current().control_blocks().name_slot(anchor, n, slot) ? kOk : kControlBlockRequest;
}

int32_t xytngp(ControlBlockAnchor* anchor, int32_t /*kind*/, const char* name, int32_t length, void** token,
               int32_t /*zero*/) {
  if (token != nullptr) *token = nullptr;
  std::string n;
  if (!token_name(name, length, &n)) return kTokenNotFound;
  ControlBlocks& cb = Host::current().control_blocks();
  if (cb.find(anchor, n, nullptr, nullptr) != kOk) return kTokenNotFound;
  if (token != nullptr) *token = cb.token_object(anchor, n);
  return kOk;
}

int32_t vir2g(void* routine, int64_t* handle, ControlBlockAnchor* anchor, void* second_anchor) {
  if (routine == nullptr || handle == nullptr) return kControlBlockRequest;
  *handle = Host::current().control_blocks().register_cleanup(routine, anchor, second_anchor);
  return kOk;
}

int32_t wtrscrt(ControlBlockAnchor* anchor, int32_t* slot, int32_t /*zero*/, int64_t handle) {
  ControlBlocks& cb = Host::current().control_blocks();
  if (slot == nullptr || !cb.has_registration(handle)) return kControlBlockRequest;
  const int32_t s = cb.create_slot(anchor, handle);
  if (s < 0) return kControlBlockRequest;
  *slot = s;
  return kOk;
}

int32_t wtrsset(ControlBlockAnchor* anchor, int32_t slot, void* record) {
  return Host::current().control_blocks().set_record(anchor, slot, record) ? kOk : kControlBlockRequest;
}

// The pool the options block's owned buffers live in: the general pool.
PoolObject* xymheap() { return Host::current().general_pool().object(); }

}  // namespace svc

}  // namespace zolhost
