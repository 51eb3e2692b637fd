// Host memory pools with counting and failure injection.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// A pool's routines serve the thread the host serves (zolhost.h): from
// another they do nothing (an allocation answers null; a block to release
// stays where it is). What goes back to a pool is taken on the thread its
// own host serves even while that host is not the current one (a newer
// host of another thread exists): the pool is that thread's alone, and an
// opening the newer host made fail would otherwise leave its blocks there
// until the host goes.
void* pool_allocate(PoolObject* object, int64_t size, int32_t flags) {
  if (Host::refusal("a pool's allocation") != kOk) return nullptr;
  return Pool::from(object)->allocate(size, flags);
}

// Whether `pool` may give or take a block on the calling thread (a pool
// whose host went only takes blocks back, Pool::allocate refusing).
bool may_return(Pool* pool, const char* routine) {
  const Host* host = pool->host_if_alive();
  return host == nullptr || host->serves_calling_thread() || Host::refusal(routine) == kOk;
}

// A named pool (made through the kernel handle: the font engine's memory)
// gives blocks on the thread its own host serves even while another
// thread's host is current, as every pool takes them back: the engine does
// not take a refusal in the middle of its work soundly (blocks refused
// and then given again can leave its records half made, and a later call
// on them crashes), and the pool is that thread's alone. The refusal is
// met at the engine's next host call (its file's reads).
void* named_pool_allocate(PoolObject* object, int64_t size, int32_t flags) {
  Pool* pool = Pool::from(object);
  return may_return(pool, "a pool's allocation") ? pool->allocate(size, flags) : nullptr;
}

void pool_release(PoolObject* object, void* block, int32_t, int32_t) {
  Pool* pool = Pool::from(object);
  if (may_return(pool, "a pool's release")) pool->release(block);
}

void pool_destroy(PoolObject* object) {
  Pool* pool = Pool::from(object);
  if (pool->host_if_alive() != nullptr && may_return(pool, "a pool's destruction"))
    pool->host().destroy_named_pool(pool);
}

void pool_free(PoolObject* object, void* block) {
  Pool* pool = Pool::from(object);
  if (may_return(pool, "a pool's release")) pool->release(block);
}

void* pool_reallocate(PoolObject* object, void* block, int64_t size, int32_t) {
  Pool* pool = Pool::from(object);
  return may_return(pool, "a pool's reallocation") ? pool->reallocate(block, size) : nullptr;
}

}  // namespace

// The routines the module calls run under the guard (routine_guard.h): a
// block released into a pool that did not give it is refused there, logged
// and counted, and the routine goes back to the module.
Pool::Pool(Host* host, std::string name, bool named) : host_(host), name_(std::move(name)) {
  header_.object.allocate = &Guarded<"a pool's allocation", &pool_allocate>::call;
  header_.object.release = &Guarded<"a pool's release", &pool_release>::call;
  if (named) {
    header_.object.allocate = &Guarded<"a pool's allocation", &named_pool_allocate>::call;
    header_.object.destroy = &Guarded<"a pool's destruction", &pool_destroy>::call;
    header_.object.named_allocate = header_.object.allocate;
    header_.object.named_free = &Guarded<"a pool's release", &pool_free>::call;
    header_.object.reallocate = &Guarded<"a pool's reallocation", &pool_reallocate>::call;
  }
  header_.owner = this;
  host_->track_pool(this);
}

Pool::~Pool() {
  release_all();
  if (host_ != nullptr) host_->untrack_pool(this);
}

Pool* Pool::from(PoolObject* object) { return reinterpret_cast<Header*>(object)->owner; }

namespace {

constexpr uint64_t kLiveMark = 0x5A4F4C504F4F4C21ULL;  // "ZOLPOOL!"
constexpr size_t kHeaderSize = sizeof(Pool::BlockHeader);
static_assert(kHeaderSize % 16 == 0, "a block keeps the system allocation's alignment");
// Released small blocks are kept for the next allocation of their size, a
// few per size; not under the address sanitizer, which must see every
// block's release to catch a later use.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpares = false;
#else
constexpr bool kKeepSpares = true;
#endif

Pool::BlockHeader* header_before(const void* block) {
  return reinterpret_cast<Pool::BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kHeaderSize);
}

}  // namespace

