// What one text call writes, exactly: characters of every kind in UTF-8,
// broken UTF-8, other host encodings, symbol fonts, 16-bit text, rotation
// groups and turned characters; each case in a document built in memory
// and in one written straight to its output, and each document sound.
#include <string>
#include <tuple>
#include <vector>

#include "case_names.h"
#include "text_fixture.h"

namespace zoltest {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// 16-bit units in the machine's order, as the host hands them.
std::string units(std::initializer_list<uint16_t> codes) {
  std::string out;
  for (uint16_t c : codes) out.append(reinterpret_cast<const char*>(&c), 2);
  return out;
}

// An unturned element of the default font at (10, 20).
std::string mono(const std::string& characters) {
  return text_element(kMonoStyle, characters);
}
// The same in a font of its own family at 16 pixels.
std::string element(const std::string& family, const std::string& characters, int32_t x = 10, int32_t y = 20) {
  return text_element(text_style(family, 16), characters, x, y);
}

enum class Font { kDefault, kSymbol, kWide, kSans };

struct TextCase {
  const char* name;
  int32_t encoding;      // the host's text encoding
  Font font;
  std::string bytes;     // the host's text
  std::string written;   // everything the call writes
  int32_t status = 0;
};

const std::string kSymbols40 = std::string(40, 'a');
std::string forty_references() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "&#x03b1;";
  return s;
}

const TextCase kCases[] = {
    {"Ascii", 20, Font::kDefault, "Total: 42", mono("Total: 42")},
    {"XmlSpecials", 20, Font::kDefault, "a\"b&c'd<e>f", mono("a&quot;b&amp;c&apos;d&lt;e&gt;f")},
    {"CdataEnd", 20, Font::kDefault, "x]]>y", mono("x]]&gt;y")},
    {"TwoBytes", 20, Font::kDefault, "Caf\xC3\xA9", mono("Caf\xC3\xA9")},
    {"ThreeBytes", 20, Font::kDefault, "42 \xE2\x82\xAC", mono("42 \xE2\x82\xAC")},
    {"FourBytes", 20, Font::kDefault, "up \xF0\x9F\x93\x88", mono("up \xF0\x9F\x93\x88")},
    {"LoneContinuation", 20, Font::kDefault, "a\x80z", mono("a" + kFffd + "z")},
    {"OverlongC080", 20, Font::kDefault, "a\xC0\x80z", mono("a" + kFffd + kFffd + "z")},
    {"SurrogateEDA080", 20, Font::kDefault, "\xED\xA0\x80", mono(kFffd + kFffd + kFffd)},
    {"F5AndAbove", 20, Font::kDefault, "\xF5\x80\xF8\xFE\xFF!", mono(kFffd + kFffd + kFffd + kFffd + kFffd + "!")},
    {"CutAtTheEnd", 20, Font::kDefault, "ab\xF0\x9F\x93", mono("ab" + kFffd)},
    {"BrokenHidesLessThan", 20, Font::kDefault, "\xE2\x80<b>\xFC\x80\"&", mono(kFffd + "&lt;b&gt;" + kFffd + kFffd + "&quot;&amp;")},
    {"NonCharacters", 20, Font::kDefault, "\xEF\xBF\xBE\xEF\xBF\xBF", mono(kFffd + kFffd)},
    {"TabLfCr", 20, Font::kDefault, "a\tb\nc\rd", mono("a\tb\nc\rd")},
    {"OtherControls", 20, Font::kDefault, std::string("a\x01\x08\x0B\x0C\x0E\x1F", 7) + std::string(1, '\0') + "b",
     mono("ab")},
    {"Latin1Host", 29, Font::kDefault, "Caf\xE9 <5> \xBD", mono("Caf\xC3\xA9 &lt;5&gt; \xC2\xBD")},
    {"Windows1252Host", 62, Font::kDefault, "\x80 \x93q\x94", mono("\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D")},
    // An undefined byte: the converter stops there and says so; the text up
    // to it is written (the two zero bytes for the lost character write
    // nothing) and the call answers the converter's status.
    {"Windows1252Undefined", 62, Font::kDefault, "a\x81z", mono("a"), zolhost::kTranscodeInvalidInput},
    // Standard Symbols PS has no symbol character map: its bytes are the
    // characters of its own encoding (0x61 alpha, 0xE9 bracketlefttp, which
    // it names by a character of the private use area); the controls have
    // none and keep U+F000 plus the byte.
    {"SymbolUtf8Host", 20, Font::kSymbol, "ab\t\x01\xC3\xA9", element("Standard Symbols PS", "&#x03b1;&#x03b2;&#xf009;&#xf8ee;")},
    {"SymbolLatin1Host", 29, Font::kSymbol, "\xE9" "A\x1F\r", element("Standard Symbols PS", "&#xf8ee;&#x0391;&#xf00d;")},
    // A byte that is not UTF-8 is U+FFFD, and the characters after it stay.
    {"SymbolUtf8BadByte", 20, Font::kSymbol, "a\xB1" "bcd", element("Standard Symbols PS", "&#x03b1;&#xfffd;&#x03b2;&#x03c7;&#x03b4;")},
    {"SymbolUtf8CutAtTheEnd", 20, Font::kSymbol, "a\xE2\x82", element("Standard Symbols PS", "&#x03b1;&#xfffd;")},
    {"SymbolForty", 20, Font::kSymbol, kSymbols40, element("Standard Symbols PS", forty_references())},
    {"Wide", 20, Font::kWide, units({0x41, 0x0000, 0xD800, 0xFFFE, 0x20AC, 0xD83D, 0xDE00, 0x09, 0xDC00, 0xFFFF, 0x1F}),
     element("DejaVu Sans", "&#x0041;&#x20ac;&#x1f600;&#x0009;")},
    {"WideForty", 29, Font::kWide, [] {
       std::string s;
       for (int i = 0; i < 40; ++i) s += units({static_cast<uint16_t>(0x3B1 + i % 20)});
       return s;
     }(),
     element("DejaVu Sans", [] {
       std::string s;
       static const char* const hex[] = {"03b1", "03b2", "03b3", "03b4", "03b5", "03b6", "03b7", "03b8", "03b9", "03ba",
                                         "03bb", "03bc", "03bd", "03be", "03bf", "03c0", "03c1", "03c2", "03c3", "03c4"};
       for (int i = 0; i < 40; ++i) s += std::string("&#x") + hex[i % 20] + ";";
       return s;
     }())},
};

