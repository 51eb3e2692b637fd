// Host texts in the hot-spot markup: link addresses, link targets, tooltip
// lines and the tooltip font family. Each is converted from the host's text
// encoding to UTF-8 and written escaped, so that whatever the host hands
// over, the document stays well-formed.
#pragma once

#include <cstdint>

#include "document/svg_dcb.h"

namespace zolpdsvg {

// Room of the conversion buffer: a text's UTF-8 form is cut after the last
// whole character that fits in it.
constexpr int32_t kMarkupRoom = 2048;

// Where a text goes: the value of an attribute, or the content of an
// element.
enum class MarkupPlace { kAttribute, kContent };

// Converts `length` bytes of host text to UTF-8 (through `wzsxcvt` when the
// host's conversion flag says its text may hold multi-byte characters,
// otherwise `wztxcod` from the host's text encoding) into `out`, which holds
// kMarkupRoom bytes. Returns the number of UTF-8 bytes, 0 when there is
// nothing or the host could convert nothing.
int32_t markup_utf8(const char* text, int32_t length, char* out);

// Writes host text converted and escaped: the five markup characters as
// their entity references, every other character as its UTF-8 bytes.
// Bytes that are no character XML allows are dropped (NUL and the other
// controls, invalid or cut UTF-8, U+FFFE, U+FFFF), and so are line breaks:
// CR and LF everywhere, TAB in an attribute value as well. The entity
// references count in the output column, the characters do not, and the
// column rule never breaks the line inside the text, so no CR LF stands
// inside a value or a content. Length 0 or less writes nothing. Returns the
// number of bytes written.
int32_t write_markup_text(SvgWriter* W, const char* text, int32_t length, MarkupPlace place);

// A piece that closes a value or content (a quote, an end tag): counted in
// the output column, written without the column rule.
void write_markup_close(SvgWriter* W, const char* text, int32_t length);

}  // namespace zolpdsvg
