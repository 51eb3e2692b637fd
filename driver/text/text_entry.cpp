// The text entry: a string drawn at a position in the current font.
//
// One call runs these steps in order:
// 1. The arguments: a length of 0 answers 0 at once (whatever the document
//    holds), then a document's recorded failure is answered unchanged, then
//    a negative length answers 0. None of these writes anything.
// 2. The font: the device's current font record, else the document's
//    default font record. A symbol family (4, 10) writes every character as
//    a reference to the character its face gives the byte (U+F000 plus the
//    byte, or the character of the face's own encoding:
//    fonts/glyph_cache.h); character set 42 means the host hands 16-bit
//    codes.
// 3. The byte text, in the document's text buffer. A UTF-8 host's text
//    (not 16-bit) that holds a broken sequence is first decoded, each
//    broken sequence a U+FFFD, and every step below reads the decoded text:
//    the byte text, the glyph codes of turned characters and the
//    measurement of embedded glyphs, so that no character after a bad byte
//    is lost.
//    - host text in another encoding than UTF-8 (neither symbol nor 16-bit
//      font): converted to UTF-8 through a converter the host makes for the
//      call (`wztxtri`, from the session encoding to 20), with room for
//      8 bytes a host byte. Its routine's answer decides: 0 and 0x80002011
//      (output full) keep what was converted; 0x2025 and 0x80002006 add two
//      zero bytes (a character that could not be converted) when they fit
//      the byte area, else drop the text; any other answer leaves two zero
//      bytes. When the converter cannot be made the host's bytes are
//      written as they are (as UTF-8, broken sequences replaced);
//    - 16-bit fonts, and symbol fonts with UTF-8 host text: the host's text
//      as 16-bit units (`yugpunistr`);
//    - otherwise the host's bytes as they are.
// 4. Turned characters (a resolved character angle): the cosine and sine
//    of the angle and the glyph codes of the host's text (`yugpunistr`, in
//    an area of their own after the byte text). A failure of that
//    conversion ends the call with its status, nothing written.
// 5. An empty byte text ends the call here: nothing is finished or written.
// 6. The element an earlier call left open is finished (close-pending,
//    with its aggregate group).
// 7. Font embedding (the option on and the font embeddable): the text is
//    measured with the embedding record (the font's request at 36 points,
//    character angle 1/64 degree, "ZOL Monospace" when the font service
//    cannot serve it), which keeps the outlines of the glyphs it meets;
//    when that succeeds the font takes the embedding record's family name,
//    and its text styles name that SVG font (then the face's own family)
//    when the document will define it: the default font may be embedded.
//    The measurement works in a text buffer of its own, so the byte text
//    stays as step 3 made it.
// 8. The markup (text/text_writer.h).
// 9. The converter is released and the document counts as drawn on.
//
// The answer is the first status any step met (the converter's making and
// its answer, the 16-bit conversion, the measurement, a glyph lookup), 0
// when none failed; none of them becomes the document's recorded failure.
// A text whose buffer would need more than 2^31 - 1 bytes is refused with
// kOutOfMemory before anything is made.
#include <cmath>
#include <cstring>

#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "fonts/font_setup.h"
#include "fonts/text_geometry.h"
#include "text/text_writer.h"
#include "writer/entry_guard.h"
#include "writer/pending_element.h"
#include "writer/svg_dcb.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kHostUtf8 = 20;
constexpr double kDegreesToRadians = 0.0174532925199433;
constexpr double kSixtyFourths = 0.015625;
// The converter's attributes for a text call.
constexpr int32_t kConverterAttributes[3] = {0, 256, 0};
// Answers of the converter's routine the byte text is made from.
constexpr int32_t kConvertedPart = code(0x80002011);
constexpr int32_t kSubstituted = 0x2025;
constexpr int32_t kInvalidInput = code(0x80002006);
// The embedding record's request.
constexpr int32_t kEmbeddingSize = 360;   // decipoints
constexpr int64_t kEmbeddingCharAngle = 1;

// The call's status: the first that is not 0.
struct CallStatus {
  int32_t value = 0;
  void take(int32_t status) {
    if (value == 0) value = status;
  }
};

// Makes the document's text buffer hold `size` bytes: a smaller one is
// returned to the pool and a zero-filled one of `size` takes its place (its
// old content is not kept). False when the pool has none: the document then
// keeps no text buffer.
bool text_buffer_for(SvgWriter* W, int32_t size) {
  if (W->text_buffer != nullptr && W->text_buffer_size >= size) return true;
  PoolObject* pool = env_pool(W->env);
  if (W->text_buffer != nullptr) free_block(pool, W->text_buffer);
  W->text_buffer = static_cast<uint8_t*>(vmalcp_handler(pool, size, kAllocZeroed));
  W->text_buffer_size = W->text_buffer != nullptr ? size : 0;
  return W->text_buffer != nullptr;
}