class TextCases : public TextFixture, public ::testing::WithParamInterface<std::tuple<TextCase, bool>> {};

TEST_P(TextCases, WritesExactly) {
  const auto& [c, in_memory] = GetParam();
  open_document(in_memory, c.encoding);
  switch (c.font) {
    case Font::kDefault: break;
    case Font::kSymbol: ASSERT_EQ(use_font(typeface("Standard Symbols PS"))->family_class, 4); break;
    case Font::kWide: ASSERT_EQ(use_font(typeface("DejaVu Sans", 0, 0, 42))->text_charset, 42); break;
    case Font::kSans: use_font(typeface("DejaVu Sans")); break;
  }
  W->column = 250;  // the element starts its own line all the same
  int32_t status = -1;
  const std::string written = draw(10, 20, c.bytes, &status);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(W->nothing_drawn, 0);
  const std::string svg = end_document();
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find(c.written), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCases, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "InMemory" : "Direct");
                         });

// ------------------------------------------------------------ angles

struct AngleCase {
  const char* name;
  double baseline;           // degrees
  double turn;               // character angle, degrees
  std::string written;       // for "A A" at (100, 200)
};

// Glyph metrics of the turned cases: every glyph advances 10, stands 12
// high and has a descent of 4; the font's ascender is 20, so a blank
// counts 18 (20 x 0.9) in place of its height.
std::string turned(int32_t x, int32_t turn, const std::string& character) {
  return text_element(kSansStyle, character, x, 200, turn);
}
std::string three(int32_t x1, int32_t x2, int32_t x3, int32_t turn) {
  return turned(x1, turn, "A") + turned(x2, turn, " ") + turned(x3, turn, "A");
}
std::string group(int32_t angle) { return "<g transform=\"rotate(" + std::to_string(angle) + ",100,200)\">\r\n"; }
std::string unturned() { return text_element(kSansStyle, "A A", 100, 200); }

