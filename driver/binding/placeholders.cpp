// Entries of subsystems that are not built yet. Each answers with a failure
// status and writes nothing; a subsystem that builds an entry removes its
// placeholder here.
#include "binding/entries.h"

namespace zolpdsvg {

// ---- document prologue

// ---- document and page lifecycle

// ---- primitives and shapes

// ---- text

// ---- user aggregates

// ---- images
int32_t yugbime(DeviceHandle*, ImageRecord*) { return kNotProvided; }
int32_t yugwime(ImageRecord*, int32_t, int32_t, DeviceHandle*, int32_t, int32_t, int32_t, int32_t) { return kNotProvided; }
int32_t yuguime(ImageRecord*) { return kNotProvided; }
int32_t yugsime(ImageRecord*, int32_t, int32_t, int32_t) { return kNotProvided; }

// ---- fonts

}  // namespace zolpdsvg
