// The text sink: the one way every SVG writer adds text to the document.
//
// A writer hands the document its text as pieces. Before each piece the
// sink applies the column rule to the writer's output column: at 253 or
// less the piece's length is added; at 254 or more CR LF is written first
// and the column becomes the piece's length. CR LF is not counted, and a
// piece that carries its own CR LF ("/>\r\n") does not reset the column. A
// line break therefore only ever comes before a piece, never inside one,
// and a line can pass 253 bytes by the length of its last piece.
//
// The sink has two ends, chosen by the writer's `compression_method`:
// - 4: the text is collected in the writer's `document` buffer; whenever a
//   piece does not fit beside what it holds, that text goes to the
//   document's deflate stream (writer/document_stream.h), which writes the
//   compressed records as they come, and the buffer starts again empty.
//   Only a piece larger than the whole buffer grows it (to twice its size,
//   or by the piece when that is larger); when the pool cannot supply the
//   growth, the out-of-memory status is logged and the task ends through
//   the host's `xexit`: nothing returns.
// - anything else: every piece goes at once to the output control block
//   (`yugppack`), whose failures stay in its own sticky status.
// Neither end reports to the writer, and the writer's own `error` is never
// read: writers may go on appending after a failure. A writer without an
// output at all (a block opened for queries only) writes nothing: every
// piece and number is dropped and the writer's `error` becomes kNoDocument
// (when it held no failure), so the entry that wrote answers a failure.
//
// Kinds of text and how they are converted into the output encoding:
// - pieces (literals and what writers compose from them): with method 4
//   through the output's literal converter when one is set; otherwise none
//   when the output encoding is the host's base encoding, the session
//   converter when it is the session encoding, else the literal converter;
// - prepared text (already in its output form: converted and escaped drawn
//   text, character references): unconverted into the document buffer, or
//   to the output through the record converter when the output encoding is
//   the session encoding, else unconverted;
// - numbers: their digits through the device record's number converter.
//
// Numbers (all without exponent):
// - integers other than coordinates (widths, counters, page numbers, font
//   sizes): `svg_append_number`, counted in the column by their own length;
// - coordinates and extents: `svg_coordinate`, which counts 11 columns
//   before it writes (and with method 4 the digits once more);
// - decimals: `svg_decimal`, at most two fraction digits, rounded as a
//   whole (1.996 reads "2"); with method 4 the point is written only when
//   fraction digits follow ("2", "0.5"), otherwise always with at least
//   one digit ("2.0", "0.5").
//
// The common path allocates nothing and formats no number with printf: a
// piece that needs no conversion and fits in the record being filled (or
// the document buffer) is copied there at once.
// Every routine takes the writer view of the driver control block; the
// writer's `iocb` is set before the first piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "binding/text_helpers.h"
#include "output/output.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Named only where a piece is made from an array that is no string
// literal: it has no body, so such a piece does not compile.
void a_piece_needs_a_string_literal();

// A piece of text given by address and length. A string literal converts to
// a piece at compile time (its length without the NUL); anything else is
// given with its length, `Piece{text, length}`.
struct Piece {
  const char* text;
  int32_t length;

  Piece() = default;
  template <size_t N>
  consteval Piece(const char (&literal)[N]) : text(literal), length(static_cast<int32_t>(N - 1)) {
    if (literal[N - 1] != '\0') a_piece_needs_a_string_literal();
  }
  constexpr Piece(const char* t, int32_t n) : text(t), length(n) {}
};

// CR LF, the document's line end.
inline constexpr Piece kLineEnd{"\r\n"};

// ------------------------------------------------------------------ pieces

