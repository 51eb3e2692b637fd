// What the shapes look like: each document rendered with rsvg-convert on a
// white page of 200 x 200 pixels, in red, and the pixels read back at
// chosen points (inside, outside, on and between hatch lines).
#include <cmath>
#include <cstdio>
#include <functional>

#include "draw/path_writers.h"
#include "draw/user_aggregates.h"
#include "host/records.h"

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

// Hatched rectangles of (20, 20) to (120, 120), tile side 24 at the corner.
// A line leaning right is centred where it crosses the row y at x = 20 +
// 24k - y (skew -45 degrees), one leaning left at x = 20 + 24k + y; the
// widest kinds show their whole stroke of 15, 7.5 pixels either side of
// that (on row 70: red from 38.5 to 53.5 and white to 62.5 leaning right,
// red from 82.5 to 97.5 and white to 106.5 leaning left). The crossed kind
// draws each tile's diagonals, which cross at (32 + 24k, 32 + 24k).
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
     {{49, 70, true}, {42, 70, true}, {73, 70, true}, {58, 70, false}, {82, 70, false}, {49, 130, false}}},
    {"hatch leaning left",
     [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_rect(w, 20, 20, 100, 100, -10); },
     {{93, 70, true}, {86, 70, true}, {69, 70, true}, {100, 70, false}, {80, 70, false}, {93, 150, false}}},
    {"crossed hatch",
     [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_rect(w, 20, 20, 100, 100, -15); },
     {{80, 80, true}, {76, 76, true}, {86, 74, true}, {80, 70, false}, {70, 80, false}, {150, 150, false}}},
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
    // A ring of 359.98 degrees from twelve o'clock, and one of -360
    // degrees: the whole circle, centred where asked.
    {"ring of nearly a full turn",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 6;
       zolpdsvg::svg_arc(w, 100, 100, 50, 50, 5760, 23039, 0);
     },
     {{50, 100, true}, {150, 100, true}, {100, 150, true}, {100, 50, true}, {100, 100, false}, {165, 100, false}}},
    {"ring turning back a full turn",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 6;
       zolpdsvg::svg_arc(w, 100, 100, 50, 50, 0, -23040, 0);
     },
     {{50, 100, true}, {150, 100, true}, {100, 150, true}, {100, 50, true}, {100, 100, false}, {165, 100, false}}},
    // A slice of 99.98 per cent is filled all round.
    {"nearly full pie",
     [](zolpdsvg::SvgWriter* w) {
       zolpdsvg::svg_pie(w, 100, 100, 50, 50, 5760, 23035);
       w->element.path_open = 0;
     },
     {{100, 100, true}, {70, 100, true}, {130, 100, true}, {100, 130, true}, {100, 70, true}, {160, 100, false}}},
    // A vertical line stays vertical: two units wide from (50, 10) to (50,
    // 190), it covers the columns 49 and 50 at both ends and no other.
    {"vertical line",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 2;
       zolpdsvg::AggregateLine line{50, 10, 50, 190};
       zolpdsvg::svg_line(w, &line);
     },
     {{49, 15, true}, {50, 15, true}, {49, 185, true}, {50, 185, true}, {51, 185, false}, {48, 15, false},
      {51, 15, false}, {48, 185, false}}},
    // A dashed line four units wide with round caps keeps its gaps: dashes
    // and gaps of 8 from x 20, each dash's caps reaching 2 into the gaps on
    // either side (gaps from 30 to 34, 46 to 50 on the line's axis).
    {"wide dashed line with round caps",
     [](zolpdsvg::SvgWriter* w) {
       w->pen.line_width = 4;
       w->pen.line_cap = zolhost::kCapRound;
       w->pen.line_style = zolhost::kLineDashed;
       zolpdsvg::AggregateLine line{20, 100, 180, 100};
       zolpdsvg::svg_line(w, &line);
     },
     {{24, 100, true}, {40, 100, true}, {56, 100, true}, {32, 100, false}, {48, 100, false}, {64, 100, false}}},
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

