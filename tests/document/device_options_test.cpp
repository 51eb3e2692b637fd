// The device's options: read from registry fixtures and numbered host
// options (absent, wrong-typed and out-of-range values included), the rules
// between them, and what the opening publishes about the device.
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device_status.h"
#include "document_fixture.h"
#include "fonts/font_setup.h"
#include "host/control_blocks.h"
#include "host/settings.h"

namespace zoltest {
namespace {

// What the option step leaves in the block (and the capabilities).
struct Options {
  // The initial values are what the driver must leave when the registry and the host say nothing,
  // so a case states only what differs. A new field also has to be filled in read() and printed
  // below, or a mismatch in it is missed or cannot be seen.
  int32_t version = 0;
  int16_t dtd = 0;
  int32_t page_layout = 0;
  int32_t index_view = 0;
  int16_t clip_path = 0;
  int32_t method = 0;
  int32_t level = 0;
  int32_t header = 0;
  int16_t font_embedding = 0;
  int32_t glyph_outline = 0;
  std::string family = "ZOL Monospace Bold";
  int16_t tooltips = 0;
  int32_t font_size = 12;
  double opacity = 0.8;
  double stroke_width = 0.0;
  int16_t buttons = 0;
  int16_t animation = 0;
  int16_t transparency = 0;
  int32_t capabilities = 10;

