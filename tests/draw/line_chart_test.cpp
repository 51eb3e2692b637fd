// The line chart example (polylines in aggregates) replayed by svgplay as a
// user runs it, rendered by rsvg-convert, and the picture looked at in a
// few chosen places.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "svg_check.h"

extern char** environ;

namespace zoltest {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program (found on the PATH) with its arguments in `cwd`, standard
// error to `err_file`; its exit status, -1 when it could not run.
int run(const std::vector<std::string>& args, const std::string& cwd, const std::string& err_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Picture {
  int width = 0, height = 0;
  std::vector<png_byte> rgba;
  const png_byte* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Reads a PNG file as 8-bit RGBA through libpng.
bool read_picture(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) != 0;
}

std::string describe(const png_byte* p) {
  return "rgba(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]) + ")";
}

TEST(LineChart, RenderedByTheViewerTheLinesLieWhereTheScriptPutsThem) {
  // The build tree: as ctest names it, else the module's own folder.
  const char* named = std::getenv("ZOL_BUILD_DIR");
  const std::string build =
      named != nullptr ? std::string(named) : std::filesystem::path(ZOL_MODULE_PATH).parent_path().string();
  char pattern[] = "/tmp/zolchartXXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string svg = dir + "/line-chart.svg";
  const std::string png = dir + "/line-chart.png";
  const std::string err = dir + "/err.txt";

  // Every call of the example answers 0, so the replay ends with exit 0.
  const int played = run({build + "/svgplay", std::string(ZOL_SOURCE_DIR) + "/examples/line-chart.play", "-o", svg},
                         dir, err);
  EXPECT_EQ(read_text(err).find(" answered "), std::string::npos) << read_text(err);
  ASSERT_EQ(played, 0) << read_text(err);
  const std::string document = read_text(svg);
  ASSERT_FALSE(document.empty()) << read_text(err);
  EXPECT_SVG_SOUND(document);

  ASSERT_EQ(run({"rsvg-convert", "-o", png, svg}, dir, err), 0) << "rsvg-convert: " << read_text(err);
  Picture picture;
  ASSERT_TRUE(read_picture(png, &picture));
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
    const png_byte* px = picture.at(p.x, p.y);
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
      const png_byte* px = picture.at(x, y);
      echo = echo || (px[3] > 60 && px[0] > 150 && px[1] < 120);
    }
  EXPECT_TRUE(echo) << "no echo of the southern line at (470, 360)";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zoltest
