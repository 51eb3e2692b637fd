// The device entry vector and the user-aggregate vector, one slot a line,
// in the host's order: the routine, the slot, the file (under driver/) that
// implements it and what it does. Every slot is served: three by host
// routines reached through the service vector, the others by the module's
// own entries.
#include "binding/entries.h"
#include "binding/host_calls.h"

namespace zolpdsvg {

using namespace zolhost;

const DeviceEntryVector kDeviceEntryVector = {
    yuggeom,   //  0 document/attributes.cpp         geometry
    yugorgn,   //  1 document/page_entries.cpp       origin
    yugeras,   //  2 document/page_entries.cpp       begin page
    yugflsh,   //  3 document/page_entries.cpp       end page
    yugfesl,   //  4 document/document_end.cpp       end of document
    yuginfo,   //  5 document/attributes.cpp         device information
    yugstat,   //  6 document/attributes.cpp         device status
    yugback,   //  7 document/attributes.cpp         background
    yugsclr,   //  8 document/attributes.cpp         colour
    yugmode,   //  9 document/attributes.cpp         mode
    yugstyl,   // 10 document/attributes.cpp         line style
    yugclip,   // 11 document/attributes.cpp         clip
    yugfont,   // 12 document/attributes.cpp         font
    yugqfat,   // 13 document/attributes.cpp         font attributes
    yugdot,    // 14 draw/path_entries.cpp           dot
    yugmove,   // 15 draw/path_entries.cpp           move
    yugdraw,   // 16 draw/path_entries.cpp           draw
    yugline,   // 17 draw/path_entries.cpp           line
    yugrect,   // 18 draw/path_entries.cpp           rectangle
    yugarc,    // 19 draw/path_entries.cpp           arc
    yugpie,    // 20 draw/path_entries.cpp           pie
    yugtext,   // 21 text/text_entry.cpp             text
    yugpblt,   // 22 document/attributes.cpp         pixel block transfer
    yugdagg,   // 23 document/aggregate_drawing.cpp  aggregate
    yugudwag,  // 24 draw/user_aggregates.cpp        rewrite and draw aggregate
    yugudbag,  // 25 draw/user_aggregates.cpp        build aggregate
    yugudmag,  // 26 draw/user_aggregates.cpp        make aggregate
    yugudjag,  // 27 draw/user_aggregates.cpp        join aggregates
    yugbime,   // 28 images/image_definition.cpp     begin image
    &HostCall<kService_yugrebi.group, kService_yugrebi.slot, yugrebi_fn>::call,  // 29 host routine
    &HostCall<kService_yugscmp.group, kService_yugscmp.slot, yugscmp_fn>::call,  // 30 host routine
    yugwime,   // 31 images/image_drawing.cpp        draw image
    &HostCall<kService_yugrdim.group, kService_yugrdim.slot, yugrdim_fn>::call,  // 32 host routine
    yuggpre,   // 33 document/opening.cpp            open document
    yugdqch,   // 34 fonts/font_queries.cpp          character query
    yugdgtf,   // 35 fonts/font_requests.cpp         get text font
    yugdgft,   // 36 fonts/font_table.cpp            get font table
    yugdlrg,   // 37 document/color_list.cpp         list shared colours
    yugdfrg,   // 38 document/color_list.cpp         free colour array
    yugdmcl,   // 39 document/color_list.cpp         modify colours
    yugdqcl,   // 40 document/color_list.cpp         query colour
    yugdlcl,   // 41 document/color_list.cpp         load colours
    yugdfrf,   // 42 fonts/font_records.cpp          free font record
    yugdfft,   // 43 fonts/font_table.cpp            free font table
    yugdrcl,   // 44 document/color_list.cpp         release colours
    yugdqft,   // 45 fonts/font_queries.cpp          font query
    yugdtxs,   // 46 fonts/font_queries.cpp          text extent
    yugudsim,  // 47 draw/user_aggregates.cpp        no-op
    yugqtbp,   // 48 fonts/font_queries.cpp          text box
    yuguime,   // 49 images/image_definition.cpp     release image
    yugsime,   // 50 images/image_definition.cpp     image size
};

const UserAggregateVector kUserAggregateVector = {
    yuguapnt,  //  0 draw/user_aggregates.cpp        add point
    yugualin,  //  1 draw/user_aggregates.cpp        add line
    yuguabox,  //  2 draw/user_aggregates.cpp        add box
    yuguaarc,  //  3 draw/user_aggregates.cpp        add arc
    yuguenda,  //  4 draw/user_aggregates.cpp        end sub-aggregate
    yugufagg,  //  5 draw/user_aggregates.cpp        free aggregate
    yugugbox,  //  6 draw/user_aggregates.cpp        bounding box
};

}  // namespace zolpdsvg
