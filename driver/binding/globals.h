// The module's process-wide values and its view of the host's types.
//
// `mcn_main` sets the three globals before the host calls anything else; a
// program may enter the module again (from any thread, with another host's
// anchors), so they are written and read as atomic values: a thread reads
// the anchors of the newest entry, whole. Everything else the module knows
// hangs from the host's device record.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/module.h"
#include "host/records.h"
#include "host/status.h"

namespace zolpdsvg {

extern std::atomic<zolhost::HostAnchor*> v_global_gcb_anchor;
extern std::atomic<zolhost::ProcessAnchor*> v_global_pidb_anchor;
extern std::atomic<zolhost::KernelHandle*> Exported_KXHandle;

// The values the module was last entered with.
inline zolhost::HostAnchor* gcb_anchor() { return v_global_gcb_anchor.load(std::memory_order_acquire); }
inline zolhost::ProcessAnchor* pidb_anchor() { return v_global_pidb_anchor.load(std::memory_order_acquire); }
inline zolhost::KernelHandle* kernel_handle() { return Exported_KXHandle.load(std::memory_order_acquire); }

// The platform hook that the module entry calls once; it does nothing.
void himodcn();

}  // namespace zolpdsvg

extern "C" {
// The module entry: records both anchors and the kernel handle and returns
// the image-information record.
const zolhost::ModuleImageInformation* mcn_main(zolhost::HostAnchor* first, zolhost::ProcessAnchor* second);
// The driver entry `zolpdsvg`: fills the device entry vector and the
// user-aggregate vector of the host's two tables. The first argument is
// ignored. Returns 0. (C++ keeps the name for the module's namespace, so the
// entry is written under another name and exported as "zolpdsvg".)
int32_t zolpdsvg_entry(void* ignored, zolhost::DriverTables* tables) __asm__("zolpdsvg");
}
