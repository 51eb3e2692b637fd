// The text entry's roads and answers: its arguments and the recorded
// failure, the converter's answers, allocations that fail, texts too long
// for the buffer, failing glyph lookups, the element left open by an
// earlier call, and the embedding request.
#include <string>
#include <vector>

#include "writer/pending_element.h"
#include "fonts/font_setup.h"
#include "text_fixture.h"
#include "writer/text_sink.h"

namespace zoltest {
namespace {

std::string mono(const std::string& characters, int32_t x = 10, int32_t y = 20) {
  return text_element(kMonoStyle, characters, x, y);
}

int32_t call(zolhost::DeviceHandle* h, const std::string& text, int32_t length) {
  return zolpdsvg::yugtext(h, 10, 20, reinterpret_cast<const uint8_t*>(text.data()), length);
}

constexpr int32_t kRecorded = zolhost::code(0x80000F00);  // a failure the document holds

class TextEntry : public TextFixture, public ::testing::WithParamInterface<bool> {};

// ---------------------------------------------------------- arguments

TEST_P(TextEntry, LengthsAndTheRecordedFailure) {
  EXPECT_EQ(call(handle(), "abc", 0), 0) << "no document, nothing to draw";
  EXPECT_EQ(call(handle(), "abc", 3), zolpdsvg::kNoDocument);
  open_document(GetParam());
  const size_t before = all_written().size();
  const int16_t drawn = W->nothing_drawn;
  EXPECT_EQ(call(handle(), "abc", -1), 0);
  W->outcome.stored = kRecorded;
  EXPECT_EQ(call(handle(), "abc", 0), 0) << "a length of 0 comes before the recorded failure";
  EXPECT_EQ(call(handle(), "abc", -1), kRecorded);
  EXPECT_EQ(call(handle(), "abc", 3), kRecorded);
  EXPECT_EQ(all_written().size(), before);
  EXPECT_EQ(W->nothing_drawn, drawn);
  W->outcome.stored = 0;
  EXPECT_SVG_SOUND(end_document());
}

// ---------------------------------------------------------- the converter

struct ConverterCase {
  const char* name;
  int32_t answer;
  int64_t produced;        // -1: what was converted
  std::string written;     // for "Caf\xE9" from a Latin-1 host
};

const ConverterCase kConverterCases[] = {
    {"Converted", 0, -1, mono("Caf\xC3\xA9")},
    {"OutputFull", zolhost::kTranscodeNoRoom, 2, mono("Ca")},
    {"Substituted", zolhost::kTranscodeSubstituted, -1, mono("Caf\xC3\xA9")},
    {"InvalidInput", zolhost::kTranscodeInvalidInput, 3, mono("Caf")},
    // The byte area (8 bytes a host byte) full to within a byte: the text is dropped whole.
    {"SubstitutedBufferFull", zolhost::kTranscodeSubstituted, 31, ""},
    {"OutOfMemory", zolhost::kOutOfMemory, -1, mono("")},
    {"BadObject", zolhost::kTranscodeBadObject, -1, mono("")},
};

TEST_P(TextEntry, ConverterAnswers) {
  for (const ConverterCase& c : kConverterCases) {
    SCOPED_TRACE(c.name);
    open_document(GetParam(), zolhost::kEncodingLatin1);
    zolhost::inject_transcoder_answer(host(), c.answer, c.produced);
    int32_t status = -1;
    EXPECT_EQ(draw(10, 20, "Caf\xE9", &status), c.written);
    EXPECT_EQ(status, c.answer);
    EXPECT_EQ(W->nothing_drawn, 0);
    EXPECT_GE(W->text_buffer_size, 32);
    EXPECT_SVG_SOUND(end_document());
  }
}

// A converter that cannot be made: the host's bytes are written as they
// are, as UTF-8 (a Latin-1 letter is no UTF-8 character: U+FFFD).
TEST_P(TextEntry, ConverterNotMade) {
  open_document(GetParam(), zolhost::kEncodingLatin1);
  zolhost::fail_transcoder_creation(host(), 1);
  int32_t status = 0;
  EXPECT_EQ(draw(10, 20, "Caf\xE9", &status), mono("Caf\xEF\xBF\xBD"));
  EXPECT_EQ(status, zolhost::kTranscoderUnavailable);
  EXPECT_SVG_SOUND(end_document());
}

// A failure of the converter is the call's answer even when turned
// characters measure well after it.
TEST_P(TextEntry, FirstFailureStandsWithTurnedCharacters) {
  open_document(GetParam(), zolhost::kEncodingLatin1);
  use_font(typeface("DejaVu Sans", 0, 45));
  zolhost::inject_transcoder_answer(host(), zolhost::kTranscodeSubstituted, 31);
  int32_t status = 0;
  EXPECT_EQ(draw(10, 20, "Caf\xE9", &status), "");
  EXPECT_EQ(status, zolhost::kTranscodeSubstituted);
  EXPECT_SVG_SOUND(end_document());
}

// ---------------------------------------------------------- allocations

TEST_P(TextEntry, TextBufferThatCannotGrow) {
  open_document(GetParam());
  const std::string text(300, 'x');
  const int16_t drawn = W->nothing_drawn;
  task().pool().fail_allocation(1);
  int32_t status = 0;
  EXPECT_EQ(draw(10, 20, text, &status), "");
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  EXPECT_EQ(W->text_buffer, nullptr);
  EXPECT_EQ(W->text_buffer_size, 0);
  EXPECT_EQ(W->nothing_drawn, drawn);
  // The next call makes the buffer anew.
  EXPECT_EQ(draw(10, 20, text, &status), mono(text));
  EXPECT_EQ(status, 0);
  EXPECT_SVG_SOUND(end_document());
}

// The glyph codes of turned characters cannot be had: the call ends with
// that status, nothing written.
TEST_P(TextEntry, MetricCodesThatCannotBeHad) {
  open_document(GetParam());
  use_font(typeface("DejaVu Sans", 0, 45));
  const std::string text(2000, 'x');
  task().pool().fail_allocation(2);  // the text buffer grows, the code buffer cannot
  int32_t status = 0;
  EXPECT_EQ(draw(10, 20, text, &status), "");
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  EXPECT_SVG_SOUND(end_document());
}

// A text whose buffer would pass 2^31 - 1 bytes is refused before anything
// is read or made.
TEST_P(TextEntry, TooLongForTheBuffer) {
  const uint8_t few[4] = {'a', 'b', 'c', 'd'};
  for (const int32_t encoding : {zolhost::kEncodingUtf8, zolhost::kEncodingLatin1}) {
    open_document(GetParam(), encoding);
    const int32_t length = encoding == zolhost::kEncodingUtf8 ? 0x40000000 : 0x10000000;
    const size_t before = all_written().size();
    const int64_t transcoders = zolhost::open_transcoder_count(host());
    EXPECT_EQ(zolpdsvg::yugtext(handle(), 1, 2, few, length), zolhost::kOutOfMemory);
    EXPECT_EQ(all_written().size(), before);
    EXPECT_EQ(zolhost::open_transcoder_count(host()), transcoders);
    EXPECT_SVG_SOUND(end_document());
  }
}

// A glyph lookup that fails: the character keeps its element, with no
// advance, and the call answers that failure although later lookups
// succeed.
TEST_P(TextEntry, FailedLookupKeepsTheElement) {
  open_document(GetParam());
  zolhost::SvgFontRecord* font = use_font(typeface("DejaVu Sans", 0, 45));
  fix_metrics(font, {'A', 'C'}, 10, 12, 4, 20);
  zolhost::Pool::from(font->glyph_cache->pool)->fail_allocation(1);  // the node of 'B'
  int32_t status = 0;
  const std::string written = draw(100, 200, "ABC", &status);
  auto head = [](int32_t x, const char* c) { return text_element(kSansStyle, c, x, 200, -45); };
  EXPECT_EQ(written, head(116, "A") + head(116, "B") + head(132, "C"));
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  EXPECT_SVG_SOUND(end_document());
}

// More passes than glyph codes (the converter left two zero bytes for one
// host character): the pass without a code keeps its element, with no
// advance, and reads no code past the last.
TEST_P(TextEntry, PassesBeyondTheGlyphCodes) {
  open_document(GetParam(), zolhost::kEncodingLatin1);
  zolhost::SvgFontRecord* font = use_font(typeface("DejaVu Sans", 0, 45));
  fix_metrics(font, {'A'}, 10, 12, 4, 20);
  zolhost::inject_transcoder_answer(host(), zolhost::kOutOfMemory);
  int32_t status = 0;
  const std::string element = text_element(kSansStyle, "", 116, 200, -45);
  EXPECT_EQ(draw(100, 200, "A", &status), element + element);
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  EXPECT_SVG_SOUND(end_document());
}

// A family name with markup characters and quotes stays whole inside the
// style's CSS string, and the document stays well-formed.
TEST_P(TextEntry, FamilyNameWithMarkupCharacters) {
  open_document(GetParam());
  zolhost::SvgFontRecord* font = use_font(typeface("DejaVu Sans"));
  const std::string name = "O'Neil \"Sans\" <&> \xFF";
  std::memcpy(font->face_family, name.data(), name.size());
  font->face_family_len = static_cast<int16_t>(name.size());
  draw(10, 20, "x");
  const std::string svg = end_document();
  ASSERT_SVG_SOUND(svg);
  const std::vector<std::string> styles = attribute_values(svg, "text", "style");
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_NE(styles[0].find("font-family: 'O\\'Neil \"Sans\" <&> \xEF\xBF\xBD'; "), std::string::npos) << styles[0];
}

// A negative size is set and written at its magnitude, never as a
// negative font-size (CSS has none): the text measures and reads as the
// same size asked for without its sign.
TEST_P(TextEntry, ANegativeSizeIsItsMagnitude) {
  open_document(GetParam());
  std::string styles[2];
  int32_t heights[2] = {};
  for (const int32_t size : {120, -120}) {
    zolhost::FontDescriptor d = typeface("DejaVu Sans");
    d.size = size;
    zolhost::SvgFontRecord* font = use_font(d);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size, 120);
    heights[size < 0] = font->height;
    styles[size < 0] = draw(10, 20, "x");
  }
  EXPECT_EQ(heights[1], heights[0]);
  EXPECT_EQ(styles[1], styles[0]);
  EXPECT_NE(styles[1].find("font-size: 16px; "), std::string::npos) << styles[1];
  EXPECT_SVG_SOUND(end_document());
}

// ---------------------------------------------------------- pending elements

TEST_P(TextEntry, FinishesWhatAnEarlierCallLeftOpen) {
  const std::string stroke = "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n";
  const struct {
    const char* name;
    void (*leave)(zolpdsvg::SvgWriter*);
    std::string prefix;
  } cases[] = {
      {"OpenPath",
       [](zolpdsvg::SvgWriter* W) {
         zolpdsvg::svg_begin(W, "<path d=\"");
         zolpdsvg::svg_append(W, "M0 0L5 5");
         W->element.path_open = W->element.path_data_open = 1;
       },
       "<path d=\"M0 0L5 5" + stroke},
      {"StyledPolygon",
       [](zolpdsvg::SvgWriter* W) {
         zolpdsvg::svg_begin(W, "<path d=\"M0 0L8 0L8 8z\" style=\"fill: #000000; ");
         W->element.open = W->element.style_open = 1;
       },
       "<path d=\"M0 0L8 0L8 8z\" style=\"fill: #000000; \"/>\r\n"},
      {"StyleWithoutElement",
       [](zolpdsvg::SvgWriter* W) { W->element.style_open = 1; }, ""},
      {"PathInGroup",
       [](zolpdsvg::SvgWriter* W) {
         zolpdsvg::open_group(W, 5, 6);
         zolpdsvg::svg_begin(W, "<path d=\"");
         zolpdsvg::svg_append(W, "M0 0L5 5");
         W->element.path_open = W->element.path_data_open = 1;
       },
       "<g transform=\"translate(5,6)\">\r\n<path d=\"M0 0L5 5" + stroke + "</g>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_document(GetParam());
    const size_t mark = all_written().size();
    c.leave(W);
    draw(10, 20, "t");
    EXPECT_EQ(all_written().substr(mark), c.prefix + mono("t"));
    EXPECT_EQ(W->element.path_open + W->element.open + W->element.group_open + W->element.translate_x + W->element.translate_y, 0);
    W->element.style_open = 0;
    EXPECT_SVG_SOUND(end_document());
  }
}

// A text that converts to nothing leaves an open path (and its group) open.
TEST_P(TextEntry, EmptyTextLeavesThePathOpen) {
  open_document(GetParam(), zolhost::kEncodingLatin1);
  zolpdsvg::open_group(W, 5, 6);
  zolpdsvg::svg_begin(W, "<path d=\"");
  zolpdsvg::svg_append(W, "M0 0L5 5");
  W->element.path_open = W->element.path_data_open = 1;
  zolhost::inject_transcoder_answer(host(), zolhost::kTranscodeSubstituted, 31);
  EXPECT_EQ(draw(10, 20, "Caf\xE9"), "");
  EXPECT_EQ(W->element.path_open, 1);
  EXPECT_EQ(W->element.group_open, 1);
  EXPECT_EQ(W->nothing_drawn, 0);
  EXPECT_SVG_SOUND(end_document());
}

// ---------------------------------------------------------- embedding

// With font embedding, every call measures its text with the embedding
// record (36 points, turned by 1/64 degree), which keeps each glyph's
// outline once; the font then names the embedding record's family, and its
// style that family and the face's own.
TEST_P(TextEntry, EmbeddingRequest) {
  open_document(GetParam(), zolhost::kEncodingLatin1,
                "Font Embedding = \"ALWAYS\"\nGlyph Outline Factor = 96\nHoriz-adv-x Factor = 85");
  zolhost::SvgFontRecord* font = use_font(typeface("DejaVu Sans"));
  ASSERT_NE(font->embeddable, 0);
  uint8_t* const buffer = W->text_buffer;
  int32_t status = -1;
  const std::string written = draw(10, 20, "H\xE9llo <&>", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(W->fonts.embedding_glyphs, 0);
  EXPECT_EQ(W->text_buffer, buffer) << "the measurement worked in a buffer of its own";
  zolhost::SvgFontRecord* embedding = nullptr;
  for (zolhost::SvgFontRecord* r = dcb()->default_font; r != nullptr; r = r->next)
    if (r->request.size == 360 && r->request.char_angle == 1) embedding = r;
  ASSERT_NE(embedding, nullptr);
  const std::string family(embedding->family_name, static_cast<size_t>(embedding->family_name_len));
  EXPECT_EQ(family.rfind("DejaVu Sans Font", 0), 0u) << family;
  EXPECT_EQ(std::string(font->family_name, static_cast<size_t>(font->family_name_len)), family);
  // The style names the SVG font, then the face's own family.
  EXPECT_EQ(written, text_element(text_style(family + "', 'DejaVu Sans", 16), "H\xC3\xA9llo &lt;&amp;&gt;"));
  // Every glyph met keeps one outline copy; a second call adds none.
  auto kept = [&] {
    int n = 0;
    for (zolpdsvg::GlyphNode* node = embedding->glyph_cache->first_node; node != nullptr; node = node->next)
      n += node->user_data != nullptr ? 1 : 0;
    return n;
  };
  const int first = kept();
  EXPECT_GE(first, 7);  // H, e-acute, l, o, blank, <, &, >, and the sample text's
  draw(10, 40, "ll\xE9 oH", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kept(), first);
  EXPECT_SVG_SOUND(end_document());
}

INSTANTIATE_TEST_SUITE_P(Ends, TextEntry, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "InMemory" : "Direct"); });

}  // namespace
}  // namespace zoltest
