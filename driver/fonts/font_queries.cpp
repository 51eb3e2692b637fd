// The font queries: font information, text extent, text box and character
// metrics, and the outline copies taken while glyphs are embedded.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "binding/entries.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_setup.h"
#include "fonts/glyph_cache.h"
#include "fonts/engine_codes.h"
#include "fonts/text_geometry.h"
#include "fonts/text_reorder.h"
#include "writer/entry_guard.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {


// The text buffer of the control block with room for `bytes`; it only
// grows. 0 or kOutOfMemory (the buffer then absent).
int32_t text_buffer_room(DeviceRecord* device, SvgWriter* W, int32_t bytes) {
  if (W->text_buffer_size >= bytes && W->text_buffer != nullptr) return kOk;
  PoolObject* pool = env_pool(device->env);
  if (W->text_buffer != nullptr) free_block(pool, W->text_buffer);
  W->text_buffer = static_cast<uint8_t*>(vmalcp_handler(pool, bytes, kAllocZeroed));
  W->text_buffer_size = W->text_buffer != nullptr ? bytes : 0;
  return W->text_buffer != nullptr ? kOk : kOutOfMemory;
}

// Attaches to a node a copy of the outline of the glyph now in the face's
// slot, with the glyph's unhinted advance. 0, kOutOfMemory (nothing
// attached, nothing left over), or the status of attaching the block (then
// nothing left over either).
int32_t attach_outline(SvgFontRecord* font, GlyphNode* node) {
  PoolObject* pool = env_pool(font->env);
  auto* outline = alloc_record<GlyphOutline>(pool);
  if (outline == nullptr) return kOutOfMemory;
  if (svg_store_outlines(font, outline) != kOk) {
    free_block(pool, outline);
    return kOutOfMemory;
  }
  outline->advance = font->face->glyph->linearHoriAdvance;
  EmbeddedGlyph block{};
  block.has_outline = 1;
  block.outline = outline;
  const int32_t status = yugftcsetuser(node, &block, sizeof block);
  if (status != kOk) {
    if (outline->tags != nullptr) free_block(pool, outline->tags);
    if (outline->points != nullptr) free_block(pool, outline->points);
    if (outline->contours != nullptr) free_block(pool, outline->contours);
    free_block(pool, outline);
  }
  return status;
}

int32_t magnitude(double value) {
  return truncate32(std::fabs(value));
}

// Sums the glyphs of `count` codes into the extent. The first failing
// status of a glyph (left out of the sums) or an attachment; an outline
// copy that cannot be had ends the sums with kOutOfMemory.
int32_t measure(SvgWriter* W, SvgFontRecord* font, const uint16_t* codes, int32_t count, TextExtent* extent) {
  const int64_t char_angle = font->actual.char_angle;
  double d = 0, c = 0, s = 0;
  if (char_angle != 0) {
    d = static_cast<double>(char_angle) / 64;
    const double r = -d * kRadiansPerDegree;
    c = std::cos(r);
    s = std::sin(r);
  }
  const int64_t baseline = font->actual.baseline_angle / 64;
  const bool vertical = font->actual.baseline_angle != 0 && (baseline == 90 || baseline == 180 || baseline == 270) &&
                        (d == 90.0 || d == 270.0);
  int64_t ascent = 0, descent = 0, width = 0;
  int32_t status = kOk;
  for (int32_t i = 0; i < count; ++i) {
    GlyphNode* node = nullptr;
    const int32_t loaded = yugftcload(font->glyph_cache, codes[i], &node, 1);
    if (loaded != kOk || node == nullptr) {
      if (status == kOk) status = loaded != kOk ? loaded : kFontEngine;
      continue;
    }
    if (node->descent > descent) descent = node->descent;
    if (d == 0) {
      width += node->hori_advance;
      if (node->ascent > ascent) ascent = node->ascent;
    } else {
      const double v = codes[i] == 32 ? font->ascender * 0.9 : node->vert_extent;
      width += magnitude(node->hori_advance * std::fabs(c) + v * std::fabs(s) + 0.5);
      if (magnitude(v) > ascent) ascent = magnitude(v);
      if (vertical) descent += node->descent;
    }
    if (W->fonts.embedding_glyphs == 1 && node->user_data == nullptr) {
      const int32_t attached = attach_outline(font, node);
      if (attached == kOutOfMemory) {
        status = attached;
        break;
      }
      if (attached != kOk && status == kOk) status = attached;
    }
  }
  extent->ascent = saturate32(ascent);
  extent->descent = saturate32(descent);
  extent->width = saturate32(width);
  return status;
}

