// Font requests of the host, and the fonts of a document's opening and end.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_engine.h"
#include "fonts/font_index.h"
#include "fonts/font_resolution.h"
#include "fonts/font_setup.h"
#include "writer/entry_guard.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Unlinks the last record of the chain and releases it.
void discard(SvgDCB* dcb, SvgFontRecord* record) {
  font_index_unlink(&dcb->font_index, record);
  free_font_record(record);
}

// A size in device dots as decipoints at `dots_per_mm` (held to the
// 32-bit range); the size itself when the resolution is not positive.
int32_t decipoints(int32_t dots, double dots_per_mm) {
  if (!(dots_per_mm > 0) || !std::isfinite(dots_per_mm)) return dots;
  return truncate32(dots / (dots_per_mm * 25.4) * 720 + 0.5);
}

void set_counted(int16_t* length, char* text, const char* value, int32_t n) {
  std::memcpy(text, value, static_cast<size_t>(n));
  *length = static_cast<int16_t>(n);
}

// Makes the default record ask for the built-in family.
int32_t ask_for_fallback(SvgFontRecord* record) {
  PoolObject* pool = env_pool(record->env);
  set_counted(&record->typeface_len, record->typeface, kFallbackFamily, kFallbackFamilyLength);
  set_counted(&record->family_name_len, record->family_name, kFallbackFamily, kFallbackFamilyLength);
  for (const char** name : {&record->request.typeface_name, &record->request.face_name}) {
    if (*name != nullptr) free_block(pool, const_cast<char*>(*name));
    *name = nullptr;
  }
  record->request.family = 0;
  char* typeface = copy_name(pool, record->typeface, record->typeface_len);
  if (typeface == nullptr) return kOutOfMemory;
  char* face = copy_name(pool, record->family_name, record->family_name_len);
  if (face == nullptr) {
    free_block(pool, typeface);
    return kOutOfMemory;
  }
  record->request.typeface_name = typeface;
  record->request.face_name = face;
  // What the failed set-up made goes before the record is set up again.
  free_glyph_cache(record->env, record->glyph_cache);
  record->glyph_cache = nullptr;
  yugftdoneface(record->face);
  record->face = nullptr;
  return kOk;
}

// The record for a request, on a document with its default font record.
int32_t get_text_font(DeviceRecord* device, SvgDCB* dcb, SvgFontRecord** font, FontDescriptor* request) {
  SvgWriter* W = &dcb->writer;
  TaskEnvironment* env = device->env;

  const int32_t size = request->size;
  if ((request->attributes & kFontSizeInDots) != 0)
    request->size = decipoints(size, device->information.x_resolution);
  auto done = [&](int32_t status) {
    request->size = size;
    return status;
  };

  SvgFontRecord* record = nullptr;
  int32_t mismatch = 0;
  int32_t status = yugpext(request, dcb->default_font, sizeof(SvgFontRecord), &record, &mismatch, &dcb->font_index);
  if (status != kOk) {
    W->outcome.stored = status;
    return done(status);
  }
  if (mismatch == 0) {
    if (record->use_count >= 0) ++record->use_count;
    *font = record;
    return done(kOk);
  }

  *font = nullptr;
  FontResolution resolution{};
  resolution.printer_name.length = device->device_name_length;
  std::memcpy(resolution.printer_name.text, device->device_name, sizeof device->device_name);
  status = yugpgfd(env, request, &record->actual, &resolution, device->orientation, &kSvgFontGroup);
  if (status == kOk && W->fonts.library == nullptr) {
    status = yugftopen(env, &device->font_transcoder, &W->fonts.library);
    if (status != kOk) {
      discard(dcb, record);
      return done(status);
    }
  }
  if (status == kOk) {
    record->size = face_size(record->request.size);
    status = svg_getfm(device, record);
  }
  if (status != kOk) {
    // Nothing serves the request: the default font does, and the status
    // says so. The default record stays permanent.
    discard(dcb, record);
    SvgFontRecord* fallback = dcb->default_font;
    fallback->family_class = fallback->actual.family;
    *font = fallback;
    return done(status);
  }
  record->actual.typeface_name = copy_name(env_pool(env), resolution.typeface.text, resolution.typeface.length);
  // The record's fields are final (a record whose name could not be copied
  // stays in the chain as it is, and requests may find it there).
  font_index_add(&dcb->font_index, record);
  if (record->actual.typeface_name == nullptr) return done(kOutOfMemory);
  record->text_charset = request->charset_id;
  record->family_class = record->actual.family;
  record->use_count = 1;
  *font = record;
  return done(kOk);
}

}  // namespace

