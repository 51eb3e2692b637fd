// The glyph cache of one face at one size.
#include "fonts/glyph_cache.h"

#include <cmath>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_engine.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// Exactly eight characters with no terminator, so the tags are copied by size and cannot be used
// as C strings.
constexpr char kCacheTag[8] = {'F', 'T', 'C', 'H', 'N', 'D', 'L', ' '};
constexpr char kNodeTag[8] = {'F', 'T', 'C', 'N', 'O', 'D', 'E', ' '};
constexpr int32_t kCopyFlags = 0x40000000;

int32_t load_flags(const GlyphCache* cache) { return cache->load_flags | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH; }

// The face's glyph slot no longer holds a glyph the cache knows.
void forget_loaded(GlyphCache* cache) {
  // The flag is cleared while the pointer still leads to the node. Flag and pointer change
  // together, so at most one node of a cache is marked loaded.
  if (cache->loaded_node != nullptr) cache->loaded_node->loaded = 0;
  cache->loaded_node = nullptr;
}

void mark_loaded(GlyphCache* cache, GlyphNode* node) {
  forget_loaded(cache);
  node->loaded = 1;
  cache->loaded_node = node;
}

// Loads a glyph into the face's slot with the engine's reserve in place,
// the face set to the cache's size; the module's status (with the held
// message). A load during which the pool refused a block is out of memory.
// The slot then holds no glyph the cache knows until the caller marks one.
int32_t load_glyph(GlyphCache* cache, uint32_t glyph_index) {
  FontMemoryHandle* engine = font_memory_handle(cache->face->memory);
  TaskEnvironment* task = face_task(cache->face);
  // Done before anything can fail, since even an unsuccessful load may have changed the slot.
  forget_loaded(cache);
  if (engine != nullptr && !engine_prepare(engine)) return yugftmsg("FT_Load_Glyph", task, FT_Err_Out_Of_Memory);
  // Names the call the message is about. It changes below if setting the size is what failed.
  const char* routine = "FT_Load_Glyph";
  FT_Error error = 0;
  if (EngineFace* shared = engine_face(cache->face)) {
    // The slot is this cache's now: another cache's glyph leaves it.
    if (shared->slot_cache != nullptr && shared->slot_cache != cache) forget_loaded(shared->slot_cache);
    // Recorded before the load, so that the next cache to use this face knows whose loaded_node to
    // clear.
    shared->slot_cache = cache;
    // Another cache may have set the face to its own size since, and loading without this would
    // give glyphs of that size.
    error = face_take_size(shared, cache->face_size);
    if (error != 0) routine = "FT_Set_Char_Size";
  }
  if (error == 0) error = FT_Load_Glyph(cache->face, glyph_index, load_flags(cache));
  // A refused block outranks the engine's own result: even a load that returned 0 is then reported
  // as out of memory.
  if (engine != nullptr && engine_refused(engine)) error = FT_Err_Out_Of_Memory;
  return yugftmsg(routine, task, error);
}

// Puts a node's glyph into the face's glyph slot unless it is there.
int32_t put_in_slot(GlyphCache* cache, GlyphNode* node) {
  // This shortcut holds because load_glyph clears loaded_node when another cache takes the slot,
  // so a match means the glyph is still there.
  if (cache->loaded_node == node) return 0;
  const int32_t status = load_glyph(cache, node->glyph_index);
  if (status == 0) mark_loaded(cache, node);
  return status;
}

