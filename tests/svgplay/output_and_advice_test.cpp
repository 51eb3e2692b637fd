// What svgplay writes where, and the errors that say what to do: `-o -`
// writes the document to standard output; a typeface the registry does not
// know lists those it knows; a document named *.svgz that is no GZIP stream
// is warned about, with the registry values that compress it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  for (const char* typeface : {"Arial", "Helvetica", "sans-serif"}) {
    const zoltest::ProgramRun run = svgtest::run_svgplay(
        {"-", "-o", "a.svg"}, temp.path(), std::string("open\nfont f typeface=\"") + typeface + "\"\nclose\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string("the registry knows no typeface '") + typeface + "': use one of "),
              std::string::npos)
        << run.err;
    for (const char* known : {"'<ttf> DejaVu Sans'", "'ZOL Sans'"}) EXPECT_NE(run.err.find(known), std::string::npos) << run.err;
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
       "svgplay: warning: " + folder + "/a.svgz is not compressed: set Compression Enabled = \"ALWAYS\", Compression "
       "Method = \"DEFLATE\" and Compression Header = \"GZIP\" under " + key + " (as examples/compressed.reg does)\n"},
      {{"-o", "b.SVGZ", "--registry", kSource + "/examples/compressed-option.reg", "--option", "4481=1"},
       "svgplay: warning: " + folder + "/b.SVGZ is a ZLIB stream, not GZIP: set Compression Header = \"GZIP\" under " +
           key + " (as examples/compressed.reg does)\n"},
      {{"-o", "c.svgz", "--registry", kSource + "/examples/compressed.reg"}, ""},
      {{"-o", "d.svg"}, ""},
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

}  // namespace
