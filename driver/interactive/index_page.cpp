// The index page: the hidden group "IndexPage" after the last page group,
// moved down by the height of a button bar, with a title naming the output
// file, an instruction line, one entry per page and a button bar of its own
// (numbered one beyond the last page).
//
// LIST view: a background rectangle of the page's size and an underlined
// text link "Page g" per page, in columns 200 apart, a new column when the
// next link would come within 20 units of the page's bottom.
// THUMBNAIL view: a grid of rounded rectangles 100 by 80, six to a row,
// 110 apart and rows 90 apart, starting at x = width / 2 - 325, y = 90; the
// paging script lays each page, reduced, over its entry. The entry's face
// has the id "button" (g + 6) (page count + 1); its transparent twin, which
// carries the tooltip line, has no id.
//
// The index box: where the entries or the title reach beyond the page (a
// page too narrow for a row of thumbnails or for a long file name, too
// short for a column of links, too many pages for one page), the box that
// holds the whole index in the index page's coordinates, kept for the
// paging script's view box.
#include "interactive/index_page.h"

#include <climits>

#include "interactive/markup_text.h"
#include "interactive/paging_buttons.h"
#include "writer/text_sink.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

namespace {

constexpr int32_t kThumbnailView = 1;

// The layout of one entry and the next.
struct Layout {
  int32_t x;       // entry_x
  int32_t y;       // entry_y
  int32_t button;  // entry_button
  int32_t label_x;
};

// The extent of the entries so far, in the index page's coordinates.
struct Box {
  int64_t left, right, bottom;
  void take(int64_t x0, int64_t x1, int64_t y1) {
    if (x0 < left) left = x0;
    if (x1 > right) right = x1;
    if (y1 > bottom) bottom = y1;
  }
};

// The room a LIST link takes: its label's width and its line's depth.
constexpr int32_t kListLinkWidth = 100;
constexpr int32_t kListLinkDepth = 20;

void thumbnail_entry(SvgWriter* W, const Layout& at, int32_t g, int32_t bar) {
  svg_begin(W, "<a>");
  svg_append(W, "<g onclick=\"gotoPage(");
  svg_append_number(W, g);
  svg_append(W, ")\"  onmouseover=\"MouseOver(evt, ");
  svg_append_number(W, at.button);
  svg_append(W, ", ");
  svg_append_number(W, bar);
  svg_append(W, ")\" onmouseout=\"MouseOut(evt, ");
  svg_append_number(W, at.button);
  svg_append(W, ", ");
  svg_append_number(W, bar);
  svg_append(W, ")\">\r\n");
  svg_begin(W, "<rect  id=\"button");
  svg_append_number(W, at.button);
  svg_append_number(W, bar);
  svg_append(W, "\" rx=\"5\" x=\"");
  svg_append_number(W, at.x);
  svg_append(W, "\" y=\"");
  svg_append_number(W, at.y);
  svg_append(W, {"\" width=\"100\" height=\"80\" ", "class=\"RectClass\" style=\"fill-opacity:.5; \"/>\r\n"});
  svg_text_open(W);
  svg_append(W, " x=\"");
  svg_append_number(W, at.label_x);
  svg_append(W, "\" y=\"");
  svg_append_number(W, at.y + 12);
  svg_append(W, {"\" class=\"ActiveClass\"", ">Page "});
  svg_append_number(W, g);
  svg_append(W, "</text>\r\n");
  svg_begin(W, "<rect  rx=\"5\" x=\"");
  svg_append_number(W, at.x);
  svg_append(W, "\" y=\"");
  svg_append_number(W, at.y);
  svg_append(W, {"\" width=\"100\" height=\"80\" ", "class=\"RectClass\" style=\"fill-opacity:0; \">\r\n"});
  if (flag_on(W->interactive.tooltips)) {
    svg_append(W, "<feMerge>Click to go to page ");
    svg_append_number(W, g);
    svg_append(W, "</feMerge>\r\n");
  }
  svg_append(W, {"</rect>\r\n", "</g></a>\r\n"});
}

void list_entry(SvgWriter* W, const Layout& at, int32_t g) {
  svg_begin(W, "<a>");
  svg_text_open(W);
  svg_append(W, " x=\"");
  svg_append_number(W, at.label_x);
  svg_append(W, "\" y=\"");
  svg_append_number(W, at.y + 12);
  svg_append(W, {"\" class=\"ActiveClass\"", " style=\"text-decoration:underline;", "\" onclick=\"gotoPage("});
  svg_append_number(W, g);
  svg_append(W, {")\"", ">Page "});
  svg_append_number(W, g);
  svg_append(W, {"</text>\r\n", "</a>\r\n"});
}

// The title's characters: 24 pixels of the buttons' monospace family,
// taken wider than DejaVu Sans Mono's advance (0.602 em; a browser's box
// of the stroked text is about 0.632 em a character), and its words
// before the name.
constexpr double kTitleAdvance = 24 * 0.65;
constexpr int32_t kTitleWords = 14;  // "SVG Index for "

// The right end of the title naming the output file `name` (its
// characters: UTF-8 continuation bytes not counted), from `x`.
int64_t title_right(int32_t x, const char* name, int32_t length) {
  int64_t characters = kTitleWords;
  for (int32_t i = 0; i < length; ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) ++characters;
  return static_cast<int64_t>(x) + static_cast<int64_t>(static_cast<double>(characters) * kTitleAdvance) + 2;
}

// The entries, the index extent and the index box (which holds the title
// too, up to `title_end`).
void entries(SvgWriter* W, Layout at, int64_t title_end) {
  const bool thumbnails = W->interactive.index_view == kThumbnailView;
  // The root shows at least the page and its whole button bar.
  const int32_t width = bar_page_width(W);
  const int32_t height = W->settings.height;
  const int32_t row_start = W->settings.width / 2 - 325;
  Box box{0, width, height};
  box.take(at.x, title_end, 0);
  for (int32_t g = 1; g <= W->counters.page; ++g) {
    if (thumbnails) {
      thumbnail_entry(W, at, g, W->counters.page + 1);
      box.take(at.x, static_cast<int64_t>(at.x) + 100, static_cast<int64_t>(at.y) + 80);
      if (g % 6 == 0) {
        at.y += 90;
        at.x = row_start;
      } else {
        at.x += 110;
      }
    } else {
      list_entry(W, at, g);
      box.take(at.x, static_cast<int64_t>(at.label_x) + kListLinkWidth, static_cast<int64_t>(at.y) + kListLinkDepth);
      if (at.y + 40 >= height) {
        at.y = 110;
        at.x += 200;
      } else {
        at.y += 20;
      }
    }
    at.label_x = at.x + 2;
    at.button += 1;
  }
  if (at.y > height) {
    W->interactive.index_extent = at.y;
  } else if (at.x > W->settings.width) {
    W->interactive.index_extent = at.x;
  }
  IndexBox& out = W->interactive.index_box;
  out = IndexBox{};
  if (box.left < 0 || box.right > width || box.bottom > height) {
    constexpr int64_t kMost = INT32_MAX / 2;
    const auto held = [](int64_t v) { return static_cast<int32_t>(v < -kMost ? -kMost : v > kMost ? kMost : v); };
    out.left = held(box.left);
    out.width = held(box.right - box.left);
    out.height = held(box.bottom);
  }
}

}  // namespace

