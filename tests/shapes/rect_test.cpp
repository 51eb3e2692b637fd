// The rectangle writer: every fill value, the hatch pattern before a
// hatched rectangle, sizes that are negative or zero, the transparency
// rule, and an element left with its style open.
#include <climits>

#include "case_names.h"
#include "shapes_fixture.h"

namespace zoltest {
namespace {

using zolpdsvg::svg_rect;

const std::string kOutline = "stroke: #FF0000; stroke-width: 1; fill: none; ";
const std::string kSolid = "fill: #FF0000; stroke: #FF0000; fill-rule: evenodd; ";
std::string translucent(const std::string& opacity) {
  return "fill: #FF0000; fill-rule: evenodd; fill-opacity: " + opacity + "; ";
}

struct FillCase {
  int32_t fill;
  std::string style;      // the rectangle's declarations
  std::string id;         // the hatch pattern's id ("" when none)
  std::string transform;  // its transform ("" for the crossed kinds)
  int stroke_width;
};

// Each fill value draws the rectangle with its declarations; a hatch kind
// defines its pattern just before the rectangle, whose fill names it; no
// value draws anything else.
TEST_F(ShapeFixture, EveryFillValue) {
  const FillCase cases[] = {
      {0, kOutline, "", "", 0},
      {1, kSolid, "", "", 0},
      {2, translucent("1"), "", "", 0},
      {25, translucent(".25"), "", "", 0},
      {50, translucent(".5"), "", "", 0},
      {75, translucent(".75"), "", "", 0},
      {100, translucent("1"), "", "", 0},
      {-1, "fill: url(#r112)", "r112", "skewX(-45)", 3},
      {-3, "fill: url(#r312)", "r312", "skewX(-45)", 9},
      {-5, "fill: url(#r512)", "r512", "skewX(-45)", 15},
      {-6, "fill: url(#l112)", "l112", "skewX(45)", 3},
      {-9, "fill: url(#l412)", "l412", "skewX(45)", 12},
      {-10, "fill: url(#l512)", "l512", "skewX(45)", 15},
      {-11, "fill: url(#x112)", "x112", "", 1},
      {-14, "fill: url(#x412)", "x412", "", 4},
      {-15, "fill: url(#x512)", "x512", "", 5},
      {-16, "fill: url(#x112)", "x112", "", 1},
      {-1000, "fill: url(#x112)", "x112", "", 1},
      {INT32_MIN, "fill: url(#x112)", "x112", "", 1},
      // No fill: no pattern, and no empty declaration.
      {-999, kOutline, "", "", 0},
  };
  for (int32_t method : {kDirect, kInMemory}) {
    for (const FillCase& c : cases) {
      SCOPED_TRACE(std::string(method_name(method)) + " fill " + std::to_string(c.fill));
      begin(method);
      svg_rect(W, 10, 20, 50, 30, c.fill);
      const std::string pattern = c.id.empty() ? "" : pattern_block(c.id, c.transform, 10, 20, 24, c.stroke_width);
      EXPECT_EQ(drawn(), pattern + "<rect x=\"10\" y=\"20\" width=\"50\" height=\"30\" style=\"" + c.style + "\"/>\r\n");
      EXPECT_EQ(W->element.fill, c.fill);
      EXPECT_EQ(W->counters.pattern, c.id.empty() ? 1 : 2);
      EXPECT_EQ(W->element.style_open, 0);
      EXPECT_EQ(W->element.open, 0);
      end();
    }
  }
}

struct SizeCase {
  int32_t x, y, w, h;
  std::string attributes;  // as written
};

// A negative extent reaches back from the corner: the rectangle is written
// with the corner moved and the extent as a length, so no document carries
// a negative width or height; a zero extent is written as 0 (it draws
// nothing). Extents at the ends of the 32-bit range stay in it.
TEST_F(ShapeFixture, NegativeAndZeroSizes) {
  const SizeCase cases[] = {
      {10, 20, -30, 40, "x=\"-20\" y=\"20\" width=\"30\" height=\"40\""},
      {10, 20, 30, -40, "x=\"10\" y=\"-20\" width=\"30\" height=\"40\""},
      {100, 100, -30, -40, "x=\"70\" y=\"60\" width=\"30\" height=\"40\""},
      {10, 20, 0, 40, "x=\"10\" y=\"20\" width=\"0\" height=\"40\""},
      {10, 20, 30, 0, "x=\"10\" y=\"20\" width=\"30\" height=\"0\""},
      {-5, -6, 0, 0, "x=\"-5\" y=\"-6\" width=\"0\" height=\"0\""},
      {0, 0, INT32_MIN, 5, "x=\"-2147483648\" y=\"0\" width=\"2147483647\" height=\"5\""},
      {-10, 0, INT32_MIN, 5, "x=\"-2147483648\" y=\"0\" width=\"2147483647\" height=\"5\""},
      {0, 0, INT32_MAX, 5, "x=\"0\" y=\"0\" width=\"2147483647\" height=\"5\""},
  };
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    for (const SizeCase& c : cases) {
      SCOPED_TRACE(c.attributes);
      mark();
      svg_rect(W, c.x, c.y, c.w, c.h, 1);
      EXPECT_EQ(drawn(), "<rect " + c.attributes + " style=\"" + kSolid + "\"/>\r\n");
    }
    end();
  }
}

// A hatched rectangle's tile has one side whatever the rectangle's size
// (so hatch lines keep one spacing), at its (moved) corner; no pattern has a
// tile of zero or negative size.
TEST_F(ShapeFixture, HatchTilesOfEveryRectangle) {
  struct TileCase {
    int32_t x, y, w, h;
    int tile_x, tile_y, tile;
  };
  const TileCase cases[] = {
      {10, 20, -50, 30, -40, 20, 24},
      {10, 20, 50, -30, 10, -10, 24},
      {10, 20, 0, 30, 10, 20, 24},
      {10, 20, 40, 0, 10, 20, 24},
      {10, 20, 360, 30, 10, 20, 24},
      {10, 20, 1, 1, 10, 20, 24},
      {0, 0, INT32_MIN, INT32_MAX, INT32_MIN, 0, 24},
  };
  begin(kDirect);
  int32_t counter = W->counters.pattern;
  for (const TileCase& c : cases) {
    SCOPED_TRACE(row_of(cases, c));
    mark();
    svg_rect(W, c.x, c.y, c.w, c.h, -6);
    ++counter;
    const std::string id = "l11" + std::to_string(counter);
    const std::string text = drawn();
    EXPECT_EQ(text.substr(0, text.find("<rect ")), pattern_block(id, "skewX(45)", c.tile_x, c.tile_y, c.tile, 3));
    EXPECT_NE(text.find("fill: url(#" + id + ")"), std::string::npos);
  }
  end();
}

// Transparency on a page of 800 x 600: a rectangle of at least 799 x 599
// is the background and is left out wherever it lies (no pattern, the
// counter unchanged); everything else is written, also with transparency
// off, and also rectangles whose negative extents are that large.
TEST_F(ShapeFixture, TransparencyLeavesOutPageSizedRectangles) {
  struct Case {
    int16_t transparency;
    int32_t x, y, w, h;
    bool written;
  };
  const Case cases[] = {
      {1, 0, 0, 799, 599, false},   {1, 5000, -900, 800, 600, false}, {1, 0, 0, 798, 599, true},
      {1, 0, 0, 799, 598, true},    {1, 800, 600, -800, -600, true},  {1, 0, 0, 0, 0, true},
      {0, 0, 0, 800, 600, true},    {0, 0, 0, 799, 599, true},
  };
  for (int32_t fill : {1, -2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "fill " << fill << " transparency " << c.transparency << " " << c.w << "x"
                                      << c.h);
      begin(kDirect);
      W->settings.transparency = c.transparency;
      W->element.fill = 7;
      svg_rect(W, c.x, c.y, c.w, c.h, fill);
      const std::string text = drawn();
      EXPECT_EQ(occurrences(text, "<rect "), c.written ? 1 : 0);
      EXPECT_EQ(occurrences(text, "<pattern "), c.written && fill < 0 ? 1 : 0);
      EXPECT_EQ(W->counters.pattern, c.written && fill < 0 ? 2 : 1);
      EXPECT_EQ(W->element.fill, c.written ? fill : 7);
      end();
    }
  }
}

