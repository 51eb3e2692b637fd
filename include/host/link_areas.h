// The host's link-area records, as the module sees them.
//
// The hot-spot areas of the pages (a link and tooltip texts over a drawn
// area) reach the module through a data set that the host attaches to the
// picture being drawn: one observation per area, with the variables
//   "PLOTR"   8 bytes        the name of the picture (page) the area is on
//   "SHAPE"   4 bytes        "RECT" a rectangle (first two points), else a polygon
//   "LENGTH"  number         the length of the attribute text in bytes
//   "LINK"    1024 bytes     the attribute text: HREF=, ALT=, TITLE=, TARGET=
//   "NXY"     number         the number of points
//   "X1".."X100", "Y1".."Y100"  numbers: the points, device pixels
// Character values are blank-padded to their width and never terminated.
//
// The module binds these variables to the buffers of the `LinkAreaRecord`
// that the host keeps inside its picture record (control_blocks.h:
// PictureRecord::link_area) and then reads one observation at a time; every
// value move fills the buffers with the next observation's values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control_blocks.h"

namespace zolhost {

constexpr int kLinkAreaPoints = 100;      // X1..X100, Y1..Y100
constexpr size_t kLinkPageNameRoom = 8;   // "PLOTR"
constexpr size_t kLinkShapeRoom = 4;      // "SHAPE"
constexpr size_t kLinkTextRoom = 1024;    // "LINK"

// The key a page's areas are found by: the page's name (its picture's
// name, else its member name) cut to its first kLinkPageNameRoom bytes
// (page_key_length), or kUnnamedPageKey for a page of neither; an area is
// the page's when its "PLOTR" begins with the key.
inline constexpr char kUnnamedPageKey[] = "PLOTR";

// The bytes of a page name of `length` bytes at `name` that a page's key
// and an area's "PLOTR" keep: all of them up to kLinkPageNameRoom, else
// the first kLinkPageNameRoom, less the start of a UTF-8 character that
// the cut would split (which goes whole). The page's side and the area's
// cut alike, so that an area named by the page's whole name, or by any
// name of whole characters the page's key begins with, is the page's.
constexpr size_t page_key_length(const char* name, size_t length) {
  if (length <= kLinkPageNameRoom) return length;
  const auto byte = [name](size_t at) { return static_cast<unsigned char>(name[at]); };
  size_t lead = kLinkPageNameRoom;  // where the character at the cut begins
  while (lead > 0 && kLinkPageNameRoom - lead < 3 && (byte(lead) & 0xC0) == 0x80) --lead;
  if (lead == kLinkPageNameRoom) return lead;  // a character begins at the cut
  const size_t size = byte(lead) >= 0xF0 ? 4 : byte(lead) >= 0xE0 ? 3 : byte(lead) >= 0xC0 ? 2 : 1;
  return lead + size > kLinkPageNameRoom ? lead : kLinkPageNameRoom;
}

struct LinkAreaPoint {
  double x, y;
};

// The buffers one observation of the link-area data set is moved into.
struct LinkAreaRecord {
  double nxy;                              // 0: "NXY"
  LinkAreaPoint points[kLinkAreaPoints];   // 8: pair i+1 holds "X<i+1>", "Y<i+1>"
  double length;                           // 1608: "LENGTH"
  char* link;                              // 1616: the host's room of 1024 bytes for "LINK"
  char shape[kLinkShapeRoom];              // 1624: "SHAPE"
  void* data_set;                          // 1632: the host's data set, or null: none
  char* name;                              // 1640: the host's room of 8 bytes for "PLOTR"
};
static_assert(offsetof(LinkAreaRecord, points) == 8);
static_assert(offsetof(LinkAreaRecord, length) == 1608);
static_assert(offsetof(LinkAreaRecord, link) == 1616);
static_assert(offsetof(LinkAreaRecord, shape) == 1624);
static_assert(offsetof(LinkAreaRecord, data_set) == 1632);
static_assert(offsetof(LinkAreaRecord, name) == 1640);
static_assert(sizeof(LinkAreaRecord) <= kLinkAreaRoom, "the picture record keeps room for it");

// The record inside a picture record.
inline LinkAreaRecord* link_area_record(PictureRecord* picture) {
  return reinterpret_cast<LinkAreaRecord*>(picture->link_area);
}

}  // namespace zolhost
