// The current colour: pending elements finished in the old colour, unknown
// handles, modified colours and colour texts that are no colours.
#include <string>

#include "case_names.h"
#include "writer_fixture.h"

namespace zoltest {
namespace {

class CurrentColor : public WriterFixture {
 protected:
  void SetUp() override {
    start(kInMemory);
    black_ = add_color("#000000;");
    red_ = add_color("#FF0000;", 0xFFFF, 0, 0);
    zolpdsvg::svg_color(W, black_);
    clear_written();
  }
  std::string color() const { return std::string(W->pen.color_value, 8); }

  int64_t black_ = 0;
  int64_t red_ = 0;
};

struct PendingCase {
  const char* name;
  int16_t path_open, path_data_open, fill_pending, element_open;
  int32_t fill;
  const char* text;   // written when red becomes current
};

const PendingCase kPending[] = {
    {"OpenPath", 1, 1, 0, 0, 0, "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n"},
    {"PendingFill", 0, 0, 1, 0, 1, "\" style=\"fill: #000000; stroke: #000000; fill-rule: evenodd; \"/>\r\n"},
    {"PendingTranslucentFill", 0, 0, 1, 0, 50,
     "\" style=\"fill: #000000; fill-rule: evenodd; fill-opacity: .5; \"/>\r\n"},
    {"OpenPolygonKeepsItsStyle", 1, 1, 0, 1, 0, ""},
    {"NothingPending", 0, 0, 0, 0, 0, ""},
};

class PendingElement : public CurrentColor, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingElement, IsFinishedInTheOldColour) {
  const PendingCase& c = GetParam();
  W->element.path_open = c.path_open;
  W->element.path_data_open = c.path_data_open;
  W->element.fill_pending = c.fill_pending;
  W->element.open = c.element_open;
  W->element.fill = c.fill;
  W->column = 20;
  zolpdsvg::svg_color(W, red_);
  EXPECT_EQ(written(), c.text);
  EXPECT_EQ(color(), "#FF0000;");
  EXPECT_EQ(W->pen.color, red_);
  if (c.element_open != 0) {
    EXPECT_EQ(W->element.path_open, c.path_open);
    EXPECT_EQ(W->element.open, 1);
    return;
  }
  EXPECT_EQ(W->element.path_open, 0);
  EXPECT_EQ(W->element.path_data_open, 0);
  EXPECT_EQ(W->element.fill_pending, 0);
  EXPECT_EQ(W->element.style_open, 0);
  // The style counts from its own start; the closing pieces add 1 and 4.
  if (c.path_open != 0) {
    EXPECT_EQ(W->column, static_cast<int32_t>(std::string(c.text).size()) - 9);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PendingElement, ::testing::ValuesIn(kPending),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurrentColor, SameColourAgainWritesNothing) {
  W->element.path_open = 1;
  zolpdsvg::svg_color(W, black_);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(W->element.path_open, 1);
}

TEST_F(CurrentColor, UnknownHandleFinishesButKeepsTheColour) {
  W->element.path_open = 1;
  zolpdsvg::svg_color(W, 99);
  EXPECT_EQ(written(), "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n");
  EXPECT_EQ(color(), "#000000;");
  EXPECT_EQ(W->pen.color, black_);
}

// A colour changed in its record reaches the writer when it is made
// current again; what was drawn before keeps the old colour.
TEST_F(CurrentColor, ModifiedCurrentColourIsTakenAgain) {
  std::memcpy(color_record(black_)->value_text, "#123456;", 8);
  W->element.fill = 1;
  W->element.fill_pending = 1;
  zolpdsvg::svg_color(W, black_);
  EXPECT_EQ(written(), "\" style=\"fill: #000000; stroke: #000000; fill-rule: evenodd; \"/>\r\n");
  EXPECT_EQ(color(), "#123456;");
}

// The first colour of a document may be handle 0 (the background).
TEST_F(WriterFixture, FirstColourMayBeHandleZero) {
  start(kInMemory);
  std::memset(W->pen.color_value, 0, 8);
  const int64_t background = add_color("#FFFFFF;", 0xFFFF, 0xFFFF, 0xFFFF);
  ASSERT_EQ(background, 0);
  zolpdsvg::svg_color(W, background);
  EXPECT_EQ(std::string(W->pen.color_value, 8), "#FFFFFF;");
}

}  // namespace
}  // namespace zoltest
