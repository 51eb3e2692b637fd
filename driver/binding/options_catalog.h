// The graphics options catalog reader: reading a catalog member into a new
// buffer, the options block of the picture being drawn, and private copies
// of the shared options block. No entry function reaches these routines.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/control_blocks.h"

namespace zolpdsvg {

// The read limit a failed member read raises the shared block's limit to.
constexpr int32_t kFailedReadLimit = 1012;

// Reads the member into a new buffer of *size bytes from the general pool.
// *size <= 0: returns 0 and allocates nothing. No memory: the host's
// out-of-memory message, *buffer null, *size 0, result 0. A failed read:
// the shared block's read limit is cleared (flag kResetReadLimit) or raised
// to at least kFailedReadLimit, message 228-1 is logged, the buffer is
// released (*buffer null, *size 0) and the result is 1. Otherwise 0.
int32_t ggzrd2(void* member, void** buffer, int16_t* size);

// The options block cached in the control record reached from `anchor`
// (null: the default anchor), read with `ggzread` when none is cached, and
// linked into the substitution library record (null: the default anchor's)
// when that has none. Null without a control record.
zolhost::GraphicsOptions* ggzge_t(zolhost::GsublibRecord* gsublib, zolhost::ControlBlockAnchor* anchor);

// Finds or makes the options block and sets its device name from the host
// option "DEVICE" (cut or blank-padded to 8 characters). When the control
// record already caches a block, the result is a new empty block from the
// general pool that the caller owns. The argument is not used.
zolhost::GraphicsOptions* ggzread(void* unused);

// A private copy of the shared options block (made with its defaults when
// there is none), with copies of its owned buffers, all from the general
// pool and owned by the caller; its device name is taken from the host
// option "DEVICE" when blank. Null when the general pool has no room for the
// copy; a buffer that cannot be copied ends the task (status 1016).
zolhost::GraphicsOptions* localgzcom();

}  // namespace zolpdsvg
