// The text sink's inner steps, shared by the files of the writer base.
#pragma once

#include <cstdint>

#include "writer/text_sink.h"

namespace zolpdsvg {

// True when the writer has no output to write to (a block opened for
// queries only): the writer's `error` then becomes kNoDocument, if it held
// no failure, and the caller writes nothing.
inline bool without_output(SvgWriter* W) {
  if (W->iocb != nullptr) return false;
  if (W->outcome.stored == 0) W->outcome.stored = kNoDocument;
  return true;
}
// Makes `room` bytes free in the document buffer: the text held goes to the
// writer's deflate stream when it does not fit beside them, and the buffer
// grows (the growth rule) only when they do not fit in the whole of it.
// False when the task was ended because the pool could not supply the
// growth (or the buffer would pass its 32-bit length).
bool document_room(DocumentBuffer* document, zolhost::TaskEnvironment* env, int64_t room);
// Writes the binary records `buffcode` cuts from `length` bytes of a
// compressed stream: each record while the rest is longer than 255 bytes,
// and the rest too when `last`. Returns the bytes written as records.
int32_t write_code_records(OutputControlBlock* iocb, const uint8_t* bytes, int32_t length, bool last);
// Copies bytes into the writer's document buffer unconverted.
void document_copy(SvgWriter* W, const void* bytes, int32_t length);
// The converter of a piece sent straight to the output.
zolhost::Converter* piece_converter(const OutputControlBlock* iocb);
// The column rule before a piece of `length` bytes.
void column_rule(SvgWriter* W, int32_t length);
// The column advanced by `length` bytes with no rule before them, held to
// the 32-bit range.
inline void column_advance(SvgWriter* W, int64_t length) { W->column = saturate32(W->column + length); }
// Passes number text through the device record's number converter (when
// it has one), in place, with the text's length as the room; returns the
// converted length.
int32_t convert_number(SvgWriter* W, char* text, int32_t length);

}  // namespace zolpdsvg