  // Compares every field, the reals exactly; that works because the expected reals are the same
  // literals the registry lines are written with, or the limits 0 and 1.
  bool operator==(const Options&) const = default;
};

// GoogleTest uses this to print both sides when two Options differ; without it a failure would
// show only raw bytes.
std::ostream& operator<<(std::ostream& out, const Options& o) {
  return out << "version " << o.version << " dtd " << o.dtd << " layout " << o.page_layout << " index "
             << o.index_view << " clip " << o.clip_path << " method " << o.method << " level " << o.level
             << " header " << o.header << " embedding " << o.font_embedding << " factor "
             << o.glyph_outline << " family \"" << o.family << "\" tooltips " << o.tooltips << " size "
             << o.font_size << " opacity " << o.opacity << " stroke " << o.stroke_width << " buttons " << o.buttons
             << " animation " << o.animation << " transparency " << o.transparency << " capabilities "
             << o.capabilities;
}

// Graphics options switch: none means no graphics options block.
constexpr int kNoBlock = -1;

// One run of the option step: what it is given and how the result departs from the defaults.
struct OptionCase {
  std::string name;
  // The text may go on into other keys: the indirect family cases open QDR\FONTS after their own
  // value.
  std::string values;                               // lines of the device's "ADVANCED" key
  std::vector<std::pair<int32_t, int64_t>> numbers; // numbered host options set
  // Any value but kNoBlock attaches a graphics options block holding that switch, so a block whose
  // switch is off differs from no block.
  int graphics = kNoBlock;                          // the graphics options' transparency switch
  std::function<void(Options&)> expect;             // changes from the defaults
};

const std::string kAdvanced = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n";

// Compression: the three values ("-": absent), the host options set, and
// the method, level and header read.
struct CompressionRow {
  // A "-" leaves the value out of the key altogether, which is not the same as an empty text.
  const char* enabled;
  const char* method;
  const char* header;
  std::vector<std::pair<int32_t, int64_t>> numbers;
  int32_t read_method, read_level, read_header;
};

// The method read is 4 where the document is compressed and 0 where it is not. Option 4483 gives
// the level: 3 is taken as it is, 15 becomes 9, while 0 and -1 switch compression off and stay as
// the level. Option 4482 is set in the JPEG row only to show that it does not change the result.
// The header is on for "Z" and "ZLIB", but not for "zlib" or "GZIP", so its case counts, unlike
// that of "always" and "flate".
const CompressionRow kCompression[] = {
    {"-", "DEFLATE", "ZLIB", {}, 0, 0, 0},           // absent: off, whatever the method says
    {"always", "-", "-", {}, 0, 0, 0},               // no method: uncompressed
    {"ALWAYS", "DEFLATE", "-", {}, 4, 6, 0},         // level 6 when 4483 cannot be read
    {"ALWAYS", "JPEG", "-", {{4483, 3}, {4482, 80}}, 4, 3, 0},
    {"A", "BROTLI", "-", {}, 4, 6, 0},               // a method in no row is deflated too
    {"OPTION", "DEFLATE", "-", {{4481, 2}}, 0, 0, 0},
    {"OPTION", "flate", "-", {{4481, 1}}, 4, 6, 0},
    {"YES", "ZIP8", "-", {}, 4, 6, 0},               // a word in no row asks 4481 (unreadable: on)
    {"ALWAYS", "DEFLATE", "-", {{4483, 0}}, 0, 0, 0},
    {"ALWAYS", "DEFLATE", "-", {{4483, -1}}, 0, -1, 0},
    {"ALWAYS", "DEFLATE", "-", {{4483, 15}}, 4, 9, 0},  // held to the deflater's range
    {"ALWAYS", "DEFLATE", "Z", {}, 4, 6, 1},
    {"ALWAYS", "DEFLATE", "zlib", {}, 4, 6, 0},
    {"ALWAYS", "DEFLATE", "GZIP", {}, 4, 6, 0},
    {"NEVER", "-", "ZLIB", {}, 0, 0, 0},             // the header is read only with compression on
    {"ALWAYS", "-", "ZLIB", {}, 0, 0, 1},
};


// The compression rows as option cases.
void add_compression_cases(std::vector<OptionCase>* cases) {
  for (const CompressionRow& row : kCompression) {
    std::string values;
    // Builds the registry lines from the columns, skipping those marked "-"; a row of "ALWAYS",
    // "DEFLATE", "-" yields two lines.
    for (const auto& [name, value] : {std::pair{"Compression Enabled", row.enabled},
                                      std::pair{"Compression Method", row.method},
                                      std::pair{"Compression Header", row.header}})
      if (std::string(value) != "-") values += std::string(name) + " = \"" + value + "\"\n";
    // The three words make up the case's name. The row is captured by value, so the function stays
    // usable on its own after the loop has moved on.
    cases->push_back({"compression " + std::string(row.enabled) + "/" + row.method + "/" + row.header, values,
                      row.numbers, kNoBlock, [row](Options& o) {
                        o.method = row.read_method;
                        o.level = row.read_level;
                        o.header = row.read_header;
                      }});
  }
}

std::vector<OptionCase> option_cases() {
  // Besides the plain values the list holds wrong types and values past a range. A flag keeps its
  // low 16 bits, so 65537 reads as 1 and 65536 as 0, while a factor wider than 32 bits is not
  // taken. A text is not accepted for a number nor a real for an integer, but an integer is
  // accepted for a real. The name "no key" is compared in the test below and must stay as it is.
  std::vector<OptionCase> cases = {
      // ---- absent
      {"no key", "", {}, kNoBlock, [](Options&) {}},
      {"empty values", "Version = \"\"\nTooltip font-family = \"\"\nDTD = -\n", {}, kNoBlock, [](Options&) {}},
      // ---- version
      {"Tiny 1.2", "Version = \"SVG Tiny 1.2\"", {}, kNoBlock, [](Options& o) { o.version = 4; }},
      {"Basic 1.1", "Version = \"SVG Basic 1.1\"", {}, kNoBlock, [](Options& o) { o.version = 5; }},
      {"SVG alone", "Version = \"SVG\"", {}, kNoBlock, [](Options& o) { o.version = 0; }},
      {"SVG T", "Version = \"SVG T\"", {}, kNoBlock, [](Options& o) { o.version = 3; }},
      {"lower case", "Version = \"svg 1.1\"", {}, kNoBlock, [](Options& o) { o.version = 1; }},
      {"trailing blank", "Version = \"SVG 1.2 \"", {}, kNoBlock, [](Options& o) { o.version = 1; }},
      {"version as integer", "Version = 2", {}, kNoBlock, [](Options&) {}},
      // ---- integers and flags
      {"DTD", "DTD = 1\nclipPath = 1\nTooltips = 1", {}, kNoBlock,
       [](Options& o) { o.dtd = o.clip_path = o.tooltips = 1; }},
      {"DTD wider than 16 bits", "DTD = 65537\nclipPath = 65536", {}, kNoBlock, [](Options& o) { o.dtd = 1; }},
      {"DTD as text or real", "DTD = \"1\"\nclipPath = 1.0", {}, kNoBlock, [](Options&) {}},
      {"factors", "Horiz-adv-x Factor = 4096\nGlyph Outline Factor = -3", {}, kNoBlock,
       [](Options& o) { o.glyph_outline = -3; }},
      {"factor wider than 32 bits", "Horiz-adv-x Factor = 0x100000007\nGlyph Outline Factor = \"64\"", {}, kNoBlock,
       [](Options&) {}},
      // ---- page layout and index view (compared with regard to case)
      {"layout lower case", "Page Layout = \"overlayed\"", {}, kNoBlock, [](Options&) {}},
      {"layout O", "Page Layout = \"O\"", {}, kNoBlock, [](Options& o) { o.page_layout = 1; }},
      {"layout CONTINUOUS", "Page Layout = \"CONTINUOUS\"", {}, kNoBlock, [](Options&) {}},
      {"index GRID", "Index View = \"GRID\"", {}, kNoBlock, [](Options& o) { o.index_view = 1; }},
      {"index L", "Index View = \"L\"", {}, kNoBlock, [](Options&) {}},
      {"index LIST and a blank", "Index View = \"LIST \"", {}, kNoBlock, [](Options& o) { o.index_view = 1; }},
      // ---- font embedding
      {"embedding always", "Font Embedding = \"always\"", {}, kNoBlock, [](Options& o) { o.font_embedding = 1; }},
      {"embedding YES", "Font Embedding = \"YES\"", {}, kNoBlock, [](Options&) {}},
      {"embedding option unreadable", "Font Embedding = \"OPTION\"", {}, kNoBlock,
       [](Options& o) { o.font_embedding = 1; }},
      {"embedding option 2", "Font Embedding = \"OPT\"", {{4484, 2}}, kNoBlock, [](Options&) {}},
      {"embedding absent", "", {{4484, 1}}, kNoBlock, [](Options&) {}},
      // ---- tooltip text
      {"family", "Tooltip font-family = \"DejaVu Sans\"", {}, kNoBlock, [](Options& o) { o.family = "DejaVu Sans"; }},
      {"family with a NUL", "Tooltip font-family = \"Mono\\x00junk\"", {}, kNoBlock,
       [](Options& o) { o.family = "Mono"; }},
      {"indirect family", "Tooltip font-family = \"<Tips>\"\n[QDR\\FONTS]\nTips = \"DejaVu Sans Mono\"", {}, kNoBlock,
       [](Options& o) { o.family = "DejaVu Sans Mono"; }},
      {"indirect family of the locale",
       "Tooltip font-family = \"<Tips>\"\n[QDR\\FONTS]\nTips = \"DejaVu Sans Mono\"\n[QDR\\FONTS\\EN_US]\n"
       "Tips = \"DejaVu Serif\"",
       {}, kNoBlock, [](Options& o) { o.family = "DejaVu Serif"; }},
      {"indirect family too long",
       "Tooltip font-family = \"<Tips>\"\n[QDR\\FONTS]\nTips = \"" + std::string(257, 'y') + "\"", {}, kNoBlock,
       [](Options&) {}},
      {"indirect family unresolved", "Tooltip font-family = \"<Nothing>\"", {}, kNoBlock, [](Options&) {}},
      {"not indirect", "Tooltip font-family = \"<ttf> Courier\"", {}, kNoBlock,
       [](Options& o) { o.family = "<ttf> Courier"; }},
      {"family too long", "Tooltip font-family = \"" + std::string(257, 'x') + "\"", {}, kNoBlock, [](Options&) {}},
      {"family of 256", "Tooltip font-family = \"" + std::string(256, 'x') + "\"", {}, kNoBlock,
       [](Options& o) { o.family = std::string(256, 'x'); }},
      {"family as integer", "Tooltip font-family = 5", {}, kNoBlock, [](Options&) {}},
      {"size", "Tooltip font-size = 20", {}, kNoBlock, [](Options& o) { o.font_size = 20; }},
      {"size 0", "Tooltip font-size = 0", {}, kNoBlock, [](Options&) {}},
      {"size negative", "Tooltip font-size = -4", {}, kNoBlock, [](Options&) {}},
      {"size as real", "Tooltip font-size = 14.0", {}, kNoBlock, [](Options&) {}},
      {"opacity", "Tooltip opacity = 0.5\nText stroke-width = 1.25", {}, kNoBlock,
       [](Options& o) {
         // Both values are in range and come through unchanged. The next cases go past it: an
         // opacity of 1.5 is held to 1 and a stroke width of -2 leaves 0.
         o.opacity = 0.5;
         o.stroke_width = 1.25;
       }},
      {"opacity above 1", "Tooltip opacity = 1.5\nText stroke-width = -2.0", {}, kNoBlock,
       [](Options& o) { o.opacity = 1.0; }},
      {"opacity below 0", "Tooltip opacity = -0.5", {}, kNoBlock, [](Options& o) { o.opacity = 0.0; }},
      {"integers as reals", "Tooltip opacity = 0\nText stroke-width = 2", {}, kNoBlock,
       [](Options& o) {
         // Written without a decimal point these are integers in the registry, and still count:
         // the 0 must replace the default opacity of 0.8.
         o.opacity = 0.0;
         o.stroke_width = 2.0;
       }},
      {"reals as texts", "Tooltip opacity = \"0.5\"\nText stroke-width = \"2\"", {}, kNoBlock, [](Options&) {}},
      // ---- buttons, transparency, animation
      {"buttons force overlaid pages", "Control Buttons = \"ALWAYS\"\nPage Layout = \"CONTINUOUS\"", {}, kNoBlock,
       [](Options& o) { o.buttons = o.page_layout = 1; }},
      {"buttons option unreadable", "Control Buttons = \"option\"", {}, kNoBlock,
       [](Options& o) { o.buttons = o.page_layout = 1; }},
      {"buttons option 0", "Control Buttons = \"OPTION\"", {{4530, 0}}, kNoBlock, [](Options&) {}},
      {"buttons NEVER and a blank", "Control Buttons = \"NEVER \"", {}, kNoBlock, [](Options&) {}},
      {"buttons A", "Control Buttons = \"A\"", {}, kNoBlock, [](Options& o) { o.buttons = o.page_layout = 1; }},
      {"transparency removes the buttons", "Control Buttons = \"ALWAYS\"\nTransparency = 1", {}, kNoBlock,
       [](Options& o) {
         // The order of the rules shows here: the buttons first force overlaid pages, then
         // transparency takes the buttons away, and the layout stays at 1. Transparency from the
         // registry also adds 1 to the capabilities, 10 becoming 11. When animation and the
         // graphics switch turn it on instead, as in the case below, buttons and capabilities stay
         // as they were.
         o.page_layout = 1;
         o.transparency = 1;
         o.capabilities = 11;
       }},
      {"animation with the switch", "Animation = 1\nControl Buttons = \"ALWAYS\"", {}, 1,
       [](Options& o) { o.animation = o.transparency = o.buttons = o.page_layout = 1; }},
      {"animation without a block", "Animation = 1", {}, kNoBlock, [](Options& o) { o.animation = 1; }},
      {"animation with the switch at 2", "Animation = 1", {}, 2, [](Options& o) { o.animation = 1; }},
      {"switch without animation", "Animation = 0", {}, 1, [](Options&) {}},
      // A flag is on at 1 only (zolhost::flag_on): 2 is off, kept as read.
      {"transparency of 2 keeps the buttons", "Control Buttons = \"ALWAYS\"\nTransparency = 2", {}, kNoBlock,
       [](Options& o) {
         // The 2 is stored but does not act as on, so the buttons stay and the capabilities remain
         // 10.
         o.buttons = o.page_layout = 1;
         o.transparency = 2;
       }},
      {"animation of 2 with the switch", "Animation = 2", {}, 1, [](Options& o) { o.animation = 2; }},
      {"transparency of 65537 is 1", "Transparency = 65537", {}, kNoBlock,
       [](Options& o) {
         // 65537 is 0x10001; its low 16 bits are 1, so this acts as a plain 1, capabilities
         // included.
         o.transparency = 1;
         o.capabilities = 11;
       }},
  };
  // These go through the same test, and so meet the same checks on kept buffers and open keys.
  add_compression_cases(&cases);
  return cases;
}

// Adds to the document fixture one snapshot of the option step's results, gathered from the places
// where they end up.
class DeviceOptionsTest : public DocumentFixture {
 protected:
  Options read() {
    Options o;
    o.version = W->settings.version;
    o.dtd = W->settings.dtd;
    o.page_layout = W->settings.page_layout;
    o.index_view = W->interactive.index_view;
    o.clip_path = W->settings.clip_path;
    o.method = W->settings.compression_method;
    o.level = W->settings.compression_level;
    o.header = W->settings.compression_header;
    o.font_embedding = W->fonts.embedding;
    o.glyph_outline = W->fonts.glyph_outline_factor;
    // The family is taken by its length, not up to a NUL, so a wrong length shows as a wrong name.
    o.family.assign(W->interactive.tooltip_family, static_cast<size_t>(W->interactive.tooltip_family_len));
    o.tooltips = W->interactive.tooltips;
    o.font_size = W->interactive.tooltip_font_size;
    o.opacity = W->interactive.tooltip_opacity;
    o.stroke_width = W->settings.text_stroke_width;
    o.buttons = W->interactive.control_buttons;
    o.animation = W->settings.animation;
    o.transparency = W->settings.transparency;
    // This one is in the device record, not in the document's block, which is why the tests set it
    // to 10 before the step runs.
    o.capabilities = record()->information.capabilities;
    return o;
  }
};

// Runs the option step once per case, each on a newly opened document, and compares the whole
// snapshot, so a setting that disturbs another one is caught too.
TEST_F(DeviceOptionsTest, FromTheRegistryAndTheHostOptions) {
  // Made once and reused; it must outlive the documents, whose settings point to it.
  auto graphics = std::make_unique<zolhost::GraphicsOptions>();
  for (const OptionCase& c : option_cases()) {
    SCOPED_TRACE(c.name);
    // The registry lives on across the cases, so the keys of the case before are deleted first;
    // QDR goes too because the indirect families are written there.
    load_registry("[-CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n[-QDR]\n");
    // Buffer Size keeps the key in being even when a case adds no values, so that a key without
    // the wanted values is tested apart from no key at all.
    if (c.name != "no key") load_registry(kAdvanced + "Buffer Size = 4096\n" + c.values + "\n");
    // A case that uses another numbered option must have it added here, or its value would leak
    // into the cases after it.
    for (int32_t option : {4481, 4482, 4483, 4484, 4530}) zolhost::clear_option(host(), option);
    for (const auto& [option, value] : c.numbers) zolhost::set_number_option(host(), option, value);
    open_document(kDirect);
    // The step may add to the capabilities, so they start from a known value: 10 must come out as
    // 10, or as 11 with transparency.
    record()->information.capabilities = 10;
    // For kNoBlock this stores -1, which does no harm, as the next line then attaches no block.
    graphics->transparency = static_cast<int16_t>(c.graphics);
    W->settings.graphics_options = c.graphics == kNoBlock ? nullptr : graphics.get();
    // Values left from an earlier document must not survive.
    W->settings.version = 77;
    W->settings.compression_header = 77;
    W->interactive.tooltip_family_len = 77;
    // Counted after the opening and just before the step, so that only buffers the step itself
    // leaves behind make a difference.
    const int64_t blocks = task().pool().live_blocks();

    zolpdsvg::yuggpre_options(block(), record(), env());

    // Starts from the defaults; the case's function then changes just the fields it is about.
    Options expected;
    c.expect(expected);
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(task().pool().live_blocks(), blocks) << "a value buffer was kept";
    EXPECT_EQ(zolhost::registry(host()).open_handles(), 0);
    // The document must be closed within the loop, since the next round opens its own.
    release();
  }
}

// ------------------------------------ each setting's unset and otherwise

using zolhost::Setting;
using zolhost::SettingKind;
using zolhost::SettingRow;
using zolhost::SettingValue;

// A setting's value as a line of the "ADVANCED" key.
std::string value_line(const SettingRow& row, const SettingValue& value) {
  // Turns a value from the settings table into registry text, so that the driver reads it by the
  // same path as a user's own line.
  std::string line = std::string(row.name) + " = ";
  if (value.form == SettingValue::Form::kText) return line + "\"" + value.text + "\"\n";
  // Large enough for both forms: a real with 17 digits takes up to 24 characters, a 64-bit integer
  // up to 20.
  char number[40];
  // Seventeen significant digits bring back exactly the same double. A whole number comes out
  // without a point, which a real setting accepts.
  if (row.kind == SettingKind::kReal)
    std::snprintf(number, sizeof number, "%.17g", value.number);
  else
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value.number));
  return line + number + "\n";
}

