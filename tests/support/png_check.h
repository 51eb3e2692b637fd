// PNG files in tests: read back with libpng, and checked with pngcheck.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zoltest {

// A PNG file's pixels as 8-bit red, green, blue, alpha, and what the file
// itself holds (its colour type and bit depth from the header).
struct PngRead {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  int color_type = -1;  // PNG_COLOR_TYPE_...
  int bit_depth = 0;
  std::vector<uint8_t> rgba;
  // The pixel at (x, y), as 0xRRGGBBAA.
  uint32_t at(int x, int y) const;
};
PngRead read_png_file(const std::string& path);

// Empty when pngcheck accepts the file, else its report.
std::string pngcheck_report(const std::string& path);

}  // namespace zoltest
