// The device entry vector and the user-aggregate vector, one slot a line,
// in the host's order: the routine, the slot, the file (under driver/) that
// implements it and what it does. Every slot is served: three by host
// routines reached through the service vector, the others by the module's
// own entries, every one behind the door as Refusing<entry>
// (document/entry_door.h: a call from a thread the device's host does not
// serve, or for a document that host no longer serves, is refused by name,
// and a host refusal met inside an entry is answered by name) but the
// device information and the device status, which answer an address in
// the device record and change nothing.
#include "binding/entries.h"
#include "binding/host_calls.h"

namespace zolpdsvg {

using namespace zolhost;

const DeviceEntryVector kDeviceEntryVector = {
    Refusing<&yuggeom>::call,   //  0 document/attributes.cpp         geometry
    Refusing<&yugorgn>::call,   //  1 document/page_entries.cpp       origin
    Refusing<&yugeras>::call,   //  2 document/page_entries.cpp       begin page
    Refusing<&yugflsh>::call,   //  3 document/page_entries.cpp       end page
    Refusing<&yugfesl>::call,   //  4 document/document_end.cpp       end of document
    yuginfo,                    //  5 document/attributes.cpp         device information (no door)
    yugstat,                    //  6 document/attributes.cpp         device status (no door)
    Refusing<&yugback>::call,   //  7 document/attributes.cpp         background
    Refusing<&yugsclr>::call,   //  8 document/attributes.cpp         colour
    Refusing<&yugmode>::call,   //  9 document/attributes.cpp         mode
    Refusing<&yugstyl>::call,   // 10 document/attributes.cpp         line style
    Refusing<&yugclip>::call,   // 11 document/attributes.cpp         clip
    Refusing<&yugfont>::call,   // 12 document/attributes.cpp         font
    Refusing<&yugqfat>::call,   // 13 document/attributes.cpp         font attributes
    Refusing<&yugdot>::call,    // 14 draw/path_entries.cpp           dot
    Refusing<&yugmove>::call,   // 15 draw/path_entries.cpp           move
    Refusing<&yugdraw>::call,   // 16 draw/path_entries.cpp           draw
    Refusing<&yugline>::call,   // 17 draw/path_entries.cpp           line
    Refusing<&yugrect>::call,   // 18 draw/path_entries.cpp           rectangle
    Refusing<&yugarc>::call,    // 19 draw/path_entries.cpp           arc
    Refusing<&yugpie>::call,    // 20 draw/path_entries.cpp           pie
    Refusing<&yugtext>::call,   // 21 text/text_entry.cpp             text
    Refusing<&yugpblt>::call,   // 22 document/attributes.cpp         pixel block transfer
    Refusing<&yugdagg>::call,   // 23 draw/aggregate_drawing.cpp      aggregate
    Refusing<&yugudwag>::call,  // 24 draw/user_aggregates.cpp        rewrite and draw aggregate
    Refusing<&yugudbag>::call,  // 25 draw/user_aggregates.cpp        build aggregate
    Refusing<&yugudmag>::call,  // 26 draw/user_aggregates.cpp        make aggregate
    Refusing<&yugudjag>::call,  // 27 draw/user_aggregates.cpp        join aggregates
    Refusing<&yugbime>::call,   // 28 images/image_definition.cpp     begin image
    &HostCall<kService_yugrebi.group, kService_yugrebi.slot, yugrebi_fn>::call,  // 29 host routine
    &HostCall<kService_yugscmp.group, kService_yugscmp.slot, yugscmp_fn>::call,  // 30 host routine
    Refusing<&yugwime>::call,   // 31 images/image_drawing.cpp        draw image
    &HostCall<kService_yugrdim.group, kService_yugrdim.slot, yugrdim_fn>::call,  // 32 host routine
    Refusing<&yuggpre>::call,   // 33 document/opening.cpp            open document
    Refusing<&yugdqch>::call,   // 34 fonts/font_queries.cpp          character query
    Refusing<&yugdgtf>::call,   // 35 fonts/font_requests.cpp         get text font
    Refusing<&yugdgft>::call,   // 36 fonts/font_table.cpp            get font table
    Refusing<&yugdlrg>::call,   // 37 document/color_list.cpp         list shared colours
    Refusing<&yugdfrg>::call,   // 38 document/color_list.cpp         free colour array
    Refusing<&yugdmcl>::call,   // 39 document/color_list.cpp         modify colours
    Refusing<&yugdqcl>::call,   // 40 document/color_list.cpp         query colour
    Refusing<&yugdlcl>::call,   // 41 document/color_list.cpp         load colours
    Refusing<&yugdfrf>::call,   // 42 fonts/font_records.cpp          free font record
    Refusing<&yugdfft>::call,   // 43 fonts/font_table.cpp            free font table
    Refusing<&yugdrcl>::call,   // 44 document/color_list.cpp         release colours
    Refusing<&yugdqft>::call,   // 45 fonts/font_queries.cpp          font query
    Refusing<&yugdtxs>::call,   // 46 fonts/font_queries.cpp          text extent
    Refusing<&yugudsim>::call,  // 47 draw/user_aggregates.cpp        no-op
    Refusing<&yugqtbp>::call,   // 48 fonts/font_queries.cpp          text box
    Refusing<&yuguime>::call,   // 49 images/image_definition.cpp     release image
    Refusing<&yugsime>::call,   // 50 images/image_definition.cpp     image size
};

const UserAggregateVector kUserAggregateVector = {
    Refusing<&yuguapnt>::call,  //  0 draw/user_aggregates.cpp        add point
    Refusing<&yugualin>::call,  //  1 draw/user_aggregates.cpp        add line
    Refusing<&yuguabox>::call,  //  2 draw/user_aggregates.cpp        add box
    Refusing<&yuguaarc>::call,  //  3 draw/user_aggregates.cpp        add arc
    Refusing<&yuguenda>::call,  //  4 draw/user_aggregates.cpp        end sub-aggregate
    Refusing<&yugufagg>::call,  //  5 draw/user_aggregates.cpp        free aggregate
    Refusing<&yugugbox>::call,  //  6 draw/user_aggregates.cpp        bounding box
};

}  // namespace zolpdsvg