// Values a setting does not take, each with the one the driver takes for
// it by its row (a longer text than a kText reads: unset).
std::vector<std::pair<std::string, std::string>> values_not_taken(const SettingRow& row) {
  // Each pair holds the line given and the line it should act like. What is tried follows from the
  // row's otherwise form, so a new row in the table is covered without a change here.
  std::vector<std::pair<std::string, std::string>> values;
  const auto number = [&](double v) { return value_line(row, v); };
  switch (row.otherwise.form) {
    case SettingValue::Form::kEvery:
      // A text setting that takes every value is limited only by its length, with high as the
      // longest: for a high of 256, 257 letters are tried and must act as the unset value. Other
      // kinds of this form have nothing to refuse and add no pair.
      if (row.kind == SettingKind::kText)
        values.emplace_back(std::string(row.name) + " = \"" + std::string(static_cast<size_t>(row.high) + 1, 'x') +
                                "\"\n",
                            value_line(row, row.unset));
      break;
    case SettingValue::Form::kHeld:
      // Held values move to the nearer end: with a range of 0 to 1, -0.5 acts as 0 and 1.5 as 1.
      values.emplace_back(number(row.low - 0.5), number(row.low));
      values.emplace_back(number(row.high + 0.5), number(row.high));
      break;
    case SettingValue::Form::kNumber:
      if (row.kind == SettingKind::kFlag) {
        // A flag is on at 1 only, so neighbours on both sides are tried, not just values below a
        // range.
        for (double v : {2.0, 3.0, -1.0}) values.emplace_back(number(v), value_line(row, row.otherwise));
      } else {
        // Just below the lowest value and further down; for a low of 1 these are 0 and -3.
        for (double v : {row.low - 1, row.low - 4}) values.emplace_back(number(v), value_line(row, row.otherwise));
      }
      break;
    case SettingValue::Form::kText:
      // Stands for a word that is none of the setting's keywords.
      values.emplace_back(std::string(row.name) + " = \"ZZZ\"\n", value_line(row, row.otherwise));
      break;
  }
  return values;
}

