// The driver's own statuses. The host's statuses, which the driver passes
// on or gives itself, are include/host/status.h; these are the ones the host
// has no name for. Both share the plain failure value (the high bit alone);
// which call answered tells them apart.
#pragma once

#include <cstdint>

#include "host/status.h"

namespace zolpdsvg {

// An entry called for a device without an open document (no driver control
// block, or one already ended), or a font entry without the document's
// default font record.
constexpr int32_t kNoDocument = zolhost::code(0x80000000);
// The end of a compressed document when the compressor fails for another
// reason than memory (memory: the host's out-of-memory status).
constexpr int32_t kCompressorFailed = zolhost::code(0x80000806);
// A glyph outline that is not valid (the outline flattener's answer).
constexpr int32_t kOutlineNotValid = zolhost::code(0x80000000);
// Draw-image placed nothing (no defined image, or an empty part to show).
constexpr int32_t kImageNotDrawn = zolhost::code(0x8000080D);
// The document's image or clip numbers are used up.
constexpr int32_t kImageNumbersUsedUp = zolhost::code(0x8000080E);

}  // namespace zolpdsvg
