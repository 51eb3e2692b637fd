// Aggregates of dots, lines, polylines and polygons, built through the
// user-aggregate vector and drawn through the aggregate entry (and, at the
// origin, through the rewrite entry), at offsets.
#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "zolhost.h"

namespace zoltest {
namespace {

class AggregateWriters : public DrawFixture {};

#define FILLED "\" style=\"fill: #000000; stroke: #000000; fill-rule: evenodd; "

struct KindCase {
  const char* name;
  const char* elements;  // after "make a "
  int32_t x, y, code;
  const char* written;
};

const KindCase kKinds[] = {
    // Dots (code 4): one unit each, runs make no difference.
    {"Dots", "points 10,20 30,40", 100, 50, 4, IN_GROUP(100, 50) "<path d=\"M10 20L11 20M30 40L31 40"},
    {"DotsIgnoreRuns", "points 1,1 | 2,2 |", 0, 0, 4, "<path d=\"M1 1L2 1M2 2L3 2"},
    {"NoDots", "points", 7, 0, 4, IN_GROUP(7, 0)},
    {"DotsAtTheLimits", "points 32767,-32768", 0, 0, 4, "<path d=\"M32767 -32768L32768 -32768"},
    // Lines (any code): a move and a draw each, one of no length a unit wide.
    {"Lines", "lines 0,0,10,0 4,2,4,8 3,3,3,3", 100, 50, 1,
     IN_GROUP(100, 50) "<path d=\"M0 0L10 0M4 2L4 8M3 3L4 3"},
    {"LinesOfAnyCode", "lines 1,2,3,4", 0, 0, 0, "<path d=\"M1 2L3 4"},
    {"NoLines", "lines", 3, 4, 1, IN_GROUP(3, 4)},
    // Polylines (code 1): a subpath per run, none closed.
    {"PolylineRunAndRest", "points 0,0 5,0 | 5,5 0,5", 100, 50, 1,
     IN_GROUP(100, 50) "<path d=\"M0 0L5 0M5 5L0 5"},
    {"PolylineWithoutRuns", "points 0,0 5,0 5,5 0,5", 0, 0, 1, "<path d=\"M0 0L5 0L5 5L0 5"},
    {"PolylineAllRunsEnded", "points 0,0 5,0 | 5,5 0,5 |", 0, 0, 1, "<path d=\"M0 0L5 0M5 5L0 5"},
    {"PolylineRunOfOnePoint", "points 7,8 | 1,1 2,2", 0, 0, 1, "<path d=\"M7 8M1 1L2 2"},
    {"PolylineRunOfNoPoints", "points | 1,1 2,2", 0, 0, 1, "<path d=\"M1 1L2 2"},
    {"PolylineOfOnePoint", "points 7,8", 0, 0, 1, "<path d=\"M7 8"},
    {"PolylineNegative", "points -3,-4 5,6", 0, -1, 1, IN_GROUP(0, -1) "<path d=\"M-3 -4L5 6"},
    {"NoPolyline", "points", 2, 2, 1, IN_GROUP(2, 2)},
    // Polygons (code 5): a subpath per run, the last closed, the fill open.
    {"Polygon", "points 10,20 30,40 50,60", 0, 0, 5, "<path d=\"M10 20L30 40L50 60z" FILLED},
    {"PolygonOfOnePoint", "points 7,8", 0, 0, 5, "<path d=\"M7 8z" FILLED},
    {"PolygonAllRunsEnded", "points 0,0 5,0 | 5,5 0,5 |", 0, 0, 5, "<path d=\"M0 0L5 0M5 5L0 5" FILLED},
    {"PolygonRunAndRest", "points 0,0 5,0 | 5,5 0,5", 4, -4, 5, IN_GROUP(4, -4) "<path d=\"M0 0L5 0M5 5L0 5z" FILLED},
    {"NoPolygon", "points", 0, 0, 5, ""},
    {"NoPolygonAtAnOffset", "points", 3, 3, 5, IN_GROUP(3, 3)},
};

// Every kind and code: the text written, the same through the rewrite entry
// at the origin, and a sound document.
TEST_F(AggregateWriters, EachKindAndCode) {
  for (const KindCase& c : kKinds) {
    for (const bool rewrite : {false, true}) {
      if (rewrite && (c.x != 0 || c.y != 0)) continue;
      SCOPED_TRACE(testing::Message() << c.name << (rewrite ? " rewritten" : ""));
      open_document();
      play(std::string("make a ") + c.elements);
      clear_written();
      const std::string draw = std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.code);
      play(rewrite ? "rewrite a " + std::to_string(c.code) : "agg a " + draw);
      EXPECT_EQ(written(), expand(c.written));
      end_sound();
    }
  }
}

// Aggregates after each other and after primitives and shapes.
TEST_F(AggregateWriters, WhatOneAggregateLeavesTheNext) {
  const Sequence sequences[] = {
      // A polygon and its outline.
      {"APolygonAndItsOutlineAreOneElement", "make t points 0,0 8,0 8,8; agg t 0 0 5; agg t 0 0 1",
       TRIANGLE "stroke: #000000; stroke-width: 1; $E"},
      {"ThroughTheRewriteEntry", "make t points 0,0 8,0 8,8; rewrite t 5; rewrite t 1",
       TRIANGLE "stroke: #000000; stroke-width: 1; $E"},
      {"TheOutlineKeepsTheGroup", "make t points 0,0 8,0 8,8; agg t 6 6 5; agg t 6 6 1; line 1 1 2 2",
       IN_GROUP(6, 6) TRIANGLE "stroke: #000000; stroke-width: 1; $E$G<path d=\"M1 1L2 2"},
      {"TheOutlineTakesTheNewColourAndLineValues",
       "define red FF0000; make t points 0,0 8,0 8,8; agg t 0 0 5; style 2 0 2 2; color red; agg t 0 0 1",
       TRIANGLE "stroke: #FF0000; stroke-width: 2; stroke-linecap: round; stroke-linejoin: bevel; $E"},
      {"AtAnotherOffsetThePolylineIsItsOwn", "make t points 0,0 8,0 8,8; agg t 0 0 5; agg t 3 3 1",
       TRIANGLE "$E" IN_GROUP(3, 3) "<path d=\"M0 0L8 0L8 8"},
      {"AnotherFirstPointIsNoOutline", "make t points 0,0 8,0 8,8; make u points 1,1 8,0 8,8; agg t 0 0 5; agg u 0 0 1",
       TRIANGLE "$E<path d=\"M1 1L8 0L8 8"},
      {"OtherPointsStayInTheGroup", "make t points 0,0 8,0 8,8; make u points 0,0 9,9; agg t 6 6 5; agg u 6 6 1",
       IN_GROUP(6, 6) TRIANGLE "$E<path d=\"M0 0L9 9"},
      {"OnePointIsNoOutline", "make o points 7,8; agg o 0 0 5; agg o 0 0 1",
       "<path d=\"M7 8z" FILLED "$E<path d=\"M7 8"},
      {"AMoveBetweenEndsThePolygon", "make t points 0,0 8,0 8,8; agg t 0 0 5; move 1 1; agg t 0 0 1",
       TRIANGLE "$E<path d=\"M1 1M0 0L8 0L8 8"},
      {"ACopyFromAnotherOffsetOutlinesNothing",
       "make t points 0,0 8,0 8,8; make u points 0,0 9,9; agg t 9 9 5; agg u 4 4 1; agg t 4 4 1",
       IN_GROUP(9, 9) TRIANGLE "$E$G" IN_GROUP(4, 4) "<path d=\"M0 0L9 9M0 0L8 0L8 8"},
      {"ASecondPolygonEndsTheFirst", "make t points 0,0 8,0 8,8; make s points 1,1 2,2; agg t 0 0 5; agg s 0 0 5",
       TRIANGLE "$E<path d=\"M1 1L2 2z" FILLED},
      {"AnEmptyPolylineLeavesThePolygonWaiting", "make t points 0,0 8,0 8,8; make e points; agg t 0 0 5; agg e 0 0 1",
       TRIANGLE},
      {"AnEmptyPolygonLeavesNothingWaiting", "make e points; agg e 0 0 5; line 1 1 2 2", "<path d=\"M1 1L2 2"},
      // No dots open no path: a draw after them begins its own at the
      // current point.
      {"ADrawAfterNoDotsBeginsItsPath", "make e points; agg e 0 0 4; draw 0 10", "<path d=\"M0 0L0 10"},
      {"ADrawAfterDotsGoesOnInTheirPath", "make p points 1,1; agg p 0 0 4; draw 0 10",
       "<path d=\"M1 1L2 1L0 10"},
      // No path opens inside an element that waits.
      {"LinesAfterAPolygonAtItsOffset", "make t points 0,0 8,0 8,8; make l lines 0,0,10,0; agg t 6 6 5; agg l 6 6 1",
       IN_GROUP(6, 6) TRIANGLE "$E<path d=\"M0 0L10 0"},
      {"DotsAfterAPolygonAtItsOffset", "make t points 0,0 8,0 8,8; make p points 1,1; agg t 6 6 5; agg p 6 6 4",
       IN_GROUP(6, 6) TRIANGLE "$E<path d=\"M1 1L2 1"},
      {"DotsAfterAPieAtTheOrigin", "make p points 1,1; pie-left; agg p 0 0 4",
       "<path d=\"M50 50L60 50A10 10 0 0 1 50 60z$F<path d=\"M1 1L2 1"},
      {"APolylineAfterAPieAtTheOrigin", "make p points 1,1 3,3; pie-left; agg p 0 0 1",
       "<path d=\"M50 50L60 50A10 10 0 0 1 50 60z$F<path d=\"M1 1L3 3"},
      // Paths at the same offset go on; another offset ends them.
      {"LinesAfterDotsShareThePath", "make p points 1,1; make l lines 0,0,10,0; agg p 5 5 4; agg l 5 5 0",
       IN_GROUP(5, 5) "<path d=\"M1 1L2 1M0 0L10 0"},
      {"PolylinesShareThePath", "make a points 0,0 0,5; make b points 10,10 20,10; agg a 0 0 1; agg b 0 0 1",
       "<path d=\"M0 0L0 5M10 10L20 10"},
      {"APolylineGoesOnInARunOfPrimitives", "make a points 0,0 0,5; move 9 9; agg a 0 0 1",
       "<path d=\"M9 9M0 0L0 5"},
      {"BackToTheOriginEndsTheGroup", "make l lines 0,0,10,0; agg l 100 50 1; agg l 0 0 1",
       IN_GROUP(100, 50) "<path d=\"M0 0L10 0$S$G<path d=\"M0 0L10 0"},
      {"AnEmptyAggregateAtANewOffset", "make l lines 0,0,10,0; make e lines; agg l 1 1 1; agg e 7 7 1",
       IN_GROUP(1, 1) "<path d=\"M0 0L10 0$S$G" IN_GROUP(7, 7)},
      {"AnEmptyAggregateAtTheSameOffset", "make l lines 0,0,10,0; make e points; agg l 1 1 1; agg e 1 1 1",
       IN_GROUP(1, 1) "<path d=\"M0 0L10 0"},
      // A line element of no length is stored with its end moved; a
      // vertical one stays as it is.
      {"AVerticalLineDrawnTwice", "make v lines 4,2,4,8; agg v 0 0 1; agg v 0 0 1", "<path d=\"M4 2L4 8M4 2L4 8"},
      {"ALineOfNoLengthDrawnTwice", "make v lines 4,2,4,2; agg v 0 0 1; agg v 0 0 1", "<path d=\"M4 2L5 2M4 2L5 2"},
      {"ALineOfNoLengthAtTheTopDrawnTwice", "make v lines 32767,9,32767,9; agg v 0 0 1; agg v 0 0 1",
       "<path d=\"M32767 9L32768 9M32767 9L32768 9"},
  };
  check(sequences);
}

// The copy of a polygon's points: kept for its outline, released by a
// polyline at the same offset, kept across another offset, replaced by the
// next polygon; when it cannot be had, the polygon is written in full and
// its outline drawn as a polyline of its own.
TEST_F(AggregateWriters, ThePolygonsCopyOfItsPoints) {
  open_document();
  play("make t points 0,0 8,0 8,8; agg t 0 0 5");
  ASSERT_NE(W->element.polygon_points, nullptr);
  EXPECT_EQ(W->element.aggregate_count, 3);
  play("agg t 2 2 1");
  EXPECT_NE(W->element.polygon_points, nullptr) << "another offset keeps it";
  play("agg t 2 2 1");
  EXPECT_EQ(W->element.polygon_points, nullptr) << "the same offset releases it";
  play("agg t 0 0 5; agg t 0 0 5");  // the first copy is replaced (the pools show no leak)
  EXPECT_NE(W->element.polygon_points, nullptr);
  play("agg t 0 0 1");
  zolhost::Pool::from(env()->pool)->fail_allocation(1);
  clear_written();
  play("agg t 0 0 5; agg t 0 0 1");
  EXPECT_EQ(W->element.polygon_points, nullptr);
  EXPECT_EQ(written(), expand(TRIANGLE "$E<path d=\"M0 0L8 0L8 8"));
  end_sound();
}

// A line element of no length keeps its moved end in the aggregate, unless
// the end does not fit in 16 bits; a vertical one keeps its own end.
TEST_F(AggregateWriters, TheMovedEndIsStoredWhereItFits) {
  open_document();
  play("make v lines 4,2,4,2 32767,9,32767,9 1,1,2,1 6,0,6,9; agg v 0 0 1");
  const auto* lines = static_cast<const zolpdsvg::AggregateLine*>(
      zolpdsvg::aggregate_of(calls().aggregate("v"))->elements);
  EXPECT_EQ(lines[0].x2, 5);
  EXPECT_EQ(lines[1].x2, 32767);
  EXPECT_EQ(lines[2].x2, 2);
  EXPECT_EQ(lines[3].x2, 6);
  end_sound();
}

}  // namespace
}  // namespace zoltest
