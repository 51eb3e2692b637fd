// The current colour.
#include <cstring>

#include "binding/resource_list.h"
#include "writer/color_record.h"
#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

// Finishes an element whose style is still to be written, in the colour
// that is current now.
void finish_pending(SvgWriter* W) {
  const bool path = W->element.path_open != 0;
  if (!path && W->element.fill_pending == 0) return;
  svg_append(W, {"\"", " style=\""});
  if (path) {
    svg_strokestyle(W);
  } else {
    svg_fillstyle(W);
  }
  if (W->element.style_open != 0) {
    svg_append(W, {"\"", "/>\r\n"});
    W->element.style_open = 0;
    W->element.open = 0;
  }
  if (path) {
    W->element.path_open = 0;
    W->element.path_data_open = 0;
  }
}

}  // namespace

void svg_color(SvgWriter* W, int64_t handle) {
  const auto* record =
      W->color_resources != nullptr ? static_cast<const ColorRecord*>(yugprsget(W->color_resources, handle)) : nullptr;
  // The colour list made the record's text, a sound colour, once.
  char value[8];
  if (record != nullptr) std::memcpy(value, record->value_text, 8);
  if (handle == W->pen.color && (record == nullptr || std::memcmp(value, W->pen.color_value, 8) == 0)) return;
  if (W->element.open == 0) finish_pending(W);
  if (record == nullptr) return;
  std::memcpy(W->pen.color_value, value, 8);
  W->pen.color = handle;
}

}  // namespace zolpdsvg
