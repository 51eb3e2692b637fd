// The player through the loaded module: the driver's answers, the host
// records the calls make, and the settings that reach the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "control_blocks.h"
#include "fixtures.h"
#include "host/control_blocks.h"
#include "host/files.h"
#include "host/pictures.h"
#include "host/services.h"
#include "host_options.h"
#include "host_registry.h"
#include "link_areas.h"
#include "player.h"
#include "png_file.h"
#include "script.h"
#include "svgplay_support.h"

namespace {

using svgplay::PlayOptions;

// A stream whose bytes the test reads afterwards.
class Capture {
 public:
  Capture() : file_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

struct Played {
  int status = -1;
  std::string out;
  std::string err;
};

class PlayerTest : public zoltest::HostFixture {
 protected:
  // Parses and replays `text` on this test's host.
  Played play(const std::string& text, PlayOptions options = {}, const std::string& source = "t.play") {
    svgplay::Script script;
    svgplay::ScriptError error;
    Played played;
    if (!svgplay::parse_script(text, source, &script, &error)) {
      ADD_FAILURE() << format_error(source, error);
      return played;
    }
    if (options.output.empty()) options.output = folder_ + "/out.svg";
    Capture out, err;
    played.status = svgplay::play(host(), script, options, out.file(), err.file());
    played.out = out.text();
    played.err = err.text();
    return played;
  }

  std::string folder_ = svgtest::make_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
};

const char kNotBuilt[] = "answered 0x80000001: not provided (the entry or host routine is not built yet)";

TEST_F(PlayerTest, OpenIsAnsweredByTheDriverAndTheReplayStopsAtItsLine) {
  const Played p = play("# a bar chart\nopen width=800 height=600\nline 0 0 10 10\nclose\n");
  EXPECT_EQ(p.status, svgplay::kExitDriverFailure);
  EXPECT_EQ(p.err, std::string("t.play:2:1: open ") + kNotBuilt + "\n");
  EXPECT_EQ(p.out, "");
}

TEST_F(PlayerTest, KeepGoingReportsEveryFailureAndStillExitsOne) {
  PlayOptions options;
  options.keep_going = true;
  const Played p = play("open\nno-op\nclose\n", options);
  EXPECT_EQ(p.status, svgplay::kExitDriverFailure);
  EXPECT_EQ(p.err, std::string("t.play:1:1: open ") + kNotBuilt + "\nt.play:3:1: close " + kNotBuilt + "\n");
}

// Every call of every corpus script and of the manual's example reaches its
// entry and gets an answer (a status, or "done" for entries without one).
TEST_F(PlayerTest, EveryCallOfTheCorpusAndTheManualIsReplayedAndAnswered) {
  const std::string png = folder_ + "/photo.png";
  svgtest::write_png(png, 2, 1, 3, {255, 0, 0, 0, 0, 255});
  std::vector<std::pair<std::string, std::string>> scripts;
  std::string manual = svgtest::readme_calls();
  const size_t at = manual.find("file=photo.png");
  ASSERT_NE(at, std::string::npos);
  manual.replace(at, 14, "file=" + png);
  scripts.emplace_back("README.md", manual);
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZOL_SOURCE_DIR) + "/tests/svgplay/corpus"))
    scripts.emplace_back(entry.path().filename().string(), svgtest::read_file(entry.path().string()));

  int calls = 0;
  for (const auto& [name, text] : scripts) {
    PlayOptions options;
    options.keep_going = true;
    options.trace = true;
    const Played p = play(text, options, name);
    EXPECT_TRUE(p.status == svgplay::kExitOk || p.status == svgplay::kExitDriverFailure) << name << "\n" << p.err;
    svgplay::Script script;
    svgplay::ScriptError error;
    ASSERT_TRUE(svgplay::parse_script(text, name, &script, &error));
    for (const svgplay::Call& call : script.calls) {
      ++calls;
      const std::string where =
          name + ":" + std::to_string(call.line) + ":" + std::to_string(call.column) + ": " + call.spec->name + " ";
      EXPECT_TRUE(p.err.find(where + "-> ") != std::string::npos || p.err.find(where + "answered ") != std::string::npos)
          << where << "was not answered\n" << p.err;
    }
  }
  EXPECT_GT(calls, 100);
}

