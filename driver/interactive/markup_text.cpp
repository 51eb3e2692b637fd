// Host texts in the hot-spot markup: conversion to UTF-8 and escaping.
#include "interactive/markup_text.h"

#include "binding/globals.h"
#include "binding/host_calls.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

// The length of the UTF-8 character at `t[i]` when it is a character XML
// allows (TAB, LF, CR, U+0020 and above, without the surrogates, U+FFFE
// and U+FFFF), else 0.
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

// The entity reference of a markup character, or null.
const char* entity_of(uint8_t c, int32_t* length) {
  switch (c) {
    case '<': *length = 4; return "&lt;";
    case '>': *length = 4; return "&gt;";
    case '&': *length = 5; return "&amp;";
    case '\'': *length = 6; return "&apos;";
    case '"': *length = 6; return "&quot;";
    default: return nullptr;
  }
}

}  // namespace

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

void write_markup_close(SvgWriter* W, const char* text, int32_t length) {
  if (length <= 0) return;
  W->column += length;
  svg_sink(W, text, length);
}

int32_t write_markup_text(SvgWriter* W, const char* text, int32_t length, MarkupPlace place) {
  char utf8[kMarkupRoom];
  const int32_t n = markup_utf8(text, length, utf8);
  const auto* t = reinterpret_cast<const uint8_t*>(utf8);
  int32_t run = 0;  // characters waiting before `i`, written unconverted
  int32_t i = 0;
  int32_t written = 0;
  auto flush = [&]() {
    svg_sink_prepared(W, utf8 + i - run, run);
    written += run;
    run = 0;
  };
  while (i < n) {
    int32_t entity_length = 0;
    if (const char* entity = entity_of(t[i], &entity_length)) {
      flush();
      write_markup_close(W, entity, entity_length);
      written += entity_length;
      ++i;
      continue;
    }
    const int32_t k = xml_character(t, n, i);
    const bool line_break = t[i] == '\r' || t[i] == '\n' || (place == MarkupPlace::kAttribute && t[i] == '\t');
    if (k == 0 || line_break) {
      flush();
      ++i;
      continue;
    }
    run += k;
    i += k;
  }
  flush();
  return written;
}

}  // namespace zolpdsvg
