// The images example replayed by svgplay as a user runs it: the document
// and its PNG files beside it, each listed with its content type, accepted
// by pngcheck and of the size the script asks for; the page rendered with
// the images where the script places them (the heat map's cells, the part
// clipped by a source offset, the logo at both sizes).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "png_check.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"

namespace e2etest {
namespace {

const std::string kSource = ZOL_SOURCE_DIR;

TEST(ImagesExample, WritesItsPngFilesAndShowsThemWherePlaced) {
  const zoltest::TempFolder temp("svgplay-images");
  const std::string svg = temp.file("images.svg");
  const zoltest::ProgramRun run = svgtest::run_svgplay({kSource + "/examples/images.play", "-o", svg}, temp.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = zoltest::read_file(svg);
  EXPECT_SVG_SOUND(text);

  // Four files: the heat map large and small, the logo at its own size
  // and at twice that.
  struct File {
    const char* name;
    int width, height;
  };
  const File files[] = {{"images_1.png", 320, 240}, {"images_2.png", 80, 60}, {"images_3.png", 48, 48},
                        {"images_4.png", 96, 96}};
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = temp.file(f.name);
    EXPECT_NE(run.out.find("svgplay: wrote " + path + " ("), std::string::npos) << run.out;
    EXPECT_NE(text.find(std::string("xlink:href=\"") + f.name + "\""), std::string::npos);
    EXPECT_EQ(zoltest::pngcheck_report(path), "");
    const zoltest::PngRead png = zoltest::read_png_file(path);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, f.width);
    EXPECT_EQ(png.height, f.height);
  }
  EXPECT_EQ(run.out.find("images_5.png"), std::string::npos);
  EXPECT_NE(run.out.find("image/png"), std::string::npos);

  std::string error;
  const Picture page = render(svg, temp.file("page.png"), &error);
  ASSERT_EQ(error, "");
  // The heat map at 320 x 240 from (60, 60): cells of 40 x 40, looked at
  // in their middles.
  constexpr int kCold = 0x2C3E91, kMild = 0x5DBB9B, kHot = 0xE8743B, kFire = 0xC0392B, kPanel = 0xF2F2F2;
  struct Point {
    int x, y, rgb;
  };
  const Point points[] = {
      {80, 80, kCold},    // cell (0, 0)
      {200, 200, kFire},  // cell (3, 3)
      {280, 80, kMild},   // cell (5, 0)
      {280, 200, kHot},   // cell (5, 3)
      // The part from the image's point (120, 60) shown at (60, 330),
      // 160 x 120, with the image's cell (3, 2) in it; the image would
      // reach left to -60 and up to 270, but the clip ends it there.
      {80, 370, kHot},
      {50, 350, kPanel},
      {240, 440, kPanel},
      // The small heat map at (420, 60), cells of 10 x 10.
      {425, 65, kCold},
      {455, 95, kFire},
  };
  for (const Point& p : points) {
    const zoltest::Pixel got = page.at(p.x, p.y);
    EXPECT_TRUE(near(got, p.rgb)) << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
  }
  // The logo: its point (12, 24), on its ring, at both sizes.
  const Picture logo = zoltest::read_png(kSource + "/examples/logo.png");
  ASSERT_EQ(logo.width, 48);
  const zoltest::Pixel ring = logo.at(12, 24);
  ASSERT_FALSE(near(ring, kPanel));
  const int rgb = (ring.r << 16) | (ring.g << 8) | ring.b;
  EXPECT_TRUE(near(page.at(420 + 12, 160 + 24), rgb));
  EXPECT_TRUE(near(page.at(500 + 24, 160 + 48), rgb));
}

// The image entries under the guard of every drawing entry, as svgplay
// reports them: an image after an ended page opens the next page; a
// document opened for queries only writes no image file; an image whose
// begin failed is not drawn (a failure status, no markup).
TEST(ImagesUnderTheDrawingGuard, AfterEndPageQueryOnlyAndFailedBegin) {
  const std::string kHead =
      "define-color a 2C3E91\ndefine-color b C0392B\n";
  const std::string kImage = "image pic width=2 palette=a,b pixels=\"0 1 1 0\"\n";
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::vector<std::string> answers;  // svgplay's reports of failure statuses
    bool document;
    bool png;
  };
  const Case cases[] = {
      {"after end-page",
       "open width=200 height=200\n" + kHead + "page name=A\nrect 10 10 50 50 fill=solid\nend-page\n" + kImage +
           "begin-image pic\ndraw-image pic 20 20 0 0\nclose\n",
       0, {}, true, true},
      {"query only", "open width=200 height=200 query=yes\n" + kHead + kImage + "begin-image pic\ndraw-image pic 20 20 0 0\nclose\n",
       1, {"begin-image answered 0x80000000", "draw-image answered 0x80000000"}, false, false},
      {"failed begin",
       "open width=200 height=200\n" + kHead + "page name=A\nrect 10 10 50 50 fill=solid\n" + kImage +
           "image-size pic height=2000000000 width=0\nbegin-image pic\ndraw-image pic 20 20 0 0\nclose\n",
       1, {"begin-image answered 0x80000822", "draw-image answered 0x8000080D"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zoltest::TempFolder temp("svgplay-image-guard");
    const std::string script = temp.file("doc.play");
    zoltest::write_file(script, c.script);
    const std::string svg = temp.file("doc.svg");
    const zoltest::ProgramRun run = svgtest::run_svgplay({script, "--keep-going", "-o", svg}, temp.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& answer : c.answers) EXPECT_NE(run.err.find(answer), std::string::npos) << run.err;
    EXPECT_EQ(std::filesystem::exists(temp.file("doc_1.png")), c.png);
    ASSERT_EQ(std::filesystem::exists(svg), c.document);
    if (!c.document) continue;
    const std::string text = zoltest::read_file(svg);
    EXPECT_SVG_SOUND(text);
    const size_t second_page = text.find("<g transform=\"translate(0,200)\">");
    if (c.png) {
      // The image's definition and its use stand in the second page.
      ASSERT_NE(second_page, std::string::npos) << text;
      EXPECT_GT(text.find("<image id=\"Image1\""), second_page);
      EXPECT_GT(text.find("<use x=\"20\" y=\"20\" xlink:href=\"#Image1\" />"), second_page);
    } else {
      EXPECT_EQ(second_page, std::string::npos) << text;
      EXPECT_EQ(text.find("<use"), std::string::npos) << text;
      EXPECT_EQ(text.find("<image"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace e2etest
