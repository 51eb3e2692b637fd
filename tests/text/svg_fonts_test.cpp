// The embedded SVG fonts in whole documents whose text is set in DejaVu
// Sans (TrueType, 2048 units) and Nimbus Sans (Type 1, 1000 units),
// compared with the engine's own walk of the same outlines (the path data
// of outlines given point by point, and the outline copy:
// svg_font_outlines_test.cpp).
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "document/document_release.h"
#include "text/svg_fonts.h"
#include "text_fixture.h"

namespace zoltest {
namespace {

using zolpdsvg::GlyphOutline;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// The text registry with Nimbus Sans (the URW Type 1 face) as a typeface.
std::string registry(const std::string& advanced) {
  return text_registry(advanced) +
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Nimbus Sans\\ATTRIBUTES]\n"
         "Type = 0\nFormat = \"Type 1\"\nFamily = 2\nWidth = 2\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Nimbus Sans\\WEIGHTS]\nNormal = 4\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Nimbus Sans\\STYLES]\nRegular = 1\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Nimbus Sans\\CHARACTER SETS\\Western]\nID = 1\n"
         "[CORE\\PRINTING\\FREETYPE\\FONTS\\<at1> Nimbus Sans\\CODE\\104]\n"
         "File = \"" + kNimbusSans + "\"\nFace Index = 0\n";
}

// ------------------------------------------------------------ documents

// The first code point of UTF-8 text (0 for none).
uint32_t first_character(const std::string& utf8) {
  if (utf8.empty()) return 0;
  const auto b = static_cast<uint8_t>(utf8[0]);
  const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  uint32_t c = n == 1 ? b : b & (0x7F >> n);
  for (int k = 1; k < n && k < static_cast<int>(utf8.size()); ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[k]) & 0x3F);
  return c;
}

struct Glyph {
  int advance = 0;
  std::string d;
};

// One SVG font of a document, as an XML parser reads it.
struct SvgFont {
  std::map<std::string, std::string> font;  // the font element's attributes
  std::map<std::string, std::string> face;  // its font-face's attributes
  std::string face_name;                    // the font-face-name's name
  int missing_glyphs = 0;
  std::map<uint32_t, Glyph> glyphs;  // by character
  int glyph_elements = 0;
};

std::map<std::string, std::string> attributes(xmlNodePtr node) {
  std::map<std::string, std::string> out;
  for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
    xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
    out[reinterpret_cast<const char*>(a->name)] = v != nullptr ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
  }
  return out;
}

