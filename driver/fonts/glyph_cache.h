// The glyph cache of one face at one size.
//
// A cache chooses the face's character map, keeps the face's size metrics
// in whole pixels and maps 16-bit character codes to glyph nodes (glyph
// index and metrics in whole pixels), through a two-level table of 256
// pages of 256 entries that grows page by page. It remembers which node's
// glyph sits in the face's glyph slot (`loaded_node`) so that a caller
// walking the same glyphs reloads the slot only for another glyph, and a
// caller may attach a block of its own to a node (`user_data`).
//
// All memory of a cache comes from one named host pool, "FTCACHE", made for
// it: destroying the cache (`yugftcfree`) releases the record, its pages,
// its nodes and every attached block at once. The face is not the cache's,
// and goes after it.
//
// The caches of fonts of one face share it (font_engine.h, EngineFace):
// each keeps the size the face was set to when it was made, and a load
// sets the face to that size again when another cache set another one;
// a load for one cache leaves no other believing that its glyph is in the
// face's slot. A face sized otherwise than through `yugftsetsize` has no
// size known, and its caches use it as it is.
//
// Pixels: every 26.6 engine value becomes whole pixels rounded to the
// nearest (halves upward: 96 -> 2, -96 -> -1, -384 -> -6), held to the
// 32-bit range.
#pragma once

#include <cstdint>

#include "fonts/engine_host.h"
#include "fonts/font_engine.h"

