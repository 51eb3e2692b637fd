// Embedded SVG fonts as viewers draw them: Batik's rasterizer, which draws
// SVG fonts, draws a label with the embedded glyphs where the installed
// face puts it, for every Glyph Outline Factor and for a TrueType and a
// Type 1 face; rsvg-convert, which draws no SVG fonts, draws the installed
// face the style names after the SVG font; and the documents are valid
// against their document type, plain and compressed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "svg_check.h"
#include "svgplay_support.h"

namespace e2etest {
namespace {

const std::string kSource = ZOL_SOURCE_DIR;
const std::string kEmbedding = kSource + "/examples/embedded-fonts.reg";
const std::string kLabel = "|Hamburgefonstiv 0123|";

// Replaces every `from` in `text` by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class SvgFontDocuments : public ::testing::Test {
 protected:
  SvgFontDocuments() : folder_(temp_.path()) {}

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Replays a label in a typeface with the embedding registry and these
  // further registry texts into `name`.svg; the document's text (inflated
  // when compressed), checked sound.
  std::string label(const std::string& typeface, const std::string& name, const std::vector<std::string>& registries,
                    const std::string& text = kLabel) {
    zoltest::write_file(path(name + ".play"), "open\npage\nfont f typeface=\"" + typeface +
                                                  "\" size=240\nuse-font f\ntext 20 60 \"" + text + "\"\nclose\n");
    std::vector<std::string> args = {path(name + ".play"), "-o", path(name + ".out"), "--registry", kEmbedding};
    int n = 0;
    for (const std::string& r : registries) {
      const std::string file = path(name + ".reg" + std::to_string(n++));
      zoltest::write_file(file, r);
      args.insert(args.end(), {"--registry", file});
    }
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder_);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string error;
    const std::string document = unpack(zoltest::read_file(path(name + ".out")), &error);
    EXPECT_EQ(error, "");
    EXPECT_SVG_SOUND(document);
    zoltest::write_file(path(name + ".svg"), document);
    return document;
  }

  Picture picture(const std::string& name) {
    std::string error;
    Picture p = read_picture(path(name + ".png"), &error);
    EXPECT_EQ(error, "") << name;
    return p;
  }

  zoltest::TempFolder temp_{"svgfonts"};
  std::string folder_;
};

const std::string kFactor = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nGlyph Outline Factor = ";
const std::string kNoEmbedding = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nFont Embedding = \"NEVER\"\n";

// Batik draws the label with the embedded glyphs (it draws the same with
// the installed face's name taken out of the style) and puts its ink
// within 2 pixels of where the installed face alone puts it, its advance
// (the ink width between the two bars) within 2 %: for Glyph Outline
// Factors of 72, 96 and 300, in DejaVu Sans (TrueType) and Nimbus Sans
// (Type 1).
TEST_F(SvgFontDocuments, BatikDrawsTheEmbeddedGlyphsWhereTheFaceDraws) {
  const std::vector<std::string> faces = {"DejaVu Sans", "Nimbus Sans"};
  const int factors[] = {72, 96, 300};
  std::vector<std::string> files;
  for (size_t f = 0; f < faces.size(); ++f) {
    const std::string real = "real" + std::to_string(f);
    EXPECT_EQ(label(faces[f], real, {kNoEmbedding}).find("<font"), std::string::npos);
    files.push_back(path(real + ".svg"));
    for (const int factor : factors) {
      const std::string name = "embedded" + std::to_string(f) + "_" + std::to_string(factor);
      const std::string document = label(faces[f], name, {kFactor + std::to_string(factor) + "\n"});
      const std::string family = "', '" + faces[f] + "'";
      ASSERT_NE(document.find(family), std::string::npos) << "the style names the SVG font, then the face";
      zoltest::write_file(path("only" + name + ".svg"), replaced(document, family, "', 'No Such Face'"));
      files.push_back(path(name + ".svg"));
      files.push_back(path("only" + name + ".svg"));
    }
  }
  // The page's own size (Letter at 96 dots per inch): a pixel is a unit of
  // the document.
  ASSERT_EQ(render_with_batik(files, folder_, 816, 1056), "");
  for (size_t f = 0; f < faces.size(); ++f) {
    SCOPED_TRACE(faces[f]);
    const Box real = ink(picture("real" + std::to_string(f)));
    ASSERT_GT(real.pixels, 500) << "the label is not drawn";
    for (const int factor : factors) {
      SCOPED_TRACE(factor);
      const std::string name = "embedded" + std::to_string(f) + "_" + std::to_string(factor);
      const Picture embedded = picture(name);
      EXPECT_EQ(embedded.rgba, picture("only" + name).rgba) << "Batik drew the installed face, not the SVG font";
      const Box b = ink(embedded);
      EXPECT_NEAR(b.left, real.left, 2);
      EXPECT_NEAR(b.right, real.right, 2);
      EXPECT_NEAR(b.top, real.top, 2);
      EXPECT_NEAR(b.bottom, real.bottom, 2);
      const double advance = b.right - b.left, real_advance = real.right - real.left;
      EXPECT_LE(std::fabs(advance - real_advance), 0.02 * real_advance) << advance << " against " << real_advance;
    }
  }
}

