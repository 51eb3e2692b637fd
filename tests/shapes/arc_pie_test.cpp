// The arc and pie writers: full turns as circles and ellipses, every other
// sweep as open arc paths and sector paths, what they finish first, the
// state they leave, and their columns.
#include <climits>
#include <functional>

#include "shapes_fixture.h"
#include "writer/text_sink.h"

namespace zoltest {
namespace {

using zolpdsvg::svg_arc;
using zolpdsvg::svg_pie;

// -------------------------------------------------------------- full turns

struct FullCase {
  int32_t x, y, rx, ry, angle1, code;
  std::string element;  // up to its style attribute
};

// A sweep of exactly one full turn is a complete element: a circle when the
// radii are equal, else an ellipse; the start angle and the arc code play
// no part; a negative radius is written as its length. Arcs are outlined,
// pies filled and outlined in the current colour.
TEST_F(ShapeFixture, FullTurnsAreCirclesAndEllipses) {
  const FullCase cases[] = {
      {100, 50, 20, 20, 0, 0, "<circle cx=\"100\" cy=\"50\" r=\"20\""},
      {100, 50, 20, 20, 5760, 48, "<circle cx=\"100\" cy=\"50\" r=\"20\""},
      {100, 50, 30, 20, 0, 16, "<ellipse cx=\"100\" cy=\"50\" rx=\"30\" ry=\"20\""},
      {100, 50, 10, 11, -5760, 0, "<ellipse cx=\"100\" cy=\"50\" rx=\"10\" ry=\"11\""},
      {-7, -8, 0, 0, 0, 0, "<circle cx=\"-7\" cy=\"-8\" r=\"0\""},
      {100, 50, -20, -20, 0, 0, "<circle cx=\"100\" cy=\"50\" r=\"20\""},
      {100, 50, -30, 20, 0, 0, "<ellipse cx=\"100\" cy=\"50\" rx=\"30\" ry=\"20\""},
      {100, 50, INT32_MIN, 5, 0, 0, "<ellipse cx=\"100\" cy=\"50\" rx=\"2147483647\" ry=\"5\""},
  };
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    for (const FullCase& c : cases) {
      SCOPED_TRACE(c.element);
      W->element.fill = -3;
      mark();
      svg_arc(W, c.x, c.y, c.rx, c.ry, c.angle1, 23040, c.code);
      EXPECT_EQ(drawn(), c.element + " style=\"" + kStroke + "\"/>\r\n");
      EXPECT_EQ(W->element.fill, -3);
      mark();
      svg_pie(W, c.x, c.y, c.rx, c.ry, c.angle1, 23040);
      EXPECT_EQ(drawn(), c.element + " style=\"" + kFill + "\"/>\r\n");
      EXPECT_EQ(W->element.fill, 1);
      for (int16_t flag : {W->element.path_open, W->element.path_data_open, W->element.fill_pending, W->element.open,
                           W->element.style_open})
        EXPECT_EQ(flag, 0);
    }
    end();
  }
}

// What a full turn finishes before its element: an open path with its
// stroke, a sector waiting for its fill (also while its path is still open,
// as the sectors of a pie aggregate leave it) with its fill, an element
// whose style is written with its end alone.
TEST_F(ShapeFixture, FullTurnsFinishWhatIsOpen) {
  std::vector<PendingElement> cases = pending_elements();
  cases.insert(cases.begin(), {"nothing", [](zolpdsvg::SvgWriter*) {}, ""});
  const std::string circle = "<circle cx=\"50\" cy=\"50\" r=\"9\" style=\"";
  for (bool pie : {false, true}) {
    begin(kDirect);
    for (const PendingElement& c : cases) {
      SCOPED_TRACE(std::string(pie ? "pie after " : "arc after ") + c.name);
      c.leave(W);
      mark();
      if (pie) {
        svg_pie(W, 50, 50, 9, 9, 0, 23040);
      } else {
        svg_arc(W, 50, 50, 9, 9, 0, 23040, 0);
      }
      EXPECT_EQ(drawn(), c.finished + circle + (pie ? kFill : kStroke) + "\"/>\r\n");
      for (int16_t flag : {W->element.path_open, W->element.path_data_open, W->element.fill_pending, W->element.open,
                           W->element.style_open})
        EXPECT_EQ(flag, 0);
    }
    end();
  }
}

// The column: a full turn counts its element from 0, so no line break
// comes before it; the arc sets 0 after finishing what is open (a break may
// come before that), the pie before.
TEST_F(ShapeFixture, FullTurnColumns) {
  begin(kDirect);
  W->column = 300;
  mark();
  svg_arc(W, 1, 2, 3, 3, 0, 23040, 0);
  EXPECT_EQ(drawn().substr(0, 8), "<circle ");
  W->column = 300;
  mark();
  svg_pie(W, 1, 2, 3, 4, 0, 23040);
  EXPECT_EQ(drawn().substr(0, 9), "<ellipse ");
  svg_arc(W, 10, 10, 5, 5, 0, 5760, 0);
  W->column = 300;
  mark();
  svg_arc(W, 1, 2, 3, 3, 0, 23040, 0);
  EXPECT_EQ(drawn().substr(0, 3), "\r\n\"");
  svg_arc(W, 10, 10, 5, 5, 0, 5760, 0);
  W->column = 300;
  mark();
  svg_pie(W, 1, 2, 3, 3, 0, 23040);
  EXPECT_EQ(drawn().substr(0, 2), "\" ");
  end();
}

// --------------------------------------------------------------- open arcs

struct ArcCase {
  int32_t x, y, rx, ry, angle1, angle2, code;
  std::string data;
  int32_t current_x, current_y;
};

// Every sweep but one full turn: an open path with one arc segment, from
// and back to the centre as the code says; flags "0" or "1" in both kinds
// of document; the current point at the end (or the centre). A sweep that
// goes all the way round (a full turn or more either way, or more than half
// a turn whose ends round to one pixel) is the whole ellipse in two halves
// through the opposite point, centred where asked, and then whatever the
// sweep has beyond its whole turns.
TEST_F(ShapeFixture, OpenArcs) {
  const ArcCase cases[] = {
      {100, 50, 20, 10, 0, 5760, 0, "M120 50A20 10 0 0 0 100 40", 100, 40},
      {100, 50, 20, 10, 0, 5760, 16, "M100 50L120 50A20 10 0 0 0 100 40", 100, 40},
      {100, 50, 20, 10, 0, 5760, 32, "M120 50A20 10 0 0 0 100 40L100 50", 100, 50},
      {100, 50, 20, 10, 0, 5760, 48, "M100 50L120 50A20 10 0 0 0 100 40L100 50", 100, 50},
      {100, 50, 20, 10, 0, 17280, 0, "M120 50A20 10 0 1 0 100 60", 100, 60},
      {100, 50, 20, 10, 0, -5760, 0, "M120 50A20 10 0 0 1 100 60", 100, 60},
      {100, 50, 20, 10, 0, -17280, 0, "M120 50A20 10 0 1 1 100 40", 100, 40},
      {100, 50, 20, 10, 0, 0, 0, "M120 49A20 10 0 0 0 120 50", 120, 50},
      {100, 50, 20, 10, 0, 11520, 0, "M120 50A20 10 0 0 0 80 50", 80, 50},
      {100, 50, 20, 10, 0, 11521, 0, "M120 50A20 10 0 1 0 80 50", 80, 50},
      {100, 50, 20, 10, 0, 23039, 0, "M120 50A20 10 0 0 0 80 50A20 10 0 0 0 120 50", 120, 50},
      {100, 50, 20, 10, 5760, 23039, 0, "M100 40A20 10 0 0 0 100 60A20 10 0 0 0 100 40", 100, 40},
      {100, 50, 20, 10, 0, -23040, 0, "M120 50A20 10 0 0 1 80 50A20 10 0 0 1 120 50", 120, 50},
      {100, 50, 20, 10, 0, -23040, 48, "M100 50L120 50A20 10 0 0 1 80 50A20 10 0 0 1 120 50L100 50", 100, 50},
      {100, 50, 20, 10, 0, 46080, 0, "M120 50A20 10 0 0 0 80 50A20 10 0 0 0 120 50", 120, 50},
      {100, 50, 20, 10, 0, 1, 0, "M120 49A20 10 0 0 0 120 50", 120, 50},
      {100, 50, 20, 10, 0, 30000, 0, "M120 50A20 10 0 0 0 80 50A20 10 0 0 0 120 50A20 10 0 0 0 94 41", 94, 41},
      {100, 50, 20, 10, 0, 40320, 0, "M120 50A20 10 0 0 0 80 50A20 10 0 0 0 120 50A20 10 0 1 0 100 60", 100, 60},
      {100, 50, 20, 10, -5760, 17280, 0, "M100 60A20 10 0 1 0 80 50", 80, 50},
      {100, 50, 0, 0, 0, 5760, 0, "M100 49A0 0 0 0 0 100 50", 100, 50},
      {-10, 0, 5, 5, 0, 5760, 0, "M-4 0A5 5 0 0 0 -9 -4", -9, -4},
      {100, 50, 20, 10, 0, 0, 16, "M100 50L120 49A20 10 0 0 0 120 50", 120, 50},
      {100, 50, 20, 10, 0, 5760, 1, "M120 50A20 10 0 0 0 100 40", 100, 40},
      {100, 50, 20, 10, 0, 5760, 64 + 128, "M120 50A20 10 0 0 0 100 40", 100, 40},
      {100, 50, 20, 10, 0, 5760, 49, "M100 50L120 50A20 10 0 0 0 100 40L100 50", 100, 50},
      // a negative radius is its length
      {100, 50, -20, -10, 0, 5760, 0, "M120 50A20 10 0 0 0 100 40", 100, 40},
  };
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    for (const ArcCase& c : cases) {
      SCOPED_TRACE(std::string(method_name(method)) + " " + c.data);
      mark();
      svg_arc(W, c.x, c.y, c.rx, c.ry, c.angle1, c.angle2, c.code);
      EXPECT_EQ(drawn(), "<path d=\"" + c.data);
      EXPECT_EQ(W->element.path_open, 1);
      EXPECT_EQ(W->element.path_data_open, 1);
      EXPECT_EQ(W->element.current_x, c.current_x);
      EXPECT_EQ(W->element.current_y, c.current_y);
      zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kElementOnly);
    }
    end();
  }
}

