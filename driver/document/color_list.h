// The colour list of an open document.
//
// The host names every colour it draws with by a handle the driver gives
// out: the id under which the driver control block's resource list
// (`color_resources`) holds the colour's `ColorRecord`. Each record also sits
// in one of two chains of the block's head, newest first: the shared chain
// (`colors`), whose colours a later load of the same requested values
// reuses (they carry a use count), and the private chain
// (`unshared_colors`), whose colours are never reused (use count 0).
//
// The opening makes the list with two permanent colours (use count -1):
// the default background, white, handle 0, and the default foreground,
// black, handle 1; the shared chain always ends with the foreground, then
// the background.
//
// What callers may rely on:
// - Every colour's value text is "#", six upper-case hexadecimal digits
//   (two per component, zero padded, from the high byte of each 16-bit
//   value) and ";", also on a monochrome device.
// - A handle is never given out twice in one document: a released handle
//   stays unknown to every entry (query, modify, release) for the rest of
//   the document, even when it was the newest one.
// - A handle finds its record (query, modify, release, the current colour,
//   an image's palette) in the same time however many colours the document
//   holds: `color_resources` keeps an index by id (binding/resource_list.h).
// - Every record is owned by `color_resources`; `ReleaseColorList` (or
//   `yugprsfree` of the list) releases them all, whatever state the list is
//   in.
// - Once the shared chain holds 32 colours, an index by requested values
//   stands beside it (color_list.cpp): a load finds the colour the chain
//   search would find (the one nearest the head) in constant time. When
//   the pool refuses the index, it is given up for the document and the
//   chain is searched as it stands.
// The device entries (load, query, release, modify, list, free the list)
// are declared in binding/entries.h.
#pragma once

#include <cstdint>

#include "host/colors.h"
#include "writer/color_record.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Kinds of colour record.
constexpr char kColorForeground[8] = {'F', 'O', 'R', 'E', 'G', 'R', 'N', 'D'};
constexpr char kColorBackground[8] = {'B', 'A', 'C', 'K', 'G', 'R', 'N', 'D'};
constexpr char kColorRgb[8] = {'R', 'G', 'B', '_', 'C', 'L', 'R', ' '};
constexpr char kColorMonotone[8] = {'M', 'O', 'N', 'O', 'T', 'O', 'N', 'E'};
// A released colour whose handle is still held back (see above); in no chain.
constexpr char kColorReleased[8] = {'R', 'E', 'L', 'E', 'A', 'S', 'E', 'D'};

// Makes the two default colours of a new block whose `color_resources`
// exists: fills `colors` (foreground, then background), `unshared_colors`
// (null), `foreground` and `background`. `color_device` 0 is a monochrome
// device. 0, or out of memory / the list's failure (logged); on a failure
// the chains and handles are left empty and every record made is either
// released or owned by the list.
int32_t InitializeColorList(zolhost::TaskEnvironment* env, SvgDCB* dcb, int16_t color_device);

// Fills a caller's record for one element of a load and registers it in
// `resources`: kind, requested and actual values (a monochrome device shows
// white as white and everything else as black), value text, tags, value
// length and the element's `changed` flag; writes the new handle into the
// element. Links nothing, sets no use count. 0, or the registration's
// failure (the element's `changed` is then 0 and the record not owned).
int32_t LoadColors(ColorRecord* record, zolhost::ColorItem* item, int16_t color_device, ResourceList* resources);

// Releases the colour list of a block: every record and the resource list;
// clears `color_resources`, `colors` and `unshared_colors`. Safe on a block
// without a list and when called again.
void ReleaseColorList(SvgDCB* dcb);

}  // namespace zolpdsvg