// What must be set beside a setting for it to act: the compression header
// and method act on a compressed document, whether it is compressed shows
// with a method.
std::string beside(Setting setting) {
  switch (setting) {
    case Setting::CompressionHeader:
    case Setting::CompressionMethod: return "Compression Enabled = \"ALWAYS\"\n";
    // Without a method the document stays uncompressed whatever Compression Enabled says, so its
    // own effect could not be seen.
    case Setting::CompressionEnabled: return "Compression Method = \"DEFLATE\"\n";
    default: return "";
  }
}

// Compares two runs of the driver with each other instead of with written results, so the settings
// table is the only place that states the fallbacks.
class SettingFallbacks : public DeviceOptionsTest {
 protected:
  // The options read from these "ADVANCED" lines with the host options a
  // switch's OPTION asks unreadable (on) or 0 (off), as they act: a flag
  // by the flag rule, the Glyph Outline Factor as the resolution the fonts
  // take.
  Options acting(const std::string& values, bool options_off) {
    load_registry("[-CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n");
    load_registry(kAdvanced + "Buffer Size = 4096\n" + values);
    // These are the options behind the OPTION keyword of compression, font embedding and buttons.
    // Cleared, they cannot be read and count as on; set to 0, they are off.
    for (int32_t option : {4481, 4484, 4530}) {
      zolhost::clear_option(host(), option);
      if (options_off) zolhost::set_number_option(host(), option, 0);
    }
    open_document(kDirect);
    // Both runs of a comparison must start from the same capabilities, since the step may add to
    // them.
    record()->information.capabilities = 10;
    zolpdsvg::yuggpre_options(block(), record(), env());
    Options o = read();
    // Flags are kept as read, so a 2 and a 0 differ in the block though both are off. Reducing
    // them to 0 or 1 compares what they do.
    for (int16_t* flag : {&o.dtd, &o.clip_path, &o.tooltips, &o.animation, &o.transparency})
      *flag = zolhost::flag_on(*flag) ? 1 : 0;
    // Different factors can stand for the same resolution, so the one the fonts would take
    // replaces the stored number.
    o.glyph_outline = zolpdsvg::outline_resolution(W);
    release();
    return o;
  }
};