TEST_F(PlayerTest, TheUserAggregateVectorAnswersThroughTheModule) {
  const Played p = play(
      "aggregate pts kind=points capacity=1\n"
      "add-point pts 10 20\n"
      "add-point pts 30 5\n"
      "end-run pts\n"
      "aggregate-box pts\n"
      "make-aggregate segs kind=lines values=\"0,0,10,10 -5,3,2,40\"\n"
      "aggregate-box segs\n"
      "aggregate boxes kind=boxes\n"
      "add-box boxes 10 10 20 30\n"
      "aggregate-box boxes\n"
      "aggregate arcs kind=arcs\n"
      "add-arc arcs 50 50 10 20 0 90\n"
      "aggregate-box arcs\n"
      "make-aggregate far kind=points values=100,-100\n"
      "join-aggregates both pts far\n"
      "aggregate-box both\n"
      "aggregate empty\n"
      "aggregate-box empty\n"
      "free-aggregate both\n"
      "free-aggregate pts\n"
      "no-op\n");
  EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;
  EXPECT_EQ(p.out,
            "aggregate-box: pts from (10, 5) to (30, 20)\n"
            "aggregate-box: segs from (-5, 0) to (10, 40)\n"
            "aggregate-box: boxes from (10, 10) to (30, 40)\n"
            "aggregate-box: arcs from (40, 30) to (60, 70)\n"
            "aggregate-box: both from (10, -100) to (100, 20)\n"
            "aggregate-box: empty from (32767, 32767) to (-32767, -32767)\n");
  EXPECT_EQ(p.err, "");
}

TEST_F(PlayerTest, AWrongAggregateRequestIsTheDriversFailure) {
  // A line added to a points aggregate: the driver refuses it.
  const Played p = play("aggregate pts kind=points\nadd-line pts 0 0 1 1\n");
  EXPECT_EQ(p.status, svgplay::kExitDriverFailure);
  EXPECT_EQ(p.err, "t.play:2:1: add-line answered 0x80004819: the aggregate cannot take this request\n");
}

