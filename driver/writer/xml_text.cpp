// Text from outside the driver as XML character data or attribute values.
#include "writer/xml_text.h"

#include <climits>
#include <cstring>

namespace zolpdsvg {

namespace {

// Decodes UTF-8 strictly and writes it as XML. utf8_next judges one sequence at a time with the
// ranges of lead_rule; svg_xml_text walks the text with it, sending unchanged runs to the sink as
// prepared text and putting entities, references or U+FFFD between them. utf8_sound repairs text
// into a buffer through the same decoder, so both agree on what is broken.
constexpr uint8_t kReplacementBytes[3] = {0xEF, 0xBF, 0xBD};

// The range the byte after a lead byte must fall in; the bytes after that
// are 0x80-0xBF. Rows by lead byte, for leads of two or more bytes.
struct LeadRule {
  int32_t length;   // bytes of the whole sequence
  uint8_t second_low;
  uint8_t second_high;
};

LeadRule lead_rule(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};          // no overlong forms
  if (lead == 0xED) return {3, 0x80, 0x9F};          // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};          // no overlong forms
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};          // nothing beyond U+10FFFF
  return {0, 0, 0};                                  // 0x80-0xC1, 0xF5-0xFF: never a lead
}

// The entity of a markup character, or null.
const Piece* entity_of(uint32_t code) {
  static constexpr Piece kAmp{"&amp;"}, kLt{"&lt;"}, kGt{"&gt;"}, kQuot{"&quot;"}, kApos{"&apos;"};
  switch (code) {
    case '&': return &kAmp;
    case '<': return &kLt;
    case '>': return &kGt;
    case '"': return &kQuot;
    case '\'': return &kApos;
    default: return nullptr;
  }
}

// The character reference that keeps a white-space character in an
// attribute value, or null.
const Piece* attribute_space_of(uint32_t code) {
  static constexpr Piece kTab{"&#9;"}, kLf{"&#10;"}, kCr{"&#13;"};
  switch (code) {
    case '\t': return &kTab;
    case '\n': return &kLf;
    case '\r': return &kCr;
    default: return nullptr;
  }
}

}  // namespace

Utf8Char utf8_next(const uint8_t* text, int32_t length) {
  if (length <= 0) return {kReplacementCharacter, 0, false};
  const uint8_t lead = text[0];
  if (lead < 0x80) return {lead, 1, true};
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0) return {kReplacementCharacter, 1, false};
  // The mask keeps the payload bits of the lead, and each later byte adds six. For E2 82 AC: 0x2,
  // then 0x82, then 0x20AC.
  uint32_t code = lead & (rule.length == 2 ? 0x1F : rule.length == 3 ? 0x0F : 0x07);
  for (int32_t k = 1; k < rule.length; ++k) {
    if (k >= length) return {kReplacementCharacter, k, false};
    const uint8_t b = text[k];
    const uint8_t low = k == 1 ? rule.second_low : 0x80;
    const uint8_t high = k == 1 ? rule.second_high : 0xBF;
    // The byte that fails is not counted in k, so the caller decodes it next as a possible start.
    // That is how a "<" after a cut sequence still gets escaped.
    if (b < low || b > high) return {kReplacementCharacter, k, false};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, rule.length, true};
}

int32_t utf8_sound(const uint8_t* text, int32_t length, uint8_t* out, int32_t room, int32_t* taken) {
  int32_t n = 0;
  int32_t at = 0;
  while (at < length) {
    const Utf8Char c = utf8_next(text + at, length - at);
    const uint8_t* piece = c.valid ? text + at : kReplacementBytes;
    const int32_t size = c.valid ? c.length : static_cast<int32_t>(sizeof kReplacementBytes);
    // Stopping here leaves `at` before the character that did not fit, so a caller can resume from
    // *taken. One broken byte grows to three, so the output can be longer than the input.
    if (size > room - n) break;
    std::memcpy(out + n, piece, static_cast<size_t>(size));
    n += size;
    at += c.length;
  }
  if (taken != nullptr) *taken = at;
  return n;
}

