// The driver control block: everything the driver knows about one open
// document.
//
// The block has two parts. Its head (eye-catcher, font chain, colour chains)
// is used only by the entry functions. Everything after the head is the
// writer part, `SvgWriter`: the SVG writers receive its address, never the
// block's, and never reach the head. Both views are one object, so a writer
// that changes a field changes it for the entry functions too.
//
// The block comes from the task environment's pool zero-filled; a field
// without an opening value reads 0, null or empty. The block owns the output
// control block, the document buffer's bytes, `text_buffer`, the deflate
// stream and its output area, `element.polygon_points`, the colour resource list (and with it
// every colour record), the font chain and the font engine instance
// (`fonts.library`); it does not own `env`, `settings.graphics_options` or
// `interactive.link_handle`'s data set.
//
// Fixed places: the writer part begins 32 bytes into the block, and its
// second word is the output control block; the document buffer's fields
// have fixed offsets of their own. The writer's other fields are grouped in
// named parts (settings, counters, page, pen, element, fonts, interactive)
// with no fixed place.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "binding/driver_status.h"
#include "binding/globals.h"
#include "writer/document_outcome.h"
#include "host/settings.h"

struct z_stream_s;      // the compressor's stream (z_stream)

namespace zolhost {
struct GraphicsOptions;
}

