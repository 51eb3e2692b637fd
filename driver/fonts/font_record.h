// The document's text font records and the font chain.
//
// The host names a font by a font request (`FontDescriptor`, include/host/
// fonts.h) and gets back the address of a text font record
// (`SvgFontRecord`), which it passes to the font, text and query entries
// and finally to `yugdfrf`. The driver control block keeps every record of
// a document in one chain that starts with the default font record
// (`default_font`, made when the document is opened, `use_count` -1 for
// good); every further record is appended to it. Beside the chain, its
// index (fonts/font_index.h) finds the record of a request and tells a
// record of the chain by its address, however long the chain.
//
// A record owns its strings (the request's typeface, face and extra names,
// the resolved typeface and face names) and its glyph cache; all of them
// come from the pool of the record's `env`. Its face is one open of the
// document's font engine, shared with every other record of that face
// (font_engine.h): the record's release releases it, and the face goes
// with the last record that uses it.
//
// The host knows the record by name only (host/records.h), so the record
// is defined under that name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/globals.h"
#include "host/fonts.h"

struct FT_FaceRec_;  // the font engine's face (FT_Face)

namespace zolpdsvg {
struct GlyphCache;
struct FontIndex;
}

namespace zolhost {

// One distinct font of a document. All fields start zero.
struct SvgFontRecord {
  char tag[8];                    // "svgFONTD"
  SvgFontRecord* prev;            // the chain; null for the default font record
  SvgFontRecord* next;
  FontDescriptor request;         // the request as made, with the record's own name copies
  FontDescriptor actual;          // the font as resolved
  int32_t ascent;                 // pixels
  int32_t descent;                // pixels, positive
  int32_t max_advance;            // pixels
  TaskEnvironment* env;           // its pool holds the record and its strings
  int32_t use_count;              // -1 for the default record; at 0 the record goes
  int32_t size;                   // decipoints the face was set to
  int32_t height;                 // pixels
  int32_t avg_width;              // pixels, average width of the sample text
  int32_t max_width;              // pixels
  int32_t ascender;               // pixels
  int32_t max_width2;             // pixels, the same value again
  int32_t text_charset;           // the request's character set; 42: 16-bit text
  int32_t family_class;           // the resolved family; 4 and 10: symbol text
  int64_t query_value17;          // reported by the font-attribute query as code 17
  int64_t query_value18;          // reported as code 18
  int16_t typeface_len;           // the default record's typeface
  char typeface[256];
  int16_t family_name_len;        // the SVG font family of text styles and font definitions
  char family_name[256];          // blank filled
  int16_t format_len;             // the default record's typeface format
  char format[32];
  char engine_tag[8];             // "FREETYPE" once a face is set up
  FT_FaceRec_* face;              // the font engine's face
  zolpdsvg::GlyphCache* glyph_cache;  // the record's glyph cache
  int32_t font_number;            // n of the SVG font id "Font" n
  char engine_tag2[8];            // "FREETYPE" once a face is set up
  uint8_t sfnt;                   // the face's SFNT flag bit (8 or 0)
  int16_t embeddable;             // 1: the face may be embedded
  int16_t face_family_len;        // the face's own family name, without an SVG font's number
  char face_family[256];
  int16_t names_svg_font;         // 1: `family_name` names an SVG font the document defines
};
static_assert(offsetof(SvgFontRecord, request) == 24);
static_assert(offsetof(SvgFontRecord, actual) == 24 + sizeof(FontDescriptor));

}  // namespace zolhost

