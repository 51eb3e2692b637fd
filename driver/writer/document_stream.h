// The deflate stream of a compressed document (compression method 4).
//
// The writers collect the document's text in the writer's document buffer.
// Whenever the buffer is full, and once more at the end of the document,
// its text goes to the deflate stream (GZIP or ZLIB wrapper, the settings'
// level) and the buffer starts again empty. The compressed bytes go to the
// output as they come, as binary records of at most 255 bytes cut exactly
// as `buffcode` cuts one whole stream (writer/text_sink.h): a record ends
// after the last blank among its bytes 2 to 255, else after 255 bytes, and
// the last record holds what is left. Only a rest of 255 bytes or less
// waits for more output. The compressed document is therefore the same,
// record for record, as one deflated in one piece from the whole text, and
// the document's size does not bound what memory must hold. (A document
// deflated whole at its end grew in memory without bound: 263 MiB for a
// drawing of a million primitives, ending the task when the pool refused
// the growth; and the growth cost a third of the compressed time.)
//
// The stream starts when text first goes to it (a document smaller than the
// buffer starts it at its end). Failures: the first failure of the stream
// (its start, refused memory, the compressor's own error) is kept in the
// writer's `zstatus`; text that reaches the stream after it is dropped, and
// the end of the document answers it (nothing is then delivered). A write
// failure stays with the output control block as every write failure does.
#pragma once

#include <cstdint>

#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Passes the document buffer's text to the deflate stream (starting the
// stream when it has not started) and empties the buffer; full records go
// to the output.
void deflate_document_text(SvgWriter* W);

// Ends the compressed document: the buffer's text and the end of the
// stream are deflated and every record written. 0, or the stream's first
// failure (a failure to start the stream, refused memory, the compressor's
// own answer).
int32_t deflate_document_end(SvgWriter* W);

// Releases the deflate stream and its output area (safe when there are
// none, and when called again).
void release_document_stream(SvgWriter* W, zolhost::PoolObject* pool);

}  // namespace zolpdsvg
