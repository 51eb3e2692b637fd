// The device entry vector and the user-aggregate vector, one slot a line,
// in the host's order, with the subsystem that serves each slot.
#include "binding/entries.h"
#include "binding/host_calls.h"

namespace zolpdsvg {

const DeviceEntryVector kDeviceEntryVector = {
    yuggeom,   //  0 lifecycle: geometry
    yugorgn,   //  1 lifecycle: origin
    yugeras,   //  2 lifecycle: begin page
    yugflsh,   //  3 lifecycle: end page
    yugfesl,   //  4 lifecycle: end of document
    yuginfo,   //  5 lifecycle: device information
    yugstat,   //  6 lifecycle: device status
    yugback,   //  7 lifecycle: background
    yugsclr,   //  8 lifecycle: colour
    yugmode,   //  9 lifecycle: mode
    yugstyl,   // 10 lifecycle: line style
    yugclip,   // 11 lifecycle: clip
    yugfont,   // 12 lifecycle: font
    yugqfat,   // 13 lifecycle: font attributes
    yugdot,    // 14 primitives: dot
    yugmove,   // 15 primitives: move
    yugdraw,   // 16 primitives: draw
    yugline,   // 17 primitives: line
    yugrect,   // 18 primitives: rectangle
    yugarc,    // 19 primitives: arc
    yugpie,    // 20 primitives: pie
    yugtext,   // 21 text
    yugpblt,   // 22 lifecycle: pixel block transfer
    yugdagg,   // 23 lifecycle: aggregate
    yugudwag,  // 24 printing support: rewrite and draw aggregate
    yugudbag,  // 25 printing support: build aggregate
    yugudmag,  // 26 printing support: make aggregate
    yugudjag,  // 27 printing support: join aggregates
    yugbime,   // 28 images (images/image_definition.cpp): begin image
    &HostCall<kService_yugrebi.group, kService_yugrebi.slot, yugrebi_fn>::call,  // 29 host routine
    &HostCall<kService_yugscmp.group, kService_yugscmp.slot, yugscmp_fn>::call,  // 30 host routine
    yugwime,   // 31 images (images/image_drawing.cpp): draw image
    &HostCall<kService_yugrdim.group, kService_yugrdim.slot, yugrdim_fn>::call,  // 32 host routine
    yuggpre,   // 33 prologue: open document
    yugdqch,   // 34 fonts: character query
    yugdgtf,   // 35 fonts: get text font
    yugdgft,   // 36 fonts: get font table
    yugdlrg,   // 37 prologue: list shared colours
    yugdfrg,   // 38 prologue: free colour array
    yugdmcl,   // 39 prologue: modify colours
    yugdqcl,   // 40 prologue: query colour
    yugdlcl,   // 41 prologue: load colours
    yugdfrf,   // 42 fonts: free font record
    yugdfft,   // 43 fonts: free font table
    yugdrcl,   // 44 prologue: release colours
    yugdqft,   // 45 fonts: font query
    yugdtxs,   // 46 fonts: text extent
    yugudsim,  // 47 printing support: no-op
    yugqtbp,   // 48 fonts: text box
    yuguime,   // 49 images (images/image_definition.cpp): release image
    yugsime,   // 50 images (images/image_definition.cpp): image size
};

const UserAggregateVector kUserAggregateVector = {
    yuguapnt,  // 0 add point
    yugualin,  // 1 add line
    yuguabox,  // 2 add box
    yuguaarc,  // 3 add arc
    yuguenda,  // 4 end sub-aggregate
    yugufagg,  // 5 free aggregate
    yugugbox,  // 6 bounding box
};

}  // namespace zolpdsvg
