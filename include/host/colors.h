// The host's colour records, as the module sees them.
//
// The host names every colour it draws with by a handle that the driver
// gives out. It asks for handles with an array of `ColorItem`s (load), hands
// them back the same way (release, modify), asks what the device shows for
// one handle (query: three 16-bit values), and can ask for the requested
// values of every shared colour as an array of `RgbValue`s that the driver
// allocates and later frees again.
//
// Device entries (module.h): yugdlcl (load), yugdqcl (query), yugdrcl
// (release), yugdmcl (modify), yugdlrg (list shared colours), yugdfrg (free
// that list).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

// Values of `ColorItem::list`: 1 keeps the colour private (never reused by a
// later load); any other value puts it in the shared list.
constexpr uint8_t kColorShared = 0;
constexpr uint8_t kColorPrivate = 1;

// Values the driver writes into `ColorItem::changed`.
constexpr uint8_t kColorAsRequested = 0;  // load: shown as asked; modify: modified
constexpr uint8_t kColorShownOtherwise = 1;  // load: the device shows another colour
constexpr uint8_t kColorUnknownHandle = 2;   // modify: the list holds no such handle

// One element of the host's colour arrays; the host owns the array.
struct ColorItem {
  int64_t handle;   // 0: written by load; read by release and modify
  uint16_t red;     // 8
  uint16_t green;   // 10
  uint16_t blue;    // 12
  uint8_t list;     // 14: kColorPrivate or shared; read by load only
  uint8_t changed;  // 15: written by the driver (values above)
};
static_assert(sizeof(ColorItem) == 16);
static_assert(offsetof(ColorItem, handle) == 0);
static_assert(offsetof(ColorItem, red) == 8);
static_assert(offsetof(ColorItem, green) == 10);
static_assert(offsetof(ColorItem, blue) == 12);
static_assert(offsetof(ColorItem, list) == 14);
static_assert(offsetof(ColorItem, changed) == 15);

// One entry of the list of shared colours (yugdlrg): the requested values.
// The query (yugdqcl) answers the same three values into the host's room.
struct RgbValue {
  uint16_t red;    // 0
  uint16_t green;  // 2
  uint16_t blue;   // 4
};
static_assert(sizeof(RgbValue) == 6);
static_assert(offsetof(RgbValue, green) == 2);
static_assert(offsetof(RgbValue, blue) == 4);

}  // namespace zolhost
