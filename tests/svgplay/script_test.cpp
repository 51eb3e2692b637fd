// The call-script parser: good calls, malformed scripts (in the parser and
// through the command), the grammar against both vectors and the manual,
// the examples, and a deterministic mutation run over the corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/module.h"
#include "host_registry.h"
#include "script.h"
#include "svgplay_support.h"
#include "zolhost.h"

namespace {

using svgplay::ArgType;
using svgplay::Call;
using svgplay::Script;
using svgplay::ScriptError;
using svgplay::Value;

// A parsed value in a form a table can give: numbers, texts, "r,g,b" for
// colours, lists joined with commas.
std::string render(const svgplay::ArgSpec& spec, const Value& v) {
  // One generic lambda serves both lists of numbers and lists of names. The type test has to be
  // `if constexpr`, since `std::to_string` does not compile for a string even in a branch that is
  // not taken.
  auto join = [](const auto& items) {
    std::string out;
    for (const auto& item : items) {
      if (!out.empty()) out += ",";
      if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>)
        out += item;
      else
        out += std::to_string(item);
    }
    return out;
  };
  switch (spec.type) {
    case ArgType::Integer:
    case ArgType::Short:
      // A colour argument may be a name from the script or a plain handle number, so `color c`
      // renders as "c" and `color 7` as "7".
      if (spec.object == svgplay::ObjectKind::Color && !v.is_number) return v.text;
      return std::to_string(v.number);
    case ArgType::Angle:
    case ArgType::ShortAngle:
    case ArgType::Bool: return std::to_string(v.number);
    case ArgType::Text:
    case ArgType::Object: return v.text;
    // Components are shown at 16 bits. For ff8000 the bytes are multiplied by 257, which gives
    // 65535, 128 * 257 = 32896, and 0.
    case ArgType::Color: return std::to_string(v.rgb[0]) + "," + std::to_string(v.rgb[1]) + "," + std::to_string(v.rgb[2]);
    case ArgType::Shorts:
    case ArgType::Integers:
    case ArgType::Pixels: return join(v.list);
    case ArgType::Names: return join(v.names);
  }
  // Reached when the type has no case above. Each of the cases returns, so a new `ArgType` shows
  // up in a failing comparison as "?".
  return "?";
}

// Parses a text and renders one argument of one call, found by its name. Each failure comes back
// as a text as well, so a table can expect an error in the same column as a value.
std::string parsed(const std::string& text, int call_index, const char* arg) {
  Script script;
  ScriptError error;
  if (!svgplay::parse_script(text, "good.play", &script, &error)) return "error: " + format_error("good.play", error);
  // A negative index counts from the end: with three calls, -1 becomes 2. For a script without
  // calls it stays negative, and the range check below answers "no such call".
  if (call_index < 0) call_index = static_cast<int>(script.calls.size()) + call_index;
  if (call_index < 0 || call_index >= static_cast<int>(script.calls.size())) return "no such call";
  const Call& call = script.calls[static_cast<size_t>(call_index)];
  // The argument list of a call ends at the first null name, or at `kMaxArgs` when the list is
  // full.
  for (int k = 0; k < svgplay::kMaxArgs && call.spec->args[k].name != nullptr; ++k)
    if (std::string(call.spec->args[k].name) == arg) return render(call.spec->args[k], call.args[static_cast<size_t>(k)]);
  return "no such argument";
}

struct GoodCase {
  const char* script;
  const char* arg;  // of the last call
  const char* expected;
};

TEST(ScriptParser, GoodCallsGiveTheirValues) {
  // Angles are worth 64 units a degree: 22.5 gives 1440, -45.5 gives -2912 and -360 gives -23040.
  // Pixels show as decimal numbers, so FF0000 is 16711680 and the eight-digit FF000080 is
  // 4278190208. In rows of several lines the earlier lines make the objects that the last call
  // names.
  const GoodCase cases[] = {
      // positional, named in any order, defaults
      {"line 1 -2 3 4", "y1", "-2"},
      {"line y2=40 x1=10 y1=20 x2=30", "x2", "30"},
      {"line 1 2 x2=3 y2=0x10", "y2", "16"},
      {"rect 0 0 10 10", "fill", "0"},
      {"rect 0 0 10 10 fill=solid", "fill", "1"},
      {"rect 0 0 10 10 -3", "fill", "-3"},
      {"open", "width", "0"},
      {"open query=yes", "query", "1"},
      {"open width=+800 query=off", "width", "800"},
      {"dot -2147483648 2147483647", "x", "-2147483648"},
      {"line-style 3 dashed round bevel", "style", "1"},
      {"line-style 3 dashed round bevel", "cap", "2"},
      {"line-style", "join", "1"},
      // angles in degrees become 1/64 degree
      {"arc 0 0 5 5 0 90", "sweep", "5760"},
      {"arc 0 0 5 5 22.5 -90", "start", "1440"},
      {"pie 0 0 5 5 .5 360", "start", "32"},
      // texts: quoted with escapes, bare, empty
      {"text 1 2 \"a\\tb\\x41\\\\ \\\"q\\\"\"", "text", "a\tbA\\ \"q\""},
      {"text 1 2 plain", "text", "plain"},
      {"text 1 2 \"\"", "text", ""},
      {"text 1 2 \"caf\xC3\xA9 # not a comment\"", "text", "caf\xC3\xA9 # not a comment"},
      {"dot 1 2 # a comment", "y", "2"},
      {"text 1 2 a#b", "text", "a#b"},
      // colours: 8-bit components scale to 16 bits
      {"define-color red ff8000", "value", "65535,32896,0"},
      {"define-color c 123456789ABC private=yes", "value", "4660,22136,39612"},
      {"define-color c 000000\ncolor c", "color", "c"},
      {"color 7", "color", "7"},
      // fonts
      {"font f typeface=\"DejaVu Sans\" size=240 weight=bold", "weight", "9"},
      {"font f rotation=-45.5", "rotation", "-2912"},
      {"font f\nuse-font", "font", "default"},
      {"font f\nfont-attributes codes=\"11 8,16\" font=f", "codes", "11,8,16"},
      // aggregates
      {"make-aggregate m kind=lines values=\"0,0,10,10 -32768,32767,1,2\"", "values", "0,0,10,10,-32768,32767,1,2"},
      {"aggregate a kind=arcs\nadd-arc a 1 2 3 4 0 -360", "sweep", "-23040"},
      {"aggregate a\naggregate b\njoin-aggregates c a b", "second", "b"},
      // images and hot spots
      {"image i width=2 pixels=\"FF0000 00FF00 0000FF FFFFFF\"", "pixels", "16711680,65280,255,16777215"},
      {"image i width=1 pixels=FF000080,00FF00FF", "pixels", "4278190208,16711935"},
      {"define-color a 000000\ndefine-color b FFFFFF\nimage i width=2 palette=a,b pixels=\"0 1 1 0\"", "pixels",
       "0,1,1,0"},
      {"link page=P1 points=\"10,10 50,50\" href=x", "points", "10,10,50,50"},
      // line ends and blank lines
      {"\r\n\n  \t\ndot 1 2\r\n", "x", "1"},
      {"dot 1 2\ndot 3 4", "x", "3"},
      // blanks and tabs between words, a value holding "=" or "#"
      {"\tline\t1  2 \t3 4  ", "y2", "4"},
      {"link page=P1 points=1,1,2,2 href=a=b#c", "href", "a=b#c"},
      {"dot 1 2# not a comment", "y", "error: good.play:1:7: expected an integer for 'y', found '2#'"},
  };
  // The last call is the one checked. The row whose expected text starts with "error:" passes
  // through the same comparison, since `parsed` returns the report as its answer.
  for (const GoodCase& c : cases) EXPECT_EQ(parsed(c.script, -1, c.arg), c.expected) << c.script;
}

