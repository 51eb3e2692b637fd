// Host texts in the hot-spot markup: link addresses, link targets, tooltip
// lines and the tooltip font family. Each is converted from the host's text
// encoding to UTF-8 and written escaped, so that whatever the host hands
// over, the document stays well-formed.
#pragma once

#include <cstdint>

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Room of the conversion buffer: a text's UTF-8 form is cut after the last
// whole character that fits in it.
constexpr int32_t kMarkupRoom = 2048;

// Where a text goes: the value of an attribute, or the content of an
// element.
enum class MarkupPlace { kAttribute, kContent };

// Converts `length` bytes of host text to UTF-8 into `out`, which holds
// kMarkupRoom bytes. A UTF-8 host's text is decoded here, each broken
// sequence becoming U+FFFD (writer/xml_text.h, `utf8_next`), so that no
// character after a bad byte is lost. Any other host's text goes through
// the host: `wzsxcvt` when the host's conversion flag says its text may
// hold multi-byte characters, else `wztxcod` from the host's text
// encoding; a byte `wztxcod` cannot convert becomes U+FFFD and the bytes
// after it are converted on. Returns the number of UTF-8 bytes (0 when
// there is nothing or the host converted nothing); `*whole` (when given)
// tells whether the whole text fitted the room.
int32_t markup_utf8(const char* text, int32_t length, char* out, bool* whole = nullptr);

// Writes `length` bytes of UTF-8 text (as markup_utf8 made it) escaped by
// the XML text writer (writer/xml_text.h): the markup characters as
// entities, broken UTF-8 as U+FFFD, the controls dropped, no line end of
// the column rule inside. Line breaks are left out as well: CR and LF
// everywhere, TAB in an attribute value too. Returns the number of bytes it
// kept (0: the value or the content is empty).
int32_t write_markup_utf8(SvgWriter* W, const char* utf8, int32_t length, MarkupPlace place);

// Converts host text (markup_utf8) and writes it (write_markup_utf8).
// Length 0 or less writes nothing. Returns the number of bytes it kept.
int32_t write_markup_text(SvgWriter* W, const char* text, int32_t length, MarkupPlace place);

}  // namespace zolpdsvg
