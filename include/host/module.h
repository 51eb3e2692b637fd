// How the host finds and drives a device driver module, and what each of
// its entries does: a program driving the module reads the comment before
// each entry's type below (its arguments, what it does, what it answers).
//
// The host loads the shared library, calls `mcn_main(first anchor, second
// anchor)`, reads the image-information record it returns, follows its list
// of program connections to the driver entry, and calls that entry with two
// tables that the module fills: the device entry vector (51 slots) and the
// user-aggregate vector (7 slots). Every document is then driven through
// those tables.
//
// The headers of include/host/ include each other by their sibling names
// ("records.h"): installed, a program includes them as <zolpdsvg/host/...>
// with -I PREFIX/include; this tree's own files include them as "host/...".
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"
#include "services.h"

namespace zolhost {

// --------------------------------------------------------- image information
struct ProgramConnectionNode {
  uint64_t kind;             // 0   0xFFFFFFFFFFFF0000
  uint64_t size_a;           // 8   0x400
  uint64_t size_b;           // 16  0x400
  char entry_name[8];        // 24  "zolpdsvg", no NUL
  uint64_t zero32;           // 32
  void* entry;               // 40  the driver entry
  uint64_t count;            // 48  1
  uint64_t number56;         // 56  0x25D3
  uint64_t number64;         // 64  0x51AC88
  uint64_t number72;         // 72  0xF
};
static_assert(sizeof(ProgramConnectionNode) == 80);
static_assert(offsetof(ProgramConnectionNode, entry_name) == 24);
static_assert(offsetof(ProgramConnectionNode, entry) == 40);

struct ModuleImageInformation {
  char marker[24];                          // 0   "ZOL_Image_Information=" + 2 NULs
  uint64_t magic;                           // 24  0xB0BDEBED
  uint64_t eight;                           // 32  8
  char release[6];                          // 40
  char build_id[20];                        // 46
  char build_date[14];                      // 66
  uint64_t zero80;                          // 80
  uint64_t zero88;                          // 88
  const ProgramConnectionNode* const* connections;  // 96  null-ended list
  const char* notice;                       // 104 NUL-terminated
  char level[8];                            // 112 "001" + 5 NULs
};
static_assert(sizeof(ModuleImageInformation) == 120);
static_assert(offsetof(ModuleImageInformation, magic) == 24);
static_assert(offsetof(ModuleImageInformation, release) == 40);
static_assert(offsetof(ModuleImageInformation, build_id) == 46);
static_assert(offsetof(ModuleImageInformation, build_date) == 66);
static_assert(offsetof(ModuleImageInformation, connections) == 96);
static_assert(offsetof(ModuleImageInformation, notice) == 104);
static_assert(offsetof(ModuleImageInformation, level) == 112);

constexpr uint64_t kImageMagic = 0xB0BDEBED;

// ------------------------------------------------------- records of the calls
// Host records passed with entry calls; their layouts live with the
// subsystems that read them.
struct ColorItem;
struct RgbValue;
struct FontDescriptor;
struct FontAttributeItem;
struct FontQueryInfo;
struct FontTable;
struct TextExtent;
struct TextBox;
struct CharMetrics;
struct ImageRecord;

// ---------------------------------------------------- the device entry vector
//
// The entries, one comment each, in slot order. What they share:
// - `h` is the host's device handle: its first word leads to the device
//   record (records.h), which holds the document from `yuggpre` to
//   `yugfesl`. Coordinates and sizes are device pixels, x to the right and
//   y downward; angles are 1/64 degree, counter-clockwise when positive.
// - A status is 0 for success or a negative failure (the host's named in
//   status.h); 0x80000000 is the driver's "no document is open on the
//   device". Each entry's comment names what it answers; the answers below
//   are every entry's that they name.
// - The door: every entry but the device information and status (slots 5
//   and 6: an address in the device record, nothing changed) and the
//   no-operation checks first that the host of the device's task (the
//   device record's environment; an image's or aggregate's device where
//   the entry takes no handle) is the current host and serves the calling
//   thread, under the identity it served the document's opening with.
//   Otherwise it does nothing and answers why ("refused"): kOtherThread
//   (0x80003004) from a thread that host does not serve, on its own thread
//   while another thread's host is the current one, or once the host was
//   handed to another thread (and back) since the opening;
//   kHostNotCurrent (0x80003008) while a newer host serves the thread;
//   kNoHost (0x80003005) with no host. A call of another thread reads and
//   changes nothing of the device or its document, which goes on for its
//   own thread as if the call had not been; a refusal on the document's
//   own thread becomes its kept failure. An entry that answers nothing
//   (the page entries) does nothing; one that answers an address (the
//   bounding box) answers null. The host tells this through the door
//   (`zolserve`, services.h), which it marks on its anchor (records.h,
//   `door_mark`); a host of the platform's services alone has none, and
//   then the module keeps one rule of its own: an entry on a document
//   another thread opened answers kOtherThread and changes nothing (every
//   other call is served; the documents drawn are the same).
// - A host refusal that befalls an entry while it runs (another thread's
//   host made then) is answered by name, kOtherThread or kNoHost, in place
//   of the memory or font-engine failure it led to, and becomes the
//   document's kept failure, whatever the entry answered.
// - The kept failure: a failure of the document is kept: a refusal; a
//   failure a page entry stored; the link areas' data set failing at the
//   end of a page; and a failure for want of something the host could not
//   give that any entry answered (memory, kOutOfMemory; a file, kFileOpen,
//   kFileIo, ...; the image writer, kImageWriter; the font engine,
//   kFontEngine: the rows status.h tells by `is_resource_failure`). From
//   then on every entry for the device answers it and does nothing, but
//   the end of the document and the releases of what the program holds
//   (an aggregate, a colour array, a font table, an image's id text): the
//   end delivers nothing
//   (the destination keeps what it had), tells the failure in the error
//   log, releases the document and answers it: a document is delivered
//   whole or not at all. Any other failure an entry answers (an unknown
//   colour handle, a request the font list or the image writer cannot
//   take, ...) refused that call alone, which changed nothing: the
//   document goes on.
// - "Guarded": without an open document the entry answers 0x80000000 and
//   changes nothing, and once the document holds a stored failure it
//   answers that failure unchanged and does nothing. "Writes": guarded, and
//   a document opened for queries only (no output) counts as none.
// - A record write the system refuses stays with the output: the entries
//   go on answering 0, and the end of the document answers the failure and
//   delivers nothing. Memory the document's text cannot get ends the task
//   through the host's `xexit`, which the host catches at its call.
// - The records a call hands over (colour items, font requests, images,
//   aggregate objects) stay the host's; their layouts and what the driver
//   writes into them are in colors.h, fonts.h, images.h and aggregates.h.

// Slot 0, geometry: writes the trace line "zolpdsvg:Geometry: a, b, c, d"
// (the host's trace) and nothing else. Answers 0 or refused; consults no
// document.
using yuggeom_t = int32_t (*)(DeviceHandle* h, int32_t a, int32_t b, int32_t c, int32_t d);

// Slot 1, origin: stores (x, y) as the device status's origin (`yugstat`);
// draws nothing. Guarded, and answers nothing: without a document or with
// a stored failure the origin is not stored, nor refused (the door).
using yugorgn_t = void (*)(DeviceHandle* h, int32_t x, int32_t y);

// Slot 2, begin page: takes the name of the picture the host is about to
// draw (its name, else its member name, else "PLOTR") and, when the
// graphics options ask for it, its description (the picture is the
// device record's `picture_library` when set, else the host's:
// records.h); the end of the page picks
// the page's link areas and its description tooltip by them. Writes nothing
// itself; after an ended page it opens the next page's group. Writes, and
// answers nothing: a failure it meets is kept (the door), so it shows in
// the next entry's answer and in the end of the document's (a refused
// record write: in the end's). Refused (the door), it does nothing.
using yugeras_t = void (*)(DeviceHandle* h);

// Slot 3, end page: finishes the open element, writes the page's hot spots
// (with the printer's Tooltips on: the link areas whose picture name begins
// with the page's name) and ends the page. The next page's group opens with
// the next begin of page or drawing entry; the page's button bar (Control
// Buttons on) waits until it is known whether another page follows. A
// failure of the link areas' data set (any of its routines: the page's hot
// spots are not all there) is the document's, kept. Writes, and answers
// nothing: a failure shows as for begin page. Refused (the door), it does
// nothing.
using yugflsh_t = void (*)(DeviceHandle* h);

// Slot 4, end of document (the device record itself, not a handle): ends
// the last page, writes the trailer (index page, tooltip groups, the
// definitions with the embedded fonts and style sheets, the script,
// "</svg>"), ends a compressed stream, closes the output and releases
// everything the document holds: the device record's driver control block
// is null after it, whatever it answers, unless it is refused. Answers
// kNoDocument without a document (and 0 for one opened for queries only);
// else the close's status (a record write refused now or earlier: nothing
// is delivered), kOutOfMemory when memory failed while the trailer was
// written, or the failure of the link areas' data set or of the compressor
// (nothing delivered). A document where nothing was drawn is closed with
// nothing delivered, and answers the warning kNothingDrawn (0x80C). A
// document that holds a failure is not whole: the failure an entry stored
// (and answered), or the document's kept failure (the door's refusals
// included), is answered here, nothing delivered (the destination keeps what
// it had), the failure told in the error log, the document released; a
// document whose host stopped being the current host while it was open (a
// newer host made on its thread) so answers kHostNotCurrent. Refused from
// another thread (kOtherThread), or while its host serves no one on its
// thread (kOtherThread, kNoHost), it changes nothing and the document stays
// open.
// A document not ended before its device, task or host goes is ended by
// the host as a failed end is (the opening ties it to the host: a
// control-block slot of the clean-up registration of the driver's document
// routine, whose record is the device record).
// Every failure (negative) the end answers delivers nothing. A document
// that took its place with its images, but whose folder could not be
// flushed to the disk after, answers the warning kDeliveredNotFlushed
// (0x1003): it is delivered, in the earlier file's place, but may not
// survive a crash until the disk is flushed, as the error log says.
using yugfesl_t = int32_t (*)(DeviceRecord* device);

// Slot 5, device information: the address of the device record's
// `DeviceInformation` (records.h: resolutions, text cells, colours, the
// page's size), which the opening fills. Never null; consults no document.
using yuginfo_t = DeviceInformation* (*)(DeviceHandle* h);

// Slot 6, device status: the address of the device record's `DeviceStatus`
// (records.h: current font, colour and background, origin, mode, line
// values), which the attribute entries keep. Never null; consults no
// document.
using yugstat_t = DeviceStatus* (*)(DeviceHandle* h);

// Slot 7, background: stores the colour handle as the device status's
// background; draws nothing. Answers 0 or refused; consults no document.
using yugback_t = int32_t (*)(DeviceHandle* h, int64_t color);

// Slot 8, colour: makes the colour of handle `color` (from `yugdlcl`, or the
// status's colour or background after the opening) the colour of
// everything drawn next, and stores it in the device status. An element
// still waiting for its style is first finished in the old colour; a handle
// the colour list does not hold leaves the colour as it was. Writes;
// answers 0 (or refused).
using yugsclr_t = int32_t (*)(DeviceHandle* h, int64_t color);

// Slot 9, mode: stores the drawing mode in the device status; draws
// nothing. Answers 0 or refused; consults no document.
using yugmode_t = int32_t (*)(DeviceHandle* h, int32_t mode);

// Slot 10, line style: finishes a pending polyline or polygon, then takes
// the line width (below 1: 1), style (kLineSolid, kLineDashed), cap
// (kCapFlat, kCapRound, kCapSquare) and join (kJoinRound, kJoinBevel) for
// what is drawn next and stores them in the device status; any other style
// draws solid, any other cap or join is left to the viewer (butt, miter).
// Writes; answers 0 (or refused).
using yugstyl_t = int32_t (*)(DeviceHandle* h, int32_t width, int32_t style, int32_t cap, int32_t join);

// Slot 11, clip: clips nothing. Guarded; answers 0 (or refused).
using yugclip_t = int32_t (*)(DeviceHandle* h);

// Slot 12, font: makes `font` (a record from `yugdgtf`; null: the default
// font) the text entry's font and stores it in the device status. The
// record already current answers 0 at once. Guarded; answers 0 (or
// refused).
using yugfont_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font);

