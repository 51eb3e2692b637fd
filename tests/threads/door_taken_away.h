// A host without the door (services.h, `zolserve`) for as long as this
// lives, in one of the ways a host can lack it: its slot left empty, a
// routine of the program's that answers kNotProvided, or a host of the
// platform's services alone, whose anchor has no mark of the door and
// whose group 222 table ends at the platform's last slot there (a
// table of its own size, so that a read past it is a fault the sanitizers
// name). The module then keeps the one-thread rule alone.
#pragma once

#include <atomic>
#include <memory>

#include "host/records.h"
#include "host/services.h"
#include "host/status.h"
#include "zolhost.h"

namespace zoltest {

enum class DoorMode { kTheHostsDoor, kSlotEmpty, kNotProvided, kPlatformServicesOnly };

inline const char* door_mode_name(DoorMode mode) {
  switch (mode) {
    case DoorMode::kTheHostsDoor: return "the host's door";
    case DoorMode::kSlotEmpty: return "the door's slot empty";
    case DoorMode::kNotProvided: return "a door that is not provided";
    case DoorMode::kPlatformServicesOnly: return "a host of the platform's services alone";
  }
  return "";
}
constexpr DoorMode kDoorModes[] = {DoorMode::kTheHostsDoor, DoorMode::kSlotEmpty, DoorMode::kNotProvided,
                                   DoorMode::kPlatformServicesOnly};

inline int32_t door_not_provided(zolhost::TaskEnvironment*, zolhost::ServeAnswer*, int32_t) {
  return zolhost::kNotProvided;
}

class DoorTakenAway {
 public:
  // The platform's highest slot of group 222 (yugqpop).
  static constexpr int kPlatformSlots = zolhost::kService_yugqpop.slot + 1;

  DoorTakenAway(zolhost::Host& host, DoorMode mode) : host_(host), mode_(mode) {
    constexpr zolhost::ServiceSlot door = zolhost::kService_zolserve;
    switch (mode) {
      case DoorMode::kTheHostsDoor:
        break;
      case DoorMode::kSlotEmpty:
        host.set_service(door, nullptr);
        break;
      case DoorMode::kNotProvided:
        host.set_service(door, reinterpret_cast<void*>(&door_not_provided));
        break;
      case DoorMode::kPlatformServicesOnly: {
        zolhost::HostAnchor* anchor = host.anchor();
        void** group = anchor->service_groups[door.group];
        short_group_ = std::make_unique<void*[]>(kPlatformSlots);
        for (int slot = 0; slot < kPlatformSlots; ++slot) short_group_[slot] = group[slot];
        saved_group_ = group;
        mark().store(0);
        groups().store(short_group_.get());
        break;
      }
    }
  }
  ~DoorTakenAway() {
    if (mode_ == DoorMode::kPlatformServicesOnly) {
      groups().store(saved_group_);
      mark().store(zolhost::kDoorMark);
    } else if (mode_ != DoorMode::kTheHostsDoor) {
      host_.set_service(zolhost::kService_zolserve, saved_door_);
    }
  }
  DoorTakenAway(const DoorTakenAway&) = delete;
  DoorTakenAway& operator=(const DoorTakenAway&) = delete;

 private:
  std::atomic_ref<uint64_t> mark() { return std::atomic_ref<uint64_t>(host_.anchor()->door_mark); }
  std::atomic_ref<void**> groups() {
    return std::atomic_ref<void**>(host_.anchor()->service_groups[zolhost::kService_zolserve.group]);
  }

  zolhost::Host& host_;
  DoorMode mode_;
  void* saved_door_ = host_.service(zolhost::kService_zolserve);
  void** saved_group_ = nullptr;
  std::unique_ptr<void*[]> short_group_;
};

}  // namespace zoltest
