// The hatch pattern definitions: the fifteen kinds in three families and
// the default, the ids that rectangles refer to, tiles of every size, and
// the column the block leaves.
#include <climits>
#include <set>

#include "case_names.h"
#include "shapes_fixture.h"
#include "writer/text_sink.h"

namespace zoltest {
namespace {

using zolpdsvg::define_pattern;

// The first pattern of page 1 (counter 2), kind -1, at (10, 20), side 50,
// in pure red: seven lines, each ending in CR LF, the third in a blank.
const char* const kFirstRightHatch =
    "<defs>\r\n"
    "<pattern patternUnits=\"userSpaceOnUse\"\r\n"
    "   x=\"10\" y=\"20\"  width=\"50\"  height=\"50\"  viewBox=\"0 0 50 50\" \r\n"
    "   id=\"r112\" patternTransform=\"skewX(-45)\">\r\n"
    "   <path d=\"M0 0 L0 50 M50 0 L50 50\" stroke-width=\"3\" stroke=\"#FF0000\" />\r\n"
    "</pattern>\r\n"
    "</defs>\r\n";

struct KindCase {
  int32_t kind;
  std::string name;       // id without the numbers
  std::string transform;  // "" for the crossed kinds
  int stroke_width;
};

const KindCase kKinds[] = {
    {-1, "r1", "skewX(-45)", 3},   {-2, "r2", "skewX(-45)", 6},   {-3, "r3", "skewX(-45)", 9},
    {-4, "r4", "skewX(-45)", 12},  {-5, "r5", "skewX(-45)", 15},  {-6, "l1", "skewX(45)", 3},
    {-7, "l2", "skewX(45)", 6},    {-8, "l3", "skewX(45)", 9},    {-9, "l4", "skewX(45)", 12},
    {-10, "l5", "skewX(45)", 15},  {-11, "x1", "", 1},            {-12, "x2", "", 2},
    {-13, "x3", "", 3},            {-14, "x4", "", 4},            {-15, "x5", "", 5},
    // every other kind draws as x1
    {-16, "x1", "", 1},            {-999, "x1", "", 1},           {INT32_MIN, "x1", "", 1},
    {0, "x1", "", 1},              {7, "x1", "", 1},
};

TEST_F(ShapeFixture, TheFirstPatternOfADocument) {
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    define_pattern(W, -1, 50, 10, 20);
    EXPECT_EQ(drawn(), kFirstRightHatch);
    end();
  }
}

// Every kind: its block, the counter raised once, and the column at 42
// after it whatever it stood at before (no line break before "<defs>").
TEST_F(ShapeFixture, EveryHatchKind) {
  for (int32_t method : {kDirect, kInMemory}) {
    int32_t counter = 40;
    for (const KindCase& c : kKinds) {
      SCOPED_TRACE(std::string(method_name(method)) + " kind " + std::to_string(c.kind));
      begin(method);
      W->counters.pattern = counter++;
      W->column = 300;
      mark();
      define_pattern(W, c.kind, 50, 10, 20);
      EXPECT_EQ(W->counters.pattern, counter);
      EXPECT_EQ(drawn(), pattern_block(c.name + "1" + std::to_string(counter), c.transform, 10, 20, 50, c.stroke_width));
      EXPECT_EQ(W->column, 42);
      end();
    }
  }
}

// Tiles of any origin and of a side that is not positive: the side is held
// at 1 at least, so no pattern has a tile of zero or negative size.
TEST_F(ShapeFixture, TileSidesAndOrigins) {
  struct Case {
    int32_t size, x, y;
    int side;
  };
  const Case cases[] = {
      {1, 0, 0, 1}, {0, 0, 0, 1}, {-50, -3, -4, 1}, {INT32_MIN, 5, 5, 1}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX},
  };
  begin(kInMemory);
  for (const Case& c : cases) {
    SCOPED_TRACE(row_of(cases, c));
    mark();
    define_pattern(W, -11, c.size, c.x, c.y);
    EXPECT_EQ(drawn(), pattern_block("x1" + std::to_string(W->counters.page) + std::to_string(W->counters.pattern), "",
                                     c.x, c.y, c.side, 1));
  }
  end();
}

// The page number and counter in the id: two kinds -1 in a row on page 3
// with the counter at 7 give r138 and r139.
TEST_F(ShapeFixture, PatternIdsCarryPageAndCounter) {
  begin(kDirect);
  W->counters.page = 3;
  W->counters.pattern = 7;
  define_pattern(W, -1, 50, 0, 0);
  define_pattern(W, -1, 50, 0, 0);
  EXPECT_EQ(attribute_values(drawn().insert(0, "<g>") + "</g>", "pattern", "id"),
            (std::vector<std::string>{"r138", "r139"}));
  end();
}

// In a document of every hatched rectangle, each rectangle's fill names the
// pattern defined just before it, and no two patterns share an id.
TEST_F(ShapeFixture, EveryRectangleNamesThePatternBeforeIt) {
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    int32_t x = 0;
    for (const KindCase& c : kKinds) {
      if (c.kind >= 0 || c.kind == zolpdsvg::kNoFill) continue;
      zolpdsvg::svg_rect(W, x, 10, 30, 60, c.kind);
      x += 35;
    }
    const std::string text = end();
    const std::vector<std::string> ids = attribute_values(text, "pattern", "id");
    std::vector<std::string> references;
    for (const std::string& style : attribute_values(text, "rect", "style")) {
      const size_t at = style.find("url(#");
      references.push_back(at == std::string::npos ? "" : style.substr(at + 5, style.find(')', at) - at - 5));
    }
    EXPECT_EQ(references, ids);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(ids.size(), 17u);
  }
}

}  // namespace
}  // namespace zoltest
