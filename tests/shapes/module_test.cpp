// The shapes through the loaded module, as the host drives it: the opening,
// box, arc and pie aggregates and the rectangle, arc and pie entries, the
// end; the delivered document sound, rendered, and every pool empty.
#include <gtest/gtest.h>

#include <deque>

#include "fixtures.h"
#include "host/aggregates.h"
#include "host/colors.h"
#include "host_files.h"
#include "shapes_fixture.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

using zolhost::AggregateObject;
using zolhost::DeviceHandle;

class ShapesThroughTheModule : public ModuleFixture {
 protected:
  ShapesThroughTheModule() { zolhost::set_output_path(host(), device(), destination_); }

  // Opens a document and draws in red with lines 6 pixels wide.
  void open_in_red() {
    DeviceHandle* h = handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 0, 0, 0, env()), 0);
    zolhost::ColorItem red_item{};
    red_item.red = 0xFFFF;
    ASSERT_EQ(dev().yugdlcl(handle(), &red_item, 1), 0);
    ASSERT_EQ(dev().yugsclr(handle(), red_item.handle), 0);
    ASSERT_EQ(dev().yugstyl(handle(), 6, 0, 0, 0), 0);
  }
  // An aggregate of `type` made of these element values; freed at the end.
  AggregateObject* aggregate(int32_t type, const std::vector<int16_t>& values) {
    objects_.push_back(zolhost::make_aggregate_object(record(), &agg()));
    AggregateObject* o = &objects_.back();
    const int32_t count = static_cast<int32_t>(values.size()) / (type == 2 ? 4 : 6);
    EXPECT_EQ(dev().yugudmag(handle(), o, count, type, values.data()), 0);
    return o;
  }
  void free_aggregates() {
    for (AggregateObject& o : objects_) {
      if (o.aggregate != nullptr) {
        EXPECT_EQ(agg().yugufagg(&o), 0);
      }
    }
    objects_.clear();
  }
  std::string delivered() const { return read_file(destination_); }
  // The delivered document rendered on white at the default page's size,
  // 816 x 1056 pixels: red where `points` say, white elsewhere.
  struct Point {
    int x, y;
    bool is_red;
  };
  void expect_pixels(const std::vector<Point>& points) {
    std::string report;
    const Picture picture = render_file(destination_, &report, default_page(dir_ + "/out.png"));
    ASSERT_EQ(picture.width, 816) << report;
    for (const Point& p : points) {
      const Pixel pixel = picture.at(p.x, p.y);
      const bool red = pixel.r > 200 && pixel.g < 80 && pixel.b < 80;
      const bool white = pixel.r > 230 && pixel.g > 230 && pixel.b > 230;
      EXPECT_TRUE(p.is_red ? red : white) << p.x << "," << p.y << ": " << pixel.r << " " << pixel.g << " " << pixel.b;
    }
  }

  TempFolder temp_{"zolshapes"};
  std::string dir_ = temp_.path();
  std::string destination_ = dir_ + "/out.svg";
  std::deque<AggregateObject> objects_;
};

// Aggregates of boxes, arcs and pies at offsets, in red: the pie's sectors
// filled (also the one a full turn follows), the boxes filled, the arcs'
// path outlined; the document sound and every pool empty after the end.
TEST_F(ShapesThroughTheModule, Aggregates) {
  ASSERT_NO_FATAL_FAILURE(open_in_red());
  AggregateObject* boxes = aggregate(2, {0, 0, 100, 50, 150, 0, 100, -50});
  AggregateObject* pies = aggregate(3, {0, 0, 80, 80, 0, 5760, 200, 0, 40, 40, 0, 23040});
  AggregateObject* arcs = aggregate(3, {0, 0, 80, 80, 11520, 5760});
  ASSERT_EQ(dev().yugdagg(handle(), 100, 100, boxes, 101), 0);  // solid
  ASSERT_EQ(dev().yugdagg(handle(), 300, 400, pies, 5), 0);
  ASSERT_EQ(dev().yugdagg(handle(), 300, 400, arcs, 48), 0);
  ASSERT_EQ(dev().yugdagg(handle(), 0, 0, boxes, 7), zolhost::kAggregateRequest);
  free_aggregates();
  ASSERT_EQ(dev().yugfesl(record()), 0);
  EXPECT_TRUE(pools_empty());
  const std::string svg = delivered();
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find("<g transform=\"translate(100,100)\">"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"150\" y=\"-50\" width=\"100\" height=\"50\""), std::string::npos);
  expect_pixels({
      {150, 125, true},  {300, 75, true},  {150, 75, false},  // the boxes
      {330, 370, true},  {270, 430, false},                   // the sector of 0 to 90 degrees
      {500, 400, true},  {560, 400, false},                   // the full pie
      {243, 457, true},  {280, 380, false},                   // the arc's radius lines and inside it
  });
}

// The rectangle, arc and pie entries: a hatched and a solid rectangle, a
// circle, an open arc, a pie sector followed by a line (the sector is ended
// with its fill before the line's path begins); the pattern the hatched
// rectangle names is defined, and what is drawn shows where it should.
TEST_F(ShapesThroughTheModule, SingleShapes) {
  ASSERT_NO_FATAL_FAILURE(open_in_red());
  const int32_t rect = dev().yugrect(handle(), 50, 50, 100, 100, -15);
  if (rect == zolhost::kNotProvided) {
    dev().yugfesl(record());
    GTEST_SKIP() << "the rectangle, arc and pie entries are not built yet";
  }
  ASSERT_EQ(rect, 0);
  ASSERT_EQ(dev().yugrect(handle(), 200, 50, 100, 50, 1), 0);
  ASSERT_EQ(dev().yugarc(handle(), 400, 100, 50, 50, 0, 23040, 0), 0);
  ASSERT_EQ(dev().yugarc(handle(), 600, 100, 50, 50, 0, 5760, 0), 0);
  ASSERT_EQ(dev().yugpie(handle(), 100, 400, 80, 80, 0, 5760), 0);
  ASSERT_EQ(dev().yugline(handle(), 300, 400, 500, 400), 0);
  ASSERT_EQ(dev().yugfesl(record()), 0);
  EXPECT_TRUE(pools_empty());
  const std::string svg = delivered();
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find("<pattern "), std::string::npos);
  EXPECT_NE(svg.find("id=\"x512\""), std::string::npos);
  EXPECT_NE(svg.find("fill: url(#x512)"), std::string::npos);
  expect_pixels({
      {110, 110, true},  {86, 100, false},                     // the crossed hatch: a crossing, between lines
      {250, 75, true},   {250, 125, false},                    // the solid rectangle
      {450, 100, true},  {400, 100, false},                    // the circle
      {635, 65, true},   {565, 135, false},                    // the arc
      {130, 370, true},  {70, 430, false},                     // the sector, filled
      {400, 400, true},                                        // the line
  });
}

}  // namespace
}  // namespace zoltest
