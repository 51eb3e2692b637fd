// The document head: declarations, root element, title, tooltip carriers,
// button arrows and the first page group.
#include "document/document_head.h"

#include <climits>
#include <cstring>

#include "binding/host_calls.h"
#include "document/device_options.h"
#include "interactive/markup_text.h"
#include "interactive/paging_buttons.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// ------------------------------------------------------------ declarations

constexpr Piece yuggpre_xmldecl{"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"};
constexpr Piece yuggpre_dtd10_1{"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\"\r\n"};
// SVG 1.0 has no base profile: its document type declares the attribute
// the root element carries.
constexpr Piece yuggpre_dtd10_2{
    "     \"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\" [\r\n"
    "<!ATTLIST svg baseProfile CDATA #IMPLIED>\r\n"
    "]>\r\n"};
constexpr Piece yuggpre_dtd11_1{"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\r\n"};
constexpr Piece yuggpre_dtd11_2{"     \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n"};
constexpr Piece yuggpre_dtdbasic_1{"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG Basic 1.1//EN\"\r\n"};
constexpr Piece yuggpre_dtdbasic_2{"     \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-basic.dtd\">\r\n"};
// The system ids of the SVG 1.1 types that open an internal subset.
constexpr Piece kDtd11Subset{"     \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\r\n"};
constexpr Piece kDtdBasicSubset{"     \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-basic.dtd\" [\r\n"};
// What a document with tooltips or control buttons holds beyond the SVG 1.1
// types, declared through their extension hooks: the tooltip carriers (text
// in filter-primitive elements inside rectangles and polygons: the
// hot-spot and button shapes and the head's empty set; without the `type`
// a transfer function needs) and the `a` elements around buttons and index
// entries, which link nowhere. The first declaration of an entity or
// attribute binds, so these come before the types' own.
// (Each line is one piece: a line break never falls inside a declaration.)
constexpr Piece kCarrierSubset[] = {
    "<!ENTITY % SVG.rect.extra.content \"| feFuncA | feFuncB | feFuncG | feFuncR"
    " | feFlood | feBlend | feOffset | feTile | feMerge\">\r\n",
    "<!ENTITY % SVG.polygon.extra.content \"| feFuncA | feFuncB | feFuncG | feFuncR"
    " | feFlood | feBlend | feOffset | feTile | feMerge\">\r\n",
    "<!ENTITY % SVG.feFuncA.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feFuncB.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feFuncG.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feFuncR.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feFlood.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feBlend.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feOffset.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feTile.content \"(#PCDATA)\">\r\n",
    "<!ENTITY % SVG.feMerge.content \"(#PCDATA)\">\r\n",
    "<!ATTLIST feFuncA type CDATA #IMPLIED>\r\n",
    "<!ATTLIST feFuncB type CDATA #IMPLIED>\r\n",
    "<!ATTLIST feFuncG type CDATA #IMPLIED>\r\n",
    "<!ATTLIST feFuncR type CDATA #IMPLIED>\r\n",
    "<!ATTLIST a xlink:href CDATA #IMPLIED>\r\n",
    "]>\r\n",
};
constexpr Piece yuggpre_svg{"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""};
constexpr Piece yuggpre_xmlspace{" xml:space=\"preserve\" onload='Init(evt)'"};
constexpr Piece yuggpre_version10{" version=\"1.0\""};
constexpr Piece yuggpre_version11{" version=\"1.1\""};
constexpr Piece yuggpre_version12{" version=\"1.2\""};
constexpr Piece yuggpre_fullprofile{" baseProfile=\"full\""};
constexpr Piece yuggpre_tinyprofile{" baseProfile=\"tiny\""};
constexpr Piece kBasicProfile{" baseProfile=\"basic\""};
constexpr Piece kNoPiece{""};

static_assert(yuggpre_xmldecl.length == 56 && yuggpre_dtd10_1.length == 48 && yuggpre_dtd11_1.length == 48);
static_assert(yuggpre_dtd11_2.length == 58 && yuggpre_dtdbasic_1.length == 54);
static_assert(yuggpre_dtdbasic_2.length == 64 && yuggpre_svg.length == 82 && yuggpre_xmlspace.length == 40);
static_assert(yuggpre_version10.length == 14 && yuggpre_fullprofile.length == 19 && kBasicProfile.length == 20);

// The text of each version code. A version is given a document type only
// when every document the driver writes can satisfy it: SVG 1.2 has no
// document type of its own (the SVG 1.1 type fixes the version at 1.1), and
// SVG Tiny 1.1 has no style sheets, scripts or clip paths, which every
// document holds; neither gets one, nor does SVG Tiny 1.2, which has none.
// A type with extension hooks (the SVG 1.1 modules) also has the system id
// that opens the internal subset of a document with tooltips or buttons;
// the SVG 1.0 type has none (its one flat type cannot be extended).
struct VersionRow {
  Piece dtd_1;  // empty: no document type
  Piece dtd_2;
  Piece version;
  Piece profile;
  Piece dtd_subset;  // empty: no hooks
};
constexpr VersionRow kVersions[] = {
    {yuggpre_dtd10_1, yuggpre_dtd10_2, yuggpre_version10, yuggpre_fullprofile, kNoPiece},               // SVG 1.0
    {yuggpre_dtd11_1, yuggpre_dtd11_2, yuggpre_version11, yuggpre_fullprofile, kDtd11Subset},           // SVG 1.1
    {kNoPiece, kNoPiece, yuggpre_version12, yuggpre_fullprofile, kNoPiece},                             // SVG 1.2
    {kNoPiece, kNoPiece, yuggpre_version11, yuggpre_tinyprofile, kNoPiece},                             // Tiny 1.1
    {kNoPiece, kNoPiece, yuggpre_version12, yuggpre_tinyprofile, kNoPiece},                             // Tiny 1.2
    {yuggpre_dtdbasic_1, yuggpre_dtdbasic_2, yuggpre_version11, kBasicProfile, kDtdBasicSubset},  // Basic 1.1
};

// ------------------------------------------------------- root attributes

constexpr Piece yuggpre_xattr{" x=\""};
constexpr Piece yuggpre_yattr{" y=\""};
constexpr Piece yuggpre_svg_width{" width=\""};
constexpr Piece yuggpre_svg_height{" height=\""};
constexpr Piece yuggpre_viewbox{" viewBox=\""};
constexpr Piece yuggpre_preserve{" preserveAspectRatio=\""};
constexpr Piece yuggpre_dquote{"\""};
constexpr Piece yuggpre_blank{" "};
constexpr Piece yuggpre_gt{">\r\n"};
constexpr Piece yuggpre_title_tag{"<title>"};
constexpr Piece yuggpre_end_title{"</title>\r\n"};

// The option read's buffer, and the room of the title's conversion.
constexpr int32_t kOptionRoom = 256;
constexpr int32_t kTitleRoom = 2048;

// Reads a numbered host option into `text` (`preset` blanks first); the
// host's status, with `*length` the value's length (0: no value). An option
// the host has not set is no failure: status 0, no value.
int32_t read_option(SvgWriter* W, int32_t option, int32_t preset, char* text, int32_t* length) {
  std::memset(text, ' ', static_cast<size_t>(preset));
  char* cell = text;
  *length = preset;
  int32_t status = yyrcgef(0, option, 0, 0, 512, &cell, length, 0, W->env);
  if (status != 0 || cell != text || *length < 0) *length = 0;
  if (status == kOptionNotSet) status = 0;
  if (*length > preset) *length = preset;
  return status;
}

// ----------------------------------------------------- value grammars

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Drops the white space around a value.
void trim(const char** text, int32_t* length) {
  while (*length > 0 && is_space(**text)) ++*text, --*length;
  while (*length > 0 && is_space((*text)[*length - 1])) --*length;
}

// Reads one number (sign, digits with an optional fraction, an optional
// exponent) from `*at`; false when none starts there.
bool scan_number(const char* t, int32_t n, int32_t* at, bool sign_allowed) {
  int32_t i = *at;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    if (!sign_allowed) return false;
    ++i;
  }
  int32_t digits = 0;
  while (i < n && is_digit(t[i])) ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    int32_t j = i + 1;
    if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < n && is_digit(t[j])) {
      while (j < n && is_digit(t[j])) ++j;
      i = j;
    }
  }
  *at = i;
  return true;
}

