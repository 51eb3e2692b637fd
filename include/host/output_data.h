// The host's output data area of a picture, as the module sees it at the end
// of a document: the list of hot-spot areas (a link and tooltip texts over a
// drawn area) that the host attached to the picture.
//
// The list is reached from the token "QDR_ODA" on the anchor that the
// picture's options block holds (control_blocks.h:
// GraphicsOptions::delivery_anchor): `xytngp` gives the token's object; the
// request kRequestOutputData to that object gives a second object, and the
// request kRequestAreaList to that one gives the list holder. A null answer
// at any step means the picture has no such list.
//
// A request goes to a host object through its class: the object's first
// word is its class record, whose first word is a table of routines (the
// first is the request routine) followed by the class word. The routine is
// called with (object, class word, 2, 1, &request) and puts its answer in
// the request's result word.
//
// Every record here belongs to the host; the module only reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link_areas.h"

namespace zolhost {

inline constexpr char kTokenOutputData[] = "QDR_ODA";  // 7 characters
constexpr int32_t kRequestOutputData = 0x02FD000C;      // token object -> output data object
constexpr int32_t kRequestAreaList = 0x03050007;        // output data object -> area list holder

// One request and its answer.
struct HostRequest {
  int32_t code;      // 0
  int32_t reserved4;
  int64_t result;    // 8: an object's address, or 0
};
static_assert(offsetof(HostRequest, result) == 8);

using HostRequestRoutine = int32_t (*)(void* object, int64_t class_word, int32_t two, int32_t one,
                                       HostRequest* request);

struct HostClassRecord {
  const HostRequestRoutine* routines;  // 0: [0] the request routine
  int64_t class_word;                  // 8
};
static_assert(offsetof(HostClassRecord, class_word) == 8);

// The head of every host object that takes requests.
struct HostObject {
  const HostClassRecord* class_record;  // 0
};

// One hot-spot area. Its `point_count` points follow the node inline.
struct HotspotArea {
  HotspotArea* next;      // 0: null ends the list
  int32_t text_length;    // 8: bytes of `text`
  const char* text;       // 16: HREF=, ALT=, TITLE=, TARGET= parts, in the host's encoding
  char shape[4];          // 24: "RECT" (two corners) or another shape (a polygon)
  int32_t point_count;    // 28
  // LinkAreaPoint points[point_count] follow at 32.
  const LinkAreaPoint* points() const { return reinterpret_cast<const LinkAreaPoint*>(this + 1); }
};
static_assert(offsetof(HotspotArea, text_length) == 8);
static_assert(offsetof(HotspotArea, text) == 16);
static_assert(offsetof(HotspotArea, shape) == 24);
static_assert(offsetof(HotspotArea, point_count) == 28);
static_assert(sizeof(HotspotArea) == 32);

// What kRequestAreaList answers: the holder of the area list.
struct HotspotAreaList {
  HotspotArea* first;  // 0: null when the list is empty
};

}  // namespace zolhost