bool named(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The document's SVG fonts, by their font-face's family.
std::map<std::string, SvgFont> svg_fonts(const std::string& svg) {
  std::map<std::string, SvgFont> fonts;
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "doc.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return fonts;
  auto walk = [&](auto&& self, xmlNodePtr node) -> void {
    for (; node != nullptr; node = node->next) {
      if (!named(node, "font")) {
        if (node->type == XML_ELEMENT_NODE) self(self, node->children);
        continue;
      }
      SvgFont f;
      f.font = attributes(node);
      for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (named(c, "font-face")) {
          f.face = attributes(c);
          for (xmlNodePtr s = c->children; s != nullptr; s = s->next)
            if (named(s, "font-face-src"))
              for (xmlNodePtr n = s->children; n != nullptr; n = n->next)
                if (named(n, "font-face-name")) f.face_name = attributes(n)["name"];
        } else if (named(c, "missing-glyph")) {
          ++f.missing_glyphs;
        } else if (named(c, "glyph")) {
          auto a = attributes(c);
          ++f.glyph_elements;
          f.glyphs[first_character(a["unicode"])] = Glyph{std::atoi(a["horiz-adv-x"].c_str()), a["d"]};
        }
      }
      fonts[f.face["font-family"]] = f;
    }
  };
  walk(walk, xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return fonts;
}

// The font whose family begins with `family` " Font".
const SvgFont* font_of(const std::map<std::string, SvgFont>& fonts, const std::string& family) {
  for (const auto& [name, f] : fonts)
    if (name.rfind(family + " Font", 0) == 0) return &f;
  return nullptr;
}

// A segment of path data: its command and its numbers.
struct Segment {
  char command;
  std::vector<double> values;
};

// The segments of path data written with M, L, Q, C and Z (Z left out).
std::vector<Segment> segments_of(const std::string& d) {
  std::vector<Segment> out;
  const char* p = d.c_str();
  while (*p != '\0') {
    if (std::isalpha(static_cast<unsigned char>(*p))) {
      if (*p != 'Z') out.push_back({*p, {}});
      ++p;
    } else if (*p == '-' || std::isdigit(static_cast<unsigned char>(*p))) {
      char* end = nullptr;
      const double v = std::strtod(p, &end);
      if (!out.empty()) out.back().values.push_back(v);
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

// The engine's own walk of a glyph's outline, loaded unhinted at the size
// the driver captures at (36 points at `resolution`), each position turned
// into font units by the face's scale at that size.
std::vector<Segment> engine_walk(FT_Face face, uint32_t character) {
  EXPECT_EQ(FT_Load_Char(face, character, FT_LOAD_NO_HINTING), 0);
  struct Walk {
    std::vector<Segment> segments;
    double fx, fy;
    void add(char c, std::initializer_list<const FT_Vector*> points) {
      Segment s{c, {}};
      for (const FT_Vector* v : points) {
        s.values.push_back(static_cast<double>(v->x) * fx);
        s.values.push_back(static_cast<double>(v->y) * fy);
      }
      segments.push_back(s);
    }
  } walk{{}, 65536.0 / static_cast<double>(face->size->metrics.x_scale),
         65536.0 / static_cast<double>(face->size->metrics.y_scale)};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    static_cast<Walk*>(user)->add('M', {to});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    static_cast<Walk*>(user)->add('L', {to});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<Walk*>(user)->add('Q', {control, to});
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<Walk*>(user)->add('C', {c1, c2, to});
    return 0;
  };
  EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk), 0);
  return walk.segments;
}

class EmbeddedFonts : public TextFixture {
 protected:
  // Opens a document with font embedding on and these further "ADVANCED"
  // values; Nimbus Sans is a typeface of its registry. (The registry texts
  // of earlier documents of the test stay below.)
  void open(bool in_memory, const std::string& values = "") {
    load_registry(registry(""));
    open_document(in_memory, zolhost::kEncodingUtf8,
                  "Font Embedding = \"ALWAYS\"\nCompression Enabled = \"NEVER\"\n" + values);
  }
  // The record the text entry made to embed a typeface's glyphs.
  zolhost::SvgFontRecord* embedding_record(const std::string& family) {
    for (zolhost::SvgFontRecord* r = dcb()->default_font; r != nullptr; r = r->next)
      if (r->request.size == 360 && r->request.char_angle == 1 &&
          std::string(r->face_family, static_cast<size_t>(r->face_family_len)) == family)
        return r;
    return nullptr;
  }
};

class EngineFaces {
 public:
  EngineFaces() { EXPECT_EQ(FT_Init_FreeType(&library_), 0); }
  ~EngineFaces() {
    for (FT_Face f : faces_) FT_Done_Face(f);
    FT_Done_FreeType(library_);
  }
  // A face of a file at 36 points at `resolution` dots per inch.
  FT_Face open(const std::string& file, int resolution) {
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library_, file.c_str(), 0, &face), 0) << file;
    if (face == nullptr) return nullptr;
    faces_.push_back(face);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    EXPECT_EQ(FT_Set_Char_Size(face, 0, 36 * 64, resolution, resolution), 0);
    return face;
  }

 private:
  FT_Library library_ = nullptr;
  std::vector<FT_Face> faces_;
};

