// The host's records that name and describe the picture being drawn, as the
// module sees them.
//
// The picture record (control_blocks.h: PictureRecord) points to three of
// them; each pointer may be null. When a page begins the module takes the
// page's name from the name record when it holds one, else from the member
// record, and the page's description from the description record when the
// substitution library's options allow it (kCopyPageDescription). Without
// a description record the description of the page before stays the
// page's: a host hands a page without a description an empty record
// (length 0), as the substitute host's svgplay does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control_blocks.h"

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

// --------------------------------------------------------- output delivery
//
// The picture record's delivery object is a host object called by method
// number (methods.h). Method 4748 registers a file that goes with the
// picture's output: it is called with a = the number of attributes and
// b = the address of that many `DeliveryAttribute`s, and answers 0 when the
// file is registered.
constexpr int32_t kDeliverFileMethod = 4748;

// One attribute of a registration (24 bytes). A number attribute holds its
// value in `value`; a text attribute holds its length in the low 16 bits of
// `value` and its characters (not terminated) at `text`. Bytes 4 and 12 are
// never read.
struct DeliveryAttribute {
  uint16_t code;        // 0: kDelivery...
  uint16_t type;        // 2: kDeliveryNumber or kDeliveryText
  uint32_t unset4;      // 4
  int32_t value;        // 8
  uint32_t unset12;     // 12
  const char* text;     // 16
};
static_assert(sizeof(DeliveryAttribute) == 24);
static_assert(offsetof(DeliveryAttribute, type) == 2);
static_assert(offsetof(DeliveryAttribute, value) == 8);
static_assert(offsetof(DeliveryAttribute, text) == 16);

constexpr uint16_t kDeliveryNumber = 3;
constexpr uint16_t kDeliveryText = 20;
constexpr uint16_t kDeliveryKind = 164;          // number: 1, a file beside the output
constexpr uint16_t kDeliveryPath = 527;          // text: the file's physical path
constexpr uint16_t kDeliveryContentType = 4759;  // text: the file's media type

}  // namespace zolhost
