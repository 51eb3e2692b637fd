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
// (the reader goes to `link_handle`), then "PLOTR" (8 characters), "SHAPE"
// (4), "LENGTH" (number), "LINK" (1024 characters), "NXY" (number) and X1,
// Y1, ... X100, Y100 (numbers) with `xvfind` and `xvgetd`, and `xvgete`.
// 0; or the failure of `xvgeti`, with nothing bound and `link_handle`
// unchanged (the next pass binds again).
int32_t initialize_read(SvgWriter* W, zolhost::LinkAreaRecord* record);

// Called once per observation of a pass, its values in the record.
using LinkAreaVisitor = void (*)(SvgWriter* W, zolhost::LinkAreaRecord* record);

// One pass over the record's data set: the first pass of the document
// re-opens the data set and binds it, later ones start a new pass. Each
// observation read is moved into the record and handed to `visit`; the pass
// ends at the first read that delivers none. With `report`, a failure to
// start the pass (re-open, binding, new pass) is returned at once and
// nothing is read; without it the pass reads as far as the data set lets it
// and the result is 0. A data set that cannot be bound is never read.
int32_t link_area_pass(SvgWriter* W, zolhost::LinkAreaRecord* record, LinkAreaVisitor visit, bool report);

// The area list of the picture's output data area, reached through the
// "QDR_ODA" token of the options' delivery anchor; null when there is none.
zolhost::HotspotAreaList* output_data_areas(zolhost::GsublibRecord* gsublib);

}  // namespace zolpdsvg