// Slot 13, font attributes: answers `count` items in place (fonts.h), each
// with a status of its own (kFontAttributeRequest for an unknown code or too
// little text room), about `font` (null: the default font; without a
// document a few answers of Courier's). Answers 0 or refused; consults no
// stored failure.
using yugqfat_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, FontAttributeItem* items, int32_t count);

// Slot 14, dot: a dot at (x, y) in the current colour, in the open path.
// Writes; answers 0 or the failure its writing stored.
// Or refused (the door).
using yugdot_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y);

// Slot 15, move: moves the current point to (x, y); draws nothing (a
// document of moves alone stays empty). Writes; answers as dot.
// Or refused (the door).
using yugmove_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y);

// Slot 16, draw: a line from the current point to (x, y), which becomes
// the current point, in the open path, in the current colour and line
// style. Writes; answers as dot.
// Or refused (the door).
using yugdraw_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y);

// Slot 17, line: a line from (x1, y1) to (x2, y2), each value's low 16
// bits (coordinates.h), in the open path. Writes; answers as dot.
// Or refused (the door).
using yugline_t = int32_t (*)(DeviceHandle* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Slot 18, rectangle: corner (x, y), `width` by `height` (a negative extent
// reaches back from the corner), filled as `fill` says: 0 and -999 outline
// only, 1 solid, 25, 50 or 75 the colour at that opacity, any other value of
// 2 or more solid; -1 to -15 a hatch in the current colour (-1 to -5 lines
// leaning forward, -6 to -10 leaning back, -11 to -15 crossed), any other
// negative value as -11. With the printer's Transparency on, one at least
// as large as the page less a pixel is left out. Writes; answers as dot.
// Or refused (the door).
using yugrect_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill);

// Slot 19, arc: the arc of the ellipse of centre (x, y) and radii rx, ry
// from `angle1` through the sweep `angle2` (exactly a whole turn, 23040:
// the whole ellipse, outlined), in the open path; `code` 16 begins it at
// the centre, 32 ends it back there, 48 both. Writes; answers as dot.
// Or refused (the door).
using yugarc_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                             int32_t angle2, int32_t code);

