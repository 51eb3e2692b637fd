// The font chain: finding the record of a request, copying descriptors,
// releasing records.
#include <cstring>
#include <initializer_list>

#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_engine.h"
#include "fonts/font_index.h"
#include "fonts/font_record.h"
#include "fonts/font_resolution.h"
#include "fonts/glyph_cache.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Equal font requests share one record: yugpext searches for a record that serves the request and
// appends a zeroed one when there is none, while yugdfrf counts a use down and, at zero, unlinks
// and frees the record. The search goes through the index when that is ready for the chain and
// otherwise walks the chain; both routes apply serves_request, so they accept records by the same
// rules. yugpext leaves use_count untouched, so counting a use is up to its caller. The names a
// record owns come from the pool of its env and return there on release.
constexpr int64_t kReuseBit = 0x08;

// `wanted` needs no terminator, since the lengths are compared before the bytes. A mere prefix
// therefore fails: "ABC" with n = 3 does not match a stored "ABCD".
bool same_text(const char* text, const char* wanted, int32_t n) {
  return text != nullptr && wzstlen(text) == n && std::memcmp(text, wanted, static_cast<size_t>(n)) == 0;
}

// The first test of a record: does one of its names, or for a record made
// without names its family, match the request; and do style and weight.
bool candidate(const SvgFontRecord* r, const FontDescriptor* request, const char* name, int32_t n) {
  bool matched = false;
  if (n > 0) {
    char stored[kNameArea];
    // The requested typeface is normalised again on each test, because the record keeps it as the
    // host gave it. The resolved typeface below is compared unnormalised, once whole and once past
    // its engine tag.
    const int32_t m = normalised_typeface(r->request.typeface_name, stored);
    matched = (m == n && std::memcmp(stored, name, static_cast<size_t>(n)) == 0) ||
              same_text(r->actual.typeface_name, name, n) || same_text(after_engine_tag(r->actual.typeface_name), name, n);
  }
  // An equal face name is enough even when the typefaces differ; it is compared exactly, blanks
  // included.
  if (!matched && request->face_name != nullptr && r->actual.face_name != nullptr)
    matched = std::strcmp(request->face_name, r->actual.face_name) == 0;
  // The family decides only for records requested without typeface and face name. Otherwise a
  // request by family could pick up a record that was made for one particular font.
  if (!matched && request->family > 0 && r->request.typeface_name == nullptr && r->request.face_name == nullptr)
    matched = r->actual.family == request->family;
  if (!matched) return false;
  // Either the requested or the resolved value may match. A record requested with weight 500 and
  // resolved to 700 accepts 500, 700 or kWeightAny, but not 600.
  if (request->style != kStyleAny && request->style != r->request.style && request->style != r->actual.style)
    return false;
  if (request->weight != kWeightAny && request->weight != r->request.weight && request->weight != r->actual.weight)
    return false;
  return true;
}

// The second test: character set, size, angles and the reuse bit.
bool serves(const SvgFontRecord* r, const FontDescriptor* request) {
  // Size and angles may equal the requested or the resolved value: a record requested at 120 and
  // resolved to 100 serves both, but not 110. Character set and reuse bit are held against the
  // request alone, and other attribute bits are ignored, so 0x09 agrees with 0x08 but not with
  // 0x01.
  return request->charset_id == r->request.charset_id &&
         (request->size == r->request.size || request->size == r->actual.size) &&
         (request->char_angle == r->request.char_angle || request->char_angle == r->actual.char_angle) &&
         (request->baseline_angle == r->request.baseline_angle ||
          request->baseline_angle == r->actual.baseline_angle) &&
         (request->attributes & kReuseBit) == (r->request.attributes & kReuseBit);
}

// The whole test of a record against a request with a name of length n.
bool serves_request(const SvgFontRecord* r, const FontDescriptor* request, const char* name, int32_t n) {
  return candidate(r, request, name, n) && serves(r, request);
}

}  // namespace

