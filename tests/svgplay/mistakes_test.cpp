// The mistakes a new user makes, each met by a useful answer: a registry
// value of the wrong kind, word or range is warned of or refused with its
// key, value and range (never silent); text in another encoding, a
// byte-order mark and typographic quotes are named; an output name of
// another format is warned of; hot spots that match no page are counted;
// an error the driver reports does not end in success.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "svg_check.h"
#include "svgplay_support.h"

namespace {

const std::string kAdvanced = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n";
const std::string kSettings = "[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\n";
const std::string kProtocol = "[CORE\\PRINTING\\PROTOCOLS\\None]\n";
// The smallest script that goes through open, page, drawing, text and close. Tests whose subject
// is the registry, the options or the output name replay it, so what svgplay says comes from those
// and not from the script. Its text call also gives the font-embedding test glyphs to embed.
constexpr char kDrawing[] =
    "open width=100 height=100\npage name=Intro\nline 0 0 50 50\ntext 10 50 \"Hello\"\nend-page\nclose\n";

using svgtest::lines_beginning;

// Runs svgplay in `folder` on the script `a.play` (its text `script`),
// with `args` and, when `registry` is not empty, `--registry r.reg` of that
// text; an `a.svg` of an earlier run is gone first.
zoltest::ProgramRun replay(const std::string& folder, const std::string& script, std::vector<std::string> args,
                           const std::string& registry = "") {
  // A document left by the previous row of a table would let a refused run look as if it had
  // written one, and a failed run look sound. Just `a.svg` is removed here: the deflate-level and
  // output-name tests write under other names and remove those files themselves.
  std::filesystem::remove(folder + "/a.svg");
  zoltest::write_file(folder + "/a.play", script);
  // `args` is a copy, so the caller's table row stays as it is. The script goes in first, without
  // its folder, and the options follow it; expected messages therefore begin with the bare
  // `a.play:LINE:COLUMN:`, while messages about the output carry the folder's path.
  args.insert(args.begin(), "a.play");
  svgtest::add_registry(args, folder, registry);
  return svgtest::run_svgplay(args, folder);
}

// One row of the registry table. `says` is held without its prefix: the loop puts `svgplay: `
// before a refusal and `svgplay: warning: ` before a warning. An empty `says` is tested first, so
// a row with `refused` set must also have a text, or it would be checked as a sound value.
struct ValueCase {
  const char* what;
  std::string registry;
  std::string says;  // the one line svgplay says of it ("": none at all)
  bool refused;      // a refusal: exit 2, nothing replayed, no document
};

// Every wrong value is a warning (the run goes on and its document is
// sound) or a refusal before the replay, with the key, the value and what
// the driver takes; a sound value of each kind says nothing.
TEST(SvgplayMistakes, AWrongRegistryValueIsWarnedOfOrRefusedWithItsKeyAndRange) {
  const zoltest::TempFolder temp("svgplay-wrong-values");
  const std::string& f = temp.path();
  // These three are the keys as messages print them, with a blank after the bracket where the
  // registry file has a line break. `key + "Tooltips = 2 is outside..."` thus gives the message's
  // own wording, while `kAdvanced` builds the file that provokes it.
  const std::string key = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED] ";
  const std::string settings = "[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS] ";
  const std::string protocol = "[CORE\\PRINTING\\PROTOCOLS\\None] ";
  // Several numbers here would pass for sound ones if they were cut to their field's width:
  // 4294967308 is 2^32 + 12 and would become 12, 65537 is 2^16 + 1 and would become 1, 4294967298
  // is 2^32 + 2 and would become 2, and 300 in one byte would become 44. The range must therefore
  // be checked on the whole value. The text of 300 letters is quoted by its first 60 and `...`,
  // with its true length told beside the limit of 256.
  const ValueCase cases[] = {
      // Words the driver does not know.
      {"an unknown switch word", kAdvanced + "Compression Enabled = \"YES\"\n",
       key + "Compression Enabled = \"YES\" is no word the driver reads there (NEVER, OPTION, ALWAYS, or a leading "
             "part of one): it reads it as OPTION (host option 4481)",
       false},
      {"a misspelt word", kAdvanced + "Control Buttons = \"ALLWAYS\"\n",
       key + "Control Buttons = \"ALLWAYS\" is no word the driver reads there (NEVER, OPTION, ALWAYS, or a leading "
             "part of one): it reads it as NEVER",
       false},
      {"a word compared with case", kAdvanced + "Page Layout = \"overlayed\"\n",
       key + "Page Layout = \"overlayed\" is no word the driver reads there (CONTINUOUS, OVERLAYED, or a leading part "
             "of one; case counts): it reads it as CONTINUOUS",
       false},
      {"a unit of no name", kSettings + "Margin Units = \"millimetres\"\n",
       settings + "Margin Units = \"millimetres\" is no word the driver reads there (cm, pt, mm, px, in, inch, inches, "
                  "or a leading part of one): it reads it as inches",
       false},
      // Values of another kind than the driver reads.
      {"an integer where a word is read", kAdvanced + "Control Buttons = 1\n",
       key + "Control Buttons = 1 is an integer, but the driver reads a word there (NEVER, OPTION, ALWAYS, in double "
             "quotes): it takes the value for unset (NEVER)",
       false},
      {"a text where an integer is read", kAdvanced + "Tooltips = \"1\"\n",
       key + "Tooltips = \"1\" is a text, but the driver reads an integer there (write Tooltips = 1, without quotes): "
             "it takes the value for unset (0, off)",
       false},
      {"a real where an integer is read", kAdvanced + "Tooltip font-size = 12.5\n",
       key + "Tooltip font-size = 12.5 is a real, but the driver reads an integer there: it takes the value for unset "
             "(12)",
       false},
      {"a text where a number is read", kSettings + "Font Size = \"12\"\n",
       settings + "Font Size = \"12\" is a text, but the driver reads a number there (write Font Size = 12, without "
                  "quotes): it takes the value for unset (12)",
       false},
      // Numbers outside what the driver takes as they are.
      {"a flag of 2", kAdvanced + "Tooltips = 2\n",
       key + "Tooltips = 2 is outside the 0 to 1 the driver takes there: it reads it as off (only 1 is on)",
       false},
      {"an opacity above 1", kAdvanced + "Tooltip opacity = 1.5\n",
       key + "Tooltip opacity = 1.5 is outside the 0 to 1 the driver takes there: it holds it to 0 or 1", false},
      {"a resolution the font engine cannot take", kAdvanced + "Glyph Outline Factor = 2147483647\n",
       key + "Glyph Outline Factor = 2147483647 is outside the 1 to 131070 the driver takes there: below 1 it takes "
             "96; above, the font engine cannot size the embedded glyphs",
       false},
      {"a text longer than the driver reads", kAdvanced + "Tooltip font-family = \"" + std::string(300, 'F') + "\"\n",
       key + "Tooltip font-family = \"" + std::string(60, 'F') + "...\" has 300 bytes: the driver reads at most 256 "
             "there, and takes a longer text for unset (ZOL Monospace Bold)",
       false},
      // Names the driver never reads, and a key written with "/".
      {"a misspelt protocol value", kProtocol + "Paddding = 32\n",
       "the driver never reads the value 'Paddding' of [CORE\\PRINTING\\PROTOCOLS\\None] (the nearest name it reads "
       "there: 'Padding')",
       false},
      {"a key written with slashes", "[CORE/PRINTING/PRINTERS/SVG/ADVANCED]\nTooltips = 1\n",
       "the key [CORE/PRINTING/PRINTERS/SVG/ADVANCED] is written with \"/\": the driver reads no such key (a key path "
       "is written with \"\\\": [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED])",
       false},
      {"a printer key one letter off", "[CORE\\PRINTING\\PRINTER\\SVG\\ADVANCED]\nTooltips = 1\n",
       "the driver never reads the key [CORE\\PRINTING\\PRINTER] (the nearest key it reads there: 'PRINTERS'), so "
       "nothing under it takes effect",
       false},
      {"settings under a key of their own", "[SVG]\nTooltips = 1\n",
       "the driver never reads the key [SVG]: its keys are under [CORE\\PRINTING] and [QDR\\FONTS], and the printer's "
       "settings under [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED], so nothing under [SVG] takes effect",
       false},
      {"a top key one letter off", "[CORR\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nTooltips = 1\n",
       "the driver never reads the key [CORR] (the nearest key it reads there: 'CORE'): its keys are under "
       "[CORE\\PRINTING] and [QDR\\FONTS], and the printer's settings under [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED], "
       "so nothing under [CORR] takes effect",
       false},
      // Settings that take no effect alone.
      {"compression without a method", kAdvanced + "Compression Enabled = \"ALWAYS\"\n",
       key + "Compression Enabled = \"ALWAYS\" takes no effect alone: without a Compression Method the driver writes "
             "the document plain (add Compression Method = \"DEFLATE\", as examples/compressed.reg does)",
       false},
      {"a method without compression", kAdvanced + "Compression Method = \"DEFLATE\"\n",
       key + "Compression Method = \"DEFLATE\" takes no effect alone: the driver compresses only when Compression "
             "Enabled asks (add Compression Enabled = \"ALWAYS\", as examples/compressed.reg does)",
       false},
      {"a header without compression", kAdvanced + "Compression Header = \"ZLIB\"\n",
       key + "Compression Header = \"ZLIB\" takes no effect alone: the header is written only on a compressed document "
             "(add Compression Enabled = \"ALWAYS\" and Compression Method = \"DEFLATE\", as examples/compressed.reg "
             "does)",
       false},
      // Values a field cannot hold, or that would be written into the
      // document as they stand: refused.
      {"a negative font size", kSettings + "Font Size = -12\n",
       settings + "Font Size = -12: the driver writes the font size into the document as it stands (it takes 0.1 and "
                  "above)",
       true},
      {"a one-byte value above 255", kProtocol + "Padding = 300\n",
       protocol + "Padding = 300: the driver reads one byte there, which cannot hold it (0 to 255, or a text of one "
                  "character)",
       true},
      {"a padding byte that is not white space", kProtocol + "Padding = \",\"\n",
       protocol + "Padding = \",\": the driver pads the document's records with it, and the document would not be "
                  "well-formed XML (it takes a blank, a tab, CR or LF: 32, 9, 13 or 10)",
       true},
      {"a one-byte value of two characters", kProtocol + "Character Start = \"ab\"\n",
       protocol + "Character Start = \"ab\": the driver reads one byte there, which cannot hold 2 (0 to 255, or a "
                  "text of one character)",
       true},
      {"a 32-bit value beyond 32 bits", kAdvanced + "Tooltip font-size = 4294967308\n",
       key + "Tooltip font-size = 4294967308: the driver keeps a 32-bit integer there, which cannot hold it "
             "(-2147483648 to 2147483647)",
       true},
      {"a flag beyond 16 bits", kAdvanced + "DTD = 65537\n",
       key + "DTD = 65537: the driver keeps a 16-bit integer there, which cannot hold it (-32768 to 32767)", true},
      // The messages level, under the printer's key and under CORE\PRINTING.
      {"a messages level above 2", kAdvanced + "Messages = 5\n",
       key + "Messages = 5 is outside the 0 to 2 the driver takes there: it holds it to 0 or 2", false},
      {"a messages level above 2 for every printer", "[CORE\\PRINTING]\nMessages = 5\n",
       "[CORE\\PRINTING] Messages = 5 is outside the 0 to 2 the driver takes there: it holds it to 0 or 2", false},
      {"a messages level of another kind", "[CORE\\PRINTING]\nMessages = \"2\"\n",
       "[CORE\\PRINTING] Messages = \"2\" is a text, but the driver reads an integer there (write Messages = 2, without "
       "quotes): it takes the value for unset (1)",
       false},
      {"a messages level beyond 32 bits", "[CORE\\PRINTING]\nMessages = 4294967298\n",
       "[CORE\\PRINTING] Messages = 4294967298: the driver keeps a 32-bit integer there, which cannot hold it "
       "(-2147483648 to 2147483647)",
       true},
      // Sound values of every kind say nothing.
      {"sound values", kAdvanced + "Tooltips = 1\nPage Layout = \"OVER\"\nCompression Enabled = \"never\"\n" +
                           "Tooltip opacity = 1\nVersion = \"SVG Tiny\"\n" + kSettings +
                           "Font Size = 10.5\nMargin Units = \"MM\"\nMargin Top = 2\n" + kProtocol +
                           "Padding = 32\nCharacter Start = \" \"\n[CORE\\PRINTING]\nMessages = 2\n",
       "", false},
  };
  for (const ValueCase& c : cases) {
    // The rows share the same assertions, so a failure's line number does not tell which row
    // failed. The trace adds the row's `what` to each failure until the end of this pass of the
    // loop.
    SCOPED_TRACE(c.what);
    // `--trace` has svgplay log the calls it replays on standard error, each with ` -> ` before
    // its answer. The refusal branch below looks for that mark to prove that no call was made.
    const zoltest::ProgramRun run = replay(f, kDrawing, {"--trace"}, c.registry);
    // Everything svgplay itself says about the run begins with this prefix, warnings and refusals
    // alike. Lines that come from elsewhere, such as the trace, are left out, so a refusal can be
    // compared as a complete list.
    const std::vector<std::string> said = lines_beginning(run.err, "svgplay: ");
    if (c.says.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      // Just warnings are ruled out here, not other lines, since a sound value may still leave
      // ordinary notes in the output. This row mixes accepted spellings: `OVER` is a leading part
      // of OVERLAYED, and `never` and `MM` are in another case than the driver's words.
      EXPECT_TRUE(lines_beginning(run.err, "svgplay: warning: ").empty()) << run.err;
    } else if (c.refused) {
      EXPECT_EQ(run.status, 2) << run.err;
      // Comparing whole vectors checks the count as well as the text: a refusal is one line, with
      // no warning before it and no second error after it.
      EXPECT_EQ(said, std::vector<std::string>{"svgplay: " + c.says}) << run.err;
      EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
      EXPECT_FALSE(std::filesystem::exists(f + "/a.svg"));
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      // Looked up as one line among others, unlike the refusal above, so a row does not fail
      // because the run has something more to say about the same settings.
      EXPECT_TRUE(svgtest::holds_line(run.err, "svgplay: warning: " + c.says)) << run.err;
    }
    // A warned value is replaced, limited or ignored by the driver, and the document must still be
    // sound, so the warning rows and the sound row are both read back. A refused row has no
    // document to read.
    if (!c.refused) {
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
    }
  }
}

