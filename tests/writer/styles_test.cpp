// Stroke, fill and text style declarations: read back from documents the
// host layer produced, and their columns.
#include <string>
#include <vector>

#include "fonts/text_style.h"
#include "writer_fixture.h"

namespace zoltest {
namespace {

// ------------------------------------------------------------ the cases

struct StrokeCase {
  // The first four values go to the pen, while polygon_outline belongs to the element; a value of
  // 1 there leaves out "fill: none; ".
  int32_t width, style, cap, join;
  int16_t polygon_outline;
  const char* declarations;
};

// Dash and gap are each twice the width, so width 3 gives 6, 6. The last row holds the limit:
// twice 2147483647 does not fit an int32_t, and the text stays at 2147483647. Only style 1 writes
// dashes, caps 0 and 1 and joins 0 and 3 write nothing, and the declarations keep one fixed order.
const StrokeCase kStrokes[] = {
    {1, 0, 0, 0, 0, "stroke: #1A2B3C; stroke-width: 1; fill: none; "},
    {1, 1, 2, 2, 0,
     "stroke: #1A2B3C; stroke-width: 1; fill: none; stroke-linecap: round; stroke-dasharray: 2, 2; "
     "stroke-linejoin: bevel; "},
    {3, 1, 2, 2, 0,
     "stroke: #1A2B3C; stroke-width: 3; fill: none; stroke-linecap: round; stroke-dasharray: 6, 6; "
     "stroke-linejoin: bevel; "},
    {2, 0, 3, 1, 0, "stroke: #1A2B3C; stroke-width: 2; fill: none; stroke-linecap: square; stroke-linejoin: round; "},
    {7, 2, 1, 3, 0, "stroke: #1A2B3C; stroke-width: 7; fill: none; "},
    {12, 1, 0, 0, 1, "stroke: #1A2B3C; stroke-width: 12; stroke-dasharray: 24, 24; "},
    {1000000000, 1, 3, 2, 0,
     "stroke: #1A2B3C; stroke-width: 1000000000; fill: none; stroke-linecap: square; "
     "stroke-dasharray: 2000000000, 2000000000; stroke-linejoin: bevel; "},
    {2147483647, 1, 0, 0, 0,
     "stroke: #1A2B3C; stroke-width: 2147483647; fill: none; stroke-dasharray: 2147483647, 2147483647; "},
};

// The text is a std::string because the hatch rows are put together at run time.
struct FillCase {
  int32_t fill;
  std::string declarations;
};

const char* const kSolid = "fill: #1A2B3C; stroke: #1A2B3C; fill-rule: evenodd; ";
// Matches the first stroke row, so it holds only while the pen has width 1 and no style, cap or
// join, and polygon_outline is 0.
const char* const kOutline = "stroke: #1A2B3C; stroke-width: 1; fill: none; ";
// The order matters: kind -n takes the entry at n - 1, so -6 gives l1 and -11 gives x1.
const char* const kHatchIds[] = {"r1", "r2", "r3", "r4", "r5", "l1", "l2", "l3",
                                 "l4", "l5", "x1", "x2", "x3", "x4", "x5"};

// Hatch references are written with page 3 and the pattern counter 12:
// every kind -1 to -15, then the values outside the kinds.
std::vector<FillCase> fill_cases() {
  // Besides 0 and the solid fill 1, only 25, 50 and 75 give a partial opacity. Other positive
  // values, such as 2 and 51, give 1. The value -999 draws the outline like 0, although its
  // neighbours -998 and -1000 count as hatches.
  std::vector<FillCase> cases = {
      {0, kOutline},
      {1, kSolid},
      {25, "fill: #1A2B3C; fill-rule: evenodd; fill-opacity: .25; "},
      {50, "fill: #1A2B3C; fill-rule: evenodd; fill-opacity: .5; "},
      {75, "fill: #1A2B3C; fill-rule: evenodd; fill-opacity: .75; "},
      {2, "fill: #1A2B3C; fill-rule: evenodd; fill-opacity: 1; "},
      {51, "fill: #1A2B3C; fill-rule: evenodd; fill-opacity: 1; "},
      {2147483647, "fill: #1A2B3C; fill-rule: evenodd; fill-opacity: 1; "},
      {-999, kOutline},
  };
  for (int32_t kind = 1; kind <= 15; ++kind)
    cases.push_back({-kind, std::string("fill: url(#") + kHatchIds[kind - 1] + "312)"});
  // Values below -15 fall back to x1. INT32_MIN is among them because its negation does not fit an
  // int32_t.
  for (int32_t other : {-16, -998, -1000, INT32_MIN}) cases.push_back({other, "fill: url(#x1312)"});
  return cases;
}

// The size is in tenths of a point, so the pixel size is size times x_dpi divided by 720, rounded:
// 110 at 96 dpi is 14.67 and gives 15px.
struct TextCase {
  std::string family;
  int32_t size, x_dpi, style, weight;
  const char* declarations;
};

const TextCase kTexts[] = {
    {"DejaVu Sans", 120, 96, 1, 4, "stroke: #1A2B3C; fill: #1A2B3C; font-family: 'DejaVu Sans'; font-size: 16px; "},
    {"DejaVu Sans", 110, 96, 2, 9,
     "stroke: #1A2B3C; fill: #1A2B3C; font-family: 'DejaVu Sans'; font-size: 15px; font-weight: bold; "
     "font-style: italic; "},
    {"Serif", 120, 300, 3, 3,
     "stroke: #1A2B3C; fill: #1A2B3C; font-family: 'Serif'; font-size: 50px; font-weight: lighter; "
     "font-style: oblique; "},
    {"Serif", 80, 72, 0, 11,
     "stroke: #1A2B3C; fill: #1A2B3C; font-family: 'Serif'; font-size: 8px; font-weight: bolder; "
     "font-style: normal; "},
    {"Serif", 100, 72, 4, 5,
     "stroke: #1A2B3C; fill: #1A2B3C; font-family: 'Serif'; font-size: 10px; font-weight: normal; "
     "font-style: normal; "},
    {"", 120, 96, 1, 4, "stroke: #1A2B3C; fill: #1A2B3C; font-family: ''; font-size: 16px; "},
    {"A&B \"C\" <D> 'E' \\F\tG", 120, 96, 1, 4,
     "stroke: #1A2B3C; fill: #1A2B3C; font-family: 'A&B \"C\" <D> \\'E\\' \\\\FG'; font-size: 16px; "},
};

// The name is copied without a terminator, so the length field alone marks its end. The family
// must fit the 256 bytes of the field, as nothing here cuts it.
zolhost::SvgFontRecord font_of(const TextCase& c) {
  zolhost::SvgFontRecord font{};
  font.family_name_len = static_cast<int16_t>(c.family.size());
  std::memcpy(font.family_name, c.family.data(), c.family.size());
  font.size = c.size;
  font.actual.style = c.style;
  font.actual.weight = c.weight;
  return font;
}

// --------------------------------------------- documents through the host

class StyleDocument : public WriterFixture, public ::testing::WithParamInterface<int32_t> {
 protected:
  // Ends an element whose style the writer left open.
  void end_element() {
    // Inside a helper, a failed ASSERT leaves only the helper, and the test goes on drawing.
    // Clearing the flag below readies the writer for the next element, whose style call must set
    // it again.
    ASSERT_EQ(W->element.style_open, 1);
    zolpdsvg::svg_append(W, {"\"", "/>\r\n"});
    W->element.style_open = 0;
  }
};

TEST_P(StyleDocument, DeclarationsReadBackFromTheDocument) {
  start(GetParam());
  // Eight bytes, since the semicolon is part of the colour value; the terminator is not copied.
  std::memcpy(W->pen.color_value, "#1A2B3C;", 8);
  W->counters.page = 3;
  W->counters.pattern = 12;
  zolpdsvg::svg_begin(W, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\">\r\n");
  zolpdsvg::svg_append(W, "<defs>");
  // Defines a pattern for each id under the suffix 312, page 3 followed by pattern 12, so that the
  // hatch fills drawn later refer to elements that exist in this document.
  for (const char* id : kHatchIds) {
    zolpdsvg::svg_append(W, "<pattern id=\"");
    zolpdsvg::svg_append(W, id, 2);
    zolpdsvg::svg_append(W, "312");
    zolpdsvg::svg_append(W, "\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\"/>");
  }
  zolpdsvg::svg_append(W, {"</defs>", zolpdsvg::kLineEnd});

  // Each row sets all five inputs, so nothing carries over from the row before.
  for (const StrokeCase& c : kStrokes) {
    W->pen.line_width = c.width;
    W->pen.line_style = c.style;
    W->pen.line_cap = c.cap;
    W->pen.line_join = c.join;
    W->element.polygon_outline = c.polygon_outline;
    zolpdsvg::svg_begin(W, "<path d=\"M");
    zolpdsvg::svg_coordinate(W, 10);
    zolpdsvg::svg_append(W, " ");
    zolpdsvg::svg_coordinate(W, -20);
    zolpdsvg::svg_append(W, {"L30 40", "\"", " style=\""});
    zolpdsvg::svg_strokestyle(W);
    end_element();
  }
  // The last stroke row leaves a huge dashed pen behind. Without this reset, the fills that draw
  // an outline would not match kOutline.
  W->element.polygon_outline = 0;
  W->pen.line_width = 1;
  W->pen.line_style = W->pen.line_cap = W->pen.line_join = 0;
  for (const FillCase& c : fill_cases()) {
    W->element.fill = c.fill;
    // Set anew for each fill, so that the check after svg_fillstyle proves that this call cleared
    // it.
    W->element.fill_pending = 1;
    zolpdsvg::svg_begin(W, "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"");
    zolpdsvg::svg_append(W, " style=\"");
    zolpdsvg::svg_fillstyle(W);
    EXPECT_EQ(W->element.fill_pending, 0);
    end_element();
  }
  for (const TextCase& c : kTexts) {
    const zolhost::SvgFontRecord font = font_of(c);
    W->settings.x_dpi = c.x_dpi;
    zolpdsvg::svg_begin(W, "<text x=\"5\" y=\"6\"");
    zolpdsvg::svg_append(W, " style=\"");
    zolpdsvg::svg_textstyle(W, &font);
    // A text element has content, so its style is closed here with the tag left open, not by
    // end_element(), which would end the element.
    zolpdsvg::svg_append(W, {"\">", "T</text>", zolpdsvg::kLineEnd});
  }
  zolpdsvg::svg_append(W, {"</svg>", zolpdsvg::kLineEnd});

  const std::string svg = finish();
  ASSERT_SVG_SOUND(svg);
  // Each group has an element name of its own, path, rect or text, so its styles can be picked out
  // and compared in drawing order. A missing or additional element fails the comparison as well.
  std::vector<std::string> expected;
  for (const StrokeCase& c : kStrokes) expected.emplace_back(c.declarations);
  EXPECT_EQ(attribute_values(svg, "path", "style"), expected);
  expected.clear();
  for (const FillCase& c : fill_cases()) expected.push_back(c.declarations);
  EXPECT_EQ(attribute_values(svg, "rect", "style"), expected);
  expected.clear();
  for (const TextCase& c : kTexts) expected.emplace_back(c.declarations);
  EXPECT_EQ(attribute_values(svg, "text", "style"), expected);
}

INSTANTIATE_TEST_SUITE_P(Ends, StyleDocument, ::testing::Values(kInMemory, kDirect),
                         [](const auto& info) { return std::string(method_name(info.param)); });

// ----------------------------------------------------------- the columns

class StyleColumns : public WriterFixture, public ::testing::WithParamInterface<int32_t> {};

// The stroke text starts its own column at 8 and is never broken.
TEST_P(StyleColumns, StrokeCountsFromEight) {
  start(GetParam());
  // A column of 300 would force a break before the first piece if the stroke text took it over.
  W->column = 300;
  W->pen.line_width = 1000000000;
  W->pen.line_cap = 3;
  W->pen.line_style = 1;
  W->pen.line_join = 1;
  zolpdsvg::svg_strokestyle(W);
  EXPECT_EQ(written().find('\r'), std::string::npos);
  // The 8 stands for the opening "stroke: ", so the column ends equal to the length of the text,
  // 145, with ten-digit numbers for the width and both dashes.
  EXPECT_EQ(W->column, 145);
  EXPECT_EQ(static_cast<int32_t>(written().size()), 145);
}

// The fill text starts at 0; a solid fill is 52 columns; a hatch reference
// counts its digits after the number converter.
TEST_P(StyleColumns, FillCountsFromZero) {
  zolhost::RecordingConverter number(zolhost::letters_for_digits);
  record()->number_converter = number.get();
  start(GetParam());
  W->column = 300;
  W->element.fill = 1;
  zolpdsvg::svg_fillstyle(W);
  EXPECT_EQ(W->column, 52);
  // Raised again to show that the hatch path restarts the count too. Its 16 columns are 13 for
  // "fill: url(#r1", 2 for the page and pattern digits and 1 for the bracket.
  W->column = 300;
  W->element.fill = -1;
  W->counters.pattern = 2;
  zolpdsvg::svg_fillstyle(W);
  EXPECT_EQ(W->column, 16);
  // Only the in-memory end passes these digits through the number converter, which makes 1 and 2
  // into b and c.
  const std::string digits = GetParam() == kInMemory ? "bc" : "12";
  EXPECT_EQ(written(), "fill: #000000; stroke: #000000; fill-rule: evenodd; fill: url(#r1" + digits + ")");
  EXPECT_EQ(written().find('\r'), std::string::npos);
}

// The font family and its quotes stay on one line, wherever the column
// stands when the text style begins.
TEST_P(StyleColumns, NoLineBreakBetweenTheFamilyQuotes) {
  start(GetParam());
  const zolhost::SvgFontRecord font = font_of(kTexts[0]);
  int breaks = 0;
  // The sweep moves the point where the line fills up across the whole style text, so that it also
  // falls within the family declaration.
  for (int32_t column = 150; column <= 260; ++column) {
    clear_written();
    W->column = column;
    zolpdsvg::svg_textstyle(W, &font);
    const std::string text = written();
    const size_t open = text.find("font-family: '");
    ASSERT_NE(open, std::string::npos);
    // The 14 characters of "font-family: '" are skipped, so the search finds the closing quote and
    // not the opening one.
    const size_t close = text.find('\'', open + 14);
    EXPECT_EQ(text.substr(open, close - open + 1), "font-family: 'DejaVu Sans'") << "column " << column;
    if (text.find("\r\n") != std::string::npos) ++breaks;
  }
  // Without at least one break in the sweep, the checks in the loop would pass without having
  // tested anything.
  EXPECT_GT(breaks, 0);
}

// A family count beyond the field reads the field's 256 bytes only, and a
// family longer than a line is still written whole between its quotes.
TEST_P(StyleColumns, LongFamilyIsBoundedAndWhole) {
  start(GetParam());
  zolhost::SvgFontRecord font = font_of(kTexts[0]);
  std::memset(font.family_name, 'A', sizeof font.family_name);
  // The largest value of the int16_t count, far beyond the bytes that the field holds.
  font.family_name_len = 32767;
  // The 31 characters before the family unit bring the column to 231, still below 254, so the unit
  // begins on this line and then runs far past its end.
  W->column = 200;
  zolpdsvg::svg_textstyle(W, &font);
  const std::string text = written();
  // The unit stays on the line it began; the next piece breaks it.
  EXPECT_NE(text.find(" font-family: '" + std::string(256, 'A') + "'\r\n; font-size: "), std::string::npos);
  // The first break must be the one right behind the closing quote, which rules out a break before
  // the unit or inside the name.
  EXPECT_EQ(text.find("\r\n"), text.rfind("'\r\n") + 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, StyleColumns, ::testing::Values(kInMemory, kDirect),
                         [](const auto& info) { return std::string(method_name(info.param)); });

// Family names from font files are escaped for the attribute and the CSS
// string, and come out as valid UTF-8 without control characters.
TEST(FamilyName, EscapedForAttributeAndCssString) {
  const struct {
    std::string name, escaped;
  } cases[] = {
      {"DejaVu Sans", "DejaVu Sans"},
      {"A&B <C> \"D\"", "A&amp;B &lt;C&gt; &quot;D&quot;"},
      {"O'Neil\\", "O\\'Neil\\\\"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"x\xFF\xC0<", "x\xEF\xBF\xBD\xEF\xBF\xBD&lt;"},
      {"a\x01\tb\x7F", "ab"},
  };
  for (const auto& c : cases) {
    char out[zolpdsvg::kEscapedFamilyRoom];
    const int32_t n = zolpdsvg::escape_family_name(c.name.data(), static_cast<int32_t>(c.name.size()), out);
    // Only the n returned bytes are compared, so the test does not count on a terminator in the
    // buffer.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.escaped) << c.name;
  }
}

TEST(HatchReference, NamesTheKindsPatterns) {
  // Covers the first and last kind of each group of five, then values outside -1 to -15, which get
  // x1.
  const struct {
    int32_t fill;
    const char* id;
  } cases[] = {{-1, "r1"}, {-5, "r5"}, {-6, "l1"}, {-10, "l5"}, {-11, "x1"}, {-15, "x5"},
               {-16, "x1"}, {0, "x1"}, {1, "x1"}};
  for (const auto& c : cases) {
    const char* reference = zolpdsvg::hatch_reference(c.fill);
    // The fixed length covers "url(#" and the two-character id, seven in all; the page, the
    // pattern number and the closing bracket are not part of the reference.
    EXPECT_EQ(std::string(reference, zolpdsvg::kHatchReferenceLength), std::string("url(#") + c.id) << c.fill;
  }
}

}  // namespace
}  // namespace zoltest
