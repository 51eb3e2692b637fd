// The copy of a glyph outline out of the font engine's glyph slot.
#include <cstring>

#include "binding/pool_memory.h"
#include "fonts/engine_host.h"
#include "fonts/font_record.h"

namespace zolpdsvg {

using namespace zolhost;

// Copies the glyph now in the face's slot into three blocks of the font's pool, so that the
// outline can outlive the next glyph load. It allocates first, then masks the tags, then copies,
// and ends with either every block it needs or none. A slot without points returns kOk before the
// outline is touched, so its fields keep what they held.
int32_t svg_store_outlines(SvgFontRecord* font, GlyphOutline* outline) {
  FT_Outline& source = font->face->glyph->outline;
  if (source.n_points <= 0) return kOk;
  const auto points = static_cast<int64_t>(source.n_points);
  const auto contours = static_cast<int64_t>(source.n_contours > 0 ? source.n_contours : 0);
  PoolObject* pool = env_pool(font->env);
  // All three are asked for before any answer is looked at.
  outline->tags = static_cast<uint8_t*>(vmalcp_handler(pool, points, kAllocZeroed));
  outline->points = static_cast<int64_t(*)[2]>(vmalcp_handler(pool, points * 16, kAllocZeroed));
  outline->contours =
      contours > 0 ? static_cast<int16_t*>(vmalcp_handler(pool, contours * 2, kAllocZeroed)) : nullptr;
  // A null contour array counts as a failure only when contours were asked for.
  if (outline->tags == nullptr || outline->points == nullptr || (contours > 0 && outline->contours == nullptr)) {
    if (outline->tags != nullptr) free_block(pool, outline->tags);
    if (outline->points != nullptr) free_block(pool, outline->points);
    if (outline->contours != nullptr) free_block(pool, outline->contours);
    outline->tags = nullptr;
    outline->points = nullptr;
    outline->contours = nullptr;
    return kOutOfMemory;
  }
  // The mask is written back into the engine's slot, so later readers of the slot see it too: a
  // tag of 5 becomes 1.
  for (int64_t i = 0; i < points; ++i) source.tags[i] = static_cast<char>(source.tags[i] & 3);
  outline->n_contours = static_cast<int16_t>(contours);
  outline->n_points = source.n_points;
  std::memcpy(outline->tags, source.tags, static_cast<size_t>(points));
  if (contours > 0) std::memcpy(outline->contours, source.contours, static_cast<size_t>(contours) * 2);
  for (int64_t i = 0; i < points; ++i) {
    outline->points[i][0] = source.points[i].x;
    outline->points[i][1] = source.points[i].y;
  }
  return kOk;
}

}  // namespace zolpdsvg