void* Pool::allocate(int64_t size, int32_t /*flags*/) {
  ++allocations_;
  if (host_ == nullptr) return nullptr;  // its host went
  // The host's count of every pool's allocations (and the refusal it may
  // ask for) is its own thread's: a pool used where its host does not
  // serve (the scratch pool of the absent host that a refused thread is
  // handed, Host::general_pool) counts in its own figures alone.
  const bool injected = host_->serves_calling_thread() && host_->take_allocation_failure();
  if (fail_countdown_ > 0 && --fail_countdown_ == 0) return nullptr;
  if (injected || size < 0 || size > Pool::kLargestBlock) return nullptr;
  if (byte_limit_ >= 0 && live_bytes_ + size > byte_limit_) return nullptr;
  if (static_cast<uint64_t>(size) > SIZE_MAX - kHeaderSize) return nullptr;
  // Every block is zero-filled; a size of 0 still gives a block of its own.
  // A small block comes from the spare blocks of its size when there is one
  // (its header is written whole below, so only the block is cleared).
  const size_t bytes = kHeaderSize + static_cast<size_t>(size);
  BlockHeader* header = nullptr;
  const size_t size_class = (bytes + 15) / 16;
  if (kKeepSpares && size_class < kSpareClasses && spares_[size_class] != nullptr) {
    header = spares_[size_class];
    spares_[size_class] = header->next;
    --spare_counts_[size_class];
    std::memset(reinterpret_cast<char*>(header) + kHeaderSize, 0, static_cast<size_t>(size));
    header->prev = nullptr;
  } else {
    // A block that may become a spare is made as large as its size's step.
    header = static_cast<BlockHeader*>(std::calloc(1, size_class < kSpareClasses ? size_class * 16 : bytes));
    if (header == nullptr) {
      // The system's memory failed (not a refusal asked for): the document
      // being drawn is not delivered, whatever the caller makes of the
      // null block.
      system_memory_failed();
      return nullptr;
    }
  }
  header->owner = this;
  header->size = size;
  header->mark = kLiveMark;
  header->serial = ++serials_;
  header->next = live_;
  if (live_ != nullptr) live_->prev = header;
  live_ = header;
  ++live_blocks_;
  live_bytes_ += size;
  if (live_bytes_ > peak_bytes_) peak_bytes_ = live_bytes_;
  return reinterpret_cast<char*>(header) + kHeaderSize;
}

Pool::BlockHeader* Pool::header_of(const void* block) const {
  if (block == nullptr) return nullptr;
  BlockHeader* header = header_before(block);
  return header->mark == kLiveMark && header->owner == this ? header : nullptr;
}

bool Pool::owns(const void* block) const { return header_of(block) != nullptr; }

uint64_t Pool::block_serial(const void* block) const {
  const BlockHeader* header = header_of(block);
  return header != nullptr ? header->serial : 0;
}

void Pool::refuse_release() const {
  if (host_ != nullptr) {
    host_->note_foreign_release();
    host_->add_log("ERROR: a block was released into pool " + name_ + ", which did not give it");
  }
  throw std::logic_error("zolhost: release of a block into the wrong pool (" + name_ + ")");
}

void Pool::release(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = header_of(block);
  if (header == nullptr) refuse_release();
  if (header->prev != nullptr) header->prev->next = header->next;
  if (header->next != nullptr) header->next->prev = header->prev;
  if (live_ == header) live_ = header->next;
  --live_blocks_;
  live_bytes_ -= header->size;
  header->mark = 0;
  header->owner = nullptr;
  const size_t size_class = (kHeaderSize + static_cast<size_t>(header->size) + 15) / 16;
  if (kKeepSpares && size_class < kSpareClasses && spare_counts_[size_class] < kSparesPerClass) {
    header->next = spares_[size_class];
    spares_[size_class] = header;
    ++spare_counts_[size_class];
    return;
  }
  std::free(header);
}

void* Pool::reallocate(void* block, int64_t size) {
  if (block == nullptr) return allocate(size, kAllocZeroed);
  if (header_of(block) == nullptr) refuse_release();
  const int64_t old = block_size(block);
  void* fresh = allocate(size, kAllocZeroed);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, block, static_cast<size_t>(old < size ? old : size));
  release(block);
  return fresh;
}

int64_t Pool::block_size(const void* block) const {
  const BlockHeader* header = header_of(block);
  if (header == nullptr) throw std::logic_error("zolhost: size of a block the pool did not give");
  return header->size;
}

void Pool::release_all() {
  while (live_ != nullptr) {
    BlockHeader* next = live_->next;
    live_->mark = 0;
    std::free(live_);
    live_ = next;
  }
  live_blocks_ = 0;
  live_bytes_ = 0;
  for (size_t c = 0; c < kSpareClasses; ++c) {
    while (spares_[c] != nullptr) {
      BlockHeader* next = spares_[c]->next;
      std::free(spares_[c]);
      spares_[c] = next;
    }
    spare_counts_[c] = 0;
  }
}

}  // namespace zolhost
