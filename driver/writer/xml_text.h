// Text from outside the driver (drawn text, link and tooltip texts, page
// descriptions, file names) made safe as XML character data or as an XML
// attribute value.
//
// The input is UTF-8. Whatever bytes it holds, what is written is valid
// UTF-8 made only of characters XML allows:
// - every UTF-8 sequence is checked whole: the trailing bytes, the shortest
//   form, at most U+10FFFF, no surrogates. A broken sequence (each maximal
//   part of one that could have begun a character, or a lone byte that
//   cannot) becomes U+FFFD; no byte of it passes through raw, so a broken
//   sequence cannot hide "<", "&", "\"" or ">";
// - U+FFFE and U+FFFF, which XML forbids, become U+FFFD too;
// - control characters other than TAB, LF and CR are dropped;
// - "&", "<", ">", "\"" and "'" become entities, in both kinds of text;
// - in an attribute value TAB, LF and CR become character references, so
//   that a parser keeps them (it would turn them into blanks).
//
// The writer never puts a line end inside the text: the output column's
// break (text_sink.h) comes only before a piece that begins an element or
// an attribute; what closes the text (an end tag, an attribute's closing
// quote) is written with `svg_continue`. The text's own characters are not
// counted in the column; entities and character references are counted
// (never breaking).
//
// Characters go to the document as prepared text (text_sink.h: unconverted
// into the document buffer, or through the output's record converter);
// entities and references are pieces.
#pragma once

#include <cstdint>

#include "writer/text_sink.h"

namespace zolpdsvg {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// One step of UTF-8 decoding.
struct Utf8Char {
  uint32_t code;   // the character, or U+FFFD for a broken sequence
  int32_t length;  // the bytes taken: 1 to 4 (0 only for an empty text)
  bool valid;      // false when the bytes were no character (code is then U+FFFD)
};

// Decodes the character at the start of `length` bytes. A broken sequence
// takes its longest part that could still have begun a character (at
// least one byte), as the Unicode standard recommends: "\xE2\x82" cut by
// the end of the text is one U+FFFD of two bytes, "\xE2\x80<" a U+FFFD of
// two bytes followed by "<", "\xC0\x80" two of one byte each. Reads nothing
// at or past `length`.
Utf8Char utf8_next(const uint8_t* text, int32_t length);

// Copies UTF-8 text into `out` (room `room`) with each broken sequence (as
// `utf8_next` takes it) replaced by U+FFFD, stopping before a character
// that does not fit. Returns the bytes written; `*taken` (when given) the
// bytes of `text` they stand for.
int32_t utf8_sound(const uint8_t* text, int32_t length, uint8_t* out, int32_t room, int32_t* taken = nullptr);

// True for a character of the XML 1.0 Char production: TAB, LF, CR,
// U+0020-U+D7FF, U+E000-U+FFFD and U+10000-U+10FFFF.
constexpr bool xml_char(uint32_t code) {
  return code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The UTF-8 bytes of a code point up to U+10FFFF (1 to 4); 0 for a larger
// value or a surrogate.
int32_t utf8_encode(uint32_t code, uint8_t* out);

// A character reference: "&#x", the code in lower-case hexadecimal with at
// least four digits ("&#x0041;", "&#xf041;", "&#x1f600;"), ";". Returns its
// length; `out` needs kCharReferenceRoom bytes. 0 (nothing formatted) for a
// code that is no XML character: such a reference would make the document
// ill-formed.
constexpr int32_t kCharReferenceRoom = 12;
int32_t xml_char_reference(uint32_t code, char* out);

enum class XmlText {
  kCharacterData,   // the content of an element
  kAttributeValue,  // between the quotes of an attribute
};

// Writes `length` bytes of UTF-8 text as `kind` (see above). Nothing for a
// length of 0 or less.
void svg_xml_text(SvgWriter* W, const void* text, int32_t length, XmlText kind);

// Writes the character reference of `code` (a piece, counted in the column
// without a break); nothing for a code that is no XML character. True when
// it was written.
bool svg_xml_reference(SvgWriter* W, uint32_t code);

// A piece that continues the line it is on: counted in the output column,
// never broken from what comes before it. The closing quote of an attribute
// value and the end tag after character data are written so, since a line
// end before them would land inside the value or the text.
void svg_continue(SvgWriter* W, Piece piece);

// A whole attribute: `opening` (such as " href=\"", with the column rule,
// so a line may end before it), the value escaped as an attribute value,
// and the closing quote continuing the line.
void svg_xml_attribute(SvgWriter* W, Piece opening, const void* value, int32_t length);

}  // namespace zolpdsvg