TEST(ScriptParser, HotSpotAttributeTextsAreQuotedSafely) {
  struct Case {
    const char* script;
    const char* text;  // empty: the call is refused
  };
  // Values are put in double quotes, or in single quotes when they hold a double one; a value with
  // both kinds is refused. The output order is HREF, ALT, TITLE, TARGET, whatever the script's
  // order, and a given `attributes` text replaces the lot, as the row with `HREF=y` shows.
  const Case cases[] = {
      {"link page=P points=0,0,1,1 href=https://example.org/?a=1&b=2", "HREF=\"https://example.org/?a=1&b=2\""},
      {"link page=P points=0,0,1,1 href=x title=\"it's\" alt=a target=_top",
       "HREF=\"x\" ALT=\"a\" TITLE=\"it's\" TARGET=\"_top\""},
      {"link page=P points=0,0,1,1 title=\"say \\\"hi\\\"\"", "TITLE='say \"hi\"'"},
      {"link page=P points=0,0,1,1 href=x attributes=\"HREF=y\"", "HREF=y"},
      {"tooltip page=P points=0,0,1,1,2,2 title=Tip alt=A", "ALT=\"A\" TITLE=\"Tip\""},
      {"link page=P points=0,0,1,1 title=\"both ' and \\\"\"", ""},
  };
  for (const Case& c : cases) {
    Script script;
    ScriptError error;
    const bool ok = svgplay::parse_script(c.script, "a.play", &script, &error);
    // An empty expected text means that the parser itself must refuse the line. The loop goes on
    // from here because there is then no finished call to take attributes from.
    if (c.text[0] == '\0') {
      EXPECT_FALSE(ok) << c.script;
      continue;
    }
    ASSERT_TRUE(ok) << format_error("a.play", error);
    std::string text, problem;
    // The function has its own way of failing, apart from the parser's, so its answer is asserted
    // before the text is compared.
    ASSERT_TRUE(svgplay::area_attributes(script.calls.back(), &text, &problem)) << problem;
    EXPECT_EQ(text, c.text) << c.script;
  }
}

// ------------------------------------------------------ malformed scripts

struct BadCase {
  const char* what;
  // A `std::string` and not a C string, because some scripts hold NUL bytes and a C string would
  // end at the first of them.
  std::string script;
  const char* message;  // the whole report, "bad.play:line:column: ..."
};