int32_t yugdgtf(DeviceHandle* h, SvgFontRecord** font, FontDescriptor* request) {
  return enter(h, [&](SvgDCB* dcb) {
    return dcb->default_font != nullptr ? get_text_font(h->device_record, dcb, font, request) : kNoDocument;
  });
}

int32_t svg_setup_fonts(DeviceRecord* device, SvgDCB* dcb, bool query_only) {
  int32_t status = yugftopen(device->env, &device->font_transcoder, &dcb->writer.fonts.library);
  if (status != kOk) return status;
  SvgFontRecord* record = dcb->default_font;
  if (record == nullptr) return kNoDocument;
  status = svg_getfm(device, record);
  // Memory that runs out is no reason to take another face: the opening
  // fails rather than write with a font other than the one asked for.
  if (status == kOutOfMemory) return status;
  if (status != kOk) {
    CountedName asked{};
    asked.length = record->typeface_len;
    std::memcpy(asked.text, record->typeface, sizeof record->typeface);
    status = ask_for_fallback(record);
    if (status != kOk) return status;
    status = svg_getfm(device, record);
    if (status != kOk) {
      ypmlog(kMessageComponent, kMessageNoFont, static_cast<int32_t>(device->device_name_length),
             static_cast<const char*>(device->device_name));
      return status;
    }
    if (!query_only)
      ypmlog(kMessageComponent, kMessageFontSubstituted, static_cast<int32_t>(asked.length),
             static_cast<const char*>(asked.text), static_cast<int32_t>(record->family_name_len),
             static_cast<const char*>(record->family_name));
  }
  PoolObject* pool = env_pool(device->env);
  if (record->actual.typeface_name != nullptr) free_block(pool, const_cast<char*>(record->actual.typeface_name));
  const char* typeface = record->request.typeface_name != nullptr ? record->request.typeface_name : "";
  record->actual.typeface_name = copy_name(pool, typeface, wzstlen(typeface));
  if (record->actual.typeface_name == nullptr) return kOutOfMemory;
  record->family_class = record->actual.family;
  record->use_count = -1;
  dcb->writer.fonts.ascent = record->ascent;
  dcb->writer.fonts.descent = record->descent;
  dcb->writer.fonts.max_advance = record->max_advance;
  return kOk;
}

void svg_free_fonts(DeviceRecord* device, SvgDCB* dcb) {
  SvgFontRecord* record = dcb->default_font;
  while (record != nullptr) {
    SvgFontRecord* next = record->next;
    if (device->status.font == record) device->status.font = nullptr;
    free_font_record(record);
    record = next;
  }
  dcb->default_font = nullptr;
  font_index_release(&dcb->font_index);
  dcb->font_index = FontIndex{};
  if (dcb->writer.fonts.library != nullptr || device->font_transcoder != nullptr)
    yugftclose(device->font_transcoder, dcb->writer.fonts.library);
  dcb->writer.fonts.library = nullptr;
  device->font_transcoder = nullptr;
  if (device->unicode_buffer != nullptr) free_block(env_pool(device->env), device->unicode_buffer);
  device->unicode_buffer = nullptr;
  device->unicode_buffer_size = 0;
}

}  // namespace zolpdsvg
