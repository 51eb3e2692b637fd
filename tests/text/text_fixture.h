// A document opened through the opening entry, in memory (compressed) or
// written straight to its output, with the host's text encoding chosen
// first; text drawn through the text entry and what each call wrote; fonts
// requested and made current through the font entries; the delivered
// document.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../output/output_fixture.h"
#include "../writer/writer_fixture.h"
#include "binding/entries.h"
#include "writer/svg_dcb.h"
#include "fonts/font_record.h"
#include "fonts/glyph_cache.h"
#include "host_transcoders.h"
#include "svg_check.h"

namespace zoltest {

// The registry of the text tests: a large record (a document's text stays
// in the record buffer until the end), the Type 1 symbol face of the URW
// base fonts as the typeface "Standard Symbols PS" (family 4), and a 16-bit
// character set (42) for DejaVu Sans.
inline std::string text_registry(const std::string& advanced_values = "") {
  return "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Size = 1048576\n" + advanced_values +
         "\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Standard Symbols PS\\ATTRIBUTES]\n"
         "Type = 0\nFormat = \"Type 1\"\nFamily = 4\nWidth = 2\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Standard Symbols PS\\WEIGHTS]\nNormal = 4\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Standard Symbols PS\\STYLES]\nRegular = 1\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Standard Symbols PS\\CHARACTER SETS\\Western]\nID = 1\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Standard Symbols PS\\CODE\\104]\n"
         "File = \"/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1\"\nFace Index = 0\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> DejaVu Sans\\CHARACTER SETS\\Unicode]\nID = 42\n";
}

// The style of a text element in a font at 96 dots per inch, black.
inline std::string text_style(const std::string& family, int32_t pixels, const std::string& more = "") {
  return "stroke: #000000; fill: #000000; font-family: '" + family + "'; font-size: " + std::to_string(pixels) +
         "px; " + more;
}
inline const std::string kMonoStyle = text_style("DejaVu Sans Mono", 16);
inline const std::string kSansStyle = text_style("DejaVu Sans", 16);

// A text element as the text writer writes it: its head at (x, y), with
// ` rotate="TURN"` when a turn is given, in `style`, then the characters
// and the end tag.
inline std::string text_element(const std::string& style, const std::string& characters, int32_t x = 10,
                                int32_t y = 20, std::optional<int32_t> turn = std::nullopt) {
  std::string element = "<text x=\"";
  element += std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"";
  if (turn) element += std::string(" rotate=\"") + std::to_string(*turn) + "\"";
  element += std::string(" style=\"") + style + "\">" + characters + "</text>\r\n";
  return element;
}

class TextFixture : public OutputFixture {
 protected:
  void TearDown() override {
    if (record()->dcb != nullptr) zolpdsvg::yugfesl(record());
    EXPECT_TRUE(nothing_left());
    EXPECT_EQ(zolhost::open_transcoder_count(host()), 0);
  }

  // Opens a document with the text registry and these "ADVANCED" values,
  // the host's text in `encoding`; in memory when `in_memory`.
  void open_document(bool in_memory, int32_t encoding = zolhost::kEncodingUtf8,
                     const std::string& advanced_values = "") {
    in_memory_ = in_memory;
    host().set_session_encoding(encoding);
    std::string values = advanced_values;
    if (in_memory) values += "\nCompression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"";
    load_registry(text_registry(values));
    zolhost::DeviceHandle* h = handle();
    ASSERT_EQ(zolpdsvg::yuggpre(&h, nullptr, nullptr, 0, 0, 0, env()), 0);
    ASSERT_NE(record()->dcb, nullptr);
    W = &static_cast<zolpdsvg::SvgDCB*>(record()->dcb)->writer;
  }

  zolpdsvg::SvgDCB* dcb() { return static_cast<zolpdsvg::SvgDCB*>(record()->dcb); }

  // Everything written so far, while it is all still in memory.
  std::string all_written() const {
    if (in_memory_)
      return std::string(reinterpret_cast<const char*>(W->document.data), static_cast<size_t>(W->document.length));
    const zolpdsvg::OutputControlBlock* b = W->iocb;
    EXPECT_EQ(b->records_written, 0) << "the text has left the record buffer";
    return std::string(reinterpret_cast<const char*>(b->buffer) + b->printer_start.length,
                       static_cast<size_t>(b->fill_pos - b->printer_start.length));
  }

  // Draws `bytes` at (x, y); what the call wrote, its status in `*status`.
  std::string draw(int32_t x, int32_t y, const std::string& bytes, int32_t* status = nullptr) {
    const size_t mark = all_written().size();
    const int32_t s = zolpdsvg::yugtext(handle(), x, y, reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<int32_t>(bytes.size()));
    if (status != nullptr) *status = s;
    return all_written().substr(mark);
  }

  // Requests a font and makes it current; the record (the status in
  // `*status`).
  zolhost::SvgFontRecord* use_font(zolhost::FontDescriptor d, int32_t* status = nullptr) {
    zolhost::SvgFontRecord* font = nullptr;
    const int32_t s = zolpdsvg::yugdgtf(handle(), &font, &d);
    if (status != nullptr) *status = s;
    EXPECT_EQ(zolpdsvg::yugfont(handle(), font), 0);
    return font;
  }
  // A request of a typeface at 12 points, with angles in degrees.
  static zolhost::FontDescriptor typeface(const char* name, double baseline = 0, double turn = 0,
                                          int32_t charset = 1) {
    zolhost::FontDescriptor d = zolhost::default_font_request();
    d.typeface_name = name;
    d.baseline_angle = static_cast<int64_t>(baseline * 64);
    d.char_angle = static_cast<int64_t>(turn * 64);
    d.charset_id = charset;
    return d;
  }

  // Gives the glyphs of these codes fixed metrics in a font's glyph cache
  // (the nodes are made, then their measures replaced), and the font an
  // ascender of `ascender` pixels.
  void fix_metrics(zolhost::SvgFontRecord* font, const std::vector<uint16_t>& codes, int32_t hori_advance,
                   int32_t vert_extent, int32_t descent, int32_t ascender) {
    ASSERT_NE(font->glyph_cache, nullptr);
    for (uint16_t code : codes) {
      zolpdsvg::GlyphNode* node = nullptr;
      ASSERT_EQ(zolpdsvg::yugftcload(font->glyph_cache, code, &node, 0), 0);
      node->hori_advance = hori_advance;
      node->vert_extent = vert_extent;
      node->descent = descent;
    }
    font->ascender = ascender;
  }

  // Ends the document (status 0), counting it as drawn on (an empty one is
  // not delivered); the delivered text, inflated when the document was
  // built in memory.
  std::string end_document() {
    W->nothing_drawn = 0;
    W = nullptr;
    EXPECT_EQ(zolpdsvg::yugfesl(record()), 0);
    const std::string raw = destination();
    if (!in_memory_) return raw;
    bool ok = false;
    std::string text = inflate_text(raw, &ok);
    EXPECT_TRUE(ok);
    return text;
  }

  zolpdsvg::SvgWriter* W = nullptr;
  bool in_memory_ = false;
};

}  // namespace zoltest
