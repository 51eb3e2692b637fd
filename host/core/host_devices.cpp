// The devices as the host knows them: the openings each one's documents
// began, a failure noted against the document being drawn on it, and
// which documents are open (zolhost.h, HostDevice).
#include <atomic>
#include <cstring>

#include "zolhost.h"

namespace zolhost {

namespace {

// The device's latest opening: those gathered and those noted since.
int64_t latest_opening(int64_t gathered, const DeviceRecord& record) {
  return gathered + std::atomic_ref<uint16_t>(const_cast<uint16_t&>(record.openings)).load(std::memory_order_relaxed);
}

}  // namespace

void HostDevice::note_failure(int32_t status) {
  failed_opening_ = latest_opening(openings_, record_);
  failure_ = status;
}

int32_t HostDevice::failure() const {
  return failed_opening_ == latest_opening(openings_, record_) ? failure_ : 0;
}

int32_t Host::failure_for(const char* reference) const {
  if (!serves_calling_thread()) return 0;
  std::lock_guard<std::mutex> lock(lists_);
  for (const HostDevice* d : devices_)
    if (std::memcmp(d->record()->output_file, reference, 8) == 0 && d->failure() != 0) return d->failure();
  return 0;
}

int64_t HostDevice::take_openings() {
  // The module counts on the thread the host serves, as the host reads.
  const uint16_t noted = std::atomic_ref<uint16_t>(record_.openings).exchange(0, std::memory_order_relaxed);
  openings_ += noted;
  return noted;
}

bool Host::document_open_for(const char* reference) const {
  // The device records are written by the documents drawn on the thread
  // the host serves: read there alone.
  if (program_refusal("document_open_for") != kOk) return false;
  std::lock_guard<std::mutex> lock(lists_);
  return std::any_of(devices_.begin(), devices_.end(), [&](const HostDevice* d) {
    return d->record()->dcb != nullptr && std::memcmp(d->record()->output_file, reference, 8) == 0;
  });
}

int Host::open_documents() const {
  if (!serves_calling_thread()) return 0;
  std::lock_guard<std::mutex> lock(lists_);
  int open = 0;
  for (HostDevice* d : devices_)
    if (d->record()->dcb != nullptr) ++open;
  return open;
}

}  // namespace zolhost
