// The text sink: the append step, the document buffer, prepared text and
// the records of a compressed document.
#include "writer/text_sink.h"

#include <climits>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "output/output.h"
#include "writer/document_stream.h"
#include "writer/sink_internal.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The longest record of a compressed document, and its break set: a count
// byte, then the bytes after which a record may end.
constexpr int32_t kCodeRecord = 255;
constexpr uint8_t kBreakSet[] = {1, ' '};
static_assert(kBreakSet[0] == 1, "the cut looks for the one byte of the break set");

// Ends the task: the buffer cannot hold what must be appended.
void out_of_memory() {
  yprrlog(nullptr, kOutOfMemory);
  xexit(kOutOfMemory, 0);
}

// Writes the text record that is being filled, or drops it when the output
// already holds a failure.
void end_record(OutputControlBlock* iocb) {
  if (iocb->error != 0) {
    iocb->fill_pos = iocb->printer_start.length;
  } else if (iocb->fill_pos > iocb->printer_start.length) {
    yugpwrt(iocb);
  }
}

}  // namespace

bool document_room(DocumentBuffer* document, TaskEnvironment* env, int64_t room) {
  if (document->capacity >= document->length + room) return true;
  // The text so far goes to the deflate stream; the buffer grows only for a
  // piece larger than all of it.
  if (document->writer != nullptr && document->length > 0) {
    deflate_document_text(document->writer);
    if (document->capacity >= room) return true;
  }
  if (document->length + room > INT32_MAX) {
    document->exhausted = 1;
    out_of_memory();
    return false;
  }
  const int64_t capacity = room > document->capacity ? document->capacity + room : document->capacity * 2;
  PoolObject* pool = env_pool(env);
  auto* data = static_cast<uint8_t*>(vmalcp_handler(pool, capacity, kAllocBuffer));
  if (data == nullptr) {
    document->exhausted = 1;
    out_of_memory();
    return false;
  }
  if (document->data != nullptr) {
    if (document->length > 0) std::memcpy(data, document->data, static_cast<size_t>(document->length));
    vmfree_handler(pool, document->data, 0, 4);
  }
  document->data = data;
  document->capacity = capacity;
  return true;
}

void document_copy(SvgWriter* W, const void* bytes, int32_t length) {
  if (length <= 0 || !document_room(&W->document, W->env, length)) return;
  std::memcpy(W->document.data + W->document.length, bytes, static_cast<size_t>(length));
  W->document.length += length;
}

Converter* piece_converter(const OutputControlBlock* iocb) {
  const EncodingRecord* encodings = gcb_anchor()->encodings;
  if (iocb->output_encoding == encodings->base_encoding) return nullptr;
  if (iocb->output_encoding == encodings->session_encoding) return iocb->session_converter;
  return iocb->literal_converter;
}

void column_rule(SvgWriter* W, int32_t length) {
  if (W->column <= kLastColumn) {
    column_advance(W, length);
    return;
  }
  svg_sink(W, kLineEnd.text, kLineEnd.length);
  W->column = length;
}

namespace {

// Where `length` bytes of a piece go when they need no conversion and fit:
// the fill position of the record being filled (direct output) or the end
// of the document buffer (compressed). Null when the piece takes the full
// path. The caller adds `length` with `piece_written`.
uint8_t* plain_room(SvgWriter* W, int64_t length) {
  OutputControlBlock* iocb = W->iocb;
  if (iocb == nullptr) return nullptr;  // no output: the full path drops the piece
  if (W->settings.compression_method != kCompressInMemory) {
    if (iocb->error != 0 || piece_converter(iocb) != nullptr) return nullptr;
    if (length > iocb->capacity - iocb->fill_pos - iocb->printer_end.length) return nullptr;
    return iocb->buffer + iocb->fill_pos;
  }
  if (iocb->literal_converter != nullptr || length > W->document.capacity - W->document.length) return nullptr;
  return W->document.data + W->document.length;
}

void piece_written(SvgWriter* W, int32_t length) {
  if (W->settings.compression_method != kCompressInMemory) {
    W->iocb->fill_pos += length;
  } else {
    W->document.length += length;
  }
}

}  // namespace

void svg_sink(SvgWriter* W, const char* text, int32_t length) {
  if (length <= 0 || without_output(W)) return;
  if (uint8_t* to = plain_room(W, length)) {
    copy_piece(to, text, length);
    piece_written(W, length);
    return;
  }
  OutputControlBlock* iocb = W->iocb;
  if (W->settings.compression_method != kCompressInMemory) {
    yugppack(iocb, text, length, piece_converter(iocb));
    return;
  }
  Converter* converter = iocb->literal_converter;
  if (converter == nullptr) {
    document_copy(W, text, length);
    return;
  }
  const int32_t room = wztxc2b(length, iocb->output_encoding);
  if (room <= 0 || !document_room(&W->document, W->env, room)) return;
  int64_t produced = room;
  converter->routine(converter, reinterpret_cast<const uint8_t*>(text), length,
                     W->document.data + W->document.length, &produced);
  if (produced < 0) produced = 0;
  if (produced > room) produced = room;
  W->document.length += static_cast<int32_t>(produced);
}

