// Text as a user draws it with svgplay: where the rendered labels stand
// (inside the box the driver reports for them, as wide as the extent it
// measures, a 90-degree label on its side), documents with text of every
// kind valid against their document type, and hostile host texts that
// still give well-formed documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "svg_check.h"
#include "svgplay_support.h"

namespace e2etest {
namespace {

const std::string kSource = ZOL_SOURCE_DIR;
const std::string kFontsRegistry = kSource + "/tests/e2e/text-fonts.reg";

class TextDocuments : public ::testing::Test {
 protected:
  // Replays `script` into `name`.svg with these arguments; the run (the
  // replay must succeed) and the document's text, checked sound.
  zoltest::ProgramRun replay(const std::string& script, const std::string& name, std::vector<std::string> args = {},
                      std::string* text = nullptr, int status = 0) {
    const std::string play = folder_ + "/" + name + ".play";
    zoltest::write_file(play, script);
    args.insert(args.begin(), {play, "-o", path(name)});
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder_);
    EXPECT_EQ(run.status, status) << run.err;
    std::string error;
    const std::string document = unpack(zoltest::read_file(path(name)), &error);
    EXPECT_EQ(error, "");
    EXPECT_SVG_SOUND(document);
    if (text != nullptr) *text = document;
    return run;
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name + ".svg"; }

  Picture picture(const std::string& name) {
    std::string error;
    Picture p = render(path(name), folder_ + "/" + name + ".png", &error);
    EXPECT_EQ(error, "");
    return p;
  }

  zoltest::TempFolder temp_{"svgplay-text"};
  std::string folder_ = temp_.path();
};

// The numbers of the query answer that follows `label` in svgplay's output.
std::vector<int> answer(const std::string& out, const std::string& label) {
  std::vector<int> numbers;
  const size_t at = out.find(label + ": ");
  if (at == std::string::npos) return numbers;
  const std::string line = out.substr(at + label.size() + 2, out.find('\n', at) - at - label.size() - 2);
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '-' || (line[i] >= '0' && line[i] <= '9')) {
      size_t used = 0;
      numbers.push_back(std::stoi(line.substr(i), &used));
      i += used;
    } else {
      ++i;
    }
  }
  return numbers;
}

// A label in DejaVu Sans at (40, 100) paints inside the box `text-box`
// reports for it (corners relative to the text's position), give or take
// two pixels, and nowhere else: the box of its font named, and of the
// font use-font made current when none is.
TEST_F(TextDocuments, LabelInkStaysInsideItsTextBox) {
  for (const std::string named : {" font=label", ""}) {
    SCOPED_TRACE(named.empty() ? "after use-font" : named);
    const zoltest::ProgramRun run = replay(
        "open width=300 height=160\npage\nfont label typeface=\"DejaVu Sans\" size=240\nuse-font label\n"
        "text-box \"Label Hg\"" + named + "\ntext 40 100 \"Label Hg\"\nclose\n",
        "box");
    const std::vector<int> corners = answer(run.out, "text-box");
    ASSERT_EQ(corners.size(), 8u) << run.out;
    const int left = 40 + corners[0], top = 100 + corners[1], right = 40 + corners[4], bottom = 100 + corners[3];
    const Box b = ink(picture("box"));
    ASSERT_GT(b.pixels, 200) << "the label is not drawn";
    EXPECT_GE(b.left, left - 2);
    EXPECT_GE(b.top, top - 2);
    EXPECT_LE(b.right, right + 2);
    EXPECT_LE(b.bottom, bottom + 2);
    // ... and fills it: the label reaches both ends of its box.
    EXPECT_LE(b.left, left + 4);
    EXPECT_GE(b.right, right - 4);
  }
}

// The rendered width of a 20-character label agrees with the extent the
// driver measures, within 3 %: the painted width is the extent less the
// first glyph's left bearing and the last glyph's right bearing; measured
// in its font named, and in the font use-font made current when none is.
TEST_F(TextDocuments, RenderedAdvanceMatchesTheTextExtent) {
  const std::string label = "Quarterly sales 2024";
  ASSERT_EQ(label.size(), 20u);
  for (const std::string named : {" font=label", ""}) {
    SCOPED_TRACE(named.empty() ? "after use-font" : named);
    const zoltest::ProgramRun run = replay(
        "open width=500 height=100\npage\nfont label typeface=\"DejaVu Sans\" size=240\nuse-font label\n"
        "text-extent \"" + label + "\"" + named + "\nchar-metrics Q" + named + "\nchar-metrics 4" + named +
            "\ntext 20 60 \"" + label + "\"\nclose\n",
        "advance");
    const std::vector<int> extent = answer(run.out, "text-extent");
    ASSERT_EQ(extent.size(), 3u) << run.out;
    const size_t second = run.out.find("char-metrics", run.out.find("char-metrics") + 1);
    const std::vector<int> first = answer(run.out, "char-metrics");
    const std::vector<int> last = answer(run.out.substr(second), "char-metrics");
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(last.size(), 5u);
    const int width = extent[2];
    const int painted_width = width - first[0] - (last[2] - last[1]);
    const Box b = ink(picture("advance"));
    ASSERT_GT(b.pixels, 0);
    const int rendered = b.right - b.left + 1;
    EXPECT_LE(std::abs(rendered - painted_width), width * 3 / 100)
        << "rendered " << rendered << ", measured " << painted_width << " of " << width;
    EXPECT_NEAR(b.left, 20 + first[0], 2);
  }
}