// One table for four tests: the parse of a whole text, the parse of a file, the line-by-line
// builder and the command. A row added here must therefore hold for each of these ways in.
std::vector<BadCase> bad_cases() {
  std::string many_points = "link page=P points=\"";
  // 101 points are one more than the 100 an area may have, so this is the smallest script that
  // breaks the limit.
  for (int i = 0; i < 101; ++i) many_points += "1,1 ";
  many_points += "\"\n";
  // Columns count from 1 and point at the part at fault. In `dot 1 2 z=3` that is the name, at 9;
  // in `line-style style=dotted` it is the value after the "=", at 18. Scripts with NUL bytes are
  // given with an explicit length, which must be changed along with the text. Some literals are
  // split in two because a hexadecimal escape would otherwise swallow a following letter such as
  // E.
  return {
      {"unknown call", "lien 1 2 3 4\n", "bad.play:1:1: unknown call 'lien' (did you mean 'line'?)"},
      {"unknown call far from any", "# header\n  frobnicate\n", "bad.play:2:3: unknown call 'frobnicate'"},
      {"missing argument", "line 1 2 3\n", "bad.play:1:1: 'line' needs argument 'y2' (it takes x1 y1 x2 y2)"},
      {"missing argument after a comment", "define-color red #FF0000\n",
       "bad.play:1:1: 'define-color' needs argument 'value' (it takes name value private); note that '#' begins a "
       "comment"},
      {"extra argument", "dot 1 2 3\n", "bad.play:1:9: too many arguments for 'dot' (it takes x y)"},
      {"unknown argument name", "dot 1 2 z=3\n", "bad.play:1:9: 'dot' has no argument 'z' (it takes x y)"},
      {"argument given twice", "dot 1 2 x=3\n", "bad.play:1:9: argument 'x' is given twice"},
      {"value after a named one", "dot x=1 2\n",
       "bad.play:1:9: a value without a name cannot follow a name=value argument"},
      {"points written with blanks, then a named value", "link P 0 0 50 50 href=x\n",
       "bad.play:1:18: argument 'href' is given twice: 'points' is a list, its values separated by commas without "
       "blanks (points=0,0,50,50), and the values after its first were taken for the arguments after it"},
      {"points written with blanks after their name", "link page=P points=0 0 50 50 href=x\n",
       "bad.play:1:22: a value without a name cannot follow a name=value argument: 'points' is a list, its values "
       "separated by commas without blanks (points=0,0,50,50)"},
      {"pairs written with a blank between them", "link page=P points=0,0 50,50 href=x\n",
       "bad.play:1:24: a value without a name cannot follow a name=value argument: 'points' is a list, its values "
       "separated by commas without blanks (points=0,0,50,50)"},
      {"points written with blanks alone", "tooltip P 0 0 50 50\n",
       "bad.play:1:11: expected x,y pairs for 'points': 'points' is a list, its values separated by commas without "
       "blanks (points=0,0,50,50), and the values after its first were taken for the arguments after it"},
      {"values written with blanks", "make-aggregate m lines 0 0 10 10\n",
       "bad.play:1:26: too many arguments for 'make-aggregate' (it takes name kind values): 'values' is a list, its "
       "values separated by commas without blanks (values=0,0,10,10), and the values after its first were taken for "
       "the arguments after it"},
      {"a quoted list with its blanks", "make-aggregate m lines \"0 0 10 10\" 5\n",
       "bad.play:1:36: too many arguments for 'make-aggregate' (it takes name kind values)"},
      {"bad number", "open\ndot 1 ten\n", "bad.play:2:7: expected an integer for 'y', found 'ten'"},
      {"number out of range", "dot 1 2147483648\n",
       "bad.play:1:7: value out of range for 'y' (a 32-bit signed integer)"},
      {"huge number", "dot 1 99999999999999999999999999\n",
       "bad.play:1:7: value out of range for 'y' (a 32-bit signed integer)"},
      {"bad word", "line-style style=dotted\n",
       "bad.play:1:18: expected an integer or one of solid, dashed for 'style', found 'dotted'"},
      {"bad angle", "arc 0 0 5 5 0 ninety\n", "bad.play:1:15: expected an angle in degrees for 'sweep', found 'ninety'"},
      {"unterminated string", "open\ntext 1 2 \"abc\n", "bad.play:2:10: unterminated string: the closing \" is missing"},
      {"string ending in a backslash", "text 1 2 \"abc\\", "bad.play:1:10: unterminated string: the closing \" is missing"},
      {"unknown escape", "text 1 2 \"a\\qb\"\n",
       "bad.play:1:12: unknown escape \\q (escapes are \\\\ \\\" \\n \\r \\t \\xHH)"},
      {"short hex escape", "text 1 2 \"\\x4\"\n", "bad.play:1:11: expected two hexadecimal digits after \\x"},
      {"text after the closing quote", "text 1 2 \"a\"b\n", "bad.play:1:13: expected a blank after the closing quote"},
      {"quote inside a word", "text 1 2 ab\"c\"\n", "bad.play:1:12: unexpected quote inside a word"},
      {"binary garbage", std::string("dot 1 2\n\x7f" "ELF\x02\x01\x01\x00\n", 17),
       "bad.play:2:1: unexpected control character 0x7F"},
      {"NUL inside a word", std::string("dot 1\0 2\n", 9),
       "bad.play:1:6: unexpected control character 0x00: a NUL byte, which a text script holds nowhere (is it a text "
       "file, saved as UTF-8?)"},
      {"a text value with a blank, unquoted", "open\nfont f typeface=ZOL Sans Bold\n",
       "bad.play:2:21: a value without a name cannot follow a name=value argument: a value with a blank is quoted "
       "(typeface=\"ZOL Sans Bold\")"},
      {"lines that end in CR alone", "open\rpage\rclose\r",
       "bad.play:1:5: unexpected control character 0x0D: a CR inside a line; svgplay ends a line at LF (or CR LF), so "
       "a script whose lines end in CR alone reads as one line (convert it: tr '\\r' '\\n' < bad.play > NEW.play)"},
      {"UTF-16LE without a byte-order mark", std::string("o\0p\0e\0n\0\n\0", 10),
       "bad.play:1:2: unexpected control character 0x00: the script looks like UTF-16LE text without a byte-order "
       "mark; scripts are read as UTF-8 (convert it: iconv -f UTF-16LE -t UTF-8 bad.play > NEW.play)"},
      {"UTF-16LE without a byte-order mark, after a comment", std::string("#\0 \0x\0\n\0o\0p\0e\0n\0\n\0", 18),
       "bad.play:2:1: unexpected control character 0x00: the script looks like UTF-16LE text without a byte-order "
       "mark; scripts are read as UTF-8 (convert it: iconv -f UTF-16LE -t UTF-8 bad.play > NEW.play)"},
      {"UTF-16LE without a byte-order mark, after an empty line", std::string("\n\0o\0p\0e\0n\0\n\0", 12),
       "bad.play:2:1: unexpected control character 0x00: the script looks like UTF-16LE text without a byte-order "
       "mark; scripts are read as UTF-8 (convert it: iconv -f UTF-16LE -t UTF-8 bad.play > NEW.play)"},
      {"UTF-32LE without a byte-order mark, after a comment", std::string("#\0\0\0\n\0\0\0o\0\0\0p\0\0\0", 16),
       "bad.play:2:1: unexpected control character 0x00: the script looks like UTF-32LE text without a byte-order "
       "mark; scripts are read as UTF-8 (convert it: iconv -f UTF-32LE -t UTF-8 bad.play > NEW.play)"},
      {"UTF-16LE without a byte-order mark, a comment first", std::string("#\0 \0a\0\r\0\n\0o\0p\0e\0n\0\n\0", 20),
       "bad.play:2:1: unexpected control character 0x00: the script looks like UTF-16LE text without a byte-order "
       "mark; scripts are read as UTF-8 (convert it: iconv -f UTF-16LE -t UTF-8 bad.play > NEW.play)"},
      {"a NUL at the start of a later line", std::string("open\n\0ab\n", 9),
       "bad.play:2:1: unexpected control character 0x00: a NUL byte, which a text script holds nowhere (is it a text "
       "file, saved as UTF-8?)"},
      {"UTF-16BE without a byte-order mark", std::string("\0o\0p\0e\0n\0\n", 10),
       "bad.play:1:1: unexpected control character 0x00: the script looks like UTF-16BE text without a byte-order "
       "mark; scripts are read as UTF-8 (convert it: iconv -f UTF-16BE -t UTF-8 bad.play > NEW.play)"},
      {"a negative page size", "open width=-100 height=100\n",
       "bad.play:1:12: a page's width is above 0, or 0 for the paper's, not -100"},

      {"control character in a string", "text 1 2 \"a\x01\"\n",
       "bad.play:1:12: unexpected control character 0x01 in a string (write it as \\x01)"},
      {"a letter past ASCII outside quotes", "text 1 2 caf\xC3\xA9\n",
       "bad.play:1:13: unexpected U+00E9 LATIN SMALL LETTER E WITH ACUTE outside a quoted string: a text with it is "
       "quoted (\"caf\xC3\xA9\")"},
      {"a letter past ASCII in a named value", "page name=\xC3\x9C" "berblick\n",
       "bad.play:1:11: unexpected U+00DC LATIN CAPITAL LETTER U WITH DIAERESIS outside a quoted string: a text with it "
       "is quoted (name=\"\xC3\x9C" "berblick\")"},
      {"an ideograph outside quotes", "text 1 2 \xE6\x97\xA5\n",
       "bad.play:1:10: unexpected U+65E5 CJK UNIFIED IDEOGRAPH-65E5 outside a quoted string: a text with it is quoted "
       "(\"\xE6\x97\xA5\")"},
      {"a character the lexer has no name for", "text 1 2 \xE3\x81\x82\n",
       "bad.play:1:10: unexpected U+3042 outside a quoted string: a text with it is quoted (\"\xE3\x81\x82\")"},
      {"a full-width digit", "dot 1 \xEF\xBC\x92\n",
       "bad.play:1:7: unexpected U+FF12 FULLWIDTH DIGIT TWO: use the ASCII digit 2 (a script's words and numbers are "
       "ASCII)"},
      {"a full-width letter", "\xEF\xBD\x84ot 1 2\n",
       "bad.play:1:1: unexpected U+FF44 FULLWIDTH LATIN SMALL LETTER D: use d (a script's words and numbers are "
       "ASCII)"},
      {"a full-width sign", "link page=P points=0\xEF\xBC\x8C" "0,5,5\n",
       "bad.play:1:21: unexpected U+FF0C FULLWIDTH COMMA: use , (a script's words and numbers are ASCII)"},
      {"an ideographic space", "dot 1\xE3\x80\x80" "2\n", "bad.play:1:6: unexpected U+3000 IDEOGRAPHIC SPACE: use a plain blank"},
      {"a byte that is not UTF-8 outside quotes", "text 1 2 caf\xE9\n",
       "bad.play:1:13: unexpected byte 0xE9 outside a quoted string (put such text in \"...\")"},
      {"bad colour", "define-color red red\n",
       "bad.play:1:18: expected a colour as 6 or 12 hexadecimal digits (RRGGBB) for 'value', found 'red'"},
      {"colour not made", "color red\n", "bad.play:1:7: no colour named 'red' is made before this line"},
      {"object of another kind", "aggregate red\ncolor red\n", "bad.play:2:7: 'red' is an aggregate, not a colour"},
      {"aggregate used after it was freed", "aggregate a\nfree-aggregate a\nadd-point a 1 2\n",
       "bad.play:3:11: the aggregate 'a' was released on line 2"},
      {"font used after the document's end", "open\nfont f\nclose\nfont-info f\n",
       "bad.play:4:11: the font 'f' was released on line 3"},
      {"font used after a new opening", "open\nfont f\nopen\nuse-font f\n",
       "bad.play:4:10: the font 'f' was released on line 3"},
      {"font named default", "font default\n",
       "bad.play:1:6: 'default' stands for the driver's default font; choose another name"},
      {"font named current", "font current\n",
       "bad.play:1:6: 'current' stands for the font text is drawn in (the one use-font made current); choose another "
       "name"},
      {"the current font released by that word", "open\nfont f\nuse-font f\nrelease-font current\n",
       "bad.play:4:14: release-font takes the name a font call made, not 'current'"},
      {"two characters measured as one", "open\nchar-metrics AB\n",
       "bad.play:2:14: char-metrics measures one character, and 'AB' holds more: the driver would measure 'A' alone "
       "(give each character a char-metrics of its own, or measure the text with text-extent)"},
      {"a character and an accent measured as one", "open\nchar-metrics \"e\xCC\x81\"\n",
       "bad.play:2:14: char-metrics measures one character, and 'e\xCC\x81' holds more: the driver would measure 'e' "
       "alone (give each character a char-metrics of its own, or measure the text with text-extent)"},
      {"values not whole elements", "make-aggregate m kind=lines values=1,2,3\n",
       "bad.play:1:36: an element of this aggregate takes 4 values; 3 is no multiple of it"},
      {"empty list item", "link page=P points=1,,2 href=x\n", "bad.play:1:20: empty item in the list of 'points'"},
      {"too many points", many_points, "bad.play:1:20: a hot-spot area has at most 100 points"},
      {"image without width", "image i pixels=FF0000\n", "bad.play:1:1: an image with pixels=... needs width=... above 0"},
      {"image rows not whole", "image i width=2 pixels=FF0000,00FF00,0000FF\n",
       "bad.play:1:24: 3 pixels do not make whole rows of 2"},
      {"a call name in quotes", "\"dot\" 1 2\n", "bad.play:1:1: expected a call name"},
      {"a name=value first", "x=1\n", "bad.play:1:1: expected a call name"},
      {"empty argument name", "dot =1 2\n", "bad.play:1:5: expected an argument name before '='"},
      // A word the lexer refuses is reported before any value of its line,
      // even one that comes earlier.
      {"bad value before an unterminated string", "dot ten \"2\n",
       "bad.play:1:9: unterminated string: the closing \" is missing"},
      {"unknown argument before a high byte", "dot z=1 caf\xC3\xA9\n",
       "bad.play:1:12: unexpected U+00E9 LATIN SMALL LETTER E WITH ACUTE outside a quoted string: a text with it is "
       "quoted (\"caf\xC3\xA9\")"},
      {"extra argument before a control character", "dot 1 2 3 \x01\n",
       "bad.play:1:11: unexpected control character 0x01"},
      {"value after a named one, before a quote in a word", "dot x=1 2 a\"b\n",
       "bad.play:1:12: unexpected quote inside a word"},
  };
}

