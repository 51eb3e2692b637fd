// A writer view of a driver control block on a real output of the
// substitute host: the output opened as the document prologue opens it, the
// document collected in memory (compression method 4) or sent straight to
// the output, and the finished document read back from the destination.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../output/output_fixture.h"
#include "binding/pool_memory.h"
#include "binding/resource_list.h"
#include "converters.h"
#include "svg_check.h"
#include "writer/color_record.h"
#include "writer/document_stream.h"
#include "writer/styles.h"
#include "writer/svg_dcb.h"
#include "writer/text_sink.h"

namespace zoltest {

constexpr int32_t kInMemory = zolpdsvg::kCompressInMemory;
constexpr int32_t kDirect = 0;

inline const char* method_name(int32_t method) { return method == kInMemory ? "InMemory" : "Direct"; }

// Inflates a GZIP or ZLIB stream; empty with *ok false when it is not one.
inline std::string inflate_text(const std::string& data, bool* ok) {
  std::string error;
  std::string text = zoltest::inflated(data, 15 + 32, &error);
  *ok = error.empty();
  return *ok ? text : std::string();
}

class WriterFixture : public OutputFixture {
 protected:
  void TearDown() override {
    release();
    EXPECT_TRUE(nothing_left());
  }

  // Opens the output and makes the control block. With method 4 the
  // document buffer gets `capacity` bytes (none for 0).
  void start(int32_t method, int64_t capacity = zolpdsvg::kDocumentBufferSize) {
    dcb_ = zolpdsvg::alloc_record<zolpdsvg::SvgDCB>(env()->pool);
    ASSERT_NE(dcb_, nullptr);
    std::memcpy(dcb_->tag, zolpdsvg::kSvgDcbTag, 8);
    // Served as the opening is, so that the entries' door lets it pass.
    ASSERT_EQ(zolpdsvg::take_document_identity(env(), &dcb_->writer.outcome), 0);
    W = &dcb_->writer;
    W->env = env();
    W->settings.compression_method = method;
    W->counters.page = 1;
    W->counters.pattern = 1;
    W->pen.line_width = 1;
    W->settings.x_dpi = 96;
    std::memcpy(W->pen.color_value, "#000000;", 8);
    ASSERT_EQ(open(&W->iocb), 0);
    if (method == kInMemory && capacity > 0) {
      W->document.data = static_cast<uint8_t*>(zolpdsvg::vmalcp_handler(env()->pool, capacity, 0x2006));
      W->document.capacity = capacity;
    }
    if (method == kInMemory) {
      W->document.writer = W;
      W->settings.compression_level = 6;
    }
  }

  // What has been written so far: the document buffer, or the record being
  // filled when nothing has gone to the file yet.
  std::string written() const {
    if (W->settings.compression_method == kInMemory) {
      EXPECT_EQ(W->zstream, nullptr) << "the text has gone to the deflate stream";
      return std::string(reinterpret_cast<const char*>(W->document.data), static_cast<size_t>(W->document.length));
    }
    const zolpdsvg::OutputControlBlock* b = W->iocb;
    EXPECT_EQ(b->records_written, 0) << "the text has left the record buffer";
    const int64_t from = b->printer_start.length;
    return std::string(reinterpret_cast<const char*>(b->buffer) + from, static_cast<size_t>(b->fill_pos - from));
  }

  // Forgets what has been written (the record being filled, or the
  // document buffer's text).
  void clear_written() {
    if (W->settings.compression_method == kInMemory) {
      W->document.length = 0;
    } else {
      EXPECT_EQ(W->iocb->records_written, 0);
      W->iocb->fill_pos = W->iocb->printer_start.length;
    }
  }

  // Ends the document as its end does: with method 4 the deflate stream
  // takes the rest of the text and ends (GZIP, on the writer's allocator
  // pair); then the last record is written and the output closed. Returns
  // the destination's text, inflated when it was compressed.
  std::string finish() {
    if (W->settings.compression_method == kInMemory) {
      EXPECT_EQ(zolpdsvg::deflate_document_end(W), 0);
    }
    zolpdsvg::yugpwrt(W->iocb);
    EXPECT_EQ(zolpdsvg::yugpcls(W->iocb, 1), 0);
    W->iocb = nullptr;
    const std::string raw = destination();
    if (W->settings.compression_method != kInMemory) return raw;
    bool ok = false;
    const std::string text = inflate_text(raw, &ok);
    EXPECT_TRUE(ok) << "the destination is no GZIP stream";
    EXPECT_EQ(raw.compare(0, 2, "\x1f\x8b"), 0) << "no GZIP header";
    return text;
  }

  // Releases what the writer holds: the document buffer, the colour list,
  // the output (discarded) and the block.
  void release() {
    if (dcb_ == nullptr) return;
    zolpdsvg::release_document_stream(W, env()->pool);
    if (W->document.data != nullptr) zolpdsvg::free_block(env()->pool, W->document.data);
    if (W->color_resources != nullptr) zolpdsvg::yugprsfree(W->color_resources);
    if (dcb_->color_index.slots != nullptr) zolpdsvg::free_block(env()->pool, dcb_->color_index.slots);
    if (W->iocb != nullptr) zolpdsvg::yugpcls(W->iocb, 0);
    // The device record holds no block that is gone (the host reads it).
    if (record()->dcb == dcb_) record()->dcb = nullptr;
    zolpdsvg::free_block(env()->pool, dcb_);
    dcb_ = nullptr;
    W = nullptr;
  }

  // Adds a colour record with this value text (8 characters) and actual
  // red, green, blue to the writer's colour list; returns its handle.
  int64_t add_color(const char* value_text, uint16_t r = 0, uint16_t g = 0, uint16_t b = 0) {
    if (W->color_resources == nullptr) {
      EXPECT_EQ(zolpdsvg::yugprsalloc(env(), &W->color_resources, nullptr), 0);
    }
    auto* record = zolpdsvg::alloc_record<zolpdsvg::ColorRecord>(env()->pool);
    std::memset(record->value_text, ' ', sizeof record->value_text);
    std::memcpy(record->value_text, value_text, std::strlen(value_text));
    record->actual[0] = r;
    record->actual[1] = g;
    record->actual[2] = b;
    int64_t handle = -1;
    EXPECT_EQ(zolpdsvg::yugprsadd(W->color_resources, record, &handle), 0);
    record->handle = handle;
    return handle;
  }
  zolpdsvg::ColorRecord* color_record(int64_t handle) {
    return static_cast<zolpdsvg::ColorRecord*>(zolpdsvg::yugprsget(W->color_resources, handle));
  }

  zolpdsvg::SvgWriter* W = nullptr;

 private:
  zolpdsvg::SvgDCB* dcb_ = nullptr;
};

// The value of one attribute of every element of that name, in document
// order, as an XML parser reads it.
inline std::vector<std::string> attribute_values(const std::string& svg, const char* element, const char* attribute) {
  std::vector<std::string> values;
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "doc.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return values;
  auto walk = [&](auto&& self, xmlNodePtr node) -> void {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      if (xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(element)) == 0) {
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute));
        values.emplace_back(value != nullptr ? reinterpret_cast<const char*>(value) : "");
        xmlFree(value);
      }
      self(self, node->children);
    }
  };
  walk(walk, xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return values;
}

}  // namespace zoltest
