// The close-pending step and the aggregate group.
#include "writer/pending_element.h"

#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

void finish_stroke(SvgWriter* W) {
  {
    RunCursor run(W);
    run.part(element_parts::quote_style);
    stroke_parts(W, run);
    run.part(element_parts::quote_end);
    run.end();
  }
  // The stroke branch leaves fill_pending as it was; only the fill writers clear it.
  W->element.style_open = 0;
  W->element.path_open = 0;
  W->element.open = 0;
  W->element.path_data_open = 0;
}

void finish_fill(SvgWriter* W) {
  RunCursor run(W);
  finish_fill(W, run);
  run.end();
}

void finish_plain(SvgWriter* W) {
  svg_append(W, {"\"", "/>\r\n"});
  W->element.style_open = 0;
  W->element.open = 0;
}

void finish_outline(SvgWriter* W) {
  // The declarations come before the flags are cleared: stroke_parts leaves out the fill: none
  // declaration only while polygon_outline is nonzero, and svg_strokestyle itself sets style_open
  // to 1.
  svg_strokestyle(W);
  svg_append(W, {"\"", "/>\r\n"});
  W->element.style_open = 0;
  W->element.polygon_outline = 0;
  W->element.open = 0;
}

void close_group(SvgWriter* W) {
  if (W->element.group_open == 0) return;
  svg_append(W, "</g>\r\n");
  W->element.group_open = 0;
  W->element.translate_x = 0;
  W->element.translate_y = 0;
}

void open_group(SvgWriter* W, int32_t x, int32_t y) {
  svg_append(W, {"<g ", "transform=\"translate("});
  svg_coordinate(W, x);
  svg_append(W, ",");
  svg_coordinate(W, y);
  svg_append(W, ")\">\r\n");
  W->element.group_open = 1;
  W->element.translate_x = x;
  W->element.translate_y = y;
}

namespace {

// Branches 1 to 3 (or 1 and 2), the first that applies.
void finish_element(SvgWriter* W, bool last_branch) {
  // The path test comes first, so an element with both path_open and fill_pending at 1 gets stroke
  // declarations here.
  if (W->element.path_open == 1) {
    finish_stroke(W);
  } else if (W->element.fill_pending == 1) {
    finish_fill(W);
  } else if (last_branch && W->element.open == 1 && W->element.style_open != 0) {
    finish_plain(W);
  }
}

}  // namespace

void close_pending(SvgWriter* W, PendingForm form) {
  switch (form) {
    case PendingForm::kGated:
      if (W->element.open != 1) return;
      break;
    case PendingForm::kBeforePath:
      // A path alone (path_open 1, open 0, no group) returns here unfinished, so the next call can
      // extend its data; fill_pending 1 with path_open 0 goes on to the fill branch.
      if (W->element.open != 1 && W->element.group_open == 0 &&
          !(W->element.fill_pending == 1 && W->element.path_open != 1))
        return;
      break;
    case PendingForm::kBeforeStyleChange:
      if (W->element.open == 0) finish_element(W, false);
      return;
    case PendingForm::kElementOnly:
      finish_element(W, true);
      return;
    case PendingForm::kBeforeShape:
      // finish_element would take the stroke branch for this pair of flags. The fill branch does
      // not touch the path flags, so they are cleared here; left at 1, they would make the next
      // step end the same element again.
      if (W->element.path_open == 1 && W->element.fill_pending == 1) {
        finish_fill(W);
        W->element.path_open = 0;
        W->element.path_data_open = 0;
      } else {
        finish_element(W, true);
      }
      return;
    case PendingForm::kUngated:
      break;
  }
  finish_element(W, true);
  // The group goes last because the pending element lies inside it and its end must precede the
  // closing tag.
  close_group(W);
}

}  // namespace zolpdsvg