// For Glyph Outline Factors of 72, 96 and 300, in both outputs: the path
// data of chosen glyphs of DejaVu Sans (quadratic, 2048 units) and Nimbus
// Sans (cubic, 1000 units) is the engine's own walk of the same outline in
// the face's units, to the unit; the font face carries the face's own
// units per em, ascent and depth, and each glyph its design advance.
TEST_F(EmbeddedFonts, GlyphsFollowTheEnginesWalk) {
  const std::string chosen = "Sg@8&Q";
  for (const int factor : {72, 96, 300}) {
    for (const bool in_memory : {false, true}) {
      SCOPED_TRACE(std::to_string(factor) + (in_memory ? " in memory" : " direct"));
      open(in_memory, "Glyph Outline Factor = " + std::to_string(factor));
      use_font(typeface("DejaVu Sans"));
      draw(10, 40, chosen);
      use_font(typeface("Nimbus Sans"));
      draw(10, 80, chosen);
      const std::string svg = end_document();
      ASSERT_SVG_SOUND(svg);
      const auto fonts = svg_fonts(svg);
      EngineFaces engine;
      for (const auto& [family, file] : {std::pair{std::string("DejaVu Sans"), kDejaVuSans},
                                         std::pair{std::string("Nimbus Sans"), kNimbusSans}}) {
        SCOPED_TRACE(family);
        const SvgFont* font = font_of(fonts, family);
        ASSERT_NE(font, nullptr);
        FT_Face face = engine.open(file, factor);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(font->face.at("units-per-em"), std::to_string(face->units_per_EM));
        EXPECT_EQ(font->face.at("ascent"), std::to_string(face->ascender));
        EXPECT_EQ(font->face.at("descent"), std::to_string(-face->descender));
        EXPECT_EQ(font->font.at("horiz-adv-x"), std::to_string(face->max_advance_width));
        EXPECT_EQ(font->face_name, font->face.at("font-family"));
        EXPECT_EQ(font->missing_glyphs, 1);
        for (const char c : chosen) {
          SCOPED_TRACE(std::string(1, c));
          const auto glyph = font->glyphs.find(static_cast<uint32_t>(c));
          ASSERT_NE(glyph, font->glyphs.end());
          FT_Fixed advance = 0;
          ASSERT_EQ(FT_Get_Advance(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(c)), FT_LOAD_NO_SCALE, &advance), 0);
          EXPECT_NEAR(glyph->second.advance, advance, 1);
          const std::vector<Segment> written = segments_of(glyph->second.d);
          const std::vector<Segment> walked = engine_walk(face, static_cast<uint32_t>(c));
          ASSERT_EQ(written.size(), walked.size()) << glyph->second.d;
          for (size_t i = 0; i < walked.size(); ++i) {
            ASSERT_EQ(written[i].command, walked[i].command) << "segment " << i;
            ASSERT_EQ(written[i].values.size(), walked[i].values.size());
            for (size_t k = 0; k < walked[i].values.size(); ++k)
              EXPECT_LE(std::fabs(written[i].values[k] - walked[i].values[k]), 1.0)
                  << "segment " << i << " value " << k << ": " << glyph->second.d;
          }
        }
      }
    }
  }
}

