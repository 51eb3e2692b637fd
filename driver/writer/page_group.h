// The page groups: one group per page, overlaid ("Page" n, numbered from 1)
// or run on below the pages before it.
//
// The end of a page (the host's end-of-page call) writes the page's button
// bar and hot spots and leaves its group open, marked ended; the group is
// closed, and the next page's group opened, by the next begin of page or
// call that draws (`resume_page`), or by the next end of page (the blank
// page between). So a page that the host ends just before it ends the
// document is the last page: no empty page group trails it. The button bar
// of an ended page waits in `page.owed_bar` until it is known whether a
// page follows (its Next and Last buttons lead somewhere only then): the
// next page's start or the end of the document writes it.
#pragma once

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Writes the start tag of the next page group: overlaid pages get the next
// number, pages that run on are moved down by `page.offset`; hidden (below
// a button bar) when the pages have control buttons.
void open_page_group(SvgWriter* W);

// Writes the ended page's owed button bar, if any, and clears it.
void write_owed_bar(SvgWriter* W);

// When the page has ended, writes its owed bar, closes its group and opens
// the next page's. Every entry that writes into a page calls it before it
// writes: the guard's drawing form does (enter_drawing, entry_guard.h), and
// so do the text, image and aggregate entries and begin of page.
void resume_page(SvgWriter* W);

}  // namespace zolpdsvg