char* copy_name(PoolObject* pool, const char* text, int32_t length) {
  if (text == nullptr || length < 0) return nullptr;
  // The zeroed extra byte is the terminator, so a length of 0 gives an empty string and not null.
  // Widening before the addition keeps the largest int32_t length from overflowing.
  auto* copy = static_cast<char*>(vmalcp_handler(pool, static_cast<int64_t>(length) + 1, kAllocZeroed));
  if (copy != nullptr && length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
  return copy;
}

void free_descriptor_names(PoolObject* pool, FontDescriptor* d) {
  // Clearing each pointer makes a second call on the same descriptor harmless.
  for (const char** name : {&d->face_name, &d->extra_name, &d->typeface_name}) {
    if (*name != nullptr) free_block(pool, const_cast<char*>(*name));
    *name = nullptr;
  }
}

void free_glyph_cache(TaskEnvironment* env, GlyphCache* cache) {
  if (cache == nullptr) return;
  PoolObject* pool = env_pool(env);
  for (GlyphNode* node = cache->first_node; node != nullptr; node = node->next) {
    if (node->user_data == nullptr) continue;
    // The attached block holds just a pointer to the outline, so the outline and its arrays must
    // go before yugftcfreeuser drops the block, and the arrays before the outline that points to
    // them.
    GlyphOutline* outline = static_cast<EmbeddedGlyph*>(node->user_data)->outline;
    if (outline != nullptr) {
      if (outline->contours != nullptr) free_block(pool, outline->contours);
      if (outline->points != nullptr) free_block(pool, outline->points);
      if (outline->tags != nullptr) free_block(pool, outline->tags);
      free_block(pool, outline);
    }
    yugftcfreeuser(node);
  }
  yugftcfree(cache);
}

void free_font_record(SvgFontRecord* record) {
  // The pool is fetched up front because the record, which holds env, is itself the last block
  // returned to it.
  PoolObject* pool = env_pool(record->env);
  free_descriptor_names(pool, &record->request);
  free_descriptor_names(pool, &record->actual);
  free_glyph_cache(record->env, record->glyph_cache);
  yugftdoneface(record->face);
  free_block(pool, record);
}

int32_t copyfattr(TaskEnvironment* env, const FontDescriptor* source, FontDescriptor* target) {
  PoolObject* pool = env_pool(env);
  // The old face name is gone before the source is read, so source and target must not share one.
  if (target->face_name != nullptr) free_block(pool, const_cast<char*>(target->face_name));
  std::memcpy(static_cast<void*>(target), source, kFontDescriptorPlainPart);
  if (source->face_name == nullptr) return kOk;
  target->face_name = copy_name(pool, source->face_name, wzstlen(source->face_name));
  return target->face_name != nullptr ? kOk : kOutOfMemory;
}

int32_t copyfnt(TaskEnvironment* env, const FontDescriptor* source, FontDescriptor* target) {
  PoolObject* pool = env_pool(env);
  for (const char** name : {&target->extra_name, &target->typeface_name}) {
    if (*name != nullptr) free_block(pool, const_cast<char*>(*name));
    *name = nullptr;
  }
  // A failed copy is remembered but does not stop the work: the remaining name and the plain part
  // are still copied.
  int32_t status = kOk;
  if (source->typeface_name != nullptr) {
    target->typeface_name = copy_name(pool, source->typeface_name, wzstlen(source->typeface_name));
    if (target->typeface_name == nullptr) status = kOutOfMemory;
  }
  if (source->extra_name != nullptr) {
    target->extra_name = copy_name(pool, source->extra_name, wzstlen(source->extra_name));
    if (target->extra_name == nullptr) status = kOutOfMemory;
  }
  const int32_t copied = copyfattr(env, source, target);
  return status != kOk ? status : copied;
}

int32_t yugpext(FontDescriptor* request, SvgFontRecord* first, int64_t size, SvgFontRecord** record,
                int32_t* mismatch, FontIndex* index) {
  *mismatch = 1;
  *record = nullptr;
  char name[kNameArea];
  const int32_t n = normalised_typeface(request->typeface_name, name);
  // A negative n switches the search off entirely, even when a face name or family is given, and a
  // new record is appended. With n = 0 there must be a face name or a positive family to search
  // by.
  const bool search = n > 0 || (n == 0 && (request->face_name != nullptr || request->family > 0));
  const bool indexed = index != nullptr && font_index_ready(index, first);
  SvgFontRecord* last = first;
  if (indexed) {
    SvgFontRecord* found = search ? font_index_find(index, request, name, n, &serves_request) : nullptr;
    if (found != nullptr) {
      *record = found;
      *mismatch = 0;
      return kOk;
    }
    // The index knows the chain's end, which saves the walk that the other branch needs to find
    // it.
    last = index->last;
  } else {
    for (SvgFontRecord* r = first; r != nullptr; r = r->next) {
      // Set before the test, so that after a fruitless walk it holds the final record, to which
      // the new one is linked.
      last = r;
      if (search && serves_request(r, request, name, n)) {
        *record = r;
        *mismatch = 0;
        return kOk;
      }
    }
  }

  PoolObject* pool = env_pool(first->env);
  auto* fresh = static_cast<SvgFontRecord*>(vmalcp_handler(pool, size, kAllocZeroed));
  // Nothing is linked yet, so a failure here leaves chain and index as they were.
  if (fresh == nullptr) return kOutOfMemory;
  std::memcpy(fresh->tag, kFontRecordTag, sizeof fresh->tag);
  // Linking comes before the names are copied, so a record whose copies fail is already part of
  // the chain and stays there.
  fresh->prev = last;
  last->next = fresh;
  if (indexed) index->last = fresh;
  // The new record takes over the first record's env, whose pool it was allocated from;
  // free_font_record later finds the pool through this field.
  fresh->env = first->env;
  *record = fresh;
  int32_t status = kOk;
  if (request->typeface_name != nullptr) {
    fresh->request.typeface_name = copy_name(pool, request->typeface_name, wzstlen(request->typeface_name));
    if (fresh->request.typeface_name == nullptr) status = kOutOfMemory;
  }
  if (request->extra_name != nullptr) {
    fresh->request.extra_name = copy_name(pool, request->extra_name, wzstlen(request->extra_name));
    if (fresh->request.extra_name == nullptr) status = kOutOfMemory;
  }
  if (copyfattr(fresh->env, request, &fresh->request) != kOk) status = kOutOfMemory;
  // The caller gets no record with missing names, though `*mismatch` still reads 1; the status has
  // to be checked first.
  if (status != kOk) *record = nullptr;
  return status;
}

// ---------------------------------------------------------- device entry

int32_t yugdfrf(DeviceHandle* h, SvgFontRecord* font) {
  DeviceRecord* device = h->device_record;
  SvgDCB* dcb = dcb_of(device);
  // A null font, or a document without control block or default font, counts as nothing to release
  // and not as an error.
  if (font == nullptr || dcb == nullptr || dcb->default_font == nullptr) return kOk;
  // Only a record of the chain is read: the index knows it by its address.
  FontIndex* index = &dcb->font_index;
  if (font_index_ready(index, dcb->default_font)) {
    // An address that is not in the chain is answered with kOk before any field behind it is read,
    // since the record may already have been freed.
    if (!font_index_holds(index, font)) return kOk;
  } else {
    const SvgFontRecord* r = dcb->default_font;
    while (r != nullptr && r != font) r = r->next;
    if (r == nullptr) return kOk;
  }
  // A negative count marks a record that stays for the whole document.
  if (font->use_count < 0) return kOk;
  // With a count of 2 the first call leaves 1 and keeps the record; the next reaches 0 and goes on
  // to release it.
  if (--font->use_count != 0) return kOk;
  // The device status must not keep pointing to a record about to be freed.
  if (device->status.font == font) device->status.font = nullptr;
  // The chain's first record has no predecessor and is not freed here, whatever its count.
  if (font->prev == nullptr) return kOk;
  // Unlinking has to come first: free_font_record expects a record that is in no chain, and its
  // links are lost once it is freed.
  font_index_unlink(index, font);
  free_font_record(font);
  return kOk;
}

}  // namespace zolpdsvg