// The font families a text style names, in order.
std::vector<std::string> style_families(const std::string& style) {
  std::vector<std::string> out;
  const size_t at = style.find("font-family: ");
  if (at == std::string::npos) return out;
  const size_t end = style.find(';', at);
  const std::string list = style.substr(at + 13, end - at - 13);
  for (size_t i = list.find('\''); i != std::string::npos; i = list.find('\'', i)) {
    const size_t close = list.find('\'', i + 1);
    out.push_back(list.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return out;
}

// The ids of the document's fonts are unique whole numbers, each glyph's
// character a whole reference, and every text names the SVG font of its
// glyphs, then its face's own family; the default font record, which keeps
// glyphs without a number of its own, takes the next number.
TEST_F(EmbeddedFonts, IdsReferencesAndFamilies) {
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "in memory" : "direct");
    open(in_memory, "Glyph Outline Factor = 96");
    use_font(typeface("DejaVu Sans"));
    draw(10, 40, "Alpha");
    use_font(typeface("Nimbus Sans"));
    draw(10, 80, "Beta");
    draw(10, 120, "Alpha");
    // The default record keeps the glyphs it measures while glyphs are
    // embedded (as when the font service falls back on it).
    W->fonts.embedding_glyphs = 1;
    zolhost::TextExtent extent{};
    EXPECT_EQ(zolpdsvg::yugdtxs(handle(), nullptr, reinterpret_cast<const uint8_t*>("xyz"), 3, &extent), 0);
    W->fonts.embedding_glyphs = 0;
    EXPECT_EQ(dcb()->default_font->font_number, 0);
    const std::string svg = end_document();
    ASSERT_SVG_SOUND(svg);
    EXPECT_EQ(svg.find(".00"), std::string::npos);
    const auto fonts = svg_fonts(svg);
    ASSERT_EQ(fonts.size(), 3u);
    std::vector<std::string> ids;
    for (const auto& [family, f] : fonts) {
      const std::string id = f.font.at("id");
      ASSERT_GT(id.size(), 4u) << id;
      EXPECT_EQ(id.substr(0, 4), "Font");
      EXPECT_EQ(id.find_first_not_of("0123456789", 4), std::string::npos) << id;
      for (const std::string& other : ids) EXPECT_NE(id, other);
      ids.push_back(id);
      EXPECT_EQ(f.face_name, family);
    }
    // The default record's font is named by its family and the next number.
    EXPECT_NE(fonts.find("DejaVu Sans Mono"), fonts.end());
    // Every reference is whole: "&#" digits ";".
    for (size_t at = svg.find("unicode=\""); at != std::string::npos; at = svg.find("unicode=\"", at + 1)) {
      const size_t end = svg.find('"', at + 9);
      const std::string value = svg.substr(at + 9, end - at - 9);
      ASSERT_GE(value.size(), 4u) << value;
      EXPECT_EQ(value.substr(0, 2), "&#");
      EXPECT_EQ(value.back(), ';');
      EXPECT_EQ(value.find_first_not_of("0123456789", 2), value.size() - 1) << value;
    }
    const std::vector<std::string> styles = attribute_values(svg, "text", "style");
    ASSERT_EQ(styles.size(), 3u);
    const std::vector<std::string> real = {"DejaVu Sans", "Nimbus Sans", "Nimbus Sans"};
    for (size_t i = 0; i < styles.size(); ++i) {
      const std::vector<std::string> families = style_families(styles[i]);
      ASSERT_EQ(families.size(), 2u) << styles[i];
      EXPECT_EQ(families[1], real[i]);
      ASSERT_NE(fonts.find(families[0]), fonts.end()) << families[0];
      // The SVG font holds every character of the text.
      for (const char c : std::string(i == 1 ? "Beta" : "Alpha"))
        EXPECT_EQ(fonts.at(families[0]).glyphs.count(static_cast<uint32_t>(c)), 1u) << c;
    }
  }
}

// With a default font that may not be embedded the document defines no
// font, and the texts name their faces' families alone.
TEST_F(EmbeddedFonts, NoDefinitionsNoNames) {
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "in memory" : "direct");
    open(in_memory, "Glyph Outline Factor = 96");
    dcb()->default_font->embeddable = 0;
    zolhost::SvgFontRecord* font = use_font(typeface("DejaVu Sans"));
    EXPECT_NE(font->font_number, 0);
    draw(10, 40, "Alpha");
    const std::string svg = end_document();
    ASSERT_SVG_SOUND(svg);
    EXPECT_EQ(svg.find("<font"), std::string::npos);
    EXPECT_EQ(attribute_values(svg, "text", "style"), std::vector<std::string>{kSansStyle});
  }
}