namespace zolpdsvg {

constexpr char kFontRecordTag[8] = {'s', 'v', 'g', 'F', 'O', 'N', 'T', 'D'};
constexpr char kEngineTag[8] = {'F', 'R', 'E', 'E', 'T', 'Y', 'P', 'E'};

// The size a record's face is set to and its text styles write, in
// decipoints, for the size `requested`: its magnitude. A document carries
// no negative font size (CSS refuses one), and a program that asks for -120
// means the size of 120 (the most negative size is held to the largest).
constexpr int32_t face_size(int32_t requested) {
  return requested >= 0 ? requested : requested == INT32_MIN ? INT32_MAX : -requested;
}

// Symbol families: their text is single-byte codes, never reordered.
inline bool symbol_family(int32_t family_class) {
  return family_class == zolhost::kFamilySymbol || family_class == zolhost::kFamilyDingbats;
}

// ------------------------------------------------------ outline copies
//
// While the text entry sets text in an embedded SVG font, measuring a text
// attaches to every glyph node met for the first time an `EmbeddedGlyph`
// (the node's `user_data`) that points to a copy of the glyph's outline.
// The SVG font definitions read the copies at the end of the document.

// A copy of one glyph's outline, in the engine's outline layout: points in
// 26.6 pixels at the face's character size (y upward); each tag keeps its
// two low bits (bit 0 on the curve; off it, bit 1 a cubic control point);
// each contour entry is the index of the contour's last point. A glyph
// without points has no arrays and zero counts. `advance` is the glyph's
// advance width as the engine computes it before any hinting, in 16.16
// pixels at the same size (0 when unknown). The record and its arrays come
// from the pool of the font record's `env`.
struct GlyphOutline {
  int16_t n_contours;
  int16_t n_points;
  int64_t (*points)[2];   // n_points x (x, y)
  uint8_t* tags;          // n_points
  int16_t* contours;      // n_contours
  int32_t flags;          // 0
  int64_t advance;        // 16.16 pixels
};
static_assert(offsetof(GlyphOutline, points) == 8);
static_assert(offsetof(GlyphOutline, tags) == 16);
static_assert(offsetof(GlyphOutline, contours) == 24);
static_assert(offsetof(GlyphOutline, flags) == 32);

// The block attached to a glyph node (the glyph cache keeps its own copy).
struct EmbeddedGlyph {
  int16_t has_outline;    // 1
  int16_t reserved[3];
  GlyphOutline* outline;  // the copy; never null in an attached block
};

// Copies the outline of the glyph in the face's glyph slot of `font` into
// `outline` (the caller's record): three arrays from the pool of the
// font's `env` (tags, points, contours; none for a contour count of 0 or
// less), the counts, the tags reduced to their two low bits (in the
// engine's own array too) and the contour ends; `flags` and `advance` are
// not touched. An outline without points changes nothing and allocates
// nothing. Arrays the record held before are not released. 0, or
// kOutOfMemory (every array obtained is returned, the record's counts keep
// their values, its array fields are cleared, the engine's tags are as
// they were).
int32_t svg_store_outlines(zolhost::SvgFontRecord* font, GlyphOutline* outline);

// ------------------------------------------------------ the font chain

// Finds the record of the chain starting at `first` that serves `request`
// (`*mismatch` 0), or appends a new zero-filled record of `size` bytes
// holding the request with its own name copies (`*mismatch` non-zero). A
// record serves a request when a name (typeface, its engine-font form, or
// face name) or, for a record made without names, the family matches,
// style and weight match (-1 accepts any), and character set, size, both
// angles and attribute bit 0x08 agree. Typeface names compare with runs of
// blanks squeezed and trailing blanks ignored; a name too long for the
// 256-byte work area matches nothing but its own record. 0, or kOutOfMemory
// (`*record` then null; a record already appended stays in the chain).
// With the chain's `index` (fonts/font_index.h; null: none) the search and
// the chain's end take the same time however many records the chain holds;
// the record appended is then the index's `last`, and the caller files it
// once its fields are final.
int32_t yugpext(zolhost::FontDescriptor* request, zolhost::SvgFontRecord* first, int64_t size, zolhost::SvgFontRecord** record,
                int32_t* mismatch, FontIndex* index);

// Copies the plain part of `source` and a copy of its face name into
// `target` (whose own face name is released first). 0, or kOutOfMemory
// with the target's face name null.
int32_t copyfattr(zolhost::TaskEnvironment* env, const zolhost::FontDescriptor* source, zolhost::FontDescriptor* target);
// Copies a whole descriptor with its three names (the target's typeface
// and extra names are released first). 0, or kOutOfMemory when a copy
// cannot be had (the other copies are still made).
int32_t copyfnt(zolhost::TaskEnvironment* env, const zolhost::FontDescriptor* source, zolhost::FontDescriptor* target);

// A NUL-terminated copy of `length` bytes of `text` from the pool, or null.
char* copy_name(zolhost::PoolObject* pool, const char* text, int32_t length);
// Releases the names a descriptor owns (face, extra and typeface names)
// and clears them.
void free_descriptor_names(zolhost::PoolObject* pool, zolhost::FontDescriptor* descriptor);

// Releases the outline copies attached to the nodes of a glyph cache, then
// the cache. Null does nothing.
void free_glyph_cache(zolhost::TaskEnvironment* env, GlyphCache* cache);
// Releases a record that is no longer in any chain: its names, its glyph
// cache with the outline copies, its open of the face, and the record.
void free_font_record(zolhost::SvgFontRecord* record);

}  // namespace zolpdsvg
