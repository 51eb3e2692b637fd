// The host's records that name and describe the picture being drawn, as the
// module sees them.
//
// The picture record (control_blocks.h: PictureRecord) points to three of
// them; each pointer may be null. When a page begins the module takes the
// page's name from the name record when it holds one, else from the member
// record, and the page's description from the description record when the
// substitution library's options allow it (kCopyPageDescription).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/control_blocks.h"

namespace zolhost {

constexpr size_t kPictureNameRoom = 256;
constexpr size_t kPictureDescriptionRoom = 2048;

// The picture's name: `has_name` is non-zero when the record holds one.
struct PictureNameRecord {
  int64_t has_name;              // 0
  int16_t length;                // 8
  char text[kPictureNameRoom];   // 10: `length` characters, not terminated
};
static_assert(offsetof(PictureNameRecord, length) == 8);
static_assert(offsetof(PictureNameRecord, text) == 10);

// The picture's member name: 8 characters, blank-padded.
struct PictureMemberRecord {
  char member[8];  // 0
};
static_assert(sizeof(PictureMemberRecord) == 8);

// The picture's description.
struct PictureDescriptionRecord {
  int16_t length;                       // 0
  char text[kPictureDescriptionRoom];   // 2: `length` characters, not terminated
};
static_assert(offsetof(PictureDescriptionRecord, text) == 2);

}  // namespace zolhost