TEST(ScriptParser, MalformedScriptsGiveOneMessageNamingFileLineAndColumn) {
  for (const BadCase& c : bad_cases()) {
    // Each case starts with a fresh script and error, so nothing made by one row, such as an
    // object name, can help or spoil the next.
    Script script;
    ScriptError error;
    EXPECT_FALSE(svgplay::parse_script(c.script, "bad.play", &script, &error)) << c.what;
    // The whole report is compared, wording and position together, so a change to any message has
    // to be made in the table as well.
    EXPECT_EQ(svgplay::format_error("bad.play", error), c.message) << c.what;
  }
}

// The calls of a parse, one line each: line, column, name and every value
// (with its column, and whether it was given).
std::vector<std::string> call_lines(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  for (const Call& call : calls) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
    // literal added before a string.
    std::string line = std::to_string(call.line);
    // For `dot 1 2` on the first line the result is "1:1 dot 1@5 2@7": each value is followed by
    // its column. A value that came from a default ends in "?", so a default can be told from the
    // same value written out.
    line.append(":").append(std::to_string(call.column)).append(" ").append(call.spec->name);
    for (size_t k = 0; k < svgplay::kMaxArgs && call.spec->args[k].name != nullptr; ++k) {
      line.append(" ").append(render(call.spec->args[k], call.args[k]));
      line.append("@").append(std::to_string(call.args[k].column)).append(call.args[k].given ? "" : "?");
    }
    out.push_back(line);
  }
  return out;
}