void svg_append(SvgWriter* W, const char* text, int32_t length) {
  column_rule(W, length);
  svg_sink(W, text, length);
}

void svg_append_pieces(SvgWriter* W, const Piece* pieces, size_t count) {
  // Together when the column is on the line before the first piece and
  // stays there before every later one: no line break then, and the column
  // grows by the whole.
  int64_t column = W->column;
  int64_t total = 0;
  bool together = column <= kLastColumn;
  for (size_t i = 0; i < count && together; ++i) {
    if (pieces[i].length < 0) together = false;
    if (i + 1 < count && column + pieces[i].length > kLastColumn) together = false;
    column += pieces[i].length;
    total += pieces[i].length;
  }
  if (together) {
    if (uint8_t* to = plain_room(W, total)) {
      for (size_t i = 0; i < count; ++i) {
        copy_piece(to, pieces[i].text, pieces[i].length);
        to += pieces[i].length;
      }
      piece_written(W, static_cast<int32_t>(total));
      W->column = saturate32(column);
      return;
    }
  }
  for (size_t i = 0; i < count; ++i) svg_append(W, pieces[i].text, pieces[i].length);
}

void svg_append_joined(SvgWriter* W, const RunPart& part) {
  const char* text = part.piece.text;
  for (int32_t j = 0; j < part.joined; ++j) {
    const Piece piece{text, part.lengths[j]};
    if (j == 0 && part.kind == RunPart::kBegin) {
      svg_begin(W, piece);
    } else {
      svg_append(W, piece);
    }
    text += piece.length;
  }
}

void svg_append_run(SvgWriter* W, const RunPart* parts, int32_t count) {
  RunCursor run(W);
  for (int32_t i = 0; i < count; ++i) run.part(parts[i]);
  run.end();
}

void svg_begin(SvgWriter* W, Piece piece) {
  W->column = piece.length;
  svg_sink(W, piece.text, piece.length);
}

void svg_append_unit(SvgWriter* W, std::initializer_list<Piece> pieces) {
  int32_t total = 0;
  for (const Piece& p : pieces) total = saturate32(static_cast<int64_t>(total) + p.length);
  column_rule(W, total);
  for (const Piece& p : pieces) svg_sink(W, p.text, p.length);
}

void svg_append_prepared(SvgWriter* W, const void* text, int32_t length) {
  column_rule(W, length);
  svg_sink_prepared(W, text, length);
}

void svg_sink_prepared(SvgWriter* W, const void* text, int32_t length) {
  if (length <= 0 || without_output(W)) return;
  if (W->settings.compression_method == kCompressInMemory) {
    document_copy(W, text, length);
    return;
  }
  OutputControlBlock* iocb = W->iocb;
  const bool session = iocb->output_encoding == gcb_anchor()->encodings->session_encoding;
  yugppack(iocb, text, length, session ? iocb->record_converter : nullptr);
}

int32_t yugp_svg_put(DocumentBuffer* document, TaskEnvironment* env, const void* text, int32_t length) {
  if (length <= 0 || !document_room(document, env, length)) return 0;
  std::memcpy(document->data + document->length, text, static_cast<size_t>(length));
  document->length += length;
  return 0;
}

int32_t write_code_records(OutputControlBlock* iocb, const uint8_t* bytes, int32_t length, bool last) {
  if (length < 0) length = 0;
  int32_t offset = 0;
  do {
    const int32_t rest = length - offset;
    if (!last && rest <= kCodeRecord) break;
    int32_t n = rest;
    if (rest > kCodeRecord) {
      // After the last byte of the break set among bytes 254 down to 1.
      n = kCodeRecord;
      const void* blank = memrchr(bytes + offset + 1, kBreakSet[1], kCodeRecord - 1);
      if (blank != nullptr) n = static_cast<int32_t>(static_cast<const uint8_t*>(blank) - (bytes + offset)) + 1;
    }
    yugpbin(iocb, bytes + offset, n);
    end_record(iocb);
    offset += n;
  } while (offset < length);
  return offset;
}

OutputControlBlock* buffcode(OutputControlBlock* iocb, const void* data, int32_t length) {
  write_code_records(iocb, static_cast<const uint8_t*>(data), length, true);
  return iocb;
}

void* svg_zalloc(void* opaque, unsigned items, unsigned size) {
  auto* W = static_cast<SvgWriter*>(opaque);
  const uint64_t bytes = static_cast<uint64_t>(items) * size;
  if (bytes > static_cast<uint64_t>(INT64_MAX)) return nullptr;
  return vmalcp_handler(env_pool(W->env), static_cast<int64_t>(bytes), kAllocZeroed);
}

void svg_zfree(void* opaque, void* address) {
  auto* W = static_cast<SvgWriter*>(opaque);
  if (address != nullptr) vmfree_handler(env_pool(W->env), address, 0, 4);
}

}  // namespace zolpdsvg