int32_t utf8_encode(uint32_t code, uint8_t* out) {
  if (code < 0x80) {
    out[0] = static_cast<uint8_t>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 2;
  }
  // This must come before the three-byte branch, which would otherwise encode a surrogate.
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  if (code < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
  }
  if (code > 0x10FFFF) return 0;
  out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
  return 4;
}

int32_t xml_char_reference(uint32_t code, char* out) {
  if (!xml_char(code)) return 0;
  static constexpr char kHex[] = "0123456789abcdef";
  // Starts at the minimum of four digits and adds one while higher bits remain: 0x1F600 >> 16 is
  // 1, so it gets five. U+10FFFF needs six, ten characters in all. No terminating null is written.
  int32_t digits = 4;
  while (digits < 8 && (code >> (4 * digits)) != 0) ++digits;
  int32_t n = 0;
  out[n++] = '&';
  out[n++] = '#';
  out[n++] = 'x';
  for (int32_t d = digits - 1; d >= 0; --d) out[n++] = kHex[(code >> (4 * d)) & 0xF];
  out[n++] = ';';
  return n;
}

void svg_continue(SvgWriter* W, Piece piece) {
  if (piece.length <= 0) return;
  // Saturates at INT32_MAX; comparing with the remaining distance avoids a signed overflow in the
  // sum.
  W->column = piece.length > INT32_MAX - W->column ? INT32_MAX : W->column + piece.length;
  svg_sink(W, piece.text, piece.length);
}

void svg_xml_attribute(SvgWriter* W, Piece opening, const void* value, int32_t length) {
  svg_append(W, opening);
  svg_xml_text(W, value, length, XmlText::kAttributeValue);
  svg_continue(W, "\"");
}

bool svg_xml_reference(SvgWriter* W, uint32_t code) {
  char reference[kCharReferenceRoom];
  const int32_t n = xml_char_reference(code, reference);
  if (n == 0) return false;
  svg_continue(W, Piece{reference, n});
  return true;
}

void svg_xml_text(SvgWriter* W, const void* text, int32_t length, XmlText kind) {
  if (length <= 0) return;
  const auto* bytes = static_cast<const uint8_t*>(text);
  int32_t run = 0;  // start of the characters that pass unchanged, up to `at`
  int32_t at = 0;
  // Captures by reference, so it sends the run as `run` and `at` stand at the call. It does not
  // move `run`; the loop does that after each replacement.
  auto flush = [&]() {
    if (at > run) svg_sink_prepared(W, bytes + run, at - run);
  };
  while (at < length) {
    const uint8_t b = bytes[at];
    if (b >= 0x20 && b < 0x80 && b != '&' && b != '<' && b != '>' && b != '"' && b != '\'') {
      ++at;  // the common case: a plain ASCII character
      continue;
    }
    const Utf8Char c = utf8_next(bytes + at, length - at);
    const Piece* replacement = entity_of(c.code);
    if (replacement == nullptr && kind == XmlText::kAttributeValue) replacement = attribute_space_of(c.code);
    // U+FFFE and U+FFFF decode as valid three-byte sequences, so c.valid alone would let them
    // through.
    const bool broken = !c.valid || c.code == 0xFFFE || c.code == 0xFFFF;
    const bool dropped = c.valid && c.code < 0x20 && !xml_char(c.code);
    if (replacement == nullptr && !broken && !dropped) {
      at += c.length;
      continue;
    }
    // Flush before `at` moves past the character, or its raw bytes would join the run. With "a&b",
    // "a" is sent, then the entity, then `run` becomes 2 and the last flush sends "b". A dropped
    // control character takes neither branch below and just splits the run.
    flush();
    if (replacement != nullptr) {
      svg_continue(W, *replacement);
    } else if (broken) {
      svg_sink_prepared(W, kReplacementBytes, sizeof kReplacementBytes);
    }
    at += c.length;
    run = at;
  }
  // Sends the tail after the last replacement; text that needed none goes out whole here.
  flush();
}

}  // namespace zolpdsvg
