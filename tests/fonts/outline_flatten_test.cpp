// Glyph outlines flattened into straight segments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/pool_memory.h"
#include "case_names.h"
#include "font_fixture.h"
#include "fonts/outline_flatten.h"

namespace zoltest {
namespace {

using zolpdsvg::FlattenedOutline;
using zolpdsvg::OutlinePoint;

// The values are FreeType's own for the low two bits of a point's tag. The fourth, 3, is no kind
// of curve point and appears in the cases as a bare number.
constexpr char kOn = 1;
constexpr char kConic = 0;
constexpr char kCubic = 2;
constexpr int32_t kNotValid = zolpdsvg::kOutlineNotValid;

// Owns the arrays that an FT_Outline merely points to. The outline is valid as long as the shape
// lives and its vectors are not resized.
struct Shape {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  // Not const, because the outline gives write access to the arrays and the flattening does write
  // to the tags.
  FT_Outline outline() {
    FT_Outline o{};
    o.n_points = static_cast<short>(points.size());
    o.n_contours = static_cast<short>(contours.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    return o;
  }
};

struct FlattenCase {
  const char* name;
  Shape shape;
  // The number of points a curve contributes, its end included; zero or less contributes none.
  int32_t steps;
  int32_t status;
  // An empty list leaves the coordinates unchecked, as in HighTagBits.
  std::vector<OutlinePoint> points;  // expected, or only the count when `count_only`
  // The index of each contour's last point, inclusive: two triangles of four points each end at 3
  // and 7.
  std::vector<int64_t> ends;
  // -1 stands for an outline that is refused, which is also what NumPoints returns for it.
  int64_t count;
};

class Flattening : public FontFixture, public ::testing::WithParamInterface<FlattenCase> {
 protected:
  // Frees the arrays even when a failed assertion has left the test early.
  ~Flattening() override { release(); }
  void release() {
    if (out_.points != nullptr) zolpdsvg::free_block(env()->pool, out_.points);
    if (out_.contour_ends != nullptr) zolpdsvg::free_block(env()->pool, out_.contour_ends);
    // Clearing the pointers makes a second call harmless, so a test may release early and leave
    // the rest to the destructor.
    out_ = FlattenedOutline{};
  }
  FlattenedOutline out_{};
};

TEST_P(Flattening, WritesTheCountedPoints) {
  // A copy, since the parameter is const and the call below may change the tags.
  FlattenCase c = GetParam();
  FT_Outline outline = c.shape.outline();
  // Counted before the flattening, while the tags still have their high bits, so the counting has
  // to ignore those bits by itself.
  const int32_t counted = zolpdsvg::NumPoints(&outline, c.steps);
  EXPECT_EQ(zolpdsvg::yugftgetoutline(env(), &outline, &out_, c.steps), c.status);
  EXPECT_EQ(out_.point_count, c.count);
  EXPECT_EQ(counted, c.count < 0 ? -1 : c.count);
  // An empty outline succeeds and a faulty one is refused, but neither may leave an array
  // allocated.
  if (c.count <= 0) {
    EXPECT_EQ(out_.points, nullptr);
    EXPECT_EQ(out_.contour_ends, nullptr);
    EXPECT_TRUE(pools_empty());
    return;
  }
  ASSERT_NE(out_.points, nullptr);
  EXPECT_EQ(out_.contour_count, outline.n_contours);
  EXPECT_EQ(std::vector<int64_t>(out_.contour_ends, out_.contour_ends + outline.n_contours), c.ends);
  if (!c.points.empty()) {
    // Has to stop the test on a mismatch, or the loop could read past the end of the result.
    ASSERT_EQ(static_cast<int64_t>(c.points.size()), out_.point_count);
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_DOUBLE_EQ(out_.points[i].x, c.points[i].x) << i;
      EXPECT_DOUBLE_EQ(out_.points[i].y, c.points[i].y) << i;
    }
  }
}

Shape triangle() { return {{{0, 0}, {10, 0}, {0, 10}}, {kOn, kOn, kOn}, {2}}; }

// A contour gives its start, one point for each straight segment, `steps` points for each curve,
// and its start again unless the last curve already ends there. OnConicOn thus has 1 + 4 + 1 = 6
// points; at t = 1/4 its curve is at x = 2 * 3/4 * 1/4 * 5 + 1/16 * 10 = 2.5 and y = 2 * 3/4 * 1/4
// * 10 = 3.75. FourConics has 1 + 4 * 2 = 9, with no extra closing point.
INSTANTIATE_TEST_SUITE_P(
    Fonts, Flattening,
    ::testing::Values(
        FlattenCase{"Triangle", triangle(), 4, 0, {{0, 0}, {10, 0}, {0, 10}, {0, 0}}, {3}, 4},
        FlattenCase{"OnConicOn",
                    {{{0, 0}, {5, 10}, {10, 0}}, {kOn, kConic, kOn}, {2}},
                    4,
                    0,
                    {{0, 0}, {2.5, 3.75}, {5, 5}, {7.5, 3.75}, {10, 0}, {0, 0}},
                    {5},
                    6},
        // Four control points: the first point is the midpoint of the last and
        // the first, and the closing curve ends there.
        FlattenCase{"FourConics",
                    {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {kConic, kConic, kConic, kConic}, {3}},
                    2,
                    0,
                    {{0, 5}, {1.25, 1.25}, {5, 0}, {8.75, 1.25}, {10, 5}, {8.75, 8.75}, {5, 10}, {1.25, 8.75},
                     {0, 5}},
                    {8},
                    9},
        FlattenCase{"ConicFirstLastOn",
                    {{{5, 10}, {10, 0}, {0, 0}}, {kConic, kOn, kOn}, {2}},
                    1,
                    0,
                    {{0, 0}, {10, 0}, {0, 0}},
                    {2},
                    3},
        FlattenCase{"TwoTriangles",
                    {{{0, 0}, {10, 0}, {0, 10}, {20, 20}, {30, 20}, {20, 30}}, {kOn, kOn, kOn, kOn, kOn, kOn}, {2, 5}},
                    4,
                    0,
                    {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {20, 20}, {30, 20}, {20, 30}, {20, 20}},
                    {3, 7},
                    8},
        FlattenCase{"Cubic",
                    {{{0, 0}, {0, 30}, {30, 30}, {30, 0}}, {kOn, kCubic, kCubic, kOn}, {3}},
                    3,
                    0,
                    {{0, 0}, {70.0 / 9, 20}, {200.0 / 9, 20}, {30, 0}, {0, 0}},
                    {4},
                    5},
        FlattenCase{"CubicPairClosesTheContour",
                    {{{0, 0}, {0, 30}, {30, 30}}, {kOn, kCubic, kCubic}, {2}},
                    2,
                    0,
                    {{0, 0}, {11.25, 22.5}, {0, 0}},
                    {2},
                    3},
        // Points of tag 3 inside a quadratic run are passed over.
        FlattenCase{"MarkInAConicRun",
                    {{{0, 0}, {5, 10}, {99, 99}, {10, 0}}, {kOn, kConic, 3, kOn}, {3}},
                    2,
                    0,
                    {{0, 0}, {5, 5}, {10, 0}, {0, 0}},
                    {3},
                    4},
        // Only the low two bits of a tag count: 0x19 is on the curve.
        FlattenCase{"HighTagBits", {{{0, 0}, {10, 0}, {0, 10}}, {0x19, 0x05, 0x0D}, {2}}, 1, 0, {}, {3}, 4},
        // Without steps a curve adds no point, not even its end.
        FlattenCase{"NoSteps",
                    {{{0, 0}, {5, 10}, {10, 0}}, {kOn, kConic, kOn}, {2}},
                    0,
                    0,
                    {{0, 0}, {0, 0}},
                    {1},
                    2},
        FlattenCase{"NegativeStepsCountAsNone",
                    {{{0, 0}, {5, 10}, {10, 0}}, {kOn, kConic, kOn}, {2}},
                    -5,
                    0,
                    {{0, 0}, {0, 0}},
                    {1},
                    2},
        FlattenCase{"NoPoints", {{}, {}, {}}, 4, 0, {}, {}, 0},
        FlattenCase{"CubicFirst", {{{0, 0}, {1, 1}, {2, 0}}, {kCubic, kCubic, kOn}, {2}}, 2, kNotValid, {}, {}, -1},
        FlattenCase{"MarkOnItsOwn", {{{0, 0}, {1, 1}, {2, 0}}, {kOn, 3, kOn}, {2}}, 2, kNotValid, {}, {}, -1},
        FlattenCase{"UnpairedCubic", {{{0, 0}, {1, 1}, {2, 0}}, {kOn, kCubic, kOn}, {2}}, 2, kNotValid, {}, {}, -1},
        FlattenCase{"CubicPairThenConic",
                    {{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {kOn, kCubic, kCubic, kConic}, {3}},
                    2,
                    kNotValid,
                    {},
                    {},
                    -1},
        FlattenCase{"ContourEndBeyondThePoints", {{{0, 0}, {1, 1}, {2, 0}}, {kOn, kOn, kOn}, {5}}, 2, kNotValid, {}, {},
                    -1},
        FlattenCase{"ContourEndsFalling",
                    {{{0, 0}, {1, 1}, {2, 0}, {3, 3}}, {kOn, kOn, kOn, kOn}, {2, 1}},
                    2,
                    kNotValid,
                    {},
                    {},
                    -1}),
    [](const ::testing::TestParamInfo<FlattenCase>& info) { return std::string(info.param.name); });

// A plain TEST_F can use this parameterized fixture as long as it does not call GetParam().
TEST_F(Flattening, TheOutlinesOwnTagsKeepTheirLowBits) {
  Shape shape{{{0, 0}, {10, 0}, {0, 10}}, {0x19, 0x05, 0x0D}, {2}};
  FT_Outline outline = shape.outline();
  ASSERT_EQ(zolpdsvg::yugftgetoutline(env(), &outline, &out_, 1), 0);
  // The caller's own array is changed: 0x19, 0x05 and 0x0D are each reduced to 1 by keeping the
  // low two bits. Code that needs the high bits later has to save them before the call.
  EXPECT_EQ(shape.tags, (std::vector<char>{1, 1, 1}));
}

TEST_F(Flattening, NoRoomForTheArrays) {
  Shape shape = triangle();
  FT_Outline outline = shape.outline();
  // There are two arrays to allocate. Failing the second shows that the first is given back and
  // that its pointer does not stay in the result.
  for (int64_t k : {1, 2}) {
    task().pool().fail_allocation(k);
    EXPECT_EQ(zolpdsvg::yugftgetoutline(env(), &outline, &out_, 2), zolhost::kOutOfMemory);
    EXPECT_EQ(out_.points, nullptr);
    EXPECT_EQ(out_.contour_ends, nullptr);
    EXPECT_TRUE(pools_empty());
  }
}

TEST_F(Flattening, AGlyphOfAFaceFlattensIntoClosedContours) {
  load_registry(font_key("<ttf> Sans", kDejaVuSans));
  zolpdsvg::FontEngine* engine = open_engine();
  FT_Face face = nullptr;
  ASSERT_EQ(open_face(engine, "<ttf> Sans", &face), 0);
  // 768 is 12 points in FreeType's 1/64 units, or 16 pixels per em at 96 dots per inch.
  ASSERT_EQ(FT_Set_Char_Size(face, 0, 768, 96, 96), 0);
  ASSERT_EQ(FT_Load_Char(face, '8', FT_LOAD_NO_HINTING), 0);
  FT_Outline& outline = face->glyph->outline;
  // Copied before the flattening, which may write to the tags of this same outline.
  const std::vector<FT_Vector> on_curve = [&] {
    std::vector<FT_Vector> v;
    for (int i = 0; i < outline.n_points; ++i)
      if (outline.tags[i] & 1) v.push_back(outline.points[i]);
    return v;
  }();
  ASSERT_EQ(zolpdsvg::yugftgetoutline(env(), &outline, &out_, 6), 0);
  EXPECT_EQ(out_.point_count, zolpdsvg::NumPoints(&outline, 6));
  // Curves are split into six segments here, so the result has to be longer than the list of
  // control points.
  EXPECT_GT(out_.point_count, outline.n_points);
  // Every on-curve point of the glyph is a point of the result.
  for (const FT_Vector& p : on_curve) {
    // Searched for by value, because the points added for curves shift the positions. Exact
    // equality is right: points on the curve are taken over in FreeType's units without rounding.
    bool found = false;
    for (int64_t i = 0; i < out_.point_count && !found; ++i)
      found = out_.points[i].x == static_cast<double>(p.x) && out_.points[i].y == static_cast<double>(p.y);
    EXPECT_TRUE(found) << p.x << "," << p.y;
  }
  // Each contour ends where it began.
  int64_t start = 0;
  for (int c = 0; c < out_.contour_count; ++c) {
    const int64_t end = out_.contour_ends[c];
    EXPECT_DOUBLE_EQ(out_.points[end].x, out_.points[start].x);
    EXPECT_DOUBLE_EQ(out_.points[end].y, out_.points[start].y);
    // Ends are inclusive, so the next contour starts one further on.
    start = end + 1;
  }
  // The last contour has to end at the last point, which leaves no point outside a contour.
  EXPECT_EQ(start, out_.point_count);
  // The arrays have to go before nothing_left() is asked; the destructor would free them too late.
  release();
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

}  // namespace
}  // namespace zoltest