// A label on a 90-degree baseline stands on its side: it rises from its
// position, as tall as its extent is wide and as wide as the font is high.
TEST_F(TextDocuments, NinetyDegreeLabelStandsOnItsSide) {
  const zoltest::ProgramRun run = replay(
      "open width=200 height=300\npage\nfont side typeface=\"DejaVu Sans\" size=240 angle=90\nuse-font side\n"
      "font flat typeface=\"DejaVu Sans\" size=240\ntext-extent \"Sideways\" font=flat\n"
      "text 100 250 \"Sideways\"\nclose\n",
      "side");
  const std::vector<int> extent = answer(run.out, "text-extent");
  ASSERT_EQ(extent.size(), 3u) << run.out;
  const int ascent = extent[0], descent = extent[1], width = extent[2];
  const Box b = ink(picture("side"));
  ASSERT_GT(b.pixels, 200);
  EXPECT_GE(b.left, 100 - ascent - 2);
  EXPECT_LE(b.right, 100 + descent + 2);
  EXPECT_GE(b.top, 250 - width - 2);
  EXPECT_LE(b.bottom, 252);
  EXPECT_GT(b.bottom - b.top, 3 * (b.right - b.left)) << "not on its side";
  // The letters stand on the baseline, which is now the right side: the
  // upper part of the glyphs lies left of x 100.
  EXPECT_LT(b.left, 100 - ascent / 2);
}

// Text in a symbol family on Standard Symbols PS (a Type 1 face without the
// symbol character map) is written as the characters of the face's own
// encoding, which librsvg draws: ink in the text's box, from its left end
// to near its right end (librsvg sets the characters in the face fontconfig
// gives it for the family, or in a fallback face, whose widths differ from
// the Type 1 face's). Written as U+F000 plus each byte, the text drew boxes
// of another shape.
TEST_F(TextDocuments, SymbolTextIsDrawnFromItsFace) {
  std::string text;
  const zoltest::ProgramRun run = replay(
      "open width=300 height=160\npage\nfont sym typeface=\"Standard Symbols PS\" size=360\nuse-font sym\n"
      "text-box \"abgd\" font=sym\ntext 40 100 \"abgd\"\nclose\n",
      "symbol", {"--registry", kFontsRegistry}, &text);
  ASSERT_NE(text.find(">&#x03b1;&#x03b2;&#x03b3;&#x03b4;</text>"), std::string::npos) << text;
  const std::vector<int> corners = answer(run.out, "text-box");
  ASSERT_EQ(corners.size(), 8u) << run.out;
  const int left = 40 + corners[0], top = 100 + corners[1], right = 40 + corners[4], bottom = 100 + corners[3];
  // The ink inside the box (two pixels around it).
  const auto in_box = [&](const Picture& p) {
    long n = 0;
    for (int y = top - 2; y <= bottom + 2; ++y)
      for (int x = left - 2; x <= right + 2; ++x) n += p.painted(x, y) ? 1 : 0;
    return n;
  };
  const Picture drawn = picture("symbol");
  const Box b = ink(drawn);
  const long inside = in_box(drawn);
  std::string boxes = text;
  boxes.replace(boxes.find("&#x03b1;&#x03b2;&#x03b3;&#x03b4;"), 32, "&#xf061;&#xf062;&#xf067;&#xf064;");
  zoltest::write_file(path("boxes"), boxes);
  const Picture old = picture("boxes");
  std::printf("symbol text in librsvg: %ld pixels of ink in its box [%d,%d]-[%d,%d] (ink at [%d,%d]-[%d,%d]); "
              "as U+F000 plus each byte: %ld\n",
              inside, left, top, right, bottom, b.left, b.top, b.right, b.bottom, in_box(old));
  EXPECT_GT(inside, 300) << "the glyphs are not drawn";
  EXPECT_GE(b.left, left - 2);
  EXPECT_LE(b.left, left + 6);
  EXPECT_GE(b.top, top - 2);
  EXPECT_LE(b.bottom, bottom + 2);
  EXPECT_GE(b.right, right - 10);
  EXPECT_NE(inside, in_box(old));
}

// ---------------------------------------------------------- validity

