// The picture being drawn: the substitution library record made ready for
// a program, and the name and description of the next page.
#include "host_pictures.h"

#include <memory>
#include <vector>


#include "host_control_blocks.h"
#include "host_images.h"
#include "host_link_areas.h"
#include "picture_scope.h"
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

// A view of the host's picture for a document that began while others of
// the host were open (picture_scope.h): the host's texts and hot spots,
// less those given for documents numbered below `first`.
struct PictureView {
  const HostDevice* device = nullptr;  // whose document reads it (never followed once gone)
  int64_t first = 0;
  GsublibRecord gsublib{};
  PictureRecord picture{};
  PictureDescriptionRecord no_description{};
  DataSetBox* data_set = nullptr;
};

// The documents begun on the host, and the first document the picture's
// page name and description belong to (picture_scope.h); the views.
struct PictureScope {
  int64_t begun = 0;
  int64_t name_owner = 0;
  int64_t description_owner = 0;
  std::vector<std::unique_ptr<PictureView>> views;
};

// The view's records as the host's picture stands now.
void refresh(const PictureScope& scope, const GsublibRecord& from, PictureView& view) {
  view.gsublib.options = from.options;
  const PictureRecord& picture = *from.picture;
  view.picture.member = picture.member;
  view.picture.name = scope.name_owner >= view.first ? picture.name : nullptr;
  view.picture.description = scope.description_owner >= view.first ? picture.description : &view.no_description;
}

// Every view, after a text of the host's picture changed.
void refresh_views(Host& host) {
  const PictureScope& scope = host.state<PictureScope>();
  const GsublibRecord* gsublib = host.state<PreparedPicture>().gsublib;
  if (gsublib == nullptr || gsublib->picture == nullptr) return;
  for (const auto& view : scope.views) refresh(scope, *gsublib, *view);
}

// The device's view goes; its record reads the host's picture again.
void drop_view(Host& host, PictureScope& scope, HostDevice* device, const HostDevice* gone) {
  for (auto it = scope.views.begin(); it != scope.views.end(); ++it) {
    if ((*it)->device != gone) continue;
    if (device != nullptr && device->record()->picture_library == &(*it)->gsublib)
      device->record()->picture_library = nullptr;
    detach_device_data_set(host, (*it)->data_set);
    scope.views.erase(it);
    return;
  }
}

// The document numbered `first` begins on `device` while others of the
// host are open: it reads a view of the host's picture of its own (a
// device with a picture of its own reads that; nothing is given through
// the host's picture until it is made ready).
void give_view(Host& host, PictureScope& scope, HostDevice& device, int64_t first) {
  drop_view(host, scope, &device, &device);
  const GsublibRecord* gsublib = host.state<PreparedPicture>().gsublib;
  DeviceRecord* record = device.record();
  if (gsublib == nullptr || gsublib->picture == nullptr || record->picture_library != nullptr) return;
  auto view = std::make_unique<PictureView>();
  view->device = &device;
  view->first = first;
  view->gsublib.picture = &view->picture;
  view->data_set = attach_device_data_set(host, &view->picture, nullptr, first);
  attach_delivery_object(host, &view->picture);
  refresh(scope, *gsublib, *view);
  record->picture_library = &view->gsublib;
  scope.views.push_back(std::move(view));
}

}  // namespace

GsublibRecord* prepare_picture(Host& host) {
  if (host.program_refusal("prepare_picture") != kOk) return nullptr;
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
                      Record* PictureRecord::*field, int64_t PictureScope::*owner) {
  if (text && text->size() > room) return false;
  GsublibRecord* gsublib = prepare_picture(host);  // null from another thread
  if (gsublib == nullptr) return false;
  host.state<PictureScope>().*owner = picture_owner(host);
  put_picture_text(*gsublib->picture, host.state<PictureTexts>(), text, own, field);
  refresh_views(host);
  return true;
}

}  // namespace

bool set_page_name(Host& host, std::optional<std::string_view> name) {
  return set_picture_text(host, name, kPictureNameRoom, &PictureTexts::name, &PictureRecord::name,
                          &PictureScope::name_owner);
}

bool set_page_description(Host& host, std::optional<std::string_view> description) {
  // A page without a description is handed an empty one: the driver keeps
  // the last description it was handed, and such a page would show the
  // page before's as its tooltip.
  return set_picture_text(host, std::optional<std::string_view>(description.value_or(std::string_view())),
                          kPictureDescriptionRoom, &PictureTexts::description, &PictureRecord::description,
                          &PictureScope::description_owner);
}

int64_t picture_owner(Host& host) {
  // While documents are open, what is given is theirs; else the next's.
  const int64_t begun = host.state<PictureScope>().begun;
  return documents_reading_host_picture(host) > 0 ? begun : begun + 1;
}

void document_begins(Host& host, HostDevice* device) {
  device_documents_begin(host);
  // A document that reads a picture of its own takes nothing of the host's.
  if (device != nullptr && device_picture(*device)) return;
  PictureScope& scope = host.state<PictureScope>();
  const int64_t number = ++scope.begun;
  // The document that begins is open already (its device holds its control
  // block): any other open one may still need what was given before, which
  // the new one reads a view without.
  if (documents_reading_host_picture(host) > 1) {
    if (device != nullptr) give_view(host, scope, *device, number);
    return;
  }
  if (device != nullptr) drop_view(host, scope, device, device);
  drop_link_areas_before(host, number);
  drop_page_texts_before(host, number);
}

void drop_picture_view(Host& host, const HostDevice& device) {
  drop_view(host, host.state<PictureScope>(), nullptr, &device);
}

void drop_page_texts_before(Host& host, int64_t first) {
  GsublibRecord* gsublib = host.state<PreparedPicture>().gsublib;
  if (gsublib == nullptr || gsublib->picture == nullptr) return;
  const PictureScope& scope = host.state<PictureScope>();
  drop_picture_texts(*gsublib->picture, host.state<PictureTexts>(), scope.name_owner < first,
                     scope.description_owner < first);
}

void drop_picture_texts(PictureRecord& picture, PictureTexts& texts, bool name, bool description) {
  if (name && picture.name == &texts.name) picture.name = nullptr;
  if (description && picture.description == &texts.description) {
    texts.description = PictureDescriptionRecord{};
    picture.description = &texts.description;
  }
}

}  // namespace zolhost
