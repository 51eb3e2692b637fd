// Text written as a URI reference inside an attribute value.
#include "writer/uri_text.h"

#include "writer/xml_text.h"

namespace zolpdsvg {

// Percent-encodes bytes and passes the result on as an attribute value. svg_uri_text cuts its
// input into slices, uri_encode turns each into ASCII in a local buffer, asking uri_keeps about
// each byte, and svg_xml_text escapes the markup characters that remain.
bool uri_keeps(uint8_t byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
  switch (byte) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case '@':
      return true;
    default:
      return false;
  }
}

int32_t uri_encode(const uint8_t* text, int32_t length, char* out, int32_t room) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t byte = text[i];
    if (uri_keeps(byte)) {
      if (n + 1 > room) return -1;
      out[n++] = static_cast<char>(byte);
    } else {
      // Room for all three bytes is checked first, so no escape is written in part; 0x2F becomes
      // "%2F".
      if (n + 3 > room) return -1;
      out[n++] = '%';
      out[n++] = kHex[byte >> 4];
      out[n++] = kHex[byte & 0xF];
    }
  }
  return n;
}

void svg_uri_text(SvgWriter* W, const void* text, int32_t length) {
  // In slices, so that the encoded text fits a buffer of the call.
  constexpr int32_t kSlice = 128;
  char encoded[kSlice * 3];
  const auto* bytes = static_cast<const uint8_t*>(text);
  for (int32_t done = 0; done < length; done += kSlice) {
    const int32_t slice = length - done < kSlice ? length - done : kSlice;
    // The buffer holds the worst case, so n is never -1. A slice may end inside a multi-byte
    // character, since each byte is encoded by itself.
    const int32_t n = uri_encode(bytes + done, slice, encoded, static_cast<int32_t>(sizeof encoded));
    svg_xml_text(W, encoded, n, XmlText::kAttributeValue);
  }
}

}  // namespace zolpdsvg
