// A document opened the way the opening opens one (device attributes,
// device information and status, the block with its colour list and a
// default font record, the options of the printer's registry key, the
// output, the document buffer, the scratch buffer and the head up to the
// open first page group), for the lifecycle's entries to work on; the
// finished document read back from the destination (inflated when it was
// compressed); a picture for the page entries.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../writer/writer_fixture.h"
#include "binding/graphics_blocks.h"
#include "binding/entries.h"
#include "document/entry_door.h"
#include "host_control_blocks.h"
#include "document/color_list.h"
#include "document/device_options.h"
#include "document/document_head.h"
#include "document/lifecycle.h"
#include "fonts/font_record.h"
#include "fonts/font_setup.h"
#include "host/pictures.h"
#include "host_link_areas.h"
#include "document/device_defaults.h"
#include "writer/pending_element.h"

namespace zoltest {

// Registry text for the printer's document options.
inline std::string advanced(const std::string& values) {
  return "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n" + values + "\n";
}

// The options of the compressed variants.
inline const char* const kGzip = "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"";
inline const char* const kZlib =
    "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\nCompression Header = \"ZLIB\"";

class LifecycleFixture : public OutputFixture {
 protected:
  void TearDown() override {
    if (record()->dcb != nullptr) zolpdsvg::yugfesl(record());
    EXPECT_TRUE(nothing_left());
  }

  // Opens a document with these "ADVANCED" values; with `fonts` the default
  // font record gets its face ("ZOL Monospace") from the font engine as the
  // opening sets it up, else it stays an empty record. The block is attached
  // to the device record.
  void open_document(const std::string& values = "", bool fonts = false) {
    if (!values.empty()) load_registry(advanced(values));
    zolpdsvg::DeviceAttributes attributes{};
    ASSERT_EQ(zolpdsvg::yugpgda(handle(), &attributes), 0);
    zolpdsvg::publish_device(record(), &attributes, 0, 0, 0);
    dcb_ = zolpdsvg::alloc_record<zolpdsvg::SvgDCB>(env()->pool);
    ASSERT_NE(dcb_, nullptr);
    std::memcpy(dcb_->tag, zolpdsvg::kSvgDcbTag, 8);
    // Served as the opening is, so that the entries' door lets it pass.
    ASSERT_EQ(zolpdsvg::take_document_identity(env(), &dcb_->writer.outcome), 0);
    W = &dcb_->writer;
    W->env = env();
    record()->dcb = dcb_;
    ASSERT_EQ(zolpdsvg::yugprsalloc(env(), &W->color_resources, nullptr), 0);
    ASSERT_EQ(zolpdsvg::InitializeColorList(env(), dcb_, record()->color_device), 0);
    auto* font = zolpdsvg::alloc_record<zolhost::SvgFontRecord>(env()->pool);
    std::memcpy(font->tag, zolpdsvg::kFontRecordTag, 8);
    font->env = env();
    font->use_count = -1;
    dcb_->default_font = font;
    record()->status.color = W->pen.foreground;
    record()->status.background = W->pen.background;
    W->settings.x_dpi = static_cast<int32_t>(attributes.x_resolution * 25.4 + 0.5);
    W->settings.y_dpi = static_cast<int32_t>(attributes.y_resolution * 25.4 + 0.5);
    if (fonts) {
      font->request = zolhost::default_font_request();
      font->request.typeface_name = zolpdsvg::copy_name(env()->pool, zolpdsvg::kFallbackFamily, 13);
      font->size = font->request.size;
      font->typeface_len = font->family_name_len = 13;
      std::memcpy(font->typeface, zolpdsvg::kFallbackFamily, 13);
      std::memcpy(font->family_name, zolpdsvg::kFallbackFamily, 13);
      ASSERT_EQ(zolpdsvg::svg_setup_fonts(record(), dcb_, false), 0);
    }
    W->settings.graphics_options = zolpdsvg::getgzcom(0);
    W->settings.width = record()->information.width;
    W->settings.height = record()->information.height;
    W->pen.line_width = record()->status.line_width;
    zolpdsvg::yuggpre_options(dcb_, record(), env());
    W->nothing_drawn = 1;
    ASSERT_EQ(open(&W->iocb), 0);
    if (W->settings.compression_method == zolpdsvg::kCompressInMemory) {
      W->document.data =
          static_cast<uint8_t*>(zolpdsvg::vmalcp_handler(env()->pool, zolpdsvg::kDocumentBufferSize, 0x2006));
      W->document.capacity = zolpdsvg::kDocumentBufferSize;
      W->document.writer = W;
    }
    // The font set-up may have made the scratch buffer already (it measures
    // with it): the opening's own replaces it.
    if (W->text_buffer != nullptr) zolpdsvg::free_block(env()->pool, W->text_buffer);
    W->text_buffer_size = 256;
    W->text_buffer = static_cast<uint8_t*>(zolpdsvg::vmalcp_handler(env()->pool, 256, 0x2006));
    ASSERT_EQ(zolpdsvg::yuggpre_head(W), 0);
    zolpdsvg::svg_color(W, record()->status.color);
  }

