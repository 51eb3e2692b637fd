// The picture being drawn: the substitution library record made ready for
// a program, and the name and description of the next page.
#include "host_pictures.h"

#include <memory>
#include <mutex>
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

// An open document that reads the host's picture: its device and its
// driver control block (compared, never followed: a device that goes, or
// a new document of its own, tells it gone), and its number.
struct Reader {
  const HostDevice* device = nullptr;
  const void* dcb = nullptr;
  int64_t number = 0;
};

// How the host's picture is shared out (picture_scope.h): the openings
// counted of documents that read it, the number of the last that began,
// the first document the page name and description belong to, the open
// documents that read it, and the views.
struct PictureScope {
  int64_t openings = 0;
  int64_t numbered = 0;
  int64_t name_owner = 0;
  int64_t description_owner = 0;
  std::vector<Reader> readers;
  std::vector<std::unique_ptr<PictureView>> views;
};

// The openings the module noted on the host's devices since the last look
// (HostDevice::take_openings): each device's are gathered, and those of
// devices that read the host's picture counted here.
void gather_openings(Host& host, PictureScope& scope) {
  std::lock_guard<std::mutex> lock(host.devices_lock());
  for (HostDevice* device : host.devices()) {
    const int64_t noted = device->take_openings();
    if (!device_picture(*device)) scope.openings += noted;
  }
}

// The readers whose document is no longer open go: their device went, or
// holds no document or another one. (A reader of no device, the host not
// having seen which began, lasts to the next document that begins.)
void prune_readers(Host& host, PictureScope& scope) {
  std::lock_guard<std::mutex> lock(host.devices_lock());
  const std::vector<HostDevice*>& devices = host.devices();
  std::erase_if(scope.readers, [&](const Reader& reader) {
    if (reader.device == nullptr) return false;
    for (HostDevice* device : devices)
      if (device == reader.device) return device->record()->dcb != reader.dcb;
    return true;
  });
}

// What no open document can take, and no document to come, goes: what was
// given for documents numbered below the first open one (with none open,
// below the next). So the host keeps what the documents open at once need.
void let_go(Host& host, const PictureScope& scope, int64_t first) {
  for (const Reader& reader : scope.readers)
    if (reader.number < first) first = reader.number;
  drop_link_areas_before(host, first);
  drop_page_texts_before(host, first);
}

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

void gather_openings(Host& host) { gather_openings(host, host.state<PictureScope>()); }

int64_t picture_owner(Host& host) {
  PictureScope& scope = host.state<PictureScope>();
  gather_openings(host, scope);
  prune_readers(host, scope);
  // While documents are open, what is given is theirs; else the next's
  // (an opening since, failed, took what was given before it).
  const int64_t next = next_number(scope.openings, scope.numbered);
  let_go(host, scope, next);
  return scope.readers.empty() ? next : next - 1;
}

void document_begins(Host& host, HostDevice* device) {
  PictureScope& scope = host.state<PictureScope>();
  gather_openings(host, scope);
  device_documents_begin(host);
  // A document that reads a picture of its own takes nothing of the host's.
  if (device != nullptr && device_picture(*device)) return;
  // Its number: above every one before it, and above every opening counted
  // before it began (those that failed took what was given before them).
  const int64_t number = begun_number(scope.openings, scope.numbered);
  scope.numbered = number;
  std::erase_if(scope.readers, [&](const Reader& r) { return r.device == nullptr || r.device == device; });
  prune_readers(host, scope);
  // Any other open document may still need what was given before this
  // one began, which this one reads a view without.
  const bool others = !scope.readers.empty();
  scope.readers.push_back(Reader{device, device != nullptr ? device->record()->dcb : nullptr, number});
  if (device != nullptr) {
    if (others) {
      give_view(host, scope, *device, number);
    } else {
      drop_view(host, scope, device, device);
    }
  }
  let_go(host, scope, number);
}

void drop_picture_view(Host& host, const HostDevice& device) {
  PictureScope& scope = host.state<PictureScope>();
  drop_view(host, scope, nullptr, &device);
  std::erase_if(scope.readers, [&](const Reader& r) { return r.device == &device; });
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