TEST_F(PlayerTest, RegistryFilesOptionsPrinterAndOutputReachTheHost) {
  const std::string first = folder_ + "/first.reg", second = folder_ + "/second.reg";
  svgtest::write_file(first,
                      "[CORE\\PRINTING]\nDEFAULT PRINTER = \"Plotter\"\n"
                      "[CORE\\PRINTING\\PRINTERS\\Plotter\\PRINTER SETUP\\OUTPUT]\nFile = \"" +
                          folder_ + "/plotted.svg\"\n[CORE\\PRINTING\\PRINTERS\\Plotter\\ADVANCED]\nTooltips = 0\n");
  svgtest::write_file(second, "[CORE\\PRINTING\\PRINTERS\\Plotter\\ADVANCED]\nTooltips = 1\n");
  PlayOptions options;
  options.registries = {first, second};
  options.options = {{4481, "1"}, {4483, "0x9"}, {4508, "Quarterly report"}};
  options.output = folder_ + "/../" + std::filesystem::path(folder_).filename().string() + "/./chosen.svg";
  svgplay::Script script;
  svgplay::ScriptError error;
  ASSERT_TRUE(svgplay::parse_script("no-op\n", "t.play", &script, &error));
  Capture out, err;
  ASSERT_EQ(svgplay::play(host(), script, options, out.file(), err.file()), svgplay::kExitOk) << err.text();

  const auto* tooltips = zolhost::registry(host()).value("CORE\\PRINTING\\PRINTERS\\Plotter\\ADVANCED", "Tooltips");
  ASSERT_NE(tooltips, nullptr);
  int64_t value = 0;
  std::memcpy(&value, tooltips->bytes.data(), sizeof value);
  EXPECT_EQ(value, 1);  // the second file over the first

  auto number = reinterpret_cast<zolhost::yyrn6gf_fn*>(host().service(zolhost::kService_yyrn6gf));
  ASSERT_EQ(number(4481, 0, &value, 0, env()), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(number(4483, 0, &value, 0, env()), 0);
  EXPECT_EQ(value, 9);
  EXPECT_NE(number(4508, 0, &value, 0, env()), 0);  // a text: no number
  auto text = reinterpret_cast<zolhost::yyrcgef_fn*>(host().service(zolhost::kService_yyrcgef));
  char* title = nullptr;
  int32_t length = 0;
  ASSERT_EQ(text(0, 4508, 0, 0, 0, &title, &length, 0, env()), 0);
  EXPECT_EQ(std::string(title, static_cast<size_t>(length)), "Quarterly report");

  EXPECT_EQ(zolhost::print_options(host()).printer, "Plotter");
  // -o wins over the registry's File, made absolute and plain.
  auto info = reinterpret_cast<zolhost::yxrinfo_fn*>(host().service(zolhost::kService_yxrinfo));
  zolhost::FileInformation file{};
  ASSERT_EQ(info(nullptr, "SVGOUT  ", env(), 0, 0, &file), 0);
  EXPECT_EQ(std::string(file.name, static_cast<size_t>(file.name_length)),
            std::filesystem::absolute(folder_ + "/chosen.svg").lexically_normal().string());
}

TEST_F(PlayerTest, WithoutOutputTheRegistryFileOrTheScriptNameHolds) {
  load_registry("[CORE\\PRINTING\\PRINTERS\\Plotter\\PRINTER SETUP\\OUTPUT]\nFile = \"/tmp/plotter.svg\"\n");
  struct Case {
    const char* printer;
    const char* script;
    const char* output;
  };
  const Case cases[] = {
      {"Plotter", "charts/bar.play", "/tmp/plotter.svg"},
      {"SVG", "charts/bar.play", "charts/bar.svg"},
      {"SVG", "bar", "bar.svg"},
      {"SVG", "bar.svg", "bar.svg.svg"},
      {"SVG", "v1.2/bar", "v1.2/bar.svg"},
      {"SVG", ".hidden", ".hidden.svg"},
      {"SVG", "a.b.play", "a.b.svg"},
      {"SVG", "-", "svgplay.svg"},
      {"SVG", "<stdin>", "svgplay.svg"},
  };
  for (const Case& c : cases) EXPECT_EQ(svgplay::default_output(host(), c.printer, c.script), c.output) << c.script;
  EXPECT_EQ(svgplay::printer_name(host(), ""), "SVG");
  EXPECT_EQ(svgplay::printer_name(host(), "Plotter"), "Plotter");
}

TEST_F(PlayerTest, OptionValuesSetNumbersOnlyWhenTheyAreNumbers) {
  struct Case {
    const char* value;
    bool number;
    int64_t expected;
  };
  const Case cases[] = {{"12", true, 12},   {"-3", true, -3},     {"0x1F", true, 31},  {"abc", false, 0},
                        {"", false, 0},     {"12abc", false, 0},  {"1.5", false, 0}, {"+7", true, 7}};
  auto number = reinterpret_cast<zolhost::yyrn6gf_fn*>(host().service(zolhost::kService_yyrn6gf));
  int32_t option = 5000;
  for (const Case& c : cases) {
    svgplay::apply_option(host(), ++option, c.value);
    int64_t value = 0;
    const int32_t status = number(option, 0, &value, 0, env());
    EXPECT_EQ(status == 0, c.number) << c.value;
    if (c.number) {
      EXPECT_EQ(value, c.expected) << c.value;
    }
  }
}

TEST_F(PlayerTest, PagesAndHotSpotsBecomeTheHostsRecords) {
  const Played p = play(
      "page name=Sales description=\"Sales by quarter\"\n"
      "link page=Sales points=\"10,20 90,70\" href=\"https://example.org/q?a=1\" title=\"First quarter\"\n"
      "tooltip page=Sales points=\"200,150 250,150 225,200\" title=\"A triangle\"\n"
      "link page=P2 points=0,0,5,5 shape=poly attributes=\"HREF='x'\"\n");
  EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;

  // The picture record the page entry reads: name, description, and the
  // option that lets the description through.
  zolhost::ControlBlocks& blocks = host().control_blocks();
  int32_t slot = 0;
  zolhost::ControlBlockAnchor* owner = nullptr;
  ASSERT_EQ(blocks.find(blocks.default_anchor(), zolhost::kTokenGcbGsublib, &slot, &owner), 0);
  auto* gsublib = static_cast<zolhost::GsublibRecord*>(blocks.record(blocks.default_anchor(), slot));
  ASSERT_NE(gsublib, nullptr);
  ASSERT_NE(gsublib->picture->name, nullptr);
  EXPECT_EQ(gsublib->picture->name->has_name, 1);
  EXPECT_EQ(std::string(gsublib->picture->name->text, static_cast<size_t>(gsublib->picture->name->length)), "Sales");
  ASSERT_NE(gsublib->picture->description, nullptr);
  EXPECT_EQ(std::string(gsublib->picture->description->text,
                        static_cast<size_t>(gsublib->picture->description->length)),
            "Sales by quarter");
  ASSERT_NE(gsublib->options, nullptr);
  EXPECT_TRUE(gsublib->options->page_flags & zolhost::kCopyPageDescription);

  const auto& areas = zolhost::link_areas(host());
  ASSERT_EQ(areas.size(), 3u);
  const std::string link = "HREF=\"https://example.org/q?a=1\" TITLE=\"First quarter\"";
  EXPECT_EQ(std::string(areas[0].page, 8), "Sales   ");
  EXPECT_EQ(std::string(areas[0].shape, 4), "RECT");
  EXPECT_EQ(std::string(areas[0].link, link.size()), link);
  EXPECT_EQ(areas[0].link[link.size()], ' ');  // blank-padded to 1024
  EXPECT_EQ(areas[0].length, static_cast<double>(link.size()));
  EXPECT_EQ(areas[0].nxy, 2.0);
  EXPECT_EQ(areas[0].points[1].x, 90.0);
  EXPECT_EQ(areas[0].points[1].y, 70.0);
  EXPECT_EQ(areas[0].points[2].x, 0.0);
  EXPECT_EQ(std::string(areas[1].shape, 4), "POLY");
  EXPECT_EQ(areas[1].nxy, 3.0);
  EXPECT_EQ(std::string(areas[1].link, 20), "TITLE=\"A triangle\"  ");
  EXPECT_EQ(std::string(areas[2].page, 8), "P2      ");
  EXPECT_EQ(std::string(areas[2].shape, 4), "POLY");
  EXPECT_EQ(std::string(areas[2].link, 8), "HREF='x'");
}

TEST_F(PlayerTest, APageWithoutNameOrDescriptionLeavesThePictureWithout) {
  const Played p = play("page name=First description=D\npage\n");
  EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;
  zolhost::ControlBlocks& blocks = host().control_blocks();
  int32_t slot = 0;
  zolhost::ControlBlockAnchor* owner = nullptr;
  ASSERT_EQ(blocks.find(blocks.default_anchor(), zolhost::kTokenGcbGsublib, &slot, &owner), 0);
  auto* gsublib = static_cast<zolhost::GsublibRecord*>(blocks.record(blocks.default_anchor(), slot));
  EXPECT_EQ(gsublib->picture->name, nullptr);
  EXPECT_EQ(gsublib->picture->description, nullptr);
}

TEST_F(PlayerTest, FilesTheHostCannotReadAreScriptErrorsAndStopTheReplay) {
  struct Case {
    std::string script;
    std::string prefix;  // of the report
  };
  svgtest::write_file(folder_ + "/not.png", "plain text");
  const Case cases[] = {
      {"image i file=" + folder_ + "/missing.png\nopen\n", "t.play:1:14: cannot read the PNG file '"},
      {"image i file=" + folder_ + "/not.png\nopen\n", "t.play:1:14: cannot read the PNG file '"},
  };
  for (const Case& c : cases) {
    const Played p = play(c.script);
    EXPECT_EQ(p.status, svgplay::kExitScriptError);
    EXPECT_EQ(p.err.rfind(c.prefix, 0), 0u) << p.err;
    EXPECT_EQ(p.err.find("open"), std::string::npos) << "replayed past the error: " << p.err;
  }
  PlayOptions options;
  options.registries = {folder_ + "/none.reg"};
  const Played p = play("no-op\n", options);
  EXPECT_EQ(p.status, svgplay::kExitScriptError);
  EXPECT_EQ(p.err.rfind("svgplay: ", 0), 0u) << p.err;
  EXPECT_NE(p.err.find("none.reg"), std::string::npos) << p.err;
}

TEST(PngFile, ReadsRgbAndRgbaAndRefusesWhatTheImageRecordCannotHold) {
  const std::string folder = svgtest::make_folder("png");
  svgtest::write_png(folder + "/rgb.png", 2, 1, 3, {1, 2, 3, 4, 5, 6});
  svgtest::write_png(folder + "/rgba.png", 1, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  svgtest::write_png(folder + "/wide.png", 8192, 1, 4, std::vector<unsigned char>(8192 * 4, 9));
  svgplay::PngPixels png;
  std::string error;
  ASSERT_TRUE(svgplay::read_png(folder + "/rgb.png", &png, &error)) << error;
  EXPECT_EQ(png.width, 2);
  EXPECT_EQ(png.height, 1);
  EXPECT_EQ(png.channels, 3);
  EXPECT_EQ(png.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(svgplay::read_png(folder + "/rgba.png", &png, &error)) << error;
  EXPECT_EQ(png.channels, 4);
  EXPECT_EQ(png.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(svgplay::read_png(folder + "/wide.png", &png, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_FALSE(svgplay::read_png(folder + "/missing.png", &png, &error));
}

TEST(StatusText, NamesTheStatusesTheDriverAnswers) {
  EXPECT_EQ(svgplay::status_text(zolhost::kNotProvided), "not provided (the entry or host routine is not built yet)");
  EXPECT_EQ(svgplay::status_text(zolhost::kOutOfMemory), "out of memory");
  EXPECT_EQ(svgplay::status_text(zolhost::code(0x80001234)), "a failure status of the host");
  EXPECT_EQ(svgplay::status_text(zolhost::kPixelBlockTransfer), "pixel block transfers are not carried out");
}

}  // namespace