// An SVG length: a number and an optional unit (em ex px in cm mm pt pc %).
bool is_length(const char* t, int32_t n, bool sign_allowed) {
  int32_t at = 0;
  if (!scan_number(t, n, &at, sign_allowed)) return false;
  if (at == n) return true;
  if (n - at == 1) return t[at] == '%';
  if (n - at != 2) return false;
  static constexpr const char* kUnits[] = {"em", "ex", "px", "in", "cm", "mm", "pt", "pc"};
  for (const char* unit : kUnits)
    if (t[at] == unit[0] && t[at + 1] == unit[1]) return true;
  return false;
}

// Four numbers separated by white space and/or one comma; the last two (the
// view box's width and height) not negative.
bool is_view_box(const char* t, int32_t n) {
  int32_t at = 0;
  for (int32_t k = 0; k < 4; ++k) {
    if (k > 0) {
      const int32_t before = at;
      while (at < n && is_space(t[at])) ++at;
      if (at < n && t[at] == ',') {
        ++at;
        while (at < n && is_space(t[at])) ++at;
      }
      if (at == before) return false;
    }
    if (!scan_number(t, n, &at, k < 2)) return false;
  }
  return at == n;
}

// "[defer] <align> [meet|slice]", words separated by white space.
bool is_aspect_ratio(const char* t, int32_t n) {
  static constexpr const char* kAligns[] = {"none",     "xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid",
                                            "xMidYMid", "xMaxYMid", "xMinYMax", "xMidYMax", "xMaxYMax"};
  const char* words[4];
  int32_t lengths[4];
  int32_t count = 0;
  for (int32_t at = 0; at < n;) {
    while (at < n && is_space(t[at])) ++at;
    if (at == n) break;
    const int32_t start = at;
    while (at < n && !is_space(t[at])) ++at;
    if (count == 4) return false;
    words[count] = t + start;
    lengths[count++] = at - start;
  }
  auto is = [&](int32_t k, const char* word) {
    return lengths[k] == static_cast<int32_t>(std::strlen(word)) && std::memcmp(words[k], word, lengths[k]) == 0;
  };
  int32_t k = 0;
  if (k < count && is(k, "defer")) ++k;
  if (k == count) return false;
  bool aligned = false;
  for (const char* align : kAligns) aligned = aligned || is(k, align);
  if (!aligned) return false;
  ++k;
  if (k < count && (is(k, "meet") || is(k, "slice"))) ++k;
  return k == count;
}