// The node of a code, made with its metrics on first use; a node whose
// metrics failed before tries them again.
int32_t find_node(GlyphCache* cache, uint32_t code, GlyphNode** node) {
  *node = nullptr;
  // Bits 15 to 8 choose the page and bits 7 to 0 the entry: code 0x263A is entry 0x3A of page
  // 0x26. The reference lets the assignment below store a new page in the table itself.
  GlyphNode**& page = cache->pages[(code >> 8) & 0xFF];
  if (page == nullptr) {
    // A null entry means that the code has no node yet. The page is not cleared here, so this
    // relies on the pool handing out zeroed memory.
    page = static_cast<GlyphNode**>(cache->pool->named_allocate(cache->pool, 256 * sizeof(GlyphNode*), 0));
    if (page == nullptr) return kOutOfMemory;
  }
  GlyphNode*& slot = page[code & 0xFF];
  if (slot != nullptr) {
    *node = slot;
    slot->is_new = 0;
    // Only a node with a failed status is loaded again. For any other, the lookup costs two table
    // reads and leaves the face's slot alone.
    if (slot->metrics_status != 0) slot->metrics_status = yugftcmetrics(slot, slot->glyph_index);
    return slot->metrics_status;
  }
  auto* fresh = static_cast<GlyphNode*>(cache->pool->named_allocate(cache->pool, sizeof(GlyphNode), 0));
  if (fresh == nullptr) return kOutOfMemory;
  std::memcpy(fresh->tag, kNodeTag, sizeof kNodeTag);
  // Uses whichever character map is selected in the face. A code without a glyph gives index 0 and
  // still gets a node, so it is not searched for again.
  fresh->glyph_index = FT_Get_Char_Index(cache->face, code);
  fresh->code = code;
  // Must be set before yugftcmetrics, which reaches the face through the node's cache.
  fresh->cache = cache;
  fresh->is_new = 1;
  fresh->metrics_status = yugftcmetrics(fresh, fresh->glyph_index);
  // Stored even when the metrics failed, so a later lookup retries this node instead of making a
  // second one for the same code.
  slot = fresh;
  // Appended at the tail, which gives yugftcfirst and yugftcnext their creation order.
  fresh->prev = cache->last_node;
  if (cache->last_node != nullptr) cache->last_node->next = fresh;
  else cache->first_node = fresh;
  cache->last_node = fresh;
  *node = fresh;
  return fresh->metrics_status;
}

}  // namespace

// The order of the rows is the preference. A face with both a Unicode and an Apple Roman map takes
// the first row and gets host encoding 24, whichever map the face lists first.
const CharmapPreference kCharmapPreferences[10] = {
    {FT_ENCODING_UNICODE, 42, 24, 7, "Unicode"},
    {FT_ENCODING_MS_SYMBOL, 3, 171, 13, "Font Specific"},
    {FT_ENCODING_APPLE_ROMAN, 3, 69, 12, "Apple Roman8"},
    {FT_ENCODING_ADOBE_LATIN_1, 1, 29, 6, "Latin1"},
    {FT_ENCODING_OLD_LATIN_2, 38, 30, 6, "Latin2"},
    {FT_ENCODING_SJIS, 28, 138, 9, "Shift JIS"},
    {FT_ENCODING_PRC, 32, 126, 5, "MS936"},
    {FT_ENCODING_BIG5, 31, 123, 4, "Big5"},
    {FT_ENCODING_WANSUNG, 29, 141, 5, "MS949"},
    {FT_ENCODING_NONE, 3, 0, 13, "Font Specific"},
};

// One pixel is 64 units, hence the factor 0.015625. Adding a half and taking the floor rounds both
// signs the same way: 31 -> 0, 32 -> 1, -32 -> 0, -33 -> -1.
int32_t pixels(int64_t value) {
  return saturate32(static_cast<int64_t>(std::floor(static_cast<double>(value) * 0.015625 + 0.5)));
}

// ------------------------------------------------------------- creation

int32_t yugftcfontcei(TaskEnvironment* task, FT_Face face) {
  for (const CharmapPreference& row : kCharmapPreferences) {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
      if (static_cast<uint32_t>(face->charmaps[i]->encoding) != row.engine_encoding) continue;
      // The status is only reported. The row's encoding is returned even if the selection failed.
      yugftmsg("FT_Select_Charmap", task, FT_Select_Charmap(face, face->charmaps[i]->encoding));
      return row.host_encoding;
    }
  }
  return 0;
}

