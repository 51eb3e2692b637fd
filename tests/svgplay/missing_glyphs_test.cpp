// A text drawn or measured with characters its font's face lacks is warned
// of at its line: the driver counts each as the face's missing glyph,
// while a browser draws it in a face of its own. The warning names the
// face, the characters and a typeface of the registry that has them (one
// of the font's own family first), or says that none has; a text its face
// has whole (Latin, accented, symbols, control characters, a Japanese text
// in a Japanese face) is not warned of, in any of the host's encodings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "face_coverage.h"
#include "host_registry.h"
#include "svg_check.h"
#include "svgplay_support.h"

namespace {

using svgtest::lines_beginning;

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
const std::string kSans = "font s typeface=\"ZOL Sans\" size=140\n";
const std::string kSecondSize = "font t typeface=\"ZOL Sans\" size=300\n";
const std::string kWarning = "svgplay: warning: a.play:";
const std::string kHasThem = "; the registry's typeface '<ttf> WenQuanYi Micro Hei' has them (font NAME "
                             "typeface=\"<ttf> WenQuanYi Micro Hei\")";
const std::string kMonoHasThem = "; the registry's typeface '<ttf> WenQuanYi Micro Hei Mono' has them (font NAME "
                                 "typeface=\"<ttf> WenQuanYi Micro Hei Mono\")";

// A warning expected: its line and call, the face named and how it ends.
struct Warned {
  std::string at;    // "3:1: text-extent"
  std::string face;  // "DejaVu Sans"
  std::string tail;  // the end of the line
};

// A face of the symbol faces' file as a typeface of a plain family: it
// has Greek letters and symbols, and no Latin ones.
const std::string kSymbolsFace =
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Symbols\\ATTRIBUTES]\nType = 0\nFormat = \"Type 1\"\nFamily = 2\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Symbols\\WEIGHTS]\nNormal = 4\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Symbols\\STYLES]\nRegular = 1\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Symbols\\CHARACTER SETS\\Western]\nID = 1\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Symbols\\CODE\\104]\n"
    "File = \"/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1\"\n";

