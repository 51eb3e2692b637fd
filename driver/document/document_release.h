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
// touched.
void release_document(zolhost::DeviceRecord* device, SvgDCB* dcb);

}  // namespace zolpdsvg
