// A device's own picture: the page names, descriptions and hot spots a
// program gives for one device's documents (the Device calls of
// host_pictures.h and host_link_areas.h), read by that device's documents
// alone through the device record's `picture_library`.

#include <mutex>

#include "host_images.h"
#include "host_link_areas.h"
#include "host_pictures.h"
#include "picture_scope.h"
#include "zolhost.h"

namespace zolhost {

struct DevicePicture {
  GsublibRecord gsublib{};
  PictureRecord picture{};
  PictureTexts texts{};
  DataSetBox* data_set = nullptr;  // the host's, reading `areas`
  std::vector<LinkArea> areas;
  // The document of the device each area, the name and the description
  // belong to from: documents are numbered as they begin, from 1, each
  // above the openings counted on the device before it began (an opening
  // that failed took what was given before it: picture_scope.h).
  std::vector<int64_t> area_owners;
  int64_t name_owner = 0;
  int64_t description_owner = 0;
  int64_t begun = 0;  // the number of the last document seen
  // The last document seen: its task's pool and its control block's serial.
  const Pool* pool = nullptr;
  uint64_t serial = 0;
};

std::shared_ptr<DevicePicture>& device_picture(HostDevice& device) { return device.picture_; }

namespace {

// What was given for documents numbered below `first` goes.
void drop_before(DevicePicture& p, int64_t first) {
  drop_areas_before(p.areas, p.area_owners, first);
  drop_picture_texts(p.picture, p.texts, p.name_owner < first, p.description_owner < first);
}

// Notes the document open on the device, if the picture has not seen it:
// it began, and what was given for the device's earlier documents goes.
void catch_up(const HostDevice& device, DevicePicture& p) {
  const DeviceRecord& record = *device.record();
  if (record.dcb == nullptr) return;
  // The driver makes its control block in the pool of the device's task.
  const Pool* pool = record.env != nullptr && record.env->pool != nullptr ? Pool::from(record.env->pool) : nullptr;
  const uint64_t serial = pool != nullptr ? pool->block_serial(record.dcb) : 0;
  if (p.begun > 0 && pool == p.pool && serial == p.serial) return;
  p.pool = pool;
  p.serial = serial;
  p.begun = begun_number(device.openings(), p.begun);
  drop_before(p, p.begun);
}

// The document what is given now belongs to: the open one, else the next
// (the openings noted since gathered first).
int64_t owner(HostDevice& device, DevicePicture& p) {
  gather_openings(device.host());
  catch_up(device, p);
  if (device.record()->dcb != nullptr) return p.begun;
  return next_number(device.openings(), p.begun);
}

// The device's picture, made ready; null from another thread.
DevicePicture* ready(HostDevice& device, const char* what) {
  if (device.host_gone() || device.host().program_refusal(what) != kOk) return nullptr;
  prepare_picture(device);
  return device_picture(device).get();
}

// Puts a text into the device picture's record of it.
template <typename Record>
bool set_text(HostDevice& device, const char* what, std::optional<std::string_view> text, size_t room,
              Record PictureTexts::*own, Record* PictureRecord::*field, int64_t DevicePicture::*owned_from) {
  if (text && text->size() > room) return false;
  DevicePicture* p = ready(device, what);
  if (p == nullptr) return false;
  p->*owned_from = owner(device, *p);
  put_picture_text(p->picture, p->texts, text, own, field);
  return true;
}

}  // namespace

GsublibRecord* prepare_picture(HostDevice& device) {
  if (device.host_gone()) return nullptr;
  Host& host = device.host();
  if (host.program_refusal("prepare_picture") != kOk) return nullptr;
  std::shared_ptr<DevicePicture>& p = device_picture(device);
  if (!p) {
    p = std::make_shared<DevicePicture>();
    p->gsublib.picture = &p->picture;
    p->texts.options.page_flags = kCopyPageDescription;
    p->gsublib.options = &p->texts.options;
    p->data_set = attach_device_data_set(host, &p->picture, &p->areas);
    attach_delivery_object(host, &p->picture);
    device.record()->picture_library = &p->gsublib;
  }
  return &p->gsublib;
}

bool set_page_name(HostDevice& device, std::optional<std::string_view> name) {
  return set_text(device, "set_page_name", name, kPictureNameRoom, &PictureTexts::name, &PictureRecord::name,
                  &DevicePicture::name_owner);
}

bool set_page_description(HostDevice& device, std::optional<std::string_view> description) {
  return set_text(device, "set_page_description",
                  std::optional<std::string_view>(description.value_or(std::string_view())), kPictureDescriptionRoom,
                  &PictureTexts::description, &PictureRecord::description, &DevicePicture::description_owner);
}

int32_t add_link_area(HostDevice& device, const LinkArea& area) {
  DevicePicture* p = ready(device, "add_link_area");
  if (p == nullptr) return device.host_gone() ? kNoHost : kOtherThread;
  const int64_t from = owner(device, *p);
  p->areas.push_back(area);
  p->area_owners.push_back(from);
  return kOk;
}

int32_t clear_link_areas(HostDevice& device) {
  DevicePicture* p = ready(device, "clear_link_areas");
  if (p == nullptr) return device.host_gone() ? kNoHost : kOtherThread;
  std::vector<LinkArea>().swap(p->areas);
  std::vector<int64_t>().swap(p->area_owners);
  return kOk;
}

const std::vector<LinkArea>& link_areas(HostDevice& device) {
  static const std::vector<LinkArea> kNone;
  DevicePicture* p = ready(device, "link_areas");
  return p != nullptr ? p->areas : kNone;
}

void device_documents_begin(Host& host) {
  std::lock_guard<std::mutex> lock(host.devices_lock());
  for (HostDevice* device : host.devices())
    if (const std::shared_ptr<DevicePicture>& p = device_picture(*device)) catch_up(*device, *p);
}

void drop_device_picture(Host& host, DevicePicture& picture) {
  detach_device_data_set(host, picture.data_set);
  picture.data_set = nullptr;
}

}  // namespace zolhost
