// The system's memory made to fail: this test program replaces operator
// new and delete (every form), and, in a build without a sanitizer,
// interposes the C library's malloc, calloc, realloc, reallocarray,
// posix_memalign, aligned_alloc and memalign, so that, while armed, the
// nth allocation of one kind fails as a full memory does (operator new
// throws std::bad_alloc, the nothrow forms and the C routines answer null
// with errno ENOMEM). Every other allocation, and every one while not
// armed, goes to the C library.
//
// Which build sweeps what: the address sanitizer owns malloc and its
// family (a program of its own cannot interpose them), so there only
// operator new is refused; a plain build refuses both (a malloc refused
// also refuses the operator new that asked for it).
//
// Arming counts the calling thread's allocations alone, and nests (the
// host calls the module back within an entry).
#pragma once

#include <cstdint>

namespace zoltest {

enum class Allocation {
  kOperatorNew,  // operator new and new[], every form
  kMalloc,       // the C library's allocation routines (and operator new through them)
};

// Whether this build can refuse `kind` (kMalloc: not under a sanitizer).
bool can_refuse(Allocation kind);

class FailingAllocator {
 public:
  // From now on, the nth allocation of `kind` made while armed fails (0:
  // none fails, they are only counted). Counts from 0 again.
  static void refuse(Allocation kind, int64_t nth);
  // Allocations of the kind being refused that were made while armed.
  static int64_t counted();
  // Whether the refusal asked for was met.
  static bool refused();
  // Counts stop: nothing more is refused.
  static void reset();
  // `look` runs at the refusal, unarmed, allocating nothing that is
  // counted (null: nothing runs).
  static void at_refusal(void (*look)());
  // Where the allocation refused last was asked for, its frames on
  // standard error (for a row that fails).
  static void print_refused_call();

  // Armed while one lives (on the calling thread).
  class Armed {
   public:
    Armed();
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
  };
};

}  // namespace zoltest