void SetEncoding(TaskEnvironment* task, GlyphCache* cache) {
  const int32_t host_encoding = gcb_anchor()->encodings->session_encoding;
  cache->encoding = yugftcfontcei(task, cache->face);
  cache->transcoder = nullptr;
  const int32_t same = wztxsam(host_encoding, cache->encoding);
  // Either result means that no transcoder is made and the chosen encoding stands.
  if (same == 1 || same == -1) return;
  if (wztxtri(task, &cache->transcoder, host_encoding, cache->encoding, kEngineTranscoderAttributes, 0) != 0) {
    cache->transcoder = nullptr;
    // The encoding is reset along with the transcoder, so the cache does not name an encoding that
    // host text cannot be converted to. The map selected in the face stays selected.
    cache->encoding = 0;
  }
}

int32_t yugftcinit(GlyphCache** cache_slot, FT_Face face, int32_t flags) {
  *cache_slot = nullptr;
  // A block refused while the face's size was set is reported here.
  FontMemoryHandle* engine = font_memory_handle(face->memory);
  if (engine != nullptr && engine_refused(engine)) return kOutOfMemory;
  KernelHandle* kernel = kernel_handle();
  if (kernel == nullptr) return kOutOfMemory;
  // The pool comes first and the cache record is its first block, so until the record exists a
  // failure has only the pool to undo.
  PoolObject* pool = kernel->create_pool(kernel, kPrivatePoolAttributes, 0, "FTCACHE");
  if (pool == nullptr) return kOutOfMemory;
  auto* cache = static_cast<GlyphCache*>(pool->named_allocate(pool, sizeof(GlyphCache), 0));
  if (cache == nullptr) {
    pool->destroy(pool);
    return kOutOfMemory;
  }
  std::memcpy(cache->tag, kCacheTag, sizeof kCacheTag);
  cache->pool = pool;
  cache->face = face;
  cache->load_flags = flags;
  const EngineFace* shared = engine_face(face);
  // A face without an EngineFace gets an empty size, and load_glyph then never sets one.
  cache->face_size = shared != nullptr ? shared->size : FaceSize{};
  cache->size_metrics = face->size->metrics;
  const FT_Size_Metrics& size = face->size->metrics;
  cache->size_ascender = pixels(size.ascender);
  cache->size_max_advance = pixels(size.max_advance);
  cache->size_ascent = pixels(size.ascender);
  cache->size_descender = pixels(size.descender);
  cache->size_height = pixels(size.height);
  // Needs cache->face, and selects the map that find_node later looks codes up in, so it has to
  // run before the first lookup.
  SetEncoding(face_task(face), cache);
  *cache_slot = cache;
  return 0;
}

// ---------------------------------------------------------------- lookups

