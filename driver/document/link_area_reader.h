// The reader of the link-area data set and of the output data area: where
// the hot-spot areas of a page come from.
//
// The link-area data set (include/host/link_areas.h, data_sets.h) is bound
// once per document to the buffers of the picture's `LinkAreaRecord`
// (`initialize_read`); every later pass restarts it and every observation
// read is moved into those buffers. The output data area
// (include/host/output_data.h) is a list of areas the host keeps for the
// picture; the end of the document uses it in place of the data set when
// the picture has one.
//
// Values from the host are held to their fields before use: a text length
// to 0..1024 (the "LINK" room), a point count to 0..100; a page name is
// compared over at most the 8 characters of "PLOTR". An output data area's
// text has no bound of its own: svg_tooltips reads it no further than its
// rooms (keywords in the first 2048 bytes, an address up to 2048 bytes of
// its own; interactive/hot_spots.h).
#pragma once

#include <cstdint>

#include "host/link_areas.h"
#include "host/output_data.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Binds the record's data set: `xvallvr` into `link_vars`, `xvsele`, `xvgeti`
// (the reader), then "PLOTR" (8 characters), "SHAPE" (4), "LENGTH"
// (number), "LINK" (1024 characters), "NXY" (number) and X1, Y1, ... X100,
// Y100 (numbers) with `xvfind` and `xvgetd`, and `xvgete`; the reader goes
// to `link_handle` once all of it is bound. 0; or the first failure of any
// of these routines (a reader left unmade too), with `link_handle`
// unchanged: what a failed binding would read is not the data set's, and
// the failure is the document's (a page's hot spots are lost to it).
int32_t initialize_read(SvgWriter* W, zolhost::LinkAreaRecord* record);

// Called once per observation of a pass, its values in the record.
using LinkAreaVisitor = void (*)(SvgWriter* W, zolhost::LinkAreaRecord* record);

// One pass over the record's data set: the first pass of the document
// re-opens the data set and binds it, later ones start a new pass. Each
// observation read is moved into the record and handed to `visit`; the pass
// ends at the first read that delivers none. Returns 0 for a whole pass;
// else the first failure (the re-open, the binding, the new pass, a read
// the host's check answers with a failure, a move of values), at once:
// every area of a page comes from the pass, so one it cut short loses
// some, and its caller keeps the failure as the document's.
int32_t link_area_pass(SvgWriter* W, zolhost::LinkAreaRecord* record, LinkAreaVisitor visit);

// The area list of the picture's output data area, reached through the
// "QDR_ODA" token of the options' delivery anchor; null when there is none.
zolhost::HotspotAreaList* output_data_areas(zolhost::GsublibRecord* gsublib);

}  // namespace zolpdsvg
