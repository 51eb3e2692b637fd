// The player through the loaded module: the driver's answers, the host
// records the calls make, and the settings that reach the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fixtures.h"
#include "host/control_blocks.h"
#include "host/files.h"
#include "host/output_data.h"
#include "host/pictures.h"
#include "host/services.h"
#include "host_control_blocks.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_registry.h"
#include "player.h"
#include "png_file.h"
#include "script.h"
#include "svg_check.h"
#include "svgplay_support.h"

namespace {

using svgplay::PlayOptions;

// A stream whose bytes the test reads afterwards.
class Capture {
 public:
  // open_memstream stores the buffer's address and length in data_ and size_ through the pointers
  // given here, so the object must stay where it was built while the stream is open.
  Capture() : file_(open_memstream(&data_, &size_)) {}
  // Closing comes first because fclose writes out what is still buffered and may move data_ for
  // the last time. The buffer open_memstream allocates belongs to the caller, hence the free.
  ~Capture() {
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    // data_ and size_ are current only after a flush or a close, so each read flushes first. The
    // stream stays open, so a later text() returns the earlier bytes together with whatever was
    // written since.
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  // These two are declared before file_ on purpose. Members are initialised in declaration order,
  // so with file_ first the null and zero here would overwrite what open_memstream had just
  // stored.
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// What one replay left behind: the exit status and the full text of both streams. The status stays
// -1 when the script did not parse and nothing was replayed.
struct Played {
  int status = -1;
  std::string out;
  std::string err;
};

// Each test gets its own fixture object, and so its own folder. Within a test the host persists
// from one play() to the next, so records, services and options set by one replay can still be
// examined, or still act, after it.
class PlayerTest : public zoltest::HostFixture {
 protected:
  // Parses and replays `text` on this test's host.
  Played play(const std::string& text, PlayOptions options = {}, const std::string& source = "t.play") {
    svgplay::Script script;
    svgplay::ScriptError error;
    Played played;
    // A parse error here is a mistake in the test's own script. It is recorded with ADD_FAILURE
    // because the ASSERT macros return without a value and cannot be used in a function that
    // returns a Played.
    if (!svgplay::parse_script(text, source, &script, &error)) {
      ADD_FAILURE() << format_error(source, error);
      return played;
    }
    // Options are taken by value, so filling in the output here leaves the caller's copy alone. It
    // keeps the document in the test's folder whatever name `source` carries, as with the corpus
    // scripts.
    if (options.output.empty()) options.output = folder_ + "/out.svg";
    Capture out, err;
    played.status = svgplay::play(host(), script, options, out.file(), err.file());
    played.out = out.text();
    played.err = err.text();
    return played;
  }

  // The substitution library record the page entries find, or null.
  zolhost::GsublibRecord* substitution_library() {
    // The lookup takes two steps: find() turns the token into a slot under the default anchor,
    // then record() turns that slot into the record. The owner is received but not used. The
    // record belongs to the host, so callers read it and do not free it.
    zolhost::ControlBlocks& blocks = host().control_blocks();
    int32_t slot = 0;
    zolhost::ControlBlockAnchor* owner = nullptr;
    if (blocks.find(blocks.default_anchor(), zolhost::kTokenGcbGsublib, &slot, &owner) != 0) return nullptr;
    return static_cast<zolhost::GsublibRecord*>(blocks.record(blocks.default_anchor(), slot));
  }

  // The test's name goes into the folder's name. current_test_info() is null outside a running
  // test, which is no concern here because gtest builds the fixture while its test is the current
  // one.
  zoltest::TempFolder temp_{std::string("svgplay-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  // Copied from temp_, so it has to be declared after it.
  std::string folder_ = temp_.path();
};

// What the driver answers to a point aggregate drawn with a code it has no
// drawing for.
const char kRefused[] = "answered 0x80004819: the aggregate cannot take this request";

// The opening succeeds; the first call the driver refuses stops the replay
// at its line.
TEST_F(PlayerTest, OpenIsAnsweredByTheDriverAndTheReplayStopsAtItsLine) {
  const Played p = play(
      "# a bar chart\nopen width=800 height=600\ndevice-info\ndevice-status\naggregate marks kind=points\n"
      "draw-aggregate marks code=9\nclose\n");
  EXPECT_EQ(p.status, svgplay::kExitDriverFailure);
  EXPECT_EQ(p.err, std::string("t.play:6:1: draw-aggregate ") + kRefused + "\n");
  // The device as the opening published it: the default printer's Letter
  // page at 96 dots per inch, the script's size overrides (the page's size),
  // DejaVu Sans Mono cells of 10 x 19 pixels on that page.
  EXPECT_EQ(p.out,
            "device-info: width 816 height 1056 overrides 800 x 600 resolution 3.77953 x 3.77953 dots/mm flags 0x1 "
            "text 80 x 31 colour depth 24 colours 16777216 capabilities 10\n"
            "device-status: font none colour 1 background 0 origin 0 0 mode 3 line width 1 style 0 cap 1 join 1\n");
}

TEST_F(PlayerTest, KeepGoingReportsEveryFailureAndStillExitsOne) {
  PlayOptions options;
  options.keep_going = true;
  // The same refusal as in the test before, now followed by two more calls. The exact comparison
  // below shows that no-op and close add no failure of their own, and that the note about the
  // written file shows the replay got as far as the close.
  const Played p = play("open\naggregate marks kind=points\ndraw-aggregate marks code=9\nno-op\nclose\n", options);
  EXPECT_EQ(p.status, svgplay::kExitDriverFailure);
  // With a document open, the end of the document answers 0; a refused
  // aggregate counts as drawn, so the document is delivered.
  EXPECT_EQ(p.err, std::string("t.play:3:1: draw-aggregate ") + kRefused + "\nNOTE: 1 record was written to the file " +
                       folder_ + "/out.svg.\n");
}

// A host routine that throws stops the replay: the player says so and
// tells after_host_stop, once, with the call and the host's words. A
// script's text that reads like that report tells it nothing.
int32_t throwing_yugapnt(zolhost::AggregateObject*, int32_t, int32_t) { throw std::logic_error("zolhost: refused"); }

TEST_F(PlayerTest, AHostThatStopsTheReplayIsToldByItsOwnSignal) {
  std::vector<std::string> stops;
  PlayOptions options;
  options.keep_going = true;
  // The callback keeps a reference to stops, which is declared before options and so outlives it.
  // Each entry joins the call's name and the exception's text, so one comparison checks both.
  options.after_host_stop = [&stops](const svgplay::Call& call, const std::string& what) {
    stops.push_back(std::string(call.spec->name) + ": " + what);
  };
  // The decoy: a typeface whose name contains the wording of the player's own stop report. The
  // check on the error text proves the phrase really was printed, and the empty stops proves that
  // printing it did not trigger the callback.
  const Played words =
      play("open\nfont f typeface=\"the host stopped the replay, which did not give it\"\nclose\n", options);
  EXPECT_NE(words.err.find("typeface 'the host stopped the replay, which did not give it'"), std::string::npos)
      << words.err;
  EXPECT_TRUE(stops.empty());

  // The throwing routine replaces the service on this test's host alone, and after the first
  // replay, so that one ran with the normal routine. The table holds untyped pointers, so the
  // function's signature has to match what the driver calls.
  host().set_service(zolhost::kService_yugapnt, reinterpret_cast<void*>(&throwing_yugapnt));
  // keep_going is still set, so ending here is due to the exception and not to the ordinary rule
  // of stopping at the first failure. add-arc is the third line, which gives the 3:1 in the
  // report.
  const Played stopped =
      play("open\naggregate a kind=points\nadd-arc a x=0 y=0 rx=10 ry=10 start=0 sweep=90\nclose\n", options);
  EXPECT_EQ(stopped.status, svgplay::kExitDriverFailure);
  EXPECT_NE(stopped.err.find("t.play:3:1: add-arc: the host stopped the replay: zolhost: refused"), std::string::npos)
      << stopped.err;
  // Comparing the whole vector checks the count too: a second notification for the same stop would
  // fail.
  EXPECT_EQ(stops, std::vector<std::string>{"add-arc: zolhost: refused"});
}

// A measurement without font= is in the font text is drawn in: the one
// use-font made current while it has a use, else the default font; each
// row's measurements without font= answer as those that name that font.
TEST_F(PlayerTest, AMeasurementWithoutAFontIsInTheFontTextIsDrawnIn) {
  // big and twin ask for the same typeface and size, so they lead to the same font record. That
  // gives a test a second name for the record once the name big has been released.
  const std::string fonts = "open width=400 height=100\npage\nfont big typeface=\"ZOL Sans\" size=360\n"
                            "font twin typeface=\"ZOL Sans\" size=360\nfont small typeface=\"ZOL Serif\" size=80\n";
  // Builds three measurement calls, each answered by one line. An empty name leaves out font=
  // altogether, which is the form being tested.
  const auto measures = [](const std::string& font) {
    const std::string named = font.empty() ? "" : " font=" + font;
    return "text-extent \"Hello world\"" + named + "\ntext-box \"Hello\"" + named + "\nchar-metrics W" + named + "\n";
  };
  struct Case {
    const char* what;
    std::string before;  // the calls before the measurements
    std::string font;    // the font they measure in
  };
  // The last two rows show the difference between a name and a use. After use-font big and
  // release-font big, the use keeps the record and twin still names it. small has no second name,
  // so the row for it expects measurements in the default font again.
  const Case cases[] = {
      {"no font made current", "", "default"},
      {"after use-font", "use-font big\n", "big"},
      {"after another use-font", "use-font big\nuse-font small\n", "small"},
      {"after use-font default", "use-font big\nuse-font default\n", "default"},
      {"its name released, its record still used", "use-font big\nrelease-font big\n", "twin"},
      {"its last use released", "use-font small\nrelease-font small\n", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three groups of three calls: without font=, with the expected font's name, and with
    // font=current. Answers 0 to 2, 3 to 5 and 6 to 8 therefore have to agree pairwise.
    const Played p = play(fonts + c.before + measures("") + measures(c.font) + measures("current") +
                          "text 10 50 \"Hello world\"\nclose\n");
    EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;
    std::vector<std::string> lines;
    std::istringstream out(p.out);
    // Lines that start with svgplay: are the program's own messages about the document, not
    // answers, and would shift the indexes used below.
    for (std::string line; std::getline(out, line);)
      if (line.rfind("svgplay:", 0) != 0) lines.push_back(line);
    // Fatal on a mismatch, because the loop below indexes up to lines[8].
    ASSERT_EQ(lines.size(), 9u) << p.out;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(lines[k], lines[k + 3]);
      EXPECT_EQ(lines[k], lines[k + 6]);
    }
    EXPECT_SVG_SOUND(zoltest::read_file(folder_ + "/out.svg"));
  }
  // The fonts measure apart: a row that measured in another font fails.
  const Played apart = play(fonts + measures("big") + measures("small") + measures("default") + "close\n");
  // Without this check the table above would prove little: if the three fonts gave equal figures,
  // a measurement in the wrong font would still match.
  EXPECT_EQ(apart.status, svgplay::kExitOk) << apart.err;
  std::vector<std::string> widths;
  std::istringstream out(apart.out);
  // Of each font's three answers only the text-extent line is kept, which leaves one width line
  // per font in the order big, small, default.
  for (std::string line; std::getline(out, line);)
    if (line.rfind("text-extent:", 0) == 0) widths.push_back(line);
  ASSERT_EQ(widths.size(), 3u) << apart.out;
  // All three pairs are compared, since two inequalities would still allow the remaining pair to
  // be equal.
  EXPECT_NE(widths[0], widths[1]);
  EXPECT_NE(widths[0], widths[2]);
  EXPECT_NE(widths[1], widths[2]);
}

// Every call of every corpus script and of the manual's example reaches its
// entry and gets an answer (a status, or "done" for entries without one).
TEST_F(PlayerTest, EveryCallOfTheCorpusAndTheManualIsReplayedAndAnswered) {
  // The manual's example reads a picture called photo.png, so a real one is made: 2 x 1 pixels in
  // RGB, a red and a blue one, 6 bytes in all.
  const std::string png = folder_ + "/photo.png";
  svgtest::write_png(png, 2, 1, 3, {255, 0, 0, 0, 0, 255});
  std::vector<std::pair<std::string, std::string>> scripts;
  std::string manual = svgtest::manual_calls();
  const size_t at = manual.find("file=photo.png");
  ASSERT_NE(at, std::string::npos);
  // 14 is the length of "file=photo.png". The relative name becomes the full path, so the replay
  // does not depend on the directory the test runs in.
  manual.replace(at, 14, "file=" + png);
  scripts.emplace_back("docs/calls.md", manual);
  // A new script in the corpus folder is picked up without a change here. The folder's order is
  // unspecified, and nothing below depends on it.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZOL_SOURCE_DIR) + "/tests/svgplay/corpus"))
    scripts.emplace_back(entry.path().filename().string(), zoltest::read_file(entry.path().string()));

  int calls = 0;
  for (const auto& [name, text] : scripts) {
    PlayOptions options;
    // With keep_going a refused call does not hide the ones after it, and with trace the calls
    // that succeed leave a line as well. Both are needed for each call to be traceable in p.err.
    options.keep_going = true;
    options.trace = true;
    const Played p = play(text, options, name);
    // Some calls may be refused by the driver, so its failure status is accepted too. Another
    // status, such as that for a script error, fails the test.
    EXPECT_TRUE(p.status == svgplay::kExitOk || p.status == svgplay::kExitDriverFailure) << name << "\n" << p.err;
    // play() keeps its parsed script to itself, so the text is parsed again to get the list of
    // calls with their lines and columns.
    svgplay::Script script;
    svgplay::ScriptError error;
    ASSERT_TRUE(svgplay::parse_script(text, name, &script, &error));
    for (const svgplay::Call& call : script.calls) {
      ++calls;
      // This rebuilds the start of a trace line, for example "bar.play:3:1: line ". What follows
      // is "-> " for an answered call or "answered " for a refused one, and either will do.
      const std::string where =
          name + ":" + std::to_string(call.line) + ":" + std::to_string(call.column) + ": " + call.spec->name + " ";
      EXPECT_TRUE(p.err.find(where + "-> ") != std::string::npos || p.err.find(where + "answered ") != std::string::npos)
          << where << "was not answered\n" << p.err;
    }
  }
  // A floor that keeps the test from passing with nothing checked, as it would if the corpus and
  // the manual yielded hardly any calls.
  EXPECT_GT(calls, 100);
}

// The manual's script replayed on a stand-in module that records every call:
// each call reaches its slot, with the arguments the script gives converted
// into the host's records as the manual says.
TEST_F(PlayerTest, EveryCallReachesItsSlotWithItsArguments) {
  // Opening one path twice gives the same loaded module, so the functions looked up here see the
  // calls the player makes through module_path. The test's own handle also keeps the recording in
  // memory after play() has returned.
  void* module = dlopen(ZOL_RECORDING_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reset = reinterpret_cast<void (*)()>(dlsym(module, "recording_reset"));
  auto recorded = reinterpret_cast<const char* (*)()>(dlsym(module, "recording_text"));
  ASSERT_TRUE(reset != nullptr && recorded != nullptr);
  reset();
  const std::string png = folder_ + "/photo.png";
  // Four channels this time, the first pixel half transparent.
  svgtest::write_png(png, 2, 1, 4, {255, 0, 0, 128, 0, 0, 255, 255});
  std::string manual = svgtest::manual_calls();
  const size_t at = manual.find("file=photo.png");
  ASSERT_NE(at, std::string::npos);
  manual.replace(at, 14, "file=" + png);
  // The host's own routines, which the manual shows apart.
  const size_t no_op = manual.find("no-op\n");
  ASSERT_NE(no_op, std::string::npos);
  // The 6 skips "no-op\n" itself, so the three host calls come directly after it. That is why
  // slots 29, 30 and 32 follow slot 47 in the expected list.
  manual.insert(no_op + 6, "host-rebi\nhost-scmp\nhost-rdim\n");
  PlayOptions options;
  options.module_path = ZOL_RECORDING_MODULE;
  const Played p = play(manual, options, "docs/calls.md");
  // The recording is wrapped in std::string below so that its characters are compared; two const
  // char pointers would be compared by address. In the list, angles are in 64ths of a degree: 5760
  // is 90 degrees and 11520 is 180.
  EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;
  // slot, routine, arguments ("dev": the handle leads to its device record)
  EXPECT_EQ(std::string(recorded()),
            "33 yuggpre dev 800 600 0 env\n"
            "0 yuggeom dev 0 0 800 600\n"
            "1 yugorgn dev 0 0\n"
            "2 yugeras dev\n"
            "5 yuginfo dev\n"
            "6 yugstat dev\n"
            "11 yugclip dev\n"
            "22 yugpblt dev 0 0 10 10\n"
            "47 yugudsim\n"
            "29 yugrebi dev\n"
            "30 yugscmp dev\n"
            "32 yugrdim dev\n"
            "41 yugdlcl dev 1: 65535 0 0 list 0\n"
            "41 yugdlcl dev 1: 0 0 65535 list 1\n"
            "39 yugdmcl dev 1: 101 0 0 32896\n"
            "40 yugdqcl dev 100\n"
            "37 yugdlrg dev\n"
            "38 yugdfrg dev list\n"
            "7 yugback dev 0\n"
            "8 yugsclr dev 100\n"
            "9 yugmode dev 3\n"
            "10 yugstyl dev 2 1 2 2\n"
            "35 yugdgtf dev [DejaVu Sans] [null] size 240 family 2 style 1 weight 9 width 2 charset 1 angles 0 0 "
            "attributes 0\n"
            "12 yugfont dev font1\n"
            "45 yugdqft dev font1\n"
            "13 yugqfat dev font1 11/256 8/256 16/256\n"
            "34 yugdqch dev font1 [W]\n"
            "46 yugdtxs dev font1 [Sales 2024] 10\n"
            "48 yugqtbp dev font1 [Sales 2024] 10\n"
            "36 yugdgft dev family 2 style -1 weight -1 width -1 charset -1\n"
            "43 yugdfft dev table\n"
            "14 yugdot dev 5 5\n"
            "15 yugmove dev 10 10\n"
            "16 yugdraw dev 100 10\n"
            "17 yugline dev 10 20 100 20\n"
            "18 yugrect dev 10 30 80 40 1\n"
            "19 yugarc dev 200 200 50 30 0 5760 0\n"
            "20 yugpie dev 300 200 50 50 2880 8640\n"
            "21 yugtext dev 10 580 [Total: 42] 9\n"
            "25 yugudbag dev agg1 8 0 owned\n"
            "a0 yuguapnt agg1 10 10\n"
            "a0 yuguapnt agg1 20 15\n"
            "a4 yuguenda agg1\n"
            "a3 yuguaarc agg1 50 50 20 20 0 11520\n"
            "a6 yugugbox agg1\n"
            "23 yugdagg dev 100 0 agg1 4\n"
            "25 yugudbag dev agg2 16 2 owned\n"
            "a2 yuguabox agg2 10 10 20 50\n"
            "23 yugdagg dev 400 300 agg2 5\n"
            "25 yugudbag dev agg3 16 1 owned\n"
            "a1 yugualin agg3 0 0 10 10\n"
            "26 yugudmag dev agg4 3 0 [0,0,10,5,20,8]\n"
            "27 yugudjag dev agg5 agg1 agg4\n"
            "24 yugudwag dev agg4 [0,0,10,10,20,20] 3 1\n"
            "a5 yugufagg agg5\n"
            "50 yugsime 2x2 20 20 0\n"
            "28 yugbime dev 2x2 kind 1 row 6 bpp 24 flag 0 size 12 palette 0 [FF000000FF000000FFFFFFFF]\n"
            "31 yugwime 2x2 0 0 dev 10 10 20 20\n"
            "49 yuguime 2x2\n"
            "44 yugdrcl dev 1: 101\n"
            "42 yugdfrf dev font1\n"
            "3 yugflsh dev\n"
            "4 yugfesl record\n");
  // The answers of the query calls, as the module gave them.
  EXPECT_EQ(p.out,
            "device-info: width 0 height 0 overrides 0 x 0 resolution 0 x 0 dots/mm flags 0x0 text 0 x 0 colour "
            "depth 0 colours 0 capabilities 0\n"
            "device-status: font none colour 0 background 0 origin 0 0 mode 0 line width 0 style 0 cap 0 join 0\n"
            "query-color: red #FF8000 (65535 32768 0)\n"
            "list-colors: 2 shared colours\n"
            "  #000000 (1 2 3)\n"
            "  #000000 (4 5 6)\n"
            "font-info: family 2 size 120 style 1 weight 4 width 2 charset 1 ascent 7 descent 2 max advance 9\n"
            "font-attributes: code 11 10\n"
            "font-attributes: code 8 11\n"
            "font-attributes: code 16 \"Typeface\"\n"
            "char-metrics: left 1 right 2 advance 3 ascent 4 descent 5\n"
            "text-extent: ascent 7 descent 2 width 50\n"
            "text-box: (0, -7) (0, 2) (50, 2) (50, -7)\n"
            "font-table: 1 fonts\n"
            "  Recorded Sans: family 2 style 1 weight 4 width 2 charset 1\n"
            "aggregate-box: marks from (-1, -2) to (3, 4)\n"
            "svgplay: nothing was drawn, so the document was discarded (" + folder_ + "/out.svg not written)\n");

  // Images from a PNG file (with transparency) and by palette, and font
  // requests with every field set.
  reset();
  // No open or page here: the font, colour and image calls are replayed without a document.
  // options still names the recording module, so these calls are recorded as well.
  const Played images = play(
      "define-color ink 102030\n"
      "define-color paper FFFFFF\n"
      "image photo file=" + png + "\n"
      "begin-image photo\n"
      "image mapped width=3 palette=ink,paper pixels=\"0 1 0 1 0 1\"\n"
      "begin-image mapped\n"
      "font f typeface=T face=F size=30 family=courier style=italic weight=lighter width=3 charset=42 angle=90 "
      "rotation=-1.5 dots=yes\n"
      "font g\n"
      "release-font g\n"
      "use-font f\n",
      options, "images.play");
  EXPECT_EQ(images.status, svgplay::kExitOk) << images.err;
  // A colour byte is widened by 257: hex 10 is 16, and 16 x 257 is 4112. The PNG row is 2 pixels x
  // 4 channels, 8 bytes with alpha last; the palette image takes one byte a pixel, 3 to a row. An
  // angle of 90 becomes 5760 and a rotation of -1.5 becomes -96. Font g sets nothing and so shows
  // the defaults.
  EXPECT_EQ(std::string(recorded()),
            "41 yugdlcl dev 1: 4112 8224 12336 list 0\n"
            "41 yugdlcl dev 1: 65535 65535 65535 list 0\n"
            "28 yugbime dev 2x1 kind 1 row 8 bpp 32 flag 1 size 8 palette 0 [FF0000800000FFFF]\n"
            "28 yugbime dev 3x2 kind 3 row 3 bpp 8 flag 0 size 6 palette 2 [000100010001] 100 101\n"
            "35 yugdgtf dev [T] [F] size 30 family 3 style 2 weight 3 width 3 charset 42 angles 5760 -96 "
            "attributes 16\n"
            "35 yugdgtf dev [null] [null] size 120 family 2 style 1 weight 4 width 2 charset 1 angles 0 0 "
            "attributes 0\n"
            "42 yugdfrf dev font2\n"
            "12 yugfont dev font1\n");
  // Closed last, because reset, recorded and the text recorded() returns all live in the module.
  dlclose(module);
}

TEST_F(PlayerTest, TheUserAggregateVectorAnswersThroughTheModule) {
  // pts is created with room for one point and then given two. None of these calls needs an open
  // document, and both is made from pts and far before either of its parts is released.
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
  // A box is given as corner and size, so 10 10 20 30 reaches (30, 40). An arc's bounds are those
  // of the whole ellipse, not of its 90 degree sweep: centre 50 50 with radii 10 and 20 gives (40,
  // 30) to (60, 70). The empty aggregate answers with an inverted box, its low corner above its
  // high one.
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
  // Both files set Tooltips for the same printer, with different values, so the result shows which
  // one was loaded last. The first also names the default printer and an output file, which the
  // second leaves alone.
  const std::string first = folder_ + "/first.reg", second = folder_ + "/second.reg";
  zoltest::write_file(first,
                      "[CORE\\PRINTING]\nDEFAULT PRINTER = \"Plotter\"\n"
                      "[CORE\\PRINTING\\PRINTERS\\Plotter\\PRINTER SETUP\\OUTPUT]\nFile = \"" +
                          folder_ + "/plotted.svg\"\n[CORE\\PRINTING\\PRINTERS\\Plotter\\ADVANCED]\nTooltips = 0\n");
  zoltest::write_file(second, "[CORE\\PRINTING\\PRINTERS\\Plotter\\ADVANCED]\nTooltips = 1\n");
  PlayOptions options;
  options.registries = {first, second};
  // One plain decimal, one hexadecimal and one text, so that both the number and the text routes
  // into the host are used.
  options.options = {{4481, "1"}, {4483, "0x9"}, {4508, "Quarterly report"}};
  // A deliberately roundabout spelling: up out of the folder, back in by name, then through a dot.
  // Normalised, it is folder_ + "/chosen.svg".
  options.output = folder_ + "/../" + std::filesystem::path(folder_).filename().string() + "/./chosen.svg";
  svgplay::Script script;
  svgplay::ScriptError error;
  // A script that opens nothing is enough for the first half of the test: registry files and
  // options are applied by play() itself, not by the open call.
  ASSERT_TRUE(svgplay::parse_script("no-op\n", "t.play", &script, &error));
  Capture out, err;
  ASSERT_EQ(svgplay::play(host(), script, options, out.file(), err.file()), svgplay::kExitOk) << err.text();

  const auto* tooltips = zolhost::registry(host()).value("CORE\\PRINTING\\PRINTERS\\Plotter\\ADVANCED", "Tooltips");
  ASSERT_NE(tooltips, nullptr);
  int64_t value = 0;
  // The registry keeps the value as raw bytes. Copying them avoids reading an int64_t through a
  // pointer of another type.
  std::memcpy(&value, tooltips->bytes.data(), sizeof value);
  EXPECT_EQ(value, 1);  // the second file over the first

  // The options are read back through the same service routines the host offers the driver, so the
  // check covers what the driver would be told.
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
  // The text is taken with the length the service reports, so the check does not rely on a
  // terminating zero.
  EXPECT_EQ(std::string(title, static_cast<size_t>(length)), "Quarterly report");

  // PlayOptions names no printer here, so Plotter can only come from DEFAULT PRINTER in the first
  // file.
  EXPECT_EQ(zolhost::print_options(host()).printer, "Plotter");
  // -o wins over the registry's File, made absolute and plain: the
  // document goes there.
  const std::string chosen = std::filesystem::absolute(folder_ + "/chosen.svg").lexically_normal().string();
  // The no-op script wrote no document, so a second one that draws a line is needed to see where
  // the output goes. Host and options are the same as before.
  ASSERT_TRUE(svgplay::parse_script("open\npage\nline 0 0 10 10\nclose\n", "t.play", &script, &error));
  ASSERT_EQ(svgplay::play(host(), script, options, out.file(), err.file()), svgplay::kExitOk) << err.text();
  EXPECT_TRUE(zolhost::opened_for_writing(host(), chosen));
  EXPECT_TRUE(std::filesystem::exists(chosen));
  // The registry's File must be left untouched and not written in addition to the chosen path.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/plotted.svg"));
}

TEST_F(PlayerTest, WithoutOutputTheRegistryFileOrTheScriptNameHolds) {
  // The file is set for Plotter alone, so the rows for SVG have to fall back on the script's name.
  // The path is only compared as text; this test writes nothing there.
  load_registry("[CORE\\PRINTING\\PRINTERS\\Plotter\\PRINTER SETUP\\OUTPUT]\nFile = \"/tmp/plotter.svg\"\n");
  struct Case {
    const char* printer;
    const char* script;
    const char* output;
  };
  // The rows fix where an extension begins. The dot in v1.2/bar belongs to the folder, the leading
  // dot of .hidden belongs to the name, and a.b.play loses just its last part. Standard input has
  // no name to derive from, in either spelling, and gets svgplay.svg.
  const Case cases[] = {
      {"Plotter", "charts/bar.play", "/tmp/plotter.svg"},
      {"SVG", "charts/bar.play", "charts/bar.svg"},
      {"SVG", "bar", "bar.svg"},
      {"SVG", "bar.svg", "bar.svg.svg"},  // never the script itself
      {"SVG", "bar.SVG", "bar.SVG.svg"},
      {"SVG", "v1.2/bar", "v1.2/bar.svg"},
      {"SVG", ".hidden", ".hidden.svg"},
      {"SVG", "a.b.play", "a.b.svg"},
      {"SVG", "-", "svgplay.svg"},
      {"SVG", "<stdin>", "svgplay.svg"},
  };
  for (const Case& c : cases) EXPECT_EQ(svgplay::default_output(host(), c.printer, c.script), c.output) << c.script;
  // An empty name asks for the registry's default printer, which is still SVG because the text
  // loaded above adds Plotter without making it the default.
  EXPECT_EQ(svgplay::printer_name(host(), ""), "SVG");
  EXPECT_EQ(svgplay::printer_name(host(), "Plotter"), "Plotter");
}

TEST_F(PlayerTest, OptionValuesSetNumbersOnlyWhenTheyAreNumbers) {
  struct Case {
    const char* value;
    bool number;
    int64_t expected;
  };
  // The whole text has to be a number: 12abc and 1.5 are refused although they start with digits,
  // and so is the empty text. A sign and the 0x prefix are accepted, 0x1F giving 31.
  const Case cases[] = {{"12", true, 12},   {"-3", true, -3},     {"0x1F", true, 31},  {"abc", false, 0},
                        {"", false, 0},     {"12abc", false, 0},  {"1.5", false, 0}, {"+7", true, 7}};
  auto number = reinterpret_cast<zolhost::yyrn6gf_fn*>(host().service(zolhost::kService_yyrn6gf));
  // Counted up before use, so the rows take 5001 to 5008. With a shared number, a value stored by
  // an earlier row could answer for a later one that ought to have none.
  int32_t option = 5000;
  for (const Case& c : cases) {
    svgplay::apply_option(host(), ++option, c.value);
    int64_t value = 0;
    const int32_t status = number(option, 0, &value, 0, env());
    EXPECT_EQ(status == 0, c.number) << c.value;
    // For a refused text the status is the whole check; the value is compared only when the
    // service reports success.
    if (c.number) {
      EXPECT_EQ(value, c.expected) << c.value;
    }
  }
}

TEST_F(PlayerTest, PagesAndHotSpotsBecomeTheHostsRecords) {
  // Four calls that cover the defaults for shape: two points make a rectangle, three a polygon,
  // and shape=poly turns the last call's two points into a polygon as well.
  const Played p = play(
      "page name=Sales description=\"Sales by quarter\"\n"
      "link page=Sales points=\"10,20 90,70\" href=\"https://example.org/q?a=1\" title=\"First quarter\"\n"
      "tooltip page=Sales points=\"200,150 250,150 225,200\" title=\"A triangle\"\n"
      "link page=P2 points=0,0,5,5 shape=poly attributes=\"HREF='x'\"\n");
  EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;

  // The picture record the page entry reads: name, description, and the
  // option that lets the description through.
  zolhost::GsublibRecord* gsublib = substitution_library();
  // The checks on pointers are fatal because the lines after them read through those pointers.
  // Names and descriptions are compared by their stored length.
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
  // Names in the data set are fixed fields filled with blanks, so Sales is followed by three of
  // them to make 8 characters.
  EXPECT_EQ(std::string(areas[0].page, 8), "Sales   ");
  EXPECT_EQ(std::string(areas[0].shape, 4), "RECT");
  EXPECT_EQ(std::string(areas[0].link, link.size()), link);
  EXPECT_EQ(areas[0].link[link.size()], ' ');  // blank-padded to 1024
  // The length counts the text alone, without the blanks that fill the field.
  EXPECT_EQ(areas[0].length, static_cast<double>(link.size()));
  // The count of points is held as a double. The third point, read below, lies past that count and
  // is zero.
  EXPECT_EQ(areas[0].nxy, 2.0);
  EXPECT_EQ(areas[0].points[1].x, 90.0);
  EXPECT_EQ(areas[0].points[1].y, 70.0);
  EXPECT_EQ(areas[0].points[2].x, 0.0);
  EXPECT_EQ(std::string(areas[1].shape, 4), "POLY");
  EXPECT_EQ(areas[1].nxy, 3.0);
  // The title takes 18 characters, so the 20 compared here include two blanks of the padding.
  EXPECT_EQ(std::string(areas[1].link, 20), "TITLE=\"A triangle\"  ");
  EXPECT_EQ(std::string(areas[2].page, 8), "P2      ");
  EXPECT_EQ(std::string(areas[2].shape, 4), "POLY");
  // Text given as attributes is passed on as written, single quotes included, where href and title
  // are wrapped in double quotes.
  EXPECT_EQ(std::string(areas[2].link, 8), "HREF='x'");
}

// list=yes hands the area to the picture's output data area instead of the
// data set, with no bound of the data set's on its text or points.
TEST_F(PlayerTest, ListAreasGoToTheOutputDataArea) {
  // 150 points, joined with blanks into "0,0 1,1 2,2" and so on. Together with the 2000 character
  // href, which is longer than the 1024 of the data set's link field, this makes an area that has
  // to go the other way.
  std::string points;
  for (int i = 0; i < 150; ++i) {
    if (i > 0) points += ' ';
    points += std::to_string(i) + "," + std::to_string(i);
  }
  const Played p = play("link page=P points=\"" + points + "\" href=\"" + std::string(2000, 'x') +
                        "\" list=yes\ntooltip page=P points=0,0,5,5 title=T list=on\n");
  EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;
  EXPECT_TRUE(zolhost::link_areas(host()).empty()) << "the data set holds none of them";
  zolhost::GsublibRecord* gsublib = substitution_library();
  ASSERT_NE(gsublib, nullptr);
  ASSERT_NE(gsublib->options, nullptr);
  ASSERT_NE(gsublib->options->delivery_anchor, nullptr);
  // Slot and owner are passed as null because only the record's presence is asked for; find()
  // answers 0 when it exists. The tooltip's list=on is accepted as another spelling of list=yes.
  EXPECT_EQ(host().control_blocks().find(gsublib->options->delivery_anchor, zolhost::kTokenOutputData, nullptr,
                                         nullptr),
            0);
}

// A page without a name leaves the picture without one (the driver names
// the page itself); a page without a description hands an empty one, which
// the driver takes in place of the page before's.
TEST_F(PlayerTest, APageWithoutNameOrDescriptionLeavesThePictureWithout) {
  const Played p = play("page name=First description=D\npage\n");
  EXPECT_EQ(p.status, svgplay::kExitOk) << p.err;
  zolhost::GsublibRecord* gsublib = substitution_library();
  ASSERT_NE(gsublib, nullptr);
  // Read after the second page, so a null here means First was taken back and not carried over.
  // The description takes the other form: a record that exists but has length 0.
  EXPECT_EQ(gsublib->picture->name, nullptr);
  ASSERT_NE(gsublib->picture->description, nullptr);
  EXPECT_EQ(gsublib->picture->description->length, 0);
}

TEST_F(PlayerTest, FilesTheHostCannotReadAreScriptErrorsAndStopTheReplay) {
  struct Case {
    std::string script;
    std::string prefix;  // of the report
  };
  zoltest::write_file(folder_ + "/not.png", "plain text");
  // One file is missing and the other exists but holds plain text. Both are reported at column 14,
  // where the value starts after the 13 characters of "image i file=".
  const Case cases[] = {
      {"image i file=" + folder_ + "/missing.png\nopen\n", "t.play:1:14: cannot read the PNG file '"},
      {"image i file=" + folder_ + "/not.png\nopen\n", "t.play:1:14: cannot read the PNG file '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Played p = play(c.script);
    EXPECT_EQ(p.status, svgplay::kExitScriptError);
    // rfind with position 0 matches at the very start or not at all, so this is a test for a
    // prefix. The rest of the message, with the path and the reason, is left open.
    EXPECT_EQ(p.err.rfind(c.prefix, 0), 0u) << p.err;
    EXPECT_EQ(p.err.find("open"), std::string::npos) << "replayed past the error: " << p.err;
  }
  PlayOptions options;
  // A registry file belongs to no script line, so its report starts with the program's name
  // instead of a position. It still gives the status of a script error.
  options.registries = {folder_ + "/none.reg"};
  const Played p = play("no-op\n", options);
  EXPECT_EQ(p.status, svgplay::kExitScriptError);
  EXPECT_EQ(p.err.rfind("svgplay: ", 0), 0u) << p.err;
  EXPECT_NE(p.err.find("none.reg"), std::string::npos) << p.err;
}

TEST(PngFile, ReadsRgbAndRgbaAndRefusesWhatTheImageRecordCannotHold) {
  const zoltest::TempFolder temp("svgplay-png");
  const std::string& folder = temp.path();
  svgtest::write_png(folder + "/rgb.png", 2, 1, 3, {1, 2, 3, 4, 5, 6});
  svgtest::write_png(folder + "/rgba.png", 1, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  // A valid PNG, refused for its size alone: 8192 pixels of 4 channels make a single row of 32768
  // bytes.
  svgtest::write_png(folder + "/wide.png", 8192, 1, 4, std::vector<unsigned char>(8192 * 4, 9));
  svgplay::PngPixels png;
  std::string error;
  ASSERT_TRUE(svgplay::read_png(folder + "/rgb.png", &png, &error)) << error;
  EXPECT_EQ(png.width, 2);
  EXPECT_EQ(png.height, 1);
  EXPECT_EQ(png.channels, 3);
  EXPECT_EQ(png.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // png still holds the first picture here. The exact comparison of the 8 bytes below shows that a
  // read replaces the old pixels and does not add to them.
  ASSERT_TRUE(svgplay::read_png(folder + "/rgba.png", &png, &error)) << error;
  EXPECT_EQ(png.channels, 4);
  EXPECT_EQ(png.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(svgplay::read_png(folder + "/wide.png", &png, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  // An unreadable file is reported by the return value, not by an exception that would end the
  // test.
  EXPECT_FALSE(svgplay::read_png(folder + "/missing.png", &png, &error));
}

TEST(StatusText, NamesTheStatusesTheDriverAnswers) {
  EXPECT_EQ(svgplay::status_text(zolhost::kNotProvided), "not provided (the entry or host routine is not built yet)");
  EXPECT_EQ(svgplay::status_text(zolhost::kOutOfMemory), "out of memory");
  // A status without wording of its own still gets a general sentence, so a report does not end in
  // an empty text.
  EXPECT_EQ(svgplay::status_text(zolhost::code(0x80001234)), "a failure status of the host");
  EXPECT_EQ(svgplay::status_text(zolhost::kPixelBlockTransfer), "pixel block transfers are not carried out");
}

}  // namespace
