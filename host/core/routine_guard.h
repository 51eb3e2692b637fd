// What a host routine the module calls answers when it cannot finish: no
// exception crosses the module's frames.
//
// Every way the module reaches host code runs it under the guard: the
// service vector's routines (service_table.cpp: the provided ones, the
// traps, the door, and the routines with a "..." tail, which ask
// themselves in their own files), and the routines the host hands the
// module in its records (pools, files, converters, the image writer, the
// data set's reader, the output data's objects, the delivery object),
// each put there as `Guarded<"name", &routine>::call`. A routine that
// throws answers as a refusal does (status_as: null for an address,
// nothing for none, 0 for a count of bytes or characters), with
// - kOutOfMemory for std::bad_alloc (the system's memory refused: the
//   module answers it as it answers a pool's null block);
// - kHostFault for anything else, a fault of the host's: logged ("ERROR:
//   host routine NAME failed: WHAT") and counted (host_faults), so that it
//   never passes unseen.
// TaskExit (xexit) alone goes on to the call boundary, as it always has.
// What the routine changed before it threw stays as it was then: the
// routines keep their records whole across a failure (a record is added
// once it is made), so that the document's failure is all a memory
// failure costs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zolhost.h"

namespace zolhost {

// The status a guarded routine answers for the exception being handled
// (call it in a catch block): kOutOfMemory, or kHostFault after the log
// line. Throws nothing.
int32_t caught_failure(const char* routine) noexcept;
// The faults the guard met (kHostFault answers) in the whole process.
int64_t host_faults();
// What a routine answers when the system's memory fails without an
// exception (a null from the C library, ENOMEM from the system, libpng's
// "out of memory"): kOutOfMemory, noted as the guard notes it, so that
// the document being drawn is not delivered (HostDevice::note_failure).
inline int32_t system_memory_failed() noexcept {
  Host::note_failure_on_devices(kOutOfMemory);
  return kOutOfMemory;
}

// Runs `body` (a routine's work) under the guard: what it answers, or
// what `routine` answers for what it threw (a count: 0).
template <typename R, bool Count = false, typename Body>
R guarded(const char* routine, Body&& body) {
  try {
    return body();
  } catch (const TaskExit&) {
    throw;
  } catch (...) {
    const int32_t status = caught_failure(routine);
    return status_as<R>(Count ? 0 : status);
  }
}

// A routine's name as a template argument.
template <size_t N>
struct RoutineName {
  char text[N];
  constexpr RoutineName(const char (&name)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = name[i];
  }
};

// `Routine` under the guard, with its own signature: what the host puts in
// a record the module calls through.
template <RoutineName Name, auto Routine>
struct Guarded;

template <RoutineName Name, typename R, typename... A, R (*Routine)(A...)>
struct Guarded<Name, Routine> {
  static R call(A... args) {
    return guarded<R>(Name.text, [&]() -> R { return Routine(args...); });
  }
};

}  // namespace zolhost