// A header word in another case is said only where the driver reads it
// as another: "gzip" is GZIP as meant, "zlib" is GZIP too.
TEST(SvgplayMistakes, AHeaderWordOfAnotherCaseIsSaidWhereTheDriverReadsAnother) {
  const zoltest::TempFolder temp("svgplay-header-case");
  const std::string& f = temp.path();
  // Compression is switched on and given its method, because a header word alone takes no effect
  // and would bring a warning of its own. The rows then differ in the header word alone.
  const std::string compressed = kAdvanced + "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n";
  // An unknown word is read as GZIP, the driver's fallback. `gzip` and `Gzip` therefore end up as
  // what their writer meant and need no warning, while `zlib` ends up as another format than the
  // one written down, and that is the case to report.
  const struct {
    const char* header;
    std::string says;  // "": no warning
  } cases[] = {
      {"gzip", ""},
      {"Gzip", ""},
      {"zlib", "svgplay: warning: [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED] Compression Header = \"zlib\" is no word "
               "the driver reads there (GZIP, ZLIB, or a leading part of one; case counts): it reads it as GZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // The output is named `.svgz` because that ending agrees with a GZIP stream. Under the default
    // `a.svg` a compressed document would also draw a warning about its name, and the exact
    // comparisons below would fail.
    const zoltest::ProgramRun run =
        replay(f, kDrawing, {"-o", "a.svgz"}, compressed + "Compression Header = \"" + c.header + "\"\n");
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.says.empty())
      EXPECT_TRUE(lines_beginning(run.err, "svgplay: warning: ").empty()) << run.err;
    else
      EXPECT_EQ(lines_beginning(run.err, "svgplay: warning: "), std::vector<std::string>{c.says}) << run.err;
    // Written as GZIP either way.
    EXPECT_EQ(zoltest::read_file(f + "/a.svgz").substr(0, 2), "\x1F\x8B");
  }
}