const AngleCase kAngleCases[] = {
    {"Baseline90", 90, 0, group(-90) + unturned() + "</g>\r\n"},
    {"BaselineMinus45", -45, 0, group(45) + unturned() + "</g>\r\n"},
    {"BaselineHalfDegree", 0.5, 0, group(0) + unturned() + "</g>\r\n"},
    {"Baseline450", 450, 0, group(-450) + unturned() + "</g>\r\n"},
    // 45: each glyph 10 x 0.707 + 12 x 0.707 + 0.5 = 16 (a blank 20), before the head.
    {"Turn45", 0, 45, three(116, 136, 152, -45)},
    // 135: the same advances, after the head.
    {"Turn135", 0, 135, three(100, 116, 136, -135)},
    // 90 without a group: the glyph's height (a blank 18) before the head.
    {"Turn90", 0, 90, three(112, 130, 142, -90)},
    // 180: the advance before the head.
    {"Turn180", 0, 180, three(110, 120, 130, -180)},
    // 270 without a group: the height after the head.
    {"Turn270", 0, 270, three(100, 112, 130, -270)},
    // 90 in a group at 90: after the head, plus the descent.
    {"Turn90InGroup90", 90, 90, group(-90) + three(100, 116, 138, -90) + "</g>\r\n"},
    // 270 in a group at 90: before the head, no descent.
    {"Turn270InGroup90", 90, 270, group(-90) + three(112, 130, 142, -270) + "</g>\r\n"},
    // 90 in a group at 30: after the head (cosine below 0), no descent.
    {"Turn90InGroup30", 30, 90, group(-30) + three(100, 112, 130, -90) + "</g>\r\n"},
    // -45: cosine above 0, before the head; the rotate value turns back.
    {"TurnMinus45", 0, -45, three(116, 136, 152, 45)},
};

class TextAngles : public TextFixture, public ::testing::WithParamInterface<std::tuple<AngleCase, bool>> {};

TEST_P(TextAngles, GroupsAndTurnedCharacters) {
  const auto& [c, in_memory] = GetParam();
  open_document(in_memory);
  zolhost::SvgFontRecord* font = use_font(typeface("DejaVu Sans", c.baseline, c.turn));
  fix_metrics(font, {'A', ' '}, 10, 12, 4, 20);
  W->column = 250;
  int32_t status = -1;
  EXPECT_EQ(draw(100, 200, "A A", &status), c.written);
  EXPECT_EQ(status, 0);
  EXPECT_SVG_SOUND(end_document());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextAngles, ::testing::Combine(::testing::ValuesIn(kAngleCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "InMemory" : "Direct");
                         });

// Turned text from a UTF-8 host with bad bytes: every character of the
// decoded text has its own element and moves x by its own glyph (a broken
// sequence is U+FFFD, measured as that character), in DejaVu Sans and in
// the symbol family alike.
TEST_F(TextFixture, TurnedTextAfterABadByte) {
  struct Case {
    const char* name;
    const char* typeface;
    std::string bytes;
    std::vector<std::string> characters;  // one element each, x 116, 132, ...
    std::vector<uint16_t> codes;          // the glyph codes given fixed metrics
  };
  const std::vector<Case> cases = {
      {"a bad byte first", "DejaVu Sans", "\xA9iWiW", {kFffd, "i", "W", "i", "W"}, {0xFFFD, 'i', 'W'}},
      {"a cut sequence inside", "DejaVu Sans", "i\xE2\x82W", {"i", kFffd, "W"}, {0xFFFD, 'i', 'W'}},
      {"a symbol family", "Standard Symbols PS", "a\xB1" "b", {"&#x03b1;", "&#xfffd;", "&#x03b2;"}, {'a', 0xFD, 'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_document(false);
    zolhost::SvgFontRecord* font = use_font(typeface(c.typeface, 0, 45));
    fix_metrics(font, c.codes, 10, 12, 4, 20);
    int32_t status = -1;
    std::string expected;
    int32_t x = 100;
    const std::string style = text_style(c.typeface, 16);
    for (const std::string& character : c.characters) {
      x += 16;
      expected += text_element(style, character, x, 200, -45);
    }
    EXPECT_EQ(draw(100, 200, c.bytes, &status), expected);
    EXPECT_EQ(status, 0);
    EXPECT_SVG_SOUND(end_document());
  }
}

// The worked example: one character at (100, 200) turned by 45 degrees,
// whose glyph advances 10 and stands 12 high, stands at x 116.
TEST_F(TextFixture, TurnedCharacterWorkedExample) {
  open_document(false);
  zolhost::SvgFontRecord* font = use_font(typeface("DejaVu Sans", 0, 45));
  fix_metrics(font, {'H'}, 10, 12, 4, 20);
  EXPECT_EQ(draw(100, 200, "H"), turned(116, -45, "H"));
  EXPECT_SVG_SOUND(end_document());
}

}  // namespace
}  // namespace zoltest