int32_t yugftcmetrics(GlyphNode* node, uint32_t glyph_index) {
  GlyphCache* cache = node->cache;
  FT_Face face = cache->face;
  const int32_t status = load_glyph(cache, glyph_index);
  if (status != 0) return status;
  const FT_Glyph_Metrics& m = face->glyph->metrics;
  // The order is fixed: the derived fields below and the readers of node->metrics pick values by
  // position, such as 2 for horiBearingX and 4 for horiAdvance.
  const FT_Pos values[8] = {m.width,       m.height,       m.horiBearingX, m.horiBearingY,
                            m.horiAdvance, m.vertBearingX, m.vertBearingY, m.vertAdvance};
  for (int i = 0; i < 8; ++i) node->metrics[i] = pixels(values[i]);
  node->left = node->metrics[2];
  // Added in 64 bits and then held to 32, so extreme values do not wrap. A left bearing of 1 and a
  // width of 7 give 8.
  node->right = saturate32(static_cast<int64_t>(node->metrics[2]) + node->metrics[0]);
  node->hori_advance = node->metrics[4];
  // Widened before the sign change, as the lowest 32-bit value has no positive counterpart in 32
  // bits. A height of 10 with a bearing of -3 gives an extent of 13.
  const int64_t bearing_y = node->metrics[6];
  node->vert_extent = saturate32(node->metrics[1] + (bearing_y < 0 ? -bearing_y : bearing_y));
  node->descent = saturate32(-static_cast<int64_t>(cache->size_descender));
  node->ascent = cache->size_ascent;
  node->advance = (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0 ? cache->size_max_advance : node->metrics[4];
  mark_loaded(cache, node);
  return 0;
}

// The table is used only where it has an entry. Otherwise the byte is or-ed in, so 0x61 becomes
// 0xF061.
uint32_t symbol_character_of(const GlyphCache* cache, uint8_t byte) {
  if (cache == nullptr || cache->symbol_codes == nullptr || cache->symbol_codes[byte] == 0)
    return kSymbolCharacters | byte;
  return cache->symbol_codes[byte];
}

int32_t yugftcsymbols(GlyphCache* cache) {
  // The symbol map needs no table, and a table is built only once for a cache.
  if (cache->encoding == kSymbolEncoding || cache->symbol_codes != nullptr) return 0;
  FT_Face face = cache->face;
  FT_CharMap own = nullptr;
  FT_CharMap unicode = nullptr;
  static constexpr FT_Encoding kOwnEncodings[] = {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD,
                                                  FT_ENCODING_ADOBE_EXPERT, FT_ENCODING_ADOBE_LATIN_1,
                                                  FT_ENCODING_APPLE_ROMAN};
  // The order of kOwnEncodings decides, not the order of the face's maps. Once a map is found, the
  // test of own ends every later inner loop at once.
  for (const FT_Encoding wanted : kOwnEncodings) {
    for (FT_Int i = 0; own == nullptr && i < face->num_charmaps; ++i)
      if (face->charmaps[i]->encoding == wanted) own = face->charmaps[i];
  }
  for (FT_Int i = 0; unicode == nullptr && i < face->num_charmaps; ++i)
    if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE) unicode = face->charmaps[i];
  // Without both maps there is nothing to translate. This is not an error, and symbol_codes stays
  // null.
  if (own == nullptr || unicode == nullptr) return 0;
  auto* codes = static_cast<uint32_t*>(cache->pool->named_allocate(cache->pool, 256 * sizeof(uint32_t), 0));
  if (codes == nullptr) return kOutOfMemory;
  // Kept so that it can be put back: the lookups below need two other maps, while find_node
  // depends on the one chosen at creation.
  FT_CharMap selected = face->charmap;
  // The glyph of each byte in the face's own encoding ...
  FT_UInt glyphs[256];
  FT_Set_Charmap(face, own);
  for (uint32_t b = 0; b < 256; ++b) glyphs[b] = FT_Get_Char_Index(face, b);
  // ... and the character of each such glyph in its Unicode map, a
  // character outside the private use area first.
  for (uint32_t b = 0; b < 256; ++b) codes[b] = 0;
  FT_Set_Charmap(face, unicode);
  FT_UInt glyph = 0;
  // The walk goes up through the characters of the map and ends when the engine sets glyph to 0.
  for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
    const bool private_use = c >= 0xE000 && c <= 0xF8FF;
    for (uint32_t b = 0; b < 256; ++b) {
      // No break follows a match, since several bytes may share a glyph and each needs the
      // character. Bytes without a glyph keep 0 and so fall back to the U+F000 rule.
      if (glyphs[b] != glyph || glyphs[b] == 0) continue;
      const bool taken_private = codes[b] >= 0xE000 && codes[b] <= 0xF8FF;
      // The first character found stays unless it is a private one and an ordinary one follows.
      // For a glyph at U+F001 and U+FB01, the first is stored and then replaced; for U+03B1 and
      // U+F061, the first stays.
      if (codes[b] == 0 || (taken_private && !private_use)) codes[b] = static_cast<uint32_t>(c);
    }
  }
  FT_Set_Charmap(face, selected);
  // Attached only when complete, so lookups do not see a half-filled table.
  cache->symbol_codes = codes;
  return 0;
}

