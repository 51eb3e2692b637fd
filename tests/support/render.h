// Pictures of documents: an SVG document rendered to pixels by
// rsvg-convert, the picture read back with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zoltest {

// One pixel, each channel 0 to 255; `[c]` is channel c (r, g, b, a).
struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
  int operator[](int c) const { return c == 0 ? r : c == 1 ? g : c == 2 ? b : a; }
};

// An RGBA picture, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  // The pixel at (x, y); all zero outside the picture.
  Pixel at(int x, int y) const;
  // Whether the pixel at (x, y) is not white (outside the picture: no).
  bool painted(int x, int y) const;
};

struct RenderOptions {
  bool white = true;  // on a white background; else transparent where nothing is drawn
  int width = 0;      // the picture's size; 0: the document's own
  int height = 0;
  std::string png;    // where the picture is kept; empty: a temporary file
};

// Renders the SVG file at `path` (images it names beside it are found). An
// empty picture when rsvg-convert fails or its picture cannot be read; the
// reason is then in *error.
Picture render_file(const std::string& path, std::string* error, const RenderOptions& options = {});
// Renders the text of an SVG document the same way.
Picture render(const std::string& svg, std::string* error, const RenderOptions& options = {});

// A PNG file read as 8-bit RGBA; empty when it cannot be read.
Picture read_png(const std::string& path);

}  // namespace zoltest
