// PNG files in tests: libpng read-back and pngcheck.
#include "png_check.h"

#include "processes.h"
#include "render.h"
#include "temp_folder.h"

namespace zoltest {

uint32_t PngRead::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Four bytes a pixel and no padding between rows: in a picture 10 wide, (3, 2) starts at byte (2
  // * 10 + 3) * 4 = 92.
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

PngRead read_png_file(const std::string& path) {
  PngRead out;
  // The header's colour type and depth, read directly: bytes 24 and 25.
  const std::string bytes = read_file(path);
  // The signature, the first chunk's length and type, and the width and height take 8 + 8 + 8
  // bytes before these two. Both are kept even when libpng then fails.
  if (bytes.size() >= 26) {
    out.bit_depth = static_cast<uint8_t>(bytes[24]);
    out.color_type = static_cast<uint8_t>(bytes[25]);
  }
  Picture picture = read_png(path);
  if (picture.rgba.empty()) {
    out.error = "libpng cannot read " + path;
    return out;
  }
  out.width = picture.width;
  out.height = picture.height;
  out.rgba = std::move(picture.rgba);
  out.ok = true;
  return out;
}

std::string pngcheck_report(const std::string& path) {
  const ProgramRun run = run_program("pngcheck", {"-q", path});
  // A run that did not start has status -1, so it too gives a report that is not empty.
  if (run.status == 0) return "";
  const std::string report = run.out + run.err;
  return report.empty() ? "pngcheck failed (exit " + std::to_string(run.status) + ")" : report;
}

}  // namespace zoltest
