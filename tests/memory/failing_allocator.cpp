/*
 * Makes one chosen allocation fail by standing in front of the program's allocation routines. Each
 * operator new form, and in a plain build each C routine below, first asks refuse_now, which
 * counts the armed thread's calls of the chosen kind and says yes at the nth. Otherwise the
 * request goes on: operator new to malloc or posix_memalign, and those to glibc's __libc_ entry
 * points. The test sets up the shared counters with refuse, arms its thread with Armed, then reads
 * refused and counted.
 */
#include "failing_allocator.h"

#include <execinfo.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZOL_INTERPOSE_MALLOC 1
#else
#define ZOL_INTERPOSE_MALLOC 0
#endif

namespace zoltest {

namespace {

// What is refused. Written by the test between runs, read by every
// allocation: only the armed thread counts.
Allocation g_kind = Allocation::kOperatorNew;
// Counted from 1: the count is raised before it is compared, so 0 never matches and nothing is
// refused.
int64_t g_nth = 0;
int64_t g_counted = 0;
bool g_refused = false;
bool g_active = false;
// Initial-exec storage of the program itself: reading it allocates nothing.
thread_local int t_armed = 0;

// Whether this allocation of `kind` is the one to refuse (it is counted
// while armed).
void (*g_at_refusal)() = nullptr;
// Where the refused allocation was asked for.
void* g_trace[48];
int g_trace_size = 0;

// Whether this allocation of `kind` is the one to refuse (it is counted
// while armed). What runs at the refusal runs unarmed.
bool refuse_now(Allocation kind) {
  // The thread's own flag is tested first, so an unarmed thread leaves before it reads the shared
  // state.
  if (t_armed == 0 || !g_active || g_kind != kind) return false;
  // The count goes on past the nth, so one call of refuse gives a single refusal: with nth 3, the
  // fourth call counts 4 and passes.
  if (++g_counted != g_nth) return false;
  g_refused = true;
  // The depth is saved, not just a flag, since Armed objects may nest. It is 0 while the trace is
  // taken because backtrace may itself allocate, which would come back in here and be counted.
  const int armed = t_armed;
  t_armed = 0;
  g_trace_size = backtrace(g_trace, 48);
  if (g_at_refusal != nullptr) g_at_refusal();
  t_armed = armed;
  return true;
}

}  // namespace

bool can_refuse(Allocation kind) { return kind == Allocation::kOperatorNew || ZOL_INTERPOSE_MALLOC != 0; }

void FailingAllocator::refuse(Allocation kind, int64_t nth) {
  g_kind = kind;
  g_nth = nth;
  g_counted = 0;
  g_refused = false;
  g_active = true;
}

int64_t FailingAllocator::counted() { return g_counted; }
bool FailingAllocator::refused() { return g_refused; }
// The count and the refused flag stay readable until the next refuse.
void FailingAllocator::reset() { g_active = false; }
void FailingAllocator::at_refusal(void (*look)()) { g_at_refusal = look; }
// backtrace_symbols_fd writes straight to the descriptor without calling malloc, unlike
// backtrace_symbols.
void FailingAllocator::print_refused_call() { backtrace_symbols_fd(g_trace, g_trace_size, 2); }

FailingAllocator::Armed::Armed() { ++t_armed; }
FailingAllocator::Armed::~Armed() { --t_armed; }

namespace {

void* new_block(std::size_t size) {
  if (refuse_now(Allocation::kOperatorNew)) return nullptr;
  // malloc(0) may answer null, which new_or_throw would take for a full memory, so an empty
  // request asks for one byte.
  return std::malloc(size != 0 ? size : 1);
}

void* new_aligned_block(std::size_t size, std::align_val_t alignment) {
  if (refuse_now(Allocation::kOperatorNew)) return nullptr;
  void* block = nullptr;
  const auto a = static_cast<std::size_t>(alignment);
  // posix_memalign takes no alignment below a pointer's size, so with 8-byte pointers a request
  // for 4 is raised to 8.
  return ::posix_memalign(&block, a < sizeof(void*) ? sizeof(void*) : a, size != 0 ? size : 1) == 0 ? block : nullptr;
}

void* new_or_throw(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

}  // namespace zoltest

// ------------------------------------------------------------ operator new

void* operator new(std::size_t size) { return zoltest::new_or_throw(zoltest::new_block(size)); }
void* operator new[](std::size_t size) { return zoltest::new_or_throw(zoltest::new_block(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return zoltest::new_block(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return zoltest::new_block(size); }
void* operator new(std::size_t size, std::align_val_t a) {
  return zoltest::new_or_throw(zoltest::new_aligned_block(size, a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return zoltest::new_or_throw(zoltest::new_aligned_block(size, a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return zoltest::new_aligned_block(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return zoltest::new_aligned_block(size, a);
}
// One free serves every form, since both block makers above take their memory from the malloc
// family.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

// ------------------------------------------------- the C library's routines

#if ZOL_INTERPOSE_MALLOC
namespace {
// Whether this call of the C library's routines is refused (errno ENOMEM,
// as the library says it).
bool refuse_c() {
  if (!zoltest::refuse_now(zoltest::Allocation::kMalloc)) return false;
  errno = ENOMEM;
  return true;
}
}  // namespace

// The C library's own entry points, behind the names this program takes.
extern "C" {
// Declared by hand because glibc's headers don't offer them. Calling malloc from the replacements
// instead would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) { return refuse_c() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return refuse_c() ? nullptr : __libc_calloc(count, size); }
// A refused realloc leaves the old block untouched and still the caller's, as a real failure does.
void* realloc(void* block, std::size_t size) { return refuse_c() ? nullptr : __libc_realloc(block, size); }
void* reallocarray(void* block, std::size_t count, std::size_t size) {
  // Tested before refuse_c, so an overflowing request is not counted. With a 64-bit size_t, 2^60
  // items of 16 bytes would wrap to 0.
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return refuse_c() ? nullptr : __libc_realloc(block, count * size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  return refuse_c() ? nullptr : __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return refuse_c() ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  // A bad alignment is answered before anything is counted: 24 is a multiple of 8, but 24 & 23 is
  // 16, so it is no power of two.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (refuse_c()) return ENOMEM;
  void* made = __libc_memalign(alignment, size);
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}
}
#endif
