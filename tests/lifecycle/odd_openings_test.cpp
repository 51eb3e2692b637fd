// Openings of every odd kind, each followed by every drawing call and the
// end of the document: sizes and flags at the ends of their range, an
// opening for queries only, registry numbers at their extremes. None may
// crash; each answers 0 or a failure status, leaves a sound document or
// none, and leaves nothing behind. A block opened for queries only draws
// nothing: every drawing entry answers a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "fixtures.h"
#include "host/aggregates.h"
#include "host_files.h"
#include "host_options.h"
#include "host_registry.h"
#include "svg_check.h"

namespace zoltest {
namespace {

using zolhost::AggregateObject;
using zolhost::DeviceHandle;

// One row of the table: the arguments of the opening call, plus the settings put in place before
// it. The flags go to the opening unchanged, and the test itself reads only their lowest bit,
// which marks a block for queries only.
struct Opening {
  const char* name;
  int32_t width, height, flags;
  std::string registry;  // over the built-in registry
  std::vector<std::pair<int32_t, int64_t>> options;  // numbered host options
};

// Each of these strings ends just after a section heading and its line break, so a row appends its
// "Key = value" lines directly and they fall in that section. A key placed before the heading
// would belong to another section.
const std::string kAdvanced = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n";
const std::string kSettings = "[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\n";
// This one first sets the output protocol to "Odd" and then opens the section of that same
// protocol, so what a row appends describes the protocol just chosen. The two names must stay
// equal.
const std::string kProtocol =
    "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nProtocol = \"Odd\"\n[CORE\\PRINTING\\PROTOCOLS\\Odd]\n";
// The ends of the signed 64-bit range, kept as text because they are pasted into registry lines.
const std::string kBiggest = "9223372036854775807";
const std::string kSmallest = "-9223372036854775808";

// The table is built at the first call and copies text out of the strings above, which must be
// initialised by then; they are, being defined earlier in the same source file. A new row needs a
// name of its own made of letters, digits or underscores, since it becomes part of a test name.
const std::vector<Opening>& openings() {
  static const std::vector<Opening> table = {
      // Sizes and flags.
      {"Plain", 0, 0, 0, "", {}},
      {"SizeAskedFor", 800, 600, 0, "", {}},
      {"LargestSize", INT32_MAX, INT32_MAX, 0, "", {}},
      {"SmallestSize", INT32_MIN, INT32_MIN, 0, "", {}},
      {"OnePixel", 1, 1, 0, "", {}},
      {"Upright", 0, 0, 2, "", {}},
      {"Turned", 300, 200, 4, "", {}},
      {"BothOrientationBits", 0, 0, 6, "", {}},
      {"SmallestFlags", 10, 10, INT32_MIN, "", {}},
      // Openings for queries only.
      {"QueryOnly", 0, 0, 1, "", {}},
      {"EveryFlag", INT32_MAX, INT32_MAX, -1, "", {}},
      {"QueryOnlyCompressed", 0, 0, 1,
       kAdvanced + "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n", {}},
      // Registry numbers at their extremes.
      {"LargestBufferSize", 800, 600, 0, kAdvanced + "Buffer Size = " + kBiggest + "\n", {}},
      {"SmallestBufferSize", 800, 600, 0, kAdvanced + "Buffer Size = " + kSmallest + "\n", {}},
      {"LargestDefaultBufferSize", 800, 600, 0,
       "[CORE\\PRINTING]\nBuffer Size = " + kBiggest + "\n[CORE\\PRINTING\\SVG]\nBuffer Size = -\n" + kAdvanced +
           "Buffer Size = -\n",
       {}},
      {"LargestColorDepth", 800, 600, 0, kAdvanced + "Color Depth = " + kBiggest + "\n", {}},
      {"SmallestColorDepth", 800, 600, 0, kAdvanced + "Color Depth = " + kSmallest + "\n", {}},
      {"ProtocolExtremes", 800, 600, 0,
       kProtocol + "Length Size = " + kBiggest + "\nData Encoding = " + kSmallest + "\nBuffer Size = " + kSmallest +
           "\nPadding = 255\n",
       {}},
      {"NegativeLengthSize", 800, 600, 0, kProtocol + "Length Size = " + kSmallest + "\n", {}},
      {"HugeResolution", 800, 600, 0,
       kSettings + "Resolution = \"R\"\n[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\RESOLUTION\\R]\n"
                   "Xresolution = 1e308\nYresolution = 1e308\n",
       {}},
      {"NegativeResolution", 0, 0, 0,
       kSettings + "Resolution = \"R\"\n[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\RESOLUTION\\R]\n"
                   "Xresolution = -1e308\nYresolution = 0.0\n",
       {}},
      {"HugeMargins", 0, 0, 0,
       kSettings + "Margin Top = 1e308\nMargin Bottom = -1e308\nMargin Left = " + kBiggest + "\n", {}},
      {"FontSizeExtremes", 800, 600, 0, kSettings + "Font Size = 1e308\n", {}},
      {"NegativeFontSize", 800, 600, 0, kSettings + "Font Size = -1e308\n", {}},
      {"DocumentOptionExtremes", 800, 600, 0,
       kAdvanced + "Tooltips = 1\nTooltip font-size = " + kBiggest + "\nTooltip opacity = 1e308\n"
                   "Text stroke-width = 1e308\nHoriz-adv-x Factor = " + kBiggest + "\nGlyph Outline Factor = " +
           kSmallest + "\nVersion = " + kBiggest + "\nDTD = " + kSmallest + "\nclipPath = " + kBiggest + "\n",
       {}},
      {"DeflateLevelExtremes", 800, 600, 0,
       kAdvanced + "Compression Enabled = \"OPTION\"\nCompression Method = \"DEFLATE\"\n",
       {{4481, 1}, {4483, INT64_MAX}}},
      {"NegativeDeflateLevel", 800, 600, 0,
       kAdvanced + "Compression Enabled = \"OPTION\"\nCompression Method = \"DEFLATE\"\n",
       {{4481, 1}, {4483, INT64_MIN}}},
  };
  return table;
}

class OddOpenings : public ModuleFixture, public ::testing::WithParamInterface<Opening> {
 protected:
  // mkdtemp writes the unique ending over the X characters, so the pattern has to be a writable
  // array and not a pointer to a literal. Each row runs on its own fixture and thus in its own
  // directory, so a file found at the destination can only come from that row's opening.
  OddOpenings() {
    char pattern[] = "/tmp/zoloddXXXXXX";
    dir_ = ::mkdtemp(pattern);
    destination_ = dir_ + "/out.svg";
    zolhost::set_output_path(host(), device(), destination_);
  }
  ~OddOpenings() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string destination_;
};

// A refused opening does not stop the test: the checks are EXPECTs, so every later call still
// runs, then on a record whose dcb is null. That way each row tries the whole sequence, whether
// its opening succeeded or not.
TEST_P(OddOpenings, EveryDrawingCallAndTheEndAnswerSoundly) {
  const Opening& o = GetParam();
  // Registry text and options have to be in place before yuggpre, since the opening under test is
  // meant to meet them.
  if (!o.registry.empty()) load_registry(o.registry);
  for (const auto& [option, value] : o.options) zolhost::set_number_option(host(), option, value);
  DeviceHandle* h = handle();
  const int32_t opened = dev().yuggpre(&h, nullptr, nullptr, o.width, o.height, o.flags, env());
  if (opened != 0) {
    EXPECT_LT(opened, 0) << "a failure, or success";
    EXPECT_EQ(record()->dcb, nullptr) << "a failed opening keeps nothing";
  }
  // Flags of -1 have every bit set and so count as queries only; 6 and INT32_MIN leave the lowest
  // bit clear and count as ordinary. A refused opening is left out, because its calls need only
  // answer 0 or a failure.
  const bool query_only = opened == 0 && (o.flags & 1) != 0;

  // Every call that answers a status: 0 or a failure, never anything else;
  // a query-only block answers each drawing call with a failure.
  std::vector<std::string> answers;
  // Only calls passed through here must fail on a queries-only block. The others, such as yugback
  // or yugclip, are checked with EXPECT_LE and may answer 0 there too.
  auto drawing = [&](const char* call, int32_t status) {
    if (query_only) {
      EXPECT_LT(status, 0) << call << " drew on a block opened for queries only";
    } else {
      EXPECT_TRUE(status == 0 || status < 0) << call << ": " << status;
    }
  };
  dev().yugeras(handle());
  EXPECT_LE(dev().yuggeom(handle(), 0, 0, o.width, o.height), 0);
  dev().yugorgn(handle(), INT32_MIN, INT32_MAX);
  EXPECT_LE(dev().yugback(handle(), 0), 0);
  EXPECT_LE(dev().yugmode(handle(), INT32_MIN), 0);
  EXPECT_LE(dev().yugsclr(handle(), 1), 0);
  EXPECT_LE(dev().yugstyl(handle(), INT32_MAX, 1, 2, 1), 0);
  drawing("dot", dev().yugdot(handle(), INT32_MAX, INT32_MIN));
  drawing("move", dev().yugmove(handle(), 5, 5));
  drawing("draw", dev().yugdraw(handle(), INT32_MIN, INT32_MAX));
  drawing("line", dev().yugline(handle(), 50, 10, 50, 190));
  drawing("rect", dev().yugrect(handle(), 0, 0, o.width, o.height, -1));
  drawing("rect", dev().yugrect(handle(), INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, 25));
  drawing("arc", dev().yugarc(handle(), 100, 100, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, -1));
  drawing("arc", dev().yugarc(handle(), 100, 100, 50, 50, 5760, 23039, 48));
  drawing("pie", dev().yugpie(handle(), 100, 100, 50, 50, INT32_MIN, 23035));
  // The text holds markup characters, which must be escaped for a delivered document to pass the
  // soundness check. The length leaves out the closing zero byte: 20 bytes in the array, 19
  // passed.
  const uint8_t text[] = "Total <42> & \"more\"";
  drawing("text", dev().yugtext(handle(), 10, 580, text, static_cast<int32_t>(sizeof text - 1)));
  EXPECT_LE(dev().yugclip(handle()), 0);
  AggregateObject object = zolhost::make_aggregate_object(record(), &agg());
  // Points are added only once yugudbag has answered 0. The drawing may then fail without leaving
  // the branch, so yugufagg is reached in either case.
  if (dev().yugudbag(handle(), &object, 4, 0) == 0) {
    EXPECT_EQ(agg().yuguapnt(&object, 0, 0), 0);
    EXPECT_EQ(agg().yuguapnt(&object, 30, 40), 0);
    EXPECT_EQ(agg().yuguapnt(&object, 60, 0), 0);
    drawing("aggregate", dev().yugdagg(handle(), INT32_MAX, INT32_MIN, &object, 5));
    agg().yugufagg(&object);
  }
  // Ends the first page and starts a second with a single line on it, so the document is ended
  // while a page is still in progress.
  dev().yugflsh(handle());
  dev().yugeras(handle());
  drawing("line", dev().yugline(handle(), 0, 0, 10, 10));
  const int32_t ended = dev().yugfesl(record());
  EXPECT_TRUE(ended == 0 || ended < 0) << ended;
  if (query_only) {
    EXPECT_EQ(ended, 0) << "the end of a query-only block releases it";
  }
  // No file is a valid result, so only an existing one is examined. The first bytes tell whether
  // it is compressed: 1F 8B opens a gzip stream and 78 is the usual start of a zlib one, while
  // plain SVG begins with markup. Compressed output is not unpacked, so its content goes
  // unchecked.
  if (std::filesystem::exists(destination_)) {
    std::ifstream in(destination_, std::ios::binary);
    std::ostringstream svg;
    svg << in.rdbuf();
    const bool compressed = svg.str().rfind("\x1f\x8b", 0) == 0 || svg.str().rfind("\x78", 0) == 0;
    if (!compressed) {
      EXPECT_SVG_SOUND(svg.str());
    }
  }
  // These hold for every row, including those whose opening or end answered a failure.
  EXPECT_EQ(record()->dcb, nullptr);
  EXPECT_EQ(zolhost::open_file_count(host()), 0);
  EXPECT_EQ(zolhost::temporary_file_count(host()), 0);
  EXPECT_TRUE(pools_empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OddOpenings, ::testing::ValuesIn(openings()),
                         [](const ::testing::TestParamInfo<Opening>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zoltest
