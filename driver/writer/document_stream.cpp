// The deflate stream of a compressed document.
#include "writer/document_stream.h"

#include <zlib.h>

#include <cstring>

#include "binding/pool_memory.h"
#include "output/output.h"
#include "writer/sink_internal.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The deflate stream's output area: what one call may produce, and the
// rest of at most 255 bytes that waits for the next.
constexpr uInt kOutputArea = 65536;

// The host status of a compressor's answer that is not success: the
// compressor's own codes never reach the host.
int32_t compressor_status(int zlib_status) {
  return zlib_status == Z_MEM_ERROR ? kOutOfMemory : kCompressorFailed;
}

// Starts the stream: the stream record, the compressor's state, the output
// area. 0, or the failure (what was made stays for the release).
int32_t start_stream(SvgWriter* W) {
  PoolObject* pool = env_pool(W->env);
  auto* stream = alloc_record<z_stream>(pool);
  if (stream == nullptr) return kOutOfMemory;
  stream->zalloc = &svg_zalloc;
  stream->zfree = &svg_zfree;
  stream->opaque = W;
  const int status = W->settings.compression_header == 0
                         ? deflateInit2(stream, W->settings.compression_level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY)
                         : deflateInit(stream, W->settings.compression_level);
  if (status != Z_OK) {
    // A stream that never started holds nothing of the compressor's.
    free_block(pool, stream);
    return compressor_status(status);
  }
  W->zstream = stream;
  W->zheld = 0;
  W->zoutput = static_cast<uint8_t*>(vmalcp_handler(pool, kOutputArea, kAllocBuffer));
  return W->zoutput != nullptr ? 0 : kOutOfMemory;
}

// Deflates the document buffer's text (`flush` Z_NO_FLUSH, or Z_FINISH to
// end the stream) and writes every record that is whole. 0, or the
// failure (kOutOfMemory, or kCompressorFailed for any other failure of the
// compressor).
int32_t run_stream(SvgWriter* W, int flush) {
  z_stream* stream = W->zstream;
  stream->next_in = W->document.data;
  stream->avail_in = static_cast<uInt>(W->document.length > 0 ? W->document.length : 0);
  for (;;) {
    stream->next_out = W->zoutput + W->zheld;
    stream->avail_out = kOutputArea - static_cast<uInt>(W->zheld);
    const int result = deflate(stream, flush);
    if (result == Z_STREAM_ERROR) return compressor_status(result);
    const bool end = result == Z_STREAM_END;
    const auto produced = static_cast<int32_t>(kOutputArea - stream->avail_out);
    const int32_t written = write_code_records(W->iocb, W->zoutput, produced, end);
    W->zheld = produced - written;
    if (W->zheld > 0 && written > 0) std::memmove(W->zoutput, W->zoutput + written, static_cast<size_t>(W->zheld));
    if (end) return 0;
    if (flush == Z_FINISH) {
      // Without the stream's end, only a full output area calls for more.
      if (stream->avail_out != 0) return compressor_status(result);
    } else if (stream->avail_out != 0) {
      return 0;  // all the text is taken
    }
  }
}

// Whether text for the stream is still to be deflated: no failure of the
// stream, and an output that can still take records.
bool stream_sound(const SvgWriter* W) { return W->zstatus == 0 && W->iocb != nullptr && W->iocb->error == 0; }

}  // namespace

void deflate_document_text(SvgWriter* W) {
  if (W->document.length > 0 && stream_sound(W)) {
    if (W->zstream == nullptr) W->zstatus = start_stream(W);
    if (W->zstatus == 0) W->zstatus = run_stream(W, Z_NO_FLUSH);
  }
  W->document.length = 0;
}

int32_t deflate_document_end(SvgWriter* W) {
  if (stream_sound(W)) {
    if (W->zstream == nullptr) W->zstatus = start_stream(W);
    if (W->zstatus == 0) W->zstatus = run_stream(W, Z_FINISH);
  }
  return W->zstatus;
}

void release_document_stream(SvgWriter* W, PoolObject* pool) {
  if (W->zstream != nullptr) {
    deflateEnd(W->zstream);
    free_block(pool, W->zstream);
    W->zstream = nullptr;
  }
  if (W->zoutput != nullptr) free_block(pool, W->zoutput);
  W->zoutput = nullptr;
  W->zheld = 0;
}

}  // namespace zolpdsvg
