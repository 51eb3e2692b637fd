// The document and page lifecycle: what the page, attribute, aggregate and
// end-of-document entries share.
//
// Every entry finds the document through the device record's pointer to
// the driver control block. Without a block (no document open, or one
// already ended) the entries that return a status answer kNoDocument and
// change nothing; those that return nothing do nothing. Once the block
// holds a failure status (`error`), the entries that draw or set drawing
// attributes return it unchanged and do nothing, the page entries do
// nothing, and the end of the document still ends, closes and releases.
#pragma once

#include <climits>
#include <cstdint>

#include "binding/globals.h"
#include "binding/text_helpers.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The hot spots of the page that ends (the open page group): with
// `tooltips` 1, the page description's tooltip, then the page's link areas.
// At the end of a page the areas come from the link-area data set (the
// observations whose picture name begins with the page name). At the end
// of the document (`end_of_document`) the output data area's list is used
// when the picture has one, else the data set. A failure of the data set's
// pass (link_area_reader.h) ends the step with that status: the end of a
// page keeps it as the document's (its hot spots are not all there), the
// end of the document answers it; neither delivers the document. The
// picture is the device's (document_gsublib).
int32_t page_hot_spots(const zolhost::DeviceRecord* device, SvgWriter* W, bool end_of_document);

// The offset of the next page: the current one and the page's height,
// held to the 32-bit range.
inline int32_t next_page_offset(const SvgWriter* W) {
  const int64_t offset = static_cast<int64_t>(W->page.offset) + W->settings.height;
  return saturate32(offset);
}

// The hot spots that only the end of the document writes, for a last page
// whose own hot spots its end of page wrote: the output data area's list,
// when the picture has one. Returns 0.
int32_t document_hot_spots(const zolhost::DeviceRecord* device, SvgWriter* W);

}  // namespace zolpdsvg