// Slot 20, pie: the sector of that ellipse from `angle1` through `angle2`
// (a whole turn: the ellipse), filled in the current colour. Writes;
// answers as dot.
// Or refused (the door).
using yugpie_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                             int32_t angle2);

// Slot 21, text: `length` bytes of host text, the left end of their baseline
// at (x, y), in the current font (else the default font): text in the
// host's session encoding (16-bit codes for a font of character set 42;
// for a symbol family, bytes its face maps to characters of its own),
// written as UTF-8, escaped, turned by the font's angles. A length of 0 answers 0 at once, a negative one 0
// after the guard. Writes; answers 0, the stored failure, or the failure of
// a conversion (nothing written).
// Or refused (the door).
using yugtext_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, const uint8_t* text, int32_t length);

// Slot 22, pixel block transfer: copies nothing and writes the trace line
// "zolpdsvg:PixelBlockTransfer x1,y1 x2,y2". The first argument is not
// used; the handle comes fourth and may be null. Answers kPixelBlockTransfer
// (0x80B, a warning), or refused (a handle given); consults no document.
using yugpblt_t = int32_t (*)(void* ignored, int32_t x1, int32_t y1, DeviceHandle* h, int32_t x2, int32_t y2);

// Slot 23, draw aggregate: draws the aggregate `object` holds (aggregates.h;
// made by slots 25 to 27, filled through the user-aggregate vector),
// offset by (x, y), as its kind and `code` say: points 4 a dot each, 1 a
// polyline a run, 5 a filled polygon; lines any code; boxes 1 or 100
// outlined, 5 or 101 solid, 25, 50 or 75 (125, 150, 175) at that opacity;
// arcs 1 outlined, 16, 32 or 48 as the arc entry's code, 5 filled pies.
// Writes; answers 0, the stored failure, or kAggregateRequest (0x80004819)
// for no aggregate or a code its kind lacks (nothing drawn).
// Or refused (the door).
using yugdagg_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, AggregateObject* object, int32_t code);

