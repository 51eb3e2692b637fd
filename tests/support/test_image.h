// Host image records for tests, with their pixels and palette kept beside
// them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/images.h"

namespace zoltest {

// An image record with its pixels and palette kept beside it.
struct TestImage {
  zolhost::ImageRecord record{};
  std::vector<uint8_t> pixels;
  std::vector<zolhost::ImagePaletteEntry> palette;
  std::vector<int64_t> handles;

  TestImage() = default;
  // A copy points to its own pixels and palette.
  TestImage(const TestImage& o) : record(o.record), pixels(o.pixels), palette(o.palette), handles(o.handles) {
    repoint();
  }
  TestImage& operator=(const TestImage& o) {
    record = o.record;
    pixels = o.pixels;
    palette = o.palette;
    handles = o.handles;
    repoint();
    return *this;
  }

  // Direct colour, `bytes` a pixel, rows of `row` bytes (0: no padding).
  static TestImage direct(int width, int height, int bytes, const std::vector<uint8_t>& tight, int row = 0,
                          uint8_t flag = 0) {
    TestImage t;
    if (row == 0) row = width * bytes;
    t.pixels.assign(static_cast<size_t>(row) * height, 0xEE);
    for (int y = 0; y < height; ++y)
      std::memcpy(&t.pixels[static_cast<size_t>(y) * row], &tight[static_cast<size_t>(y) * width * bytes],
                  static_cast<size_t>(width) * bytes);
    t.record.kind = zolhost::kImageDirect;
    t.record.bits_per_pixel = static_cast<uint8_t>(bytes * 8);
    t.record.pixel_flag = flag;
    t.fill(width, height, row);
    return t;
  }
  // Palette indices, one byte a pixel.
  static TestImage indexed(int width, int height, const std::vector<uint8_t>& indices,
                           const std::vector<zolhost::ImagePaletteEntry>& palette) {
    TestImage t;
    t.pixels = indices;
    t.palette = palette;
    t.record.kind = zolhost::kImagePalette;
    t.record.bits_per_pixel = 8;
    t.record.palette_count = static_cast<int64_t>(palette.size());
    t.fill(width, height, width);
    return t;
  }
  // Colours by handle (kind 3), one index byte a pixel.
  static TestImage by_handles(int width, int height, const std::vector<uint8_t>& indices,
                              const std::vector<int64_t>& color_handles) {
    TestImage t;
    t.pixels = indices;
    t.handles = color_handles;
    t.record.kind = zolhost::kImageColorHandles;
    t.record.bits_per_pixel = 8;
    t.record.palette_count = static_cast<int64_t>(color_handles.size());
    t.fill(width, height, width);
    return t;
  }
  void fill(int width, int height, int row) {
    record.width = static_cast<int16_t>(width);
    record.height = static_cast<int16_t>(height);
    record.row_length = static_cast<int16_t>(row);
    record.data_size = static_cast<int64_t>(pixels.size());
    repoint();
  }
  void repoint() {
    record.pixels = pixels.empty() ? nullptr : pixels.data();
    record.palette = palette.empty() ? nullptr : palette.data();
    record.color_handles = handles.empty() ? nullptr : handles.data();
  }
};

}  // namespace zoltest
