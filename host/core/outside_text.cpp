// Outside text as a message shows it (printable_text), and the UTF-8
// characters it and the transcoders read and write (utf8_character,
// append_utf8): the host's own lines (its log, trace and messages, the
// loader's error) take outside text through here, as every floor above
// does.
#include <string>
#include <string_view>

#include "zolhost.h"

namespace zolhost {

// Answers the character's length in bytes, 1 to 4, or 0 when the bytes at `at` are not well-formed
// UTF-8; `*character` is written only on success. `at` must lie inside the text, since the lead
// byte is read unchecked.
int utf8_character(std::string_view text, size_t at, uint32_t* character) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(at);
  int n = 0;
  uint32_t c = 0;
  uint32_t smallest = 0;
  if (lead < 0x80) {
    n = 1, c = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    // Stray continuation bytes end here, as do C0 and C1, which could only begin overlong forms,
    // and F5 upwards, which would pass 0x10FFFF.
    return 0;
  }
  if (at + static_cast<size_t>(n) > text.size()) return 0;
  for (int k = 1; k < n; ++k) {
    const uint8_t b = byte(at + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 is overlong, ED A0 80 a surrogate, and F4
  // 90 80 80 gives 0x110000.
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (character != nullptr) *character = c;
  return n;
}

// Checks nothing: the caller must pass a valid code point. 0xE9 becomes C3 A9.
void append_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether what stands at text[i] is shown as an escape, or reads as one.
bool escape_follows(std::string_view text, size_t i) {
  if (i >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[i]);
  if (is_control(c) || c == '0') return true;
  if (c >= 0x80) return utf8_character(text, i) == 0;
  return c == 'x' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2]);
}

}  // namespace

// Tabs and line breaks are escaped too, so the result stays on one line. Text should pass through
// once: a second pass would double the backslashes of the escapes made by the first.
std::string printable_text(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      size_t run = i;
      while (run < text.size() && text[run] == '\\') ++run;
      // A run is doubled only where it could be mistaken for an escape: a literal \x41 becomes
      // \\x41, while C:\dir stays as it is.
      out.append((run - i) * (escape_follows(text, run) ? 2 : 1), '\\');
      i = run;
    } else if (c == 0) {
      out += "\\0";
      ++i;
    } else if (is_control(c) || (c >= 0x80 && utf8_character(text, i) == 0)) {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
      ++i;
    } else {
      // Never 0 here, as malformed bytes took the branch above, so the loop always advances.
      const auto length = static_cast<size_t>(utf8_character(text, i));
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace zolhost
