// The host's image record, as the module sees it.
//
// The host describes one image in an `ImageRecord` and hands the record to
// the image entries: yugsime records the size the image is to be written at,
// yugbime writes the image (through the host's image writer) and defines it
// in the document, attaching an id text to the record, yugwime places the
// defined image on the page, yuguime releases the id text.
//
// Pixel layouts the substitute host gives:
// - kind 1 (direct colour), 24 bits per pixel: three bytes red, green, blue
//   per pixel; 32 bits per pixel: red, green, blue and a fourth byte (alpha,
//   marked by `pixel_flag` 1). Rows follow each other, `row_length` bytes
//   each.
// - kind 3 (colours by handle), 8 bits per pixel: one palette index per
//   pixel; `color_handles` holds `palette_count` colour handles, and the
//   driver fills `palette` (three 16-bit values per entry) from them.
// The driver may change kind, palette, row length, data size, pixels, bits
// per pixel and pixel flag in place (it repacks 32-bit pixels to 24 bits and
// turns a kind 3 image into kind 0 with a palette); the host's pixel room
// stays the host's.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "records.h"
#include "status.h"

namespace zolhost {

constexpr int16_t kImagePalette = 0;      // indices into `palette` (after yugbime)
constexpr int16_t kImageDirect = 1;       // pixels hold the colour
constexpr int16_t kImageColorHandles = 3; // indices into `color_handles`

// Entries of `palette`: red, green, blue.
struct ImagePaletteEntry {
  uint16_t red, green, blue;
};
static_assert(sizeof(ImagePaletteEntry) == 6);

// State the driver records with the device once the image is begun.
constexpr int32_t kImageBegun = 2;

struct ImageRecord {
  int16_t width;                 // 0: pixels per row
  int16_t height;                // 2: rows
  int16_t kind;                  // 4: kImage...
  int16_t row_length;            // 6: bytes per row
  int64_t palette_count;         // 8: palette entries (and colour handles)
  ImagePaletteEntry* palette;    // 16: or null; the driver allocates it when null
  int64_t data_size;             // 24: bytes of pixel data
  uint8_t* pixels;               // 32
  uint8_t bits_per_pixel;        // 40: 8, 24 or 32
  uint8_t pixel_flag;            // 41: 1 when the fourth byte of a 32-bit pixel is alpha
  uint8_t host42[6];             // 42
  char* id_text;                 // 48: "Image" and the image number; the driver's
  const int64_t* color_handles;  // 56: `palette_count` colour handles (kind 3)
  DeviceHandle* device;          // 64: recorded by yugbime
  int32_t state;                 // 72: kImageBegun once recorded
  int32_t requested_height;      // 76: yugsime's first value
  int32_t requested_width;       // 80: yugsime's second value
  int32_t requested_third;       // 84: yugsime's third value
};
static_assert(sizeof(ImageRecord) == 88);
static_assert(offsetof(ImageRecord, height) == 2);
static_assert(offsetof(ImageRecord, kind) == 4);
static_assert(offsetof(ImageRecord, row_length) == 6);
static_assert(offsetof(ImageRecord, palette_count) == 8);
static_assert(offsetof(ImageRecord, palette) == 16);
static_assert(offsetof(ImageRecord, data_size) == 24);
static_assert(offsetof(ImageRecord, pixels) == 32);
static_assert(offsetof(ImageRecord, bits_per_pixel) == 40);
static_assert(offsetof(ImageRecord, pixel_flag) == 41);
static_assert(offsetof(ImageRecord, id_text) == 48);
static_assert(offsetof(ImageRecord, color_handles) == 56);
static_assert(offsetof(ImageRecord, device) == 64);
static_assert(offsetof(ImageRecord, state) == 72);
static_assert(offsetof(ImageRecord, requested_height) == 76);
static_assert(offsetof(ImageRecord, requested_width) == 80);
static_assert(offsetof(ImageRecord, requested_third) == 84);

// The size yugbime writes an image at (and defines it at in the document):
// the requested one (yugsime), the missing side following the image's
// aspect ratio, rounded; else the image's own. 0 for a side that would be
// less than one pixel or past 32 bits.
inline void image_written_size(const ImageRecord* image, int32_t* width, int32_t* height) {
  int64_t w = image->requested_width;
  int64_t h = image->requested_height;
  const int64_t own_w = image->width;
  const int64_t own_h = image->height;
  if (w <= 0 && h <= 0) {
    w = own_w;
    h = own_h;
  } else if (own_w <= 0 || own_h <= 0) {
    w = h = 0;
  } else if (w <= 0) {
    w = (h * own_w * 2 + own_h) / (own_h * 2);  // rounded
    if (w < 1) w = 1;
  } else if (h <= 0) {
    h = (w * own_h * 2 + own_w) / (own_w * 2);
    if (h < 1) h = 1;
  }
  *width = w > 0 && w <= INT32_MAX ? static_cast<int32_t>(w) : 0;
  *height = h > 0 && h <= INT32_MAX ? static_cast<int32_t>(h) : 0;
}

// ------------------------------------------------------- the image writer
//
// The host's image writer is a host module named "ZOLZIMG ". A caller loads
// it (`wiloadv`: out module handle, the name, 16384, 1, 0, 1), takes its
// interface routine (`viidb2g`: the module handle, out routine), and calls
// that routine with two zeros: the answer is a new `ImageWriter` instance,
// or null. The caller stores the module handle in the instance's first
// word, sets the option bits it wants, initialises the instance
// (`init(instance, instance->context)`), runs operations by number
// (`operation(instance, number, argument count, argument addresses)`),
// releases the instance (`release`) and deletes the module
// (`widelet(module handle, 0)`). Every routine answers a status.
//
// Operations, in the order a caller runs them:
//   kImageTake (9302), 1 argument: the ImageRecord. The writer reads the
//     image then (the record may change afterwards). It takes kind 1 with
//     24 bits per pixel (red, green, blue), kind 1 with 32 bits per pixel
//     (red, green, blue and alpha when `pixel_flag` is 1, else a fourth byte
//     that is ignored), and kind 0 with 8 bits per pixel (indices into
//     `palette`, 1 to 256 entries; each 16-bit component's high byte is the
//     colour). Rows are `row_length` bytes apart; `data_size` must hold
//     them all.
//   kImageScale (5008), 2 arguments: the addresses of the width and the
//     height (doubles, in that order), each rounded to a whole pixel and
//     1 to 32767. The image is resampled (area-weighted when it shrinks,
//     interpolated when it grows; colour images then stay colour images,
//     indexed images become colour images).
//   kImageWriteFile (4020), 2 arguments: the file's path (NUL-terminated)
//     and the option text, which must name "format=PNG". The file is
//     written whole under a temporary name and then renamed: it never
//     exists half-written, and a failed write leaves no file behind.
//
// Statuses (status.h): kImageUnsupported for a kind or depth the writer
// cannot write, kImageSize for sizes, counts or indices it cannot take
// (also a scale to less than one pixel), kImageRequest for an unknown
// operation, arguments that are missing, or an operation out of order;
// file failures as the host's files answer them.
inline constexpr char kImageWriterModule[9] = "ZOLZIMG ";

// Option bits of an instance.
constexpr int32_t kImageWriterReplace = 4;  // a written file may replace one of the same name

constexpr int32_t kImageTake = 9302;
constexpr int32_t kImageScale = 5008;
constexpr int32_t kImageWriteFile = 4020;

struct ImageWriter;
using ImageWriterInit = int32_t (*)(ImageWriter* instance, void* context);
using ImageWriterOperation = int32_t (*)(ImageWriter* instance, int32_t number, int32_t count,
                                         void* const* arguments);
using ImageWriterRelease = int32_t (*)(ImageWriter* instance);
// The module's interface routine: a new instance, or null.
using ImageWriterInterface = ImageWriter* (*)(int32_t zero, int32_t zero2);

struct ImageWriter {
  void* module;                   // 0: the module handle (the caller stores it)
  int32_t options;                // 8: kImageWriter... bits
  int32_t reserved12;             // 12
  void* context;                  // 16: handed to init
  ImageWriterInit init;           // 24
  ImageWriterOperation operation; // 32
  ImageWriterRelease release;     // 40
  void* host48;                   // 48: the host's
};
static_assert(offsetof(ImageWriter, options) == 8);
static_assert(offsetof(ImageWriter, context) == 16);
static_assert(offsetof(ImageWriter, init) == 24);
static_assert(offsetof(ImageWriter, operation) == 32);
static_assert(offsetof(ImageWriter, release) == 40);

// The names of a document's image files, from the document's file name
// (its last part): "NAME.svg", NAME without a dot of its own, gives
// NAME_1.png, NAME_2.png, ...; any other name is kept whole: NAME-1.png.
// The base is the part of the name kept, the separator what follows it,
// then the image's number and kImageFileEnding.
struct ImageFileBase {
  size_t length;
  char separator;
};
inline constexpr char kImageFileEnding[] = ".png";
constexpr ImageFileBase image_file_base(const char* name, size_t length) {
  size_t dot = 0;
  while (dot < length && name[dot] != '.') ++dot;
  const bool plain = dot > 0 && length - dot == 4 && name[dot + 1] == 's' && name[dot + 2] == 'v' && name[dot + 3] == 'g';
  return plain ? ImageFileBase{dot, '_'} : ImageFileBase{length, '-'};
}

}  // namespace zolhost