// The append step: column rule with `length`, then the piece through the
// sink, converted as a piece. A length of 0 or less writes nothing but
// still takes the column rule.
void svg_append(SvgWriter* W, const char* text, int32_t length);
inline void svg_append(SvgWriter* W, Piece piece) { svg_append(W, piece.text, piece.length); }
// Several pieces in order, each with its own column rule:
// svg_append(W, {"<rect ", "x=\""}). When the rule can break no line
// before any of them, they go to the sink together.
void svg_append_pieces(SvgWriter* W, const Piece* pieces, size_t count);
inline void svg_append(SvgWriter* W, std::initializer_list<Piece> pieces) {
  svg_append_pieces(W, pieces.begin(), pieces.size());
}

// Begins a line of its own kind (an element, a declaration list): the column
// becomes the piece's length and the piece goes through the sink without
// the column rule, so no line break comes before it.
void svg_begin(SvgWriter* W, Piece piece);

// Starts the document's next line anew: the column becomes 0, so that the
// rule breaks no line before the next piece. Writers call it where what
// they wrote last ended a line, or where a block starts its lines afresh.
inline void svg_reset_column(SvgWriter* W) { W->column = 0; }

// Several pieces as one unit of the column: the column rule with their
// total length, then each piece through the sink, so that no line break
// falls between them.
void svg_append_unit(SvgWriter* W, std::initializer_list<Piece> pieces);

// One part of a numbered unit: a piece, or an integer written as
// `svg_append_number` writes it.
struct UnitPart {
  Piece piece;
  int32_t value;
  bool number;

  constexpr UnitPart() : piece(nullptr, 0), value(0), number(false) {}
  template <size_t N>
  consteval UnitPart(const char (&literal)[N]) : piece(literal), value(0), number(false) {}
  constexpr UnitPart(Piece p) : piece(p), value(0), number(false) {}
  constexpr UnitPart(int32_t v) : piece(nullptr, 0), value(v), number(true) {}
};

// Pieces and integers as one unit of the column: the column rule with their
// total length (an integer counted by its digits after the number
// converter, as `svg_append_number` counts it), then each in order, so that no
// line break falls between them. For a line whose numbers stand inside a
// quoted value, where a line break would change the value.
void svg_append_numbered(SvgWriter* W, const UnitPart* parts, int32_t count);
inline void svg_append_numbered(SvgWriter* W, std::initializer_list<UnitPart> parts) {
  svg_append_numbered(W, parts.begin(), static_cast<int32_t>(parts.size()));
}

// One part of a run: a piece (appended as `svg_append` appends it), a
// beginning (as `svg_begin`: the column becomes its length, no rule), a
// coordinate (as `svg_coordinate`) or an integer (as `svg_append_number`). A
// piece or a beginning may join several literals that always follow each
// other (`run_joined`): their text as one literal and the lengths of the
// pieces it holds; they are appended one by one all the same, each with its
// column rule (a joined beginning: the first as a beginning).
struct RunPart {
  enum Kind : uint8_t { kPiece, kBegin, kCoordinate, kInteger };
  Piece piece;             // the text (all the joined pieces')
  int32_t value;           // a number's value; a joined piece's length less its last piece's
  Kind kind;
  uint8_t joined;          // the pieces joined: 1 for a single piece
  const uint8_t* lengths;  // their lengths when more than one

  // Left unset, so that an array of parts costs nothing until filled.
  RunPart() = default;
  template <size_t N>
  consteval RunPart(const char (&literal)[N]) : RunPart(Piece(literal)) {}
  constexpr RunPart(Piece p, Kind k = kPiece) : piece(p), value(0), kind(k), joined(1), lengths(nullptr) {}
  constexpr RunPart(Kind k, int32_t v) : piece(nullptr, 0), value(v), kind(k), joined(1), lengths(nullptr) {}
};
inline constexpr RunPart run_begin(Piece p) { return RunPart(p, RunPart::kBegin); }
inline constexpr RunPart run_coordinate(int32_t v) { return RunPart(RunPart::kCoordinate, v); }
inline constexpr RunPart run_integer(int32_t v) { return RunPart(RunPart::kInteger, v); }
// Literals that always follow each other, as one part: `text` is their
// concatenation and `lengths` (a constant of static storage) their lengths,
// which must add up to the text's length.
template <size_t N, size_t K>
consteval RunPart run_joined(const char (&text)[N], const uint8_t (&lengths)[K],
                             RunPart::Kind kind = RunPart::kPiece) {
  int32_t total = 0;
  for (size_t i = 0; i < K; ++i) total += lengths[i];
  if (K < 2 || K > 255 || total != static_cast<int32_t>(N - 1)) a_piece_needs_a_string_literal();
  RunPart part(Piece(text), kind);
  part.value = total - lengths[K - 1];
  part.joined = static_cast<uint8_t>(K);
  part.lengths = lengths;
  return part;
}