namespace zolpdsvg {

struct GlyphCache;

struct GlyphNode {
  char tag[8];                 // "FTCNODE "
  GlyphCache* cache;
  GlyphNode* prev;             // creation order
  GlyphNode* next;
  uint32_t glyph_index;        // 0 when the face has no glyph for the code
  int64_t code;                // the code looked up (after the symbol rule)
  int32_t ascent;              // the cache's size_ascent
  int32_t descent;             // minus the cache's size_descender (>= 0)
  int32_t advance;             // max advance for a fixed-width face, else horiAdvance
  int32_t left;                // horiBearingX
  int32_t right;               // horiBearingX + width
  int32_t hori_advance;        // horiAdvance
  int32_t vert_extent;         // height + |vertBearingY|
  int32_t metrics[8];          // width, height, horiBearingX, horiBearingY,
                               // horiAdvance, vertBearingX, vertBearingY, vertAdvance
  int16_t loaded;              // 1 while this node's glyph is in the face's glyph slot
  int16_t is_new;              // 1 when the latest lookup created the node
  void* user_data;             // a caller's block from the cache's pool, or null
  int64_t user_data_len;
  int32_t metrics_status;      // 0 once the metrics are filled; else the failure
};

struct GlyphCache {
  char tag[8];                 // "FTCHNDL "
  zolhost::PoolObject* pool;            // "FTCACHE": owns the record and everything below
  GlyphNode* first_node;       // creation order
  GlyphNode* last_node;
  GlyphNode* loaded_node;      // the node whose glyph the face's slot holds, or null
  FT_Face face;                // not owned
  FaceSize face_size;          // the size the face is set to for this cache
  FT_Size_Metrics size_metrics;  // the face's size metrics at that size
  int32_t load_flags;          // every load adds FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH
  int32_t size_ascender;       // size metrics in pixels
  int32_t size_height;
  int32_t size_ascent;         // = size_ascender; what nodes' ascent takes
  int32_t size_descender;      // <= 0
  int32_t size_max_advance;
  zolhost::Converter* transcoder;       // host text -> the chosen map's encoding, or null
  int32_t encoding;            // host encoding of the chosen map; 171 = symbol; 0 = none
  GlyphNode** pages[256];      // by bits 15..8 of a code; each page by bits 7..0
  uint32_t* symbol_codes;      // symbol text on a face without the symbol map: the
                               // character of each byte (yugftcsymbols), else null
};

// One row of the character map preference table.
struct CharmapPreference {
  uint32_t engine_encoding;    // the engine's encoding tag
  int32_t charset_id;
  int32_t host_encoding;
  int16_t name_length;
  char name[35];
};
extern const CharmapPreference kCharmapPreferences[10];

// The host encoding id of the symbol character map; its codes are looked
// up or-ed with 0xF000.
constexpr int32_t kSymbolEncoding = 171;

// The character that a symbol family's byte stands for in the cache's
// face: U+F000 plus the byte where the face has the symbol character map
// (or no map of its own for the byte); otherwise the Unicode character of
// the glyph that the face's own encoding gives the byte (for the standard
// symbol encoding, 0x61 gives U+03B1), so that a viewer drawing the face
// finds it. A null cache gives U+F000 plus the byte.
constexpr uint32_t kSymbolCharacters = 0xF000;
uint32_t symbol_character_of(const GlyphCache* cache, uint8_t byte);

// Makes the cache read codes 0-255 as the bytes of symbol text: on a face
// without the symbol character map each byte is looked up as the
// character that `symbol_character_of` gives it. The table of the 256
// characters is built from the face's own encoding (an Adobe standard,
// custom, expert or Latin-1 map, else an Apple Roman one) and the glyphs
// of its Unicode map. 0, or kOutOfMemory (the cache then keeps the U+F000
// rule).
int32_t yugftcsymbols(GlyphCache* cache);

// Rounds a 26.6 engine value to whole pixels (see the header comment).
int32_t pixels(int64_t value);

// Makes the cache of a face whose character size is already set: its pool,
// the size (what `yugftsetsize` set) and its metrics, and the character map
// choice (its failures are absorbed there). 0, or kOutOfMemory (no kernel
// handle, no pool or no record; the slot is then null).
int32_t yugftcinit(GlyphCache** cache_slot, FT_Face face, int32_t load_flags);
// The node of a code, made on first use with its glyph index and metrics;
// with `load` non-zero the node's glyph is also put into the face's glyph
// slot unless it is there already. `*node` is set on every outcome but a
// failed allocation. Returns 0; kOutOfMemory; or kFontEngine (after the
// held message) when the glyph's load or metrics fail: the node is then not
// `loaded`, no node is `loaded_node` (the slot holds no known glyph), and a
// later lookup of the code tries its metrics again.
int32_t yugftcload(GlyphCache* cache, uint16_t code, GlyphNode** node, int16_t load);
// Loads the node's glyph and fills its metrics; the node becomes
// `loaded_node`. 0 or kFontEngine (kOutOfMemory when the engine ran out of
// memory, or the pool refused a block during the load; the slot then holds
// no known glyph).
int32_t yugftcmetrics(GlyphNode* node, uint32_t glyph_index);
// Gives the node a `user_data` block of `length` bytes from the cache's
// pool (resizing one it has) and copies `data` into it when given. 0, or
// kOutOfMemory with `user_data` null.
int32_t yugftcsetuser(GlyphNode* node, const void* data, int64_t length);
// Returns the node's `user_data` to the pool; `user_data` null, length 0.
void yugftcfreeuser(GlyphNode* node);
// Ends the transcoder and destroys the cache's pool. Blocks of other pools
// that attached data points to are the caller's to release first. 0.
int32_t yugftcfree(GlyphCache* cache);

// The character map choice: the first row of the preference table that one
// of the face's maps has is selected ("FT_Select_Charmap" failures are
// reported and otherwise ignored); its host encoding, 0 when none.
int32_t yugftcfontcei(zolhost::TaskEnvironment* task, FT_Face face);
// Sets the cache's `encoding` and `transcoder` from that choice: no
// transcoder when the encoding is the host text encoding; when one cannot
// be made, none and `encoding` 0.
void SetEncoding(zolhost::TaskEnvironment* task, GlyphCache* cache);

// Iteration in creation order (nothing in the module uses it). With `load`
// non-zero the node's glyph is put into the slot as `yugftcload` does.
int32_t yugftcfirst(GlyphCache* cache, GlyphNode** node, int16_t load);
int32_t yugftcnext(GlyphNode** node, int16_t load);
// The node of a code without the symbol rule and without loading.
int32_t yugftcgetnode(GlyphCache* cache, uint16_t code, GlyphNode** node);
// The four bytes of a 32-bit value, most significant first.
void GetOctets(uint32_t value, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4);

}  // namespace zolpdsvg
