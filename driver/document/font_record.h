// Font requests and the document's text font records.
//
// The host names fonts by font requests (`FontDescriptor`) and refers to
// the fonts it got back by the address of a text font record
// (`SvgFontRecord`). The driver control block keeps every font record of a
// document in one chain that starts with the default font record. Both
// records are the host's names for module records, so they live in the
// host's namespace, where the entry declarations name them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/globals.h"
#include "host/fonts.h"

struct FT_FaceRec_;  // the font engine's face (FT_Face)

namespace zolpdsvg {
struct GlyphCache;
}

namespace zolhost {

// The font request and the font as resolved: host/fonts.h (FontDescriptor).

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
};

}  // namespace zolhost