// The ink of every hatch: a square of eight tiles by eight, hatched in red
// on white, covers as much of its area as the kind's strokes cover of a
// tile. A line of width w leaning either way inks w / S of a tile of side S
// (the skew keeps areas); the two diagonals of a crossed kind 2 w S sqrt(2)
// less the w x w where they cross and the w x w where the corners of four
// tiles meet, over S x S. The ink of a pixel is its coverage read from the
// green channel (0 under red, 255 on white), so anti-aliased edges count
// for what they cover; the tolerance allows for the rounding of those
// edges.
TEST_F(ShapeFixture, HatchInkIsTheStrokeOverTheTile) {
  constexpr int kSide = zolpdsvg::kHatchSpacing;
  constexpr int kCorner = kSide;
  constexpr int kSquare = 8 * kSide;
  struct InkCase {
    int32_t kind;
    int stroke_width;
    bool crossed;
  };
  const InkCase cases[] = {
      {-1, 3, false},  {-2, 6, false},  {-3, 9, false},  {-4, 12, false}, {-5, 15, false},
      {-6, 3, false},  {-7, 6, false},  {-8, 9, false},  {-9, 12, false}, {-10, 15, false},
      {-11, 1, true},  {-12, 2, true},  {-13, 3, true},  {-14, 4, true},  {-15, 5, true},
  };
  std::string figures;
  for (const InkCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    const int size = kSquare + 2 * kCorner;
    begin(kDirect, size, size);
    zolpdsvg::svg_rect(W, kCorner, kCorner, kSquare, kSquare, c.kind);
    const std::string text = end();
    std::string report;
    const Picture picture = render(text, "ink", size, size, &report);
    ASSERT_EQ(picture.width, size) << report;
    double ink = 0;
    for (int y = kCorner; y < kCorner + kSquare; ++y)
      for (int x = kCorner; x < kCorner + kSquare; ++x) ink += (255 - picture.at(x, y).g) / 255.0;
    ink /= static_cast<double>(kSquare) * kSquare;
    const double w = c.stroke_width;
    const double expected = c.crossed ? (2 * w * kSide * std::sqrt(2.0) - 2 * w * w) / (kSide * kSide) : w / kSide;
    EXPECT_NEAR(ink, expected, 0.01);
    figures += std::to_string(c.kind) + ": " + std::to_string(ink) + " (" + std::to_string(expected) + ")\n";
  }
  std::printf("%s", figures.c_str());
}

// Hatch lines keep one spacing whatever the rectangle's size: a bar 360
// units wide and one 60 wide, hatched alike, cross as many lines on a
// stretch of a row (the rows read 96 units apart, four tiles, so the lines
// meet them alike), and the wide bar has as many on every stretch of 96.
TEST_F(ShapeFixture, HatchSpacingDoesNotFollowTheWidth) {
  for (int32_t kind : {-3, -8, -13}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    begin(kDirect, 400, 200);
    zolpdsvg::svg_rect(W, 20, 20, 360, 60, kind);
    zolpdsvg::svg_rect(W, 20, 116, 60, 60, kind);
    const std::string text = end();
    std::string report;
    const Picture picture = render(text, "bars", 400, 200, &report);
    ASSERT_EQ(picture.width, 400) << report;
    // Runs of hatch colour along a row, from x0 to x1.
    auto lines = [&](int y, int x0, int x1) {
      int runs = 0;
      bool in_line = false;
      for (int x = x0; x < x1; ++x) {
        const bool colored = !white(picture.at(x, y));
        if (colored && !in_line) ++runs;
        in_line = colored;
      }
      return runs;
    };
    const int wide = lines(50, 20, 80);
    const int narrow = lines(146, 20, 80);
    EXPECT_EQ(wide, narrow);
    EXPECT_GE(narrow, 2);
    EXPECT_EQ(lines(50, 20, 116), lines(50, 116, 212)) << "the same spacing all along the wide bar";
    EXPECT_EQ(lines(50, 20, 116), lines(50, 212, 308));
  }
}

}  // namespace
}  // namespace zoltest