// The column rule's limit (a piece goes on the line while the column is at
// most this; past it a line break comes first), and the columns a
// coordinate counts, whatever its digits.
constexpr int32_t kLastColumn = 253;
constexpr int32_t kCoordinateColumns = 11;

void svg_append_number(SvgWriter* W, int32_t value);  // below
void svg_coordinate(SvgWriter* W, int32_t value);     // below

// A joined part as its literals' own calls write it: `svg_begin` for the
// first of a beginning part, `svg_append` for the others.
void svg_append_joined(SvgWriter* W, const RunPart& part);

// Copies a piece of text; one of up to 32 bytes as two fixed-size copies
// that may overlap (the common piece is a few bytes long).
[[gnu::always_inline]] inline void copy_piece(uint8_t* to, const char* text, int32_t length) {
  const auto n = static_cast<size_t>(length);
  if (n >= 16) {
    if (n > 32) {
      std::memcpy(to, text, n);
      return;
    }
    std::memcpy(to, text, 16);
    std::memcpy(to + n - 16, text + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, text, 8);
    std::memcpy(to + n - 8, text + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, text, 4);
    std::memcpy(to + n - 4, text + n - 4, 4);
  } else if (n > 0) {
    to[0] = static_cast<uint8_t>(text[0]);
    to[n / 2] = static_cast<uint8_t>(text[n / 2]);
    to[n - 1] = static_cast<uint8_t>(text[n - 1]);
  }
}

// A run written part by part: each part exactly as its own call would
// write it (`svg_append`, `svg_begin`, `svg_coordinate`, `svg_append_number`,
// `svg_append_joined`). While the text goes unconverted to where it
// is collected (the record being filled, or the document buffer of a
// compressed document), a part before which the column rule breaks no line
// and for which there is room (a number: the room its writer asks for, so
// no record is written and the buffer is not handed on) is copied there at
// once; any other part goes through its own call, and the parts after it
// are copied at once again where they may be. The bytes, records and column
// are those of the calls one by one; only the calls are fewer. The text
// taken so far is handed over when a part takes its own call and at `end`,
// which every cursor must reach; nothing else may write to the document
// while one is open.
class RunCursor {
 public:
  explicit RunCursor(SvgWriter* W) : W_(W) { start(); }
  RunCursor(const RunCursor&) = delete;
  RunCursor& operator=(const RunCursor&) = delete;

  [[gnu::always_inline]] void part(const RunPart& p) {
    if (to_ != nullptr) {
      if (p.kind == RunPart::kPiece || p.kind == RunPart::kBegin) {
        // The rule before the last of a joined part's pieces is the one
        // that may break.
        const int32_t n = p.piece.length;
        const bool begin = p.kind == RunPart::kBegin;
        if (n >= 0 && limit_ - to_ >= n && (begin ? 0 : column_) + p.value <= kLastColumn) {
          copy_piece(to_, p.piece.text, n);
          to_ += n;
          column_ = begin ? n : column_ + n;
          return;
        }
      } else if (column_ <= kLastColumn && limit_ - to_ >= number_room_) {
        const bool coordinate = p.kind == RunPart::kCoordinate;
        // In the document buffer "0" and "-" of a coordinate are pieces of
        // their own, after the coordinate's 11 columns.
        if (!(memory_ && coordinate && p.value <= 0) || column_ + kCoordinateColumns <= kLastColumn) {
          const int32_t n = wzcichr(p.value, reinterpret_cast<char*>(to_));
          to_ += n;
          column_ += !coordinate ? n : memory_ ? kCoordinateColumns + n : kCoordinateColumns;
          return;
        }
      }
    }
    [[unlikely]] one_call(p);
  }

