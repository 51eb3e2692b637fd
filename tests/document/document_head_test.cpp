// The document head: exact text for every version, document type, option
// and flag; well-formed documents, valid against their document types; the
// title's conversion and escaping; the option reads' statuses.
#include <fstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "document_fixture.h"
#include "head_texts.h"

namespace zoltest {
namespace {

using zolpdsvg::yuggpre_declarations;
using zolpdsvg::yuggpre_head;
using zolpdsvg::yuggpre_root;

class DocumentHeadTest : public DocumentFixture {
 protected:
  // Writes `text` into a file of the test's directory and validates it.
  std::string validate(const std::string& text, const std::string& name) {
    const std::string path = dir() + "/" + name + ".svg";
    std::ofstream(path, std::ios::binary) << text;
    return dtd_errors(path);
  }

  // The document of a head written with `setup` applied to a new block;
  // `status` receives the head's status.
  std::string head_document(int32_t method, const std::function<void()>& setup, int32_t* status = nullptr) {
    open_document(method);
    setup();
    const int32_t s = yuggpre_head(W);
    if (status != nullptr) *status = s;
    std::string text = end_document();
    release();
    return text;
  }
};

// ------------------------------------------------------------ versions

TEST_F(DocumentHeadTest, EachVersionWithAndWithoutItsDocumentType) {
  for (int32_t method : {kDirect, kInMemory}) {
    for (const VersionCase& c : kVersions) {
      for (int16_t dtd : {0, 1}) {
        SCOPED_TRACE(std::string(method_name(method)) + " version " + std::to_string(c.version) + " dtd " +
                     std::to_string(dtd));
        open_document(method);
        W->settings.version = c.version;
        W->settings.dtd = dtd;
        yuggpre_declarations(W);
        EXPECT_EQ(W->column, c.column);
        EXPECT_EQ(yuggpre_root(W), 0);
        EXPECT_EQ(W->column, 16);
        EXPECT_EQ(W->counters.page, 1);
        EXPECT_EQ(W->counters.pattern, 1);
        const std::string text = end_document();
        const std::string declarations = dtd != 0 ? kXmlDecl + c.type : "";
        EXPECT_EQ(text, declarations + kRoot + c.attributes + kPlainEnd + kEnd);
        EXPECT_SVG_SOUND(text);
        if (dtd != 0 && c.valid) {
          EXPECT_EQ(validate(text, "v" + std::to_string(c.version)), "");
        } else if (dtd != 0) {
          EXPECT_EQ(text.find("<!DOCTYPE"), std::string::npos) << "a type the document cannot satisfy";
        }
        release();
      }
    }
  }
}

// Every flag and option at once stays valid for each version's type.
TEST_F(DocumentHeadTest, EveryAttributeAndFlagIsValidAgainstTheDocumentType) {
  zolhost::set_text_option(host(), 4511, "10");
  zolhost::set_text_option(host(), 4512, "5%");
  zolhost::set_text_option(host(), 4510, "800px");
  zolhost::set_text_option(host(), 4509, "6.2in");
  zolhost::set_text_option(host(), 4513, "0 0 800 620");
  zolhost::set_text_option(host(), 4514, "xMidYMid meet");
  zolhost::set_text_option(host(), 4508, "Sales <2024> & \"more\"");
  for (const VersionCase& c : kVersions) {
    if (!c.valid) continue;
    SCOPED_TRACE("version " + std::to_string(c.version));
    const std::string text = head_document(kDirect, [&] {
      W->settings.version = c.version;
      W->settings.dtd = 1;
      W->interactive.control_buttons = 1;
      W->settings.clip_path = 1;
    });
    EXPECT_NE(text.find("<title>"), std::string::npos);
    EXPECT_SVG_SOUND(text);
    EXPECT_EQ(validate(text, "all" + std::to_string(c.version)), "");
  }
}

// ------------------------------------------------- carriers, buttons, group

struct FlagCase {
  int16_t tooltips, buttons, clip;
  std::string end;  // after the base profile
  int32_t column;
};

// The empty carriers, in a rectangle of no size (no filter primitive is
// a child of the root), the feBlend with the input every blend has.
const std::string kCarriers =
    "<rect width=\"0\" height=\"0\">\r\n"
    "<feFuncA></feFuncA><feFuncB></feFuncB><feFuncG></feFuncG>\r\n"
    "<feFuncR></feFuncR><feFlood></feFlood><feBlend in2=\"SourceGraphic\"></feBlend>\r\n"
    "<feOffset></feOffset><feTile></feTile><feMerge></feMerge>\r\n"
    "</rect>\r\n";
const std::string kArrows =
    "<defs>\r\n"
    "<polygon id='leftarrow' points='7,0 7,14 0,7' ></polygon>\r\n"
    "<polygon id='rightarrow' points='0,0 0,14 7,7' ></polygon>\r\n"
    "<polygon id='downarrow' points='0,0 14,0 7,7' ></polygon>\r\n"
    "</defs>\r\n";
// The first page is shown as written, below the button bar.
const std::string kBelowBar = " transform=\"translate(0,20)\"";
const std::string kClipped = " clip-path=\"url(#clipBox)\">\r\n";

const FlagCase kFlags[] = {
    {0, 0, 0, " viewBox=\"0 0 800 600\">\r\n<g id=\"Page1\">\r\n", 16},
    {0, 0, 1, " viewBox=\"0 0 800 600\">\r\n<g id=\"Page1\"" + kClipped, 42},
    {0, 1, 0, " viewBox=\"0 0 800 620\">\r\n" + kArrows + "<g id=\"Page1\"" + kBelowBar + ">\r\n", 44},
    {0, 1, 1, " viewBox=\"0 0 800 620\">\r\n" + kArrows + "<g id=\"Page1\"" + kBelowBar + kClipped, 70},
    {1, 0, 0, " viewBox=\"0 0 800 600\">\r\n" + kCarriers + "<g id=\"Page1\">\r\n", 16},
    {1, 1, 1, " viewBox=\"0 0 800 620\">\r\n" + kCarriers + kArrows + "<g id=\"Page1\"" + kBelowBar + kClipped, 70},
    // Only the value 1 turns a flag on here.
    {2, 2, 2, " viewBox=\"0 0 800 600\">\r\n<g id=\"Page1\">\r\n", 16},
};

TEST_F(DocumentHeadTest, CarriersArrowsAndTheFirstPageGroup) {
  for (int32_t method : {kDirect, kInMemory}) {
    for (const FlagCase& c : kFlags) {
      SCOPED_TRACE(std::string(method_name(method)) + " tooltips " + std::to_string(c.tooltips) + " buttons " +
                   std::to_string(c.buttons) + " clip " + std::to_string(c.clip));
      open_document(method);
      W->settings.version = 1;
      W->interactive.tooltips = c.tooltips;
      W->interactive.control_buttons = c.buttons;
      W->settings.clip_path = c.clip;
      EXPECT_EQ(yuggpre_head(W), 0);
      EXPECT_EQ(W->column, c.column);
      EXPECT_EQ(W->element.path_open + W->element.open + W->element.style_open + W->element.group_open, 0);
      const std::string text = end_document();
      EXPECT_EQ(text, kRoot + k11 + kFull + c.end + kEnd);
      EXPECT_SVG_SOUND(text);
      release();
    }
  }
}

// ------------------------------------------------------ root attributes

struct OptionCase {
  int32_t option;
  std::string value;
  std::string attributes;  // between the base profile and ">"
};

const std::string kBox = " viewBox=\"0 0 800 600\"";

const OptionCase kOptions[] = {
    {4511, "10%", " x=\"10%\"" + kBox},
    {4511, "-3.5e2", " x=\"-3.5e2\"" + kBox},
    {4512, "  12px ", " y=\"12px\"" + kBox},
    {4512, ".5em", " y=\".5em\"" + kBox},
    {4510, "100%", " width=\"100%\"" + kBox},
    {4509, "297mm", " height=\"297mm\"" + kBox},
    // Not a sound value of the attribute: left out.
    {4510, "-5", kBox},
    {4509, "5\" onload=\"alert(1)", kBox},
    {4511, "1em2", kBox},
    {4511, "10 %", kBox},
    {4512, "e5", kBox},
    {4510, "", kBox},
    // View box: a prefix of NONE or none asks for none.
    {4513, "none", ""},
    {4513, "NONE", ""},
    {4513, "NO", ""},
    {4513, "n", ""},
    {4513, "0,0 100,50", " viewBox=\"0,0 100,50\""},
    {4513, " -10 -10 1e3 5.5 ", " viewBox=\"-10 -10 1e3 5.5\""},
    // Not a view box: the default one.
    {4513, "None", kBox},
    {4513, "NONEX", kBox},
    {4513, "0 0 -100 50", kBox},
    {4513, "0 0 100", kBox},
    {4513, "0 0 100 50 7", kBox},
    {4513, "0,,0 100 50", kBox},
    {4513, "0 0 1 1\"><script>alert(1)</script>", kBox},
    {4514, "xMidYMid slice", kBox + " preserveAspectRatio=\"xMidYMid slice\""},
    {4514, "defer none", kBox + " preserveAspectRatio=\"defer none\""},
    {4514, "xMaxYMin", kBox + " preserveAspectRatio=\"xMaxYMin\""},
    {4514, "xMidYMid'", kBox},
    {4514, "meet", kBox},
    {4514, "xMidYMid meet x", kBox},
};

TEST_F(DocumentHeadTest, RootAttributesFromTheHostOptions) {
  for (const OptionCase& c : kOptions) {
    SCOPED_TRACE(std::to_string(c.option) + " \"" + c.value + "\"");
    zolhost::set_text_option(host(), c.option, c.value);
    const std::string text = head_document(kDirect, [] {});
    zolhost::clear_option(host(), c.option);
    EXPECT_EQ(text, kRoot + k10 + kFull + c.attributes + ">\r\n<g id=\"Page1\">\r\n" + kEnd);
    EXPECT_SVG_SOUND(text);
  }
}

TEST_F(DocumentHeadTest, RootAttributesInTheirOrderAndTheDefaultBoxOfTheBlocksSize) {
  zolhost::set_text_option(host(), 4514, "none");
  zolhost::set_text_option(host(), 4509, "2");
  zolhost::set_text_option(host(), 4510, "3");
  zolhost::set_text_option(host(), 4512, "4");
  zolhost::set_text_option(host(), 4511, "5");
  const std::string text = head_document(kInMemory, [&] {
    W->settings.width = 1234;
    W->settings.height = 5678;
    W->interactive.control_buttons = 1;
    record()->information.width_override = 99;
  });
  EXPECT_EQ(text.substr(0, text.find(">\r\n") + 1),
            kRoot + k10 + kFull + " x=\"5\" y=\"4\" width=\"3\" height=\"2\" viewBox=\"0 0 1234 5698\"" +
                " preserveAspectRatio=\"none\">");
  EXPECT_SVG_SOUND(text);
}

// ------------------------------------------------------------------ title

struct TitleCase {
  std::string name;
  int32_t session;         // session encoding
  std::string value;       // option 4508 in the session's encoding
  std::string title;       // the element written
};

const TitleCase kTitles[] = {
    {"plain", 20, "Quarterly sales", "<title>Quarterly sales</title>\r\n"},
    {"markup characters", 20, "<a> & 'b' \"c\"", "<title>&lt;a&gt; &amp; &apos;b&apos; &quot;c&quot;</title>\r\n"},
    {"characters of several bytes", 20, "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88",
     "<title>Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88</title>\r\n"},
    {"control characters", 20, "a\x01" "b\tc\x1F" "d\x7F", "<title>ab\tcd\x7F</title>\r\n"},
    {"not UTF-8", 20, "x\xFFy", "<title>x\xEF\xBF\xBDy</title>\r\n"},
    {"broken sequences", 20, "\xC3(\xE2\x82<\xF0\x9F\x98", "<title>\xEF\xBF\xBD(\xEF\xBF\xBD&lt;\xEF\xBF\xBD</title>\r\n"},
    {"a cut sequence at the end", 20, "end\xE2\x82", "<title>end\xEF\xBF\xBD</title>\r\n"},
    {"Windows-1252 byte without a character", 62, "a\x81" "b\x80", "<title>a\xEF\xBF\xBD" "b\xE2\x82\xAC</title>\r\n"},
    {"Latin-1 session", 29, "Caf\xE9 <5>", "<title>Caf\xC3\xA9 &lt;5&gt;</title>\r\n"},
    {"only blanks", 20, "   ", "<title>   </title>\r\n"},
};

TEST_F(DocumentHeadTest, TitleConvertedAndEscaped) {
  for (const TitleCase& c : kTitles) {
    SCOPED_TRACE(c.name);
    host().set_session_encoding(c.session);
    zolhost::set_text_option(host(), 4508, c.value);
    int32_t status = -1;
    const std::string text = head_document(kDirect, [] {}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, kRoot + k10 + kFull + kPlainEnd.substr(0, kPlainEnd.find("<g")) + c.title +
                        "<g id=\"Page1\">\r\n" + kEnd);
    EXPECT_SVG_SOUND(text);
  }
}

// Title characters do not count in the column; entities do.
TEST_F(DocumentHeadTest, TitleColumns) {
  struct Case {
    std::string value, title;
  };
  const Case cases[] = {
      {std::string(256, 'a'), "<title>" + std::string(256, 'a') + "</title>\r\n"},
      {std::string(60, '&'), [] {
         std::string t = "<title>";
         for (int i = 0; i < 50; ++i) t += "&amp;";
         t += "\r\n";
         for (int i = 0; i < 10; ++i) t += "&amp;";
         return t + "</title>\r\n";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(row_of(cases, c));
    zolhost::set_text_option(host(), 4508, c.value);
    const std::string text = head_document(kInMemory, [] {});
    const size_t at = text.find("<title>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at, c.title.size()), c.title);
    EXPECT_SVG_SOUND(text);
  }
}

// ------------------------------------------------ host services that fail

// Stand-ins for the host's services, installed per test.
zolhost::yyrcgef_fn* g_real_yyrcgef = nullptr;
int32_t g_title_status = 0;
int32_t title_read_fails(int32_t a, int32_t option, int32_t b, int32_t c, int32_t d, char** buffer, int32_t* length,
                         int32_t e, zolhost::TaskEnvironment* task) {
  if (option == 4508) return g_title_status;
  return g_real_yyrcgef(a, option, b, c, d, buffer, length, e, task);
}
// A conversion that fails after scribbling over the buffer.
int32_t conversion_fails(const char*, int32_t, int32_t, char* output, int32_t* count, ...) {
  std::memset(output, '<', static_cast<size_t>(*count));
  return zolhost::code(0x80002006);
}
int32_t session_conversion_fails(const char*, int32_t, char* output, int32_t capacity, int32_t, int32_t, int32_t) {
  std::memset(output, '<', static_cast<size_t>(capacity));
  return 0;
}
TEST_F(DocumentHeadTest, TitleReadFailureLeavesTheTitleOutAndIsTheStatus) {
  g_real_yyrcgef = reinterpret_cast<zolhost::yyrcgef_fn*>(host().service(zolhost::kService_yyrcgef));
  host().set_service(zolhost::kService_yyrcgef, reinterpret_cast<void*>(&title_read_fails));
  zolhost::set_text_option(host(), 4511, "7");
  for (int32_t failure : {zolhost::kNotProvided, zolhost::code(0x80003005)}) {
    g_title_status = failure;
    int32_t status = 0;
    const std::string text = head_document(kDirect, [&] { W->interactive.control_buttons = 1; }, &status);
    EXPECT_EQ(status, failure);
    EXPECT_EQ(text, kRoot + k10 + kFull + " x=\"7\" viewBox=\"0 0 800 620\">\r\n" + kArrows + "<g id=\"Page1\"" +
                        kBelowBar + ">\r\n" + kEnd);
    EXPECT_SVG_SOUND(text);
  }
  // No title at all is no failure.
  g_title_status = zolhost::kOptionNotSet;
  int32_t status = -1;
  const std::string text = head_document(kDirect, [] {}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text.find("<title"), std::string::npos);
}

// A UTF-8 session's title is decoded by the driver (the session's own
// conversion is not asked); a single-byte session's conversion that fails
// at every byte gives a U+FFFD for each.
TEST_F(DocumentHeadTest, FailedConversionGivesReplacementCharacters) {
  zolhost::set_text_option(host(), 4508, "Chart");
  host().set_service(zolhost::kService_wzsxcvt, reinterpret_cast<void*>(&session_conversion_fails));
  std::string text = head_document(kDirect, [] {});
  EXPECT_NE(text.find("<title>Chart</title>\r\n<g"), std::string::npos) << text;
  EXPECT_SVG_SOUND(text);
  host().set_session_encoding(29);
  host().set_service(zolhost::kService_wztxcod, reinterpret_cast<void*>(&conversion_fails));
  text = head_document(kInMemory, [] {});
  std::string replaced;
  for (int i = 0; i < 5; ++i) replaced += "\xEF\xBF\xBD";
  EXPECT_NE(text.find("<title>" + replaced + "</title>\r\n<g"), std::string::npos) << text;
  EXPECT_SVG_SOUND(text);
}

// The title of a UTF-8 session: each broken sequence is one U+FFFD, and
// the characters around it stay.
TEST_F(DocumentHeadTest, BrokenSequencesInTheTitleAreReplaced) {
  const std::string f = "\xEF\xBF\xBD";
  const struct {
    std::string value, title;
  } cases[] = {
      {"a\xFE<b", "a" + f + "&lt;b"},
      {"\xFF\xFF\xFF\xFF\xFF&", f + f + f + f + f + "&amp;"},
      {"x\xC3", "x" + f},                 // a lead byte at the end
      {"x\xC3<", "x" + f + "&lt;"},       // a lead byte before a markup character
      {"\xE2\x82", f},                    // a cut character
      {"\xC0\xBC", f + f},                // an overlong "<"
      {"\xED\xA0\x80", f + f + f},        // a surrogate
      {"\xEF\xBF\xBF.", "."},             // U+FFFF, no character of XML
      {"\xF4\x90\x80\x80", f + f + f + f},  // beyond U+10FFFF
      {"\x80\xBF", f + f},                // trailing bytes alone
      {"\xC3\xA9\xF0\x9F\x93\x88", "\xC3\xA9\xF0\x9F\x93\x88"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    zolhost::set_text_option(host(), 4508, c.value);
    const std::string text = head_document(kDirect, [] {});
    EXPECT_NE(text.find("<title>" + c.title + "</title>\r\n"), std::string::npos) << text;
    EXPECT_SVG_SOUND(text);
  }
}

}  // namespace
}  // namespace zoltest