// Converts the host's text to UTF-8 into `area` (room `room`); the byte
// text's length by the converter's answer.
int32_t convert_to_utf8(Converter* converter, const uint8_t* text, int32_t length, uint8_t* area, int32_t room,
                        CallStatus* status) {
  int64_t produced = room;
  const int32_t answer = converter->routine(converter, text, length, area, &produced);
  status->take(answer);
  if (produced < 0) produced = 0;
  if (produced > room) produced = room;
  auto n = static_cast<int32_t>(produced);
  if (answer == 0 || answer == kConvertedPart) return n;
  if (answer == kSubstituted || answer == kInvalidInput) {
    if (n + 2 >= room) return 0;
    area[n] = area[n + 1] = 0;
    return n + 2;
  }
  area[0] = area[1] = 0;
  return 2;
}

// The host's text as 16-bit units in `area` (the conversion may answer
// with units elsewhere; they are copied in, at most `room` bytes). The
// units' length in bytes.
int32_t units_into(DeviceRecord* device, const SvgFontRecord* font, int32_t family_class, const uint8_t* text,
                   int32_t length, uint8_t* area, int32_t room, int32_t* answer) {
  const uint16_t* codes = nullptr;
  int32_t count = 0;
  *answer = yugpunistr(device->env, device->font_transcoder, &device->unicode_buffer, &device->unicode_buffer_size,
                       font->text_charset, family_class, text, length, area, &codes, &count);
  if (count < 0 || codes == nullptr) count = 0;
  if (count > room) count = room;
  if (count > 0 && reinterpret_cast<const uint8_t*>(codes) != area) std::memmove(area, codes, static_cast<size_t>(count));
  return count;
}

// Asks the font service for the embedding record of `font` and measures
// the text with it, in a text buffer of the measurement's own (the
// document's buffer, holding the byte text, is set aside meanwhile). When
// the measurement succeeds the font names the embedding record's SVG font,
// which the document defines when `defined`. The measurement's status.
int32_t embedding_request(DeviceHandle* h, SvgWriter* W, SvgFontRecord* font, const uint8_t* text, int32_t length,
                          bool defined) {
  FontDescriptor request = font->request;
  request.extra_name = nullptr;
  request.attributes = 0;
  request.size = kEmbeddingSize;
  request.baseline_angle = 0;
  request.char_angle = kEmbeddingCharAngle;

  uint8_t* const byte_text = W->text_buffer;
  const int32_t byte_text_size = W->text_buffer_size;
  W->text_buffer = nullptr;
  W->text_buffer_size = 0;

  W->fonts.embedding_glyphs = 1;
  SvgFontRecord* embedding = nullptr;
  // A face that cannot be had for want of memory is not replaced by
  // another one: the text answers the failure.
  int32_t got = yugdgtf(h, &embedding, &request);
  if (got != 0 && got != kOutOfMemory) {
    request.typeface_name = kFallbackFamily;
    request.face_name = nullptr;
    request.family = 0;
    got = yugdgtf(h, &embedding, &request);
  }
  TextExtent extent{};
  const int32_t measured = got == kOutOfMemory ? got : yugdtxs(h, embedding, text, length, &extent);
  if (measured == 0 && embedding != nullptr) {
    if (embedding != font) {
      int16_t n = embedding->family_name_len;
      if (n < 0) n = 0;
      if (n > static_cast<int16_t>(sizeof font->family_name)) n = sizeof font->family_name;
      std::memcpy(font->family_name, embedding->family_name, static_cast<size_t>(n));
      font->family_name_len = n;
    }
    if (defined) font->names_svg_font = 1;
  }
  W->fonts.embedding_glyphs = 0;

  if (W->text_buffer != nullptr) free_block(env_pool(W->env), W->text_buffer);
  W->text_buffer = byte_text;
  W->text_buffer_size = byte_text_size;
  return measured;
}

// The length of a UTF-8 host's text once each broken sequence is U+FFFD
// (writer/xml_text.h, `utf8_next`); `*broken` tells whether it holds one.
int64_t sound_length(const uint8_t* text, int32_t length, bool* broken) {
  int64_t n = 0;
  *broken = false;
  for (int32_t at = 0; at < length;) {
    if (text[at] < 0x80) {
      ++n;
      ++at;
      continue;
    }
    const Utf8Char c = utf8_next(text + at, length - at);
    if (!c.valid) *broken = true;
    n += c.valid ? c.length : 3;
    at += c.length;
  }
  return n;
}