  // Hands over the text taken at once; the cursor is done with. (No
  // destructor does it, so that no unwinding path holds the cursor in
  // memory.)
  [[gnu::always_inline]] void end() {
    if (to_ != nullptr) commit();
    to_ = nullptr;
  }

 private:
  // The room a number asks for in the document buffer (a coordinate's).
  static constexpr int64_t kBufferNumberRoom = 15;
  // No room is this large: numbers take their own calls.
  static constexpr int64_t kNoRoom = INT64_MAX;

  [[gnu::always_inline]] void start() {
    to_ = nullptr;
    const OutputControlBlock* iocb = W_->iocb;
    if (iocb == nullptr) return;
    const bool plain_digits = iocb->device_record->number_converter == nullptr;
    if (W_->settings.compression_method == kCompressInMemory) {
      DocumentBuffer& d = W_->document;
      if (iocb->literal_converter != nullptr || d.data == nullptr) return;
      memory_ = true;
      to_ = d.data + d.length;
      limit_ = d.data + d.capacity;
      number_room_ = plain_digits ? kBufferNumberRoom : kNoRoom;
    } else {
      if (iocb->error != 0 || iocb->output_encoding != gcb_anchor()->encodings->base_encoding) return;
      memory_ = false;
      to_ = iocb->buffer + iocb->fill_pos;
      limit_ = iocb->buffer + (iocb->capacity - iocb->printer_end.length);
      if (plain_digits && iocb->number_converter == nullptr) {
        const int64_t asked = wztxc2b(kIntegerCharacters, iocb->output_encoding);
        number_room_ = asked > kIntegerCharacters ? asked : kIntegerCharacters;
      } else {
        number_room_ = kNoRoom;
      }
    }
    column_ = W_->column;
  }

  [[gnu::always_inline]] void commit() {
    if (memory_) {
      W_->document.length = static_cast<int32_t>(to_ - W_->document.data);
    } else {
      W_->iocb->fill_pos = to_ - W_->iocb->buffer;
    }
    W_->column = saturate32(column_);
  }

  // The part through its own call; the cursor's own state stays out of
  // that call, so that it may live in registers.
  [[gnu::always_inline]] void one_call(const RunPart& p) {
    if (to_ != nullptr) commit();
    // The part's own values, not the part: a part made on the spot then
    // stays out of memory on the common path.
    if (p.kind == RunPart::kCoordinate) {
      svg_coordinate(W_, p.value);
    } else if (p.kind == RunPart::kInteger) {
      svg_append_number(W_, p.value);
    } else if (p.joined > 1) {
      svg_append_joined(W_, p);
    } else if (p.kind == RunPart::kBegin) {
      svg_begin(W_, p.piece);
    } else {
      svg_append(W_, p.piece.text, p.piece.length);
    }
    start();
  }

  SvgWriter* W_;
  uint8_t* to_ = nullptr;  // where the next part goes; null while parts take their own calls
  uint8_t* limit_ = nullptr;
  int64_t number_room_ = kNoRoom;
  int64_t column_ = 0;
  bool memory_ = false;
};

// Parts in order, through a run cursor.
void svg_append_run(SvgWriter* W, const RunPart* parts, int32_t count);
template <typename... Parts>
  requires(std::is_same_v<Parts, RunPart> && ...)