// Text of every kind in a document of each document type: valid.
TEST_F(TextDocuments, TextOfEveryKindIsValid) {
  const std::string script =
      "open width=400 height=300\npage\n"
      "text 10 20 \"plain <&> \\\"q\\\" 'a' ]]> \\t\\x01 \\xC3\\xA9 \\xE2\\x82\\xAC \\xF0\\x9F\\x93\\x88 \\xC0\\x80 \\xFF\"\n"
      "font sym typeface=\"Standard Symbols PS\" size=120\nuse-font sym\ntext 10 40 \"abc\\xE9\"\n"
      "font wide typeface=\"DejaVu Sans\" charset=42\nuse-font wide\ntext 10 60 \"A\\x00\\x00\\xD8\\xAC\\x20\"\n"
      "font up typeface=\"DejaVu Sans\" angle=90\nuse-font up\ntext 200 200 \"up\"\n"
      "font turned typeface=\"DejaVu Sans\" rotation=45 angle=30\nuse-font turned\ntext 100 250 \"turned\"\n"
      "close\n";
  for (const char* type : {"document-type-1.0.reg", "document-type-1.1.reg"}) {
    SCOPED_TRACE(type);
    std::string text;
    replay(script, "valid", {"--registry", kFontsRegistry, "--registry", kSource + "/tests/e2e/" + type}, &text);
    EXPECT_NE(text.find("&#x03b1;"), std::string::npos);
    EXPECT_NE(text.find("&#x0041;&#x20ac;"), std::string::npos);
    EXPECT_NE(text.find("rotate=\"-45\""), std::string::npos);
    EXPECT_EQ(validity_report(path("valid")), "");
  }
}

// ---------------------------------------------------------- hostile texts

// The \xHH form of bytes, for a script's quoted text.
std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  char hex[8];
  for (const char ch : bytes) {
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(ch));
    out += hex;
  }
  return out + "\"";
}

// Texts a host may hand over: markup characters, every control byte,
// broken and random byte strings, in every host encoding and every kind of
// font, plain and turned. Every document is well-formed (and so its text
// valid UTF-8) and valid.
TEST_F(TextDocuments, HostileTextsGiveWellFormedDocuments) {
  std::vector<std::string> texts = {
      "\"'<>&", "]]>", "</text><script>alert(1)</script>", "&amp;&#0;&#xD800;", "<![CDATA[x]]>", "\"/><g onload=\"x",
  };
  std::string controls;
  for (int b = 0; b < 0x20; ++b) controls.push_back(static_cast<char>(b));
  controls.push_back('\x7F');
  texts.push_back(controls);
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high.push_back(static_cast<char>(b));
  texts.push_back(high);
  std::mt19937 random(20);
  for (int i = 0; i < 40; ++i) {
    std::string s(1 + random() % 60, '\0');
    for (char& ch : s) ch = static_cast<char>(random() % 256);
    texts.push_back(s);
  }
  std::string calls;
  const char* const fonts[] = {
      "default",
      "plain",
      "turned",
      "sym",
      "wide",
  };
  calls += "font plain typeface=\"DejaVu Sans\" angle=90\n";
  calls += "font turned typeface=\"DejaVu Sans\" rotation=90 angle=90\n";
  calls += "font sym typeface=\"Standard Symbols PS\" rotation=30\n";
  calls += "font wide typeface=\"DejaVu Sans\" charset=42\n";
  int y = 10;
  for (const char* font : fonts) {
    calls += std::string("use-font ") + font + "\n";
    for (const std::string& t : texts) calls += "text 10 " + std::to_string(y += 3) + " " + quoted(t) + "\n";
  }
  const std::string script = "open width=400 height=1000\npage\n" + calls + "close\n";
  int n = 0;
  for (const char* encoding : {"UTF-8", "Latin-1", "Windows-1252"}) {
    for (const char* type : {"document-type-1.1.reg", "compressed"}) {
      SCOPED_TRACE(std::string(encoding) + " " + type);
      std::vector<std::string> args = {"--encoding", encoding, "--registry", kFontsRegistry, "--keep-going"};
      if (std::string(type) == "compressed")
        args.insert(args.end(), {"--registry", kSource + "/examples/compressed.reg"});
      else
        args.insert(args.end(), {"--registry", kSource + "/tests/e2e/" + type});
      const std::string name = "hostile" + std::to_string(n++);
      std::string text;
      // Windows-1252 leaves five bytes undefined: the converter says so,
      // and the text entry answers its status (the text up to such a byte
      // is drawn).
      const bool undefined_bytes = std::string(encoding) == "Windows-1252";
      const zoltest::ProgramRun run = replay(script, name, args, &text, undefined_bytes ? 1 : 0);
      if (!undefined_bytes) {
        EXPECT_EQ(run.err.find("answered"), std::string::npos) << run.err;
      }
      EXPECT_EQ(text.find("<script>alert"), std::string::npos);
      EXPECT_EQ(text.find("onload=\"x"), std::string::npos);
      if (std::string(type) != "compressed") {
        EXPECT_EQ(validity_report(path(name)), "");
      }
    }
  }
}

}  // namespace
}  // namespace e2etest
