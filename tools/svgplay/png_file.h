// Reading a PNG file into the pixels of a host image record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace svgplay {

struct PngPixels {
  int width = 0;
  int height = 0;
  int channels = 0;             // 3: red, green, blue; 4: and alpha
  std::vector<uint8_t> pixels;  // rows of width * channels bytes
};

// Reads `path` as 8-bit RGB (or RGBA when the file has transparency).
// False with `error` set when the file cannot be read, is no PNG, or is
// larger than the host's image record can describe (rows of at most 32767
// bytes, at most 32767 rows).
bool read_png(const std::string& path, PngPixels* out, std::string* error);

}  // namespace svgplay
