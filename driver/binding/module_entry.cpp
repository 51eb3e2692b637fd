// Module entry, image information and the driver entry.
#include <cstring>

#include "binding/entries.h"
#include "binding/globals.h"
#include "zol_version.h"

namespace zolpdsvg {

using namespace zolhost;

// These are set in `mcn_main` and are null until then; the host call stubs take their anchor from
// what is recorded there, so no host call may come earlier.
std::atomic<HostAnchor*> v_global_gcb_anchor{nullptr};
std::atomic<ProcessAnchor*> v_global_pidb_anchor{nullptr};
std::atomic<KernelHandle*> Exported_KXHandle{nullptr};

void himodcn() {}


namespace {

const ProgramConnectionNode pcn_ZOLPDSVG = {
    0xFFFFFFFFFFFF0000ull,
    0x400,
    0x400,
    {'z', 'o', 'l', 'p', 'd', 's', 'v', 'g'},
    0,
    reinterpret_cast<void*>(&::zolpdsvg_entry),
    1,
    0x25D3,
    0x51AC88,
    0xF,
};

// The null entry ends the list.
const ProgramConnectionNode* const mcn_pcns[2] = {&pcn_ZOLPDSVG, nullptr};

const char kNotice[] = "zolpdsvg: SVG device driver module";

const ModuleImageInformation vi_mcn = {
    "ZOL_Image_Information=",
    kImageMagic,
    8,
    ZOL_VERSION,
    "zolpdsvg-" ZOL_VERSION,
    "2026-12-16",
    0,
    0,
    mcn_pcns,
    kNotice,
    "001",
};

}  // namespace
}  // namespace zolpdsvg

using namespace zolpdsvg;

extern "C" __attribute__((visibility("default"))) const ModuleImageInformation* mcn_main(HostAnchor* first,
                                                                                       ProcessAnchor* second) {
  // The release order lets a thread that loads an anchor with acquire also see what was written to
  // it before this call.
  v_global_gcb_anchor.store(first, std::memory_order_release);
  v_global_pidb_anchor.store(second, std::memory_order_release);
  himodcn();
  // Without a host anchor there is no handle to take, and the exported one becomes null.
  Exported_KXHandle.store(first != nullptr ? first->kernel_handle : nullptr, std::memory_order_release);
  return &vi_mcn;
}

// Fills the two tables by copying, so both pointers must lead to room for a whole vector.
extern "C" __attribute__((visibility("default"))) int32_t zolpdsvg_entry(void* /*ignored*/, DriverTables* tables) {
  std::memcpy(tables->device, &kDeviceEntryVector, sizeof(DeviceEntryVector));
  std::memcpy(tables->aggregate, &kUserAggregateVector, sizeof(UserAggregateVector));
  return 0;
}