int32_t yugftcload(GlyphCache* cache, uint16_t code, GlyphNode** node, int16_t load) {
  uint32_t key = code;
  // The symbol map takes precedence over the table, and code 0x61 is looked up as 0xF061. With a
  // table, codes above 0xFF pass through unchanged.
  if (cache->encoding == kSymbolEncoding) key |= 0xF000;
  else if (cache->symbol_codes != nullptr && code <= 0xFF) key = symbol_character_of(cache, static_cast<uint8_t>(code));
  const int32_t status = find_node(cache, key, node);
  if (status != 0 || load == 0) return status;
  // For a node just made this loads nothing, because reading its metrics already left its glyph in
  // the slot.
  return put_in_slot(cache, *node);
}

int32_t yugftcgetnode(GlyphCache* cache, uint16_t code, GlyphNode** node) { return find_node(cache, code, node); }

int32_t yugftcfirst(GlyphCache* cache, GlyphNode** node, int16_t load) {
  *node = cache->first_node;
  if (*node == nullptr || load == 0) return 0;
  return put_in_slot(cache, *node);
}

// The caller's pointer moves on before the load, so after a failed load it already stands on the
// next node and the walk can continue. A null node stays null.
int32_t yugftcnext(GlyphNode** node, int16_t load) {
  GlyphNode* current = *node;
  *node = current != nullptr ? current->next : nullptr;
  if (*node == nullptr || load == 0) return 0;
  return put_in_slot((*node)->cache, *node);
}

// For example, 0x01020304 gives 1, 2, 3 and 4 in b1 to b4.
void GetOctets(uint32_t value, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4) {
  *b1 = static_cast<uint8_t>(value >> 24);
  *b2 = static_cast<uint8_t>(value >> 16);
  *b3 = static_cast<uint8_t>(value >> 8);
  *b4 = static_cast<uint8_t>(value);
}

// ---------------------------------------------------------- attached data

int32_t yugftcsetuser(GlyphNode* node, const void* data, int64_t length) {
  PoolObject* pool = node->cache->pool;
  const auto size = static_cast<int32_t>(length);
  void* block = node->user_data != nullptr
                    ? pool->reallocate(pool, node->user_data, size, data != nullptr ? kCopyFlags : 0)
                    : pool->named_allocate(pool, size, 0);
  node->user_data = block;
  if (block == nullptr) return kOutOfMemory;
  node->user_data_len = size;
  // Without data the block is left for the caller to fill.
  if (data != nullptr && size > 0) std::memcpy(block, data, static_cast<size_t>(size));
  return 0;
}

void yugftcfreeuser(GlyphNode* node) {
  PoolObject* pool = node->cache->pool;
  pool->named_free(pool, node->user_data);
  // Cleared so that the next yugftcsetuser allocates a new block instead of resizing a freed one.
  node->user_data = nullptr;
  node->user_data_len = 0;
}

int32_t yugftcfree(GlyphCache* cache) {
  if (cache == nullptr) return 0;
  // The face outlives the cache. If its record still named this cache, the next load for another
  // cache would call forget_loaded on released memory.
  if (EngineFace* shared = engine_face(cache->face); shared != nullptr && shared->slot_cache == cache)
    shared->slot_cache = nullptr;
  // Ended before the pool goes, because the pointer to it is kept in the cache record, which is
  // part of that pool.
  if (cache->transcoder != nullptr) wztxtrt(cache->transcoder);
  PoolObject* pool = cache->pool;
  pool->destroy(pool);
  return 0;
}

}  // namespace zolpdsvg
