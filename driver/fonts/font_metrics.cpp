// Face set-up of a font record: resolution, face, size, SVG family name,
// glyph cache, metrics and average width.
#include <cstring>

#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "fonts/font_engine.h"
#include "fonts/font_resolution.h"
#include "fonts/font_setup.h"
#include "fonts/glyph_cache.h"
#include "registry/registry_access.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kFamilyRoom = 256;
constexpr int32_t kSampleRoom = 256;

// The face's family name into `family_name` (blank filled): through the
// device's record converter when it has one. The converter's status.
int32_t family_name_of(DeviceRecord* device, SvgFontRecord* record, char* name, int32_t* length) {
  std::memset(name, 0, kFamilyRoom);
  const char* family = record->face->family_name != nullptr ? record->face->family_name : "";
  int32_t family_length = wzstlen(family);
  int32_t status = kOk;
  Converter* converter = device->record_converter;
  if (converter != nullptr) {
    int64_t room = kFamilyRoom;
    status = converter->routine(converter, reinterpret_cast<const uint8_t*>(family), family_length,
                                reinterpret_cast<uint8_t*>(name), &room);
    family_length = static_cast<int32_t>(room < 0 ? 0 : room > kFamilyRoom ? kFamilyRoom : room);
  } else {
    if (family_length > kFamilyRoom) family_length = kFamilyRoom;
    std::memcpy(name, family, static_cast<size_t>(family_length));
  }
  *length = family_length;
  return status;
}

// Opens the face of a resolved typeface and font code from the key the
// resolution read them from: a printer's own typeface (a name without the
// engine prefix that the printer's PRINTER SETUP\FONTS holds) from its own
// code key; every other, or a printer typeface whose code key names no font
// file, as an engine font.
int32_t open_resolved_face(TaskEnvironment* env, FontResolution* resolution, const char* code, FontEngine* engine,
                           FT_Face* face) {
  const CountedName& typeface = resolution->typeface;
  if (typeface.length > 0 && typeface.text[0] != '<') {
    RegistryKey key = nullptr;
    if (open_typeface_key(env, resolution->printer_name, typeface.text, typeface.length, false, &kSvgFontGroup,
                          &key) == 0) {
      const int32_t status = yugftcodeface(env, key, code, engine, face);
      yaaclos(env, key);
      if (status == kOk || status == kFontEngine) return status;
    }
  }
  return yugftgetface(env, &resolution->typeface, code, engine, face);
}

}  // namespace

int32_t svg_getfm(DeviceRecord* device, SvgFontRecord* record) {
  SvgDCB* dcb = dcb_of(device);
  SvgWriter* W = &dcb->writer;
  TaskEnvironment* env = device->env;
  std::memcpy(record->engine_tag, kEngineTag, sizeof record->engine_tag);
  std::memcpy(record->engine_tag2, kEngineTag, sizeof record->engine_tag2);

  FontResolution resolution{};
  resolution.printer_name.length = device->device_name_length;
  std::memcpy(resolution.printer_name.text, device->device_name, sizeof device->device_name);
  int32_t status =
      yugpgfd(env, &record->request, &record->actual, &resolution, device->orientation, &kSvgFontGroup);
  if (status != kOk) return status;

  char code[257];
  const int32_t code_length = resolution.font_code.length > 0 ? resolution.font_code.length : 0;
  std::memcpy(code, resolution.font_code.text, static_cast<size_t>(code_length));
  code[code_length] = '\0';
  status = open_resolved_face(env, &resolution, code, W->fonts.library, &record->face);
  if (status != kOk) return status;

  FT_Face face = record->face;
  record->sfnt = static_cast<uint8_t>(face->face_flags & FT_FACE_FLAG_SFNT);
  record->embeddable = static_cast<int16_t>(yugftembed(face));

  const auto height = static_cast<FT_F26Dot6>(record->size * 64.0 / 10.0);
  // A record made for embedded glyphs is sized at the Glyph Outline Factor
  // (a resolution) and loads its glyphs unhinted, so that the captured
  // outlines are the design's own, scaled.
  const bool outlines = W->fonts.embedding_glyphs == 1;
  const int32_t outline_dpi = outline_resolution(W);
  const auto horizontal = static_cast<FT_UInt>(outlines ? outline_dpi : W->settings.x_dpi);
  const auto vertical = static_cast<FT_UInt>(outlines ? outline_dpi : W->settings.y_dpi);
  // A size the engine cannot set leaves the face without one: every
  // measurement would be wrong, so the record fails.
  status = yugftmsg("FT_Set_Char_Size", env, yugftsetsize(face, FaceSize{height, horizontal, vertical}));
  if (status != kOk) return status;

  char name[kFamilyRoom];
  int32_t name_length = 0;
  const int32_t converted = family_name_of(device, record, name, &name_length);
  std::memcpy(record->face_family, name, sizeof record->face_family);
  record->face_family_len = static_cast<int16_t>(name_length);
  if (record->embeddable != 0 && W->fonts.embedding != 0) {
    record->font_number = ++W->counters.font;
    char number[12];
    const int32_t digits = wzcichr(record->font_number, number);
    record->family_name_len = static_cast<int16_t>(wzstcat(record->family_name, 255, -1, 3, name, name_length,
                                                           " Font", 5, number, digits));
    record->family_name[255] = ' ';
  } else {
    std::memset(record->family_name, ' ', sizeof record->family_name);
    std::memcpy(record->family_name, name, static_cast<size_t>(name_length));
    record->family_name_len = static_cast<int16_t>(name_length);
  }
  if (converted != kOk) return converted;

  status = yugftcinit(&record->glyph_cache, face, outlines ? FT_LOAD_NO_HINTING : 0);
  if (status != kOk) return status;
  // A symbol family's bytes are its face's own characters (glyph_cache.h).
  if (symbol_family(record->actual.family)) {
    status = yugftcsymbols(record->glyph_cache);
    if (status != kOk) return status;
  }
  const GlyphCache* cache = record->glyph_cache;
  record->height = cache->size_height;
  record->ascent = cache->size_ascent;
  record->descent = cache->size_descender < 0 ? -cache->size_descender : cache->size_descender;
  record->ascender = cache->size_ascender;
  record->max_width = record->max_width2 = record->max_advance = cache->size_max_advance;
  return yugpgetavgwidth(device, record, &record->avg_width);
}

int32_t yugpgetavgwidth(DeviceRecord* device, SvgFontRecord* record, int32_t* average) {
  char sample[kSampleRoom];
  int32_t n = RegSampleString(device->env, sample, kSampleRoom);
  if (n <= 0) {
    // An empty sample would measure nothing and divide by zero: the
    // built-in sample stands for it.
    static const char kBuiltIn[6] = {'(', '/', 'h', 'A', 'g', '\0'};
    std::memcpy(sample, kBuiltIn, sizeof kBuiltIn);
    n = sizeof kBuiltIn;
  }
  if (n > kSampleRoom) n = kSampleRoom;
  TextExtent extent{};
  const int32_t status = svg_text_extent(device, record, reinterpret_cast<const uint8_t*>(sample), n, &extent);
  *average = extent.width / n;
  return status;
}

}  // namespace zolpdsvg
