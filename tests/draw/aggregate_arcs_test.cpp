// Arc points of user aggregates: through the host's arc-point routine into
// a point aggregate (the order, the step, no sweep, a failing routine), and
// as a point aggregate of their own (genarcpoints).
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "aggregate_fixture.h"
#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "draw/user_aggregates.h"
#include "fixtures.h"

namespace zoltest {
namespace {

// -------------------------------------------------------------- arc points

// The points an arc leaves in a point aggregate, in the order handed over.
class ArcPointTest : public AggregateTest {
 protected:
  std::vector<Fields> arc(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a1, int32_t a2) {
    AggregateObject object = holder();
    EXPECT_EQ(zolpdsvg::yugudbag(handle(), &object, 1, 0), kOk);
    EXPECT_EQ(zolpdsvg::yuguaarc(&object, x, y, rx, ry, a1, a2), kOk);
    std::vector<Fields> points = contents(record_of(object));
    release({&object});
    return points;
  }
};

TEST_F(ArcPointTest, QuarterArcRunsFromTheEndAngleBackToTheStart) {
  const std::vector<Fields> points = arc(200, 200, 100, 100, 0, 5760);
  ASSERT_EQ(points.size(), 26u) << "the end point, 24 between, the start point";
  EXPECT_EQ(points.front(), (Fields{200, 100}));
  EXPECT_EQ(points.back(), (Fields{300, 200}));
  const double step = 3.14159265358979323846 / 50;
  for (size_t k = 1; k + 1 < points.size(); ++k) {
    const double theta = -3.14159265358979323846 / 2 + static_cast<double>(k) * step;
    EXPECT_NEAR(points[k][0], 200 + 100 * std::cos(theta), 1.0) << k;
    EXPECT_NEAR(points[k][1], 200 + 100 * std::sin(theta), 1.0) << k;
    EXPECT_GE(points[k][0], points[k - 1][0]);
    EXPECT_GE(points[k][1], points[k - 1][1]);
  }
}

TEST_F(ArcPointTest, TheStepFollowsTheSmallerRadiusWithinItsLimits) {
  struct Case {
    const char* name;
    int32_t rx, ry;
    size_t points;  // over a sweep of 110 degrees
  };
  const Case cases[] = {
      {"zero radius: 20 degrees", 0, 100, 7},     {"zero y radius", 100, 0, 7},
      {"small radius: 20 degrees", 5, 9, 7},      {"radius 30: 12 degrees", 30, 50, 11},
      {"radius 100: 3.6 degrees", 100, 100, 32},  {"large radius: 3 degrees", 1000, 1000, 38},
      {"negative radius: 3 degrees", -10, 100, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arc(0, 0, c.rx, c.ry, 64 * 10, 64 * 110).size(), c.points);
  }
}

TEST_F(ArcPointTest, NoSweepGivesTheTwoEndPoints) {
  for (int32_t sweep : {0, -5760}) {
    SCOPED_TRACE(sweep);
    const std::vector<Fields> points = arc(50, 50, 10, 10, 0, sweep);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], (Fields{60, 50}));
  }
}

// A host arc-point routine that fails on its third call.
int g_arc_calls = 0;
int32_t failing_yugapnt(AggregateObject* object, int32_t x, int32_t y) {
  if (++g_arc_calls == 3) return zolhost::code(0x8000ABCD);
  return object->methods->yuguapnt(object, x, y);
}

TEST_F(ArcPointTest, AFailingHostRoutineStopsTheArc) {
  host().set_service(zolhost::kService_yugapnt, reinterpret_cast<void*>(&failing_yugapnt));
  g_arc_calls = 0;
  AggregateObject object = holder();
  ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 1, 0), kOk);
  EXPECT_EQ(zolpdsvg::yuguaarc(&object, 0, 0, 100, 100, 0, 5760), zolhost::code(0x8000ABCD));
  EXPECT_EQ(g_arc_calls, 3);
  EXPECT_EQ(record_of(object)->count, 2) << "points handed over before stay";
  release({&object});
}

