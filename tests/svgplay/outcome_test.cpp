// svgplay as a new user meets it: what became of the document is said in
// every case, every failure names its object, and the files a script needs,
// its destination and its one document are checked before anything
// replays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include "svg_check.h"
#include "svgplay_support.h"

namespace {

constexpr char kDrawing[] = "open width=100 height=100\npage\nline 0 0 50 50\nend-page\nclose\n";

// What a run must show: its exit status, a line of standard error and one
// of standard output (empty: nothing there), and the files it leaves.
struct Row {
  const char* what;
  std::string script;
  std::vector<std::string> args;
  std::string registry;  // a registry file's text, given with --registry when not empty
  int status;
  std::string err_line;  // a line standard error holds ("" : standard error is empty)
  std::string out_line;  // a line standard output holds ("" : standard output is empty)
  std::vector<std::string> written;  // files the run leaves, well-formed documents
  std::vector<std::string> absent;   // files it must not leave
};

TEST(SvgplayOutcome, EveryRunSaysWhatBecameOfTheDocumentAndNamesWhatFailed) {
  const zoltest::TempFolder temp("svgplay-outcome");
  const std::string f = temp.path();
  const std::string long_name(65, 'n');
  std::filesystem::create_directory(f + "/settings");
  std::filesystem::create_directory(f + "/tmp");
  zoltest::write_file(f + "/wide.reg", std::string("\xFF\xFE[\0C\0]\0", 8));
  zoltest::write_file(f + "/words.png", "not a picture, but words");
  zoltest::write_file(f + "/empty.ttf", "");
  // A character device at a face's name (made here, never one of the
  // system's own).
  const bool device = ::mknod((f + "/device.ttf").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const std::string face_key = "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> DejaVu Serif\\CODE\\104]";
  std::filesystem::create_directory(f + "/no-faces");
  const Row rows[] = {
      {"written", kDrawing, {}, "", 0, "NOTE: 1 record was written to the file " + f + "/a.svg.",
       "svgplay: wrote " + f + "/a.svg (", {"a.svg"}, {}},
      {"nothing drawn", "open\npage\nend-page\nclose\n", {}, "", 0, "",
       "svgplay: nothing was drawn, so the document was discarded (" + f + "/a.svg not written)", {}, {"a.svg"}},
      {"not closed", "open\npage\nline 0 0 5 5\n", {}, "", 1,
       "svgplay: the document was not written: the script does not close it (add 'close')", "", {}, {"a.svg"}},
      {"no document opened", "no-op\n", {}, "", 0, "", "", {}, {"a.svg"}},
      {"empty -o", kDrawing, {"-o", ""}, "", 2, "svgplay: -o needs a file name, not an empty one", "", {}, {"a.svg"}},
      {"viewer, no -o", kDrawing, {}, "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"true %s\"\n", 0, "",
       "svgplay: handed the document to the viewer (it stays in svgplay's folder in TMPDIR for at least 10 minutes, "
       "until a later run removes it: -o keeps a copy): true " + f + "/tmp/zolhost-",
       {}, {"a.svg"}},
      {"viewer, no -o, nothing drawn", "open\npage\nend-page\nclose\n", {},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"true %s\"\n", 0, "",
       "svgplay: nothing was drawn, so the document was discarded (the viewer was not run)", {}, {"a.svg"}},
      // The viewer gets svgplay's copy: a viewer that fails leaves the
      // document in the working folder, under the script's name.
      {"failing viewer, no -o", kDrawing, {}, "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"false %s\"\n", 1,
       "svgplay: the viewer failed with exit status 1: false ", "svgplay: kept the document as " + f + "/a.svg (",
       {"a.svg"}, {}},
      {"viewer that cannot start, no -o", kDrawing, {},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"zolpdsvg-no-such-viewer %s\"\n", 1,
       "svgplay: the viewer could not be started: zolpdsvg-no-such-viewer ",
       "svgplay: kept the document as " + f + "/a.svg (", {"a.svg"}, {}},
      {"viewer and -o", kDrawing, {"-o", "kept.svg"}, "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"true %s\"\n",
       0, "NOTE: 1 record was written to the file " + f + "/kept.svg.", "svgplay: handed the document to the viewer: true " + f + "/kept.svg", {"kept.svg"}, {"a.svg"}},
      {"failing viewer and -o", kDrawing, {"-o", "kept.svg"},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"false %s\"\n", 1,
       "svgplay: the viewer failed with exit status 1: false " + f + "/kept.svg", "svgplay: wrote " + f + "/kept.svg (",
       {"kept.svg"}, {}},
      {"viewer that cannot start", kDrawing, {"-o", "kept.svg"},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"zolpdsvg-no-such-viewer %s\"\n", 1,
       "svgplay: the viewer could not be started: zolpdsvg-no-such-viewer " + f + "/kept.svg",
       "svgplay: wrote " + f + "/kept.svg (", {"kept.svg"}, {}},
      // The destination is checked before the first call replays.
      {"-o in a missing folder, found before", kDrawing, {"-o", "no-folder/b.svg", "--trace"}, "", 1,
       "svgplay: cannot write the document to " + f + "/no-folder/b.svg: the folder " + f +
           "/no-folder does not exist",
       "", {}, {"no-folder"}},
      {"registry File in a missing folder, found before", kDrawing, {"--trace"},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nFile = \"" + f + "/no-folder/c.svg\"\n", 1,
       "svgplay: cannot write the document to " + f +
           "/no-folder/c.svg (the File of CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT): the folder " + f +
           "/no-folder does not exist",
       "", {}, {"no-folder", "a.svg"}},
      {"-o below a file, found before", kDrawing, {"-o", "a.play/b.svg", "--trace"}, "", 1,
       "svgplay: cannot write the document to " + f + "/a.play/b.svg: " + f + "/a.play is not a folder", "", {},
       {"a.svg"}},
      // A second document would replace the first: the script is refused
      // whole, with the lines of both openings.
      {"two documents, found before", std::string(kDrawing) + "no-op\n" + kDrawing, {"--trace"}, "", 2,
       "a.play:7:1: a second document: svgplay writes one document a run, and line 1 opens one already (put each "
       "document in a script of its own)",
       "", {}, {"a.svg"}},
      {"an open before the first is closed, found before", "open\npage\nline 0 0 5 5\nopen\nclose\n", {"--trace"},
       "", 2, "a.play:4:1: a second document: svgplay writes one document a run, and line 1 opens one", "", {},
       {"a.svg"}},
      {"unknown printer", kDrawing, {"--printer", "NOPE"}, "", 2,
       "svgplay: the registry has no printer 'NOPE' (no key CORE\\PRINTING\\PRINTERS\\NOPE)", "", {}, {"a.svg"}},
      {"unreadable registry file", kDrawing, {"--registry", "missing.reg"}, "", 2,
       "svgplay: missing.reg: the file cannot be read: No such file or directory", "", {}, {"a.svg"}},
      {"missing PNG file, found before the first call", "open\npage\nline 0 0 5 5\nimage p file=missing.png\nclose\n",
       {"--trace"}, "", 2, "a.play:4:14: cannot read the PNG file 'missing.png': No such file or directory", "", {}, {"a.svg"}},
      {"unreadable font file", "open\npage\nfont f family=times\n", {},
       "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> DejaVu Serif\\CODE\\104]\nFile = \"" + f +
           "/missing.ttf\"\n",
       1, "host: cannot read " + f + "/missing.ttf: No such file or directory", "", {}, {"a.svg"}},
      {"a folder for a registry file", kDrawing, {"--registry", "settings"}, "", 2,
       "svgplay: settings: it is a folder, not a registry file", "", {}, {"a.svg"}},
      {"a registry file in UTF-16", kDrawing, {"--registry", "wide.reg"}, "", 2,
       "svgplay: wide.reg: the file is in UTF-16LE (its byte-order mark says so): registry files are read as UTF-8; "
       "convert it (iconv -f UTF-16LE -t UTF-8 wide.reg > NEW.reg, or save it as UTF-8 in an editor)",
       "", {}, {"a.svg"}},
      {"an empty script", "", {}, "", 2,
       "svgplay: a.play holds no call, so there is no document (a script opens one with 'open', draws on a page and "
       "ends with 'close': docs/calls.md)",
       "", {}, {"a.svg"}},
      {"a script of comments alone", "# nothing yet\n\n", {}, "", 2, "svgplay: a.play holds no call, so there is no",
       "", {}, {"a.svg"}},
      {"a file that is not a PNG file, found before", "open\npage\nline 0 0 5 5\nimage p file=words.png\nclose\n",
       {"--trace"}, "", 2,
       "a.play:4:14: cannot read the PNG file 'words.png': it is not a PNG file (it does not begin as a PNG file "
       "does; the image call takes PNG files only)",
       "", {}, {"a.svg"}},
      {"an empty PNG file, found before", "open\npage\nline 0 0 5 5\nimage p file=empty.ttf\nclose\n", {"--trace"},
       "", 2, "a.play:4:14: cannot read the PNG file 'empty.ttf': it is not a PNG file (it is empty; the image call",
       "", {}, {"a.svg"}},
      {"an empty face file", "open\npage\nfont f family=times\n", {},
       face_key + "\nFile = \"" + f + "/empty.ttf\"\n", 1,
       "a.play:3:1: font answered 0x80000805: the font engine failed; the face file " + f +
           "/empty.ttf, named by " + face_key + " (its File), is empty (point the key at a TrueType, OpenType or "
           "Type 1 face file)",
       "", {}, {"a.svg"}},
      {"a device for a face file", "open\npage\nfont f family=times\n", {},
       face_key + "\nFile = \"" + f + (device ? "/device.ttf" : "/empty.ttf") + "\"\n", 1,
       "a.play:3:1: font answered 0x80000805: the font engine failed; the face file " + f +
           (device ? "/device.ttf, named by " + face_key + " (its File), is not a regular file"
                   : "/empty.ttf, named by " + face_key + " (its File), is empty"),
       "", {}, {"a.svg"}},
      {"a font folder without the faces", kDrawing, {"--option", "4209=no-faces"}, "", 1,
       "host: cannot read no-faces/DejaVuSansMono.ttf: No such file or directory (a face of the built-in registry, "
       "looked for in the host's font folder, option 4209, which does not hold it: point option 4209 at the folder "
       "that does, or leave it unset for /usr/share/fonts/truetype/dejavu, where the Debian package "
       "fonts-dejavu-core installs it)",
       "", {}, {"a.svg"}},
      {"a font the engine cannot size", "open\npage\nfont f size=2147483647\n", {}, "", 1,
       "a.play:3:1: font answered 0x80000805: the font engine failed", "", {}, {"a.svg"}},
      {"a name over the limit", "aggregate " + long_name + "\n", {}, "", 2,
       "a.play:1:11: expected a name for the new aggregate, found '" + std::string(40, 'n') +
           "...' has 65 characters; a name has at most 64",
       "", {}, {"a.svg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(f + "/a.svg");
    std::filesystem::remove_all(f + "/kept.svg");
    zoltest::write_file(f + "/a.play", row.script);
    std::vector<std::string> args = {"a.play"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    svgtest::add_registry(args, f, row.registry);
    // A viewer's document stays in TMPDIR: a folder of the test's.
    const zoltest::ProgramRun run = svgtest::run_svgplay_in(f + "/tmp", args, f);
    EXPECT_EQ(run.status, row.status) << run.err;
    // A line that ends in the middle is a line's beginning.
    auto shows = [](const std::string& text, const std::string& line) {
      if (line.empty()) return text.empty();
      if (svgtest::holds_line(text, line)) return true;
      return ("\n" + text).find("\n" + line) != std::string::npos;
    };
    EXPECT_TRUE(shows(run.err, row.err_line)) << "standard error:\n" << run.err;
    EXPECT_TRUE(shows(run.out, row.out_line)) << "standard output:\n" << run.out;
    if (std::string(row.what).find("found before") != std::string::npos) {
      EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
    }
    for (const std::string& file : row.written) {
      const std::string svg = zoltest::read_file(f + "/" + file);
      EXPECT_FALSE(svg.empty()) << file;
      EXPECT_SVG_SOUND(svg);
    }
    for (const std::string& file : row.absent) EXPECT_FALSE(std::filesystem::exists(f + "/" + file)) << file;
    // No package is blamed for a folder.
    EXPECT_EQ(run.err.find("install the Debian package"), std::string::npos) << run.err;
  }
}

// A run never takes one of its inputs for its output: a document or image
// file that is the script, a registry file or a PNG file the script reads
// (by any path to it: "./", a link, a hard link) is refused before the
// first call replays, naming both, and every input stays byte for byte.
TEST(SvgplayOutcome, AnInputNamedAsTheOutputIsRefusedAndLeftAsItWas) {
  const zoltest::TempFolder temp("svgplay-inputs");
  const std::string f = temp.path();
  const std::string script = "open width=100 height=100\npage\nimage p file=pic.png\nbegin-image p\n"
                             "draw-image p 10 10 0 0\nend-page\nclose\n";
  const std::string registry = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nTooltips = 1\n";
  zoltest::write_file(f + "/a.play", script);
  zoltest::write_file(f + "/r.reg", registry);
  svgtest::write_png(f + "/pic.png", 2, 1, 3, {0, 0, 0, 255, 255, 255});
  const std::string picture = zoltest::read_file(f + "/pic.png");
  std::filesystem::create_symlink("a.play", f + "/link.play");
  std::filesystem::create_hard_link(f + "/a.play", f + "/hard.play");
  std::filesystem::create_directory(f + "/sub");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string says;  // after "svgplay: cannot write the document to "
  };
  const std::string rest = "; svgplay never writes over its own inputs, and nothing was written (give -o another name)";
  const Case cases[] = {
      {"the script", {"-o", "a.play"}, f + "/a.play: it is the script a.play (the same file)" + rest},
      {"the script through ./", {"-o", "./a.play"}, f + "/a.play: it is the script a.play (the same file)" + rest},
      {"the script through a folder and back", {"-o", "sub/../a.play"},
       f + "/a.play: it is the script a.play (the same file)" + rest},
      {"a link to the script", {"-o", "link.play"}, f + "/link.play: it is the script a.play (the same file)" + rest},
      {"a hard link to the script", {"-o", "hard.play"},
       f + "/hard.play: it is the script a.play (the same file)" + rest},
      {"the registry file", {"--registry", "r.reg", "-o", "r.reg"},
       f + "/r.reg: it is the registry file r.reg (the same file)" + rest},
      {"the image the script reads", {"-o", "pic.png"}, f + "/pic.png: it is the PNG file pic.png (the same file)" + rest},
      {"an image file named beside the document", {"-o", "pic"},
       f + "/pic: its image file " + f + "/pic-1.png is the PNG file pic-1.png (the same file)" + rest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The image the document would name pic-1.png is one the script reads.
    const bool beside = std::string(c.what).find("beside") != std::string::npos;
    zoltest::write_file(f + "/a.play", beside ? std::string(script).replace(script.find("pic.png"), 7, "pic-1.png")
                                              : script);
    if (beside) zoltest::write_file(f + "/pic-1.png", picture);
    const std::string script_now = zoltest::read_file(f + "/a.play");
    std::vector<std::string> args = {"a.play", "--trace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, f);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(svgtest::holds_line(run.err, "svgplay: cannot write the document to " + c.says)) << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
    EXPECT_EQ(zoltest::read_file(f + "/a.play"), script_now);
    EXPECT_EQ(zoltest::read_file(f + "/hard.play"), script_now);
    EXPECT_EQ(zoltest::read_file(f + "/r.reg"), registry);
    EXPECT_EQ(zoltest::read_file(f + "/pic.png"), picture);
    if (beside) {
      EXPECT_EQ(zoltest::read_file(f + "/pic-1.png"), picture);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(f + "/link.play"));
    for (const auto& entry : std::filesystem::directory_iterator(f))
      EXPECT_EQ(entry.path().filename().string().find(".zol"), std::string::npos) << entry.path();
  }
  // Another name is written as ever.
  const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "--registry", "r.reg", "-o", "b.svg"}, f);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_SVG_SOUND(zoltest::read_file(f + "/b.svg"));
}

// A viewer without -o that fails never loses the document: one with images
// (written with them in svgplay's folder for the viewer) is kept in the
// working folder with its image files, placed as any document is; a file
// of that name there is replaced whole, and the earlier one is gone only
// once the new set is in place.
TEST(SvgplayOutcome, AFailingViewersDocumentIsKeptWithItsImages) {
  const zoltest::TempFolder temp("svgplay-viewer-kept");
  const std::string f = temp.path();
  const std::string script =
      "open width=100 height=100\ndefine-color ink 000000\ndefine-color paper FFFFFF\npage\n"
      "image heat width=2 palette=ink,paper pixels=\"0 1 1 0\"\n"
      "begin-image heat\ndraw-image heat 10 10 0 0\nbegin-image heat\ndraw-image heat 50 50 0 0\nend-page\nclose\n";
  zoltest::write_file(f + "/m.play", script);
  zoltest::write_file(f + "/m.svg", "an earlier file");
  std::vector<std::string> args = {"m.play"};
  svgtest::add_registry(args, f, "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"false %s\"\n");
  const zoltest::ProgramRun run = svgtest::run_svgplay(args, f);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("svgplay: the viewer failed with exit status 1: false "), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("svgplay: kept the document as " + f + "/m.svg ("), std::string::npos) << run.out;
  const std::string svg = zoltest::read_file(f + "/m.svg");
  EXPECT_SVG_SOUND(svg);
  for (const char* image : {"m_1.png", "m_2.png"}) {
    EXPECT_NE(svg.find(image), std::string::npos) << image;
    EXPECT_TRUE(std::filesystem::is_regular_file(f + "/" + image)) << image;
  }
  // Nothing of the placing stays beside them.
  for (const auto& entry : std::filesystem::directory_iterator(f)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".zol"), std::string::npos) << name;
  }
}

// Without a code an aggregate draws what its kind naturally gives: the same
// document as the code the manual names for it.
TEST(SvgplayOutcome, AnAggregateWithoutACodeDrawsItsKindsNaturalDrawing) {
  const zoltest::TempFolder temp("svgplay-natural");
  const std::string f = temp.path();
  struct Case {
    const char* kind;
    const char* values;
    const char* code;
  };
  const Case cases[] = {{"points", "10,10 20,30 40,5", "4"},
                        {"lines", "10,10 90,90 10,90 90,10", "1"},
                        {"boxes", "10,10 30,20 50,50 20,30", "1"},
                        {"arcs", "50,50 30,20 0,5760", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string documents[2];
    for (int coded = 0; coded < 2; ++coded) {
      const std::string script = std::string("open width=100 height=100\npage\nmake-aggregate a kind=") + c.kind +
                                 " values=\"" + c.values + "\"\ndraw-aggregate a" +
                                 (coded != 0 ? std::string(" code=") + c.code : std::string()) +
                                 "\nrewrite-aggregate a values=\"" + c.values + "\"" +
                                 (coded != 0 ? std::string(" code=") + c.code : std::string()) + "\nend-page\nclose\n";
      const zoltest::ProgramRun run = svgtest::run_svgplay({"-", "-o", "n.svg"}, f, script);
      EXPECT_EQ(run.status, 0) << run.err;
      documents[coded] = zoltest::read_file(f + "/n.svg");
      EXPECT_SVG_SOUND(documents[coded]);
    }
    EXPECT_FALSE(documents[0].empty());
    EXPECT_EQ(documents[0], documents[1]);
  }
}

}  // namespace
