// What a renderer shows: a document with an image drawn whole at a known
// place and size and drawn again clipped by a source offset, rendered with
// rsvg-convert on a white page (the PNG files read from beside the
// document), and the pixels looked at inside and outside.
#include "images_fixture.h"
#include "render.h"

namespace zoltest {
namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kYellow = 0xFFFF00FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A 4 x 4 image of four 2 x 2 quarters: red, green above blue, yellow.
TestImage quarters() {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t c = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kYellow);
      pixels.push_back(static_cast<uint8_t>(c >> 24));
      pixels.push_back(static_cast<uint8_t>(c >> 16));
      pixels.push_back(static_cast<uint8_t>(c >> 8));
    }
  return TestImage::direct(4, 4, 3, pixels);
}

// A pixel as 0xRRGGBBAA.
uint32_t rgba(const Pixel& p) {
  return (static_cast<uint32_t>(p.r) << 24) | (static_cast<uint32_t>(p.g) << 16) | (static_cast<uint32_t>(p.b) << 8) |
         static_cast<uint32_t>(p.a);
}

// Close enough to a colour, as a renderer's filtering leaves it.
bool near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xFF);
    const int b = static_cast<int>((want >> shift) & 0xFF);
    if (a - b > 24 || b - a > 24) return false;
  }
  return true;
}

class ImageRendering : public ImageFixture {};

TEST_F(ImageRendering, PlacedWholeAndClippedWhereAsked) {
  for (const char* options : {"", kGzip}) {
    SCOPED_TRACE(*options != '\0' ? "in memory" : "direct");
    set_output("render.svg");
    open(options);
    zolhost::ImageRecord* image = keep(quarters());
    // Written at 80 x 80: each quarter 40 x 40, blended with its neighbours
    // within 10 pixels of their borders (the points below keep away).
    ASSERT_EQ(zolpdsvg::yugsime(image, 80, 80, 0), 0);
    ASSERT_EQ(begin(image), 0);
    ASSERT_EQ(draw(image, 0, 0, 20, 20), 0);
    // The image's point (40, 40) at (120, 120), 20 x 20 of it shown: yellow
    // only, though the image reaches from (80, 80) to (160, 160).
    ASSERT_EQ(draw(image, 40, 40, 120, 120, 20, 20), 0);
    const std::string text = end();
    std::string svg = file("render.svg");
    if (*options != '\0') {
      svg = file("render-plain.svg");
      write_file(svg, text);
    }
    std::string error;
    const Picture picture = render_file(svg, &error);
    ASSERT_FALSE(picture.rgba.empty()) << error;
    struct Point {
      int x, y;
      uint32_t colour;
    };
    const Point points[] = {
        {40, 40, kRed},     {80, 40, kGreen},   {40, 80, kBlue},    {80, 80, kYellow},  // the whole image
        {22, 22, kRed},     {97, 97, kYellow},                                          // its corners
        {10, 10, kWhite},   {104, 50, kWhite},  {50, 104, kWhite},  {17, 60, kWhite},   // around it
        {130, 130, kYellow}, {134, 136, kYellow}, {138, 138, kYellow},                  // the part shown
        {100, 100, kWhite}, {150, 150, kWhite}, {130, 110, kWhite}, {110, 130, kWhite}, // clipped away
        {145, 125, kWhite},
    };
    for (const Point& p : points)
      EXPECT_TRUE(near(rgba(picture.at(p.x, p.y)), p.colour))
          << p.x << "," << p.y << ": " << std::hex << rgba(picture.at(p.x, p.y)) << " for " << p.colour;
  }
}

}  // namespace
}  // namespace zoltest
