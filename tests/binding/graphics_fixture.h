// A host with the module's core entered (so module routines called
// directly reach this host), a catalog folder of the test's own, and
// helpers to reach host routines and watch token look-ups.
#pragma once

#include <string>
#include <vector>

#include "binding/globals.h"
#include "fixtures.h"
#include "host_catalog.h"
#include "host_control_blocks.h"
#include "temp_folder.h"

namespace zoltest {

class GraphicsFixture : public HostFixture {
 protected:
  GraphicsFixture() {
    ::mcn_main(host().anchor(), host().process_anchor());
    host().catalog().set_folder(folder_);
  }

  zolhost::ControlBlocks& blocks() { return host().control_blocks(); }
  const std::string& folder() const { return folder_; }

  // The routine the host has at a service's place.
  template <typename Fn>
  Fn* routine(zolhost::ServiceSlot at) {
    return reinterpret_cast<Fn*>(host().service(at));
  }

  // Blocks still held by the anchors' pools and the host's other pools.
  ::testing::AssertionResult nothing_held() {
    auto held = blocks().pools_with_blocks();
    if (!held.empty()) {
      auto failure = ::testing::AssertionFailure() << "anchor pools still holding blocks:";
      for (const auto& [name, count] : held) failure << " " << name << "=" << count;
      return failure;
    }
    return pools_empty();
  }

 private:
  TempFolder temp_{"zolcatalog"};
  std::string folder_ = temp_.path();
};

// Records the names looked up with xytngl, then answers as the host does.
struct LookupSpy {
  static inline std::vector<std::string> names;
  static inline zolhost::xytngl_fn* original = nullptr;

  static int32_t call(zolhost::ControlBlockAnchor* anchor, int32_t kind, const char* name, int32_t length,
                      int32_t* slot, zolhost::ControlBlockAnchor** owner) {
    names.emplace_back(name, static_cast<size_t>(length));
    return original(anchor, kind, name, length, slot, owner);
  }
  static void install(zolhost::Host& host) {
    names.clear();
    original = reinterpret_cast<zolhost::xytngl_fn*>(host.service(zolhost::kService_xytngl));
    host.set_service(zolhost::kService_xytngl, reinterpret_cast<void*>(&call));
  }
};

}  // namespace zoltest