TEST(SvgplayMissingGlyphs, ATextWithCharactersItsFaceLacksIsWarnedOfAtItsLine) {
  const zoltest::TempFolder temp("svgplay-glyphs");
  const std::string& f = temp.path();
  struct Case {
    const char* what;
    std::string calls;  // after "open" and "page"
    std::vector<std::string> args;
    std::string registry;  // "": none
    std::vector<Warned> warned;
  };
  const Case cases[] = {
      {"a Japanese text drawn in ZOL Sans", kSans + "use-font s\ntext 10 50 \"" + kJapanese + "\"\n", {}, "",
       {{"5:1: text", "DejaVu Sans", kHasThem}}},
      {"in the default font: a monospace face of the registry first", "text 10 50 \"a" + kJapanese + "\"\n", {}, "",
       {{"3:1: text", "DejaVu Sans Mono", kMonoHasThem}}},
      {"measured in ZOL Serif bold, boxed in ZOL Monospace",
       "font b typeface=\"ZOL Serif\" size=200 weight=bold\nfont m typeface=\"ZOL Monospace\" size=90\n"
       "text-extent \"" + kJapanese + "\" font=b\ntext-box \"" + kJapanese + "\" font=m\n",
       {}, "",
       {{"5:1: text-extent", "DejaVu Serif", kHasThem}, {"6:1: text-box", "DejaVu Sans Mono", kMonoHasThem}}},
      {"with embedded fonts", kSans + "use-font s\ntext 10 50 \"" + kJapanese + "\"\n", {},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nFont Embedding = \"ALWAYS\"\n",
       {{"5:1: text", "DejaVu Sans", kHasThem}}},
      {"after its font is released: the default font's face", kSans + "use-font s\nrelease-font s\ntext 10 50 \"" +
       kJapanese + "\"\n", {}, "", {{"6:1: text", "DejaVu Sans Mono", kMonoHasThem}}},
      // The driver opens a face once for its fonts of every size: a font of
      // a second size reads no file, and has the first one's face.
      {"in a second size of a face", kSans + kSecondSize + "use-font t\ntext 10 50 \"" + kJapanese + "\"\n", {}, "",
       {{"6:1: text", "DejaVu Sans", kHasThem}}},
      {"in a second size with embedded fonts", kSans + kSecondSize + "text-extent \"" + kJapanese + "\" font=t\n", {},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nFont Embedding = \"ALWAYS\"\n",
       {{"5:1: text-extent", "DejaVu Sans", kHasThem}}},
      {"a character the second size's face has and the default's lacks",
       kSans + kSecondSize + "use-font t\ntext 10 50 \"\xC7\x84\"\n", {}, "", {}},

      {"characters no face of the registry has", kSans + "text-extent \"\xE0\xBC\x80 \xE1\x88\x80\" font=s\n", {}, "",
       {{"4:1: text-extent", "DejaVu Sans",
         "; no typeface of the registry has them all (add a face that does: docs/registry.md, \"Adding a TrueType "
         "face\")"}}},
      {"a character past U+FFFF", kSans + "text-extent \"ok \xF0\x9F\x98\x80\" font=s\n", {}, "",
       {{"4:1: text-extent", "DejaVu Sans",
         "; no face serves a character past U+FFFF, as the driver measures text in 16-bit codes"}}},
      {"Latin, accented and symbol texts in their faces",
       kSans + "font w typeface=\"<ttf> WenQuanYi Micro Hei Mono\"\nuse-font s\n"
               "text 10 50 \"Quick fox: na\xC3\xAFve caf\xC3\xA9, Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5 \xC2\xB1 "
               "\xC2\xBD \xE2\x80\x94 \xE2\x86\x92\"\n"
               "text 10 80 \"line\\nfeed\\ttab\"\ntext-extent \"Quick fox\" font=w\n",
       {}, "", {}},
      {"a Japanese text in a Japanese face",
       "font j typeface=\"<ttf> WenQuanYi Micro Hei\"\nuse-font j\ntext 10 50 \"" + kJapanese + "\"\n", {}, "", {}},
      {"Latin-1 text", kSans + "use-font s\ntext 10 50 \"Caf\xE9 \xBD \xD7\"\n", {"--encoding", "Latin-1"}, "", {}},
      {"Windows-1252 text", kSans + "use-font s\ntext 10 50 \"\x80 5 \x93quoted\x94 \x97\"\n",
       {"--encoding", "Windows-1252"}, "", {}},
      {"Windows-1252 text in a face without Latin letters",
       "font y typeface=\"<at1> Symbols\"\ntext-extent \"\x80 Caf\xE9 \xB1\" font=y\n", {"--encoding", "Windows-1252"},
       kSymbolsFace,
       {{"4:1: text-extent", "Standard Symbols PS",
         "has no glyph for 4 characters of the text (\"Caf\xC3\xA9\"): the extent counts each as the face's missing "
         "glyph, but a browser draws them in a face of its own, wider or narrower (docs/clients.md); the registry's "
         "typeface '<ttf> DejaVu Sans' has them (font NAME typeface=\"<ttf> DejaVu Sans\")"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(f + "/a.svg");
    zoltest::write_file(f + "/a.play", "open width=400 height=100\npage\n" + c.calls + "rect 0 0 5 5\nclose\n");
    std::vector<std::string> args = {"a.play"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    svgtest::add_registry(args, f, c.registry);
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, f);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
    const std::vector<std::string> warnings = lines_beginning(run.err, "svgplay: warning: ");
    ASSERT_EQ(warnings.size(), c.warned.size()) << run.err;
    for (size_t i = 0; i < warnings.size(); ++i) {
      const std::string& line = warnings[i];
      const std::string head = kWarning + c.warned[i].at + ": the face " + c.warned[i].face + " has no glyph for ";
      EXPECT_EQ(line.rfind(head, 0), 0u) << line;
      EXPECT_TRUE(line.size() >= c.warned[i].tail.size() &&
                  line.compare(line.size() - c.warned[i].tail.size(), std::string::npos, c.warned[i].tail) == 0)
          << line;
    }
  }
}

// What svgplay knows of each font's face, told as the player tells it: a
// font of a second size reads no file and has the face of the font of the
// same family name (an embedded font's number aside), family, style and
// weight; a font's last release forgets it, as the driver may give its
// address to the next font.
TEST(SvgplayFaceCoverage, AFontOfAFaceOpenAlreadyHasItAndItsLastReleaseForgetsIt) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  const std::vector<uint32_t> dz = {0x1C4};  // Ǆ: DejaVu Sans has it, DejaVu Sans Mono not
  const zolhost::Registry registry;
  svgplay::FaceCoverage faces;
  int a = 0, b = 0, c = 0;
  faces.note_font(nullptr, dejavu + "DejaVuSansMono.ttf", "DejaVu Sans Mono", 3, 1, 4, false);
  faces.note_font(&a, dejavu + "DejaVuSans.ttf", "DejaVu Sans Font1", 2, 1, 4, false);
  faces.font_made(&a);
  ASSERT_TRUE(faces.knows_faces());
  struct Case {
    const char* what;
    std::string family_name;
    int32_t style;
    std::string face;  // the face the font is judged in
  };
  const Case cases[] = {{"a second size", "DejaVu Sans", 1, ""},
                        {"a second size, embedded", "DejaVu Sans Font2", 1, ""},
                        {"another style: not that face", "DejaVu Sans", 2, "DejaVu Sans Mono"},
                        {"another family name: not that face", "DejaVu Serif", 1, "DejaVu Sans Mono"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    faces.note_shared_font(&b, k.family_name, 2, k.style, 4, false);
    EXPECT_TRUE(faces.noted(&b));
    EXPECT_EQ(faces.lacking(&b, dz, registry, "").face, k.face);
  }
  // Two uses and two releases: noted until the last.
  faces.font_made(&c);
  faces.note_font(&c, dejavu + "DejaVuSansMono.ttf", "DejaVu Sans Mono", 3, 1, 4, false);
  faces.font_made(&c);
  faces.font_released(&c);
  EXPECT_TRUE(faces.noted(&c));
  faces.font_released(&c);
  EXPECT_FALSE(faces.noted(&c));
  faces.font_released(&c);  // a release of a font not noted changes nothing
  EXPECT_TRUE(faces.noted(&a));
}

// The whole line: the characters (each once, as the text has them), what
// the extent and a browser make of them, and the face to take.
TEST(SvgplayMissingGlyphs, TheWarningNamesTheCharactersAndTheFaceThatHasThem) {
  const zoltest::TempFolder temp("svgplay-glyphs-line");
  const std::string& f = temp.path();
  zoltest::write_file(f + "/a.play", "open\npage\n" + kSans + "text-extent \"Tokyo " + kJapanese + " " +
                                         kJapanese + "\" font=s\nclose\n");
  const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play"}, f);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines_beginning(run.err, "svgplay: warning: "),
            std::vector<std::string>{
                kWarning + "4:1: text-extent: the face DejaVu Sans has no glyph for 3 characters of the text (\"" +
                kJapanese +
                "\"): the extent counts each as the face's missing glyph, but a browser draws them in a face of its "
                "own, wider or narrower (docs/clients.md)" + kHasThem})
      << run.err;
}

// Past the first five texts, the rest are counted in one line at the end.
TEST(SvgplayMissingGlyphs, TextsPastTheFirstFiveAreCounted) {
  const zoltest::TempFolder temp("svgplay-glyphs-count");
  const std::string& f = temp.path();
  std::string script = "open width=400 height=400\npage\n" + kSans + "use-font s\n";
  for (int k = 0; k < 8; ++k) script += "text 10 " + std::to_string(20 + 40 * k) + " \"" + kJapanese + "\"\n";
  zoltest::write_file(f + "/a.play", script + "close\n");
  const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play"}, f);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
  const std::vector<std::string> warnings = lines_beginning(run.err, "svgplay: warning: ");
  ASSERT_EQ(warnings.size(), 6u) << run.err;
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(warnings[k].rfind(kWarning + std::to_string(5 + k) + ":1: text: the face DejaVu Sans", 0), 0u)
        << warnings[k];
  EXPECT_EQ(warnings[5],
            "svgplay: warning: ... and 3 more texts with characters their font's face lacks (the last on line 12)");
}

}  // namespace
