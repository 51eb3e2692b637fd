// The checker every SVG of the tests passes through must itself be right.
#include <gtest/gtest.h>

#include "svg_check.h"

namespace {

TEST(SvgCheck, PathGrammar) {
  struct Case { const char* d; bool ok; };
  const Case cases[] = {
      {"", true},
      {"M10 20L30 40", true},
      {"M 10,20 L 30,40 Z", true},
      {"M10-20l-5.5.5", true},
      {"M0 0 10 10 20 20", true},  // implicit lines after a moveto
      {"M1 1h5v5H0V0z", true},
      {"M0 0C1 1 2 2 3 3S4 4 5 5Q6 6 7 7T8 8", true},
      {"M10 10A5 5 0 1 0 20 20", true},
      {"M10 10A5 5 0 1,0 20 20", true},
      {"M10 10a5 5 30 0010 0", true},  // flags need no separators
      {"M1e2 1E-2", true},
      {"\r\nM 1 2\r\nL 3 4", true},
      {"L10 10", false},          // must begin with a moveto
      {"M10", false},             // half a pair
      {"M10 10 L", false},
      {"M10 10A5 5 0 2 0 20 20", false},  // a flag is 0 or 1
      {"M10 10A-5 5 0 1 0 20 20", false},  // radii are not negative
      {"M10 10A5,-5 0 1 0 20 20", false},
      {"M10 10A5 5 0 1 0 20 20 -5 5 0 1 0 9 9", false},
      {"M10 10A5 5 -30 1 0 -20 -20", true},
      {"M10 10X5", false},
      {"M1..5 2", false},
      {"M1 2 Z 3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(zoltest::path_data_error(c.d).empty(), c.ok) << "[" << c.d << "]";
}

TEST(SvgCheck, Documents) {
  EXPECT_EQ(zoltest::svg_error("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0L1 1\"/></svg>"), "");
  EXPECT_NE(zoltest::svg_error("<svg><path d=\"M0 0L1 1\"></svg>"), "");
  EXPECT_NE(zoltest::svg_error("<svg><path d=\"L1 1\"/></svg>"), "");
  EXPECT_NE(zoltest::svg_error("<svg><text>a & b</text></svg>"), "");
  EXPECT_NE(zoltest::svg_error(""), "");
  // A document type is read without fetching anything.
  EXPECT_EQ(zoltest::svg_error("<?xml version=\"1.0\"?>\r\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                               "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n<svg/>"),
            "");
}

}  // namespace
