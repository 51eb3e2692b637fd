// XML text from outside: the UTF-8 decoding step, character references, and
// the escaped writing of character data and attribute values on both ends
// of the text sink.
#include <random>
#include <string>
#include <tuple>

#include "case_names.h"
#include "writer/xml_text.h"
#include "writer_fixture.h"

namespace zoltest {
namespace {

using zolpdsvg::XmlText;

// The UTF-8 form of U+FFFD, the replacement character. The cases below expect it once for each
// broken part of the input, and once for each of U+FFFE and U+FFFF.
const std::string kFffd = "\xEF\xBF\xBD";

// ------------------------------------------------------------ decoding

struct DecodeCase {
  const char* name;
  std::string bytes;
  uint32_t code;
  // Bytes the decoder steps over. For broken input this is the part that could still have begun a
  // character, and at least 1: E2 82 cut short gives 2, while E0 80 BC gives 1 because 80 can't
  // follow E0.
  int32_t length;
  bool valid;
};

// Each broken case expects code 0xFFFD with valid false. The ASCII byte after a broken lead is
// left out of the length, so a hidden `<` or quote is decoded next and can still be escaped. The
// Nul case uses the counted string constructor, since a literal would end at its zero byte.
const DecodeCase kDecodeCases[] = {
    {"Ascii", "A", 0x41, 1, true},
    {"Nul", std::string(1, '\0'), 0, 1, true},
    {"TwoBytes", "\xC3\xA9", 0xE9, 2, true},
    {"SmallestTwo", "\xC2\x80", 0x80, 2, true},
    {"ThreeBytes", "\xE2\x82\xAC", 0x20AC, 3, true},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
    {"FourBytes", "\xF0\x9F\x93\x88", 0x1F4C8, 4, true},
    {"Largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
    {"Fffe", "\xEF\xBF\xBE", 0xFFFE, 3, true},  // valid UTF-8; XML decides
    {"LoneContinuation", "\x80x", 0xFFFD, 1, false},
    {"OverlongC0", "\xC0\x80", 0xFFFD, 1, false},
    {"OverlongC1", "\xC1\xBC", 0xFFFD, 1, false},
    {"OverlongE0", "\xE0\x80\xBC", 0xFFFD, 1, false},
    {"OverlongF0", "\xF0\x80\x80\xBC", 0xFFFD, 1, false},
    {"Surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
    {"BeyondLargest", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
    {"F5", "\xF5\x80\x80\x80", 0xFFFD, 1, false},
    {"Fe", "\xFE", 0xFFFD, 1, false},
    {"Ff", "\xFF", 0xFFFD, 1, false},
    {"CutAtTheEnd", "\xE2\x82", 0xFFFD, 2, false},
    {"CutLeadOnly", "\xF0", 0xFFFD, 1, false},
    {"CutFourAfterThree", "\xF0\x9F\x93", 0xFFFD, 3, false},
    {"LessThanHidden", "\xE2\x80<", 0xFFFD, 2, false},
    {"QuoteHiddenInFour", "\xF0\x9F\"", 0xFFFD, 2, false},
    {"AsciiAfterLead", "\xC3" "A", 0xFFFD, 1, false},
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, TakesOneCharacterOrItsBrokenPart) {
  const DecodeCase& c = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
  const zolpdsvg::Utf8Char got = zolpdsvg::utf8_next(bytes, static_cast<int32_t>(c.bytes.size()));
  EXPECT_EQ(got.code, c.code);
  EXPECT_EQ(got.length, c.length);
  EXPECT_EQ(got.valid, c.valid);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder reads nothing past the length it is given.
TEST(Utf8DecodeBounds, StopsAtTheLength) {
  // A complete euro sign. With n of 1 or 2 the missing bytes do lie in memory behind the given
  // length, so a decoder that read on would report a valid character and fail the test.
  const uint8_t bytes[] = {0xE2, 0x82, 0xAC};
  for (int32_t n = 1; n <= 2; ++n) {
    const zolpdsvg::Utf8Char c = zolpdsvg::utf8_next(bytes, n);
    EXPECT_FALSE(c.valid);
    EXPECT_EQ(c.length, n);
  }
  // No input gives length 0, so a loop that steps by the length has to check for the end itself.
  EXPECT_EQ(zolpdsvg::utf8_next(bytes, 0).length, 0);
}

// Encoding gives back what decoding reads, for every scalar value.
TEST(Utf8Encode, RoundTripsEveryScalarValue) {
  uint8_t out[4];
  // The checks inside the loop are ASSERTs, so the first wrong value ends the test instead of
  // printing up to a million failures.
  for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
    const int32_t n = zolpdsvg::utf8_encode(code, out);
    // Surrogates are no scalar values: the encoder reports 0 bytes for them and there is nothing
    // to decode.
    if (code >= 0xD800 && code <= 0xDFFF) {
      ASSERT_EQ(n, 0) << code;
      continue;
    }
    const zolpdsvg::Utf8Char c = zolpdsvg::utf8_next(out, n);
    ASSERT_TRUE(c.valid) << code;
    ASSERT_EQ(c.code, code);
    ASSERT_EQ(c.length, n);
  }
  // The first value past the Unicode range is refused in the same way as a surrogate.
  EXPECT_EQ(zolpdsvg::utf8_encode(0x110000, out), 0);
}

// ------------------------------------------------------------ references

TEST(CharReference, LegalReferencesOnly) {
  // A reference has at least four lower-case hex digits, padded with zeros (0x41 gives 0041), and
  // grows to five or six when the value needs them. An empty text means that XML doesn't allow the
  // character, not even as a reference.
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0x41, "&#x0041;"},   {0xF041, "&#xf041;"}, {0x09, "&#x0009;"},   {0xF0FF, "&#xf0ff;"},
      {0x1F600, "&#x1f600;"}, {0x10FFFF, "&#x10ffff;"}, {0xFFFD, "&#xfffd;"},
      {0x00, ""},           {0x01, ""},           {0x1F, ""},           {0xD800, ""},
      {0xDFFF, ""},         {0xFFFE, ""},         {0xFFFF, ""},         {0x110000, ""},
  };
  for (const auto& c : cases) {
    char out[zolpdsvg::kCharReferenceRoom];
    const int32_t n = zolpdsvg::xml_char_reference(c.code, out);
    // The string is built from the returned length, so the test needs no terminating zero, and a
    // length of 0 compares equal to the empty text.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text) << std::hex << c.code;
  }
}

// ------------------------------------------------------------ writing

struct TextCase {
  const char* name;
  std::string input;
  std::string data;       // written as character data
  std::string attribute;  // written as an attribute value
  // Only the entities count here, not plain text or U+FFFD. In the Specials case &quot; 6, &amp;
  // 5, &apos; 6, &lt; 4 and &gt; 4 add up to 25.
  int32_t counted;        // columns the entities count in character data
  // A value of -1 means the same count as in character data. White space differs: as an attribute
  // value, tab, LF and CR become &#9;, &#10; and &#13;, which is 4 + 5 + 5 = 14 columns.
  int32_t counted_attribute = -1;  // in an attribute value, when it differs
};

const TextCase kTextCases[] = {
    {"Plain", "Total: 42", "Total: 42", "Total: 42", 0},
    {"Specials", "a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f", "a&quot;b&amp;c&apos;d&lt;e&gt;f", 25},
    {"CdataEnd", "]]>", "]]&gt;", "]]&gt;", 4},
    {"MultiByte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x88", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x88",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x88", 0},
    {"WhiteSpace", "a\tb\nc\rd", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d", 0, 14},
    {"Controls", std::string("a\x01\x08\x0B\x0C\x0E\x1F", 7) + std::string(1, '\0') + "b\x7F", "ab\x7F", "ab\x7F", 0},
    {"LoneContinuation", "a\x80" "b", "a" + kFffd + "b", "a" + kFffd + "b", 0},
    {"Overlong", "\xC0\x80", kFffd + kFffd, kFffd + kFffd, 0},
    {"OverlongLessThan", "\xC0\xBC", kFffd + kFffd, kFffd + kFffd, 0},
    {"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd, 0},
    {"F5AndAbove", "\xF5\xF8\xFC\xFE\xFF", kFffd + kFffd + kFffd + kFffd + kFffd,
     kFffd + kFffd + kFffd + kFffd + kFffd, 0},
    {"CutAtTheEnd", "x\xE2\x82", "x" + kFffd, "x" + kFffd, 0},
    {"BrokenHidesLessThan", "\xE2\x80<\xFC\x80\">", kFffd + "&lt;" + kFffd + kFffd + "&quot;&gt;",
     kFffd + "&lt;" + kFffd + kFffd + "&quot;&gt;", 14},
    {"NonCharacters", "\xEF\xBF\xBE\xEF\xBF\xBF.", kFffd + kFffd + ".", kFffd + kFffd + ".", 0},
    {"ReplacementItself", "\xEF\xBF\xBD", kFffd, kFffd, 0},
};

// The fixture already brings in the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second base.
class XmlTextWriting : public WriterFixture, public ::testing::WithParamInterface<std::tuple<TextCase, int32_t>> {};

TEST_P(XmlTextWriting, EscapesAndNeverBreaks) {
  const auto& [c, method] = GetParam();
  start(method);
  // Both kinds are written through one writer, so the text and the column are reset at the start
  // of each round.
  for (const XmlText kind : {XmlText::kCharacterData, XmlText::kAttributeValue}) {
    SCOPED_TRACE(kind == XmlText::kCharacterData ? "character data" : "attribute value");
    const std::string& expected = kind == XmlText::kCharacterData ? c.data : c.attribute;
    // Far past the end of a line: the column breaks before no part.
    clear_written();
    // A high starting column would make a line break likely if the writer allowed one between
    // parts; any break would show up as extra text in the comparison below.
    W->column = 300;
    zolpdsvg::svg_xml_text(W, c.input.data(), static_cast<int32_t>(c.input.size()), kind);
    EXPECT_EQ(written(), expected);
    const bool attribute = kind == XmlText::kAttributeValue && c.counted_attribute >= 0;
    EXPECT_EQ(W->column, 300 + (attribute ? c.counted_attribute : c.counted));
  }
}

// Every text case runs once with each method, under names such as PlainInMemory and PlainDirect.
INSTANTIATE_TEST_SUITE_P(Cases, XmlTextWriting,
                         ::testing::Combine(::testing::ValuesIn(kTextCases), ::testing::Values(kInMemory, kDirect)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + method_name(std::get<1>(info.param));
                         });

// The characters a parser reads back from text written for `input`: broken
// sequences and non-characters as U+FFFD, controls gone, CR as a parser
// normalises it.
std::string readable(const std::string& input) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  const auto n = static_cast<int32_t>(input.size());
  for (int32_t at = 0; at < n;) {
    // The expectation uses the decoder under test, so it is only as good as the Utf8Decode cases,
    // which check the decoder against fixed values.
    const zolpdsvg::Utf8Char c = zolpdsvg::utf8_next(bytes + at, n - at);
    if (!c.valid || c.code == 0xFFFE || c.code == 0xFFFF) {
      out += kFffd;
    } else if (c.code == '\r') {
      // A CR directly before LF adds nothing, because the LF is copied on the next turn: CR LF
      // reads back as one LF, and so does a CR alone.
      if (!(at + 1 < n && bytes[at + 1] == '\n')) out += '\n';
    } else if (zolpdsvg::xml_char(c.code)) {
      // Valid characters are copied as their original bytes. Controls that XML forbids match no
      // branch and drop out.
      out.append(input, static_cast<size_t>(at), static_cast<size_t>(c.length));
    }
    // The length is at least 1 while input is left, so the loop always ends.
    at += c.length;
  }
  return out;
}

// The text content of every element of that name, in document order.
std::vector<std::string> element_texts(const std::string& svg, const char* element) {
  std::vector<std::string> texts;
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "doc.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // A document that doesn't parse gives an empty list, which the caller's size check then reports.
  if (doc == nullptr) return texts;
  // Only direct children of the root are visited, which suits the flat list of text elements
  // written below.
  for (xmlNodePtr node = xmlDocGetRootElement(doc)->children; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(element)) != 0)
      continue;
    // libxml2 returns an allocated copy, which has to be released with xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    texts.emplace_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
    xmlFree(content);
  }
  xmlFreeDoc(doc);
  return texts;
}

// Every byte string gives a well-formed document whose text reads back as
// the input's valid characters: random bytes, and every single byte.
class XmlTextDocuments : public WriterFixture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(XmlTextDocuments, AnyBytesMakeAWellFormedDocument) {
  start(GetParam());
  // A fixed seed gives the same inputs on every run, so a failing index can be reproduced.
  std::mt19937 random(20);
  std::vector<std::string> inputs;
  // The single bytes go in first, so an input's index equals its byte value. The lookups such as
  // titles['<'] below depend on this order.
  for (int b = 0; b < 256; ++b) inputs.emplace_back(1, static_cast<char>(b));
  for (int i = 0; i < 200; ++i) {
    std::string s(static_cast<size_t>(random() % 40), '\0');
    for (char& ch : s) ch = static_cast<char>(random() % 256);
    inputs.push_back(s);
  }
  zolpdsvg::svg_begin(W, "<svg xmlns=\"http://www.w3.org/2000/svg\">");
  for (const std::string& s : inputs) {
    zolpdsvg::svg_append(W, "<text");
    // The prefix opens the quote and the next piece is just `>`, so this call has to write the
    // closing quote itself.
    zolpdsvg::svg_xml_attribute(W, " title=\"", s.data(), static_cast<int32_t>(s.size()));
    zolpdsvg::svg_continue(W, ">");
    zolpdsvg::svg_xml_text(W, s.data(), static_cast<int32_t>(s.size()), XmlText::kCharacterData);
    zolpdsvg::svg_continue(W, "</text>\r\n");
  }
  zolpdsvg::svg_append(W, {"</svg>", zolpdsvg::kLineEnd});
  // The text may already have moved on to the deflate stream or the file, so it is read from the
  // finished destination and not through written().
  const std::string svg = finish();
  ASSERT_SVG_SOUND(svg);
  // Attribute values keep their white space as the input had it.
  const std::vector<std::string> titles = attribute_values(svg, "text", "title");
  // The size is asserted because the lines below index into the list.
  ASSERT_EQ(titles.size(), inputs.size());
  EXPECT_EQ(titles['\t'], "\t");
  EXPECT_EQ(titles['\n'], "\n");
  // The CR survives here because it was written as a reference. In element text it is written raw,
  // and the parser turns it into LF.
  EXPECT_EQ(titles['\r'], "\r");
  EXPECT_EQ(titles['<'], "<");
  EXPECT_EQ(titles[0x80], kFffd);
  // The texts read back as the valid characters of the input.
  const std::vector<std::string> texts = element_texts(svg, "text");
  ASSERT_EQ(texts.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(texts[i], readable(inputs[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Ends, XmlTextDocuments, ::testing::Values(kInMemory, kDirect),
                         [](const auto& info) { return std::string(method_name(info.param)); });

// References are pieces that continue their line.
TEST_P(XmlTextDocuments, ReferencesCountWithoutBreaking) {
  start(GetParam());
  W->column = 250;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(zolpdsvg::svg_xml_reference(W, 0xF041));
  // A refused reference returns false and must leave both the text and the column as they were;
  // the two checks at the end cover this as well.
  EXPECT_FALSE(zolpdsvg::svg_xml_reference(W, 0xD800));
  EXPECT_FALSE(zolpdsvg::svg_xml_reference(W, 0));
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "&#xf041;";
  EXPECT_EQ(written(), expected);
  // Each `&#xf041;` is 8 characters long, so ten of them move the column from 250 to 330.
  EXPECT_EQ(W->column, 330);
}

}  // namespace
}  // namespace zoltest