// A script in a file is read in blocks of 256 KiB whose ends cut lines
// anywhere (a line longer than a block too): its calls, and the error that
// stops it, are those of a parse of the whole text, line numbers and
// columns included, whatever the line ends (none after the last line, CR LF).
TEST(ScriptParser, AScriptFileGivesWhatItsWholeTextGives) {
  // The first two calls put an escaped quote, a hexadecimal escape and CR LF into the text before
  // the bulk of it follows.
  std::string body = "open\npage description=\"a \\\"quoted\\\" \\x41\\r word\"\r\n";
  // 700000 bytes are more than two blocks of 262144, so the text crosses several block ends. The
  // growing numbers change the line lengths, which keeps block ends from falling at one fixed
  // place in a line.
  for (int i = 0; body.size() < 700000; ++i) {
    body += "dot " + std::to_string(i) + " " + std::to_string(i % 977) + (i % 3 == 0 ? "\r\n" : "\n");
    // Each name holds the loop count, so the colours are distinct. For 5000 the remainder by 16 is
    // 8, and the line is `define-color c5000 888888`.
    if (i % 5000 == 0) body += "define-color c" + std::to_string(i) + " " + std::string(6, "0123456789ABCDEF"[i % 16]) + "\n";
    if (i == 20000) body += "# " + std::string(300000, 'x') + "\n";  // longer than a block
    // The indent differs from line to line: for 7919 it is 7919 % 300 = 119 blanks. That tests
    // columns which do not start at 1.
    if (i % 7919 == 0) body += std::string(static_cast<size_t>(i % 300), ' ') + "line 1 2 3 4  # padded\n";
  }
  // The first four endings are good and differ in how the last line ends. The other two hold a
  // fault: a bad number on the last line, and a surplus argument on the line before it.
  const std::string ends[] = {"close", "close\n", "close\r\n", "close\n\n", "close\ndot 1 x\n", "dot 1 2 3 4\nclose"};
  for (const std::string& end : ends) {
    SCOPED_TRACE(end);
    const std::string text = body + end;
    Script whole;
    ScriptError whole_error;
    const bool whole_ok = svgplay::parse_script(text, "big.play", &whole, &whole_error);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    // The C library asks for a flush between writing to a stream and reading from it. The position
    // is still at the end here, so the test also relies on `parse_script_file` to start from the
    // beginning.
    ASSERT_EQ(std::fflush(file), 0);
    std::vector<Call> read;
    ScriptError read_error;
    // The calls are handed over one at a time instead of being gathered in a `Script`; the
    // callback copies each one and returns true to ask for the next.
    const bool read_ok = svgplay::parse_script_file(
        file, "big.play", [&](Call& call) { read.push_back(call); return true; }, &read_error);
    std::fclose(file);
    EXPECT_EQ(read_ok, whole_ok);
    if (!whole_ok) {
      EXPECT_EQ(svgplay::format_error("big.play", read_error), svgplay::format_error("big.play", whole_error));
    }
    // Two empty lists would compare as equal, so this makes sure that the comparison below has a
    // full script to work on.
    EXPECT_GT(whole.calls.size(), 20000u);
    // This is checked for the failing endings too: calls before the fault must have been handed
    // over even though the parse ends in an error.
    EXPECT_EQ(call_lines(read), call_lines(whole.calls));
  }
  // The table is run through the file reader as well. These texts are far shorter than a block, so
  // here it is the messages that are tested and not the joining of blocks.
  for (const BadCase& c : bad_cases()) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(c.script.data(), 1, c.script.size(), file), c.script.size());
    ASSERT_EQ(std::fflush(file), 0);
    ScriptError error;
    EXPECT_FALSE(svgplay::parse_script_file(file, "bad.play", [](Call&) { return true; }, &error)) << c.what;
    std::fclose(file);
    EXPECT_EQ(svgplay::format_error("bad.play", error), c.message) << c.what;
  }
}