// The record a query is about: the given one, else the default record.
SvgFontRecord* font_of(SvgDCB* dcb, SvgFontRecord* font) { return font != nullptr ? font : dcb->default_font; }

// The writer and the record (given, else the default one) a measurement
// works with. 0; the sticky status; kNoDocument without a control block or
// a set-up record.
int32_t measuring(DeviceRecord* device, SvgFontRecord** font, SvgWriter** W) {
  return enter(device, [&](SvgDCB* dcb) {
    *W = &dcb->writer;
    *font = font_of(dcb, *font);
    return *font != nullptr && (*font)->glyph_cache != nullptr ? kOk : kNoDocument;
  });
}

}  // namespace

int32_t svg_text_extent(DeviceRecord* device, SvgFontRecord* font, const uint8_t* text, int32_t length,
                        TextExtent* extent) {
  *extent = TextExtent{};
  if (length < 1) return kOk;
  SvgWriter* W = nullptr;
  int32_t status = measuring(device, &font, &W);
  if (status != kOk) return status;
  if (length > kLongestText) return kOutOfMemory;
  status = text_buffer_room(device, W, 2 * length);
  if (status != kOk) return status;

  TaskEnvironment* env = device->env;
  uint8_t* reordered = nullptr;
  if (!symbol_family(font->family_class)) {
    int32_t reordered_length = 0;
    yugpbidi(env, text, length, &reordered, &reordered_length);
    if (reordered != nullptr) {
      if (reordered_length <= 0) {
        free_block(env_pool(env), reordered);
        return kOk;
      }
      text = reordered;
      length = reordered_length;
    }
  }
  const uint16_t* codes = nullptr;
  int32_t count = 0;
  status = yugpunistr(env, device->font_transcoder, &device->unicode_buffer, &device->unicode_buffer_size,
                      font->text_charset, font->family_class, text, length, W->text_buffer, &codes, &count);
  if (status == kOk) status = measure(W, font, codes, count / 2, extent);
  if (reordered != nullptr) free_block(env_pool(env), reordered);
  return status;
}

// ---------------------------------------------------------- device entries

int32_t yugdtxs(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length, TextExtent* extent) {
  return svg_text_extent(h->device_record, font, text, length, extent);
}

int32_t yugqtbp(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length, TextBox* box) {
  if (length == 0) {
    *box = TextBox{};
    return kOk;
  }
  TextExtent extent{};
  const int32_t status = svg_text_extent(h->device_record, font, text, length, &extent);
  if (status != kOk) return status;
  SvgDCB* dcb = dcb_of(h->device_record);
  font = dcb != nullptr ? font_of(dcb, font) : font;
  if (font == nullptr) return kNoDocument;
  yugptxq(&extent, font->request.baseline_angle, font->height, box);
  return kOk;
}

int32_t yugdqch(DeviceHandle* h, SvgFontRecord* font, const uint8_t* character, CharMetrics* result) {
  DeviceRecord* device = h->device_record;
  SvgWriter* W = nullptr;
  int32_t status = measuring(device, &font, &W);
  if (status != kOk) return status;
  status = text_buffer_room(device, W, 2);
  if (status != kOk) return status;
  const uint16_t* codes = nullptr;
  int32_t count = 0;
  status = yugpunistr(device->env, device->font_transcoder, &device->unicode_buffer, &device->unicode_buffer_size,
                      font->text_charset, font->family_class, character, 1, W->text_buffer, &codes, &count);
  if (status != kOk) return status;
  GlyphNode* node = nullptr;
  status = yugftcload(font->glyph_cache, count >= 2 ? codes[0] : 0, &node, 0);
  if (status != kOk) return status;
  result->left = node->left;
  result->right = node->right;
  result->advance = node->advance;
  result->ascent = node->ascent;
  result->descent = node->descent;
  return kOk;
}

int32_t yugdqft(DeviceHandle* h, SvgFontRecord* font, FontQueryInfo* info) {
  SvgDCB* dcb = dcb_of(h->device_record);
  if (font == nullptr) {
    std::memset(info->descriptor, 0, sizeof info->descriptor);
    font = dcb != nullptr ? dcb->default_font : nullptr;
  }
  if (font == nullptr) {
    const FontDescriptor defaults = default_font_request();
    std::memcpy(info->descriptor, &defaults, sizeof info->descriptor);
    return kNoDocument;
  }
  std::memcpy(info->descriptor, &font->actual, sizeof info->descriptor);
  info->ascent = font->ascent;
  info->descent = font->descent;
  info->max_advance = font->max_advance;
  return kOk;
}

}  // namespace zolpdsvg
