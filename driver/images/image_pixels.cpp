// The id text and file name of an image, and its pixels made ready for
// the host's image writer.
#include <cstring>

#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "writer/color_record.h"
#include "images/image_entries.h"
#include "binding/resource_list.h"

namespace zolpdsvg {

using namespace zolhost;

int32_t image_id_text(int32_t number, char* out) {
  std::memcpy(out, "Image", 5);
  const int32_t n = 5 + wzcichr(number, out + 5);
  out[n] = '\0';
  return n;
}

int32_t image_file_name(const char* name, int32_t length, int32_t number, char* out, int32_t* base_length) {
  if (name == nullptr || length <= 0 || length > 256) return -1;
  // "<name>.svg", the name without a dot of its own: the name and "_"
  // (host/images.h, as a host foresees the names).
  const ImageFileBase kept = image_file_base(name, static_cast<size_t>(length));
  const auto base = static_cast<int32_t>(kept.length);
  std::memcpy(out, name, static_cast<size_t>(base));
  int32_t n = base;
  out[n++] = kept.separator;
  n += wzcichr(number, out + n);
  std::memcpy(out + n, kImageFileEnding, sizeof kImageFileEnding);
  *base_length = base;
  return n + static_cast<int32_t>(sizeof kImageFileEnding - 1);
}

namespace {

// Kind 1 at 32 bits without alpha: each row's pixels lose their fourth
// byte. Rows must hold whole pixels (a multiple of 4 bytes, at least the
// image's width) and the data all the rows.
int32_t repack(PoolObject* pool, ImageRecord* image, uint8_t** temporary) {
  const int64_t width = image->width;
  const int64_t height = image->height;
  const int64_t row = image->row_length;
  if (width <= 0 || height <= 0 || row < 4 * width || row % 4 != 0 || image->pixels == nullptr ||
      image->data_size < row * height)
    return kImageSize;
  const int64_t new_row = row / 4 * 3;
  const int64_t size = new_row * height;
  auto* buffer = static_cast<uint8_t*>(vmalcp_handler(pool, size, kAllocBuffer));
  if (buffer == nullptr) return kOutOfMemory;
  *temporary = buffer;
  uint8_t* out = buffer;
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* in = image->pixels + r * row;
    for (int64_t k = 0; k < row; k += 4, out += 3) std::memcpy(out, in + k, 3);
  }
  image->row_length = static_cast<int16_t>(new_row);
  image->data_size = size;
  image->pixel_flag = 0;
  image->bits_per_pixel = 24;
  std::memcpy(image->pixels, buffer, static_cast<size_t>(size));
  return kOk;
}

// Kind 3: the actual red, green and blue of each colour handle's record.
int32_t build_palette(SvgWriter* W, PoolObject* pool, ImageRecord* image, ImagePaletteEntry** palette) {
  const int64_t count = image->palette_count;
  if (count < 1 || count > 256 || image->color_handles == nullptr) return kImageSize;
  ImagePaletteEntry* entries = image->palette;
  if (entries == nullptr) {
    entries = static_cast<ImagePaletteEntry*>(
        vmalcp_handler(pool, count * static_cast<int64_t>(sizeof(ImagePaletteEntry)), kAllocZeroed));
    if (entries == nullptr) return kOutOfMemory;
    *palette = entries;
    image->palette = entries;
  }
  for (int64_t i = 0; i < count; ++i) {
    const auto* color = static_cast<const ColorRecord*>(
        W->color_resources != nullptr ? yugprsget(W->color_resources, image->color_handles[i]) : nullptr);
    if (color == nullptr) return kUnknownColor;
    entries[i] = ImagePaletteEntry{color->actual[0], color->actual[1], color->actual[2]};
  }
  image->kind = kImagePalette;
  return kOk;
}

}  // namespace

int32_t prepare_image_pixels(SvgWriter* W, PoolObject* pool, ImageRecord* image, uint8_t** temporary,
                             ImagePaletteEntry** palette) {
  if (image->kind == kImageDirect && image->bits_per_pixel == 32 && image->pixel_flag != 1)
    return repack(pool, image, temporary);
  if (image->kind == kImageColorHandles) return build_palette(W, pool, image, palette);
  return kOk;
}

}  // namespace zolpdsvg