// Mistakes the driver takes without a word are refused at their line
// before the replay, or warned of at their line with the call and the
// value; the driver's own answers that say too little gain the cause and
// the way on.
TEST(SvgplayMistakes, ASilentMistakeIsRefusedOrWarnedOfAtItsLine) {
  const zoltest::TempFolder temp("svgplay-silent-mistakes");
  const std::string& f = temp.path();
  // Here `says` is the complete line with its prefix, unlike in the registry table, because these
  // messages come in two forms: `a.play:LINE:COLUMN:` for a place in the script, and `svgplay:`
  // for the registry or for the script's encoding.
  struct Case {
    const char* what;
    std::string script;
    std::string registry;
    // The exit status tells how far the run came: 2 is a refusal before any call is replayed, 1 is
    // a replay that the driver's answer broke off, and 0 is a run that reached its end, with or
    // without a warning.
    int status;
    // Columns count from 1 and point at the offending value or byte, not at the start of its
    // argument where the two differ. In `open width=-100` the five characters of `open ` and the
    // six of `width=` come first, so -100 is at 12. In the German text the quote is at 12, G at
    // 13, r at 14, and the byte 0xF6 at 15.
    std::string says;  // a whole line of standard error
  };
  // Builds 40 red pixels parted by commas, the first without a comma before it. With `width=40`
  // that makes an image of 40 x 1, so `source-x=39` is its last column and must pass in silence,
  // while `source-x=100` lies outside and is warned of.
  std::string row;
  for (int k = 0; k < 40; ++k) row += k == 0 ? "FF0000" : ",FF0000";
  const std::string image = "open width=100 height=100\npage\nimage g width=40 pixels=" + row + "\n";
  // The button bar takes 21 rows of the document's height. With it, a page may be 2147483647 - 21
  // = 2147483626 high; the rows below test that height, the 32-bit maximum with the buttons, and
  // the same maximum without them, where it is accepted.
  const std::string buttons = kAdvanced + "Control Buttons = \"ALWAYS\"\n";
  // Hot spots are dropped while Tooltips is off, and that has a warning of its own. The hot-spot
  // rows switch the option on so that a warning can only be about the shape of the area.
  const std::string tooltips = kAdvanced + "Tooltips = 1\n";
  const std::string area = "open width=100 height=100\npage name=P\nline 0 0 5 5\n";
  // The common end of the messages about an area no pointer can reach. The rows set such areas
  // (one point, one point repeated, points on one line, a rectangle without height) against the
  // thinnest that count: a rectangle one unit high, a triangle one unit tall, and a polygon that
  // crosses itself.
  const std::string area_way = " (an area is two corners, points=X1,Y1,X2,Y2, or three points or more of a polygon "
                               "that are not on one line)";
  // Some limits are met by sums. 10000 x 10000 is under 32767 a side, but its 100000000 pixels
  // exceed 67108864. The 1100 letters of the long href count 1107 with `href=` and two quotes,
  // over 1024. Where a byte escape is followed by a letter that is also a hex digit, as in `"\xDF"
  // "e"`, the literal is split, since C++ would otherwise take that letter into the escape.
  const Case cases[] = {
      {"a colour handle never loaded", "open width=100 height=100\npage\ncolor 999\nline 0 0 5 5\nclose\n", "", 0,
       "a.play:3:1: warning: color 999: the colour list holds no handle 999, so the drawing colour stays as it was "
       "(define-color gives a colour its handle; give the colour's name)"},
      {"a background handle never loaded", "open width=100 height=100\npage\nbackground 77\nline 0 0 5 5\nclose\n",
       "", 0,
       "a.play:3:1: warning: background 77: the colour list holds no handle 77, so the background stays as it was "
       "(define-color gives a colour its handle; give the colour's name)"},
      {"a page before the open", "page name=Intro description=\"About\"\nopen\nline 0 0 5 5\nclose\n", "", 2,
       "a.play:1:1: 'page' before the document is open: no page begins, and its name and description would go "
       "nowhere (put 'open' before it)"},
      {"an image part past the image", image + "begin-image g\ndraw-image g 1 1 10 10 source-x=100\nclose\n", "", 0,
       "a.play:5:1: warning: draw-image g: source-x=100 lies past the image, which is written 40 x 1 pixels, so "
       "nothing of it shows (a part begins inside the image: source-x 0 to 39, source-y 0 to 0)"},
      {"an image part inside the image", image + "begin-image g\ndraw-image g 1 1 10 10 source-x=39\nclose\n", "", 0,
       ""},
      {"an image past the image writer's size",
       image + "image-size g 10000 10000\nbegin-image g\ndraw-image g 1 1 10 10\nclose\n", "", 1,
       "a.play:5:1: begin-image answered 0x80000822: the image's sizes or counts cannot be written; image-size asked "
       "for 10000 x 10000 pixels, and the image writer scales to at most 32767 pixels a side and 67108864 pixels in "
       "all (8192 x 8192): ask for a smaller size"},
      {"a negative page size", "open width=-100 height=100\nline 0 0 5 5\nclose\n", "", 2,
       "a.play:1:12: a page's width is above 0, or 0 for the paper's, not -100"},
      {"a page height past 32 bits with its buttons", "open width=403 height=2147483647\npage\nline 0 0 5 5\nclose\n",
       buttons, 2,
       "a.play:1:1: open: height=2147483647 with the control buttons leaves the 32 bits the document's sizes are "
       "written in: a page and its button bar of 21 rows are at most 2147483647 high (give a height of at most "
       "2147483626)"},
      {"the largest page height with its buttons", "open width=403 height=2147483626\npage\nline 0 0 5 5\nclose\n",
       buttons, 0, ""},
      {"the largest page height without buttons", "open width=403 height=2147483647\npage\nline 0 0 5 5\nclose\n",
       "", 0, ""},
      {"a drawing call after a query-only open", "open query=yes\nfont f\ncolor 1\nline 0 0 5 5\nclose\n", "", 1,
       "a.play:3:1: color answered 0x80000000: no document is open on the device; the open on line 1 opened the "
       "device for queries only (query=yes, or flags holding 1): the fonts and the query calls serve, but nothing "
       "is drawn (open without it to draw)"},
      {"a hot spot's text past its bound",
       "open\npage name=P\nlink page=P points=0,0,5,5 href=\"" + std::string(1100, 'h') + "\"\nclose\n", "", 2,
       "a.play:3:1: the attribute text of a hot-spot area has at most 1024 bytes, and this one has 1107 (list=yes "
       "lifts the bound: the area then goes to the picture's list of areas, which lands on the last page)"},
      {"a value with a blank, unquoted", "open\nfont f typeface=ZOL Sans\nclose\n", "", 2,
       "a.play:2:21: a value without a name cannot follow a name=value argument: a value with a blank is quoted "
       "(typeface=\"ZOL Sans\")"},
      {"lines that end in CR alone", "open\rpage\rline 0 0 5 5\rclose\r", "", 2,
       "a.play:1:5: unexpected control character 0x0D: a CR inside a line; svgplay ends a line at LF (or CR LF), so "
       "a script whose lines end in CR alone reads as one line (convert it: tr '\\r' '\\n' < a.play > NEW.play)"},
      {"a comment after a registry value", kDrawing, kAdvanced + "Tooltips = 1 ; hot spots on\n", 2,
       "svgplay: r.reg:2: \"1 ; hot spots on\" is not an integer, a real number or a quoted text (a comment stands "
       "only on a line of its own, one that begins with ';' or '#': put it on the line above)"},
      {"a Shift-JIS text",
       "open\npage\ntext 10 50 \"\x93\xFA\x96\x7B\x8C\xEA\"\nclose\n", "", 0,
       "svgplay: warning: a.play:3:13: byte 0x93 is not UTF-8: svgplay reads the script as UTF-8, and the text looks "
       "like text of another script than Latin (Japanese, Chinese, Cyrillic, ...), which none of the encodings "
       "--encoding takes holds (Latin-1 and Windows-1252 hold Western text alone): save the script as UTF-8 "
       "(iconv -f SHIFT_JIS -t UTF-8 a.play > NEW.play, naming its encoding)"},
      {"a Cyrillic text in Windows-1251", "open\npage\ntext 10 50 \"\xCF\xF0\xE8\xE2\xE5\xF2\"\nclose\n", "", 0,
       "svgplay: warning: a.play:3:13: byte 0xCF is not UTF-8: svgplay reads the script as UTF-8, and the text looks "
       "like text of another script than Latin (Japanese, Chinese, Cyrillic, ...), which none of the encodings "
       "--encoding takes holds (Latin-1 and Windows-1252 hold Western text alone): save the script as UTF-8 "
       "(iconv -f SHIFT_JIS -t UTF-8 a.play > NEW.play, naming its encoding)"},
      {"German text in Latin-1", "open\npage\ntext 10 50 \"Gr\xF6\xDF" "e\"\nclose\n", "", 0,
       "svgplay: warning: a.play:3:15: byte 0xF6 is not UTF-8: svgplay reads the script as UTF-8 (give its encoding "
       "with --encoding Latin-1 or --encoding Windows-1252, or save it as UTF-8)"},
      // Hot spots no pointer reaches, and those it does.
      {"a tooltip of one point", area + "tooltip page=P points=5,5 title=\"Hi\"\nclose\n", tooltips, 0,
       "a.play:4:1: warning: tooltip: its area is the one point (5, 5), which no pointer can reach, so its tooltip "
       "never shows" + area_way},
      {"a link whose points lie on one line", area + "link page=P points=0,0,10,10,30,30 href=x\nclose\n", tooltips, 0,
       "a.play:4:1: warning: link: its points lie on one line, from (0, 0) through (10, 10), which no pointer can "
       "reach, so its link is never followed" + area_way},
      {"a tooltip of one point given twice", area + "tooltip page=P points=5,5,5,5,5,5 title=Hi\nclose\n", tooltips, 0,
       "a.play:4:1: warning: tooltip: its points are all (5, 5), which no pointer can reach, so its tooltip never "
       "shows" + area_way},
      {"a rectangle of no height", area + "tooltip page=P points=0,5,90,5 title=Hi\nclose\n", tooltips, 0,
       "a.play:4:1: warning: tooltip: its rectangle from (0, 5) to (90, 5) has no height, which no pointer can "
       "reach, so its tooltip never shows" + area_way},
      {"a rectangle", area + "tooltip page=P points=0,5,90,6 title=Hi\nclose\n", tooltips, 0, ""},
      {"a triangle", area + "tooltip page=P points=0,0,90,0,0,1 title=Hi\nclose\n", tooltips, 0, ""},
      {"a polygon crossing itself", area + "link page=P points=0,0,9,9,9,0,0,9 href=x\nclose\n", tooltips, 0, ""},
      // A turn the page's own size leaves as it is.
      {"flags=2 with the page's size", "open width=100 height=50 flags=2\npage\nline 0 0 5 5\nclose\n", "", 0,
       "a.play:1:1: warning: open: flags=2 turns the paper, but width=100 and height=50 are the page's size "
       "whatever the paper's, so the page stays 100 x 50 (for a page on its side give width=50 height=100)"},
      {"flags=2 with one side given", "open width=100 flags=2\npage\nline 0 0 5 5\nclose\n", "", 0, ""},
      {"flags=4, which does not turn the paper", "open width=100 height=50 flags=4\npage\nline 0 0 5 5\nclose\n",
       "", 0, ""},
      // What char-metrics cannot measure.
      {"two characters measured as one", "open\npage\nchar-metrics AB\nline 0 0 5 5\nclose\n", "", 2,
       "a.play:3:14: char-metrics measures one character, and 'AB' holds more: the driver would measure 'A' alone "
       "(give each character a char-metrics of its own, or measure the text with text-extent)"},
      {"a character of two bytes measured", "open\npage\nchar-metrics \"\xC3\xA9\"\nline 0 0 5 5\nclose\n", "", 0,
       "a.play:3:1: warning: char-metrics \"\xC3\xA9\": the driver measures one byte of the host's text, and the "
       "character has 2, so these are the metrics of the byte 0xC3 alone (text-extent \"\xC3\xA9\" measures the "
       "character: its width is the advance)"},
      {"a character of one byte measured", "open\npage\nchar-metrics W\nline 0 0 5 5\nclose\n", "", 0, ""},
      // The default font's typeface.
      {"an unknown default typeface", kDrawing, kSettings + "Font Typeface = \"Nope\"\n", 2,
       "svgplay: [CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS] Font Typeface = \"Nope\": the registry knows no "
       "typeface 'Nope', and the driver would draw the default font in another face without a word (use one of " +
           svgtest::kKnownTypefaces + ", or leave Font Typeface out)"},
      {"an unknown face of the font engine as the default typeface", kDrawing,
       kSettings + "Font Typeface = \"<ttf> Nope\"\n", 2,
       "svgplay: [CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS] Font Typeface = \"<ttf> Nope\": the registry knows "
       "no typeface '<ttf> Nope', and the driver would draw the default font in another face without a word (use one "
       "of " + svgtest::kKnownTypefaces + ", or leave Font Typeface out)"},
      {"a face of the font engine by its name alone", kDrawing, kSettings + "Font Typeface = \"nimbus  sans\"\n", 0,
       ""},
      {"an indirect name as the default typeface", kDrawing, kSettings + "Font Typeface = \"<Serif>\"\n", 0, ""},
      {"an alias as the default typeface", kDrawing, kSettings + "Font Typeface = \"ZOL Sans\"\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The registry text is empty in many rows, and `replay` then leaves `--registry` out, so those
    // rows run on the settings svgplay has without a file.
    const zoltest::ProgramRun run = replay(f, c.script, {"--trace"}, c.registry);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.says.empty()) {
      EXPECT_TRUE(lines_beginning(run.err, "svgplay: warning: ").empty()) << run.err;
      // Warnings about a place in the script begin with `a.play:LINE:COLUMN:`, so the prefix test
      // above does not see them. This search for the word in the middle of a line does, and a
      // silent row needs both.
      EXPECT_EQ(run.err.find(": warning: "), std::string::npos) << run.err;
    } else {
      EXPECT_TRUE(svgtest::holds_line(run.err, c.says)) << run.err;
    }
    // A refusal must come before the first call, or a script with a mistake near its end would
    // leave half its work done. Status 1 is held to neither check, as there the replay had begun.
    if (c.status == 2) {
      EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
      EXPECT_FALSE(std::filesystem::exists(f + "/a.svg"));
    } else if (c.status == 0) {
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
    }
  }
}