void write_IndexPage(SvgWriter* W, const char* name, int32_t length) {
  W->interactive.in_index_page = 1;
  const bool thumbnails = W->interactive.index_view == kThumbnailView;
  Layout at{thumbnails ? W->settings.width / 2 - 325 : 1, 90, 7, 0};

  svg_begin(W, "<g id=\"IndexPage\" visibility=\"hidden\"");
  svg_append(W, " transform=\"translate(0,20)\">\r\n");
  if (!thumbnails) {
    svg_begin(W, "<rect  x=\"0\" y=\"0\" width=\"");
    svg_append_number(W, W->settings.width);
    svg_append(W, "\" height=\"");
    svg_append_number(W, W->settings.height);
    svg_append(W, "\" class=\"RectClass\"/>\r\n");
  }
  svg_text_open(W);
  svg_append(W, " x=\"");
  svg_append_number(W, at.x);
  svg_append(W, {"\" y=\"30\" class=\"ActiveClass\"", " style=\"font-size:24px;\">SVG Index for "});
  // The output file's name is host text: converted and escaped, counted in
  // no column, its end tag on the same line.
  svg_reset_column(W);
  write_markup_text(W, name, length, MarkupPlace::kContent);
  svg_continue(W, "</text>\r\n");
  svg_text_open(W);
  svg_append(W, " x=\"");
  svg_append_number(W, at.x);
  svg_append(W, {"\" y=\"60\" class=\"ActiveClass\"", ">Click on page number to go to that page in document:</text>\r\n"});

  at.label_x = at.x + 2;
  entries(W, at, title_right(at.x, name, length));

  W->counters.page += 1;
  write_paging_buttons(W);
  W->counters.page -= 1;
  svg_append(W, "</g>\r\n");
  W->interactive.in_index_page = 0;
}

}  // namespace zolpdsvg