// ----------------------------------------------------------------- sectors

// Every sweep but one full turn: a closed sector path from the centre,
// left open and waiting for its fill; fill value 1, the current point the
// centre. A sweep that goes all the way round (a nearly full slice too) is
// the whole ellipse, its arc in two halves, so it is filled.
TEST_F(ShapeFixture, PieSectors) {
  const ArcCase cases[] = {
      {100, 100, 50, 50, 0, 5760, 0, "M100 100L150 100A50 50 0 0 0 100 50z", 0, 0},
      {100, 100, 50, 50, 0, 17280, 0, "M100 100L150 100A50 50 0 1 0 100 150z", 0, 0},
      {100, 100, 50, 50, 0, -5760, 0, "M100 100L150 100A50 50 0 0 1 100 150z", 0, 0},
      {100, 100, 50, 50, 0, -17280, 0, "M100 100L150 100A50 50 0 1 1 100 50z", 0, 0},
      {100, 100, 50, 50, 0, 11520, 0, "M100 100L150 100A50 50 0 0 0 50 100z", 0, 0},
      {100, 100, 50, 50, 0, 11521, 0, "M100 100L150 100A50 50 0 1 0 50 100z", 0, 0},
      {100, 100, 50, 50, 0, -11520, 0, "M100 100L150 100A50 50 0 0 1 50 100z", 0, 0},
      {100, 100, 50, 50, 0, -11521, 0, "M100 100L150 100A50 50 0 1 1 50 100z", 0, 0},
      {100, 100, 50, 50, 0, 0, 0, "M100 100L150 100A50 50 0 0 0 150 100z", 0, 0},
      {100, 100, 50, 50, 0, -23040, 0, "M100 100L150 100A50 50 0 0 1 50 100A50 50 0 0 1 150 100z", 0, 0},
      {100, 100, 50, 50, 0, 46080, 0, "M100 100L150 100A50 50 0 0 0 50 100A50 50 0 0 0 150 100z", 0, 0},
      {100, 100, 50, 50, 0, 30000, 0, "M100 100L150 100A50 50 0 0 0 50 100A50 50 0 0 0 150 100z", 0, 0},
      {100, 100, 50, 50, 5760, 23035, 0, "M100 100L100 50A50 50 0 0 0 100 150A50 50 0 0 0 100 50z", 0, 0},
      {100, 100, 0, 0, 1234, 5678, 0, "M100 100L100 100A0 0 0 0 0 100 100z", 0, 0},
      {-3, -3, 0, 0, 0, 5760, 0, "M-3 -3L-2 -2A0 0 0 0 0 -2 -2z", 0, 0},
      {200, 150, 80, 40, 2880, 5760, 0, "M200 150L257 122A80 40 0 0 0 143 122z", 0, 0},
      {100, 100, -50, -50, 0, 5760, 0, "M100 100L150 100A50 50 0 0 0 100 50z", 0, 0},
  };
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    for (const ArcCase& c : cases) {
      SCOPED_TRACE(std::string(method_name(method)) + " " + c.data);
      W->element.fill = 0;
      mark();
      svg_pie(W, c.x, c.y, c.rx, c.ry, c.angle1, c.angle2);
      EXPECT_EQ(drawn(), "<path d=\"" + c.data);
      EXPECT_EQ(W->element.path_open, 1);
      EXPECT_EQ(W->element.fill_pending, 1);
      EXPECT_EQ(W->element.fill, 1);
      EXPECT_EQ(W->element.current_x, c.x);
      EXPECT_EQ(W->element.current_y, c.y);
      // What the pie entry leaves: the next finishing step fills it.
      W->element.path_open = 0;
      mark();
      zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kUngated);
      EXPECT_EQ(drawn(), "\" style=\"" + kFill + "\"/>\r\n");
    }
    // The largest start angle: the end angle is summed in degrees, without
    // an integer overflow.
    svg_pie(W, 100, 100, 50, 50, INT32_MAX, 1);
    W->element.path_open = 0;
    end();
  }
}

// A second arc or sector while a path is open joins it as a new subpath;
// a path opened past column 253 takes no line break and starts column 9.
TEST_F(ShapeFixture, PathsContinueAndStartTheirColumn) {
  begin(kDirect);
  W->column = 300;
  svg_arc(W, 100, 50, 20, 10, 0, 5760, 0);
  // The start 9, seven numbers of 11, two flags and two letters of 1, seven blanks.
  EXPECT_EQ(W->column, 9 + 7 * 11 + 2 + 2 + 7);
  svg_arc(W, 100, 50, 20, 10, 0, -5760, 32);
  EXPECT_EQ(drawn(), "<path d=\"M120 50A20 10 0 0 0 100 40M120 50A20 10 0 0 1 100 60L100 50");
  zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kElementOnly);
  W->column = 300;
  mark();
  svg_pie(W, 100, 100, 50, 50, 0, 5760);
  svg_pie(W, 100, 100, 50, 50, 5760, 5760);
  EXPECT_EQ(drawn(), "<path d=\"M100 100L150 100A50 50 0 0 0 100 50zM100 100L100 50A50 50 0 0 0 50 100z");
  W->element.path_open = 0;
  end();
}

}  // namespace
}  // namespace zoltest
