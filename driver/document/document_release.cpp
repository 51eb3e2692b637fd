// Releasing a document's records.
#include "document/document_release.h"

#include <zlib.h>

#include <initializer_list>

#include "binding/pool_memory.h"
#include "document/color_list.h"
#include "document/font_record.h"
#include "fonts/font_engine.h"
#include "fonts/glyph_cache.h"
#include "output/output.h"

namespace zolpdsvg {

namespace {

void free_name(PoolObject* pool, const char** name) {
  if (*name != nullptr) free_block(pool, const_cast<char*>(*name));
  *name = nullptr;
}

// One font record of the chain: its names, its glyph cache (with the
// blocks attached to its nodes), the record.
void free_font_record(SvgFontRecord* record, PoolObject* fallback) {
  PoolObject* pool = record->env != nullptr ? env_pool(record->env) : fallback;
  for (FontDescriptor* d : {&record->actual, &record->request}) {
    free_name(pool, &d->typeface_name);
    free_name(pool, &d->face_name);
    free_name(pool, &d->extra_name);
  }
  if (record->glyph_cache != nullptr) {
    for (GlyphNode* node = record->glyph_cache->first_node; node != nullptr; node = node->next)
      if (node->user_data != nullptr) yugftcfreeuser(node);
    yugftcfree(record->glyph_cache);
  }
  free_block(pool, record);
}

}  // namespace

void release_document(DeviceRecord* device, SvgDCB* dcb) {
  SvgWriter* W = &dcb->writer;
  PoolObject* pool = env_pool(W->env != nullptr ? W->env : device->env);
  if (W->iocb != nullptr) {
    yugpcls(W->iocb, 0);
    W->iocb = nullptr;
  }
  if (W->zstream != nullptr) {
    deflateEnd(W->zstream);
    free_block(pool, W->zstream);
    W->zstream = nullptr;
  }
  if (W->document.data != nullptr) free_block(pool, W->document.data);
  W->document = DocumentBuffer{};
  if (W->polygon_points != nullptr) free_block(pool, W->polygon_points);
  W->polygon_points = nullptr;
  if (W->text_buffer != nullptr) free_block(pool, W->text_buffer);
  W->text_buffer = nullptr;
  ReleaseColorList(dcb);
  SvgFontRecord* record = dcb->default_font;
  while (record != nullptr) {
    SvgFontRecord* next = record->next;
    record->prev = nullptr;
    free_font_record(record, pool);
    record = next;
  }
  dcb->default_font = nullptr;
  if (W->font_library != nullptr || device->font_transcoder != nullptr) {
    yugftclose(device->font_transcoder, reinterpret_cast<FontEngine*>(W->font_library));
    device->font_transcoder = nullptr;
    W->font_library = nullptr;
  }
  device->status.font = nullptr;
  if (device->dcb == dcb) device->dcb = nullptr;
  free_block(pool, dcb);
}

}  // namespace zolpdsvg
