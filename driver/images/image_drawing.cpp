// Draw-image: a `use` element that refers to an image's definition by its
// id text, placed at (x, y); when a part of the image is asked for (a
// source position above 0 on either axis), the `use` element is shifted so
// that the image's point (source x, source y) falls on (x, y) and stands
// in a group clipped to the rectangle (x, y, width, height), whose clip
// path ("imageBox" and the document's clip counter) is defined just before
// the group.
//
// The image's markup begins a line of its own kind: the output column is
// set to 0 with no line end written, before the `use` element or the
// definitions block, after the clipped group's start tag and after the
// link's "#" (the id text is not counted in the column and no line end
// ever comes inside the link).
//
// A draw that places nothing answers kImageNotDrawn: an image with no id
// text or one that is not "Image" followed by its number (never begun, or
// released), or whose begin failed (its record not marked begun), or a part
// of the image to show that is not at least one pixel wide and high (no
// empty or negative clip rectangle is written). Each still finishes the
// pending element and clears the nothing-drawn flag, and writes nothing.
// A document whose output is no file (its file information's flags hold
// the value 2) has its images begun without a file or a definition: a
// draw there answers 0 and writes nothing either, never a `use` element
// that refers to no definition.
#include <climits>
#include <cstring>

#include "binding/driver_status.h"
#include "binding/entries.h"
#include "binding/text_helpers.h"
#include "writer/entry_guard.h"
#include "writer/pending_element.h"
#include "images/image_entries.h"
#include "writer/text_sink.h"
#include "writer/uri_text.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// x - source x, held to the 32-bit range.
int32_t shifted(int32_t at, int32_t source) {
  return saturate32(static_cast<int64_t>(at) - source);
}

// The clip path of the shown part, in a definitions block, and the start
// of the group it clips.
void open_clipped_group(SvgWriter* W, int32_t x, int32_t y, int32_t width, int32_t height) {
  svg_append(W, {"<defs>\r\n", "<clipPath id=\"imageBox"});
  ++W->counters.clip;
  svg_append_number(W, W->counters.clip);
  svg_append(W, {"\">\r\n", "<rect x=\""});
  svg_append_number(W, x);
  svg_append(W, {"\" ", "y=\""});
  svg_append_number(W, y);
  svg_append(W, {"\" ", "height=\""});
  svg_append_number(W, height);
  svg_append(W, {"\" ", "width=\""});
  svg_append_number(W, width);
  svg_append(W, {"\" ", "/>\r\n", "</clipPath>\r\n", "</defs>\r\n", "<g clip-path=\"url(#imageBox"});
  svg_append_number(W, W->counters.clip);
  svg_append(W, ")\">\r\n");
  svg_reset_column(W);
}

// Draw-image on the open document, past the entry guard.
int32_t draw_image(SvgWriter* W, const ImageRecord* image, int32_t source_x, int32_t source_y, int32_t x, int32_t y,
                   int32_t width, int32_t height) {
  close_pending(W, PendingForm::kUngated);
  W->nothing_drawn = 0;

  const char* id = image != nullptr ? image->id_text : nullptr;
  const int32_t id_length = wzstlen(id);
  if (id_length < 5 || std::memcmp(id, "Image", 5) != 0) return kImageNotDrawn;
  if (image->state != kImageBegun) return kImageNotDrawn;
  // The document's output is no file: its images were begun without a
  // definition (image_definition.cpp), and a <use> would refer to none.
  if (W->images_undefined != 0) return kOk;
  const bool clipped = source_x > 0 || source_y > 0;
  if (clipped && (width <= 0 || height <= 0)) return kImageNotDrawn;
  if (clipped && W->counters.clip == INT32_MAX) return kImageNumbersUsedUp;

  // The image is drawn on the page being drawn: after an ended page, the
  // next one.
  resume_page(W);
  svg_reset_column(W);
  int32_t use_x = x;
  int32_t use_y = y;
  if (clipped) {
    open_clipped_group(W, x, y, width, height);
    use_x = shifted(x, source_x);
    use_y = shifted(y, source_y);
  }
  svg_append(W, {"<use ", "x=\""});
  svg_coordinate(W, use_x);
  svg_append(W, {"\" ", "y=\""});
  svg_coordinate(W, use_y);
  svg_append(W, {"\" ", "xlink:href=\"#"});
  svg_reset_column(W);
  svg_uri_text(W, id, id_length);
  svg_continue(W, "\" />\r\n");
  if (clipped) svg_append(W, "</g>\r\n");
  return kOk;
}

}  // namespace

int32_t yugwime(ImageRecord* image, int32_t source_x, int32_t source_y, DeviceHandle* h, int32_t x, int32_t y,
                int32_t width, int32_t height) {
  return enter_output(
      h, [&](SvgDCB* dcb) { return draw_image(&dcb->writer, image, source_x, source_y, x, y, width, height); });
}

}  // namespace zolpdsvg
