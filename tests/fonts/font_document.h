// An open document as far as its fonts go: a driver control block hanging
// from the device record with the fields the font entries read, the
// default font record made as the document's opening makes it (its
// request from the printer's default font, "ZOL Monospace" when that
// cannot be had), and the font set-up of the opening. Also a reference
// measurer that asks FreeType directly, outside the module and the host.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "binding/entries.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "document/default_font.h"
#include "font_fixture.h"
#include "fonts/font_defaults.h"
#include "fonts/font_record.h"
#include "fonts/font_setup.h"
#include "fonts/glyph_cache.h"
#include "host_options.h"
#include "writer/svg_dcb.h"

namespace zoltest {

inline const std::string kDejaVuDirectory = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kSansFile = kDejaVuDirectory + "DejaVuSans.ttf";
inline const std::string kSansBoldFile = kDejaVuDirectory + "DejaVuSans-Bold.ttf";
inline const std::string kSansObliqueFile = kDejaVuDirectory + "DejaVuSans-Oblique.ttf";
inline const std::string kSansBoldObliqueFile = kDejaVuDirectory + "DejaVuSans-BoldOblique.ttf";
inline const std::string kMonoFile = kDejaVuDirectory + "DejaVuSansMono.ttf";
inline const std::string kMonoBoldFile = kDejaVuDirectory + "DejaVuSansMono-Bold.ttf";
inline const std::string kSerifFile = kDejaVuDirectory + "DejaVuSerif.ttf";
inline const std::string kSerifItalicFile = kDejaVuDirectory + "DejaVuSerif-Italic.ttf";

// Measurements made with FreeType alone: a face at a size in decipoints and
// a resolution in dots per inch, values rounded to whole pixels as the
// module rounds them (nearest, halves up).
class Reference {
 public:
  Reference(const std::string& file, int32_t decipoints, int32_t dpi, long face_index = 0) {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    EXPECT_EQ(FT_New_Face(library_, file.c_str(), face_index, &face_), 0) << file;
    if (face_ != nullptr) {
      FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
      EXPECT_EQ(FT_Set_Char_Size(face_, 0, decipoints * 64 / 10, dpi, dpi), 0);
    }
  }
  ~Reference() {
    if (face_ != nullptr) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  static int32_t px(FT_Pos v) { return static_cast<int32_t>(std::floor(static_cast<double>(v) / 64 + 0.5)); }

  FT_Face face() const { return face_; }
  int32_t ascent() const { return px(face_->size->metrics.ascender); }
  int32_t descent() const { return -px(face_->size->metrics.descender); }
  int32_t height() const { return px(face_->size->metrics.height); }
  // The glyph metrics of a character as the glyph cache loads it.
  const FT_Glyph_Metrics& metrics(uint32_t code) {
    const FT_UInt index = FT_Get_Char_Index(face_, code);
    EXPECT_EQ(FT_Load_Glyph(face_, index, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH), 0);
    return face_->glyph->metrics;
  }
  int32_t advance(uint32_t code) { return px(metrics(code).horiAdvance); }
  int32_t width(const std::vector<uint32_t>& codes) {
    int32_t sum = 0;
    for (uint32_t c : codes) sum += advance(c);
    return sum;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The code points of UTF-8 text.
inline std::vector<uint32_t> code_points(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The family and style of the face of a file, to recognise a resolved face.
inline std::string face_identity(FT_Face face) {
  return std::string(face->family_name) + " / " + face->style_name + " / " + std::to_string(face->num_glyphs);
}
inline std::string file_identity(const std::string& file) {
  Reference r(file, 120, 72);
  return r.face() != nullptr ? face_identity(r.face()) : "";
}

class FontDocument : public FontFixture {
 protected:
  ~FontDocument() override {
    if (dcb_ != nullptr) close_document();
  }

  // Makes the control block at `dpi` and the default font record, then runs
  // the font half of the opening. Its status.
  int32_t open_document(int32_t dpi = 96, bool query_only = false) {
    dcb_ = zolpdsvg::alloc_record<zolpdsvg::SvgDCB>(env()->pool);
    EXPECT_NE(dcb_, nullptr);
    std::memcpy(dcb_->tag, zolpdsvg::kSvgDcbTag, 8);
    // Served as the opening is, so that the entries' door lets it pass.
    EXPECT_EQ(zolpdsvg::take_document_identity(env(), &dcb_->writer.outcome), 0);
    W = &dcb_->writer;
    W->env = env();
    W->settings.x_dpi = W->settings.y_dpi = dpi;
    record()->dcb = dcb_;
    record()->information.x_resolution = record()->information.y_resolution = dpi / 25.4;
    record()->information.capabilities = 10;
    make_default_record();
    return zolpdsvg::svg_setup_fonts(record(), dcb_, query_only);
  }

  // Ends the document's fonts and frees the block, as the document's end
  // does.
  void close_document() {
    zolpdsvg::svg_free_fonts(record(), dcb_);
    if (W->text_buffer != nullptr) zolpdsvg::free_block(env()->pool, W->text_buffer);
    zolpdsvg::free_block(env()->pool, dcb_);
    record()->dcb = nullptr;
    dcb_ = nullptr;
    W = nullptr;
  }

  zolpdsvg::SvgDCB* dcb() { return dcb_; }
  zolhost::SvgFontRecord* default_font() { return dcb_->default_font; }

  // A font request through the entry; the record it answers (null for
  // none) and its status in `*status`.
  zolhost::SvgFontRecord* request(zolhost::FontDescriptor d, int32_t* status = nullptr) {
    zolhost::SvgFontRecord* font = nullptr;
    const int32_t s = zolpdsvg::yugdgtf(handle(), &font, &d);
    if (status != nullptr) *status = s;
    return font;
  }
  zolhost::SvgFontRecord* request_typeface(const char* typeface, int32_t size = 120, int32_t weight = 4,
                                           int32_t style = 1, int32_t* status = nullptr) {
    zolhost::FontDescriptor d = zolhost::default_font_request();
    d.typeface_name = typeface;
    d.size = size;
    d.weight = weight;
    d.style = style;
    return request(d, status);
  }

  zolhost::TextExtent extent(zolhost::SvgFontRecord* font, const std::string& text, int32_t* status = nullptr) {
    zolhost::TextExtent e{-1, -1, -1};
    const int32_t s = zolpdsvg::yugdtxs(handle(), font, reinterpret_cast<const uint8_t*>(text.data()),
                                        static_cast<int32_t>(text.size()), &e);
    if (status != nullptr) *status = s;
    return e;
  }

  // The records of the chain, from the default one.
  std::vector<zolhost::SvgFontRecord*> chain() {
    std::vector<zolhost::SvgFontRecord*> records;
    for (zolhost::SvgFontRecord* r = dcb_->default_font; r != nullptr; r = r->next) records.push_back(r);
    return records;
  }

  zolpdsvg::SvgWriter* W = nullptr;

 private:
  // The default font record as the opening makes it: the request's
  // defaults, then the printer's default font; "ZOL Monospace" when that
  // cannot be had.
  void make_default_record() {
    zolpdsvg::CountedName printer{};
    printer.length = record()->device_name_length;
    std::memcpy(printer.text, record()->device_name, sizeof printer.text);
    ASSERT_EQ(zolpdsvg::InitializeFontList(env(), dcb_, &printer), 0);
  }

  zolpdsvg::SvgDCB* dcb_ = nullptr;
};

}  // namespace zoltest