// A prefix of the keyword "NONE" or "none" (compared over the value's own
// length): the host asks for no view box.
bool is_no_view_box(const char* t, int32_t n) {
  return n <= 4 &&
         (std::memcmp(t, "NONE", static_cast<size_t>(n)) == 0 || std::memcmp(t, "none", static_cast<size_t>(n)) == 0);
}

// Appends ` name="value"` with the value as host text (not counted in the
// column).
void attribute(SvgWriter* W, Piece name, const char* value, int32_t length) {
  svg_append(W, name);
  svg_sink(W, value, length);
  svg_append(W, yuggpre_dquote);
}

// A length attribute from its option, when the value is a sound length;
// true when it is written.
bool length_attribute(SvgWriter* W, int32_t option, Piece name, bool sign_allowed) {
  char text[kOptionRoom];
  int32_t length = 0;
  read_option(W, option, 20, text, &length);
  const char* value = text;
  trim(&value, &length);
  if (length <= 0 || !is_length(value, length, sign_allowed)) return false;
  attribute(W, name, value, length);
  return true;
}

void view_box(SvgWriter* W) {
  char text[kOptionRoom];
  int32_t length = 0;
  read_option(W, kOptionViewBox, 83, text, &length);
  if (length > 0 && is_no_view_box(text, length)) return;
  const char* value = text;
  trim(&value, &length);
  if (length > 0 && is_view_box(value, length)) {
    attribute(W, yuggpre_viewbox, value, length);
    return;
  }
  W->settings.page_view_box = 1;
  int64_t height = W->settings.height;
  if (W->interactive.control_buttons == 1) height += 20;
  svg_append(W, {yuggpre_viewbox, "0 0 "});
  // A page narrower than the button bar shows the whole bar.
  svg_append_number(W, W->interactive.control_buttons == 1 ? bar_page_width(W) : W->settings.width);
  svg_append(W, yuggpre_blank);
  svg_append_number(W, saturate32(height));
  svg_append(W, yuggpre_dquote);
}

