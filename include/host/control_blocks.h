// The host's graphics control blocks, as the module sees them.
//
// The host graphics system keeps its state in records that hang from
// control-block anchors (records.h: ControlBlockAnchor) under named tokens.
// A token names a slot; the record of slot s is
// anchor->token_tables[s >> 16][s & 0xFFFF]. The default anchor is entry 34
// of the host anchor's control_block_anchors; its parent holds the shared
// graphics options block.
//
// Every record here belongs to the host. The module relies on the offsets
// asserted below; reserved bytes are the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"

namespace zolhost {

// ------------------------------------------------------------- token names
// Names are exact (case matters) and carry no NUL in the look-ups.
inline constexpr char kTokenPlotr[] = "__GCB_PLOTR";        // 11: the graphics control record
inline constexpr char kTokenGraphicsOptions[] = "__GCB_GOPTIONS";  // 14: the shared options block
inline constexpr char kTokenQdrGsublib[] = "__QDR_GSUBLIB";  // 13: output-delivery substitution library
inline constexpr char kTokenGcbGsublib[] = "__GCB_GSUBLIB";  // 13: graphics substitution library

// A clean-up routine registered with vir2g. The host calls it when it
// releases a slot tied to the registration, with the anchor given at
// registration (or null for the default anchor's parent) and the slot; the
// routine returns the anchor it used.
using CleanupRoutine = ControlBlockAnchor* (*)(ControlBlockAnchor* anchor, int32_t slot);

// -------------------------------------------------------- graphics options
//
// The graphics options block: one per parent anchor, shared with other
// drivers, created with its defaults by the first caller that misses it.
// Fields the module gives no meaning of its own are named after their
// offset. The owned buffers are released into the pool xymheap() gives.
constexpr int32_t kGraphicsOptionsSize = 6272;

// Bits of `page_flags`.
constexpr uint8_t kCopyPageDescription = 0x08;  // begin page copies the page description
constexpr uint8_t kResetReadLimit = 0x40;       // a failed catalog read clears the read limit

struct GraphicsOptions {
  int16_t level;                   // 0x000
  uint8_t reserved002[2];
  int16_t list_count;              // 0x004: 8-byte entries of `list`
  uint8_t reserved006[0x090 - 0x006];
  void* buffer_090;                // 0x090: length `length_090`
  void* buffer_098;                // 0x098: length `length_098`
  void* buffer_0a0;                // 0x0A0: length `length_0a0`
  void* buffer_0a8;                // 0x0A8: length `length_0a8`
  uint8_t reserved0b0[0x100 - 0x0B0];
  void* list;                      // 0x100: `list_count` entries of 8 bytes
  uint8_t reserved108[8];
  char device_name[8];             // 0x110: the output device, blank-padded
  uint8_t reserved118[0x246 - 0x118];
  int16_t length_090;              // 0x246
  int16_t length_098;              // 0x248
  int16_t length_0a0;              // 0x24A
  int16_t length_0a8;              // 0x24C
  uint8_t reserved24e[0x2D1 - 0x24E];
  uint8_t page_flags;              // 0x2D1: kCopyPageDescription, kResetReadLimit
  uint8_t reserved2d2[0x966 - 0x2D2];
  int16_t transparency;            // 0x966: with animation on, 1 turns transparency on
  uint8_t reserved968[0x978 - 0x968];
  int16_t length_980;              // 0x978
  uint8_t reserved97a[6];
  void* buffer_980;                // 0x980
  int16_t length_990;              // 0x988
  uint8_t reserved98a[6];
  void* buffer_990;                // 0x990
  int16_t length_9a0;              // 0x998
  uint8_t reserved99a[6];
  void* buffer_9a0;                // 0x9A0
  int16_t length_9b0;              // 0x9A8
  uint8_t reserved9aa[6];
  void* buffer_9b0;                // 0x9B0
  int16_t length_9c0;              // 0x9B8
  uint8_t reserved9ba[6];
  void* buffer_9c0;                // 0x9C0
  uint8_t reserved9c8[0xDE8 - 0x9C8];
  int16_t length_df0;              // 0xDE8
  uint8_t reserveddea[6];
  void* buffer_df0;                // 0xDF0
  uint8_t reserveddf8[0x1620 - 0xDF8];
  ControlBlockAnchor* anchor;      // 0x1620: the anchor the block belongs to
  int32_t read_limit;              // 0x1628
  uint8_t reserved162c[0x1632 - 0x162C];
  uint16_t text_length;            // 0x1632: `text` holds text_length + 1 bytes
  uint8_t reserved1634[4];
  char* text;                      // 0x1638: NUL-terminated
  uint8_t reserved1640[0x1868 - 0x1640];
  ControlBlockAnchor* delivery_anchor;  // 0x1868: holds the output-delivery token "QDR_ODA"
  uint8_t reserved1870[kGraphicsOptionsSize - 0x1870];
};
static_assert(sizeof(GraphicsOptions) == kGraphicsOptionsSize);
static_assert(offsetof(GraphicsOptions, level) == 0x000);
static_assert(offsetof(GraphicsOptions, list_count) == 0x004);
static_assert(offsetof(GraphicsOptions, buffer_090) == 0x090);
static_assert(offsetof(GraphicsOptions, buffer_098) == 0x098);
static_assert(offsetof(GraphicsOptions, buffer_0a0) == 0x0A0);
static_assert(offsetof(GraphicsOptions, buffer_0a8) == 0x0A8);
static_assert(offsetof(GraphicsOptions, list) == 0x100);
static_assert(offsetof(GraphicsOptions, device_name) == 0x110);
static_assert(offsetof(GraphicsOptions, length_090) == 0x246);
static_assert(offsetof(GraphicsOptions, length_098) == 0x248);
static_assert(offsetof(GraphicsOptions, length_0a0) == 0x24A);
static_assert(offsetof(GraphicsOptions, length_0a8) == 0x24C);
static_assert(offsetof(GraphicsOptions, page_flags) == 0x2D1);
static_assert(offsetof(GraphicsOptions, transparency) == 0x966);
static_assert(offsetof(GraphicsOptions, length_980) == 0x978);
static_assert(offsetof(GraphicsOptions, buffer_980) == 0x980);
static_assert(offsetof(GraphicsOptions, length_990) == 0x988);
static_assert(offsetof(GraphicsOptions, buffer_990) == 0x990);
static_assert(offsetof(GraphicsOptions, length_9a0) == 0x998);
static_assert(offsetof(GraphicsOptions, buffer_9a0) == 0x9A0);
static_assert(offsetof(GraphicsOptions, length_9b0) == 0x9A8);
static_assert(offsetof(GraphicsOptions, buffer_9b0) == 0x9B0);
static_assert(offsetof(GraphicsOptions, length_9c0) == 0x9B8);
static_assert(offsetof(GraphicsOptions, buffer_9c0) == 0x9C0);
static_assert(offsetof(GraphicsOptions, length_df0) == 0xDE8);
static_assert(offsetof(GraphicsOptions, buffer_df0) == 0xDF0);
static_assert(offsetof(GraphicsOptions, anchor) == 0x1620);
static_assert(offsetof(GraphicsOptions, read_limit) == 0x1628);
static_assert(offsetof(GraphicsOptions, text_length) == 0x1632);
static_assert(offsetof(GraphicsOptions, text) == 0x1638);
static_assert(offsetof(GraphicsOptions, delivery_anchor) == 0x1868);

// ------------------------------------------------- graphics control record
//
// Found under "__GCB_PLOTR". It caches the shared options block once a
// caller has found or made it; the clean-up of the block clears the cache.
struct GraphicsControlRecord {
  uint8_t reserved0[16];
  void* picture_data;          // 16: passed on by the options reader, never read
  GraphicsOptions* options;    // 24: the cached options block, or null
  uint8_t reserved32[32];
};
static_assert(offsetof(GraphicsControlRecord, picture_data) == 16);
static_assert(offsetof(GraphicsControlRecord, options) == 24);

// --------------------------------------------------------- picture record
//
// The picture being drawn. The module reads it through the substitution
// library record; the page entries, the end of the document and begin image
// use its fields.
struct PictureNameRecord;         // the page name (defined with the page entries)
struct PictureMemberRecord;       // the picture's member name (idem)
struct PictureDescriptionRecord;  // the page description (idem)

// Room the host keeps in the picture record for the link-area record (the
// binding of the link-area data set), defined with the page entries.
constexpr size_t kLinkAreaRoom = 4096;

struct PictureRecord {
  PictureNameRecord* name;                 // 0
  PictureMemberRecord* member;             // 8
  PictureDescriptionRecord* description;   // 16
  void* delivery_object;                   // 24: host object whose method 4748 registers a
                                           //     written file with the output delivery; null: none
  // Reserved for the link-area record; its layout belongs to the page
  // entries. Keep it last so that record can be defined without moving the
  // fields above.
  alignas(8) uint8_t link_area[kLinkAreaRoom];  // 32
};
static_assert(offsetof(PictureRecord, name) == 0);
static_assert(offsetof(PictureRecord, delivery_object) == 24);
static_assert(offsetof(PictureRecord, link_area) == 32);

// ------------------------------------------- substitution library record
//
// Found under "__QDR_GSUBLIB" (which takes precedence) or "__GCB_GSUBLIB".
struct GsublibRecord {
  PictureRecord* picture;       // 0: the picture being drawn
  uint8_t reserved8[40];
  GraphicsOptions* options;     // 48: the picture's options block (the shared one when linked)
  uint8_t reserved56[40];
};
static_assert(offsetof(GsublibRecord, picture) == 0);
static_assert(offsetof(GsublibRecord, options) == 48);

}  // namespace zolhost
