// Refuses one call of a system routine of the files (fsync, unlink, fstat,
// ...) as a failing disk would: a test program that links this library
// (zoltest_system_failures) has its own definitions of those routines,
// which the host's code and the libraries it loads call, and which pass
// every call on to the C library's but the one armed. Only the thread that
// armed the refusal counts its calls (a child forked from it goes on
// counting where it was), so that other threads of a test are not met.
//
//   fail_system_call(SystemRoutine::kFsync, 3);  // the third fsync from here
//   ... the run ...
//   const bool reached = !system_failure_pending();
//   disarm_system_failure();
#pragma once

#include <cerrno>
#include <cstdint>

namespace zoltest {

enum class SystemRoutine { kFsync, kFdatasync, kUnlink, kUnlinkat, kFstat, kFstatat };

// The routine's name ("fsync", "unlinkat", ...).
const char* routine_name(SystemRoutine routine);

// From here, the nth call of `routine` on this thread (1: the next) does
// nothing and fails with `error`. 0: none fails, the calls are counted.
void fail_system_call(SystemRoutine routine, int64_t nth, int error = EIO);
// Whether the refusal armed is still to come.
bool system_failure_pending();
// The calls of the routine armed on this thread since it was armed.
int64_t system_calls_counted();
// No call fails from here, and none is counted.
void disarm_system_failure();

}  // namespace zoltest