// Every row of settings.def: a missing value, and values the setting does
// not take, act as its unset and otherwise values written out do.
TEST_F(SettingFallbacks, EachRowsUnsetAndOtherwiseAreWhatTheDriverTakes) {
  // The index serves both as the row's number and as the Setting, so the enumerators and the
  // table's rows must keep the same order.
  for (int32_t i = 0; i < zolhost::kSettingCount; ++i) {
    const SettingRow& row = zolhost::kSettingRows[i];
    const std::string context = beside(static_cast<Setting>(i));
    // Both states of the host options are needed: a fallback that asks an option gives a different
    // result in each, and the value written out must agree with it both times.
    for (bool options_off : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (options_off ? ", host options 0" : ", host options unreadable"));
      // Leaves the setting out on one side and writes its unset value on the other; the context is
      // the same on both, so only this setting can make a difference.
      EXPECT_EQ(acting(context, options_off), acting(context + value_line(row, row.unset), options_off))
          << "missing, and its unset value";
      for (const auto& [given, taken] : values_not_taken(row))
        EXPECT_EQ(acting(context + given, options_off), acting(context + taken, options_off)) << given << taken;
    }
  }
}

// Another printer's key is read when the device names it.
TEST_F(DeviceOptionsTest, TheDevicesOwnKey) {
  // Loaded beside the built-in printer's keys; a version of 3 can then only have come from the key
  // of the name set below.
  load_registry("[CORE\\PRINTING\\PRINTERS\\Plotter 2\\ADVANCED]\nVersion = \"SVG Tiny 1.1\"\nDTD = 1\n");
  open_document(kDirect);
  const char name[] = "Plotter 2";
  // The name goes in without its NUL, as its length says where it ends: 9 characters for "Plotter
  // 2".
  std::memcpy(record()->device_name, name, sizeof name - 1);
  record()->device_name_length = sizeof name - 1;
  zolpdsvg::yuggpre_options(block(), record(), env());
  EXPECT_EQ(W->settings.version, 3);
  EXPECT_EQ(W->settings.dtd, 1);
  // A length beyond the name's field reads only the field.
  record()->device_name_length = 2000;
  // Cleared so that the next check means something: the whole field is no longer the name "Plotter
  // 2", its key is not found and the version must stay 0 instead of turning to 3 again.
  W->settings.version = 0;
  zolpdsvg::yuggpre_options(block(), record(), env());
  EXPECT_EQ(W->settings.version, 0);
}

