// The index page: a hidden page group listing every page, with links to
// them and its own button bar, written after the last page.
#pragma once

#include <cstdint>

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes the index page titled with the output file's name (`length`
// bytes). May set `index_extent`; `in_index_page` is 1 while it writes.
void write_IndexPage(SvgWriter* W, const char* name, int32_t length);

}  // namespace zolpdsvg
