// Entries of subsystems that are not built yet. Each answers with a failure
// status and writes nothing; a subsystem that builds an entry removes its
// placeholder here.
#include "binding/entries.h"

namespace zolpdsvg {

namespace {
constexpr int32_t kNotBuilt = kNotProvided;
}

// ---- document prologue

// ---- document and page lifecycle
int32_t yuggeom(DeviceHandle*, int32_t, int32_t, int32_t, int32_t) { return kNotBuilt; }
void yugorgn(DeviceHandle*, int32_t, int32_t) {}
void yugeras(DeviceHandle*) {}
void yugflsh(DeviceHandle*) {}
int32_t yugfesl(DeviceRecord*) { return kNotBuilt; }
DeviceInformation* yuginfo(DeviceHandle* h) { return &h->device_record->information; }
DeviceStatus* yugstat(DeviceHandle* h) { return &h->device_record->status; }
int32_t yugback(DeviceHandle*, int64_t) { return kNotBuilt; }
int32_t yugsclr(DeviceHandle*, int64_t) { return kNotBuilt; }
int32_t yugmode(DeviceHandle*, int32_t) { return kNotBuilt; }
int32_t yugstyl(DeviceHandle*, int32_t, int32_t, int32_t, int32_t) { return kNotBuilt; }
int32_t yugclip(DeviceHandle*) { return kNotBuilt; }
int32_t yugfont(DeviceHandle*, SvgFontRecord*) { return kNotBuilt; }
int32_t yugqfat(DeviceHandle*, SvgFontRecord*, FontAttributeItem*, int32_t) { return kNotBuilt; }
int32_t yugpblt(void*, int32_t, int32_t, DeviceHandle*, int32_t, int32_t) { return kNotBuilt; }
int32_t yugdagg(DeviceHandle*, int32_t, int32_t, AggregateObject*, int32_t) { return kNotBuilt; }

// ---- primitives and shapes
int32_t yugdot(DeviceHandle*, int32_t, int32_t) { return kNotBuilt; }
int32_t yugmove(DeviceHandle*, int32_t, int32_t) { return kNotBuilt; }
int32_t yugdraw(DeviceHandle*, int32_t, int32_t) { return kNotBuilt; }
int32_t yugline(DeviceHandle*, int32_t, int32_t, int32_t, int32_t) { return kNotBuilt; }
int32_t yugrect(DeviceHandle*, int32_t, int32_t, int32_t, int32_t, int32_t) { return kNotBuilt; }
int32_t yugarc(DeviceHandle*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return kNotBuilt; }
int32_t yugpie(DeviceHandle*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return kNotBuilt; }

// ---- text
int32_t yugtext(DeviceHandle*, int32_t, int32_t, const uint8_t*, int32_t) { return kNotBuilt; }

// ---- user aggregates

// ---- images
int32_t yugbime(DeviceHandle*, ImageRecord*) { return kNotBuilt; }
int32_t yugwime(ImageRecord*, int32_t, int32_t, DeviceHandle*, int32_t, int32_t, int32_t, int32_t) { return kNotBuilt; }
int32_t yuguime(ImageRecord*) { return kNotBuilt; }
int32_t yugsime(ImageRecord*, int32_t, int32_t, int32_t) { return kNotBuilt; }

// ---- fonts

}  // namespace zolpdsvg