// A script whose name begins with '-' is named after "--", which ends the
// options; without it the unknown option says so.
TEST(SvgplayMistakes, AScriptNamedLikeAnOptionFollowsTheEndOfTheOptions) {
  const zoltest::TempFolder temp("svgplay-dash-script");
  const std::string& f = temp.path();
  // Written by hand because `replay` always names its script `a.play`, and the leading dash of the
  // name is what is tested here.
  zoltest::write_file(f + "/-x.play", kDrawing);
  // Without `--` the name is taken for an option. The message has to offer both ways out: the `--`
  // and the `./` spelling, which no longer begins with a dash.
  const zoltest::ProgramRun unknown = svgtest::run_svgplay({"-x.play"}, f);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(svgtest::holds_line(unknown.err, "svgplay: unknown option -x.play; a script whose name begins with '-' "
                                               "goes after '--' (svgplay -- -x.play) or as ./-x.play"))
      << unknown.err;
  // Two command lines with `--` in them. In the first, `-o x.svg` comes before it and is still an
  // option; in the second, `-o` comes after it and is the name of a second script.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-o", "x.svg", "--", "-x.play"},
                                                std::vector<std::string>{"--", "-x.play", "-o"}}) {
    // `x.svg` is not a name `replay` clears, so it goes here, and the file read at the end of the
    // pass is this run's.
    std::filesystem::remove(f + "/x.svg");
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, f);
    // The last argument tells the two command lines apart. The second is refused for having two
    // scripts, so it writes no document and the checks after this block do not apply to it.
    if (args.back() == "-o") {
      // After "--" every argument is the script's: one script at a time.
      EXPECT_EQ(run.status, 2);
      EXPECT_TRUE(svgtest::holds_line(run.err, "svgplay: one script at a time ('-x.play' and '-o')")) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_SVG_SOUND(zoltest::read_file(f + "/x.svg"));
  }
}

// A Buffer Start or Buffer End that frames the document's records, or a
// File Start or File End that frames the whole document, with bytes that
// leave it no XML is warned of once, naming the setting (the document,
// written as asked, is then no XML); XML white space is not, but before a
// document that begins with its XML declaration (DTD = 1) it is.
TEST(SvgplayMistakes, FramingThatLeavesTheDocumentNoXmlIsWarnedOf) {
  const zoltest::TempFolder temp("svgplay-framing");
  const std::string& f = temp.path();
  const std::string protocol = "[CORE\\PRINTING\\PROTOCOLS\\None]\n";
  // The same closing advice ends each of these warnings. It stays conditional because the setting
  // is legitimate for a device that expects framing bytes around its data.
  const std::string advice = " (leave it out, unless the output goes to a device that takes such framing)";
  struct Case {
    const char* what;
    std::string registry;
    std::string says;  // "": no warning, a sound document
  };
  // In these literals `\\x1B` and `\\r\\n` put the backslash escapes themselves into the registry
  // file, where the registry's reader turns them into bytes; the message shows the byte escaped
  // again. The last two rows rest on a rule of XML: a declaration must be the very first thing in
  // the document, so a blank before it breaks the document, while a line break after the end does
  // no harm.
  const Case cases[] = {
      {"markup before every record", kAdvanced + "Buffer Start = \"<script>alert(1)</script>]]>\"\n",
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED] Buffer Start = \"<script>alert(1)</script>]]>\": the driver writes it "
       "before every record of the document, which is then not XML, and no browser or SVG viewer reads it" + advice},
      {"an ESC byte after every record", kAdvanced + "Buffer End = \"\\x1B\"\n",
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED] Buffer End = \"\\x1B\": the driver writes it after every record of "
       "the document, which is then not XML, and no browser or SVG viewer reads it" + advice},
      {"the protocol's framing", protocol + "Buffer Start = \"x\"\n",
       "[CORE\\PRINTING\\PROTOCOLS\\None] Buffer Start = \"x\": the driver writes it before every record of the "
       "document, which is then not XML, and no browser or SVG viewer reads it" + advice},
      {"white space", kAdvanced + "Buffer End = \"\\r\\n\"\n", ""},
      {"a text before the document", protocol + "File Start = \"garbage\"\n",
       "[CORE\\PRINTING\\PROTOCOLS\\None] File Start = \"garbage\": the driver writes it before the document, "
       "which is then not XML, and no browser or SVG viewer reads it" + advice},
      {"markup after the document", protocol + "File End = \"<end/>\"\n",
       "[CORE\\PRINTING\\PROTOCOLS\\None] File End = \"<end/>\": the driver writes it after the document, "
       "which is then not XML, and no browser or SVG viewer reads it" + advice},
      {"white space around the document", protocol + "File Start = \"\\n\"\nFile End = \"\\r\\n\"\n", ""},
      {"white space before the XML declaration", kAdvanced + "DTD = 1\n" + protocol + "File Start = \" \"\n",
       "[CORE\\PRINTING\\PROTOCOLS\\None] File Start = \" \": the driver writes it before the document, which is "
       "then not XML, and no browser or SVG viewer reads it" + advice},
      {"white space after a declared document", kAdvanced + "DTD = 1\n" + protocol + "File End = \"\\n\"\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const zoltest::ProgramRun run = replay(f, kDrawing, {}, c.registry);
    // The run succeeds even where the document is no longer XML. The framing was asked for and is
    // written as asked, so it earns a warning and not a refusal.
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> warned = lines_beginning(run.err, "svgplay: warning: ");
    const std::string svg = zoltest::read_file(f + "/a.svg");
    if (c.says.empty()) {
      EXPECT_TRUE(warned.empty()) << run.err;
      EXPECT_SVG_SOUND(svg);
    } else {
      // The whole list is compared, which also proves that framing repeated around each record is
      // warned of once and not once a record.
      EXPECT_EQ(warned, std::vector<std::string>{"svgplay: warning: " + c.says}) << run.err;
      // Checks the warning against the facts: the file really must fail to parse. Without this, a
      // warning raised for harmless framing would pass the test.
      EXPECT_NE(zoltest::svg_error(svg), "") << "the framed document reads as XML";
    }
  }
}

