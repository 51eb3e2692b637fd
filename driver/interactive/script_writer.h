// The writer of the document's script block: the append step as the
// script's text uses it.
//
// The script is written line by line from literals and decimal integers,
// each with one of three column actions:
// - test: the column rule of the append step (at 254 or more a CR LF comes
//   first), as every other text of the document;
// - set: the column becomes the piece's length, no CR LF before it;
// - reset: the column becomes 0 and nothing is written.
//
// What the script may rely on:
// - The block is a CDATA section, so its text must never hold "]]>": every
//   script literal is checked when it is compiled, and a literal that holds
//   "]]>" does not compile. Integers are digits and a sign.
// - A line break of the column rule comes only between pieces, and a line
//   whose integer stands inside a quoted string (an element id such as
//   'tipfeFuncG12345') is one unit of the column: its break, if any, comes
//   before the line, never inside the string, however long the number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "writer/svg_dcb.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

// Named only where a script literal holds "]]>": it has no body, so such a
// literal does not compile.
void a_script_literal_must_not_end_the_cdata_section();

consteval bool ends_cdata(const char* text, size_t length) {
  for (size_t i = 0; i + 2 < length; ++i)
    if (text[i] == ']' && text[i + 1] == ']' && text[i + 2] == '>') return true;
  return false;
}

// A literal of the script, without its NUL.
struct ScriptText {
  Piece piece;

  template <size_t N>
  consteval ScriptText(const char (&literal)[N]) : piece(literal) {
    if (ends_cdata(literal, N - 1)) a_script_literal_must_not_end_the_cdata_section();
  }
};

// A part of a script line: a literal, or an integer (its decimal text).
struct ScriptPart {
  UnitPart unit;

  template <size_t N>
  consteval ScriptPart(const char (&literal)[N]) : unit(ScriptText(literal).piece) {}
  constexpr ScriptPart(ScriptText text) : unit(text.piece) {}
  constexpr ScriptPart(int32_t value) : unit(value) {}
};

// The column action of a piece or a line.
enum class Column { kTest, kSet };

// A literal with the column rule.
void script_append(SvgWriter* W, ScriptText text);
// A literal that sets the column to its length.
void script_begin(SvgWriter* W, ScriptText text);
// The column becomes 0.
inline void script_reset(SvgWriter* W) { svg_reset_column(W); }
// An integer with the column rule (counted by its digits).
void script_integer(SvgWriter* W, int32_t value);

// Literals joined into one piece (a line made from a template and a name),
// with the column action `column`. The joined text holds at most 255 bytes.
void script_joined(SvgWriter* W, Column column, std::initializer_list<ScriptText> parts);

// Literals and integers as one unit of the column, with the action
// `column`: no line break falls between them. At most 8 parts.
void script_numbered(SvgWriter* W, Column column, std::initializer_list<ScriptPart> parts);

// The root is sized by the script: its view box is the page's own and no
// option gave its width or height. One unit of the view box is then one
// CSS pixel: the root's width and height follow its view box, and a
// browser scrolls what does not fit its window.
inline bool root_sized_by_script(const SvgWriter* W) {
  return W->settings.page_view_box == 1 && W->settings.root_size_given == 0;
}

// "INDENTSVGRoot.setAttributeNS(null, 'width', 'W'); ...'height', 'H');\r\n"
// with the column rule, when the root is sized by the script.
void script_root_size(SvgWriter* W, ScriptText indent, int32_t width, int32_t height);

// The tooltip carriers: the element names under which a hot spot carries
// its tooltip lines, the area tooltip's lines 1 to 8 and the single
// tooltip's one line. The script's variables and ids are made from them:
// "tip" + name (the line element), name + "Value", name + "Display",
// "target" + name.
constexpr int32_t kAreaCarrierCount = 8;
inline constexpr ScriptText kAreaCarriers[kAreaCarrierCount] = {
    "feFuncA", "feFuncB", "feFuncG", "feFuncR", "feFlood", "feBlend", "feOffset", "feTile",
};
inline constexpr ScriptText kSingleCarrier = "feMerge";

// The document has the script's tooltip part: tooltips are on and a
// tooltip line was written.
inline bool tooltip_script_written(const SvgWriter* W) {
  return flag_on(W->interactive.tooltips) && W->interactive.tooltip_lines > 0;
}

}  // namespace zolpdsvg