void aspect_ratio(SvgWriter* W) {
  char text[kOptionRoom];
  int32_t length = 0;
  read_option(W, kOptionAspectRatio, 16, text, &length);
  const char* value = text;
  trim(&value, &length);
  if (length > 0 && is_aspect_ratio(value, length)) attribute(W, yuggpre_preserve, value, length);
}

// ------------------------------------------------------------------ title

// The title's text in UTF-8, as every hot-spot text is converted (a UTF-8
// host's broken sequences each a U+FFFD); its length.
int32_t title_utf8(const char* text, int32_t length, char* out) {
  static_assert(kTitleRoom == kMarkupRoom);
  return markup_utf8(text, length, out);
}

// The length of the UTF-8 character at `t[i]` when it is a character XML
// allows (tab, line feed, carriage return, U+0020 and above, without the
// surrogates, U+FFFE and U+FFFF), else 0.
int32_t xml_character(const uint8_t* t, int32_t n, int32_t i) {
  const uint8_t c = t[i];
  if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  int32_t k = 0;
  uint32_t code = 0;
  uint32_t smallest = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    k = 2, code = c & 0x1F, smallest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    k = 3, code = c & 0x0F, smallest = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    k = 4, code = c & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (i + k > n) return 0;
  for (int32_t j = 1; j < k; ++j) {
    if ((t[i + j] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (t[i + j] & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
    return 0;
  return k;
}

// The title's characters: the five markup characters as entities (pieces,
// counted in the column), every other character as raw bytes (not
// counted); bytes that are no allowed character are dropped.
void title_text(SvgWriter* W, const char* text, int32_t n) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  int32_t run = 0;  // raw bytes waiting before `i`
  int32_t i = 0;
  auto flush = [&]() {
    svg_sink_prepared(W, text + i - run, run);
    run = 0;
  };
  while (i < n) {
    Piece entity = kNoPiece;
    switch (t[i]) {
      case '<':
        entity = Piece{"&lt;"};
        break;
      case '>':
        entity = Piece{"&gt;"};
        break;
      case '&':
        entity = Piece{"&amp;"};
        break;
      case '\'':
        entity = Piece{"&apos;"};
        break;
      case '"':
        entity = Piece{"&quot;"};
        break;
      default:
        break;
    }
    if (entity.length > 0) {
      flush();
      svg_append(W, entity);
      ++i;
      continue;
    }
    const int32_t k = xml_character(t, n, i);
    if (k == 0) {
      flush();
      ++i;
      continue;
    }
    i += k;
    run += k;
  }
  flush();
}

void title(SvgWriter* W, const char* text, int32_t length) {
  char utf8[kTitleRoom];
  const int32_t n = title_utf8(text, length, utf8);
  svg_reset_column(W);
  svg_append(W, yuggpre_title_tag);
  title_text(W, utf8, n);
  svg_append(W, yuggpre_end_title);
}

}  // namespace

void yuggpre_declarations(SvgWriter* W) {
  const bool dtd = flag_on(W->settings.dtd);
  if (dtd) svg_append(W, yuggpre_xmldecl);
  const int32_t code =
      W->settings.version >= kSvg10 && W->settings.version <= kSvgBasic11 ? W->settings.version : kSvg10;
  const VersionRow& row = kVersions[code];
  const bool extended = flag_on(W->interactive.tooltips) || W->interactive.control_buttons == 1;
  if (dtd && row.dtd_1.length > 0 && extended && row.dtd_subset.length > 0) {
    svg_append(W, {row.dtd_1, row.dtd_subset});
    for (const Piece& line : kCarrierSubset) svg_begin(W, line);
  } else if (dtd && row.dtd_1.length > 0) {
    svg_append(W, {row.dtd_1, row.dtd_2});
  }
  svg_reset_column(W);
  svg_append(W, {yuggpre_svg, yuggpre_xmlspace, row.version, row.profile});
}

int32_t yuggpre_root(SvgWriter* W) {
  length_attribute(W, kOptionX, yuggpre_xattr, true);
  length_attribute(W, kOptionY, yuggpre_yattr, true);
  const bool width = length_attribute(W, kOptionWidth, yuggpre_svg_width, false);
  const bool height = length_attribute(W, kOptionHeight, yuggpre_svg_height, false);
  W->settings.root_size_given = width || height ? 1 : 0;
  view_box(W);
  aspect_ratio(W);
  svg_append(W, yuggpre_gt);

  char text[kOptionRoom];
  int32_t length = 0;
  const int32_t status = read_option(W, kOptionTitle, kOptionRoom, text, &length);
  if (status == 0 && length > 0) title(W, text, length);

  // Empty tooltip carriers, before every hot spot's: where the pointer is
  // over the root itself (beside the page, or on a page without a
  // description where nothing is drawn), the tooltip script's lookup
  // inside its target finds these first and shows no tooltip. They stand
  // in a rectangle of no size, which draws nothing and takes no pointer:
  // filter primitives as children of the root or of a group crash
  // Inkscape 1.2 on opening the document, as does a feBlend without in2.
  if (flag_on(W->interactive.tooltips)) {
    svg_reset_column(W);
    svg_append(W, {"<rect width=\"0\" height=\"0\">\r\n",
                   "<feFuncA></feFuncA><feFuncB></feFuncB><feFuncG></feFuncG>\r\n",
                   "<feFuncR></feFuncR><feFlood></feFlood><feBlend in2=\"SourceGraphic\"></feBlend>\r\n",
                   "<feOffset></feOffset><feTile></feTile><feMerge></feMerge>\r\n", "</rect>\r\n"});
  }
  if (W->interactive.control_buttons == 1) {
    svg_reset_column(W);
    svg_append(W, {"<defs>\r\n", "<polygon id='leftarrow' points='7,0 7,14 0,7' ></polygon>\r\n",
                   "<polygon id='rightarrow' points='0,0 0,14 7,7' ></polygon>\r\n",
                   "<polygon id='downarrow' points='0,0 14,0 7,7' ></polygon>\r\n", "</defs>\r\n"});
  }
  W->counters.page = 1;
  W->counters.pattern = 1;
  svg_reset_column(W);
  svg_append(W, "<g id=\"Page1\"");
  // The first page is shown as written: a viewer that runs no script shows
  // it alone; the script hides and shows the pages after it.
  if (W->interactive.control_buttons == 1) svg_append(W, " transform=\"translate(0,20)\"");
  svg_append(W, flag_on(W->settings.clip_path) ? Piece{" clip-path=\"url(#clipBox)\">\r\n"} : Piece{">\r\n"});
  return status;
}

int32_t yuggpre_head(SvgWriter* W) {
  yuggpre_declarations(W);
  return yuggpre_root(W);
}

}  // namespace zolpdsvg
