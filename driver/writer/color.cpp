// The current colour.
#include <cstring>

#include "binding/resource_list.h"
#include "writer/pending_element.h"
#include "writer/color_record.h"
#include "writer/styles.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

void svg_color(SvgWriter* W, int64_t handle) {
  const auto* record =
      W->color_resources != nullptr ? static_cast<const ColorRecord*>(yugprsget(W->color_resources, handle)) : nullptr;
  // The colour list made the record's text, a sound colour, once.
  char value[8];
  if (record != nullptr) std::memcpy(value, record->value_text, 8);
  if (handle == W->pen.color && (record == nullptr || std::memcmp(value, W->pen.color_value, 8) == 0)) return;
  close_pending(W, PendingForm::kBeforeStyleChange);
  if (record == nullptr) return;
  std::memcpy(W->pen.color_value, value, 8);
  W->pen.color = handle;
}

}  // namespace zolpdsvg
