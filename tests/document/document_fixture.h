// A document as the opening leaves it for the prologue's routines: a
// device with the default registry, its output opened, a zero-filled
// driver control block attached to the device record (as the opening
// sets up what the head, the options and the colour list read), and the
// finished document read back and checked.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "../writer/writer_fixture.h"
#include "document/color_list.h"
#include "document/device_options.h"
#include "document/document_head.h"
#include "host_options.h"
#include "processes.h"

namespace zoltest {

class DocumentFixture : public WriterFixture {
 protected:
  // Opens the output and makes the block as the opening does before the
  // head: zero-filled (no counters preset), the device's size, attached to
  // the device record, with a document buffer of 131072 zero bytes for
  // method 4.
  void open_document(int32_t method, int32_t width = 800, int32_t height = 600) {
    start(method, 0);
    if (method == kInMemory) {
      W->document.data =
          static_cast<uint8_t*>(zolpdsvg::vmalcp_handler(env()->pool, zolpdsvg::kDocumentBufferSize, 0x2006));
      W->document.capacity = zolpdsvg::kDocumentBufferSize;
    }
    W->counters.page = 0;
    W->counters.pattern = 0;
    W->pen.line_width = 0;
    W->settings.x_dpi = 0;
    std::memset(W->pen.color_value, 0, sizeof W->pen.color_value);
    W->settings.width = width;
    W->settings.height = height;
    record()->dcb = block();
  }

  // The whole block of the writer view.
  zolpdsvg::SvgDCB* block() {
    return reinterpret_cast<zolpdsvg::SvgDCB*>(reinterpret_cast<char*>(W) - offsetof(zolpdsvg::SvgDCB, writer));
  }

  // Makes the colour list as the opening does and makes the default
  // foreground the current colour.
  void make_colors() {
    ASSERT_EQ(zolpdsvg::yugprsalloc(env(), &W->color_resources, nullptr), 0);
    ASSERT_EQ(zolpdsvg::InitializeColorList(env(), block(), record()->color_device), 0);
    record()->status.color = W->pen.foreground;
    record()->status.background = W->pen.background;
    zolpdsvg::svg_color(W, W->pen.foreground);
  }

  // Ends the first page group and the root element as a test's end of
  // document, closes the output and returns the document's text.
  std::string end_document() {
    zolpdsvg::svg_append(W, "</g></svg>");
    return finish();
  }

  void TearDown() override {
    if (W != nullptr) record()->dcb = nullptr;
    WriterFixture::TearDown();
  }
};

// Validates a document against the document type it declares, with the
// system's catalog and no network; empty when valid, else xmllint's report.
inline std::string dtd_errors(const std::string& path) {
  const ProgramRun run =
      run_program("env", {"XML_CATALOG_FILES=/etc/xml/catalog", "xmllint", "--nonet", "--valid", "--noout", path});
  std::string report = run.out + run.err;
  if (run.status != 0 && report.empty()) report = "xmllint failed";
  return report;
}

}  // namespace zoltest