  // Marks the end of what has been written so far: `written` shows what
  // follows.
  void clear_written() { mark_ = all_written().size(); }
  // What has been written since the mark, while it is all still in memory.
  std::string written() const { return all_written().substr(mark_); }
  // Everything written so far, while it is all still in memory.
  std::string all_written() const {
    if (W->settings.compression_method == zolpdsvg::kCompressInMemory) {
      EXPECT_EQ(W->zstream, nullptr) << "the text has gone to the deflate stream";
      return std::string(reinterpret_cast<const char*>(W->document.data), static_cast<size_t>(W->document.length));
    }
    const zolpdsvg::OutputControlBlock* b = W->iocb;
    EXPECT_EQ(b->records_written, 0) << "the text has left the record buffer";
    return std::string(reinterpret_cast<const char*>(b->buffer) + b->printer_start.length,
                       static_cast<size_t>(b->fill_pos - b->printer_start.length));
  }

  // Ends the document; its status.
  int32_t end_document() {
    W = nullptr;
    dcb_ = nullptr;
    return zolpdsvg::yugfesl(record());
  }
  // The delivered document: the destination's text, inflated when `inflate`
  // (then *wrapper holds "gzip" or "zlib").
  std::string delivered(bool inflate = false, std::string* wrapper = nullptr) {
    const std::string raw = destination();
    if (!inflate) return raw;
    if (wrapper != nullptr)
      *wrapper = raw.compare(0, 2, "\x1f\x8b") == 0 ? "gzip" : raw.size() > 1 && raw[0] == 0x78 ? "zlib" : "?";
    bool ok = false;
    std::string text = inflate_text(raw, &ok);
    EXPECT_TRUE(ok) << "the destination is no compressed stream";
    return text;
  }

  // Adds a colour record with this value text (8 characters) to the
  // document's colour list; returns its handle.
  int64_t add_color(const char* value_text) {
    auto* color = zolpdsvg::alloc_record<zolpdsvg::ColorRecord>(env()->pool);
    std::memcpy(color->value_text, value_text, 8);
    int64_t handle = -1;
    EXPECT_EQ(zolpdsvg::yugprsadd(W->color_resources, color, &handle), 0);
    color->handle = handle;
    return handle;
  }

  // A substitution library record with its picture and options, named for
  // the page entries; the options let the page description through.
  zolhost::GsublibRecord* picture_library() {
    if (gsublib_ == nullptr) {
      gsublib_ = host().control_blocks().install_gsublib(zolhost::kTokenGcbGsublib);
      options_ = std::make_unique<zolhost::GraphicsOptions>();
      options_->page_flags = zolhost::kCopyPageDescription;
      gsublib_->options = options_.get();
    }
    return gsublib_;
  }
  zolhost::PictureRecord* picture() { return picture_library()->picture; }

  zolpdsvg::SvgDCB* block() { return dcb_; }
  zolpdsvg::SvgWriter* W = nullptr;

 private:
  zolpdsvg::SvgDCB* dcb_ = nullptr;
  zolhost::GsublibRecord* gsublib_ = nullptr;
  std::unique_ptr<zolhost::GraphicsOptions> options_;
  size_t mark_ = 0;
};

}  // namespace zoltest