// The characters of a symbol family's glyphs are the characters the text
// writes: on Standard Symbols PS, a Type 1 face without the symbol map, the
// characters of its own encoding (0x41 Alpha, 0x61 alpha), each glyph with
// path data; a face with only the symbol map writes and embeds U+F000 plus
// the byte. The characters of a face with only the symbol map are the
// text's own.
TEST_F(EmbeddedFonts, SymbolCharactersMatchTheText) {
  open(false, "Glyph Outline Factor = 96");
  use_font(typeface("Standard Symbols PS"));
  const std::string written = draw(10, 40, "ABa");
  EXPECT_NE(written.find(">&#x0391;&#x0392;&#x03b1;</text>"), std::string::npos) << written;
  use_font(typeface("DejaVu Sans"));
  draw(10, 80, "x");
  zolhost::SvgFontRecord* sans = embedding_record("DejaVu Sans");
  ASSERT_NE(sans, nullptr);
  sans->glyph_cache->encoding = zolpdsvg::kSymbolEncoding;  // as a face with the symbol map alone
  draw(10, 120, "Q");
  const auto fonts = svg_fonts(end_document());
  const SvgFont* symbol = font_of(fonts, "Standard Symbols PS");
  ASSERT_NE(symbol, nullptr);
  for (const uint32_t c : {0x391u, 0x392u, 0x3B1u}) {
    ASSERT_EQ(symbol->glyphs.count(c), 1u) << c;
    EXPECT_GT(symbol->glyphs.at(c).d.size(), 10u) << "the glyph of " << c << " has path data";
  }
  EXPECT_EQ(symbol->glyphs.count('A'), 0u);
  EXPECT_EQ(symbol->glyphs.count(0xF041), 0u);
  const SvgFont* plain = font_of(fonts, "DejaVu Sans");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->glyphs.count('x'), 1u);
  EXPECT_EQ(plain->glyphs.count('Q'), 1u);
  EXPECT_EQ(plain->glyphs.count(0xF051), 0u);
}

