/*
 * Turns SVG into pixels a test can ask about: text is written to a scratch file, rsvg-convert
 * makes a PNG of it, and libpng reads that back as RGBA. A failure at any stage comes out as a
 * picture whose rgba is empty, which is what callers check.
 */
#include "render.h"

#include <png.h>

#include "processes.h"
#include "temp_folder.h"

namespace zoltest {

Pixel Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool Picture::painted(int x, int y) const {
  // Needed although at() checks the same range: its all-zero pixel would count as painted.
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const Pixel p = at(x, y);
  // The AND is 0xFF only when all three channels are 0xFF. Alpha is not looked at, so a
  // transparent black pixel counts as painted.
  return (p.r & p.g & p.b) != 0xFF;
}

Picture read_png(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  image.format = PNG_FORMAT_RGBA;
  // The size follows from the format set just before: 2 by 3 pixels take 2 * 3 * 4 = 24 bytes.
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (picture.rgba.empty() || png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    // The buffer may be partly filled by now; emptying it marks the failure, and width and height
    // are still 0.
    picture.rgba.clear();
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

Picture render_file(const std::string& path, std::string* error, const RenderOptions& options) {
  const TempFolder scratch("zolrender");
  const std::string png = options.png.empty() ? scratch.file("picture.png") : options.png;
  std::vector<std::string> args;
  if (options.white) args.insert(args.end(), {"-b", "white"});
  if (options.width > 0) args.insert(args.end(), {"-w", std::to_string(options.width)});
  if (options.height > 0) args.insert(args.end(), {"-h", std::to_string(options.height)});
  args.insert(args.end(), {"-o", png, path});
  const ProgramRun run = run_program("rsvg-convert", args);
  // Anything on standard error counts as a failure, even with exit status 0.
  if (run.status != 0 || !run.err.empty()) {
    *error = "rsvg-convert exit " + std::to_string(run.status) + ": " + run.err;
    return {};
  }
  Picture picture = read_png(png);
  if (picture.rgba.empty()) *error = "cannot read the picture " + png;
  return picture;
}

Picture render(const std::string& svg, std::string* error, const RenderOptions& options) {
  const TempFolder scratch("zolrender");
  const std::string path = scratch.file("document.svg");
  write_file(path, svg);
  return render_file(path, error, options);
}

}  // namespace zoltest
