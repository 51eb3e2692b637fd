// Host texts in the hot-spot markup: conversion to UTF-8 and escaping.
#include "interactive/markup_text.h"

#include <cstring>

#include "binding/globals.h"
#include "binding/host_calls.h"
#include "writer/text_sink.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kReplacement[3] = {'\xEF', '\xBF', '\xBD'};

// A UTF-8 host's text: sound characters copied, each broken sequence one
// U+FFFD. Stops before a character that does not fit.
int32_t decode_utf8(const char* text, int32_t length, char* out, bool* whole) {
  int32_t taken = 0;
  const int32_t n = utf8_sound(reinterpret_cast<const uint8_t*>(text), length, reinterpret_cast<uint8_t*>(out),
                               kMarkupRoom, &taken);
  *whole = taken >= length;
  return n;
}

// Another host's text through `wztxcod`. When the host stops at a byte it
// cannot convert, the text is converted byte by byte, each such byte a
// U+FFFD: the host's encoding then has characters of one byte.
int32_t convert_bytes(const char* text, int32_t length, int32_t encoding, char* out, bool* whole) {
  int32_t n = kMarkupRoom;
  const int32_t status = wztxcod(text, length, encoding, out, &n, kEncodingUtf8, 0);
  if (n < 0) n = 0;
  if (n > kMarkupRoom) n = kMarkupRoom;
  *whole = status >= 0;
  if (status >= 0 || status == kTranscodeNoRoom || status == kTranscoderUnavailable) return n;
  n = 0;
  for (int32_t at = 0; at < length; ++at) {
    char one[8];
    int32_t size = sizeof one;
    if (wztxcod(text + at, 1, encoding, one, &size, kEncodingUtf8, 0) < 0 || size <= 0 ||
        size > static_cast<int32_t>(sizeof one)) {
      std::memcpy(one, kReplacement, sizeof kReplacement);
      size = sizeof kReplacement;
    }
    if (n + size > kMarkupRoom) return n;
    std::memcpy(out + n, one, static_cast<size_t>(size));
    n += size;
  }
  *whole = true;
  return n;
}

}  // namespace

int32_t markup_utf8(const char* text, int32_t length, char* out, bool* whole) {
  bool all = true;
  if (whole == nullptr) whole = &all;
  *whole = true;
  if (text == nullptr || length <= 0) return 0;
  const HostAnchor* anchor = gcb_anchor();
  const int32_t encoding = anchor->encodings->session_encoding;
  if (encoding == kEncodingUtf8) return decode_utf8(text, length, out, whole);
  const ConversionSettings* settings = anchor->conversion_settings;
  const bool multibyte =
      settings != nullptr && settings->text_settings != nullptr && (settings->text_settings->flags & 0xFF) != 0;
  if (!multibyte) return convert_bytes(text, length, encoding, out, whole);
  const int32_t n = wzsxcvt(text, length, out, kMarkupRoom, -1, kEncodingUtf8, 0);
  if (n <= 0) return 0;
  return n > kMarkupRoom ? kMarkupRoom : n;
}

int32_t write_markup_utf8(SvgWriter* W, const char* utf8, int32_t n, MarkupPlace place) {
  const XmlText kind = place == MarkupPlace::kAttribute ? XmlText::kAttributeValue : XmlText::kCharacterData;
  // Line breaks (and in an attribute value TAB) are left out: the text runs
  // between them go to the XML text writer one by one.
  int32_t written = 0;  // characters that the writer keeps
  int32_t run = 0;
  for (int32_t i = 0; i <= n; ++i) {
    const char c = i < n ? utf8[i] : '\n';
    if (c == '\r' || c == '\n' || (c == '\t' && place == MarkupPlace::kAttribute)) {
      svg_xml_text(W, utf8 + run, i - run, kind);
      run = i + 1;
    } else if (static_cast<uint8_t>(c) >= 0x20 || c == '\t') {
      ++written;
    }
  }
  return written;
}

int32_t write_markup_text(SvgWriter* W, const char* text, int32_t length, MarkupPlace place) {
  char utf8[kMarkupRoom];
  const int32_t n = markup_utf8(text, length, utf8);
  return write_markup_utf8(W, utf8, n, place);
}

}  // namespace zolpdsvg
