// Images: the begin-image, draw-image, image-size and release-image
// entries (entries.h) and the steps they share.
//
// Begin-image writes each host image as a PNG file beside the document,
// through the host's image writer, defines it once in the document as an
// `image` element with the id "Image" and the image's number, attaches
// that id text to the host's image record and registers the file with the
// picture's output delivery. Draw-image places a defined image with a `use`
// element, inside a clipped group when only a part of it is shown. The size
// request records the size to write the image at; release-image frees the
// id text.
//
// Image files are named after the document's output file, in its folder:
// an output named "<name>.svg" (a name without a dot of its own) gives
// "<name>_<n>.png"; any other output name is kept whole and followed by
// "-<n>.png" ("report.svgz" gives "report.svgz-1.png", "chart" gives
// "chart-1.png"). Different output names therefore never share an image
// file. Links to the files are written as URI references (uri_text.h).
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/images.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Room for an id text and its NUL: "Image" and up to ten digits.
constexpr int32_t kImageIdRoom = 16;
// Room for an image file's name and its NUL: an output name of up to 256
// characters, the separator, ten digits and ".png".
constexpr int32_t kImageFileNameRoom = 288;

// The note that a document's image files were written (the output's name
// and folder, as its images were named), made ready before its output is
// closed and issued (message 308) only once the document was written: a
// document abandoned or failed gets none. `ready` is false where the
// output is no file or its name cannot be had.
struct ImageFilesNote {
  bool ready;
  int32_t base_length;
  int32_t directory_length;
  char name[256];
  char directory[1024];
};
ImageFilesNote image_files_note(zolhost::DeviceRecord* device);
void issue_image_files_note(const ImageFilesNote& note);

// The id text of image `number` (1 or more) with its NUL; its length.
int32_t image_id_text(int32_t number, char* out);

// The image file's name for image `number` of the output named `name`
// (`length` characters), with its NUL, into `out` (kImageFileNameRoom
// bytes); its length, or -1 for a name that is empty or longer than 256.
// *base_length receives the length of the part of `name` the file name
// begins with.
int32_t image_file_name(const char* name, int32_t length, int32_t number, char* out, int32_t* base_length);

// The pixels of an image made ready for the image writer, the ways the
// writer takes them (host/images.h):
// - kind 1 with 32 bits per pixel whose fourth byte is no alpha
//   (`pixel_flag` 0) is repacked in place to 24 bits per pixel, through a
//   temporary buffer from the pool (`*temporary`, freed by the caller);
//   with alpha (`pixel_flag` 1) the pixels stay as they are;
// - kind 3 gets its palette from the document's colour list and becomes
//   kind 0: a palette the host supplied is filled in place; otherwise the
//   palette is built in a block from the pool (`*palette`, which the
//   caller frees after setting the record back to kind 3 without a
//   palette, so that the record never points to the driver's memory after
//   the call);
// - every other kind and depth is left to the writer.
// Sizes and counts are checked before they size a buffer. Statuses: 0,
// kImageSize (sizes or counts the record cannot hold), kOutOfMemory,
// kUnknownColor (a colour handle the colour list does not hold).
int32_t prepare_image_pixels(SvgWriter* W, zolhost::PoolObject* pool, zolhost::ImageRecord* image, uint8_t** temporary,
                             zolhost::ImagePaletteEntry** palette);

}  // namespace zolpdsvg