// Slot 24, rewrite and draw aggregate: replaces the elements of the aggregate
// `object` holds with `count` elements copied from `elements` (its kind's
// layout; runs of points that reach past them end), then draws it at (0, 0)
// as slot 23 with `code`; the last argument is not used. Answers
// kAggregateRequest for no aggregate or a count outside 0 to its capacity
// (nothing changed), else slot 23's answer.
// Or refused (the door).
using yugudwag_t = int32_t (*)(DeviceHandle* h, AggregateObject* object, const void* elements, int32_t count,
                               int32_t code, int32_t unused);

// Slot 25, build aggregate: makes an empty aggregate of `type` (0 points,
// 1 lines, 2 boxes, 3 arcs; 4 and 5 hold two values an element and draw
// nothing) with room for `capacity` elements (it grows as they come), from
// the pool of the device record's task, and stores it in `object`. Answers
// 0, kAggregateRequest for another type or a capacity below 1, or
// kOutOfMemory (0x80000803); consults no document.
// Or refused (the door).
using yugudbag_t = int32_t (*)(DeviceHandle* h, AggregateObject* object, int32_t capacity, int32_t type);

// Slot 26, make aggregate: as slot 25 for `count` elements, then copies
// `count` elements of the type's layout from `elements` into it. Answers
// as slot 25.
// Or refused (the door).
using yugudmag_t = int32_t (*)(DeviceHandle* h, AggregateObject* object, int32_t count, int32_t type,
                               const void* elements);

