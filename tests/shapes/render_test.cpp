// What the shapes look like: each document rendered with rsvg-convert on a
// white page of 200 x 200 pixels, in red, and the pixels read back at
// chosen points (inside, outside, on and between hatch lines).
#include <functional>

#include "shapes_fixture.h"

namespace zoltest {
namespace {

bool red(const Pixel& p) { return p.a == 255 && p.r > 200 && p.g < 80 && p.b < 80; }
bool white(const Pixel& p) { return p.a == 255 && p.r > 230 && p.g > 230 && p.b > 230; }

struct Point {
  int x, y;
  bool is_red;  // else white
};

struct RenderCase {
  const char* name;
  std::function<void(zolpdsvg::SvgWriter*)> draw;
  std::vector<Point> points;
};

// Hatched rectangles of (20, 20) to (120, 120), tile side 100 at the corner.
// A line leaning right crosses the row y at x = 20 + 100k - y (skew -45
// degrees), one leaning left at x = 20 + 100k + y; the widest kinds show
// 7.5 pixels of their stroke to the right of that. The crossed kind draws
// the tile's diagonals.
const RenderCase kCases[] = {
    {"filled rectangle",
     [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_rect(w, 20, 20, 100, 60, 1); },
     {{70, 50, true}, {22, 22, true}, {118, 78, true}, {150, 50, false}, {70, 100, false}, {10, 10, false}}},
    {"outlined rectangle",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 6;
       zolpdsvg::svg_rect(w, 20, 20, 100, 60, 0);
     },
     {{20, 50, true}, {70, 20, true}, {70, 50, false}, {150, 50, false}}},
    {"hatch leaning right",
     [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_rect(w, 20, 20, 100, 100, -5); },
     {{53, 70, true}, {103, 20 + 2, true}, {90, 70, false}, {30, 70, false}, {53, 130, false}}},
    {"hatch leaning left",
     [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_rect(w, 20, 20, 100, 100, -10); },
     {{93, 70, true}, {53, 70, false}, {110, 70, false}, {93, 150, false}}},
    {"crossed hatch",
     [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_rect(w, 20, 20, 100, 100, -15); },
     {{70, 70, true}, {45, 45, true}, {95, 45, true}, {70, 40, false}, {40, 70, false}, {150, 150, false}}},
    {"circle",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 6;
       zolpdsvg::svg_arc(w, 100, 100, 50, 50, 0, 23040, 0);
     },
     {{150, 100, true}, {100, 50, true}, {50, 100, true}, {100, 100, false}, {180, 100, false}}},
    {"ellipse",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 6;
       zolpdsvg::svg_arc(w, 100, 100, 60, 30, 0, 23040, 0);
     },
     {{160, 100, true}, {100, 70, true}, {100, 100, false}, {100, 55, false}, {145, 100, false}}},
    // A quarter turn counter-clockwise on the page: from (150, 100) up to
    // (100, 50), through (135, 65).
    {"arc",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 6;
       zolpdsvg::svg_arc(w, 100, 100, 50, 50, 0, 5760, 0);
     },
     {{135, 65, true}, {149, 95, true}, {104, 51, true}, {135, 135, false}, {65, 65, false}, {100, 100, false}}},
    // The quarter sector from the centre to the right and up, filled as the
    // pie entry leaves it for the next call.
    {"pie",
     [](zolpdsvg::SvgWriter* w) {
       zolpdsvg::svg_pie(w, 100, 100, 50, 50, 0, 5760);
       w->element.path_open = 0;
     },
     {{120, 80, true},
      {140, 95, true},
      {105, 60, true},
      {80, 120, false},
      {120, 120, false},
      {80, 80, false},
      {150, 60, false}}},
    {"full pie",
     [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_pie(w, 100, 100, 50, 30, 0, 23040); },
     {{100, 100, true}, {140, 100, true}, {100, 120, true}, {100, 140, false}, {160, 100, false}}},
};

TEST_F(ShapeFixture, RenderedShapes) {
  for (const RenderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    begin(kDirect, 200, 200);
    c.draw(W);
    const std::string text = end();
    std::string report;
    const Picture picture = render(text, "shape", 200, 200, &report);
    ASSERT_EQ(picture.width, 200) << report;
    ASSERT_EQ(picture.height, 200);
    for (const Point& p : c.points) {
      const Pixel pixel = picture.at(p.x, p.y);
      EXPECT_TRUE(p.is_red ? red(pixel) : white(pixel))
          << "at " << p.x << "," << p.y << ": " << pixel.r << " " << pixel.g << " " << pixel.b << " " << pixel.a
          << (p.is_red ? " (red expected)" : " (white expected)");
    }
  }
}

}  // namespace
}  // namespace zoltest
