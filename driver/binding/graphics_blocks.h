// Graphics control blocks: finding the host's graphics control record and
// substitution library record, and finding or creating the shared graphics
// options block (with its defaults and its clean-up routine).
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/control_blocks.h"

namespace zolpdsvg {

// The shared graphics options block: the one cached in "__GCB_PLOTR", else
// the one named "__GCB_GOPTIONS" on the default anchor's parent, else a new
// block with its defaults, named there and registered with `goptcln`. The
// block found is cached in the control record. Null when the control block
// cannot be prepared (logged), when there is no default anchor, parent or
// "__GCB_PLOTR" record, when the registration or slot cannot be made, or
// when there is no memory (the host's out-of-memory message); a null
// result is never cached, so a later call tries again.
zolhost::GraphicsOptions* getgzcom(int32_t flags);

// Sets the defaults of an options block; every byte it does not name keeps
// its value.
void ggzinit(zolhost::GraphicsOptions* block);

// The clean-up routine of an options block, called by the host with the
// anchor the block hangs from (null: the default anchor's parent) and its
// slot (negative: the slot named "__GCB_GOPTIONS" on that anchor). Releases
// the record of that slot only, with its owned buffers, empties the slot,
// and clears every cache that holds the block (the control record's and the
// substitution library record's). Returns the anchor used.
zolhost::ControlBlockAnchor* goptcln(zolhost::ControlBlockAnchor* anchor, int32_t slot);

// The substitution library record of the anchor (null: the default
// anchor): the record named "__QDR_GSUBLIB" when it is set, else the one
// named "__GCB_GSUBLIB" (which may be null); null when neither is named.
zolhost::GsublibRecord* ggxget(zolhost::ControlBlockAnchor* anchor);

// The picture a document of the device reads (its page names and
// descriptions, link areas, delivery object): the device record's own
// substitution library record when the host set one, else the default
// anchor's (ggxget(nullptr)).
zolhost::GsublibRecord* document_gsublib(const zolhost::DeviceRecord* device);

// ---- records tied to a clean-up routine (a document: document_release.h)

// Ties `record` to a new slot of the default anchor under the clean-up
// registration of `routine` (registered once a host: the host answers the
// registration it has for the same routine and anchors), so that the host
// calls the routine with that anchor and slot when it lets the record's
// owner go. True with the anchor and slot; false, nothing tied, when the
// host refuses a step (there is then nothing to untie).
bool tie_record(zolhost::CleanupRoutine routine, void* record, zolhost::ControlBlockAnchor** anchor, int32_t* slot);
// Empties a slot tie_record made: the host lets the slot go (null anchor:
// nothing to do).
void untie_record(zolhost::ControlBlockAnchor* anchor, int32_t slot);

// ---- shared with the options catalog reader

// Entry 34 of the host's control-block anchors, or null.
zolhost::ControlBlockAnchor* default_control_anchor();
// The record of a slot: tables[slot >> 16][slot & 0xFFFF]; null for a null
// anchor, a negative slot or a missing table.
void* slot_record(zolhost::ControlBlockAnchor* anchor, int32_t slot);
// Looks a token up on the anchor. True when found; then the slot and the
// anchor that holds it (the owner reported, else `anchor`).
bool find_token(zolhost::ControlBlockAnchor* anchor, const char* name, int32_t length, int32_t* slot,
                zolhost::ControlBlockAnchor** holder);
// The "__GCB_PLOTR" record reached from the anchor, or null.
zolhost::GraphicsControlRecord* find_control_record(zolhost::ControlBlockAnchor* anchor);
// Creates the shared block on `parent`: registers `goptcln`, creates and
// names the slot, allocates the block from the parent's pool, stores it and
// gives it its defaults and the anchor. Null at the first failure.
zolhost::GraphicsOptions* create_shared_options(zolhost::ControlBlockAnchor* parent);
// Releases the owned buffers of a block into `pool`, in the clean-up order,
// and sets their pointers to null.
void release_owned_buffers(zolhost::GraphicsOptions* block, zolhost::PoolObject* pool);
// Sets the owned buffer pointers of a block to null, releasing nothing.
void forget_owned_buffers(zolhost::GraphicsOptions* block);

}  // namespace zolpdsvg
