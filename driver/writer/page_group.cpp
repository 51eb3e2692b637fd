// The page groups.
#include "writer/page_group.h"

#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {
constexpr int32_t kOverlaidLayout = 1;
}  // namespace

void open_page_group(SvgWriter* W) {
  const bool overlaid = W->settings.page_layout == kOverlaidLayout;
  if (overlaid) {
    svg_reset_column(W);
    W->counters.page += 1;
    svg_begin(W, "<g id=\"Page");
    svg_append_number(W, W->counters.page);
    svg_append(W, "\"");
  } else {
    svg_append(W, "<g transform=\"translate(0,");
    svg_append_number(W, W->page.offset);
    svg_append(W, ")\"");
  }
  if (W->interactive.control_buttons == 1) {
    svg_append(W, " visibility=\"hidden\"");
    // A group that runs on already has its transform.
    if (overlaid) svg_append(W, " transform=\"translate(0,20)\"");
  }
  if (flag_on(W->settings.clip_path)) svg_append(W, " clip-path=\"url(#clipBox)\"");
  svg_append(W, ">\r\n");
}

void write_owed_bar(SvgWriter* W) {
  void (*bar)(SvgWriter*) = W->page.owed_bar;
  if (bar == nullptr) return;
  W->page.owed_bar = nullptr;
  svg_reset_column(W);
  bar(W);
}

void resume_page(SvgWriter* W) {
  if (W->page.ended == 0) return;
  W->page.ended = 0;
  // Another page follows: the ended page's bar leads on to it.
  write_owed_bar(W);
  svg_append(W, "</g>\r\n");
  open_page_group(W);
}

}  // namespace zolpdsvg