// A script built a line at a time refuses the line a whole parse stops at,
// with the same message, keeps the lines before it, and goes on: a refused
// line makes nothing, so that later lines are checked against the kept ones.
TEST(ScriptParser, AScriptBuiltLineByLineRefusesWhatAParseStopsAt) {
  for (const BadCase& c : bad_cases()) {
    // The whole parse is the yardstick: its error says which line the builder has to refuse, and
    // its calls say how many must have been kept by then.
    Script whole;
    ScriptError stop;
    EXPECT_FALSE(svgplay::parse_script(c.script, "bad.play", &whole, &stop)) << c.what;
    Script built;
    svgplay::ScriptBuilder builder(&built, "bad.play");
    std::vector<std::string> lines;
    // The text is split at LF alone, so a CR stays in its line for the builder to judge. A script
    // that ends in LF gives one more, empty line; `dot 1 2 3` with its LF becomes two lines.
    for (size_t start = 0;;) {
      const size_t end = c.script.find('\n', start);
      lines.push_back(c.script.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (size_t k = 0; k < lines.size(); ++k) {
      ScriptError error;
      const bool refused = !builder.add_line(lines[k], &error);
      // `k` counts from 0 and `stop.line` from 1. The comparison fails in both directions: when an
      // earlier line is refused and when the faulty one is accepted.
      EXPECT_EQ(refused, static_cast<int>(k) + 1 == stop.line) << c.what << " line " << k + 1;
      if (refused) {
        EXPECT_EQ(svgplay::format_error("bad.play", error), c.message) << c.what;
        // The refused line must have added no call, and none of the earlier ones may have been
        // lost.
        EXPECT_EQ(built.calls.size(), whole.calls.size()) << c.what;
        // The whole parse stopped here, so it says nothing about the lines after this one.
        break;
      }
    }
    ScriptError none;
    // `dot` names no object, so this line is good after any of the cases and shows that a refusal
    // does not block the builder.
    EXPECT_TRUE(builder.add_line("dot 1 2", &none)) << c.what;
  }
  Script built;
  svgplay::ScriptBuilder builder(&built, "built.play");
  ScriptError error;
  // Three values are no whole element of kind lines, which takes four. The refused call must not
  // leave the name `m` behind, which the next line tests.
  EXPECT_FALSE(builder.add_line("make-aggregate m kind=lines values=1,2,3", &error));
  EXPECT_FALSE(builder.add_line("add-point m 1 2", &error));
  // The position is 2:11: refused lines are counted too, and `m` stands after the ten characters
  // of "add-point ".
  EXPECT_EQ(svgplay::format_error("built.play", error),
            "built.play:2:11: no aggregate named 'm' is made before this line");
  EXPECT_TRUE(builder.add_line("aggregate m", &error));
  EXPECT_TRUE(builder.add_line("add-point m 1 2", &error));
  ASSERT_EQ(built.calls.size(), 2u);
  EXPECT_EQ(built.calls[1].line, 4);
}

TEST(SvgplayCommand, MalformedScriptsExitTwoWithTheMessageAndReplayNothing) {
  const zoltest::TempFolder temp("svgplay-malformed");
  const std::string& folder = temp.path();
  for (const BadCase& c : bad_cases()) {
    // An open before the fault would be answered if anything were replayed.
    zoltest::write_file(folder + "/bad.play", c.script);
    // The command runs inside the temporary folder with a bare file name, so its report begins
    // with "bad.play" just as the table has it.
    const zoltest::ProgramRun run = svgtest::run_svgplay({"bad.play"}, folder);
    EXPECT_EQ(run.status, 2) << c.what;
    // The error output must be the message and one newline, with nothing before or after it. The
    // empty standard output checked next shows that no call was answered before the fault was
    // found.
    EXPECT_EQ(run.err, std::string(c.message) + "\n") << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
}

// ------------------------------------------------- the grammar's reach

TEST(ScriptGrammar, EverySlotOfBothVectorsIsReachedByItsCall) {
  // Sets and not counters, because several calls may share a slot and it should count once.
  std::set<int> device, aggregate;
  for (const svgplay::CallSpec& spec : svgplay::call_table()) {
    SCOPED_TRACE(spec.name);
    if (spec.vector == svgplay::Vector::Device) {
      // The range is asserted before the slot is used as an index into the name array on the next
      // line. A call that belongs to neither vector skips both branches and is checked for its
      // argument order alone.
      ASSERT_TRUE(spec.slot >= 0 && spec.slot < 51);
      EXPECT_STREQ(spec.entry, zolhost::kDeviceSlotNames[spec.slot]);
      device.insert(spec.slot);
    } else if (spec.vector == svgplay::Vector::Aggregate) {
      ASSERT_TRUE(spec.slot >= 0 && spec.slot < 7);
      EXPECT_STREQ(spec.entry, zolhost::kAggregateSlotNames[spec.slot]);
      aggregate.insert(spec.slot);
    }
    // Required arguments come before optional ones, so values in order work.
    bool optional_seen = false;
    for (int k = 0; k < svgplay::kMaxArgs && spec.args[k].name != nullptr; ++k) {
      // An argument is optional when it has a fallback text, even an empty one; a null fallback
      // makes it required. Once one optional argument has been seen, a required one after it
      // fails.
      if (spec.args[k].fallback != nullptr) optional_seen = true;
      EXPECT_FALSE(optional_seen && spec.args[k].fallback == nullptr) << spec.args[k].name;
    }
  }
  // Each slot was held to the range 0 to 50 above, so 51 different numbers mean that no slot is
  // left out. The same reasoning gives 7 for the aggregate vector.
  EXPECT_EQ(device.size(), 51u);
  EXPECT_EQ(aggregate.size(), 7u);
}

TEST(ScriptGrammar, TheManualShowsEveryCallInAScriptThatParses) {
  const std::string calls = svgtest::manual_calls();
  ASSERT_FALSE(calls.empty()) << "docs/calls.md has no ```play block";
  Script script;
  ScriptError error;
  // The parse is asserted because the names gathered below come from its calls; a script that
  // stops halfway would report many calls as having no example.
  ASSERT_TRUE(svgplay::parse_script(calls, "docs/calls.md", &script, &error)) << format_error("docs/calls.md", error);
  std::set<std::string> shown;
  for (const Call& call : script.calls) shown.insert(call.spec->name);
  const std::string manual = zoltest::read_file(std::string(ZOL_SOURCE_DIR) + "/docs/calls.md");
  for (const svgplay::CallSpec& spec : svgplay::call_table()) {
    // The host's own routines are shown apart: the substitute host has
    // none, so they cannot stand in a block that replays.
    const bool host_routine =
        spec.id == svgplay::CallId::HostRebi || spec.id == svgplay::CallId::HostScmp || spec.id == svgplay::CallId::HostRdim;
    EXPECT_TRUE(shown.count(spec.name) || host_routine) << spec.name << " has no example";
    // The line start and the closing backquote are part of the search, so that `line` does not
    // find the row of `line-style`.
    const size_t row = manual.find("\n| `" + std::string(spec.name) + "` |");
    ASSERT_NE(row, std::string::npos) << spec.name << " not in the table";
    // Its arguments as the table has them, a default in brackets.
    std::string arguments;
    // Builds the text the manual must show, with names separated by blanks. A required argument
    // stands bare and an optional one as [name=default], with an empty default written as two
    // quotes; `dot` gives "x y".
    for (int k = 0; k < svgplay::kMaxArgs && spec.args[k].name != nullptr; ++k) {
      const svgplay::ArgSpec& arg = spec.args[k];
      if (!arguments.empty()) arguments += ' ';
      if (arg.fallback == nullptr)
        arguments += arg.name;
      else
        arguments += std::string("[") + arg.name + "=" + (arg.fallback[0] != '\0' ? arg.fallback : "\"\"") + "]";
    }
    // `row` is the newline before the table row, so `row + 3` is the first character of its first
    // cell. Each of the two searches then steps over one separator of three characters, which
    // leaves `cell` at the start of the third column.
    const size_t cell = manual.find(" | ", manual.find(" | ", row + 3) + 3) + 3;
    const std::string shown_arguments = manual.substr(cell, manual.find(" |", cell) - cell);
    // A call without arguments has an empty cell, with no backquotes at all.
    EXPECT_EQ(shown_arguments, arguments.empty() ? "" : "`" + arguments + "`") << spec.name;
  }
}

// The manual's block is the example script, less the script's opening
// comment.
TEST(ScriptGrammar, TheManualsBlockOfEveryCallIsTheEveryCallExample) {
  const std::string example = zoltest::read_file(std::string(ZOL_SOURCE_DIR) + "/examples/every-call.play");
  // The opening comment is taken to end at the first blank line, so a blank line inside that
  // comment would make the comparison below fail.
  const size_t body = example.find("\n\n");
  ASSERT_NE(body, std::string::npos);
  // Compared byte for byte: an edit to the example has to be repeated in the manual, and the other
  // way round.
  EXPECT_EQ(svgtest::manual_calls(), example.substr(body + 2));
  EXPECT_NE(zoltest::read_file(std::string(ZOL_SOURCE_DIR) + "/docs/calls.md")
                .find("<stdin>:1:1: host-rebi answered 0x80000001: not provided"),
            std::string::npos);
}

TEST(ScriptGrammar, TheExamplesParseAndTheirRegistryFilesLoad) {
  const std::string folder = std::string(ZOL_SOURCE_DIR) + "/examples";
  int scripts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() == ".play") {
      ++scripts;
      Script script;
      ScriptError error;
      EXPECT_TRUE(svgplay::parse_script(zoltest::read_file(path), path, &script, &error)) << format_error(path, error);
      // An example that lost its content would still parse without an error, so a least number of
      // calls is asked for.
      EXPECT_GT(script.calls.size(), 5u) << path;
    } else if (entry.path().extension() == ".reg") {
      // Each registry file gets a host of its own, so one file cannot lean on keys that another
      // has set.
      zolhost::Host host;
      std::string error;
      EXPECT_TRUE(zolhost::load_registry_file(host, path, &error)) << error;
    }
  }
  // An empty or wrong folder would let the loop pass without testing anything; the count rules
  // that out.
  EXPECT_GE(scripts, 4);
}

// ------------------------------------------------------------- mutation

// Every line of a report: "source:line:column: message" with the line and
// column inside the text and no control characters.
void expect_sound_report(const std::string& text, const std::string& source, const ScriptError& error) {
  // The count starts at 1 because text after the last newline is a line too, even when it is
  // empty. For a script that ends in LF an error may thus be reported on that last empty line.
  int lines = 1;
  for (char c : text) lines += c == '\n';
  EXPECT_GE(error.line, 1);
  EXPECT_LE(error.line, lines);
  EXPECT_GE(error.column, 1);
  EXPECT_FALSE(error.message.empty());
  const std::string report = format_error(source, error);
  // The bytes are read as unsigned, so those of a UTF-8 letter, 0x80 and above, count as allowed.
  // As signed characters they could be negative and fail the first test.
  for (unsigned char c : report) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte in: " << report;
}

// The same text with the last value of each line of bare words written as
// a quoted string (a name=value one after its "="), so that no column
// moves: a line of bare words is parsed straight from its text, one with a
// quoted string by the lexer, and both must give the same call or the same
// error.
std::string quoted_twin(const std::string& text) {
  // For example, `dot x=1 2` becomes `dot x=1 "2"`, and a last word `x2=30` becomes `x2="30"`. The
  // opening quote takes the place where the value began, so a report about that value names the
  // same column.
  std::string out;
  size_t start = 0;
  // The bound includes the end of the text, so a text that ends in LF gives one last empty line
  // and the copy keeps its LF.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    bool plain = true;
    // A line qualifies when it is printable ASCII, blanks and tabs, without a quote or backslash.
    // Other lines, those with a CR among them, are copied unchanged, since quoting could change
    // what they mean or which error comes first.
    for (unsigned char c : line) plain = plain && (c == ' ' || c == '\t' || (c > 0x20 && c < 0x7F && c != '"' && c != '\\'));
    // The words before a comment: where the last one starts and ends.
    size_t words = 0, last = 0, last_end = 0;
    // Walks from word to word and stops at one that starts with "#", which begins a comment. A "#"
    // inside a word, as in `a#b`, does not stop it.
    for (size_t i = line.find_first_not_of(" \t"); plain && i != std::string::npos && line[i] != '#';
         i = line.find_first_not_of(" \t", last_end)) {
      ++words;
      last = i;
      last_end = std::min(line.find_first_of(" \t", i), line.size());
    }
    // At least two words are needed, because the first is the call's name and a name in quotes is
    // itself an error.
    if (plain && words >= 2) {
      const size_t equals = line.find('=', last);
      // The first "=" of the last word divides name from value, so `href=a=b` becomes
      // `href="a=b"`. When there is none, `find` gives its largest value, the comparison is false
      // and the whole word is quoted.
      const size_t value = equals < last_end ? equals + 1 : last;
      line = line.substr(0, value) + '"' + line.substr(value, last_end - value) + '"' + line.substr(last_end);
    }
    out += line;
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

TEST(ScriptParser, ALineOfBareWordsParsesAsTheSameLineWithAQuotedValue) {
  const std::string lines[] = {
      "line 1 -2 3 4", "line y2=40 x1=10 y1=20 x2=30", "rect 0 0 10 10 fill=solid", "dot 1 ten",
      "dot 1 2 3", "dot 1 2 z=3", "dot x=1 2", "dot 1 2 x=3", "dot =1 2", "dot x= 2", "line-style 3 dashed round bevel",
      "define-color c 00FF00\ncolor c\nrelease-color c\ncolor c", "link page=P1 points=1,1,2,2 href=a=b",
      "text 1 2 a#b", "dot 1 2147483648", "open width=+800 query=off", "color 7", "define-color red #FF0000",
  };
  for (const std::string& text : lines) {
    const std::string twin = quoted_twin(text);
    // Makes sure that a word was really quoted; otherwise the two parses would compare a text with
    // itself.
    ASSERT_NE(twin, text);
    Script plain, quoted;
    ScriptError plain_error, quoted_error;
    const bool plain_ok = svgplay::parse_script(text, "twin.play", &plain, &plain_error);
    const bool quoted_ok = svgplay::parse_script(twin, "twin.play", &quoted, &quoted_error);
    // Asserted and not just expected, because the branch below compares either calls or errors and
    // needs both parses to have ended the same way.
    ASSERT_EQ(plain_ok, quoted_ok) << text;
    if (plain_ok)
      EXPECT_EQ(call_lines(plain.calls), call_lines(quoted.calls)) << text;
    else
      EXPECT_EQ(format_error("twin.play", plain_error), format_error("twin.play", quoted_error)) << text;
  }
}

TEST(ScriptParser, MutatedCorpusScriptsNeverCrashAndReportSoundly) {
  const std::string folder = std::string(ZOL_SOURCE_DIR) + "/tests/svgplay/corpus";
  // Pieces with a meaning for the parser: quotes, escapes, separators, line ends, a number too
  // large for 32 bits, and words such as `default` and `points`. Single random bytes would hit
  // such forms far less often.
  static const char* const kPieces[] = {"\"", "\\", "=", "#", "\n", ",", "0x", "99999999999999999999", "\\x",
                                        "-", ".", " ", "\r", "default", "points", "\xC3\xA9"};
  std::mt19937 random(20240611);  // fixed: the same mutations every run
  // Zero is answered for an empty range because a remainder by zero is undefined.
  auto below = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
  int files = 0;
  int refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string original = zoltest::read_file(entry.path().string());
    ++files;
    Script script;
    ScriptError error;
    // The unchanged script has to be good, so that any error met below is due to a mutation.
    ASSERT_TRUE(svgplay::parse_script(original, "corpus.play", &script, &error))
        << entry.path() << ": " << format_error("corpus.play", error);
    for (int round = 0; round < 1500; ++round) {
      // Each round starts again from the original, so changes do not pile up beyond the one to
      // four edits of that round.
      std::string text = original;
      const int edits = 1 + static_cast<int>(below(4));
      for (int e = 0; e < edits; ++e) {
        // One past the last character is allowed, so text can also be inserted at the very end.
        // That is why the first case below tests the position before it writes there.
        const size_t at = below(text.size() + 1);
        switch (below(6)) {
          case 0: if (at < text.size()) text[at] = static_cast<char>(random() & 0xFF); break;
          case 1: text.insert(at, 1, static_cast<char>(random() & 0xFF)); break;
          // Up to 7 characters go; `erase` stops at the end of the text when fewer are left.
          case 2: text.erase(at, below(8)); break;
          case 3: text.insert(at, kPieces[below(std::size(kPieces))]); break;
          case 4: text.resize(at); break;
          case 5: {
            const size_t line_end = text.find('\n', at);
            // Repeats the rest of the line from the chosen point. For `dot 1 2` at position 4 the
            // piece is "1 2", and the line becomes `dot 1 21 2`.
            text.insert(at, text.substr(at, line_end == std::string::npos ? std::string::npos : line_end - at));
            break;
          }
        }
      }
      // `script` and `error` are used again from round to round, while the twin's are new each
      // time. The comparison below therefore also requires `parse_script` to replace what an
      // earlier round left in them.
      const bool parsed = svgplay::parse_script(text, "corpus.play", &script, &error);
      if (!parsed) {
        ++refused;
        expect_sound_report(text, "corpus.play", error);
        // Ends the test at the first unsound report, which would otherwise be buried under those
        // of the remaining rounds.
        if (::testing::Test::HasFailure()) return;
      }
      // Bare words and quoted strings take different ways through the
      // parser; the answer is the same.
      Script twin;
      ScriptError twin_error;
      ASSERT_EQ(svgplay::parse_script(quoted_twin(text), "corpus.play", &twin, &twin_error), parsed) << text;
      if (parsed) {
        ASSERT_EQ(call_lines(script.calls), call_lines(twin.calls)) << text;
      } else {
        // Both texts must give the same message at the same line and column. This holds because
        // the added quotes move no column up to the start of the quoted value.
        ASSERT_EQ(format_error("corpus.play", error), format_error("corpus.play", twin_error)) << text;
      }
    }
  }
  EXPECT_GE(files, 5);
  // If no script had been refused, the checks on error reports would never have run.
  EXPECT_GT(refused, 0);
}

}  // namespace