// ------------------------------------------------ the control-buttons switch

TEST_F(DeviceOptionsTest, ControlButtonsKeyword) {
  // Here an unknown word such as "YES" is off even with option 4530 at 1, unlike Compression
  // Enabled, where it asks the host. Whole words and single letters count in either case, while a
  // trailing blank or letter spoils the word; one NUL at the end does not, as "ALWAYS\0" shows.
  // With "OPTION" a value of 1 or an unreadable option is on, 0 and 2 are off.
  const struct {
    // A std::string, because two of the keywords end in a NUL that belongs to their length.
    std::string keyword;
    int64_t option;  // -1: not set
    int32_t result;
  } cases[] = {
      {"ALWAYS", -1, 1}, {"always", 0, 1}, {"A", -1, 1}, {"NEVER", 1, 0}, {"n", -1, 0},
      {"OPT", 1, 1},     {"OPTION", 0, 0}, {"OPTION", 2, 0}, {"OPTION", -1, 1}, {"YES", 1, 0},
      {"ON", -1, 0},     {"NEVER ", -1, 0}, {"ALWAYSX", -1, 0}, {std::string("NEVER\0", 6), -1, 0},
      {std::string("ALWAYS\0", 7), -1, 1},
  };
  open_document(kDirect);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword + " " + std::to_string(c.option));
    // Cleared first, so that -1 really means an option that cannot be read and not the value of
    // the row before.
    zolhost::clear_option(host(), 4530);
    if (c.option >= 0) zolhost::set_number_option(host(), 4530, c.option);
    // A copy of its own, since the function takes a pointer to characters that may be written and
    // the table is const.
    std::string keyword = c.keyword;
    EXPECT_EQ(zolpdsvg::yugpcontrolbuttons(env(), keyword.data(), static_cast<int32_t>(keyword.size())), c.result);
  }
}

