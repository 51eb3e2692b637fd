// What svgplay writes where, and the errors that say what to do: `-o -`
// writes the document to standard output, and the notes say so; a typeface
// the registry does not know lists those it knows; a document named *.svgz
// that is no GZIP stream, and a compressed one named *.svg, are warned
// about; so are hot spots dropped with Tooltips off and registry names the
// driver never reads; the printer's viewer gets a file named as the
// document is, and finds it after later runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_delivery.h"
#include "svg_check.h"
#include "svgplay_support.h"

namespace {

const std::string kSource = ZOL_SOURCE_DIR;
constexpr char kDrawing[] = "open width=120 height=80\npage\nline 0 0 120 80\ndevice-status\nclose\n";

TEST(SvgplayOutput, DashWritesTheDocumentToStandardOutputAndTheRestToStandardError) {
  const zoltest::TempFolder temp("svgplay-stdout");
  const std::string& folder = temp.path();
  // The same script written to a file, for the bytes to compare.
  zoltest::write_file(folder + "/a.play", kDrawing);
  const zoltest::ProgramRun file = svgtest::run_svgplay({"a.play", "-o", "a.svg"}, folder);
  ASSERT_EQ(file.status, 0) << file.err;
  const std::string expected = zoltest::read_file(folder + "/a.svg");

  for (const std::vector<std::string>& args : {std::vector<std::string>{"-", "-o", "-"}, {"a.play", "--output=-"}}) {
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder, kDrawing);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_SVG_SOUND(run.out);
    EXPECT_EQ(run.out, expected);
    // The query's answer and the report go to standard error.
    EXPECT_NE(run.err.find("device-status: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("svgplay: wrote the document to standard output (" + std::to_string(expected.size()) +
                           " bytes)\n"),
              std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/-"));
  // Nothing is left where the document was spooled.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_TRUE(entry.path().filename() == "a.play" || entry.path().filename() == "a.svg") << entry.path();
}

TEST(SvgplayOutput, DashKeepsACompressedStreamAndPutsImagesInTheWorkingFolder) {
  const zoltest::TempFolder temp("svgplay-stdout-images");
  const std::string& folder = temp.path();
  const zoltest::ProgramRun run = svgtest::run_svgplay(
      {kSource + "/examples/images.play", "-o", "-", "--registry", kSource + "/examples/compressed.reg"}, folder);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.out.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(run.out[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(run.out[1]), 0x8B);
  std::string error;
  const std::string svg = zoltest::inflated(run.out, 15 + 16, &error);
  EXPECT_EQ(error, "");
  EXPECT_SVG_SOUND(svg);
  // The document names its images by name alone; they are where a document
  // saved in the working folder finds them.
  EXPECT_NE(svg.find("xlink:href=\"images_1.png\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder + "/images_1.png"));
  EXPECT_NE(run.err.find("svgplay: wrote " + folder + "/images_1.png ("), std::string::npos) << run.err;
  // The notes name what the user sees, never the host's folder.
  EXPECT_NE(run.err.find(" records were written to standard output.\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("NOTE: The image files of images were written in the working folder " + folder + ".\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("zolhost-"), std::string::npos) << run.err;
}

TEST(SvgplayOutput, DashWithNothingDrawnWritesNothing) {
  const zoltest::TempFolder temp("svgplay-stdout-empty");
  const zoltest::ProgramRun run = svgtest::run_svgplay({"-", "-o", "-"}, temp.path(), "open\nclose\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("svgplay: nothing was drawn, so the document was discarded (nothing written)\n"),
            std::string::npos)
      << run.err;
}

TEST(SvgplayAdvice, AnUnknownTypefaceListsTheTypefacesTheRegistryKnows) {
  const zoltest::TempFolder temp("svgplay-typeface");
  for (const char* typeface : {"Arial", "Helvetica", "sans-serif", "<ttf> Arial", "<Body>"}) {
    const zoltest::ProgramRun run = svgtest::run_svgplay(
        {"-", "-o", "a.svg"}, temp.path(), std::string("open\nfont f typeface=\"") + typeface + "\"\nclose\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string("the registry knows no typeface '") + typeface + "': use one of "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("use one of " + svgtest::kKnownTypefaces + " (or leave typeface out"), std::string::npos)
        << run.err;
    const size_t line = run.err.find("font answered");
    ASSERT_NE(line, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n', line), run.err.size() - 1) << "one line: " << run.err;
  }
  // Every typeface listed resolves.
  const zoltest::ProgramRun listed = svgtest::run_svgplay({"-", "-o", "a.svg"}, temp.path(), "open\nfont f typeface=Arial\n");
  const size_t from = listed.err.find("use one of ");
  ASSERT_NE(from, std::string::npos) << listed.err;
  std::string script = "open\n";
  int count = 0;
  for (size_t at = listed.err.find('\'', from); at != std::string::npos && at < listed.err.find(" (or", from);) {
    const size_t end = listed.err.find('\'', at + 1);
    script += "font f" + std::to_string(count++) + " typeface=\"" + listed.err.substr(at + 1, end - at - 1) + "\"\n";
    at = listed.err.find('\'', end + 1);
  }
  EXPECT_GE(count, 3);
  const zoltest::ProgramRun each = svgtest::run_svgplay({"-", "-o", "a.svg"}, temp.path(), script + "close\n");
  EXPECT_EQ(each.status, 0) << script << each.err;
  // ... and a face of the font engine by its name alone, and the face the
  // warning of characters a face lacks names, do too.
  const zoltest::ProgramRun alone = svgtest::run_svgplay(
      {"-", "-o", "a.svg"}, temp.path(),
      "open\npage\nfont a typeface=\"Nimbus Sans\"\nfont b typeface=\"<ttf> WenQuanYi Micro Hei\"\nuse-font b\n"
      "text 5 20 \"\xE6\x97\xA5\"\nclose\n");
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_SVG_SOUND(zoltest::read_file(temp.file("a.svg")));
}

TEST(SvgplayAdvice, AnSvgzThatIsNoGzipStreamIsWarnedAbout) {
  const zoltest::TempFolder temp("svgplay-svgz");
  const std::string& folder = temp.path();
  zoltest::write_file(folder + "/a.play", kDrawing);
  const std::string key = "CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED";
  struct Case {
    std::vector<std::string> args;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {{"-o", "a.svgz"},
       "svgplay: warning: " + folder + "/a.svgz is not compressed, though its name ends in .svgz: set Compression "
       "Enabled = \"ALWAYS\" and Compression Method = \"DEFLATE\" under " + key + " (as examples/compressed.reg does)\n"},
      {{"-o", "b.SVGZ", "--registry", kSource + "/examples/compressed-option.reg", "--option", "4481=1"},
       "svgplay: warning: " + folder + "/b.SVGZ is a ZLIB stream, not GZIP, though its name ends in .SVGZ: set "
       "Compression Header = \"GZIP\" under " + key + " (as examples/compressed.reg does)\n"},
      // Only what is not set yet is named: OPTION with option 4481 off.
      {{"-o", "g.svgz", "--registry", kSource + "/examples/compressed-option.reg", "--option", "4481=0"},
       "svgplay: warning: " + folder + "/g.svgz is not compressed, though its name ends in .svgz: set Compression "
       "Header = \"GZIP\" under " + key + "; option 4481 is 0, and Compression Enabled = \"OPTION\" compresses only "
       "when it is 1 (give --option 4481=1)\n"},
      {{"-o", "h.zz"}, "svgplay: warning: " + folder + "/h.zz is not compressed, though its name ends in .zz: set "
       "Compression Enabled = \"ALWAYS\", Compression Method = \"DEFLATE\" and Compression Header = \"ZLIB\" under " +
       key + "\n"},
      {{"-o", "c.svgz", "--registry", kSource + "/examples/compressed.reg"}, ""},
      {{"-o", "d.svg"}, ""},
      // Compressed, named as plain SVG.
      {{"-o", "e.svg", "--registry", kSource + "/examples/compressed.reg"},
       "svgplay: warning: " + folder + "/e.svg is compressed (GZIP), though its name ends in .svg: name it .svgz\n"},
      {{"-o", "f.svg", "--registry", kSource + "/examples/compressed-option.reg"},
       "svgplay: warning: " + folder + "/f.svg is compressed (ZLIB), though its name ends in .svg: name it .svgz and "
       "set Compression Header = \"GZIP\" (as examples/compressed.reg does)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"a.play"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t warned = run.err.find("svgplay: warning: ");
    if (c.warning.empty())
      EXPECT_EQ(warned, std::string::npos) << c.args[1] << ": " << run.err;
    else
      EXPECT_EQ(run.err.substr(warned == std::string::npos ? 0 : warned), c.warning) << c.args[1];
  }
}

// What a document loses without an error is said in one warning line each:
// hot spots the Tooltips option drops, and a value or key under the
// printer's registry key that the driver never reads (with the nearest name
// it reads there). None is said where nothing is lost.
TEST(SvgplayAdvice, WhatTheDocumentLosesIsWarnedAboutInALineEach) {
  const zoltest::TempFolder temp("svgplay-lost");
  const std::string& folder = temp.path();
  zoltest::write_file(folder + "/links.play",
                      "open width=100 height=100\npage name=P\nlink page=P points=0,0,50,50 href=https://example.org\n"
                      "tooltip page=P points=50,50,90,90 title=tip\nline 0 0 50 50\nend-page\nclose\n");
  const std::string printer = "CORE\\PRINTING\\PRINTERS\\SVG";
  const std::string dropped = "svgplay: warning: 2 link and tooltip calls were dropped: the printer's Tooltips option "
                              "is off (set Tooltips = 1 under [" + printer +
                              "\\ADVANCED], as examples/linked-bars.reg does)";
  struct Case {
    const char* what;
    std::string registry;  // --registry text ("" none; "@name" an example's file)
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"Tooltips off", "", {dropped}},
      {"Tooltips on", "@linked-bars.reg", {}},
      {"Tooltips set to 0", std::string("[") + printer + "\\ADVANCED]\nTooltips = 0\n",
       {"svgplay: warning: 2 link and tooltip calls were dropped: the printer's Tooltips option is off (Tooltips = 0 "
        "stands there: set Tooltips = 1 under [" + printer + "\\ADVANCED], as examples/linked-bars.reg does)"}},
      {"a misspelt value", std::string("[") + printer + "\\ADVANCED]\nTooltip = 1\n",
       {"svgplay: warning: the driver never reads the value 'Tooltip' of [" + printer +
            "\\ADVANCED] (the nearest name it reads there: 'Tooltips')",
        dropped}},
      {"a misspelt key", std::string("[") + printer + "\\ADVANCD]\nTooltips = 1\n",
       {"svgplay: warning: the driver never reads the key [" + printer +
            "\\ADVANCD] (the nearest key it reads there: 'ADVANCED')",
        dropped}},
      {"a misspelt value deeper down", std::string("[") + printer + "\\DEFAULT SETTINGS]\nPaper size = \"A4\"\nPapersize = \"A4\"\n",
       {"svgplay: warning: the driver never reads the value 'Papersize' of [" + printer +
            "\\DEFAULT SETTINGS] (the nearest name it reads there: 'Paper Size')",
        dropped}},
      {"a key below a key of names the user chooses", std::string("[") + printer + "\\PRINTER SETUP\\PAPER SIZES\\Mine\\MARGINS]\nTop = 1.0\n",
       {dropped}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"links.play", "-o", "a.svg"};
    if (!c.registry.empty()) {
      args.push_back("--registry");
      if (c.registry[0] == '@') {
        args.push_back(kSource + "/examples/" + c.registry.substr(1));
      } else {
        zoltest::write_file(folder + "/r.reg", c.registry);
        args.push_back("r.reg");
      }
    }
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_SVG_SOUND(zoltest::read_file(folder + "/a.svg"));
    std::vector<std::string> warned;
    for (size_t at = run.err.find("svgplay: warning: "); at != std::string::npos;
         at = run.err.find("svgplay: warning: ", at + 1))
      warned.push_back(run.err.substr(at, run.err.find('\n', at) - at));
    EXPECT_EQ(warned, c.warnings) << run.err;
  }
  // No example's registry file holds a name the driver never reads.
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples")) {
    if (entry.path().extension() != ".reg") continue;
    const zoltest::ProgramRun run =
        svgtest::run_svgplay({kSource + "/examples/first.play", "-o", "b.svgz", "--registry", entry.path().string()}, folder);
    EXPECT_EQ(run.err.find("never reads"), std::string::npos) << entry.path() << ": " << run.err;
  }
}

// Without -o svgplay hands the printer's viewer its copy of the document:
// the file's name ends as the document's does, so that a browser shows it
// as SVG, and it holds the whole document.
TEST(SvgplayOutput, TheViewerGetsAFileNamedAsTheDocumentIs) {
  const zoltest::TempFolder temp("svgplay-viewer-name");
  const std::string& folder = temp.path();
  std::filesystem::create_directory(folder + "/tmp");
  zoltest::write_file(folder + "/a.play", kDrawing);
  zoltest::write_file(folder + "/view.sh", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/seen\"\ncp \"$1\" \"$(dirname \"$0\")/seen.doc\"\n");
  std::filesystem::permissions(folder + "/view.sh", std::filesystem::perms::owner_all);
  const std::string advanced = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"" + folder + "/view.sh %s\"\n";
  const std::string output = "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nFile = ";
  struct Case {
    const char* what;
    std::string file;  // the registry's File ("": none, the script's name with .svg)
    const char* ending;
    bool gzip;
  };
  const Case cases[] = {
      {"the script's name", "", ".svg", false},
      {"the registry's File, compressed", folder + "/c.svgz", ".svgz", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zoltest::write_file(folder + "/r.reg", advanced + (c.file.empty() ? "" : output + "\"" + c.file + "\"\n"));
    std::vector<std::string> args = {"a.play", "--registry", "r.reg"};
    if (c.gzip) {
      args.push_back("--registry");
      args.push_back(kSource + "/examples/compressed.reg");
    }
    const zoltest::ProgramRun run = svgtest::run_svgplay_in(folder + "/tmp", args, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string seen = zoltest::read_file(folder + "/seen");
    while (!seen.empty() && seen.back() == '\n') seen.pop_back();
    const std::string ending = c.ending;
    ASSERT_GE(seen.size(), ending.size());
    EXPECT_EQ(seen.substr(seen.size() - ending.size()), ending) << seen;
    std::string document = zoltest::read_file(folder + "/seen.doc");
    if (c.gzip) {
      std::string error;
      document = zoltest::inflated(document, 15 + 16, &error);
      EXPECT_EQ(error, "");
    }
    EXPECT_SVG_SOUND(document);
    EXPECT_NE(run.out.find("svgplay: handed the document to the viewer (it stays in svgplay's folder in TMPDIR for at "
                           "least 10 minutes, until a later run removes it: -o keeps a copy): " + folder + "/view.sh " + seen + "\n"),
              std::string::npos)
        << run.out;
  }
}

// A viewer that hands the file on and returns at once (a launcher that
// passes it to a browser already running) finds the document when it
// reads it a second later, with its images, though a run with -o came
// between (a Makefile's next line, a loop): the viewer's folder outlives
// later runs for its grace, and the first run after the grace reclaims it,
// as it does a folder whose mark is dated past the grace in the future (a
// clock set back).
TEST(SvgplayOutput, AViewerThatReturnsAtOnceStillFindsTheDocument) {
  const zoltest::TempFolder temp("svgplay-viewer-later");
  const std::string& f = temp.path();
  const std::string tmp = f + "/tmp";
  std::filesystem::create_directory(tmp);
  const struct {
    bool images;
    long long marked;  // the mark's date, from now, once read: past the grace either way
  } rows[] = {{false, -zolhost::kKeptFolderGrace - 1}, {true, zolhost::kKeptFolderGrace + 60}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.images ? "with images" : "without images");
    std::filesystem::remove(f + "/seen.svg");
    std::filesystem::remove(f + "/seen.png");
    zoltest::write_file(f + "/a.play", row.images ? "open width=100 height=100\npage\nimage g width=2 pixels=FF0000,"
                                                    "00FF00\nbegin-image g\ndraw-image g 1 1 0 0\nline 0 0 5 5\nclose\n"
                                                  : kDrawing);
    // The copy is made a second after the viewer's command returned.
    zoltest::write_file(f + "/r.reg", R"([CORE\PRINTING\PRINTERS\SVG\ADVANCED]
Viewer = "sh -c \"(sleep 1; cp %s seen.svg; cp \\\"$(dirname %s)\\\"/a_1.png seen.png) &\""
)");
    const zoltest::ProgramRun run = svgtest::run_svgplay_in(tmp, {"a.play", "--registry", "r.reg"}, f);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("svgplay: handed the document to the viewer (it stays in svgplay's folder in TMPDIR for at "
                           "least 10 minutes, until a later run removes it: -o keeps a copy): "),
              std::string::npos)
        << run.out;
    // At once, another run with the same TMPDIR.
    const zoltest::ProgramRun next = svgtest::run_svgplay_in(tmp, {"a.play", "-o", "b.svg"}, f);
    EXPECT_EQ(next.status, 0) << next.err;
    std::string svg;
    for (int wait = 0; wait < 300 && (svg.empty() || svg.find("</svg>") == std::string::npos); ++wait) {
      ::usleep(100000);
      svg = zoltest::read_file(f + "/seen.svg");
    }
    EXPECT_SVG_SOUND(svg);
    EXPECT_NE(svg.find("<path d=\"M0 0L"), std::string::npos) << svg;
    if (row.images) {
      // cp makes the file before it writes it: wait for its signature.
      std::string png;
      for (int wait = 0; wait < 300 && png.size() < 8; ++wait) {
        ::usleep(100000);
        png = zoltest::read_file(f + "/seen.png");
      }
      EXPECT_EQ(png.substr(1, 3), "PNG");
    }
    // The viewer's folder stays in TMPDIR, marked; once its mark is dated
    // past the grace, the next run takes it away.
    const std::vector<std::string> left = zoltest::names_in(tmp);
    ASSERT_EQ(left.size(), 1u);
    const std::string mark = tmp + "/" + left[0] + "/" + zolhost::kKeptFolderStamp;
    ASSERT_TRUE(std::filesystem::is_regular_file(mark));
    const timespec dated[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(::time(nullptr) + row.marked), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, mark.c_str(), dated, 0), 0);
    const zoltest::ProgramRun after = svgtest::run_svgplay_in(tmp, {"a.play", "-o", "b.svg"}, f);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(zoltest::names_in(tmp).empty());
  }
}

}  // namespace
