// The substitute host's graphics control blocks: anchors with their pools
// and token tables, named tokens, slots tied to clean-up registrations, the
// graphics control record and the substitution library records.
//
// Layout the host builds: a root anchor and, under it, the default anchor
// (entry 34 of the host anchor's control-block anchors). The default anchor
// holds "__GCB_PLOTR" (a GraphicsControlRecord with an empty cache); the
// module creates "__GCB_GOPTIONS" on the root when it first needs the
// options block.
//
// Host choices:
// - A look-up searches the anchor asked and then its parents; it reports the
//   owner only when the token was found on a parent.
// - Slots are numbered from table 1 (table 0 stays empty): slot s is entry
//   s & 0xFFFF of table s >> 16, so a slot number is never a plain index.
// - Records the host owns (the control record, substitution library and
//   picture records) are host memory, not pool blocks. The anchors' pools
//   hold only what the module allocates in them; they are not part of the
//   host's pool leak check (Host::pools_with_blocks), because the options
//   block is shared state that outlives every document. `pools_with_blocks`
//   here reports them.
// - The host calls a registration's clean-up routine when it releases the
//   slots tied to it: Host::run_cleanups, and, for the slots that hold one
//   record, run_cleanups_of (a device that goes with its document open has
//   the host release the slot the document is tied to, whose record is the
//   device record).
// - A routine registered again with the same anchors gets the registration
//   it has (vir2g answers its handle), so that a module that registers as
//   it needs to holds one registration a host.
// - The host holds the loaded module whose routine it registers (a
//   reference of its own, dlopen) until the host goes: a program that
//   unloads the module (dlclose of its handle, an RAII handle unwound
//   before its host) while a document is open leaves it loaded, so that the
//   host never calls a clean-up routine in unmapped memory. Such a document
//   goes on, or is ended by the host as abandoned (and logged) when its
//   device, task or host goes; the module is unloaded when the host goes.
// - A slot of a registration whose record is emptied (wtrsset with none)
//   and that no token names goes back free: a record tied to a registration
//   for its life only (a document) lets its slot go so. A named slot stays
//   (the options block's may be filled again).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/control_blocks.h"
#include "host/records.h"
#include "host/status.h"

namespace zolhost {

class Host;
class Pool;

class ControlBlocks {
 public:
  explicit ControlBlocks(Host& host);
  ~ControlBlocks();
  ControlBlocks(const ControlBlocks&) = delete;
  ControlBlocks& operator=(const ControlBlocks&) = delete;

  ControlBlockAnchor* default_anchor() { return default_; }
  ControlBlockAnchor* root() { return root_; }
  // A new anchor under `parent` (null: none) with a pool of its own.
  ControlBlockAnchor* create_anchor(ControlBlockAnchor* parent, const std::string& pool_name);
  // The pool records of the anchor come from (null for an unknown anchor).
  Pool* pool(const ControlBlockAnchor* anchor) const;

  // ---- slots and names
  static constexpr int32_t kTables = 4;
  static constexpr int32_t kSlotsPerTable = 256;
  // A free slot tied to the registration (0: none); -1 when none is free.
  int32_t create_slot(ControlBlockAnchor* anchor, int64_t registration);
  bool set_record(ControlBlockAnchor* anchor, int32_t slot, void* record);
  void* record(const ControlBlockAnchor* anchor, int32_t slot) const;
  bool name_slot(ControlBlockAnchor* anchor, const std::string& name, int32_t slot);
  void remove_name(ControlBlockAnchor* anchor, const std::string& name);
  // The look-up of xytngl: kOk with the slot and the owner (null when found
  // on `anchor` itself), or kTokenNotFound.
  int32_t find(const ControlBlockAnchor* anchor, const std::string& name, int32_t* slot,
               ControlBlockAnchor** owner) const;
  // A new slot of `anchor` holding `record`, named `name`; the slot or -1.
  int32_t name_record(ControlBlockAnchor* anchor, const std::string& name, void* record);
  // The host object a token stands for (what xytngp answers); null: none.
  bool set_token_object(ControlBlockAnchor* anchor, const std::string& name, void* object);
  void* token_object(const ControlBlockAnchor* anchor, const std::string& name) const;

  // ---- clean-up registrations
  int64_t register_cleanup(void* routine, ControlBlockAnchor* anchor, void* second_anchor);
  bool has_registration(int64_t handle) const;
  size_t registrations() const { return registrations_.size(); }
  // Releases the slots tied to a registration whose record is `record`:
  // calls its routine with (registration anchor, slot) when `call`, then
  // empties the slot and drops its names. Returns the routine calls.
  int run_cleanups_of(const void* record, bool call = true);
  // Releases every slot tied to a registration, newest registration first:
  // calls its routine with (registration anchor, slot), then empties the
  // slot and drops its names. Returns the number of routine calls.
  int run_cleanups();

  // ---- host records
  GraphicsControlRecord* plotr() { return plotr_.get(); }
  // A substitution library record with an empty picture record, named
  // `token` (kTokenQdrGsublib or kTokenGcbGsublib) on the default anchor.
  GsublibRecord* install_gsublib(const std::string& token);

  // Anchor pools still holding blocks, with their counts.
  std::vector<std::pair<std::string, int64_t>> pools_with_blocks() const;

 private:
  struct Token {
    int32_t slot;
    void* object;
  };
  struct Slot {
    bool used = false;
    int64_t registration = 0;
  };
  struct AnchorBox;
  struct Registration {
    int64_t handle;
    CleanupRoutine routine;
    ControlBlockAnchor* anchor;
    void* second_anchor;
  };

  AnchorBox* box(const ControlBlockAnchor* anchor) const;
  static bool slot_index(int32_t slot, int32_t* table, int32_t* index);

  Host& host_;
  std::vector<std::unique_ptr<AnchorBox>> anchors_;
  ControlBlockAnchor* root_ = nullptr;
  ControlBlockAnchor* default_ = nullptr;
  std::vector<Registration> registrations_;
  int64_t next_handle_ = 1;
  std::unique_ptr<GraphicsControlRecord> plotr_;
  std::vector<std::unique_ptr<GsublibRecord>> gsublibs_;
  std::vector<std::unique_ptr<PictureRecord>> pictures_;
  // The modules whose routines are registered: the host's references.
  std::vector<void*> held_modules_;
};

}  // namespace zolhost