// The text entry on an open document that holds no failure.
int32_t draw_text(DeviceHandle* h, SvgDCB* dcb, int32_t x, int32_t y, const uint8_t* text, int32_t length) {
  SvgWriter* W = &dcb->writer;
  if (length < 0 || text == nullptr) return 0;
  DeviceRecord* device = h->device_record;
  SvgFontRecord* font = device->status.font != nullptr ? device->status.font : dcb->default_font;
  if (font == nullptr) return kNoDocument;

  const bool symbol = symbol_family(font->family_class);
  const bool wide = font->text_charset == kCharsetWide;
  const int32_t host_encoding = gcb_anchor()->encodings->session_encoding;
  CallStatus status;

  Converter* converter = nullptr;
  if (host_encoding != kHostUtf8 && !symbol && !wide) {
    const int32_t made = wztxtri(device->env, &converter, host_encoding, kHostUtf8, kConverterAttributes, 0);
    status.take(made);
    if (made != 0) converter = nullptr;
  }
  auto release = [&]() {
    if (converter != nullptr) wztxtrt(converter);
    converter = nullptr;
  };

  // A text that would not fit the buffer as given is refused before it is
  // read.
  if (static_cast<int64_t>(length) * (converter != nullptr ? 8 : 2) +
          (font->actual.char_angle != 0 ? 2 * static_cast<int64_t>(length) : 0) >
      INT32_MAX) {
    release();
    return kOutOfMemory;
  }
  // A UTF-8 host's text is decoded once, each broken sequence a U+FFFD:
  // the byte text, the 16-bit units, the glyph codes of turned characters
  // and the measurement of embedded glyphs all read the decoded text, so
  // that none of them stops at a bad byte.
  bool decode = false;
  const int64_t sound = host_encoding == kHostUtf8 && !wide ? sound_length(text, length, &decode) : length;
  const int64_t characters = decode ? sound : length;

  // The text buffer: the byte text, then (turned characters) the glyph
  // codes, then the decoded text.
  const int64_t char_angle = font->actual.char_angle;
  const int64_t byte_room = characters * (converter != nullptr ? 8 : 2);
  const int64_t metric_room = char_angle != 0 ? 2 * characters : 0;
  const int64_t decoded_room = decode ? sound : 0;
  if (byte_room + metric_room + decoded_room > INT32_MAX) {
    release();
    return kOutOfMemory;
  }
  if (!text_buffer_for(W, static_cast<int32_t>(byte_room + metric_room + decoded_room))) {
    release();
    return kOutOfMemory;
  }
  uint8_t* const bytes = W->text_buffer;
  if (decode) {
    uint8_t* const decoded = bytes + byte_room + metric_room;
    utf8_sound(text, length, decoded, static_cast<int32_t>(sound));
    text = decoded;
    length = static_cast<int32_t>(sound);
  }

  TextRun run{};
  run.font = font;
  run.x = x;
  run.y = y;
  run.bytes = bytes;
  if (converter != nullptr) {
    run.length = convert_to_utf8(converter, text, length, bytes, static_cast<int32_t>(byte_room), &status);
    run.mode = TextMode::kUtf8;
  } else if (wide || (symbol && host_encoding == kHostUtf8)) {
    int32_t answer = 0;
    // Whole units: the text writer takes a symbol family's low bytes, and
    // U+FFFD for a broken sequence as itself.
    run.length = units_into(device, font, wide ? font->family_class : 0, text, length, bytes,
                            static_cast<int32_t>(byte_room), &answer);
    status.take(answer);
    run.mode = symbol ? TextMode::kSymbolUnits : TextMode::kUnits;
  } else {
    std::memcpy(bytes, text, static_cast<size_t>(length));
    run.length = length;
    run.mode = symbol ? TextMode::kSymbolBytes : TextMode::kUtf8;
  }

  if (char_angle != 0) {
    run.angle = static_cast<double>(char_angle) * kSixtyFourths;
    const double r = -run.angle * kDegreesToRadians;
    run.cosine = std::cos(r);
    run.sine = std::sin(r);
    run.advance_after = run.cosine < 0 && run.angle != 180.0;
    uint8_t* const metric_area = bytes + byte_room;
    int32_t answer = 0;
    const int32_t count = units_into(device, font, font->family_class, text, length, metric_area,
                                     static_cast<int32_t>(metric_room), &answer);
    if (answer != 0) {
      release();
      return answer;
    }
    run.metric_codes = reinterpret_cast<const uint16_t*>(metric_area);
    run.metric_count = count / 2;
  }

  if (run.length > 0) {
    close_pending(W, PendingForm::kUngated);
    resume_page(W);
    if (font->embeddable != 0 && W->fonts.embedding != 0)
      status.take(embedding_request(h, W, font, text, length,
                                    dcb->default_font != nullptr && dcb->default_font->embeddable != 0));
    status.take(svg_text(W, run));
  }
  release();
  W->nothing_drawn = 0;
  return status.value;
}

}  // namespace

int32_t yugtext(DeviceHandle* h, int32_t x, int32_t y, const uint8_t* text, int32_t length) {
  if (length == 0) return 0;
  return enter_output(h, [&](SvgDCB* dcb) { return draw_text(h, dcb, x, y, text, length); });
}

}  // namespace zolpdsvg