// rsvg-convert draws no SVG fonts: the label of a document with embedded
// fonts is drawn in the installed face that the style names after the SVG
// font, exactly as without embedding, and not in the fallback font a
// family without an installed face gets.
TEST_F(SvgFontDocuments, RsvgDrawsTheInstalledFace) {
  for (const std::string face : {"DejaVu Sans", "Nimbus Sans"}) {
    SCOPED_TRACE(face);
    const std::string document = label(face, "embedded", {kFactor + "96\n"});
    label(face, "real", {kNoEmbedding});
    zoltest::write_file(path("unknown.svg"), replaced(document, face, "No Such Face"));
    std::string error;
    const Picture embedded = render(path("embedded.svg"), path("embedded.png"), &error);
    ASSERT_EQ(error, "");
    const Picture real = render(path("real.svg"), path("real.png"), &error);
    ASSERT_EQ(error, "");
    EXPECT_GT(ink(real).pixels, 500);
    EXPECT_EQ(embedded.rgba, real.rgba);
    if (face == "Nimbus Sans") {
      // The fallback font draws the label wider: the family did the work.
      const Picture unknown = render(path("unknown.svg"), path("unknown.png"), &error);
      ASSERT_EQ(error, "");
      const Box a = ink(real), b = ink(unknown);
      EXPECT_GT(std::abs((b.right - b.left) - (a.right - a.left)), (a.right - a.left) / 20);
    }
  }
}

// Documents with embedded fonts in both faces, with characters that need
// escaping, in the symbol face too, are valid against SVG 1.0 and SVG 1.1,
// plain and compressed.
TEST_F(SvgFontDocuments, ValidAgainstTheirDocumentType) {
  const std::string symbols = kSource + "/tests/e2e/text-fonts.reg";
  int n = 0;
  for (const char* type : {"document-type-1.0.reg", "document-type-1.1.reg"}) {
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(type) + (compressed ? " compressed" : ""));
      const std::string name = "valid" + std::to_string(n++);
      zoltest::write_file(path(name + ".play"),
                          "open\npage\nfont a typeface=\"DejaVu Sans\" size=240\nfont b typeface=\"Nimbus Sans\" "
                          "size=200 weight=bold\nfont c typeface=\"Standard Symbols PS\" size=200\n"
                          "use-font a\ntext 20 60 \"<&> \\\"quoted\\\" 'x' caf\\xC3\\xA9 \\xE2\\x82\\xAC\"\n"
                          "use-font b\ntext 20 120 \"Bold <&>\"\nuse-font c\ntext 20 180 \"abg\"\nclose\n");
      std::vector<std::string> args = {path(name + ".play"), "-o",         path(name + ".out"),
                                       "--registry",         kEmbedding,   "--registry",
                                       symbols,              "--registry", kSource + "/tests/e2e/" + type};
      if (compressed) args.insert(args.end(), {"--registry", kSource + "/examples/compressed.reg"});
      const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder_);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string bytes = zoltest::read_file(path(name + ".out"));
      EXPECT_EQ(packing_of(bytes) == Packing::kGzip, compressed);
      std::string error;
      const std::string document = unpack(bytes, &error);
      ASSERT_EQ(error, "");
      EXPECT_SVG_SOUND(document);
      EXPECT_EQ(document.find(".00"), std::string::npos);
      size_t fonts = 0;
      for (size_t at = document.find("<font id="); at != std::string::npos; at = document.find("<font id=", at + 1))
        ++fonts;
      EXPECT_EQ(fonts, 3u);
      zoltest::write_file(path(name + ".svg"), document);
      EXPECT_EQ(validity_report(path(name + ".svg")), "");
    }
  }
}

}  // namespace
}  // namespace e2etest