// Slot 27, join aggregates: makes in `result` an aggregate of their type
// holding the elements of `first`, then those of `second` (points keep
// their runs). Answers 0, kAggregateRequest when either holds none or their
// types differ or are not 0 to 3, or kOutOfMemory; consults no document.
// Or refused (the door).
using yugudjag_t = int32_t (*)(DeviceHandle* h, AggregateObject* result, AggregateObject* first,
                               AggregateObject* second);

// Slot 28, begin image: writes the image `image` describes (images.h), at
// the size `yugsime` asked for or else its own, as a PNG file beside the
// output and named after it, through the host's image writer; defines it in
// the document, attaches its id text to the record and registers the file
// with the picture's delivery object. A failure writes no markup and leaves
// the image one that cannot be drawn (a failure for want of memory, a file
// or the image writer is the document's: the kept failure above). Writes;
// answers 0, kImageRequest
// (0x80000823) for no image, kImageSize (0x80000822), 0x8000080E when the
// document's image numbers are used up, kUnknownColor (0x80007809) for a
// palette's colour handle the list does not hold, kOutOfMemory, or a
// failure of the image writer (kImageWriter, 0x8000080B: the writer cannot
// be had; kImageUnsupported, 0x80000821: a kind or depth it cannot write;
// kImageSize, kImageRequest) or of the file routines (kFileOpen, kFileIo,
// ...).
// Or refused (the door).
using yugbime_t = int32_t (*)(DeviceHandle* h, ImageRecord* image);

// Slots 29, 30 and 32: the host's own routines `yugrebi`, `yugscmp` and
// `yugrdim` (service group 222, slots 65, 67 and 68), which the driver
// entry copies into the table unchanged; the module never calls them, and
// what they take and answer is the host's (the substitute host has none:
// kNotProvided).
using host_device_entry_t = int32_t (*)(DeviceHandle* h, void* a, void* b, void* c);

// Slot 31, draw image (the image first, the handle fourth): places the image
// `yugbime` defined with its top left corner at (x, y), at the size it was
// written at; with `source_x` or `source_y` above 0 only the part of the
// image from that point on shows, `width` by `height` pixels (a clip), and
// otherwise `width` and `height` are not used. Writes; answers 0, the
// stored failure, or 0x8000080D when nothing is drawn (never begun,
// released, its begin failed, or an empty part: a `width` or `height`
// below 1). The image's own size plays no part: a source point past the
// image's edge is placed as asked, and nothing of the image shows. Or
// refused (the door).
using yugwime_t = int32_t (*)(ImageRecord* image, int32_t source_x, int32_t source_y, DeviceHandle* h, int32_t x,
                              int32_t y, int32_t width, int32_t height);

// Slot 33, open document (the address of the handle): reads the device's
// attributes and the registry keys of the device record's printer, fills
// the device information and status, makes the driver control block with
// the colour list and the default font (the printer's default typeface,
// else "ZOL Monospace": host message 306), opens the font engine, reads the
// printer's ADVANCED options, opens the output (the device record's output
// file) and writes the document head up to the first page group.
// `width_override` and `height_override` above 0 are the page's size (else
// the device's); the second, third and last arguments are not used (the
// device record's environment serves). `flags`: 1 query only (stops after
// the font set-up, with no output: the font and query entries serve, the
// entries that write answer 0x80000000); 2 exchanges the device's width and
// height unless its orientation is 1 or 3, else 4 unless it is 0 or 2. A
// document still open on the device is not touched: the opening answers
// kDocumentOpen (end it first); one opened for queries only is released.
// A device whose printer the registry does not have (no key of its name
// under CORE\PRINTING\PRINTERS) is refused before anything is made:
// kUnknownPrinter (0x80000811), the error log naming the printers the
// registry has. Answers 0, or the failure: kDocumentOpen, kUnknownPrinter,
// kOutOfMemory (the font engine's memory too; the error log says the
// document was not opened), kFontEngine (0x80000805: the font engine
// cannot open the default font's face or its own library), a failure of
// the registry (kRegistryNotFound, ...), of the output's file (kFileOpen,
// kFileIo, ..., kRecordTooSmall for a record too small for the framing,
// kHostNotCurrent for a task of a host a newer one followed), or refused
// (told in the task's error log): what was made is released, and the
// device information and status keep what was written. An opening during
// which a host call was refused fails with that refusal.
using yuggpre_t = int32_t (*)(DeviceHandle** h, void* unused1, void* unused2, int32_t width_override,
                              int32_t height_override, int32_t flags, TaskEnvironment* env);

// Slot 34, character query: the metrics (fonts.h `CharMetrics`, pixels) of
// the one host text byte at `character` in `font` (null: the default
// font). Guarded; answers 0, 0x80000000 without a set-up font, or a failure
// of the conversion or of the font engine.
// Or refused (the door).
using yugdqch_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, const uint8_t* character, CharMetrics* result);

