// Reading PNG files with libpng's simplified interface.
#include "png_file.h"

#include <png.h>

#include <cstring>

namespace svgplay {

bool read_png(const std::string& path, PngPixels* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = "cannot read the PNG file '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const int channels = alpha ? 4 : 3;
  if (image.width == 0 || image.height == 0 || image.width * static_cast<uint64_t>(channels) > 32767 ||
      image.height > 32767) {
    *error = "the PNG file '" + path + "' is too large for the host's image record (" + std::to_string(image.width) +
             " x " + std::to_string(image.height) + " pixels)";
    png_image_free(&image);
    return false;
  }
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    *error = "cannot read the PNG file '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->channels = channels;
  out->pixels = std::move(pixels);
  return true;
}

}  // namespace svgplay
