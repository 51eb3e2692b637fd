// Documents for the shape writers: an SVG 1.1 document with its document
// type opened on the writer view (the head and the open first page group),
// the shapes drawn on it, and the document ended, read back, checked for
// soundness and validated against its document type; rendered to pixels
// (render.h) where a test looks at what is drawn.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../document/document_fixture.h"
#include "draw/shape_aggregates.h"
#include "draw/shape_writers.h"
#include "processes.h"
#include "render.h"
#include "temp_folder.h"
#include "text_count.h"
#include "writer/pending_element.h"
#include "writer/text_sink.h"

namespace zoltest {

class ShapeFixture : public DocumentFixture {
 protected:
  // Opens an SVG 1.1 document with its document type on a page of
  // `width` x `height`, drawing in `color` (the value text) with line
  // width 1; what the shapes write is shown by `drawn`.
  void begin(int32_t method, int32_t width = 800, int32_t height = 600, const char* color = "#FF0000;") {
    open_document(method, width, height);
    W->settings.version = 1;
    W->settings.dtd = 1;
    W->pen.line_width = 1;
    std::memcpy(W->pen.color_value, color, 8);
    ASSERT_EQ(zolpdsvg::yuggpre_head(W), 0);
    mark();
  }

  // Marks the end of what has been written: `drawn` shows what follows.
  void mark() { mark_ = written().size(); }
  std::string drawn() const { return written().substr(mark_); }

  // Finishes what is pending and the page group, ends the document and
  // returns its text, checked sound; the block is released and its text
  // kept for `validate_kept`.
  std::string end() {
    zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kUngated);
    const std::string text = end_document();
    record()->dcb = nullptr;
    release();
    EXPECT_SVG_SOUND(text);
    kept_.push_back(text);
    return text;
  }

  // Validates every document `end` returned so far against its document
  // type (one xmllint run); empty when all are valid, else the report.
  std::string validate_kept() {
    std::vector<std::string> arguments = {"XML_CATALOG_FILES=/etc/xml/catalog", "xmllint", "--nonet", "--valid",
                                          "--noout"};
    for (size_t i = 0; i < kept_.size(); ++i) {
      const std::string path = dir() + "/kept" + std::to_string(i) + ".svg";
      write_file(path, kept_[i]);
      arguments.push_back(path);
    }
    if (kept_.empty()) return "";
    kept_.clear();
    const ProgramRun run = run_program("env", arguments);
    std::string report = run.out + run.err;
    if (run.status != 0 && report.empty()) report = "xmllint failed";
    return report;
  }
  void TearDown() override {
    EXPECT_EQ(validate_kept(), "");
    DocumentFixture::TearDown();
  }

  // Renders a document with rsvg-convert on a white background at its page
  // size; an empty picture when it cannot (the reason is in *report).
  Picture render(const std::string& text, const std::string& name, int width, int height, std::string* report) {
    const std::string svg = dir() + "/" + name + ".svg";
    write_file(svg, text);
    RenderOptions options;
    options.width = width;
    options.height = height;
    options.png = dir() + "/" + name + ".png";
    return render_file(svg, report, options);
  }

 private:
  size_t mark_ = 0;
  std::vector<std::string> kept_;
};

// A document of the default page rendered on white at its size, 816 x 1056
// pixels, the picture kept at `png`.
inline RenderOptions default_page(const std::string& png) {
  RenderOptions options;
  options.width = 816;
  options.height = 1056;
  options.png = png;
  return options;
}

// The seven lines of a hatch pattern definition: the kind's name with the
// page number and counter (`id`), its transform ("" for the crossed kinds),
// the tile at (x, y) of side `size`, the stroke width and colour.
inline std::string pattern_block(const std::string& id, const std::string& transform, int x, int y, int size,
                                 int stroke_width, const std::string& color = "#FF0000") {
  const std::string s = std::to_string(size);
  const bool crossed = transform.empty();
  return "<defs>\r\n<pattern patternUnits=\"userSpaceOnUse\"\r\n   x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\"  width=\"" + s + "\"  height=\"" + s + "\"  viewBox=\"0 0 " + s + " " + s +
         "\" \r\n   id=\"" + id + "\"" + (crossed ? "" : " patternTransform=\"" + transform + "\"") +
         ">\r\n   <path d=\"M0 0 " + (crossed ? "L" + s + " " + s + " M" + s + " 0 L0 " + s : "L0 " + s + " M" + s + " 0 L" + s + " " + s) +
         "\" stroke-width=\"" + std::to_string(stroke_width) + "\" stroke=\"" + color +
         "\" />\r\n</pattern>\r\n</defs>\r\n";
}

// The declarations of an outline and of a solid fill, in red, width 1.
inline const std::string kStroke = "stroke: #FF0000; stroke-width: 1; fill: none; ";
inline const std::string kFill = "fill: #FF0000; stroke: #FF0000; fill-rule: evenodd; ";

// An element a call leaves open for the next, and the text that finishes
// it: an open arc path (its stroke), a pie sector as the pie entry leaves
// it (its fill), a sector whose path is still open as the sectors of a pie
// aggregate leave it (its fill), an element whose style is written, as a
// polygon leaves it (its end alone).
struct PendingElement {
  const char* name;
  std::function<void(zolpdsvg::SvgWriter*)> leave;
  std::string finished;
};
inline const std::vector<PendingElement>& pending_elements() {
  static const std::vector<PendingElement> pendings = {
      {"open arc", [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_arc(w, 10, 10, 5, 5, 0, 5760, 0); },
       "\" style=\"" + kStroke + "\"/>\r\n"},
      {"sector waiting",
       [](zolpdsvg::SvgWriter* w) {
         zolpdsvg::svg_pie(w, 10, 10, 5, 5, 0, 5760);
         w->element.path_open = 0;
       },
       "\" style=\"" + kFill + "\"/>\r\n"},
      {"sector open", [](zolpdsvg::SvgWriter* w) { zolpdsvg::svg_pie(w, 10, 10, 5, 5, 0, 5760); },
       "\" style=\"" + kFill + "\"/>\r\n"},
      {"styled element",
       [](zolpdsvg::SvgWriter* w) {
         zolpdsvg::svg_append(w, "<path d=\"M1 1L5 5z\" style=\"");
         w->element.fill = 1;
         zolpdsvg::svg_fillstyle(w);
         w->element.open = 1;
       },
       "\"/>\r\n"},
  };
  return pendings;
}

}  // namespace zoltest