// Slot 35, get text font: resolves the request (fonts.h; `size` in
// decipoints, or in device pixels with kFontSizeInDots; a negative size is
// set and written at its magnitude, as no document carries a negative
// font size) through the
// printer's and the font engine's registry keys to a face, and stores the
// address of the driver's font record in `*font`: a request equal to one
// resolved before gets that record, one use more. A request nothing serves
// answers its failure (kRegistryNotFound: the typeface's key not found;
// kFontEngine: the font engine cannot open its face; kOutOfMemory) with
// `*font` the default font's record. A record stays the driver's until
// `yugdfrf` releases its last use or the document ends. Guarded; answers 0
// or the failure.
// Or refused (the door).
using yugdgtf_t = int32_t (*)(DeviceHandle* h, SvgFontRecord** font, FontDescriptor* request);

// Slot 36, get font table: the printer's fonts (its PRINTER SETUP\FONTS
// keys) that pass `filter` (fonts.h), one row per typeface, style, weight
// and character set, in a table the driver makes and stores in `*table`
// until `yugdfft` hands it back. Answers 0, kFontRequest (0x8000480c) when
// the printer lists no font, or kOutOfMemory; consults no document.
// Or refused (the door).
using yugdgft_t = int32_t (*)(DeviceHandle* h, FontTable** table, FontDescriptor* filter);

// Slot 37, list shared colours: the requested values of every shared colour
// (colors.h `RgbValue`), newest first, in an array the driver allocates
// from the device's pool into `*array` (handed back with `yugdfrg`), their
// number in `*count`. Without a document: a count of 0 and no array.
// Answers 0 or kOutOfMemory.
// Or refused (the door).
using yugdlrg_t = int32_t (*)(DeviceHandle* h, RgbValue** array, int32_t* count);

// Slot 38, free colour array: frees an array `yugdlrg` gave. Answers 0 or
// refused.
using yugdfrg_t = int32_t (*)(DeviceHandle* h, RgbValue* array);

// Slot 39, modify colours: gives each item's handle the item's values and
// sets its `changed` (colors.h; kColorUnknownHandle for a handle the list
// does not hold); what is drawn next in the current colour takes its new
// values. Answers 0, also without a document, or refused.
using yugdmcl_t = int32_t (*)(DeviceHandle* h, ColorItem* items, int32_t count);

// Slot 40, query colour: the three 16-bit values the device shows for the
// handle `color`, into `rgb`. Answers 0, or kUnknownColor (0x80007809) for
// a handle the list does not hold; without a document 0, `rgb` untouched.
// Or refused (the door).
using yugdqcl_t = int32_t (*)(DeviceHandle* h, int64_t color, uint16_t* rgb);

// Slot 41, load colours: gives each of `count` items a handle for its values
// (colors.h: `handle`, and `changed` kColorShownOtherwise where a monochrome
// device shows black or white); a shared item equal to a shared colour gets
// its handle, one use more, a private one (`list` kColorPrivate) always a
// handle of its own. Guarded; answers kNoDocument without a document;
// answers 0, or kOutOfMemory when a colour cannot be held (the items before
// it keep their handles; the failure is the document's: the kept failure
// above).
// Or refused (the door).
using yugdlcl_t = int32_t (*)(DeviceHandle* h, ColorItem* items, int32_t count);

// Slot 42, free font record: releases one use of `font`; its last use frees
// the record (the default font's never; a record the document does not
// hold is left alone). Answers 0 or refused.
using yugdfrf_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font);

// Slot 43, free font table: hands back a table `yugdgft` gave. Answers 0 or
// refused.
using yugdfft_t = int32_t (*)(DeviceHandle* h, FontTable* table);

// Slot 44, release colours: releases one use of each item's handle; its last
// use deletes the colour (the two default colours stay). Releasing the
// current colour makes the foreground current again; releasing the
// background, the default background. Answers 0, also without a document,
// or refused.
using yugdrcl_t = int32_t (*)(DeviceHandle* h, ColorItem* items, int32_t count);

// Slot 45, font query: the resolved description of `font` (null: the
// default font) with its ascent, descent and largest advance (fonts.h
// `FontQueryInfo`). Answers 0; with no font and no document, the default
// request's description and 0x80000000.
// Or refused (the door).
using yugdqft_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, FontQueryInfo* info);

