// What a guarded host routine answers for what it threw (routine_guard.h).
#include "routine_guard.h"

#include <atomic>
#include <exception>
#include <new>
#include <string>

namespace zolhost {

namespace {

std::atomic<int64_t> g_faults{0};

// The host's error log line of a fault, where a host serves the calling
// thread; nothing when the line cannot be made (the fault is counted all
// the same).
void log_fault(const char* routine, const char* what) noexcept {
  try {
    if (Host::has_current())
      Host::current().add_log(std::string("ERROR: host routine ") + routine + " failed: " + what);
  } catch (...) {
  }
}

}  // namespace

int32_t caught_failure(const char* routine) noexcept {
  int32_t status = kHostFault;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    status = kOutOfMemory;
  } catch (const std::exception& fault) {
    g_faults.fetch_add(1, std::memory_order_relaxed);
    log_fault(routine, fault.what());
  } catch (...) {
    g_faults.fetch_add(1, std::memory_order_relaxed);
    log_fault(routine, "an exception that is not a standard one");
  }
  // What the routine did not finish may be what the document needed (a
  // setting read, a message kept): its document is not delivered.
  Host::note_failure_on_devices(status);
  return status;
}

int64_t host_faults() { return g_faults.load(std::memory_order_relaxed); }

}  // namespace zolhost
