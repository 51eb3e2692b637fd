// zolcairo: the benchmark's cairo contender. Draws the workload on cairo's
// SVG surface: each line stroked, each rectangle filled, each in its colour.
//
//   zolcairo N OUTPUT
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

#include "workload.h"

namespace {

// Strokes n lines and then fills n rectangles on a cairo SVG surface that writes to the given
// path. One Workload feeds both loops, so the lines have to be drawn before the boxes. Each
// primitive sets its own source colour, with 8-bit components scaled to cairo's range of 0 to 1,
// so 0xFF becomes 1.0.
void set_color(cairo_t* cr, zolbench::Rgb c) {
  cairo_set_source_rgb(cr, zolbench::red_of(c) / 255.0, zolbench::green_of(c) / 255.0, zolbench::blue_of(c) / 255.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoll(argv[1]) < 1) {
    std::fprintf(stderr, "usage: zolcairo N OUTPUT\n");
    return 2;
  }
  const long long n = std::atoll(argv[1]);
  cairo_surface_t* surface = cairo_svg_surface_create(argv[2], zolbench::kCanvas, zolbench::kCanvas);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 1.0);
  zolbench::Workload workload;
  for (long long i = 0; i < n; ++i) {
    const zolbench::Line l = workload.line();
    set_color(cr, l.color);
    cairo_move_to(cr, l.x1, l.y1);
    cairo_line_to(cr, l.x2, l.y2);
    // Stroking also clears the current path, so the next line starts afresh.
    cairo_stroke(cr);
  }
  for (long long i = 0; i < n; ++i) {
    const zolbench::Box b = workload.box();
    set_color(cr, b.color);
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  // Finishing writes out what is pending, so the status is read after it, while the surface still
  // exists.
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "zolcairo: %s\n", cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
