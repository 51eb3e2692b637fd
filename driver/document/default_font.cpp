// The default font record of a new document.
#include "document/default_font.h"

#include <cstring>

#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_defaults.h"
#include "fonts/font_resolution.h"
#include "fonts/font_setup.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Longest name copied, in bytes. Both name fields of the record must hold at least this many,
// because set_names clamps to this constant and not to the size of the field.
constexpr int32_t kNameField = 256;

// Sets a record's typeface and family name to the same text.
void set_names(SvgFontRecord* record, const char* text, int32_t length) {
  // A null text may come with length 0, as InitializeFontList passes it when the request has no
  // typeface name; the text is then not read and both names end up empty.
  if (length < 0) length = 0;
  if (length > kNameField) length = kNameField;
  std::memset(record->typeface, 0, sizeof record->typeface);
  std::memset(record->family_name, 0, sizeof record->family_name);
  if (length > 0) {
    std::memcpy(record->typeface, text, static_cast<size_t>(length));
    std::memcpy(record->family_name, text, static_cast<size_t>(length));
  }
  record->typeface_len = static_cast<int16_t>(length);
  record->family_name_len = static_cast<int16_t>(length);
}

// The request a default font record starts from.
FontDescriptor default_request() {
  FontDescriptor request = default_font_request();
  request.attributes = 6;
  request.host44 = 0;
  request.host48 = 0;
  request.host52 = 1;
  return request;
}

}  // namespace

void GetDefaultFont(SvgFontRecord* record, TaskEnvironment* env, const CountedName* device_name) {
  PoolObject* pool = env_pool(env);
  FontDescriptor* request = &record->request;
  // A non-zero status is handled here and not passed on; the request may already be partly filled,
  // and only its typeface name is replaced.
  if (yugpdefaultfontinfo(env, device_name, request, &kFreetypeFontGroup) != 0) {
    set_names(record, kFallbackFamily, kFallbackFamilyLength);
    // The request owns its name as a block of this pool, so a name left by the failed lookup is
    // freed before the pointer is overwritten.
    if (request->typeface_name != nullptr) free_block(pool, const_cast<char*>(request->typeface_name));
    request->typeface_name = copy_name(pool, kFallbackFamily, kFallbackFamilyLength);
  }
  record->size = face_size(request->size);
  SubcategoryName format{};
  // The name can still be null when the fall-back copy failed. The record's format is then left
  // alone, as it is when the format lookup fails.
  if (request->typeface_name != nullptr &&
      yugpgetformat(env, device_name, request->typeface_name, &kFreetypeFontGroup, &format) == 0) {
    record->format_len = format.length;
    std::memcpy(record->format, format.text, sizeof record->format);
  }
}

int32_t InitializeFontList(TaskEnvironment* env, SvgDCB* dcb, const CountedName* device_name) {
  auto* record = alloc_record<SvgFontRecord>(env_pool(env));
  if (record == nullptr) return kOutOfMemory;
  std::memcpy(record->tag, kFontRecordTag, sizeof record->tag);
  record->prev = nullptr;
  record->next = nullptr;
  dcb->default_font = record;
  // Must come before GetDefaultFont, which updates this request in place; assigning it later would
  // wipe the lookup's result.
  record->request = default_request();
  GetDefaultFont(record, env, device_name);
  record->env = env;
  const FontDescriptor& request = record->request;
  // A successful lookup sets no record names, so they are taken from the request here, replacing
  // any that the fall-back wrote.
  if (request.face_name != nullptr || request.typeface_name != nullptr) {
    const char* typeface = request.typeface_name;
    set_names(record, typeface, typeface != nullptr ? wzstlen(typeface) : 0);
  } else {
    set_names(record, kFallbackFamily, kFallbackFamilyLength);
  }
  return kOk;
}

}  // namespace zolpdsvg
