// Releasing a document: every record the driver control block owns, then
// the block itself.
#pragma once

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Releases everything `dcb` owns and detaches it from the device record:
// an output still open is closed without delivery (count 0); the deflate
// stream, the document buffer, `polygon_points`, the scratch buffer
// (`text_buffer`), the colour list, the font chain (every record with its
// names, its glyph cache and the outline copies attached to its nodes), the
// font engine with the device's font transcoder, and the block. Clears the
// device record's block pointer, its font transcoder and the current font
// of its status. Safe on a block the opening left partly made (null fields
// are skipped; a null block does nothing). The end of the document
// delivers its output first (`yugpwrt`, `yugpcls(iocb, count)`) and clears
// `iocb`. Records the host holds (link-area data set, images) are not
// touched. The document's tie to the host (below) goes with it.
void release_document(zolhost::DeviceRecord* device, SvgDCB* dcb);

// A document is tied to the host from its opening to its release: a
// control-block slot whose record is its device record, under the clean-up
// registration of `svgdocln` (binding/graphics_blocks.h: tie_record). A
// device, task or host that goes while its document is open has the host
// release that slot, which calls `svgdocln`: the document is ended as a
// failed end is (its output closed without delivery, its temporary file
// removed, no destination touched) and every record it holds released.
// An opening whose tie the host refuses goes on untied.
bool tie_document(zolhost::DeviceRecord* device, SvgDCB* dcb);
// The clean-up routine: ends the document of the device record in the
// slot, when it is the document tied there, and empties the slot. Returns
// the anchor.
zolhost::ControlBlockAnchor* svgdocln(zolhost::ControlBlockAnchor* anchor, int32_t slot);

}  // namespace zolpdsvg
