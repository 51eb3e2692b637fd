// Which characters a font's face has: the faces read with the font engine,
// the registry's typefaces looked in (face_coverage.h).
#include "face_coverage.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "host/fonts.h"
#include "host_registry.h"
#include "zolhost.h"

namespace svgplay {

using zolhost::Registry;

// Remembers which face file each font was read from and, when asked about a text, compares its
// characters with that face's Unicode map and looks in the registry for a typeface that covers the
// gaps. The note calls and same_as fill fonts_, which lacking reads; a font must be noted first,
// or its Lack comes back empty. Faces go through face(), which caches every attempt, so face_of
// and the candidate search can ask freely. FreeType starts at the first face read, and a failed
// start leaves the library null, so that no face can be read. text_characters makes the code
// points that lacking takes.
struct FaceCoverage::Engine {
  FT_Library library = nullptr;
  Engine() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Engine() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

constexpr char kEngineFaces[] = "CORE\\PRINTING\\FREETYPE\\FONTS";
constexpr char kRegularCode[] = "104";
// The faces of a collection looked at for a font's family.
constexpr int64_t kCollectionFaces = 64;

const Registry::Value* value_of(const Registry::Key* key, const char* name) {
  if (key == nullptr) return nullptr;
  for (const Registry::Value& value : key->values)
    if (strcasecmp(value.name.c_str(), name) == 0) return &value;
  return nullptr;
}

// Takes a null key, as value_of does, so lookups can be chained: a typeface without an ATTRIBUTES
// key simply yields family 0. The pointer returned belongs to the registry.
const Registry::Key* key_of(const Registry::Key* key, const char* name) {
  if (key == nullptr) return nullptr;
  for (const auto& sub : key->keys)
    if (strcasecmp(sub->name.c_str(), name) == 0) return sub.get();
  return nullptr;
}

// A value of another type counts as absent, giving the same empty string as a missing one.
std::string text_of(const Registry::Key* key, const char* name) {
  const Registry::Value* value = value_of(key, name);
  return value != nullptr && value->type == zolhost::kRegistryText ? value->bytes : std::string();
}

// An integer value of the key, 0 when it has none.
int64_t integer_value(const Registry::Key* key, const char* name) {
  const Registry::Value* value = value_of(key, name);
  return value != nullptr && value->type == zolhost::kRegistryInteger ? zolhost::integer_of(value->bytes) : 0;
}

// The face file a variant's code key names, as the driver makes it: its
// File, else its Name (with its Type as the ending when the name has none)
// in its Path or the host's font folder.
std::string face_file(const Registry::Key* code, const std::string& folder) {
  std::string file = text_of(code, "File");
  if (!file.empty()) return file;
  const std::string name = text_of(code, "Name");
  if (name.empty()) return "";
  std::string path = text_of(code, "Path");
  if (path.empty()) path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  file = path + name;
  std::string type = text_of(code, "Type");
  while (!type.empty() && type.back() == ' ') type.pop_back();
  // A Name "arial" with Type "TTF  " gives "arial.ttf", while "arial.otf" already has a dot and
  // stays as it is.
  if (name.find('.') == std::string::npos && !type.empty()) {
    for (char& c : type)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    file += "." + type;
  }
  return file;
}

bool regular_file(const std::string& path) {
  struct stat info{};
  // stat follows symbolic links, so a link to a regular file passes; a path that cannot be
  // examined does not.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// No face draws a control character: a browser shows a line feed or a tab
// as a blank, and the others as nothing.
bool control(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

bool FaceCoverage::Face::has(uint32_t c) const { return std::binary_search(characters.begin(), characters.end(), c); }

FaceCoverage::FaceCoverage() = default;
// Defined here, where Engine is complete, since the unique_ptr must be able to delete it.
FaceCoverage::~FaceCoverage() = default;

namespace {

// What tells a font's face apart from the faces of other fonts but its size:
// the family name without an embedded font's " Font" and number, the
// resolved family, style and weight.
std::string identity(const std::string& family_name, int32_t family, int32_t style, int32_t weight) {
  // "DejaVu Sans Font12" loses its digits, then " Font", and becomes "DejaVu Sans". "Arial 12" has
  // digits but no " Font" before them, and is kept whole.
  size_t end = family_name.size();
  while (end > 0 && family_name[end - 1] >= '0' && family_name[end - 1] <= '9') --end;
  constexpr char kNumbered[] = " Font";
  constexpr size_t kNumberedLength = sizeof kNumbered - 1;
  const bool numbered = end < family_name.size() && end >= kNumberedLength &&
                        family_name.compare(end - kNumberedLength, kNumberedLength, kNumbered) == 0;
  std::string key = family_name.substr(0, numbered ? end - kNumberedLength : family_name.size());
  // The line break keeps the numbers apart: family 1 with style 12 must not give the same key as
  // family 11 with style 2.
  for (const int32_t value : {family, style, weight}) key += '\n' + std::to_string(value);
  return key;
}

}  // namespace

void FaceCoverage::note_font(const void* font, const std::string& file, const std::string& family_name,
                             int32_t family, int32_t style, int32_t weight, bool wide) {
  fonts_[font] = Font{file, family_name, family, wide};
  // This entry outlives the font: font_released leaves it, so a later shared font can still find
  // the file.
  files_by_identity_[identity(family_name, family, style, weight)] = file;
}

void FaceCoverage::note_shared_font(const void* font, const std::string& family_name, int32_t family,
                                    int32_t style, int32_t weight, bool wide) {
  auto known = files_by_identity_.find(identity(family_name, family, style, weight));
  if (known == files_by_identity_.end()) {
    // The null font's entry is copied whole, so its family and wide flag apply here and not the
    // arguments. If no default font was noted, nothing changes.
    same_as(font, nullptr);
    return;
  }
  fonts_[font] = Font{known->second, family_name, family, wide};
}

void FaceCoverage::font_released(const void* font) {
  auto it = uses_.find(font);
  // After two font_made calls the first release only lowers the count to 1, and the second forgets
  // the font. A font never counted is left noted.
  if (it == uses_.end() || --it->second > 0) return;
  uses_.erase(it);
  fonts_.erase(font);
}

void FaceCoverage::same_as(const void* font, const void* other) {
  auto it = fonts_.find(other);
  if (it != fonts_.end()) fonts_[font] = it->second;
}

bool FaceCoverage::wide(const void* font) const {
  auto it = fonts_.find(font);
  return it != fonts_.end() && it->second.wide;
}

const FaceCoverage::Face* FaceCoverage::face(const std::string& file, int64_t index) {
  // The entry is made before the file is opened, so a failure is remembered too and not tried
  // again. Map nodes do not move, so face pointers handed out earlier stay valid as more faces are
  // added.
  auto [it, made] = faces_.try_emplace({file, index});
  Face& face = it->second;
  if (!made) return face.read ? &face : nullptr;
  if (engine_ == nullptr) engine_ = std::make_unique<Engine>();
  FT_Face ft = nullptr;
  // The file check must come before FT_New_Face, which opens the path. Negative indexes, which a
  // registry value could hold, are refused because FreeType takes them as a query about the file,
  // not as a face.
  if (engine_->library == nullptr || !regular_file(file) || index < 0 ||
      FT_New_Face(engine_->library, file.c_str(), static_cast<FT_Long>(index), &ft) != 0)
    return nullptr;
  // Stored before the character map is chosen, so face_of can search the other faces of a
  // collection whose first has no Unicode map.
  face_counts_[file] = ft->num_faces;
  if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) == 0) {
    face.read = true;
    face.family = ft->family_name != nullptr ? ft->family_name : "";
    FT_UInt glyph = 0;
    // A glyph of 0 marks the end of the map.
    for (FT_ULong c = FT_Get_First_Char(ft, &glyph); glyph != 0; c = FT_Get_Next_Char(ft, c, &glyph))
      face.characters.push_back(static_cast<uint32_t>(c));
    // Face::has searches by halves and needs this order.
    std::sort(face.characters.begin(), face.characters.end());
  }
  FT_Done_Face(ft);
  return face.read ? &face : nullptr;
}

const FaceCoverage::Face* FaceCoverage::face_of(const Font& font) {
  const Face* first = face(font.file, 0);
  // Filled by the call above; a file that could not be opened gives 0, which skips the loop and
  // returns null.
  const int64_t count = face_counts_[font.file];
  for (int64_t index = 0; index < count && index < kCollectionFaces; ++index) {
    const Face* f = face(font.file, index);
    if (f == nullptr || f->family.empty()) continue;
    const std::string& name = font.family_name;
    // Requiring " Font" after the family keeps "DejaVu Sans Mono" from matching the face "DejaVu
    // Sans".
    if (name == f->family || name.rfind(f->family + " Font", 0) == 0) return f;
  }
  return first;
}

const std::vector<FaceCoverage::Candidate>& FaceCoverage::candidates(const Registry& registry,
                                                                    const std::string& folder) {
  if (candidates_made_) return candidates_;
  // Set before the lookup, so an absent key is remembered as well. Later calls get this list
  // whatever registry or folder they pass.
  candidates_made_ = true;
  const Registry::Key* faces = registry.find(kEngineFaces);
  if (faces == nullptr) return candidates_;
  for (const auto& typeface : faces->keys) {
    // Counts the typefaces accepted; those skipped for want of a code or file do not use up the
    // limit.
    if (candidates_.size() == kFacesLookedAt) break;
    const Registry::Key* codes = key_of(typeface.get(), "CODE");
    if (codes == nullptr || codes->keys.empty()) continue;
    const Registry::Key* code = key_of(codes, kRegularCode);
    if (code == nullptr) code = codes->keys.front().get();
    const std::string file = face_file(code, folder);
    if (file.empty()) continue;
    const int64_t family = integer_value(key_of(typeface.get(), "ATTRIBUTES"), "Family");
    candidates_.push_back(Candidate{typeface->name, file, integer_value(code, "Face Index"), family});
  }
  return candidates_;
}

FaceCoverage::Lack FaceCoverage::lacking(const void* font, const std::vector<uint32_t>& characters,
                                         const Registry& registry, const std::string& folder) {
  Lack lack;
  auto known = fonts_.find(font);
  if (known == fonts_.end() || known->second.family == zolhost::kFamilySymbol ||
      known->second.family == zolhost::kFamilyDingbats)
    return lack;
  const Face* own = face_of(known->second);
  if (own == nullptr) return lack;
  for (const uint32_t c : characters) {
    if (control(c)) continue;
    // A character past U+FFFF is listed as beyond even when the face has it.
    std::vector<uint32_t>& list = c > 0xFFFF ? lack.beyond : lack.missing;
    if ((c > 0xFFFF || !own->has(c)) && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  }
  if (lack.missing.empty() && lack.beyond.empty()) return lack;
  lack.face = own->family;
  // With only characters beyond U+FFFF there is nothing to search for, and typeface stays empty.
  if (lack.missing.empty()) return lack;
  // A face of the font's own family first (sans for sans, monospace for
  // monospace), else the first that has them.
  const Candidate* other = nullptr;
  for (const Candidate& candidate : candidates(registry, folder)) {
    const Face* f = face(candidate.file, candidate.index);
    // One face must have all the missing characters; having two of three is not enough.
    if (f == nullptr ||
        !std::all_of(lack.missing.begin(), lack.missing.end(), [&](uint32_t c) { return f->has(c); }))
      continue;
    if (candidate.family == known->second.family) {
      lack.typeface = candidate.typeface;
      return lack;
    }
    // Keeps the first match of another family while the search goes on for one of the font's own.
    if (other == nullptr) other = &candidate;
  }
  if (other != nullptr) lack.typeface = other->typeface;
  return lack;
}

std::vector<uint32_t> text_characters(const std::string& text, bool wide) {
  std::vector<uint32_t> characters;
  if (wide) {
    // An odd last byte is dropped: five bytes give two units. Surrogates stay two separate units,
    // so wide text never yields a character past U+FFFF.
    for (size_t at = 0; at + 2 <= text.size(); at += 2) {
      uint16_t unit = 0;
      std::memcpy(&unit, text.data() + at, sizeof unit);
      characters.push_back(unit);
    }
    return characters;
  }
  for (size_t at = 0; at < text.size();) {
    uint32_t c = 0;
    const int n = zolhost::utf8_character(text, at, &c);
    if (n == 0) break;
    characters.push_back(c);
    at += static_cast<size_t>(n);
  }
  return characters;
}

}  // namespace svgplay
