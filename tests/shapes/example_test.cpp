// The example of hatched bars and pies, played by svgplay as a user plays
// it, rendered, and looked at: hatched bars (not solid), each slice in its
// colour, nothing outside. It needs every entry the script calls; while one
// is not built the test skips and names it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shapes_fixture.h"

namespace zoltest {
namespace {

struct Color {
  int r, g, b;
};
constexpr Color kQ1{0x4E, 0x79, 0xA7};
constexpr Color kQ2{0xF2, 0x8E, 0x2B};
constexpr Color kQ3{0xE1, 0x57, 0x59};
constexpr Color kQ4{0x59, 0xA1, 0x4F};
constexpr Color kWhite{255, 255, 255};

bool near(const Pixel& p, const Color& c) {
  return std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b) < 40;
}

class Example : public ::testing::Test {
 protected:
  TempFolder temp_{"zolexample"};
  std::string dir_ = temp_.path();
};

TEST_F(Example, HatchedBarsAndPie) {
  const std::string svg = dir_ + "/chart.svg";
  const ProgramRun run =
      run_program(built("svgplay"), {std::string(ZOL_SOURCE_DIR) + "/examples/hatched-bars-and-pie.play", "-o", svg});
  const std::string output = run.out + run.err;
  const int status = run.status;
  if (status != 0 && output.find("not provided") != std::string::npos)
    GTEST_SKIP() << "an entry the example calls is not built yet: " << output;
  ASSERT_EQ(status, 0) << output;
  const std::string text = read_file(svg);
  EXPECT_SVG_SOUND(text);
  std::string report;
  // Rendered at the size the script's opening asks for, 820 x 800.
  RenderOptions options;
  options.width = 820;
  options.height = 800;
  options.png = dir_ + "/chart.png";
  const Picture picture = render_file(svg, &report, options);
  ASSERT_EQ(picture.width, 820) << report;
  EXPECT_NE(text.find("viewBox=\"0 0 820 800\""), std::string::npos);

  // A square of each bar: partly in the hatch colour, partly white, so the
  // bar is hatched, not solid (the widest lines, 15 on a tile of 24, leave
  // three eighths white).
  const struct {
    int x0, y0;
    Color color;
  } bars[] = {{93, 380, kQ1}, {173, 380, kQ2}, {253, 300, kQ3}, {333, 380, kQ4}};
  for (const auto& bar : bars) {
    int colored = 0, white = 0;
    for (int y = bar.y0; y < bar.y0 + 54; ++y) {
      for (int x = bar.x0; x < bar.x0 + 54; ++x) {
        colored += near(picture.at(x, y), bar.color);
        white += near(picture.at(x, y), kWhite);
      }
    }
    EXPECT_GT(colored, 54 * 54 / 40) << "bar at " << bar.x0;
    EXPECT_GT(white, 54 * 54 / 5) << "bar at " << bar.x0;
  }
  // The crossed hatch crosses at the middle of its tiles (side 24 at 250, 160).
  EXPECT_TRUE(near(picture.at(280, 190), kQ3));

  // Each slice in its colour, halfway out along its middle angle.
  const struct {
    int x, y;
    Color color;
  } points[] = {
      {563, 259, kQ1}, {588, 362, kQ2}, {677, 341, kQ3}, {669, 251, kQ4},  // the slices
      {620, 120, kWhite}, {620, 480, kWhite},                               // outside the ring
      {580, 670, kQ3}, {650, 730, kQ3}, {620, 780, kWhite},                 // the aggregate's pie
  };
  for (const auto& p : points) {
    const Pixel pixel = picture.at(p.x, p.y);
    EXPECT_TRUE(near(pixel, p.color)) << p.x << "," << p.y << ": " << pixel.r << " " << pixel.g << " " << pixel.b;
  }
}

}  // namespace
}  // namespace zoltest
