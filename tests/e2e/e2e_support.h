// Helpers of the end-to-end tests: the documents svgplay writes unpacked,
// validated by xmllint against their document type, and rendered by
// rsvg-convert into pictures that are read back.
#pragma once

#include <string>
#include <vector>

namespace e2etest {

// How a written document is packed: as it is, or in a GZIP or ZLIB stream.
enum class Packing { kPlain, kGzip, kZlib };
const char* packing_name(Packing packing);

// The packing the first bytes of a document show.
Packing packing_of(const std::string& bytes);

// The document's text: the bytes themselves when plain, else inflated.
// Empty, with the reason in *error, when the stream is damaged or holds
// anything after its end.
std::string unpack(const std::string& bytes, std::string* error);

// The document without its tooltip carriers: the empty filter elements
// (feFuncA, feFuncB, feFuncG, feFuncR, feFlood, feBlend, feOffset, feTile,
// feMerge) that hold tooltip lines, which the document types do not allow
// where the hot spots place them.
std::string without_tooltip_carriers(const std::string& text);

// Validates the SVG file at `path` against the document type it declares,
// with the system's XML catalog and no network; empty when it is valid,
// else xmllint's report.
std::string validity_report(const std::string& path);

// A rendered picture: RGB bytes, row after row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // A pixel that is not white (outside the picture: none).
  bool painted(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (rgb[at] & rgb[at + 1] & rgb[at + 2]) != 0xFF;
  }
};

// Renders the SVG file at `svg` on a white background into the PNG file
// `png` and reads it back; an empty picture with the reason in *error when
// rsvg-convert fails or its picture cannot be read.
Picture render(const std::string& svg, const std::string& png, std::string* error);

// The number of pixels of that rendering that are not white, or -1 (the
// reason in *error).
long painted_pixels(const std::string& svg, const std::string& png, std::string* error);

}  // namespace e2etest