// An element whose style is still open is ended first ("\"" and "/>"),
// also when the rectangle is then left out; the rectangle itself starts at
// column 6 after "<rect ", with no line break before it.
TEST_F(ShapeFixture, AnOpenStyleIsEndedFirst) {
  for (int16_t transparency : {0, 1}) {
    begin(kDirect);
    W->settings.transparency = transparency;
    // An element with its style written, as a polygon leaves it.
    zolpdsvg::svg_append(W, "<path d=\"M1 1L5 5z\" style=\"");
    W->element.fill = 1;
    zolpdsvg::svg_fillstyle(W);
    W->element.open = 1;
    W->column = 300;
    mark();
    svg_rect(W, 0, 0, 800, 600, 0);
    const std::string ended = "\r\n\"/>\r\n";
    if (transparency == 1) {
      EXPECT_EQ(drawn(), ended);
    } else {
      EXPECT_EQ(drawn(), ended + "<rect x=\"0\" y=\"0\" width=\"800\" height=\"600\" style=\"" + kOutline + "\"/>\r\n");
    }
    EXPECT_EQ(W->element.style_open, 0);
    EXPECT_EQ(W->element.open, 0);
    W->column = 300;
    mark();
    svg_rect(W, 1, 2, 3, 4, 25);
    EXPECT_EQ(drawn().substr(0, 6), "<rect ");
    end();
  }
}

// Two hatched rectangles in a row on page 3 define two patterns whose ids
// differ in the counter, each named by its own rectangle.
TEST_F(ShapeFixture, EachHatchedRectangleNamesItsOwnPattern) {
  begin(kInMemory);
  W->counters.page = 3;
  W->counters.pattern = 7;
  svg_rect(W, 0, 0, 40, 40, -1);
  svg_rect(W, 50, 0, 40, 40, -1);
  const std::string text = drawn();
  EXPECT_LT(text.find("id=\"r138\""), text.find("url(#r138)"));
  EXPECT_LT(text.find("url(#r138)"), text.find("id=\"r139\""));
  EXPECT_LT(text.find("id=\"r139\""), text.find("url(#r139)"));
  EXPECT_EQ(W->counters.pattern, 9);
  end();
}

}  // namespace
}  // namespace zoltest
