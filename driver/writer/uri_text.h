// Text written as a URI reference inside an attribute value.
//
// A name that becomes part of a link (a file name beside the document, a
// fragment after "#") is percent-encoded first, so that the link names
// exactly those bytes whatever they are: every byte other than the
// unreserved characters (letters, digits, "-", ".", "_", "~"), the
// sub-delimiters ("!", "$", "&", "'", "(", ")", "*", "+", ",", ";", "=")
// and "@" becomes "%" and two upper-case hexadecimal digits. So "%", "#",
// "?", "/", ":", blanks, quotes, "<", ">", control bytes and every byte
// above 0x7F are encoded (a byte above 0x7F as itself: the link then names
// the file's own bytes, in whatever encoding the file system holds them).
// The result is ASCII; it is then escaped as an XML attribute value
// (xml_text.h), which turns "&" and "'" into entities.
#pragma once

#include <cstdint>

#include "writer/text_sink.h"

namespace zolpdsvg {

// True for a byte that stays as it is in a URI reference.
bool uri_keeps(uint8_t byte);

// Percent-encodes `length` bytes into `out`, which has `room` bytes.
// Returns the length written, or -1 when it would not fit (nothing is
// then promised about `out`). Three bytes of room for each input byte
// always suffice.
int32_t uri_encode(const uint8_t* text, int32_t length, char* out, int32_t room);

// Writes `length` bytes percent-encoded and escaped as an attribute value,
// with no line end inside (xml_text.h: the characters are not counted in
// the column, entities are counted without a break).
void svg_uri_text(SvgWriter* W, const void* text, int32_t length);

}  // namespace zolpdsvg
