// The benchmark's floor writes the very bytes the driver writes for the
// workload, and the replay of the workload keeps the driver's memory flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "../writer/writer_fixture.h"
#include "driver_replay.h"
#include "fixtures.h"
#include "floor_writer.h"
#include "host_files.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "workload.h"

namespace zoltest {
namespace {

void append_to(void* context, const char* data, size_t length) { static_cast<std::string*>(context)->append(data, length); }

std::string floor_text(int64_t n, zolbench::FloorText text) {
  std::string out;
  zolbench::write_floor(n, text, append_to, &out);
  return out;
}

class BenchFloor : public ModuleFixture {
 protected:
  BenchFloor() {
    zolhost::set_output_path(host(), device(), dir_ + "/out.svg");
  }

  // The driver's document for the workload of `n` (inflated when compressed).
  std::string driver_text(int64_t n, bool compressed) {
    std::string error;
    EXPECT_TRUE(zolbench::configure_host(host(), compressed, &error)) << error;
    EXPECT_EQ(boundary([&] { return zolbench::replay_workload(dev(), device(), n); }), 0);
    const std::string raw = read_file(dir_ + "/out.svg");
    if (!compressed) return raw;
    bool ok = false;
    const std::string text = inflate_text(raw, &ok);
    EXPECT_TRUE(ok) << "not a deflate stream";
    return text;
  }

  TempFolder temp_{"zolbench"};
  std::string dir_ = temp_.path();
};

TEST_F(BenchFloor, WritesTheDriversBytes) {
  struct Case {
    int64_t n;
    bool compressed;
  };
  // 1: one element of each kind; 3000: many buffers of the floor and many
  // records of the driver, and lines whose ends share x.
  for (const Case& c : {Case{1, false}, Case{3000, false}, Case{1, true}, Case{3000, true}}) {
    SCOPED_TRACE(std::to_string(c.n) + (c.compressed ? " compressed" : " direct"));
    const std::string driver = driver_text(c.n, c.compressed);
    const std::string expected =
        floor_text(c.n, c.compressed ? zolbench::FloorText::kCompressed : zolbench::FloorText::kDirect);
    EXPECT_EQ(driver.size(), expected.size());
    EXPECT_TRUE(driver == expected) << "first difference at byte "
                                    << std::mismatch(driver.begin(), driver.end(), expected.begin(), expected.end())
                                               .first -
                                           driver.begin();
    EXPECT_SVG_SOUND(driver);
    EXPECT_TRUE(pools_empty());
  }
}

// Every primitive is drawn in a colour of its own, and the workload holds a
// vertical line (ends that share x, drawn as given), so the floor's rule for
// lines of no length is told apart from it.
TEST_F(BenchFloor, EveryPrimitiveHasANewColour) {
  const int64_t n = 3000;
  const std::string text = floor_text(n, zolbench::FloorText::kDirect);
  std::set<std::string> colors;
  int64_t fills = 0;
  for (size_t at = text.find("stroke: #"); at != std::string::npos; at = text.find("stroke: #", at + 1))
    colors.insert(text.substr(at + 8, 7));
  for (size_t at = text.find("fill: #"); at != std::string::npos; at = text.find("fill: #", at + 1)) ++fills;
  EXPECT_EQ(static_cast<int64_t>(colors.size()), 2 * n);
  EXPECT_EQ(fills, n);
  zolbench::Workload workload;
  bool shared_x = false;
  for (int64_t i = 0; i < n; ++i) {
    const zolbench::Line l = workload.line();
    shared_x = shared_x || l.x1 == l.x2;
  }
  EXPECT_TRUE(shared_x);
}

// A colour loaded, used and released for every primitive costs nothing
// that stays: the driver's pool peaks no higher for many primitives than
// for a few (a hundred, whose colours' ids already cross pages of the
// colour list's index: a page comes before the one it follows goes).
TEST_F(BenchFloor, MemoryStaysFlatWithTheCount) {
  driver_text(100, false);
  const int64_t few = task().pool().peak_bytes();
  driver_text(5000, false);
  EXPECT_LE(task().pool().peak_bytes(), few);
  EXPECT_TRUE(pools_empty());
}

// The palette workload: rectangle i takes palette colour i mod K, and the
// document has the same length for every K (the rectangles do not change
// with the palette).
TEST_F(BenchFloor, PaletteRectanglesCycleThroughThePalette) {
  const int64_t n = 300;
  size_t length = 0;
  for (int64_t k : {1, 7, 100, 300}) {
    SCOPED_TRACE("K = " + std::to_string(k));
    EXPECT_EQ(boundary([&] { return zolbench::replay_palette(dev(), device(), n, k); }), 0);
    const std::string text = read_file(dir_ + "/out.svg");
    EXPECT_SVG_SOUND(text);
    EXPECT_TRUE(pools_empty());
    if (length == 0) length = text.size();
    EXPECT_EQ(text.size(), length);
    std::vector<std::string> palette;
    zolbench::Workload colors;
    for (int64_t i = 0; i < k; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(colors.line().color));
      palette.push_back(hex);
    }
    int64_t i = 0;
    for (size_t at = text.find("<rect"); at != std::string::npos; at = text.find("<rect", at + 1), ++i) {
      const size_t fill = text.find("fill: #", at);
      ASSERT_NE(fill, std::string::npos);
      EXPECT_EQ(text.substr(fill + 6, 7), palette[static_cast<size_t>(i % k)]) << "rectangle " << i;
    }
    EXPECT_EQ(i, n);
  }
}

}  // namespace
}  // namespace zoltest
