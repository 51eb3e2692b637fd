// The substitute host's output delivery object: a host object with one
// method table whose method 4748 records every file registered with it.
#include <cstring>

#include "host/methods.h"
#include "host/pictures.h"
#include "host_images.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

int32_t deliver_file(void* object, void* data, int32_t context, int32_t a, intptr_t b, MethodDescriptor* descriptor);

// The object as the module sees it: its first word is its method table.
struct DeliveryObject {
  MethodTable* table;
};

// The object, its table with one bucket and the one method it answers.
struct Delivery {
  DeliveryObject object{};
  MethodTable own{};
  MethodEntry* buckets[1] = {};
  MethodEntry entry{};
  MethodDescriptor descriptor{};
  std::vector<DeliveredFile> files;
  int64_t registered = 0;  // files ever registered
  int64_t failure = 0;

  Delivery() {
    object.table = &own;
    own.buckets = buckets;
    own.mask = 0;
    // Under the guard (routine_guard.h), as every routine the module calls is.
    descriptor.routine = reinterpret_cast<void*>(&Guarded<"the delivery object's method", &deliver_file>::call);
    entry.descriptor = &descriptor;
    entry.data = this;
    entry.number = kDeliverFileMethod;
    buckets[0] = &entry;
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;
};

std::string attribute_text(const DeliveryAttribute& a) {
  const auto length = static_cast<uint16_t>(a.value & 0xFFFF);
  return a.text != nullptr ? std::string(a.text, length) : std::string();
}

// Method 4748: a = the number of attributes, b = their address.
int32_t deliver_file(void* /*object*/, void* data, int32_t /*context*/, int32_t a, intptr_t b,
                     MethodDescriptor* /*descriptor*/) {
  // The object serves the thread the host serves (zolhost.h).
  if (const int32_t refused = Host::refusal("the delivery object's method")) return refused;
  auto* delivery = static_cast<Delivery*>(data);
  const auto* attributes = reinterpret_cast<const DeliveryAttribute*>(b);
  if (a < 0 || (a > 0 && attributes == nullptr)) return kDeliveryRequest;
  if (delivery->failure > 0 && --delivery->failure == 0) return kFileIo;
  DeliveredFile file;
  file.attribute_count = a;
  for (int32_t i = 0; i < a; ++i) {
    const DeliveryAttribute& attribute = attributes[i];
    if (attribute.code == kDeliveryKind && attribute.type == kDeliveryNumber) file.kind = attribute.value;
    if (attribute.code == kDeliveryPath && attribute.type == kDeliveryText) file.path = attribute_text(attribute);
    if (attribute.code == kDeliveryContentType && attribute.type == kDeliveryText)
      file.content_type = attribute_text(attribute);
  }
  delivery->files.push_back(file);
  ++delivery->registered;
  keep_recent(delivery->files);
  return kOk;
}

}  // namespace

void attach_delivery_object(Host& host, PictureRecord* picture) {
  if (picture != nullptr) picture->delivery_object = &host.state<Delivery>().object;
}

const std::vector<DeliveredFile>& delivered_files(Host& host) { return host.state<Delivery>().files; }

int64_t delivered_file_count(Host& host) { return host.state<Delivery>().registered; }

void fail_delivery(Host& host, int64_t nth) { host.state<Delivery>().failure = nth; }
bool delivery_failure_pending(Host& host) { return host.state<Delivery>().failure > 0; }

}  // namespace zolhost