// Slot 46, text extent: the width (the glyphs' advances summed, unkerned),
// ascent and descent in pixels (fonts.h `TextExtent`) of `length` bytes of
// host text in `font` (null: the default font), as the text entry draws
// them. A length below 1: a zero extent and 0. Guarded; answers 0,
// 0x80000000 without a set-up font, or a failure of the conversion or of
// the font engine.
// Or refused (the door).
using yugdtxs_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length,
                              TextExtent* extent);

// Slot 47, no operation: takes nothing, does nothing, answers 0.
using yugudsim_t = int32_t (*)();

// Slot 48, text box: the four corners (fonts.h `TextBox`) of the box of
// `length` bytes of host text in `font` (null: the default font), turned by
// the font's baseline angle. A length of 0: a zero box and 0; otherwise it
// answers as slot 46.
// Or refused (the door).
using yugqtbp_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length,
                              TextBox* box);

// Slot 49, release image: frees the id text `yugbime` attached to `image`,
// which can then no longer be drawn. No handle: the document (and the
// door) is the one of the device the image was begun on. Answers 0,
// kImageRequest for no image, that document's stored failure (the id text
// then stays), or refused; a failure the document keeps does not keep the
// id text (the kept failure above).
using yuguime_t = int32_t (*)(ImageRecord* image);

// Slot 50, image size: records in `image` the height and width its next
// `yugbime` writes it at (a side of 0 or less follows the image's aspect
// ratio; both: its own size), and a third value nothing reads. No handle:
// an image begun passes the door of the device it was begun on. Answers 0,
// kImageRequest for no image, or refused.
using yugsime_t = int32_t (*)(ImageRecord* image, int32_t height, int32_t width, int32_t third);

// The 51 slots in the host's order; slot n serves device operation n.
struct DeviceEntryVector {
  yuggeom_t yuggeom;                // 0
  yugorgn_t yugorgn;                // 1
  yugeras_t yugeras;                // 2  begin page
  yugflsh_t yugflsh;                // 3  end page
  yugfesl_t yugfesl;                // 4  end of document
  yuginfo_t yuginfo;                // 5
  yugstat_t yugstat;                // 6
  yugback_t yugback;                // 7
  yugsclr_t yugsclr;                // 8
  yugmode_t yugmode;                // 9
  yugstyl_t yugstyl;                // 10
  yugclip_t yugclip;                // 11
  yugfont_t yugfont;                // 12
  yugqfat_t yugqfat;                // 13
  yugdot_t yugdot;                  // 14
  yugmove_t yugmove;                // 15
  yugdraw_t yugdraw;                // 16
  yugline_t yugline;                // 17
  yugrect_t yugrect;                // 18
  yugarc_t yugarc;                  // 19
  yugpie_t yugpie;                  // 20
  yugtext_t yugtext;                // 21
  yugpblt_t yugpblt;                // 22
  yugdagg_t yugdagg;                // 23
  yugudwag_t yugudwag;              // 24
  yugudbag_t yugudbag;              // 25
  yugudmag_t yugudmag;              // 26
  yugudjag_t yugudjag;              // 27
  yugbime_t yugbime;                // 28
  host_device_entry_t yugrebi;      // 29 host routine
  host_device_entry_t yugscmp;      // 30 host routine
  yugwime_t yugwime;                // 31
  host_device_entry_t yugrdim;      // 32 host routine
  yuggpre_t yuggpre;                // 33 open
  yugdqch_t yugdqch;                // 34
  yugdgtf_t yugdgtf;                // 35
  yugdgft_t yugdgft;                // 36
  yugdlrg_t yugdlrg;                // 37
  yugdfrg_t yugdfrg;                // 38
  yugdmcl_t yugdmcl;                // 39
  yugdqcl_t yugdqcl;                // 40
  yugdlcl_t yugdlcl;                // 41
  yugdfrf_t yugdfrf;                // 42
  yugdfft_t yugdfft;                // 43
  yugdrcl_t yugdrcl;                // 44
  yugdqft_t yugdqft;                // 45
  yugdtxs_t yugdtxs;                // 46
  yugudsim_t yugudsim;              // 47
  yugqtbp_t yugqtbp;                // 48
  yuguime_t yuguime;                // 49
  yugsime_t yugsime;                // 50
};
static_assert(sizeof(DeviceEntryVector) == 408);
static_assert(offsetof(DeviceEntryVector, yugdot) == 14 * 8);
static_assert(offsetof(DeviceEntryVector, yuggpre) == 33 * 8);
static_assert(offsetof(DeviceEntryVector, yugsime) == 50 * 8);

