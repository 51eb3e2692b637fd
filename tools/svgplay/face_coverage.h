// Which characters a font's face has, for svgplay's warning of a text set
// with characters its face lacks.
//
// The driver measures a text glyph by glyph in the face of its font (the
// text extent), and a character the face has no glyph for counts as the
// face's missing glyph; a browser draws that character from a face of its
// own instead, wider or narrower, so the text is not as wide as its extent
// says (docs/clients.md). svgplay knows a font's face by the face file the
// call that made the font read (the host notes it), picks the face of a
// collection by the family name the driver answers for the font, and reads
// its Unicode character map with the font engine. A font made without
// reading a file has a face the document opened for an earlier font (the
// driver opens a face once for fonts of every size): the face of the font
// noted last with the same family name (an embedded font's number aside),
// family, style and weight, else the default font's. A face of the registry
// that has the characters is found the same way among the registry's
// engine typefaces (CORE\PRINTING\FREETYPE\FONTS, each by its regular
// variant, CODE\104, else its first), in the registry's order, one of the
// font's own family first. Each face is read once, and only when a text
// asks: the first `kFacesLookedAt` typefaces are looked at, and the first
// 64 faces of a collection for a font's family.
//
// What is known of a face is its character map alone: a face file that is
// not a regular file is never opened (a FIFO the registry names would hold
// the run), and a face without a Unicode character map, or a font of a
// symbol family (its bytes are the face's own codes), is not judged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolhost {
class Registry;
}

namespace svgplay {

// The registry's typefaces looked at for one that has a text's characters.
constexpr size_t kFacesLookedAt = 1000;

class FaceCoverage {
 public:
  FaceCoverage();
  ~FaceCoverage();
  FaceCoverage(const FaceCoverage&) = delete;
  FaceCoverage& operator=(const FaceCoverage&) = delete;

  // The face of the font `font` (the host's address of it; null for the
  // document's default font): the face file `file` that the call making it
  // read, the family name the driver answers for it (`family_name`, an
  // embedded font's " Font" and number after it), its resolved family
  // number and whether its text is 16-bit codes (`wide`).
  // `style` and `weight` are the resolved ones, which with the family name
  // tell the face of a font made later without reading a file.
  void note_font(const void* font, const std::string& file, const std::string& family_name, int32_t family,
                 int32_t style, int32_t weight, bool wide);
  // The font `font`, made without reading a face file (as note_font
  // otherwise): the face of the font noted last of the same family name,
  // family, style and weight, else the default font's.
  void note_shared_font(const void* font, const std::string& family_name, int32_t family, int32_t style,
                        int32_t weight, bool wide);
  // Whether a font was noted with the face file it read: with none, a font
  // made without reading one has the default font's face.
  bool knows_faces() const { return !files_by_identity_.empty(); }
  // The fonts the driver holds, as their addresses may be given again: a
  // font call answered `font` (one use more); a release of it (its last
  // use forgets it).
  void font_made(const void* font) { ++uses_[font]; }
  void font_released(const void* font);
  // Whether the font was noted; the font `font` has the face of `other`.
  bool noted(const void* font) const { return fonts_.count(font) != 0; }
  void same_as(const void* font, const void* other);
  // Whether the font's text is 16-bit codes (false for a font not noted).
  bool wide(const void* font) const;

  // What lacks: the characters of a text set in a font that its face has
  // no glyph for, once each in the text's order, and a typeface of the
  // registry whose face has them.
  struct Lack {
    std::string face;                 // the font's face, as its family name says ("DejaVu Sans")
    std::vector<uint32_t> missing;    // the characters (up to U+FFFF) the face lacks
    std::vector<uint32_t> beyond;     // characters past U+FFFF (the driver measures 16-bit codes)
    std::string typeface;             // a typeface key of the registry that has `missing`; "" none
  };
  // The lack of the characters `characters` (code points) in the face of
  // `font`: empty `missing` and `beyond` when the face has them all (line
  // feeds and other control characters, which no face draws, are not
  // asked for) or when svgplay cannot tell (a font not noted, a symbol
  // family, a face it cannot read or that has no Unicode character map).
  // `folder` is the host's font folder, for a face named by Name and Type.
  Lack lacking(const void* font, const std::vector<uint32_t>& characters, const zolhost::Registry& registry,
               const std::string& folder);

 private:
  struct Engine;  // the font engine, made when a face is first read
  // The characters a face has, sorted (`read` false: it cannot be read,
  // or it has no Unicode character map).
  struct Face {
    bool read = false;
    std::string family;
    std::vector<uint32_t> characters;
    bool has(uint32_t c) const;
  };
  struct Font {
    std::string file;
    std::string family_name;
    int32_t family = 0;
    bool wide = false;
  };
  struct Candidate {
    std::string typeface;
    std::string file;
    int64_t index = 0;
    int64_t family = 0;
  };
  // The face `index` of `file`, read once.
  const Face* face(const std::string& file, int64_t index);
  // The face of a noted font: that of its file whose family its family
  // name begins with, else the file's first.
  const Face* face_of(const Font& font);
  // The registry's typefaces to look in, made once.
  const std::vector<Candidate>& candidates(const zolhost::Registry& registry, const std::string& folder);

  std::unique_ptr<Engine> engine_;
  std::map<const void*, Font> fonts_;
  std::map<const void*, int64_t> uses_;  // the font calls that answered a font, less its releases
  // The face file of the font noted last of a family name (without an
  // embedded font's number), family, style and weight.
  std::map<std::string, std::string> files_by_identity_;
  std::map<std::pair<std::string, int64_t>, Face> faces_;
  std::map<std::string, int64_t> face_counts_;  // the faces of a file (0: not read)
  std::vector<Candidate> candidates_;
  bool candidates_made_ = false;
};

// The characters of `text` as code points: UTF-8 (up to an invalid
// sequence, where the driver's conversion stops too), or, for a font of
// 16-bit text, its 16-bit units in the machine's order.
std::vector<uint32_t> text_characters(const std::string& text, bool wide);

}  // namespace svgplay