// ------------------------------------------------------ device publishing

struct PublishCase {
  // The first three lines are the input, the last one is expected. Flags are the opening's flags,
  // where the values 2 and 4 ask for one way round of the page.
  int32_t orientation, flags;
  int16_t color_device;
  int32_t depth, width_override, height_override;
  int32_t width, height, color_depth, colors;
};

// The device always gives 800 by 600. Flag 2 swaps the sides in orientations 0 and 2, flag 4 does
// so in orientation 1, and with both (6) flag 2 decides. The number of colours is 2 to the power
// of the depth, 24 giving 16777216; from 31 on it would not fit and is held at INT32_MAX. A device
// without colour gets depth 1 and 2 colours whatever depth it reports. In the last row the
// override of -5 is ignored and 1000 is taken.
const PublishCase kPublish[] = {
    {0, 2, 1, 24, 0, 0, 600, 800, 24, 16777216},          // bit 1: turned
    {1, 2, 1, 24, 0, 0, 800, 600, 24, 16777216},          // already turned
    {3, 2, 1, 24, 0, 0, 800, 600, 24, 16777216},
    {0, 4, 1, 24, 0, 0, 800, 600, 24, 16777216},          // bit 2: upright already
    {1, 4, 1, 24, 0, 0, 600, 800, 24, 16777216},
    {1, 6, 1, 24, 0, 0, 800, 600, 24, 16777216},          // bit 1 decides alone
    {2, 6, 1, 24, 0, 0, 600, 800, 24, 16777216},
    {0, 0, 0, 8, 0, 0, 800, 600, 1, 2},                   // monochrome
    {0, 0, 1, 1, 0, 0, 800, 600, 1, 2},
    {0, 0, 1, 30, 0, 0, 800, 600, 30, 1073741824},
    {0, 0, 1, 31, 0, 0, 800, 600, 31, INT32_MAX},          // no overflow
    {0, 0, 1, 32, 0, 0, 800, 600, 32, INT32_MAX},
    {0, 0, 1, 0, 0, 0, 800, 600, 0, 1},
    {0, 1, 1, 24, -5, 1000, 800, 600, 24, 16777216},
};

