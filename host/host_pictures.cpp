// The picture being drawn: the substitution library record made ready for
// a program, and the name and description of the next page.
#include "host_pictures.h"

#include <cstring>

#include "host_control_blocks.h"
#include "host_images.h"
#include "host_link_areas.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// The substitution library record the default anchor names, or null.
GsublibRecord* named_gsublib(ControlBlocks& blocks) {
  for (const char* token : {kTokenQdrGsublib, kTokenGcbGsublib}) {
    int32_t slot = 0;
    ControlBlockAnchor* owner = nullptr;
    if (blocks.find(blocks.default_anchor(), token, &slot, &owner) != kOk) continue;
    auto* record = static_cast<GsublibRecord*>(blocks.record(owner != nullptr ? owner : blocks.default_anchor(), slot));
    if (record != nullptr) return record;
  }
  return nullptr;
}

// Whether the picture was made ready, and its record.
struct PreparedPicture {
  GsublibRecord* gsublib = nullptr;
};

}  // namespace

GsublibRecord* prepare_picture(Host& host) {
  PreparedPicture& prepared = host.state<PreparedPicture>();
  if (prepared.gsublib != nullptr) return prepared.gsublib;
  ControlBlocks& blocks = host.control_blocks();
  GsublibRecord* gsublib = named_gsublib(blocks);
  if (gsublib == nullptr) gsublib = blocks.install_gsublib(kTokenGcbGsublib);
  if (gsublib == nullptr || gsublib->picture == nullptr) return nullptr;
  PictureTexts& texts = host.state<PictureTexts>();
  texts.options.page_flags = kCopyPageDescription;
  if (gsublib->options == nullptr) gsublib->options = &texts.options;
  attach_link_area_data_set(host, gsublib->picture);
  attach_delivery_object(host, gsublib->picture);
  prepared.gsublib = gsublib;
  return gsublib;
}

namespace {

// Puts a text into the picture's record of it (`own`), and the record into
// the picture record's field for it (`field`); none: the field is null.
template <typename Record>
bool set_picture_text(Host& host, std::optional<std::string_view> text, size_t room, Record PictureTexts::*own,
                      Record* PictureRecord::*field) {
  if (text && text->size() > room) return false;
  GsublibRecord* gsublib = prepare_picture(host);
  if (gsublib == nullptr) return false;
  PictureRecord* picture = gsublib->picture;
  picture->*field = nullptr;
  if (!text) return true;
  Record& record = host.state<PictureTexts>().*own;
  record = Record{};
  if constexpr (requires { record.has_name; }) record.has_name = 1;
  record.length = static_cast<int16_t>(text->size());
  if (!text->empty()) std::memcpy(record.text, text->data(), text->size());
  picture->*field = &record;
  return true;
}

}  // namespace

bool set_page_name(Host& host, std::optional<std::string_view> name) {
  return set_picture_text(host, name, kPictureNameRoom, &PictureTexts::name, &PictureRecord::name);
}

bool set_page_description(Host& host, std::optional<std::string_view> description) {
  // A page without a description is handed an empty one: the driver keeps
  // the last description it was handed, and such a page would show the
  // page before's as its tooltip.
  return set_picture_text(host, std::optional<std::string_view>(description.value_or(std::string_view())),
                          kPictureDescriptionRoom, &PictureTexts::description, &PictureRecord::description);
}

}  // namespace zolhost