// Embedded text: the glyphs stored for a hostile text of a UTF-8 host are
// those of every character written, the ones after a bad byte too.
TEST_F(EmbeddedFonts, GlyphsOfTheCharactersAfterABadByte) {
  struct Case {
    const char* name;
    const char* typeface;
    std::string bytes;
    std::vector<uint32_t> glyphs;  // characters that have a glyph
  };
  const std::vector<Case> cases = {
      {"a lone byte", "DejaVu Sans", "a\xFF" "bc", {'a', 'b', 'c'}},
      {"a cut sequence", "DejaVu Sans", "d\xE2\x82" "ef", {'d', 'e', 'f'}},
      {"a broken sequence before markup", "DejaVu Sans", "\xC3<gh", {'<', 'g', 'h'}},
      {"a symbol family", "Standard Symbols PS", "p\xB1qr", {0x3C0, 0x3B8, 0x3C1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(false, "Glyph Outline Factor = 96");
    use_font(typeface(c.typeface));
    int32_t status = -1;
    draw(10, 40, c.bytes, &status);
    EXPECT_EQ(status, 0);
    const auto fonts = svg_fonts(end_document());
    const SvgFont* font = font_of(fonts, c.typeface);
    ASSERT_NE(font, nullptr);
    for (const uint32_t g : c.glyphs) {
      ASSERT_EQ(font->glyphs.count(g), 1u) << g;
      EXPECT_FALSE(font->glyphs.at(g).d.empty()) << g;
    }
  }
}

// A captured outline that is malformed leaves its glyph out, with a log
// entry; the rest of the font and the document are written.
TEST_F(EmbeddedFonts, AMalformedOutlineLeavesItsGlyphOut) {
  open(true, "Glyph Outline Factor = 96");
  use_font(typeface("DejaVu Sans"));
  draw(10, 40, "AB");
  zolhost::SvgFontRecord* sans = embedding_record("DejaVu Sans");
  ASSERT_NE(sans, nullptr);
  for (zolpdsvg::GlyphNode* node = sans->glyph_cache->first_node; node != nullptr; node = node->next) {
    if (node->code != 'B' && node->code != 'h') continue;
    GlyphOutline* outline = static_cast<zolpdsvg::EmbeddedGlyph*>(node->user_data)->outline;
    ASSERT_GT(outline->n_points, 3);
    if (node->code == 'B') outline->tags[2] = 2;  // a cubic point among quadratic ones
    if (node->code == 'h') outline->contours[0] = outline->n_points;
  }
  host().log().clear();
  const std::string svg = end_document();
  EXPECT_FALSE(exited());
  ASSERT_SVG_SOUND(svg);
  const auto fonts = svg_fonts(svg);
  const SvgFont* font = font_of(fonts, "DejaVu Sans");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphs.count('A'), 1u);
  EXPECT_EQ(font->glyphs.count('B'), 0u);
  EXPECT_EQ(font->glyphs.count('h'), 0u);
  size_t warnings = 0;
  for (const std::string& line : host().log())
    if (line.find("malformed") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 2u);
}

// The font face's weight and style, by the resolved codes.
TEST_F(EmbeddedFonts, WeightAndStyle) {
  struct Case {
    int32_t weight, style;
    const char* line;
  };
  const Case cases[] = {
      {4, 1, "\r\n units-per-em=\"2048\" "},
      {3, 1, "\r\n    font-weight=\"lighter\" units-per-em="},
      {9, 2, "\r\n    font-weight=\"bold\" font-style=\"italic\" units-per-em="},
      {11, 3, "\r\n    font-weight=\"bolder\" font-style=\"oblique\" units-per-em="},
      {7, 0, "\r\n    font-weight=\"normal\" font-style=\"normal\" units-per-em="},
      {4, 2, "\r\n font-style=\"italic\" units-per-em="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    open(false, "Glyph Outline Factor = 96");
    use_font(typeface("DejaVu Sans"));
    draw(10, 40, "A");
    zolhost::SvgFontRecord* sans = embedding_record("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    sans->actual.weight = c.weight;
    sans->actual.style = c.style;
    const std::string svg = end_document();
    EXPECT_SVG_SOUND(svg);
    EXPECT_NE(svg.find(std::string("\"") + c.line), std::string::npos);
  }
}

// Every allocation after the opening of a document that embeds fonts (the
// embedding record's face and glyph cache, the outline copies, the font
// definitions) refused in turn: a failure status (or a sound document when
// the refusal was absorbed), no crash, and nothing left allocated.
TEST_F(EmbeddedFonts, EveryRefusedAllocation) {
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "in memory" : "direct");
    load_registry(registry(std::string("Font Embedding = \"ALWAYS\"\nGlyph Outline Factor = 72\n") +
                           (in_memory ? "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n"
                                      : "Compression Enabled = \"NEVER\"\n")));
    auto open_it = [&] {
      zolhost::DeviceHandle* h = handle();
      return zolpdsvg::yuggpre(&h, nullptr, nullptr, 0, 0, 0, env());
    };
    auto run = [&] {
      int32_t first = 0;
      auto take = [&](int32_t s) {
        if (first == 0) first = s;
      };
      zolhost::SvgFontRecord* font = nullptr;
      zolhost::FontDescriptor d = typeface("DejaVu Sans");
      take(zolpdsvg::yugdgtf(handle(), &font, &d));
      take(zolpdsvg::yugfont(handle(), font));
      take(zolpdsvg::yugtext(handle(), 10, 40, reinterpret_cast<const uint8_t*>("Sg&"), 3));
      take(zolpdsvg::yugtext(handle(), 10, 80, reinterpret_cast<const uint8_t*>("gS@"), 3));
      static_cast<zolpdsvg::SvgDCB*>(record()->dcb)->writer.nothing_drawn = 0;
      take(zolpdsvg::yugfesl(record()));
      return first;
    };
    ASSERT_EQ(open_it(), 0);
    const int64_t before = host().total_allocations();
    ASSERT_EQ(run(), 0);
    const int64_t allocations = host().total_allocations() - before;
    ASSERT_TRUE(nothing_left());
    ASSERT_GT(allocations, 10);
    int refused = 0;
    for (int64_t n = 1; n <= allocations; ++n) {
      ASSERT_EQ(open_it(), 0);
      host().fail_any_allocation(n);
      const int32_t status = boundary(run);
      host().fail_any_allocation(0);
      if (status != 0) {
        ++refused;
        EXPECT_TRUE(zolhost::failed(status)) << n;
        if (exited()) {
          EXPECT_EQ(status, zolhost::kOutOfMemory) << n;
        }
      } else {
        bool ok = true;
        const std::string raw = destination();
        const std::string text = in_memory ? inflate_text(raw, &ok) : raw;
        EXPECT_TRUE(ok) << n;
        EXPECT_SVG_SOUND(text) << n;
      }
      if (record()->dcb != nullptr)
        zolpdsvg::release_document(record(), static_cast<zolpdsvg::SvgDCB*>(record()->dcb));
      ASSERT_TRUE(nothing_left()) << "allocation " << n;
    }
    EXPECT_GT(refused, 0);
  }
}

}  // namespace
}  // namespace zoltest
