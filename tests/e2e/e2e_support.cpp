// Helpers of the end-to-end tests.
#include "e2e_support.h"

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "svgplay_support.h"

namespace e2etest {

const char* packing_name(Packing packing) {
  switch (packing) {
    case Packing::kPlain: return "plain";
    case Packing::kGzip: return "gzip";
    case Packing::kZlib: return "zlib";
  }
  return "?";
}

Packing packing_of(const std::string& bytes) {
  if (bytes.size() < 2) return Packing::kPlain;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  if (b0 == 0x1F && b1 == 0x8B) return Packing::kGzip;
  if ((b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0) return Packing::kZlib;
  return Packing::kPlain;
}

std::string unpack(const std::string& bytes, std::string* error) {
  const Packing packing = packing_of(bytes);
  if (packing == Packing::kPlain) return bytes;
  z_stream z{};
  // 15 window bits, plus 16 for a GZIP wrapper or none for a ZLIB one.
  if (inflateInit2(&z, packing == Packing::kGzip ? 15 + 16 : 15) != Z_OK) {
    *error = "inflateInit2 failed";
    return "";
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string text;
  int status = Z_OK;
  while (status == Z_OK) {
    char chunk[16384];
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    text.append(chunk, sizeof chunk - z.avail_out);
  }
  const uInt left = z.avail_in;
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    *error = std::string(packing_name(packing)) + " stream does not end soundly (zlib status " +
             std::to_string(status) + ")";
    return "";
  }
  if (left != 0) {
    *error = std::to_string(left) + " bytes after the end of the stream";
    return "";
  }
  return text;
}

std::string without_tooltip_carriers(const std::string& text) {
  static const char* const kCarriers[] = {"feFuncA", "feFuncB", "feFuncG", "feFuncR", "feFlood",
                                          "feBlend", "feOffset", "feTile", "feMerge"};
  std::string out = text;
  for (const char* name : kCarriers) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    for (size_t at = out.find(open); at != std::string::npos; at = out.find(open, at)) {
      const size_t end = out.find(close, at);
      if (end == std::string::npos) break;
      out.erase(at, end + close.size() - at);
    }
  }
  return out;
}

std::string validity_report(const std::string& path) {
  const std::string here = std::filesystem::path(path).parent_path().string();
  const svgtest::Run run =
      svgtest::run_program("env", {"XML_CATALOG_FILES=/etc/xml/catalog", "xmllint", "--nonet", "--noout", "--valid", path}, here);
  if (run.status == 0 && run.err.empty()) return "";
  return "xmllint exit " + std::to_string(run.status) + ": " + run.out + run.err;
}

Picture render(const std::string& svg, const std::string& png, std::string* error) {
  const std::string here = std::filesystem::path(svg).parent_path().string();
  const svgtest::Run run = svgtest::run_program("rsvg-convert", {"-b", "white", "-o", png, svg}, here);
  if (run.status != 0 || !run.err.empty()) {
    *error = "rsvg-convert exit " + std::to_string(run.status) + ": " + run.err;
    return {};
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, png.c_str()) == 0) {
    *error = std::string("cannot read the picture: ") + image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (picture.rgb.empty() || png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    *error = std::string("cannot read the picture: ") + image.message;
    return {};
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

long painted_pixels(const std::string& svg, const std::string& png, std::string* error) {
  const Picture picture = render(svg, png, error);
  if (picture.width == 0) return -1;
  long painted = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) painted += picture.painted(x, y) ? 1 : 0;
  return painted;
}

}  // namespace e2etest
