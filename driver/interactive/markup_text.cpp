// Host texts in the hot-spot markup: conversion to UTF-8 and escaping.
#include "interactive/markup_text.h"

#include "binding/globals.h"
#include "binding/host_calls.h"
#include "writer/text_sink.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

int32_t markup_utf8(const char* text, int32_t length, char* out) {
  if (text == nullptr || length <= 0) return 0;
  const HostAnchor* anchor = v_global_gcb_anchor;
  const ConversionSettings* settings = anchor->conversion_settings;
  const bool multibyte =
      settings != nullptr && settings->text_settings != nullptr && (settings->text_settings->flags & 0xFF) != 0;
  int32_t n = 0;
  if (multibyte) {
    n = wzsxcvt(text, length, out, kMarkupRoom, -1, kEncodingUtf8, 0);
  } else {
    // What the host delivered before a failure is kept: a text cut at the
    // buffer's end, or the characters before one it could not convert.
    n = kMarkupRoom;
    wztxcod(text, length, anchor->encodings->session_encoding, out, &n, kEncodingUtf8, 0);
  }
  if (n <= 0) return 0;
  return n > kMarkupRoom ? kMarkupRoom : n;
}

int32_t write_markup_text(SvgWriter* W, const char* text, int32_t length, MarkupPlace place) {
  char utf8[kMarkupRoom];
  const int32_t n = markup_utf8(text, length, utf8);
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

}  // namespace zolpdsvg