TEST_F(DeviceOptionsTest, PublishedDeviceInformationAndStatus) {
  for (const PublishCase& c : kPublish) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation) + " flags " + std::to_string(c.flags) + " depth " +
                 std::to_string(c.depth));
    zolhost::DeviceRecord* device = record();
    // Filled with a pattern that is not zero, so a field that publishing forgets to set fails the
    // checks below instead of passing by chance.
    std::memset(&device->information, 0xA5, sizeof device->information);
    std::memset(&device->status, 0xA5, sizeof device->status);
    // Set after the fill, because these two must survive the opening: the last check expects 7 and
    // 9 still in the status.
    device->status.color = 7;
    device->status.background = 9;
    device->orientation = c.orientation;
    device->color_device = c.color_device;
    zolpdsvg::DeviceAttributes attributes{};
    attributes.width = 800;
    attributes.height = 600;
    // Two unequal resolutions, so that a mix-up of the axes would show.
    attributes.x_resolution = 11.811;
    attributes.y_resolution = 3.5;
    attributes.color_depth = c.depth;
    zolpdsvg::publish_device(device, &attributes, c.width_override, c.height_override, c.flags);

    const zolhost::DeviceInformation& info = device->information;
    // The attributes are changed too: a turned page has its sides swapped there as well as in the
    // published information.
    EXPECT_EQ(attributes.width, c.width);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    // An override counts only above zero; otherwise the page's own side, after any turning, is
    // repeated. The plain width and height are not touched by it.
    EXPECT_EQ(info.width_override, c.width_override > 0 ? c.width_override : c.width);
    EXPECT_EQ(info.height_override, c.height_override > 0 ? c.height_override : c.height);
    EXPECT_EQ(info.color_depth, c.color_depth);
    EXPECT_EQ(info.colors, c.colors);
    // The lowest bit is set in what is published, whether or not the caller passed it.
    EXPECT_EQ(info.flags, c.flags | 1);
    EXPECT_EQ(info.capabilities, 10);
    EXPECT_EQ(info.x_resolution, 11.811);
    EXPECT_EQ(info.y_resolution_copy, 3.5);
    // Joined by OR, these fields give 0 only if every one of them is 0, so a single byte left from
    // the fill pattern is noticed.
    EXPECT_EQ(info.host0 | info.host8 | info.host10, 0);
    EXPECT_EQ(info.host28 | info.host30 | info.host34 | info.host4c | info.host58 | info.host5c, 0);

    // The status is compared as a whole; an empty text means no difference, and otherwise the text
    // appears in the failure.
    EXPECT_EQ(status_differences(device->status, opened_status(7, 9)), "");
  }
}

}  // namespace
}  // namespace zoltest