// A document is the stream its name and settings ask for, or svgplay says
// why not: a deflate level (option 4483) below 1 writes the document plain,
// by the driver's rule, and is warned of before the replay, naming the
// option; above 9 it is held to 9. Every level and both headers, each
// document named as its stream is.
TEST(SvgplayMistakes, ADeflateLevelBelowOneIsSaidAndTheStreamIsWhatTheNameSays) {
  const zoltest::TempFolder temp("svgplay-deflate-levels");
  const std::string& f = temp.path();
  // With compression always on and its method given, the level is the one thing left that can make
  // the document plain.
  const std::string compressed = kAdvanced + "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n";
  const std::string key = "CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED";
  for (const bool zlib : {true, false}) {
    // An empty string stands for a run without `--option`, which uses the driver's own level. 1
    // and 9 are the ends of the valid range, 0 and -1 fall below it, and 10 lies above it and is
    // held to 9. With two headers this makes twelve runs.
    for (const char* level : {"", "9", "1", "0", "-1", "10"}) {
      // The ending has to fit the header, `.zz` for ZLIB and `.svgz` for GZIP. Otherwise a warning
      // about the name would appear in the runs that are expected to be silent.
      const std::string name = zlib ? "a.svg.zz" : "a.svgz";
      SCOPED_TRACE(std::string(zlib ? "ZLIB" : "GZIP") + ", level " + (*level != '\0' ? level : "unset"));
      std::vector<std::string> args = {"-o", name};
      if (*level != '\0') {
        args.push_back("--option");
        args.push_back(std::string("4483=") + level);
      }
      // The same name is used for all six levels of a header, and `replay` clears `a.svg` alone.
      // The file must go here so that the bytes read below come from this level.
      std::filesystem::remove(f + "/" + name);
      const zoltest::ProgramRun run =
          replay(f, kDrawing, args, compressed + (zlib ? "Compression Header = \"ZLIB\"\n" : ""));
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string bytes = zoltest::read_file(f + "/" + name);
      const std::vector<std::string> warned = lines_beginning(run.err, "svgplay: warning: ");
      // `atoi` gives 0 for the empty string too, which would count the unset level as below 1; the
      // second condition keeps it among the compressed runs. So 0 and -1 are plain, and unset, 1,
      // 9 and 10 are not.
      const bool plain = std::atoi(level) < 1 && *level != '\0';
      if (!plain) {
        EXPECT_TRUE(warned.empty()) << run.err;
        std::string error;
        // The first byte tells the formats apart before anything is unpacked: a GZIP stream begins
        // with 0x1F, and a ZLIB stream of deflate data with the usual 32 KB window begins with
        // 0x78.
        EXPECT_EQ(bytes.substr(0, 1), zlib ? "\x78" : "\x1F") << bytes.substr(0, 8);
        // The number is zlib's window-bits argument: 15 expects a ZLIB header, and adding 16 makes
        // it expect a GZIP header instead. A stream with the wrong header therefore fails to
        // unpack, and `error`, read after this call, says so.
        EXPECT_SVG_SOUND(zoltest::inflated(bytes, zlib ? 15 : 15 + 16, &error));
        EXPECT_EQ(error, "");
        continue;
      }
      // At a level below 1 the file's bytes are the SVG text itself, so they are parsed without
      // unpacking, although the name still ends in `.zz` or `.svgz`.
      EXPECT_SVG_SOUND(bytes);
      // Two warnings in this order: the level, said before the replay, and then the file's name,
      // which can be judged once the document is written and points back with `said above`. The
      // extra parentheses around the vector are needed because the macro would take the comma
      // between its elements for one between its own arguments.
      EXPECT_EQ(warned,
                (std::vector<std::string>{
                    "svgplay: warning: option 4483, the deflate level, is " + std::string(level) +
                        ", and at a level below 1 the driver writes the document plain, whatever the Compression "
                        "settings ask (give --option 4483=1 to 9, or leave it out for 6)",
                    "svgplay: warning: " + f + "/" + name + " is not compressed, though its name ends in " +
                        (zlib ? ".zz" : ".svgz") + ": option 4483, the deflate level, is " + level + " (said above)"}))
          << run.err;
    }
  }
}

// Past the first few warnings of one kind, the rest are counted on one
// line: 2,000 values the driver never reads under one key.
TEST(SvgplayMistakes, RepeatedWarningsOfOneKindAreCounted) {
  const zoltest::TempFolder temp("svgplay-warning-cap");
  const std::string& f = temp.path();
  std::string registry = kAdvanced;
  // The 2000 names differ in their number, so a limit that merely dropped identical lines would
  // not catch them. What they share is the kind of warning.
  for (int k = 0; k < 2000; ++k) registry += "Unknown " + std::to_string(k) + " = 1\n";
  // One warning of another kind, placed after the flood. It has to come through whole, which shows
  // that the limit counts by kind and not over the run.
  registry += "Tooltips = 2\n";
  const zoltest::ProgramRun run = replay(f, kDrawing, {}, registry);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> warnings = lines_beginning(run.err, "svgplay: warning: ");
  // Five unknown names, one line that counts the rest, and one line for Tooltips make seven. This
  // is an ASSERT because the lines below index the vector, and a shorter one would be read past
  // its end.
  ASSERT_EQ(warnings.size(), 7u) << run.err;
  // The five that are spelled out are the first five in the file's order, numbers 0 to 4, so a
  // user finds them at the top of the registry file.
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(warnings[k], "svgplay: warning: the driver never reads the value 'Unknown " + std::to_string(k) +
                               "' of [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]")
        << k;
  // 2000 unknown values less the five already printed leave 1995.
  EXPECT_EQ(warnings[5], "svgplay: warning: ... and 1995 more warnings like the one above");
  // Another kind is said whole.
  EXPECT_EQ(warnings[6].find("svgplay: warning: [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED] Tooltips = 2 is outside"), 0u)
      << warnings[6];
  EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
}