inline void svg_append_run(SvgWriter* W, const Parts&... parts) {
  RunCursor run(W);
  (run.part(parts), ...);
  run.end();
}

// The sink alone: the piece converted and written, the column untouched.
// For callers that account for the column themselves.
void svg_sink(SvgWriter* W, const char* text, int32_t length);

// Prepared text: the column rule with `length`, then the text unconverted
// (see above).
void svg_append_prepared(SvgWriter* W, const void* text, int32_t length);
// The prepared text's sink alone, the column untouched: for text that does
// not count in the column (such as the document title's characters).
void svg_sink_prepared(SvgWriter* W, const void* text, int32_t length);

// ---------------------------------------------------------- text elements

// The opening of every text element of the document, whoever writes it: a
// line of its own, `indent` (blanks that lay the line out, none by
// default), "<text", then the attributes every text element carries (none
// yet; one added here is written " name=\"value\""). The caller goes on
// with its own attributes, each after a blank, and ends the start tag.
inline void svg_text_open(SvgWriter* W, Piece indent = "") {
  svg_begin(W, indent);
  svg_append(W, "<text");
}

// ----------------------------------------------------------------- numbers

// An integer other than a coordinate: its digits (after the number
// converter) are counted with the column rule, then written: with method 4
// unconverted into the document buffer, otherwise through `yugppki`.
void svg_append_number(SvgWriter* W, int32_t value);
// A coordinate or extent: the column rule with 11, then with method 4
// `yupxsvg` (its status, never nonzero, would go to `error`), otherwise
// `yugppki`.
void svg_coordinate(SvgWriter* W, int32_t value);
// A decimal number with two fraction digits at most: `yugp_svg_d2s` with
// method 4, otherwise the output's `yugppdb` (no column counted then).
void svg_decimal(SvgWriter* W, double value);

// Writes an integer coordinate into the document buffer (method 4 only):
// "0", or "-" and the magnitude's digits. "-" and "0" are pieces (column
// rule with 1); other digits pass the number converter and add their count
// to the column without the rule. Makes 15 bytes free in the buffer before
// a nonzero value. Returns 0.
int32_t yupxsvg(SvgWriter* W, int32_t value);
// Writes a decimal number into the document buffer (method 4 only), rounded
// to `decimals` fraction digits (held to 0..9) as a whole: "-" for a
// negative value, "0" below 1, else the integer digits; then "." and the
// fraction digits, trailing zeros dropped, only when any are left. Digits
// come from the host's formatters after the rounding; values beyond
// +-999999999999999 are written as that bound, a value that is not a
// number as 0. Returns 0.
int32_t yugp_svg_d2s(SvgWriter* W, double value, int32_t decimals);

// ------------------------------------------------------- the document buffer

// Appends bytes to a document buffer unchanged (no column, no conversion),
// making room as the sink does (the text held goes to the deflate stream;
// a growth from the environment's pool ends the task when refused).
// Returns 0.
int32_t yugp_svg_put(DocumentBuffer* document, zolhost::TaskEnvironment* env, const void* text, int32_t length);

// Writes compressed data to the output as binary records of at most 255
// bytes: a rest of 255 bytes or less is one record; a longer rest is cut
// after the last blank among its bytes 254 down to 1, else after 255 bytes.
// The bytes pass no converter and carry no printer Buffer Start or End.
// After each record, a text record still pending is written (or, when the
// output holds a failure, dropped). Length 0 writes only that pending
// record. Returns `iocb`.
OutputControlBlock* buffcode(OutputControlBlock* iocb, const void* data, int32_t length);

// ------------------------------------------------- the compressor's memory

// The deflate stream's allocator pair; `opaque` is the document's writer
// view. svg_zalloc gives items x size zero-filled bytes from the
// environment's pool, or null; svg_zfree returns a block there.
void* svg_zalloc(void* opaque, unsigned items, unsigned size);
void svg_zfree(void* opaque, void* address);

}  // namespace zolpdsvg