namespace zolpdsvg {

// A registry flag (dtd, clip_path, tooltips, transparency, animation) is
// read by the one rule, wherever it acts: on when its low 16 bits are 1.
using zolhost::flag_on;

struct OutputControlBlock;
struct SvgWriter;
struct FontMemoryHandle;
struct ResourceList;
struct ColorRecord;
struct ColorIndexSlot;
struct FontIndexSlot;

// The text of a compressed document on its way to the compressor. `data`
// holds `length` bytes of document text in its output form (no terminator);
// `length` never exceeds `capacity`. When a piece does not fit, the text
// held so far goes to `writer`'s deflate stream (writer/document_stream.h)
// and the buffer starts again empty; it grows only for a piece larger than
// the whole buffer (and always grows when it has no writer). Null and 0
// when the document is not compressed.
struct DocumentBuffer {
  uint8_t* data;      // the bytes; from the environment's pool
  int64_t capacity;   // bytes allocated at `data`
  int32_t length;     // bytes in use
  int32_t exhausted;  // 1 once it could not grow: the task ended, the text is incomplete
  SvgWriter* writer;  // the writer whose deflate stream takes the text
};
static_assert(offsetof(DocumentBuffer, data) == 0);
static_assert(offsetof(DocumentBuffer, capacity) == 8);
static_assert(offsetof(DocumentBuffer, length) == 16);

// The document buffer's size, when the document is compressed.
constexpr int64_t kDocumentBufferSize = 131072;
// The compression method that collects the document in the document buffer.
constexpr int32_t kCompressInMemory = 4;

// What the opening decided for the whole document; read by the writers,
// changed by nobody after the document head.
struct DocumentSettings {
  int32_t version;                   // 0 SVG 1.0, 1 SVG 1.1, 2 SVG 1.2, 3 Tiny 1.1, 4 Tiny 1.2, 5 Basic 1.1
  int16_t dtd;                       // flag_on: XML and document type declarations are written
  int16_t clip_path;                 // flag_on: page groups are clipped by the clip box
  int16_t page_view_box;             // 1: the root's view box is the page's own (no option gave one)
  int16_t root_size_given;           // 1: an option gave the root's width or height
  int32_t width;                     // device width in pixels
  int32_t height;                    // device height in pixels
  int32_t x_dpi;                     // horizontal resolution in dots per inch, rounded
  int32_t y_dpi;                     // vertical resolution in dots per inch, rounded
  int32_t page_layout;               // 0 pages run on below each other, 1 pages lie on top of each other
  int16_t transparency;              // flag_on: transparency on
  int16_t animation;                 // flag_on: animation on
  int32_t compression_method;        // 4: text goes through `document` to the deflate stream; else straight out
  int32_t compression_level;         // deflate level
  int32_t compression_header;        // wrapper of the compressed document: 0 GZIP, 1 ZLIB
  double text_stroke_width;          // stroke width of the text style sheet
  zolhost::GraphicsOptions* graphics_options;  // the host's graphics options block (not owned)
};

// The numbers the document's ids carry, each raised before it is used.
struct IdCounters {
  int32_t page;     // number of the current page group ("Page" n)
  int32_t pattern;  // hatch pattern counter, raised before each definition
  int32_t font;     // last number given to an embeddable font ("Font" n)
  int32_t image;    // last number given to an image ("Image" n)
  int32_t clip;     // last number given to an image clip ("imageBox" n)
};

// The page being written.
struct PageState {
  int32_t offset;           // sum of the heights of the pages already ended
  int16_t name_len;         // length of `name`
  char name[256];           // name of the current page
  int32_t description_len;  // length of `description`
  char description[2048];   // description of the current page
  int16_t ended;            // 1: the host ended the page; its group is still open, and the next page's
                            // group opens (after this one's end) only with what is drawn next
  void (*owed_bar)(SvgWriter*);  // the ended page's button bar, written (and cleared) once it is known
                                 // whether another page follows: by the next page's start or the end
};

// The drawing attributes: the current colour and the line style.
struct Pen {
  char color_value[8];               // current colour text: "#", six hex digits, ";"; no terminator
  int64_t color;                     // handle of the current colour; written only by svg_color
  int64_t foreground;                // handle of the default foreground colour
  int64_t background;                // handle of the default background colour
  int32_t line_style;                // host line style code (kLineDashed)
  int32_t line_width;                // stroke width, at least 1
  int32_t line_cap;                  // host line cap code (kCapRound, kCapSquare)
  int32_t line_join;                 // host line join code (kJoinRound, kJoinBevel)
};

// The element the last drawing call left open and the aggregate group it
// sits in (writer/pending_element.h finishes them).
struct PendingElement {
  int16_t path_open;                 // 1: an element is open and waits for its stroke style
  int16_t path_data_open;            // 1: the open path takes further path data
  int16_t fill_pending;              // 1: the open element waits for its fill style
  int16_t open;                      // 1: a styled polygon element waits for its end
  int16_t style_open;                // 1: a style attribute is written; the element still needs its end
  int16_t polygon_outline;           // nonzero while a polygon's outline joins its own element
  int16_t group_open;                // 1: an aggregate group is open
  int32_t fill;                      // fill value of the pending element (hatch kinds are negative)
  int32_t current_x;                 // x of the current point of the open path
  int32_t current_y;                 // y of the current point of the open path
  int32_t translate_x;               // x translation of the open aggregate group
  int32_t translate_y;               // y translation of the open aggregate group
  int64_t aggregate_count;           // element count of the aggregate being drawn
  void* polygon_points;              // pool copy of the last polygon aggregate's points (4 bytes a point)
};

// The document's fonts: the default font's metrics and the embedding of
// SVG fonts.
struct FontState {
  int16_t embedding;             // 1: embeddable fonts are written as SVG fonts
  int16_t embedding_glyphs;      // 1 while the text entry asks for a font to embed
  int32_t glyph_outline_factor;  // factor for embedded glyph outlines
  int32_t ascent;                // ascent of the default font
  int32_t descent;               // descent of the default font
  int32_t max_advance;           // largest advance of the default font
  FontMemoryHandle* library;     // the document's font engine instance (fonts/font_engine.h: FontEngine)
};

// The box that holds the whole index page, in its own coordinates, when
// its entries reach beyond the page; `width` 0 when they fit on the page.
struct IndexBox {
  int32_t left;    // x of the box's left edge (0, or the leftmost entry)
  int32_t width;   // width of the box
  int32_t height;  // height of the box from y = 0
};

// Hot spots, tooltips, page control buttons and the index page.
struct InteractiveState {
  int16_t control_buttons;           // 1: page control buttons
  int16_t tooltips;                  // flag_on: tooltips on
  int16_t area_tooltips;             // 1 once a hot-spot area has been written
  int16_t page_tooltips;             // 1 once a page's description has been written as its tooltip
  int16_t in_index_page;             // 1 while the index page is written
  int32_t index_view;                // index page style: 0 list, 1 thumbnails
  int32_t index_extent;              // extent the index page needs beyond the page size
  IndexBox index_box;                // the index page's whole box, when it leaves the page
  int32_t tooltip_lines;             // largest number of tooltip lines written so far
  int32_t link_vars;                 // variable-list id of the link-area data set
  void* link_handle;                 // read handle of the link-area data set
  int16_t tooltip_family_len;        // length of `tooltip_family`
  char tooltip_family[256];          // font family of the tooltip text
  int32_t tooltip_font_size;         // font size of the tooltip text
  double tooltip_opacity;            // opacity of the tooltip box
};

// The writer part of the driver control block. Its first two words are
// fixed (the task environment, then the output control block); the rest is
// grouped by what it serves and has no fixed place.
struct SvgWriter {
  zolhost::TaskEnvironment* env;           // the task environment; its pool serves every allocation of the document
  OutputControlBlock* iocb;       // the open output; the only reference to it
  DocumentBuffer document;        // the document text on its way to the deflate stream (compression method 4)
  int32_t column;                 // output column: bytes on the current line
  // The document's failures, stored and kept, and the identities its
  // entries are checked against at the door (document_outcome.h).
  DocumentOutcome outcome;
  int16_t nothing_drawn;          // 1 from the opening until the first drawing call
  int16_t document_ended;         // 1 once the end of the document has begun
  int16_t images_written;         // 1 once an image file was written (noted at the end)
  int16_t images_undefined;       // 1 once an image was begun for an output that is no file (none is drawn)
  ResourceList* color_resources;  // owns the colour records and gives their handles
  z_stream_s* zstream;            // the deflate stream of a compressed document, once text has gone to it
  uint8_t* zoutput;               // the deflate stream's output area; it holds `zheld` bytes not yet written
  int32_t zheld;                  // compressed bytes waiting for their record (at most 255 between calls)
  int32_t zstatus;                // first failure of the compression; 0 while it is sound
  uint8_t* text_buffer;           // scratch area for text conversion
  int32_t text_buffer_size;       // bytes at `text_buffer`
  DocumentSettings settings;      // what the opening decided for the whole document
  IdCounters counters;            // the numbers of the document's ids
  PageState page;                 // the page being written
  Pen pen;                        // the current colour and line style
  PendingElement element;         // the element left open and its aggregate group
  FontState fonts;                // the default font's metrics, SVG font embedding
  InteractiveState interactive;   // hot spots, tooltips, control buttons, index page
};
static_assert(offsetof(SvgWriter, iocb) == 8, "the output control block is the writer's second word");

// The shared colour chain's index by requested values (the colour list's
// own, document/color_list.cpp): `capacity` slots (a power of two, or 0
// before it is first needed), `count` in use. `unusable` 1 once a growth
// was refused: the chain is then searched as it stands.
struct ColorIndex {
  ColorIndexSlot* slots;
  int32_t capacity;
  int32_t count;
  int16_t unusable;
};

// The font chain's index by request and by address (fonts/font_index.h):
// `capacity` slots (a power of two, or 0 before it is first needed),
// `count` in use, `order` the place given to the next record filed, `last`
// the chain's end while the index is in use, `pool` the one its slots come
// from. `unusable` 1 once the pool refused it: the chain is then searched
// as it stands.
struct FontIndex {
  FontIndexSlot* slots;
  int32_t capacity;
  int32_t count;
  int64_t order;
  zolhost::SvgFontRecord* last;
  zolhost::PoolObject* pool;
  int16_t unusable;
};

// The whole block: the head, then the writer part.
struct SvgDCB {
  char tag[8];                       // "svgDCB  "
  zolhost::SvgFontRecord* default_font;       // first record of the font chain: the device's default font
  ColorRecord* colors;               // head of the shared colour chain
  ColorRecord* unshared_colors;      // head of the private colour chain
  SvgWriter writer;                  // everything the SVG writers see
  ColorIndex color_index;            // finds a shared colour by its requested values
  // The control-block slot that ties the document to the host (its record
  // is the device record), so that the host ends a document its device,
  // task or host leaves open (document_release.h); null anchor: not tied.
  zolhost::ControlBlockAnchor* tie_anchor;
  int32_t tie_slot;
  FontIndex font_index;              // finds the record of a font request
};
static_assert(offsetof(SvgDCB, writer) == 32, "the writer part begins 32 bytes into the block");
static_assert(offsetof(SvgDCB, writer) + offsetof(SvgWriter, iocb) == 40);

constexpr char kSvgDcbTag[8] = {'s', 'v', 'g', 'D', 'C', 'B', ' ', ' '};

// The driver control block of the device behind a handle, or null.
// The record's word is written by the document's own thread alone (its
// opening and its release, publish_dcb) and read as an atomic value, since
// an entry from another thread reads it at the door.
inline SvgDCB* dcb_of(zolhost::DeviceRecord* device) {
  return device != nullptr
             ? static_cast<SvgDCB*>(std::atomic_ref<void*>(device->dcb).load(std::memory_order_acquire))
             : nullptr;
}
inline void publish_dcb(zolhost::DeviceRecord* device, SvgDCB* dcb) {
  std::atomic_ref<void*>(device->dcb).store(dcb, std::memory_order_release);
}
inline SvgDCB* dcb_of(zolhost::DeviceHandle* h) { return h != nullptr ? dcb_of(h->device_record) : nullptr; }

}  // namespace zolpdsvg
