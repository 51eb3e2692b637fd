// PNG files in tests: libpng read-back and pngcheck.
#include "png_check.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace zoltest {

uint32_t PngRead::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

PngRead read_png_file(const std::string& path) {
  PngRead out;
  // The header's colour type and depth, read directly: bytes 24 and 25.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char head[26] = {};
    if (std::fread(head, 1, sizeof head, f) == sizeof head) {
      out.bit_depth = head[24];
      out.color_type = head[25];
    }
    std::fclose(f);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    out.error = image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    out.error = image.message;
    out.rgba.clear();
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.ok = true;
  return out;
}

std::string pngcheck_report(const std::string& path) {
  const std::string command = "pngcheck -q '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "pngcheck could not be run";
  std::string report;
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) report.append(chunk, n);
  const int status = ::pclose(pipe);
  if (status != 0 && report.empty()) report = "pngcheck failed";
  return status == 0 ? "" : report;
}

}  // namespace zoltest