// ------------------------------------------------- the user-aggregate vector
//
// Each routine takes the host's aggregate object (aggregates.h) first, whose
// aggregate a build entry (device slots 25 to 27) made; values are cut to
// their low 16 bits as the elements store them (coordinates.h), and angles
// are 1/64 degree.
// A full element array grows through the object's pool. None consults a
// document; each passes the door of the object's device (aggregates.h),
// and answers as its comment says or refused.

// Slot 0, add point: appends (x, y) to a points aggregate. Answers 0,
// kAggregateRequest for no aggregate or one of another kind, or
// kOutOfMemory.
// Or refused (the door).
using yuguapnt_t = int32_t (*)(AggregateObject* object, int32_t x, int32_t y);

// Slot 1, add line: appends the line from (x1, y1) to (x2, y2) to a lines
// aggregate. Answers as add point.
// Or refused (the door).
using yugualin_t = int32_t (*)(AggregateObject* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Slot 2, add box: appends the box of corner (x, y), `width` by `height`, to
// a boxes aggregate. Answers as add point.
// Or refused (the door).
using yuguabox_t = int32_t (*)(AggregateObject* object, int32_t x, int32_t y, int32_t width, int32_t height);

// Slot 3, add arc: to an arcs aggregate, appends the arc (centre, radii,
// start and sweep); to a points aggregate, appends its points (3 to 20
// degrees apart) from its end to its start through the host's arc-point
// routine `yugapnt`; to any other kind, nothing. Answers 0,
// kAggregateRequest for no aggregate, or the failure of an append.
// Or refused (the door).
using yuguaarc_t = int32_t (*)(AggregateObject* object, int32_t x, int32_t y, int32_t rx, int32_t ry,
                               int32_t angle1, int32_t angle2);

// Slot 4, end run: ends the run of points added since the last end (a
// polyline draws each run as a line of its own). Answers 0,
// kAggregateRequest for no aggregate, or kOutOfMemory.
// Or refused (the door).
using yuguenda_t = int32_t (*)(AggregateObject* object);

// Slot 5, free aggregate: frees the aggregate, its elements and its runs;
// the object's field keeps the freed address, and the host uses the object
// no more. Answers 0, or kAggregateRequest for no aggregate.
// Or refused (the door).
using yugufagg_t = int32_t (*)(AggregateObject* object);

// Slot 6, bounding box: the address of the aggregate's box, four 16-bit
// values (least x, least y, greatest x, greatest y) over its elements (an
// arc's centre less and plus its radii), kept up to date as elements come
// and made anew after a rewrite; it lives in the aggregate until that is
// freed. Null for no aggregate, a kind outside 0 to 5, or refused.
using yugugbox_t = void* (*)(AggregateObject* object);

struct UserAggregateVector {
  yuguapnt_t yuguapnt;  // 0
  yugualin_t yugualin;  // 1
  yuguabox_t yuguabox;  // 2
  yuguaarc_t yuguaarc;  // 3
  yuguenda_t yuguenda;  // 4
  yugufagg_t yugufagg;  // 5
  yugugbox_t yugugbox;  // 6
};
static_assert(sizeof(UserAggregateVector) == 56);

// The record of two table pointers that the host hands the driver entry.
struct DriverTables {
  DeviceEntryVector* device;
  UserAggregateVector* aggregate;
};

inline constexpr const char* kDeviceSlotNames[51] = {
    "yuggeom", "yugorgn", "yugeras", "yugflsh", "yugfesl", "yuginfo", "yugstat", "yugback",
    "yugsclr", "yugmode", "yugstyl", "yugclip", "yugfont", "yugqfat", "yugdot",  "yugmove",
    "yugdraw", "yugline", "yugrect", "yugarc",  "yugpie",  "yugtext", "yugpblt", "yugdagg",
    "yugudwag", "yugudbag", "yugudmag", "yugudjag", "yugbime", "yugrebi", "yugscmp", "yugwime",
    "yugrdim", "yuggpre", "yugdqch", "yugdgtf", "yugdgft", "yugdlrg", "yugdfrg", "yugdmcl",
    "yugdqcl", "yugdlcl", "yugdfrf", "yugdfft", "yugdrcl", "yugdqft", "yugdtxs", "yugudsim",
    "yugqtbp", "yuguime", "yugsime"};
inline constexpr const char* kAggregateSlotNames[7] = {"yuguapnt", "yugualin", "yuguabox", "yuguaarc",
                                                       "yuguenda", "yugufagg", "yugugbox"};

// The exported entries, as the host looks them up.
using mcn_main_t = const ModuleImageInformation* (*)(HostAnchor* first, ProcessAnchor* second);
using driver_entry_t = int32_t (*)(void* ignored, DriverTables* tables);

}  // namespace zolhost
