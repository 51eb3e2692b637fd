// svgplay's page and what it says of the document: with --paper the host
// names one of the printer's papers, whose size the registry's paper table
// holds, and an opening that asks for no size gets that paper's page (one
// that asks for a size keeps it); a replay that leaves no file says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "svg_check.h"
#include "svgplay_support.h"

namespace {

// The root element's view box of a document.
std::string view_box(const std::string& svg) {
  const size_t at = svg.find("viewBox=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + 9;
  return svg.substr(start, svg.find('"', start) - start);
}

TEST(SvgplayPaper, ThePaperNamedIsThePageOfAnOpeningWithoutASize) {
  const zoltest::TempFolder temp("svgplay-paper");
  const std::string& folder = temp.path();
  zoltest::write_file(folder + "/plain.play", "open\npage\nline 10 10 50 10\nclose\n");
  zoltest::write_file(folder + "/sized.play", "open width=300 height=200\npage\nline 10 10 50 10\nclose\n");
  zoltest::write_file(folder + "/papers.reg",
                      "[CORE\\PRINTING\\PAPER SIZES\\Card]\nUnits = \"in\"\nWidth = 5.0\nHeight = 3.0\n"
                      "[CORE\\PRINTING\\ALIAS\\PAPER SIZES]\nIndex card = \"Card\"\n"
                      "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\PAPER SIZES\\Card\\MARGINS]\n");
  struct Case {
    const char* script;
    std::vector<std::string> args;
    const char* view_box;
  };
  const Case cases[] = {
      {"plain.play", {}, "0 0 816 1056"},  // Letter at 96 dots per inch
      {"plain.play", {"--paper", "Letter"}, "0 0 816 1056"},
      {"plain.play", {"--paper=A4"}, "0 0 793 1122"},  // 210 by 297 mm
      {"plain.play", {"--paper", "US Letter"}, "0 0 816 1056"},  // an alias
      {"plain.play", {"--registry", "papers.reg", "--paper", "Card"}, "0 0 480 288"},
      {"plain.play", {"--registry", "papers.reg", "--paper", "Index card"}, "0 0 480 288"},
      {"sized.play", {"--paper", "A4"}, "0 0 300 200"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = {c.script, "-o", "out" + std::to_string(n) + ".svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder);
    SCOPED_TRACE(testing::PrintToString(args));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = zoltest::read_file(folder + "/out" + std::to_string(n++) + ".svg");
    EXPECT_SVG_SOUND(svg);
    EXPECT_EQ(view_box(svg), c.view_box);
  }
}

TEST(SvgplayPaper, APaperTheRegistryLacksIsAUsageError) {
  const zoltest::TempFolder temp("svgplay-paper-unknown");
  const std::string& folder = temp.path();
  zoltest::write_file(folder + "/a.play", "open\nclose\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"a.play", "--paper", "B5"},
       "svgplay: the printer SVG lists no paper 'B5' (its PRINTER SETUP\\PAPER SIZES); it lists 'A4', 'Letter', "
       "'US Letter'\n"},
      {{"a.play", "--paper", "A4\\MARGINS"},
       "svgplay: the printer SVG lists no paper 'A4\\MARGINS' (its PRINTER SETUP\\PAPER SIZES); it lists 'A4', "
       "'Letter', 'US Letter'\n"},
      {{"a.play", "--paper"}, "svgplay: --paper needs a name\n(svgplay --help shows the usage)\n"},
      {{"a.play", "--paper="}, "svgplay: --paper needs a name\n(svgplay --help shows the usage)\n"},
  };
  for (const Case& c : cases) {
    const zoltest::ProgramRun run = svgtest::run_svgplay(c.args, folder);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.says);
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.svg"));
}

TEST(SvgplayOutcome, AReplayThatLeavesNoDocumentSaysSo) {
  const zoltest::TempFolder temp("svgplay-no-document");
  const std::string& folder = temp.path();
  struct Case {
    const char* script;
    int status;
  };
  const Case cases[] = {
      {"open width=100 height=100\npage\nmove 10 10\nmove 20 20\nclose\n", 0},  // moves draw nothing
      {"open width=100 height=100\nclose\n", 0},
      {"open query=yes\nclose\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"-", "-o", "none.svg"}, folder, c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "svgplay: nothing was drawn, so the document was discarded (" + folder + "/none.svg not written)\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.svg"));
  }
  // Drawing on a block opened for queries only is a failure, never a crash.
  const zoltest::ProgramRun run =
      svgtest::run_svgplay({"-", "-o", "none.svg"}, folder, "open query=yes\npage\nline 0 0 10 10\nclose\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("<stdin>:3:1: line answered 0x80000000"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/none.svg"));
}

}  // namespace
