// Reading PNG files with libpng's simplified interface.
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace svgplay {

bool read_png(const std::string& path, PngPixels* out, std::string* error) {
  // What the file is, before libpng reads it: libpng says only "Read
  // Error" of a short file and of a folder.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read the PNG file '" + path + "': " + std::strerror(errno);
    return false;
  }
  png_byte signature[8] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  const int failure = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (failure != 0) {
    *error = "cannot read the PNG file '" + path + "': " + std::strerror(failure);
    return false;
  }
  if (got < sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    *error = "cannot read the PNG file '" + path + "': it is not a PNG file (" +
             (got == 0 ? std::string("it is empty") : "it does not begin as a PNG file does") +
             "; the image call takes PNG files only)";
    return false;
  }
  // Read through a stream of svgplay's own, so that a file that ends
  // early is told from other faults (libpng says "Read Error" of it).
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    *error = "cannot read the PNG file '" + path + "': " + std::strerror(errno);
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const auto fail = [&](const char* when) {
    if (std::feof(stream) != 0)
      *error = "cannot read the PNG file '" + path + "': it ends early, " + when +
               " (the file is cut short: copy or save it again)";
    else
      *error = "cannot read the PNG file '" + path + "': " + image.message;
    png_image_free(&image);
    std::fclose(stream);
    return false;
  };
  if (!png_image_begin_read_from_stdio(&image, stream)) return fail("before its pixels");
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const int channels = alpha ? 4 : 3;
  if (image.width == 0 || image.height == 0 || image.width * static_cast<uint64_t>(channels) > 32767 ||
      image.height > 32767) {
    *error = "the PNG file '" + path + "' is too large for the host's image record (" + std::to_string(image.width) +
             " x " + std::to_string(image.height) + " pixels)";
    png_image_free(&image);
    std::fclose(stream);
    return false;
  }
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return fail("inside its pixels");
  std::fclose(stream);
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->channels = channels;
  out->pixels = std::move(pixels);
  return true;
}

}  // namespace svgplay
