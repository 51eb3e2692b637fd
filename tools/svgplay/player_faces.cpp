// What the replay says of a text set with characters its font's face
// lacks (face_coverage.h): the face file each font read as it was made,
// the current font, and a warning at the line of each `text`,
// `text-extent` and `text-box` that has such characters, naming a
// typeface of the registry that has them. Past the first few, the rest
// are counted in one line at the end.
#include <algorithm>
#include <cstring>

#include "host/services.h"
#include "host_files.h"
#include "host_options.h"
#include "host_encodings.h"
#include "player_state.h"

namespace svgplay::replay {

namespace {

// Texts warned of at their lines before the rest are counted.
constexpr int64_t kTextsSaid = 5;
// Characters a warning shows.
constexpr size_t kCharactersShown = 16;

}  // namespace

void Player::watch_faces(const Call& call, int64_t reads_before) {
  switch (call.spec->id) {
    case CallId::Open:
      current_font_ = nullptr;
      note_face(call, reads_before);
      return;
    case CallId::Font:
      note_face(call, reads_before);
      faces_.font_made(font_of(call.arg("name")));
      return;
    case CallId::Text: warn_lacking(call, current_font()); return;
    case CallId::TextExtent:
    case CallId::TextBox: warn_lacking(call, font_of(call.arg("font"))); return;
    default: return;
  }
}

// The font an open (the default font) or a font call made: its face is the
// file the call read last. A font call that read none handed back a font
// made before, or made a font of a face the document has open already (a
// font of another size): face_coverage.h says which.
void Player::note_face(const Call& call, int64_t reads_before) {
  SvgFontRecord* font = call.spec->id == CallId::Open ? nullptr : font_of(call.arg("name"));
  const bool read = opened_for_reading_count(host_) != reads_before;
  if (!read && (font == nullptr || faces_.noted(font))) return;
  if (!read && !faces_.knows_faces()) {
    faces_.same_as(font, nullptr);
    return;
  }
  FontQueryInfo info{};
  if (dev().yugdqft(handle_, font, &info) != kOk) {
    if (!read) faces_.same_as(font, nullptr);
    return;
  }
  FontDescriptor resolved{};
  std::memcpy(&resolved, info.descriptor, sizeof info.descriptor);
  constexpr int32_t kRoom = 256;
  char name[kRoom] = {};
  FontAttributeItem item{};
  item.code = kFontAttributeFamilyName;
  item.value.integer = kRoom;
  item.text = name;
  if (dev().yugqfat(handle_, font, &item, 1) != kOk || item.status != kOk) {
    if (!read) faces_.same_as(font, nullptr);
    return;
  }
  std::string family_name(name, strnlen(name, kRoom));
  while (!family_name.empty() && family_name.back() == ' ') family_name.pop_back();
  const bool wide = call.spec->id == CallId::Font && call.arg("charset").number == kCharsetWide;
  if (read)
    faces_.note_font(font, last_opened_for_reading(host_), family_name, resolved.family, resolved.style,
                     resolved.weight, wide);
  else
    faces_.note_shared_font(font, family_name, resolved.family, resolved.style, resolved.weight, wide);
}

// The text in UTF-8: the host's text encoding converted by its own
// transcoder (empty when it cannot be).
std::string Player::as_utf8(const std::string& text) const {
  const int32_t encoding = options_.encoding.empty() ? kEncodingUtf8 : encoding_by_name(options_.encoding);
  if (encoding == kEncodingUtf8 || text.empty()) return text;
  auto* make = reinterpret_cast<wztxtri_fn*>(host_.service(kService_wztxtri));
  auto* end = reinterpret_cast<wztxtrt_fn*>(host_.service(kService_wztxtrt));
  Converter* converter = nullptr;
  const int32_t attributes[3] = {0, 256, 0};
  if (make == nullptr || end == nullptr || make(nullptr, &converter, encoding, kEncodingUtf8, attributes, 0) != kOk ||
      converter == nullptr)
    return "";
  std::string out(4 * text.size(), '\0');
  int64_t room = static_cast<int64_t>(out.size());
  (void)converter->routine(converter, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int32_t>(text.size()), reinterpret_cast<uint8_t*>(out.data()), &room);
  end(converter);
  out.resize(static_cast<size_t>(std::clamp<int64_t>(room, 0, static_cast<int64_t>(out.size()))));
  return out;
}

void Player::warn_lacking(const Call& call, const SvgFontRecord* font) {
  const bool wide = faces_.wide(font);
  const std::string& text = call.arg("text").text;
  const FaceCoverage::Lack lack =
      faces_.lacking(font, text_characters(wide ? text : as_utf8(text), wide), registry_, font_folder(host_));
  const size_t count = lack.missing.size() + lack.beyond.size();
  if (count == 0) return;
  if (++lacking_texts_ > kTextsSaid) {
    last_lacking_line_ = call.line;
    return;
  }
  std::string shown;
  size_t n = 0;
  for (const std::vector<uint32_t>* list : {&lack.missing, &lack.beyond})
    for (const uint32_t c : *list)
      if (n++ < kCharactersShown) append_utf8(&shown, c);
  if (n > kCharactersShown) shown += "...";
  const bool one = count == 1;
  std::string says = "the face " + printable_text(lack.face) + " has no glyph for " + std::to_string(count) +
                     (one ? " character" : " characters") + " of the text (\"" + printable_text(shown) +
                     "\"): the extent counts " + (one ? "it" : "each") +
                     " as the face's missing glyph, but a browser draws " + (one ? "it" : "them") +
                     " in a face of its own, wider or narrower (docs/clients.md)";
  if (!lack.beyond.empty())
    says += "; no face serves a character past U+FFFF, as the driver measures text in 16-bit codes";
  if (!lack.typeface.empty()) {
    const std::string typeface = printable_text(lack.typeface);
    says += "; the registry's typeface '" + typeface + "' has " +
            (lack.beyond.empty() ? std::string("them") : std::string("the others")) +
            " (font NAME typeface=\"" + typeface + "\")";
  } else if (!lack.missing.empty()) {
    says += "; no typeface of the registry has them all (add a face that does: docs/registry.md, \"Adding a "
            "TrueType face\")";
  }
  std::fprintf(err_, "svgplay: warning: %s: %s: %s\n", where(call).c_str(), call.spec->name, says.c_str());
}

void Player::warn_untold_texts() {
  if (lacking_texts_ <= kTextsSaid) return;
  const int64_t more = lacking_texts_ - kTextsSaid;
  std::fprintf(err_,
               "svgplay: warning: ... and %lld more text%s with characters their font's face lacks (the last on "
               "line %d)\n",
               static_cast<long long>(more), more == 1 ? "" : "s", last_lacking_line_);
}

}  // namespace svgplay::replay
