// Hot spots: attribute texts and the elements they give, the shapes, and
// hostile texts in whole documents.
#include <cmath>
#include <limits>

#include "interactive_fixture.h"

namespace zoltest {
namespace {

// ------------------------------------------------------ attribute texts

struct AttributeCase {
  const char* name;
  std::string text;
  std::string expected;  // what svg_tooltips writes
  int32_t lines;         // its result
};

// `open` is a start tag without its closing bracket, so a row can add a target attribute to it.
// The bracket and a CR LF are added here, then `inner`, which must bring its own line ends.
std::string link(const std::string& open, const std::string& inner) { return open + ">\r\n" + inner + "</a>\r\n"; }
// The expected rectangle around `carriers`. An empty string stands for a hot spot that is written
// but shows no tooltip, which is not the same as nothing being written.
std::string rect(const std::string& carriers) { return kRect + carriers + kRectEnd; }

// The table is built on the first call and kept until the program ends, so the reference returned
// stays good.
const std::vector<AttributeCase>& attribute_cases() {
  // Carriers are filled in a fixed order: feFuncA, feFuncB, feFuncG, feFuncR, feFlood, feBlend,
  // feOffset, feTile. The count is of carriers written, not of lines given: a blank line takes no
  // carrier, so CR, blank, CR, b gives 1, and nine lines give 8. The eighth carrier has no CR LF
  // after it, unlike the others.
  static const std::vector<AttributeCase> cases = {
      {"ALT of one line", "ALT=\"Sales\"", rect("<feFuncA>Sales</feFuncA>\r\n"), 1},
      {"ALT of three lines", "ALT=\"one\rtwo\rthree\"",
       rect("<feFuncA>one</feFuncA>\r\n<feFuncB>two</feFuncB>\r\n<feFuncG>three</feFuncG>\r\n"), 3},
      {"TITLE in single quotes holding a double quote", "TITLE='say \"hi\"'",
       rect("<feFuncA>say &quot;hi&quot;</feFuncA>\r\n"), 1},
      {"TITLE in double quotes holding an apostrophe", "TITLE=\"it's\"", rect("<feFuncA>it&apos;s</feFuncA>\r\n"), 1},
      {"ALT and TITLE share one carrier set, ALT first", "TITLE=\"t1\rt2\" ALT=\"a1\ra2\ra3\"",
       rect("<feFuncA>a1</feFuncA>\r\n<feFuncB>a2</feFuncB>\r\n<feFuncG>a3</feFuncG>\r\n"
            "<feFuncR>t1</feFuncR>\r\n<feFlood>t2</feFlood>\r\n"),
       5},
      {"a CR after TITLE's closing quote stays out of ALT's line", "ALT=\"a\" TITLE=\"x\ry\"",
       rect("<feFuncA>a</feFuncA>\r\n<feFuncB>x</feFuncB>\r\n<feFuncG>y</feFuncG>\r\n"), 3},
      {"HREF in double quotes holding apostrophes", "HREF=\"/show?q='North'\"",
       link("<a xlink:href=\"/show?q=&apos;North&apos;\"", rect("")), 0},
      {"HREF in single quotes holding a double quote", "HREF='a\"b.html' ALT='x'",
       link("<a xlink:href=\"a&quot;b.html\"", rect("<feFuncA>x</feFuncA>\r\n")), 1},
      {"bare HREF and TARGET", "HREF=q1.html TARGET=_blank",
       link("<a xlink:href=\"q1.html\" target=\"_blank\"", rect("")), 0},
      {"TARGET first, bounded by the next keyword", "TARGET='main' ALT=\"it's\" HREF=\"x.html\"",
       link("<a xlink:href=\"x.html\" target=\"main\"", rect("<feFuncA>it&apos;s</feFuncA>\r\n")), 1},
      {"an address with markup characters", "HREF=\"/q?a=1&b=<2>\"",
       link("<a xlink:href=\"/q?a=1&amp;b=&lt;2&gt;\"", rect("")), 0},
      {"an unknown quoted attribute after HREF stays out of the link", "HREF=\"a.html\" CLASS='bar' ALT=\"t\"",
       link("<a xlink:href=\"a.html\"", rect("<feFuncA>t</feFuncA>\r\n")), 1},
      {"an unknown bare attribute after a bare HREF stays out of the link", "HREF=a.html FOO=b",
       link("<a xlink:href=\"a.html\"", rect("")), 0},
      {"keywords in lower case, values keep their case", "href=\"Low.html\" alt=\"Mixed Case\"",
       link("<a xlink:href=\"Low.html\"", rect("<feFuncA>Mixed Case</feFuncA>\r\n")), 1},
      {"empty values: an empty line is no line", "HREF=\"\" ALT=\"\"", link("<a xlink:href=\"\"", rect("")), 0},
      {"a line of blanks is no line", "TITLE=\" \t \"", rect(""), 0},
      {"HREF= as the last bytes", "ALT=\"a\" HREF=", link("<a xlink:href=\"\"", rect("<feFuncA>a</feFuncA>\r\n")), 1},
      {"a bare value holding a keyword is the value", "HREF=TARGET=x", link("<a xlink:href=\"TARGET=x\"", rect("")),
       0},
      {"a keyword inside a longer name is none", "XHREF=\"a\" SALT='b' TITLE=\"t\"", rect("<feFuncA>t</feFuncA>\r\n"),
       1},
      {"CR at the end of a value", "ALT=\"one\r\"", rect("<feFuncA>one</feFuncA>\r\n"), 1},
      {"two CRs in a row", "ALT=\"a\r\rb\"", rect("<feFuncA>a</feFuncA>\r\n<feFuncB>b</feFuncB>\r\n"), 2},
      {"empty first lines: the first written line takes feFuncA", "ALT=\"\r \rb\" TITLE=\"\"",
       rect("<feFuncA>b</feFuncA>\r\n"), 1},
      {"CR LF between lines: the LF is dropped", "ALT=\"a\r\nb\"",
       rect("<feFuncA>a</feFuncA>\r\n<feFuncB>b</feFuncB>\r\n"), 2},
      {"a value without its closing quote runs to the end", "ALT=\"open", rect("<feFuncA>open</feFuncA>\r\n"), 1},
      {"nine lines give eight carriers", "ALT=\"1\r2\r3\r4\r5\r6\r7\r8\r9\"",
       rect("<feFuncA>1</feFuncA>\r\n<feFuncB>2</feFuncB>\r\n<feFuncG>3</feFuncG>\r\n<feFuncR>4</feFuncR>\r\n"
            "<feFlood>5</feFlood>\r\n<feBlend in2=\"SourceGraphic\">6</feBlend>\r\n"
            "<feOffset>7</feOffset>\r\n<feTile>8</feTile>"),
       8},
      {"no keyword writes nothing", "just words", "", 0},
      {"TARGET alone writes nothing", "TARGET=_top", "", 0},
  };
  return cases;
}

// Each row goes through the writer once, and both the text written and the number of lines
// answered must match.
TEST_F(HotSpotWriter, AttributeTextsGiveTheirElements) {
  for (const AttributeCase& c : attribute_cases()) {
    SCOPED_TRACE(c.name);
    // Set anew for each row, so the check below compares with a known column and not with what the
    // row before left.
    W->column = 40;
    EXPECT_EQ(hot_spot(c.text), c.expected);
    EXPECT_EQ(lines_, c.lines);
    // Only the rows that expect no output at all come here. A row such as the line of blanks still
    // writes its rectangle, so its column may move.
    if (c.expected.empty()) {
      EXPECT_EQ(W->column, 40) << "nothing written leaves the column";
    }
  }
}

// ------------------------------------------------------ hostile values

// A link address: the xlink:href value written, or no link at all (kNoLink)
// with one log line that says why.
const std::string kNoLink = "(no link)";

// The name is a std::string, not a pointer as in the other tables, because address_bound_cases
// puts its names together at run time.
struct AddressCase {
  std::string name;
  std::string text;      // the attribute text
  std::string expected;  // the xlink:href value, or kNoLink
};

// The links that would run a script, every one of them also in the browser
// test (tests/browser/hot_spots.test.js).
const std::vector<AddressCase>& address_cases() {
  // Some literals are split in two after a hex escape: the escape takes in every hex digit that
  // follows, so the b of b.html would become part of the byte FF. In the last row 700 bytes are
  // under the limit as given, but each becomes the three bytes of U+FFFD, and 2100 is over 2048.
  static const std::vector<AddressCase> cases = {
      {"javascript", "HREF=\"javascript:alert(1)\"", kNoLink},
      {"javascript in mixed case", "HREF='JavaScript:alert(1)'", kNoLink},
      {"javascript split by a TAB", "HREF=\"java\tscript:alert(1)\"", kNoLink},
      {"javascript split by a CR LF", "HREF=\"java\r\nscript:alert(1)\"", kNoLink},
      {"javascript after a control byte", "HREF=\"\x01javascript:alert(1)\"", kNoLink},
      {"javascript after blanks", "HREF=\"  javascript:alert(1)\"", kNoLink},
      {"javascript split by a blank", "HREF=\"java script:alert(1)\"", kNoLink},
      {"javascript bare", "href=javascript:alert(1)", kNoLink},
      {"vbscript", "HREF=\"VBScript:msgbox(1)\"", kNoLink},
      {"data", "HREF=\"data:text/html,<script>alert(1)</script>\"", kNoLink},
      {"data in upper case", "HREF='DATA:image/svg+xml,<svg onload=alert(1)>'", kNoLink},
      {"a keyword inside a tooltip text", "TITLE=\"see HREF=javascript:alert(4) here\"", kNoLink},
      {"a keyword inside the address", "HREF=\"https://ex.example/search?q=1&target=_self&x=2\"",
       "https://ex.example/search?q=1&amp;target=_self&amp;x=2"},
      {"ALT inside the address", "HREF=\"?alt='big'\"", "?alt=&apos;big&apos;"},
      {"a byte that is not UTF-8", "HREF=\"/a\xFF" "b.html\"", "/a\xEF\xBF\xBD" "b.html"},
      {"only a byte that is not UTF-8", "HREF=\"\xC3\"", "\xEF\xBF\xBD"},
      {"a relative address", "HREF=\"q1.html\"", "q1.html"},
      {"a fragment", "HREF=\"#top\"", "#top"},
      {"mailto", "HREF=\"mailto:sales@ex.example\"", "mailto:sales@ex.example"},
      {"a scheme that only begins like one", "HREF=\"javascripts:x\"", "javascripts:x"},
      {"a folder named data", "HREF=\"data/x.html\"", "data/x.html"},
      {"an address of 2100 bytes", "HREF=\"" + std::string(2100, 'a') + "\"", kNoLink},
      {"a bare address of 2100 bytes", "HREF=" + std::string(2100, 'a'), kNoLink},
      {"an address whose UTF-8 form passes 2048 bytes", "HREF=\"" + std::string(700, '\xFF') + "\"", kNoLink},
  };
  return cases;
}

// An address of up to 2048 bytes makes a link, one longer none, whatever
// stands before it and however it ends: the edges on each side, where the
// keyword, the quotes and what stands before them take the text read
// (2048 bytes) past the address's end.
std::vector<AddressCase> address_bound_cases() {
  // A text is put together as before, open, the address, close. `open` holds the keyword and any
  // opening quote, so the address starts right after it.
  struct Form {
    const char* name;
    std::string before, open, close;
  };
  const Form forms[] = {
      {"quoted", "", "HREF=\"", "\""},
      {"in single quotes after a tooltip", "ALT='tip' ", "href='", "' TARGET=_top"},
      {"bare", "", "HREF=", " ALT=\"x\""},
      {"without its closing quote", "ALT=\"a\" ", "HREF=\"", ""},
  };
  std::vector<AddressCase> cases;
  for (const Form& form : forms) {
    // With the quoted form, 6 bytes of keyword and quote, 2041 of address and the closing quote
    // make exactly 2048. At 2042 the closing quote falls outside, at 2048 the address itself runs
    // past the text read and must still come out whole, and 2049 is the first size refused.
    for (size_t size : {size_t{2041}, size_t{2042}, size_t{2048}, size_t{2049}}) {
      const std::string address(size, 'a');
      // The address is made of the letter a, which needs no escape and is one byte in UTF-8, so
      // the value expected is the address itself and its size is the size the limit is held
      // against.
      cases.push_back({std::string(form.name) + ", " + std::to_string(size) + " bytes", form.before + form.open + address + form.close, size <= 2048 ? address : kNoLink});
    }
  }
  return cases;
}

// For each address the link is either written whole at the start of the output or left out with
// its rectangle kept. The log is compared with its size before the call, so lines of earlier rows
// do not count.
TEST_F(HotSpotWriter, LinkAddresses) {
  // A copy, so the bound cases added next do not end up in the static table.
  std::vector<AddressCase> cases = address_cases();
  for (const AddressCase& c : address_bound_cases()) cases.push_back(c);
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t logged = host().log().size();
    const std::string out = hot_spot(c.text);
    const size_t at = out.find("<a xlink:href=\"");
    if (c.expected == kNoLink) {
      EXPECT_EQ(at, std::string::npos) << out;
      EXPECT_EQ(out.find("</a>"), std::string::npos);
      // Among the rows without a link only one holds this word: the one whose HREF stands inside a
      // TITLE value. There the keyword is part of the tooltip's text, so no address is refused and
      // no line is logged.
      const bool scan = c.text.find("TITLE") != std::string::npos;
      EXPECT_EQ(host().log().size(), logged + (scan ? 0 : 1));
      EXPECT_EQ(out.substr(0, 5), "<rect") << "the hot spot stays";
    } else {
      // An assertion that ends the test, since the next line counts from the start of the link and
      // means nothing when the link is not at 0.
      ASSERT_EQ(at, 0u) << out;
      // The link's opening up to its value is 15 characters, and the value ends at the next double
      // quote, because a quote inside it is written as an entity. For q1.html the quote is at 22,
      // which gives 7 characters.
      EXPECT_EQ(out.substr(15, out.find('"', 15) - 15), c.expected);
      EXPECT_EQ(host().log().size(), logged);
    }
    // No row may give a target. The one with target=_self has it inside the address, and in the
    // bound cases TARGET comes after at least 2057 bytes, beyond the 2048 that are read.
    EXPECT_EQ(out.find(" target=\""), std::string::npos);
    // Guards the row with alt='big' in its address: those words belong to the link and must not
    // turn into a tooltip as well.
    EXPECT_EQ(out.find("<feFuncA>big"), std::string::npos);
  }
  // The reason is logged once.
  hot_spot("HREF=\"javascript:alert(1)\" ALT=\"kept\"");
  // The call just before must have logged its refusal, so the last line is the one for this
  // address.
  EXPECT_NE(host().log().back().find("runs a script"), std::string::npos) << host().log().back();
  hot_spot("HREF=\"" + std::string(2100, 'a') + "\"");
  EXPECT_NE(host().log().back().find("longer than 2048 bytes"), std::string::npos) << host().log().back();
  // A link without its address keeps its tooltip.
  EXPECT_EQ(hot_spot("TITLE=\"t\" HREF=\"vbscript:x\" TARGET=_blank"), rect("<feFuncA>t</feFuncA>\r\n"));
  // The refused link does not change the count: the one tooltip line is still reported.
  EXPECT_EQ(lines_, 1);
}

// A tooltip line: the carrier elements written.
struct LineCase {
  const char* name;
  std::string text;
  // Only what stands inside the rectangle; the tests put rect() around it. Empty means that the
  // rectangle is written with nothing in it.
  std::string carriers;
};

TEST_F(HotSpotWriter, TooltipLines) {
  // A broken sequence becomes one U+FFFD however many of its bytes were there: C3 alone, E2 82 and
  // F0 9F 98 give one each, and the character that broke the sequence is kept. Blanks are dropped
  // only when they are the whole line.
  const std::vector<LineCase> cases = {
      {"a byte that is not UTF-8", "ALT=\"ok\xFF" "fine\"", "<feFuncA>ok\xEF\xBF\xBD" "fine</feFuncA>\r\n"},
      {"broken sequences", "ALT=\"\xC3(\xE2\x82<\xF0\x9F\x98\"",
       "<feFuncA>\xEF\xBF\xBD(\xEF\xBF\xBD&lt;\xEF\xBF\xBD</feFuncA>\r\n"},
      {"a cut sequence at the end of a line", "TITLE=\"a\xE2\x82\rb\"",
       "<feFuncA>a\xEF\xBF\xBD</feFuncA>\r\n<feFuncB>b</feFuncB>\r\n"},
      {"markup", "TITLE='</feFuncA><script>alert(1)</script>'",
       "<feFuncA>&lt;/feFuncA&gt;&lt;script&gt;alert(1)&lt;/script&gt;</feFuncA>\r\n"},
      {"a keyword inside the text", "TITLE=\"see HREF=javascript:alert(4) here\"",
       "<feFuncA>see HREF=javascript:alert(4) here</feFuncA>\r\n"},
      {"blank lines", "TITLE=\" \r\t\r\x01\r\"", ""},
      {"an empty title", "TITLE=\"\"", ""},
      {"blank lines between lines", "ALT=\"a\r  \rb\"", "<feFuncA>a</feFuncA>\r\n<feFuncB>b</feFuncB>\r\n"},
      {"a blank around words stays", "ALT=\" a \"", "<feFuncA> a </feFuncA>\r\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hot_spot(c.text), rect(c.carriers));
    // The t element gives the output a single root, as XML asks, so that the parser judges the
    // escaping alone.
    EXPECT_EQ(xml_error("<t>" + written() + "</t>"), "");
  }
}

// A page description: the carriers of its rectangle.
TEST_F(HotSpotWriter, PageDescriptions) {
  // One line goes into feMerge, several into the area carriers. The choice follows the lines given
  // and not those written: a blank line and Second leave one line, yet it takes feFuncA.
  const std::vector<LineCase> cases = {
      {"a byte that is not UTF-8", "Sales\xFF" " 2024", "<feMerge>Sales\xEF\xBF\xBD 2024</feMerge>\r\n"},
      {"a cut sequence at the end", "Sales \xE2\x82", "<feMerge>Sales \xEF\xBF\xBD</feMerge>\r\n"},
      {"a blank first line (a text of several lines: the area carriers)", "  \rSecond", "<feFuncA>Second</feFuncA>\r\n"},
      {"blanks only", " \r \t", ""},
      {"markup and quotes", "<b>'q'</b>", "<feMerge>&lt;b&gt;&apos;q&apos;&lt;/b&gt;</feMerge>\r\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument, 1, has the text taken as a page description, so words without any keyword
    // are shown, where an attribute text without a keyword writes nothing.
    EXPECT_EQ(hot_spot(c.text, kCorners, "RECT", 1), rect(c.carriers));
  }
}

// Quotes in a description do not bound a value: the whole text is shown, escaped. The steps run on
// one writer, and area_tooltips is checked as 0 before the first description of several lines and
// as 1 after it.
TEST_F(HotSpotWriter, PageDescriptionIsOneValueWhateverItsQuotes) {
  // One line: the single tooltip's carrier.
  EXPECT_EQ(hot_spot("Sales for 'North'", kCorners, "RECT", 1),
            rect("<feMerge>Sales for &apos;North&apos;</feMerge>\r\n"));
  EXPECT_EQ(lines_, 1);
  EXPECT_EQ(W->interactive.area_tooltips, 0);
  // Several lines: the area tooltip's carriers, which show every line.
  EXPECT_EQ(hot_spot("Sales for 'North'\rsay \"hi\"", kCorners, "RECT", 1),
            rect("<feFuncA>Sales for &apos;North&apos;</feFuncA>\r\n<feFuncB>say &quot;hi&quot;</feFuncB>\r\n"));
  EXPECT_EQ(lines_, 2);
  EXPECT_EQ(W->interactive.area_tooltips, 1);
  // With attributes inside: the link around it, ALT's lines first, then
  // the description's own.
  EXPECT_EQ(hot_spot("HREF=p2.html ALT=\"a\"", kCorners, "RECT", 1),
            link("<a xlink:href=\"p2.html\"",
                 rect("<feFuncA>a</feFuncA>\r\n<feFuncB>HREF=p2.html ALT=&quot;a&quot;</feFuncB>\r\n")));
  // One line from ALT and one for the description, which is shown in full with its attributes in
  // it.
  EXPECT_EQ(lines_, 2);
  // An empty description gives its rectangle and no line.
  EXPECT_EQ(hot_spot("", kCorners, "RECT", 1), rect(""));
  EXPECT_EQ(lines_, 0);
}

// The column rule never breaks a line inside a value or a carrier's
// content, however many entity references it holds.
TEST_F(HotSpotWriter, NoLineBreakInsideValuesOrLines) {
  // Each ampersand is written as five characters, so one value comes to 600, long enough for a
  // column rule to want a break in it.
  const std::string many(120, '&');
  // The same long value is used in four places: the address, the target and two tooltip lines.
  const std::string out = hot_spot("HREF=\"" + many + "\" TARGET='" + many + "' ALT=\"" + many + "\r" + many + "\"");
  EXPECT_EQ(hot_spot_text_error(out), "");
  // The checker is tried on two texts that do hold a break, one in a value and one in a carrier.
  // Without this, a checker that always answered nothing would let the line above pass.
  EXPECT_NE(hot_spot_text_error("<a xlink:href=\"a\r\nb\">"), "") << "the check sees a break";
  EXPECT_NE(hot_spot_text_error("<feTile>a\r\n</feTile>"), "") << "the check sees a break";
  // Shows that the second line was really written, so the check above had it to look at.
  EXPECT_NE(out.find("<feFuncB>&amp;"), std::string::npos);
  EXPECT_EQ(lines_, 2);
}

// ------------------------------------------------------------ shapes

struct ShapeCase {
  const char* name;
  const char* shape;
  std::vector<LinkAreaPoint> points;
  // It stops before the closing quote of the last attribute; the test adds the quote, the style
  // and the end tag.
  std::string opening;  // the shape's start tag up to the style
};

// Covers the numbers written for each shape: cut towards zero, corners put in order, values held
// to 32 bits, and at most 100 points.
TEST_F(HotSpotWriter, ShapesFollowTheirGrammarAndKeepTheirBounds) {
  std::vector<LinkAreaPoint> many;
  std::string hundred;
  for (int i = 0; i < 150; ++i) {
    many.push_back({static_cast<double>(i), static_cast<double>(2 * i)});
    // Only the expected text stops at 100 points, ending in 99 198. The list itself goes on to
    // 150, so there is something to leave out.
    if (i >= 100) continue;
    if (i > 0) hundred += ',';
    hundred += std::to_string(i) + " " + std::to_string(2 * i);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 3.9 is written as 3 and -5.5 as -5. Corners 110,70 and 10,20 give x 10, y 20, width 100 and
  // height 50. In the row beyond 32 bits a value that is no number counts as 0, so the height
  // would be 0 less -2147483648, which is one too many and is held at 2147483647.
  const std::vector<ShapeCase> cases = {
      {"a triangle", "POLY", {{1, 2}, {3.9, 4}, {-5.5, 6}}, "<polygon points=\"1 2,3 4,-5 6"},
      {"a polygon without points", "POLY", {}, "<polygon points=\""},
      {"a polygon of 150 points keeps 100", "POLY", many, "<polygon points=\"" + hundred},
      {"corners in order", "RECT", kCorners, "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50"},
      {"second corner left of and above the first", "RECT", {{110, 70}, {10, 20}},
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50"},
      {"one corner only", "RECT", {{7, 8}}, "<rect x=\"7\" y=\"8\" width=\"0\" height=\"0"},
      {"no corner", "RECT", {}, "<rect x=\"0\" y=\"0\" width=\"0\" height=\"0"},
      {"corners beyond 32 bits and not numbers", "RECT", {{nan, -1e300}, {1e300, nan}},
       "<rect x=\"0\" y=\"-2147483648\" width=\"2147483647\" height=\"2147483647"},
      {"a shape in lower case is a polygon", "rect", kCorners, "<polygon points=\"10 20,110 70"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The column rule may break a long list of points between two pairs.
    std::string out = hot_spot("ALT=\"x\"", c.points, c.shape);
    // Two characters go, the CR and the LF, and the comma after them stays. The search goes on
    // from the same place, which now holds that comma.
    for (size_t at = out.find("\r\n,"); at != std::string::npos; at = out.find("\r\n,", at)) out.erase(at, 2);
    // The second character of the opening tells the shapes apart, r for a rectangle and p for a
    // polygon, and so picks the end tag.
    EXPECT_EQ(out,
              c.opening + "\" style=\"fill: none; stroke: none; pointer-events: visibleFill \">\r\n<feFuncA>x</feFuncA>\r\n" +
                  (c.opening[1] == 'r' ? "</rect>\r\n" : "</polygon>\r\n"));
  }
  // A page description over a polygon gives no description lines.
  EXPECT_EQ(hot_spot("words", kCorners, "POLY", 1),
            "<polygon points=\"10 20,110 70\" style=\"fill: none; stroke: none; pointer-events: visibleFill \">\r\n</polygon>\r\n");
  EXPECT_EQ(lines_, 0);
}

// ------------------------------------------------ texts in the host's form

TEST_F(HotSpotWriter, TextsLongerThanTheRoomAreCutOnACharacterBoundary) {
  // One character each of one, two, three and four bytes in UTF-8, so the cut falls at a different
  // place within a character.
  for (const std::string& character : {std::string("a"), std::string("\xC3\xA9"), std::string("\xE2\x82\xAC"),
                                       std::string("\xF0\x9F\x98\x80")}) {
    SCOPED_TRACE(character);
    std::string value;
    while (value.size() < 3000) value += character;
    const std::string out = hot_spot("ALT=\"" + value + "\"");
    // 9 is the length of the carrier's start tag, so `open` is where its text begins.
    const size_t open = out.find("<feFuncA>") + 9;
    const std::string line = out.substr(open, out.find("</feFuncA>") - open);
    // The text is read up to its room of 2048 bytes, the keyword included.
    EXPECT_LE(line.size(), 2048u - 5);
    // ALT= and its quote take 5 of the 2048 bytes, which leaves 2043. Dropping a character cut in
    // two costs at most 3 more: with four bytes to a character, 510 of them fit and the line is
    // 2040 bytes.
    EXPECT_GE(line.size(), 2048u - 5 - 3);
    EXPECT_EQ(line.size() % character.size(), 0u) << "cut inside a character";
    EXPECT_EQ(xml_error("<t>" + line + "</t>"), "");
  }
}

// How often `what` stands in `text`.
size_t count_of(const std::string& text, const std::string& what) {
  // Counts matches that do not overlap, since the search goes on after the end of each one. `what`
  // must not be empty, or the search would never move on.
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A string of a literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the NUL that ends the literal, so N - 1 bytes are kept. Giving the length keeps the
  // NULs inside, where a string made from a plain pointer would end at the first.
  return std::string(literal, N - 1);
}

// Of an escape sequence only the ESC byte goes: its [1m is ordinary text and stays.
TEST_F(HotSpotWriter, BytesThatAreNoCharactersAreDropped) {
  // NUL and the controls are dropped; U+FFFE and U+FFFF, which XML
  // forbids, become U+FFFD.
  EXPECT_EQ(hot_spot(bytes("ALT=\"a\0b\x01\x1b[1m\xEF\xBF\xBE\xEF\xBF\xBF\tz\"")),
            rect("<feFuncA>ab[1m\xEF\xBF\xBD\xEF\xBF\xBD\tz</feFuncA>\r\n"));
  // A TAB is dropped from an address but kept in a tooltip line, as the check above shows. The
  // byte 7F and the backslash stay in both value and link.
  EXPECT_EQ(hot_spot(bytes("HREF=\"a\tb\x7F\\\"")), link("<a xlink:href=\"ab\x7F\\\"", rect("")));
  // A line of characters that are all dropped is no line.
  EXPECT_EQ(hot_spot(bytes("ALT=\"\x01\0\"")), rect(""));
}

// A host whose text is Latin-1: the texts are converted with wztxcod.
TEST_F(HotSpotWriter, TextsOfASingleByteHostAreConverted) {
  // Must come before the texts are written: from here on a byte such as E9 is a whole character
  // and no broken UTF-8, and becomes C3 A9.
  host().set_session_encoding(zolhost::kEncodingLatin1);
  EXPECT_EQ(hot_spot("HREF=\"caf\xE9.html\" ALT=\"\xC0 la carte\r\xAB<b>\xBB\""),
            link("<a xlink:href=\"caf\xC3\xA9.html\"",
                 rect("<feFuncA>\xC3\x80 la carte</feFuncA>\r\n<feFuncB>\xC2\xAB&lt;b&gt;\xC2\xBB</feFuncB>\r\n")));
  // 3000 characters of two bytes each would need 6000 bytes in UTF-8. The room of 2048 holds 1024
  // of them.
  const std::string out = hot_spot("ALT=\"" + std::string(3000, '\xE9') + "\"");
  // Its UTF-8 form is cut to the conversion's room of 2048 bytes, after a
  // whole character.
  EXPECT_EQ(count_of(out, "\xC3\xA9"), 1024u);
  EXPECT_EQ(xml_error("<t>" + out + "</t>"), "");
}

// ------------------------------------------------------ whole documents

class HotSpotDocuments : public LifecycleFixture, public ::testing::WithParamInterface<const char*> {};

// Hostile attribute texts and page descriptions: every document is
// well-formed, no line break stands inside a value or a line, and the
// links keep the author's address (escaped, never dropped).
TEST_P(HotSpotDocuments, HostileTextsGiveWellFormedDocuments) {
  // The rows with a NUL go through bytes(), as a plain literal would end there. Others mix quotes,
  // try to close a carrier or a CDATA section, or are longer than the room for a text.
  const std::vector<std::string> hostile = {
      "HREF=\"a\"b' ALT='<x>&]]>\"q\"' TITLE=\"</feFuncA><script>alert(1)</script>\"",
      "HREF=javascript:alert('x') TARGET=\"_blank\" onclick='y'",
      bytes("ALT=\"\0\x01\x02\x7f\xff\xfe\xc3\x28 bad\r\x1b[31mred\""),
      bytes("TITLE=\"\0\x01 nul\r\x1b[31mred\xEF\xBF\xBF\""),
      "TITLE='''' ALT=\"\"\"\" HREF=''\"\"",
      "HREF=\"" + std::string(3000, '&') + "\" ALT=\"" + std::string(3000, '<') + "\"",
      "ALT=\"" + [] {
        // Each piece is a three-byte character and a CR, so this makes 750 lines, far more than
        // the eight carriers.
        std::string s;
        while (s.size() < 3000) s += "\xE2\x82\xAC\r";
        return s;
      }() + "\"",
      "]]><![CDATA[ HREF=]]> ALT=']]>'",
  };
  open_document(GetParam());
  int k = 0;
  for (const std::string& text : hostile) {
    // The points move with k, so each text has corners of its own: 0,0 and 50,60 for the first,
    // 7,14 and 57,60 for the eighth.
    const std::vector<LinkAreaPoint> points = {{1.0 * k, 2.0 * k}, {50.0 + k, 60.0}};
    // Each text is written three ways: as a rectangle's attributes, as a polygon's, and as a page
    // description. The length is passed along, so a NUL inside does not end the text.
    zolpdsvg::svg_tooltips(W, text.data(), static_cast<int32_t>(text.size()), "RECT", points.data(), 2, 0);
    zolpdsvg::svg_tooltips(W, text.data(), static_cast<int32_t>(text.size()), "POLY", points.data(), 2, 0);
    zolpdsvg::svg_tooltips(W, text.data(), static_cast<int32_t>(text.size()), "RECT", points.data(), 2, 1);
    ++k;
  }
  // Set by hand, so that what define_tooltip finds here does not depend on which of the texts
  // above gave lines. Eight is the full set of carriers.
  W->interactive.area_tooltips = 1;
  W->interactive.tooltip_lines = 8;
  W->interactive.page_tooltips = 1;
  zolpdsvg::define_tooltip(W);
  // The hot spots were written straight through svg_tooltips, so this mark is cleared by hand
  // before the document is ended.
  W->nothing_drawn = 0;
  const bool compressed = std::string(GetParam()).find("ALWAYS") != std::string::npos;
  // The delivered text is read only after the end has answered 0; otherwise the test stops here.
  ASSERT_EQ(end_document(), 0);
  const std::string text = delivered(compressed);
  EXPECT_SVG_SOUND(text);
  EXPECT_EQ(hot_spot_text_error(text), "");
  EXPECT_EQ(text.find("xlink:href=\"javascript"), std::string::npos);
  // The markup in the first text must come out escaped, and in that form it does not match this
  // search.
  EXPECT_EQ(text.find("<script>alert"), std::string::npos);
}

// The tests are named by position, because a parameter's own text holds blanks, quotes and line
// breaks, which a test name may not. A third value would need a name of its own here, as it would
// also be called Compressed.
INSTANTIATE_TEST_SUITE_P(Outputs, HotSpotDocuments,
                         ::testing::Values("Tooltips = 1",
                                           "Tooltips = 1\nCompression Enabled = \"ALWAYS\"\n"
                                           "Compression Method = \"DEFLATE\""),
                         [](const auto& info) { return info.index == 0 ? "Direct" : "Compressed"; });

}  // namespace
}  // namespace zoltest
