// The line chart example (polylines in aggregates) replayed by svgplay as a
// user runs it, rendered by rsvg-convert, and the picture looked at in a
// few chosen places.
#include <gtest/gtest.h>

#include <string>

#include "processes.h"
#include "render.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

std::string describe(const Pixel& p) {
  return "rgba(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
         std::to_string(p.a) + ")";
}

TEST(LineChart, RenderedByTheViewerTheLinesLieWhereTheScriptPutsThem) {
  const TempFolder folder("zolchart");
  const std::string svg = folder.file("line-chart.svg");

  // Every call of the example answers 0, so the replay ends with exit 0.
  const ProgramRun played = run_program(built("svgplay"), {std::string(ZOL_SOURCE_DIR) + "/examples/line-chart.play", "-o", svg},
                                 folder.path());
  EXPECT_EQ(played.err.find(" answered "), std::string::npos) << played.err;
  ASSERT_EQ(played.status, 0) << played.err;
  const std::string document = read_file(svg);
  ASSERT_FALSE(document.empty()) << played.err;
  EXPECT_SVG_SOUND(document);

  std::string error;
  RenderOptions transparent;
  transparent.white = false;
  const Picture picture = render_file(svg, &error, transparent);
  ASSERT_FALSE(picture.rgba.empty()) << error;
  ASSERT_GE(picture.width, 800);
  ASSERT_GE(picture.height, 600);

  struct Point {
    const char* what;
    int x, y;
    int r, g, b, a;  // -1: any
  };
  const Point points[] = {
      {"the northern line between its first two months", 110, 410, 0x1F, 0x77, 0xB4, 255},
      {"the northern line near its end", 710, 155, 0x1F, 0x77, 0xB4, 255},
      {"the southern line's first run", 170, 440, 0xD6, 0x27, 0x28, 255},
      {"the southern line's second run", 470, 340, 0xD6, 0x27, 0x28, 255},
      {"the gap between the southern runs", 350, 380, -1, -1, -1, 0},
      {"the x axis", 400, 499, 0x20, 0x20, 0x20, 255},
      {"the y axis (a vertical line)", 80, 300, 0x20, 0x20, 0x20, 255},
      {"the northern legend line", 620, 540, 0x1F, 0x77, 0xB4, 255},
      {"the southern legend line", 620, 570, 0xD6, 0x27, 0x28, 255},
      {"below the chart", 400, 590, -1, -1, -1, 0},
  };
  for (const Point& p : points) {
    const Pixel px = picture.at(p.x, p.y);
    SCOPED_TRACE(testing::Message() << p.what << " at " << p.x << "," << p.y << ": " << describe(px));
    const int want[4] = {p.r, p.g, p.b, p.a};
    for (int c = 0; c < 4; ++c) {
      if (want[c] >= 0) {
        EXPECT_NEAR(px[c], want[c], 8) << "channel " << c;
      }
    }
  }
  // The echo of the southern line lies 20 pixels lower, dashed: some of its
  // pixels show near (470, 360), none of the solid line's.
  bool echo = false;
  for (int y = 357; y <= 363; ++y)
    for (int x = 466; x <= 474; ++x) {
      const Pixel px = picture.at(x, y);
      echo = echo || (px[3] > 60 && px[0] > 150 && px[1] < 120);
    }
  EXPECT_TRUE(echo) << "no echo of the southern line at (470, 360)";
}

}  // namespace
}  // namespace zoltest