TEST_F(AggregateTest, HostArcRoutineNeedsTheObjectsRoutines) {
  AggregateObject object = holder();
  ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 1, 0), kOk);
  object.methods = nullptr;
  EXPECT_EQ(zolpdsvg::yuguaarc(&object, 0, 0, 10, 10, 0, 5760), zolhost::kNotProvided);
  EXPECT_EQ(record_of(object)->count, 0);
  ASSERT_FALSE(host().log().empty());
  EXPECT_NE(host().log().back().find("yugapnt"), std::string::npos);
  release({&object});
}

// ---------------------------------------- arc points as a point aggregate

// genarcpoints fills a point aggregate of its own with an arc's points.
class GenArcPoints : public zoltest::HostFixture {
 protected:
  GenArcPoints() { mcn_main(host().anchor(), host().process_anchor()); }
  ~GenArcPoints() override {
    if (aggregate_.elements != nullptr) zolpdsvg::free_block(env()->pool, aggregate_.elements);
    EXPECT_TRUE(pools_empty());
  }
  std::vector<std::pair<int, int>> points(int32_t a1, int32_t a2, int32_t flags) {
    EXPECT_EQ(zolpdsvg::genarcpoints(&aggregate_, env(), 200, 300, 100, 50, a1, a2, flags), 0);
    EXPECT_EQ(aggregate_.type, zolpdsvg::kAggregatePoints);
    EXPECT_LE(aggregate_.count, aggregate_.capacity);
    std::vector<std::pair<int, int>> out;
    const auto* p = static_cast<const zolpdsvg::AggregatePoint*>(aggregate_.elements);
    for (int32_t i = 0; i < aggregate_.count; ++i) out.emplace_back(p[i].x, p[i].y);
    return out;
  }
  // A point of the ellipse at an angle of the host's (1/64 degree,
  // counter-clockwise on the page).
  static std::pair<int, int> at(int32_t angle) {
    const double theta = -(angle / 64.0) * 3.14159265358979323846 / 180;
    return {static_cast<int>(200 + 100 * std::cos(theta) + 0.5), static_cast<int>(300 + 50 * std::sin(theta) + 0.5)};
  }
  zolpdsvg::UserAggregate aggregate_{};
};

TEST_F(GenArcPoints, CentreFirstAndLastAroundTheArc) {
  const auto p = points(0, 90 * 64, 0x30);
  ASSERT_GE(p.size(), 5u);
  EXPECT_EQ(p.front(), std::make_pair(200, 300));
  EXPECT_EQ(p.back(), std::make_pair(200, 300));
  EXPECT_EQ(p[1], at(90 * 64));
  EXPECT_EQ(p[p.size() - 2], at(0));
  // The points between, a step apart (7.2 degrees for a radius of 50), run
  // from the end angle back to the start: 12 of them over 90 degrees.
  EXPECT_EQ(p.size(), 4u + 12u);
  for (size_t i = 2; i + 2 < p.size(); ++i) {
    EXPECT_LT(p[i].second, 301) << i;
    EXPECT_GT(p[i].first, p[i - 1].first) << i;
  }
}

TEST_F(GenArcPoints, AFullTurnClosesAndNoFlagsMeanNoCentre) {
  const auto p = points(0, 360 * 64, 0);
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.front(), at(360 * 64));
  EXPECT_EQ(p.back(), p.front());
  EXPECT_NE(p.front(), std::make_pair(200, 300));
  // A sweep the other way gives its two ends; an old array is replaced.
  const auto back = points(30 * 64, -10 * 64, 0x10);
  EXPECT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0], at(20 * 64));
  EXPECT_EQ(back[1], at(30 * 64));
  EXPECT_EQ(back[2], std::make_pair(200, 300));
}

}  // namespace
}  // namespace zoltest
