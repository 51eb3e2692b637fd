// The system routines of the files as a test program that links this
// library has them (system_failures.h): each passes its call on to the
// next definition (the C library's, or a sanitizer's in front of it), but
// the one call armed, which fails.
#include "system_failures.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zoltest {

namespace {

struct Armed {
  bool on = false;
  SystemRoutine routine = SystemRoutine::kFsync;
  int64_t nth = 0;
  int64_t calls = 0;
  int error = EIO;
};
thread_local Armed armed;

// Whether this call of `routine` is the one to refuse (errno set then).
bool refused(SystemRoutine routine) {
  if (!armed.on || armed.routine != routine) return false;
  if (++armed.calls != armed.nth) return false;
  errno = armed.error;
  return true;
}

template <typename Routine>
Routine next_definition(const char* name) {
  return reinterpret_cast<Routine>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

const char* routine_name(SystemRoutine routine) {
  switch (routine) {
    case SystemRoutine::kFsync: return "fsync";
    case SystemRoutine::kFdatasync: return "fdatasync";
    case SystemRoutine::kUnlink: return "unlink";
    case SystemRoutine::kUnlinkat: return "unlinkat";
    case SystemRoutine::kFstat: return "fstat";
    case SystemRoutine::kFstatat: return "fstatat";
  }
  return "?";
}

void fail_system_call(SystemRoutine routine, int64_t nth, int error) {
  armed = Armed{true, routine, nth, 0, error};
}

bool system_failure_pending() { return armed.on && armed.nth > armed.calls; }

int64_t system_calls_counted() { return armed.calls; }

void disarm_system_failure() { armed = Armed{}; }

}  // namespace zoltest

// The definitions the program's calls reach, their declarations the
// system headers' (with the same exception specifications).
extern "C" {

int fsync(int fd) {
  static const auto next = zoltest::next_definition<int (*)(int)>("fsync");
  return zoltest::refused(zoltest::SystemRoutine::kFsync) ? -1 : next(fd);
}

int fdatasync(int fd) {
  static const auto next = zoltest::next_definition<int (*)(int)>("fdatasync");
  return zoltest::refused(zoltest::SystemRoutine::kFdatasync) ? -1 : next(fd);
}

int unlink(const char* path) noexcept {
  static const auto next = zoltest::next_definition<int (*)(const char*)>("unlink");
  return zoltest::refused(zoltest::SystemRoutine::kUnlink) ? -1 : next(path);
}

int unlinkat(int dir, const char* path, int flags) noexcept {
  static const auto next = zoltest::next_definition<int (*)(int, const char*, int)>("unlinkat");
  return zoltest::refused(zoltest::SystemRoutine::kUnlinkat) ? -1 : next(dir, path, flags);
}

int fstat(int fd, struct stat* st) noexcept {
  static const auto next = zoltest::next_definition<int (*)(int, struct stat*)>("fstat");
  return zoltest::refused(zoltest::SystemRoutine::kFstat) ? -1 : next(fd, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) noexcept {
  static const auto next = zoltest::next_definition<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return zoltest::refused(zoltest::SystemRoutine::kFstatat) ? -1 : next(dir, path, st, flags);
}

}  // extern "C"
