// Helpers of the end-to-end tests: the documents svgplay writes unpacked,
// validated by xmllint against their document type, and rendered by
// rsvg-convert into pictures that are read back.
#pragma once

#include <string>
#include <vector>

#include "render.h"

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

// The text with every link that has no address (the wrappers of the page
// buttons and index entries, which give them the pointer cursor) made a
// plain group: the document types ask an address of every link.
std::string without_bare_links(const std::string& text);

// Validates the SVG file at `path` against the document type it declares,
// with the system's XML catalog and no network; empty when it is valid,
// else xmllint's report.
std::string validity_report(const std::string& path);

using Picture = zoltest::Picture;

// Whether a pixel is close enough to the colour `rgb` (0xRRGGBB), as a
// renderer's filtering leaves it: each channel within 24.
bool near(const zoltest::Pixel& p, int rgb);

// The painted pixels' bounding box: left, top, right, bottom (inclusive);
// all -1 when nothing is painted.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
  long pixels = 0;
};
Box ink(const Picture& p);

// Renders the SVG file at `svg` on a white background into the PNG file
// `png` and reads it back (render.h); an empty picture with the reason in
// *error when rsvg-convert fails or its picture cannot be read.
Picture render(const std::string& svg, const std::string& png, std::string* error);

// Renders SVG files with the rasterizer of the Batik toolkit (Debian's
// libbatik-java, run with java), which draws SVG fonts, on a white
// background, each into a PNG file of the same name in `folder`, of
// `width` x `height` pixels; empty when all were rendered, else the
// rasterizer's report.
std::string render_with_batik(const std::vector<std::string>& svgs, const std::string& folder, int width, int height);

// Reads a PNG file back; an empty picture with the reason in *error.
Picture read_picture(const std::string& png, std::string* error);

// The number of pixels of that rendering that are not white, or -1 (the
// reason in *error).
long painted_pixels(const std::string& svg, const std::string& png, std::string* error);

}  // namespace e2etest