// The Tooltips hint says what stands there, where something does.
TEST(SvgplayMistakes, TheDroppedHotSpotsSayWhatStandsInTooltips) {
  const zoltest::TempFolder temp("svgplay-tooltips-text");
  const std::string& f = temp.path();
  // The quoted `"1"` is a text, which the driver takes for unset, so Tooltips is off and the link
  // is lost although the user believes it to be on. The page and the area match, which leaves the
  // option as the sole cause.
  const zoltest::ProgramRun run = replay(f, "open\npage name=P\nlink page=P points=0,0,5,5 href=x\nline 0 0 5 5\nclose\n",
                                         {}, kAdvanced + "Tooltips = \"1\"\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // Searched for as one line because the same value is also warned of for its kind. This second
  // message ties that mistake to its consequence: it quotes the value as it stands and gives the
  // form that works.
  EXPECT_TRUE(svgtest::holds_line(run.err,
                                  "svgplay: warning: 1 link or tooltip call was dropped: the printer's Tooltips option "
                                  "is off (Tooltips = \"1\" stands there, a text: set Tooltips = 1, an integer, under "
                                  "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED], as examples/linked-bars.reg does)"))
      << run.err;
}

// An area goes to the pages whose name (cut to 8 bytes) its page=
// begins with; one that matches no page is dropped, and said.
TEST(SvgplayMistakes, HotSpotsThatMatchNoPageAreCountedAndSaid) {
  const zoltest::TempFolder temp("svgplay-hot-spot-pages");
  const std::string& f = temp.path();
  // `linked` is checked apart from `says`, so a row fails both when the link is lost in silence
  // and when a warning is given although the link was written.
  struct Case {
    const char* what;
    std::string script;
    std::string says;  // "": no warning
    bool linked;       // the document holds the link
  };
  // The match runs from the page to the area: `page=` must begin with the page's name. A page
  // without a name goes by PLOTR, and so does the page of a document that has no `page` call at
  // all, so `page=Intro` matches neither. In the second row a link and a tooltip with the same
  // wrong name are counted together as 2 in one message.
  const Case cases[] = {
      {"a page= that names another page",
       "open\npage name=Intro\nline 0 0 5 5\nlink page=Summary points=0,0,5,5 href=x\nend-page\nclose\n",
       "1 link or tooltip call was dropped: page=Summary matches no page of the document (its pages: 'Intro'; an "
       "area goes to each page whose name, cut to 8 bytes at a whole character, its page= begins with; a page "
       "without name= is 'PLOTR')",
       false},
      {"a named area on a page without a name",
       "open\npage\nline 0 0 5 5\nlink page=Intro points=0,0,5,5 href=x\ntooltip page=Intro points=0,0,5,5 title=t\n"
       "end-page\nclose\n",
       "2 link and tooltip calls were dropped: page=Intro matches no page of the document (its pages: 'PLOTR'; an "
       "area goes to each page whose name, cut to 8 bytes at a whole character, its page= begins with; a page "
       "without name= is 'PLOTR')",
       false},
      {"PLOTR on a page without a name",
       "open\npage\nline 0 0 5 5\nlink page=PLOTR points=0,0,5,5 href=x\nend-page\nclose\n", "", true},
      {"a document without a page call", "open\nline 0 0 5 5\nlink page=PLOTR points=0,0,5,5 href=x\nclose\n", "",
       true},
      {"the page's name", "open\npage name=Intro\nline 0 0 5 5\nlink page=Intro points=0,0,5,5 href=x\nend-page\nclose\n",
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Tooltips must be on here. With it off the links would be dropped for that reason, and the
    // question of which page they match would never arise.
    const zoltest::ProgramRun run = replay(f, c.script, {}, kAdvanced + "Tooltips = 1\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> warned = lines_beginning(run.err, "svgplay: warning: ");
    // An empty list is expected for a silent row and a list of exactly one line for the others, so
    // a warning for each dropped call, in place of a counted one, fails.
    EXPECT_EQ(warned, c.says.empty() ? std::vector<std::string>{} : std::vector<std::string>{"svgplay: warning: " + c.says});
    const std::string svg = zoltest::read_file(f + "/a.svg");
    EXPECT_SVG_SOUND(svg);
    // Compares presence with the row's flag, so both directions are tested: a matching area must
    // be in the document, and a dropped one must leave no trace of its href.
    EXPECT_EQ(svg.find("xlink:href=\"x\"") != std::string::npos, c.linked);
  }
}

// A page name whose 8th byte falls inside a character is cut before it,
// on the page's side and the area's alike: an area named by the page's
// whole name, or by its first whole characters as far as the page's key
// goes, is a hot spot of the page, and a warning shows the key whole,
// never half a character.
TEST(SvgplayMistakes, PageNamesAreCutAtAWholeCharacter) {
  const zoltest::TempFolder temp("svgplay-page-names");
  const std::string& f = temp.path();
  struct Case {
    const char* what;
    std::string page;                 // the page's name
    std::vector<std::string> areas;   // the areas' page=, each the page's
    std::string key;                  // what the page is to its areas
  };
  // The first three characters take three bytes each, so bytes 7 to 9 are the third one and the
  // 8th falls inside it. The cut goes back to byte 6, and the page's key is the first two
  // characters.
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x9A\xE3\x83\xBC"
                               "\xE3\x82\xB8";  // 日本語のページ: the 8th byte inside 語
  // Seven letters and a 2-byte character put the 8th byte in the middle of that character, so the
  // key is the seven letters. With six letters the character ends exactly at byte 8 and is kept.
  // In the last row the first character's two bytes and `berbli` make 8, and `page=` may go on
  // after the key, as the name ending in 2024 does. The literals are split after `\x9C` because
  // the `b` that follows is a hex digit.
  const Case cases[] = {
      {"Latin, cut between letters", "Quarterly", {"Quarterly", "Quarterl"}, "Quarterl"},
      {"CJK", japanese, {japanese, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC"},
       "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a 2-byte character across the 8th byte", "aaaaaaa\xC3\x9C" "ber", {"aaaaaaa\xC3\x9C" "ber", "aaaaaaa\xC3\x9C", "aaaaaaa"},
       "aaaaaaa"},
      {"a 2-byte character ending at the 8th byte", "aaaaaa\xC3\x9C" "ber", {"aaaaaa\xC3\x9C" "ber", "aaaaaa\xC3\x9C"},
       "aaaaaa\xC3\x9C"},
      // docs/calls.md's example: Überblick is Überbli to its areas.
      {"a 2-byte character first", "\xC3\x9C" "berblick", {"\xC3\x9C" "berbli", "\xC3\x9C" "berblick",
       "\xC3\x9C" "berblick2024"}, "\xC3\x9C" "berbli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = "open width=100 height=100\npage name=\"" + c.page + "\"\nline 0 0 50 50\n";
    // Each area gets an href with its own number, h0, h1 and so on. The search below can then tell
    // which spelling of the name was lost, and not just that one was.
    for (size_t k = 0; k < c.areas.size(); ++k)
      script += "link page=\"" + c.areas[k] + "\" points=0,0,5,5 href=h" + std::to_string(k) + "\n";
    // An area of another page, dropped: the warning names the page's key.
    script += "link page=Other points=0,0,5,5 href=other\nend-page\nclose\n";
    const zoltest::ProgramRun run = replay(f, script, {}, kAdvanced + "Tooltips = 1\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string svg = zoltest::read_file(f + "/a.svg");
    EXPECT_SVG_SOUND(svg);
    // The closing quote is part of the searched text, so one number cannot be found as the
    // beginning of a longer one.
    for (size_t k = 0; k < c.areas.size(); ++k)
      EXPECT_NE(svg.find("xlink:href=\"h" + std::to_string(k) + "\""), std::string::npos) << c.areas[k];
    EXPECT_EQ(svg.find("xlink:href=\"other\""), std::string::npos);
    // The count of 1 stands for the area named Other alone. If one of the row's own areas had been
    // dropped as well, the count or the number of warnings would differ. The key in the list of
    // pages has to end at a whole character, or the message itself would not be valid UTF-8.
    EXPECT_EQ(lines_beginning(run.err, "svgplay: warning: "),
              std::vector<std::string>{"svgplay: warning: 1 link or tooltip call was dropped: page=Other matches no "
                                       "page of the document (its pages: '" + c.key + "'; an area goes to each page "
                                       "whose name, cut to 8 bytes at a whole character, its page= begins with; a "
                                       "page without name= is 'PLOTR')"});
  }
}

// Text in another encoding, a byte-order mark, and characters a word
// processor writes for plain ones.
TEST(SvgplayMistakes, EncodingsAreReadOrNamed) {
  const zoltest::TempFolder temp("svgplay-encodings");
  const std::string& f = temp.path();
  // The three bytes EF BB BF are the UTF-8 form of the byte-order mark. They carry no text and
  // must be skipped before the first word, in a script and in a registry file alike.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string script;
    std::string registry;  // "": none
    std::vector<std::string> args;
    int status;
    // Each text here is a whole line with its prefix. The refusals give the code point, its
    // Unicode name and the plain character to type in its place.
    std::string says;    // a line of standard error ("": no line but the driver's notes)
    // The text is searched for in the document as UTF-8, whatever encoding the script came in.
    std::string drawn;   // text the document holds ("": no document)
  };
  // The mark before the registry file is proved by its effect: the link appears only if the first
  // line was still read as a key and Tooltips took effect. A Latin-1 byte read as UTF-8 is drawn
  // as the replacement character, EF BF BD; with `--encoding Latin-1` the same byte 0xE9 becomes
  // C3 A9. An escape `\xE9` in the script gives that same character and is not converted a second
  // time.
  const Case cases[] = {
      {"a byte-order mark before a script", bom + "open\npage\ntext 10 50 \"Caf\xC3\xA9\"\nclose\n", "", {}, 0, "",
       "Caf\xC3\xA9"},
      {"a byte-order mark before a registry file",
       "open\npage name=P\nline 0 0 5 5\nlink page=P points=0,0,5,5 href=x\nclose\n", bom + kAdvanced + "Tooltips = 1\n",
       {}, 0, "", "xlink:href=\"x\""},
      {"Latin-1 text read as UTF-8", "open\npage\n\ntext 10 50 \"Caf\xE9 cr\xE8me\"\nclose\n", "", {}, 0,
       "svgplay: warning: a.play:4:16: byte 0xE9 is not UTF-8: svgplay reads the script as UTF-8 (give its encoding "
       "with --encoding Latin-1 or --encoding Windows-1252, or save it as UTF-8)",
       "Caf\xEF\xBF\xBD"},
      {"Latin-1 text with its encoding", "open\npage\n\ntext 10 50 \"Caf\xE9 cr\xE8me\"\nclose\n", "",
       {"--encoding", "Latin-1"}, 0, "", "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"an escape is taken as written", "open\npage\ntext 10 50 \"Caf\\xE9\"\nclose\n", "", {"--encoding", "Latin-1"},
       0, "", "Caf\xC3\xA9"},
      {"typographic double quotes", "open\npage\ntext 10 50 \xE2\x80\x9CHello\xE2\x80\x9D\nclose\n", "", {}, 2,
       "a.play:3:12: unexpected U+201C LEFT DOUBLE QUOTATION MARK: use \"", ""},
      {"a typographic apostrophe", "open\npage\ntext 10 50 \xE2\x80\x98Hi\xE2\x80\x99\nclose\n", "", {}, 2,
       "a.play:3:12: unexpected U+2018 LEFT SINGLE QUOTATION MARK: use \"", ""},
      {"a no-break space", "open\npage\nline 0\xC2\xA0" "0 5 5\nclose\n", "", {}, 2,
       "a.play:3:7: unexpected U+00A0 NO-BREAK SPACE: use a plain blank", ""},
      {"a minus sign", "open\npage\nline \xE2\x88\x92" "5 0 5 5\nclose\n", "", {}, 2,
       "a.play:3:6: unexpected U+2212 MINUS SIGN: use -", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const zoltest::ProgramRun run = replay(f, c.script, c.args, c.registry);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.says.empty()) {
      // Stricter than the silent rows of the other tests: no line of svgplay's own is allowed, be
      // it a warning or an error.
      EXPECT_TRUE(lines_beginning(run.err, "svgplay: ").empty()) << run.err;
    } else {
      EXPECT_TRUE(svgtest::holds_line(run.err, c.says)) << run.err;
    }
    // The rows without drawn text are those refused at a typographic character, and for them the
    // check is that no file was written.
    if (c.drawn.empty()) {
      EXPECT_FALSE(std::filesystem::exists(f + "/a.svg"));
      continue;
    }
    const std::string svg = zoltest::read_file(f + "/a.svg");
    EXPECT_SVG_SOUND(svg);
    EXPECT_NE(svg.find(c.drawn), std::string::npos) << svg;
  }
}

// An output name whose ending says another format than the document's
// bytes is warned of, the ending named.
TEST(SvgplayMistakes, AnOutputNameOfAnotherFormatIsWarnedOf) {
  const zoltest::TempFolder temp("svgplay-output-names");
  const std::string& f = temp.path();
  const std::string zlib = kAdvanced + "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n"
                                       "Compression Header = \"ZLIB\"\n";
  // Without a Compression Header the driver writes GZIP, so this registry differs from the one
  // above in the header alone.
  const std::string gzip = kAdvanced + "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n";
  struct Case {
    std::string name;
    std::string registry;  // "": plain SVG
    std::string says;      // "": no warning
  };
  // A ZLIB stream needs both halves of this advice: `.svgz` names a GZIP file, so changing the
  // name without the header would give a file whose name is still wrong. The rows for GZIP streams
  // ask for the new name alone.
  const std::string svgz_advice = ": name it .svgz and set Compression Header = \"GZIP\" (as examples/compressed.reg does)";
  // A plain document is warned of when its ending is known to mean something else, such as .png,
  // .PDF or .play; `chart.data` and a name without an ending pass. A compressed document is warned
  // of for those neutral names too, because nothing in them tells that the bytes are packed. The
  // ending is recognized in either case and quoted as the user wrote it.
  const Case cases[] = {
      {"chart.png", "", f + "/chart.png is an SVG document, though its name ends in .png (a PNG image): name it .svg"},
      {"chart.PDF", "", f + "/chart.PDF is an SVG document, though its name ends in .PDF (a PDF document): name it .svg"},
      {"chart.svg", "", ""},
      {"chart", "", ""},
      {"chart.data", "", ""},
      {"chart.svg.zz", zlib, ""},
      {"chart.svg.gz", gzip, ""},
      {"chart.svgz", gzip, ""},
      {"chart.svg", zlib, f + "/chart.svg is compressed (ZLIB), though its name ends in .svg" + svgz_advice},
      {"chart.dat", zlib, f + "/chart.dat is compressed (ZLIB), though its name ends in .dat" + svgz_advice},
      {"chart", gzip, f + "/chart is compressed (GZIP), though its name has no ending: name it .svgz"},
      {"chart.png", gzip, f + "/chart.png is compressed (GZIP), though its name ends in .png: name it .svgz"},
      {"chart.play", "", f + "/chart.play is an SVG document, though its name ends in .play (a call script): name it "
                         ".svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.registry.empty() ? "" : ", compressed"));
    const zoltest::ProgramRun run = replay(f, kDrawing, {"-o", c.name}, c.registry);
    EXPECT_EQ(run.status, 0) << run.err;
    // The success line goes to standard output and names the file as asked. svgplay warns of the
    // name but neither changes it nor adds an ending.
    EXPECT_NE(run.out.find("svgplay: wrote " + f + "/" + c.name + " ("), std::string::npos) << run.out;
    const std::vector<std::string> warned = lines_beginning(run.err, "svgplay: warning: ");
    EXPECT_EQ(warned, c.says.empty() ? std::vector<std::string>{} : std::vector<std::string>{"svgplay: warning: " + c.says});
    // An empty registry means a plain document, which can be parsed at once. For the compressed
    // rows this test is about the name and the warning, and the deflate-level test unpacks such
    // streams.
    if (c.registry.empty()) {
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/" + c.name));
    }
    // `chart`, `chart.png` and `chart.svg` each occur in two rows with different settings, so the
    // file is removed before the next row could find it.
    std::filesystem::remove(f + "/" + c.name);
  }
}

// An error the driver reports while it writes (the font engine cannot size
// the embedded glyphs at a Glyph Outline Factor it does not take) does not
// end in success: the run fails, saying so, and the document stays.
TEST(SvgplayMistakes, AnErrorTheDriverReportsFailsTheRun) {
  const zoltest::TempFolder temp("svgplay-engine-error");
  const std::string& f = temp.path();
  // The two sides of the limit: 131070 is the highest factor the driver takes, and 131071 is the
  // first at which the font engine fails.
  for (const int factor : {131070, 131071}) {
    SCOPED_TRACE(factor);
    // Embedding is forced because it is the step that sizes glyphs by the factor. The failure then
    // arises while the document is being written, long after the settings were read.
    const zoltest::ProgramRun run =
        replay(f, kDrawing, {}, kAdvanced + "Font Embedding = \"ALWAYS\"\nGlyph Outline Factor = " + std::to_string(factor) + "\n");
    const bool taken = factor == 131070;
    // Status 1 and not 2: the calls were replayed and the document exists, but it lacks something.
    EXPECT_EQ(run.status, taken ? 0 : 1) << run.err;
    // Comparing the search's result with `!taken` tests both ways at once: the line must be there
    // for 131071 and must be absent for 131070.
    EXPECT_EQ(
        svgtest::holds_line(run.err, "ERROR: The font engine routine FT_Set_Char_Size failed: invalid pixel size."),
        !taken)
        << run.err;
    EXPECT_EQ(svgtest::holds_line(run.err, "svgplay: the driver reported 2 errors while writing the document (the "
                                           "ERROR lines above): it lacks what they name"),
              !taken)
        << run.err;
    // Asked of both factors. The failed run still reports the file it wrote, and that file is
    // still sound SVG, so a user can look at what came out.
    EXPECT_NE(run.out.find("svgplay: wrote " + f + "/a.svg ("), std::string::npos) << run.out;
    EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
  }
}

// The rest of a new user's mistakes: each names what was meant, and the
// advice never names an option that was not given.
TEST(SvgplayMistakes, CommandAndScriptMistakesNameWhatWasMeant) {
  const zoltest::TempFolder temp("svgplay-command-mistakes");
  const std::string& f = temp.path();
  // The last two fields have defaults, so a row may end after `says`; the initializers are taken
  // in order, and a row that sets `alone` must therefore also give a registry, even an empty one.
  // With `alone` set, the message is looked for on standard output.
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> args;
    int status;
    std::string says;          // a line of standard error (of standard output, alone)
    std::string registry = "";  // the text of --registry r.reg ("": none)
    bool alone = false;         // the arguments without the script
  };
  // A script saved by an editor as "Unicode": UTF-16, little-endian.
  std::string utf16 = "\xFF\xFE";
  // Each ASCII character becomes two bytes, itself and then a zero, which is its UTF-16
  // little-endian form. The braces build a string of exactly two characters; a plain C string
  // would end at the zero and lose it.
  for (const char c : std::string("open\npage\nline 0 0 5 5\nclose\n")) utf16 += std::string{c, '\0'};
  // A PNG file cut short inside its pixels.
  std::vector<unsigned char> pixels(64 * 64 * 3);
  // Fills the 12288 bytes with a varied pattern, so the pixel data does not shrink to almost
  // nothing when packed and half the file still ends inside it. The remainder of 251 fits a byte:
  // k = 1 gives 7919 % 251 = 138, and k = 2 gives 25.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<unsigned char>(k * 7919 % 251);
  svgtest::write_png(f + "/whole.png", 64, 64, 3, pixels);
  const std::string png = zoltest::read_file(f + "/whole.png");
  // Cutting the finished file in half keeps its signature and header readable, so the reader
  // recognizes a PNG file and fails later, in the pixels, which is the place the message has to
  // name.
  zoltest::write_file(f + "/cut.png", png.substr(0, png.size() / 2));
  const std::string font = "open width=100 height=100\npage\nfont f size=";
  // A script of the user's beside the document: never written over.
  const std::string other = "open\npage\nrect 0 0 5 5\nclose\n";
  zoltest::write_file(f + "/other.play", other);
  // The same text under an ending in capitals, to show that a script is recognized by its ending
  // in either case.
  zoltest::write_file(f + "/other.PLAY", other);
  // The target is relative and resolves within the link's own folder. The link's name ends in
  // .svg, so a check of the name alone would let it through and the write would land in the script
  // behind it. The message must name `other.play`, the file that is really at stake.
  std::filesystem::create_symlink("other.play", f + "/link.svg");
  const std::string output = "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]";
  // Naming the run's own script as the output is refused with 2 before the replay, while another
  // script in the way gives 1. In the last row `size` counts decipoints: 491520 is 49152 points,
  // which at 96 dots to the inch is 65536 pixels, one more than the 65535 the font engine takes.
  const Case cases[] = {
      {"a call in capitals", "open\nRECT 0 0 5 5\n", {}, 2,
       "a.play:2:1: unknown call 'RECT' (did you mean 'rect'? call names are lower case)"},
      {"a call in some capitals", "open\nPgae\n", {}, 2, "a.play:2:1: unknown call 'Pgae' (did you mean 'page'?)"},
      {"a call's long name", "open\nrectangle 0 0 5 5\n", {}, 2,
       "a.play:2:1: unknown call 'rectangle' (did you mean 'rect'?)"},
      {"a comment of another language", "open\n// the chart\n", {}, 2,
       "a.play:2:1: unknown call '//': a comment begins with '#'"},
      {"drawing after the close", "open\npage\nline 0 0 5 5\nclose\n\nrect 0 0 5 5\nclose\n", {"--trace"}, 2,
       "a.play:6:1: 'rect' after the close on line 4: svgplay writes one document a run, and it is closed there (put "
       "the call before the close)"},
      {"an unknown printer", kDrawing, {"--printer", "PDF"}, 2,
       "svgplay: the registry has no printer 'PDF' (no key CORE\\PRINTING\\PRINTERS\\PDF); it has 'SVG'"},
      {"an unknown paper", kDrawing, {"--paper", "A3"}, 2,
       "svgplay: the printer SVG lists no paper 'A3' (its PRINTER SETUP\\PAPER SIZES); it lists 'A4', 'Letter', "
       "'US Letter'"},
      {"an option the driver never reads", kDrawing, {"--option", "9999=1"}, 0,
       "svgplay: warning: --option 9999: the driver reads no option 9999 (it reads 4209 (font folder), 4481 "
       "(compression), 4483 (deflate level), 4484 (font embedding), 4508 (title), 4509 (height), 4510 (width), "
       "4511 (x), 4512 (y), 4513 (viewBox), 4514 (preserveAspectRatio), 4530 (control buttons))"},
      {"a script saved as UTF-16", utf16, {}, 2,
       "a.play:1:1: the script is in UTF-16LE (its byte-order mark says so): scripts are read as UTF-8; convert it "
       "(iconv -f UTF-16LE -t UTF-8 a.play > NEW.play, or save it as UTF-8 in an editor)"},
      {"-h", "", {"-h"}, 0,
       "usage: svgplay SCRIPT [-o OUTPUT] [--registry FILE]... [--option NUMBER=VALUE]...", "", true},
      {"a PNG file cut short", "open width=10 height=10\npage\nimage pic file=cut.png\nclose\n", {}, 2,
       "a.play:3:16: cannot read the PNG file 'cut.png': it ends early, inside its pixels (the file is cut short: "
       "copy or save it again)"},
      {"a registry number too large for 64 bits", kDrawing, {}, 2,
       "svgplay: r.reg:2: \"99999999999999999999\" is an integer too large for 64 bits (the registry holds "
       "-9223372036854775808 to 9223372036854775807)",
       kAdvanced + "Buffer Size = 99999999999999999999\n"},
      {"a value name like none the driver reads", kDrawing, {}, 0,
       "svgplay: warning: the driver never reads the value 'Foo1' of [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]",
       kAdvanced + "Foo1 = 1\n"},
      {"the registry's File naming the script", kDrawing, {}, 2,
       "svgplay: cannot write the document to " + f + "/a.play: it is the script a.play (the same file); svgplay "
       "never writes over its own inputs, and nothing was written (give the File of " + output + " another name)",
       output + "\nFile = \"a.play\"\n"},
      {"a negative font size", font + "-1\n", {}, 2,
       "a.play:3:13: a font size is 1 or more (decipoints, or device dots with dots=yes), not -1"},
      {"a font size of 0", font + "0\nuse-font f\ntext 5 50 Hi\nclose\n", {}, 2,
       "a.play:3:13: a font size is 1 or more (decipoints, or device dots with dots=yes), not 0"},
      {"a script of the user's as the output", kDrawing, {"-o", "other.play"}, 1,
       "svgplay: cannot write the document to " + f + "/other.play: it is a call script (its name ends in .play), and "
       "svgplay replaces no script with a document (give -o a name that ends in .svg, or remove " + f +
           "/other.play first if you mean to)"},
      {"a script of the user's in capitals as the output", kDrawing, {"-o", "other.PLAY"}, 1,
       "svgplay: cannot write the document to " + f + "/other.PLAY: it is a call script (its name ends in .play), and "
       "svgplay replaces no script with a document (give -o a name that ends in .svg, or remove " + f +
           "/other.PLAY first if you mean to)"},
      {"a link to a script of the user's as the output", kDrawing, {"-o", "link.svg"}, 1,
       "svgplay: cannot write the document to " + f + "/link.svg: it is a call script (its name ends in .play), and "
       "svgplay replaces no script with a document (give -o a name that ends in .svg, or remove " + f +
           "/other.play first if you mean to)"},
      {"the registry's File naming a script of the user's", kDrawing, {}, 1,
       "svgplay: cannot write the document to " + f + "/other.play (the File of CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER "
       "SETUP\\OUTPUT): it is a call script (its name ends in .play), and svgplay replaces no script with a document "
       "(give -o a name that ends in .svg, or remove " + f + "/other.play first if you mean to)",
       output + "\nFile = \"other.play\"\n"},
      {"a viewer without the document's name", kDrawing, {"-o", "a.svg"}, 0,
       "svgplay: warning: [CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED] Viewer = \"true\" has no %s, where the document's "
       "name goes, so the viewer is run without it and gets no file (write Viewer = \"true %s\")",
       kAdvanced + "Viewer = \"true\"\n"},
      {"a font size past the font engine's", font + "491520\nuse-font f\ntext 5 50 Hi\nclose\n", {}, 1,
       "a.play:3:1: font answered 0x80000805: the font engine failed; size=491520 is a size too large for the font "
       "engine, which sets a face at most 65535 pixels high (ask for a smaller size; the face file is not at fault)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row for `-h` must run without a script, so it goes around `replay`, which would put
    // `a.play` first. Its `script` and `registry` are not used.
    const zoltest::ProgramRun run =
        c.alone ? svgtest::run_svgplay(c.args, f) : replay(f, c.script, c.args, c.registry);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (!c.says.empty()) {
      // Help that was asked for is the program's output and goes to standard output, while
      // mistakes go to standard error, so the stream to search depends on the row.
      EXPECT_TRUE(svgtest::holds_line(c.alone ? run.out : run.err, c.says)) << run.err;
    }
    if (c.status == 2) {
      EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
      EXPECT_FALSE(std::filesystem::exists(f + "/a.svg"));
      // Reads the script back byte for byte. It matters most for the row whose registry names
      // `a.play` as the output, where a late check would already have emptied the file.
      if (!c.alone) {
        EXPECT_EQ(zoltest::read_file(f + "/a.play"), c.script);  // never written over
      }
    } else if (c.status == 0 && !c.alone) {
      // The rows that end with 0 and have a script write to `a.svg`, by default or through `-o
      // a.svg`, so one path serves them all.
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/a.svg"));
    }
    // Checked after each row and not just those that aim at these files, so a row that reaches
    // them by an unexpected way, such as through the link, is caught where it happens.
    EXPECT_EQ(zoltest::read_file(f + "/other.play"), other);
    EXPECT_EQ(zoltest::read_file(f + "/other.PLAY"), other);
  }
}

}  // namespace
