// Host memory pools with counting and failure injection.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "zolhost.h"

namespace zolhost {

namespace {

// Hands out zero-filled heap blocks through a table of function pointers and keeps the size of
// each live block in a map, from which the live and peak byte counts follow. The free functions
// are the table's entries: each finds its Pool through the header's owner field and calls the
// matching method. A pool registers with its host when built, and frees its blocks before it
// unregisters.
void* pool_allocate(PoolObject* object, int64_t size, int32_t flags) {
  return Pool::from(object)->allocate(size, flags);
}

void pool_release(PoolObject* object, void* block, int32_t, int32_t) { Pool::from(object)->release(block); }

void pool_destroy(PoolObject* object) {
  Pool* pool = Pool::from(object);
  Host::current().destroy_named_pool(pool);
}

void pool_free(PoolObject* object, void* block) { Pool::from(object)->release(block); }

void* pool_reallocate(PoolObject* object, void* block, int64_t size, int32_t) {
  return Pool::from(object)->reallocate(block, size);
}

}  // namespace

Pool::Pool(Host* host, std::string name, bool named) : host_(host), name_(std::move(name)) {
  header_.object.allocate = &pool_allocate;
  header_.object.release = &pool_release;
  if (named) {
    header_.object.destroy = &pool_destroy;
    header_.object.named_allocate = &pool_allocate;
    header_.object.named_free = &pool_free;
    header_.object.reallocate = &pool_reallocate;
  }
  header_.owner = this;
  host_->track_pool(this);
}

Pool::~Pool() {
  release_all();
  host_->untrack_pool(this);
}

// The cast holds only while `object` is the first member of Header.
Pool* Pool::from(PoolObject* object) { return reinterpret_cast<Header*>(object)->owner; }

void* Pool::allocate(int64_t size, int32_t /*flags*/) {
  ++allocations_;
  const bool injected = host_->take_allocation_failure();
  // With a countdown of 3, two calls pass and the third returns null. The host's own failure is
  // taken before this line, so both counters advance on each call.
  if (fail_countdown_ > 0 && --fail_countdown_ == 0) return nullptr;
  if (injected || size < 0 || size > Pool::kLargestBlock) return nullptr;
  if (byte_limit_ >= 0 && live_bytes_ + size > byte_limit_) return nullptr;
  // Every block is zero-filled; a size of 0 still gives a block of its own.
  void* block = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
  if (block == nullptr) return nullptr;
  // The map node kept by the last release is used again, so a release followed by an allocation
  // needs no new node.
  if (spare_.empty()) {
    blocks_.emplace(block, size);
  } else {
    spare_.key() = block;
    spare_.mapped() = size;
    blocks_.insert(std::move(spare_));
  }
  live_bytes_ += size;
  if (live_bytes_ > peak_bytes_) peak_bytes_ = live_bytes_;
  return block;
}

void Pool::release(void* block) {
  if (block == nullptr) return;
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    host_->add_log("ERROR: a block was released into pool " + name_ + ", which did not give it");
    throw std::logic_error("zolhost: release of a block into the wrong pool (" + name_ + ")");
  }
  live_bytes_ -= it->second;
  spare_ = blocks_.extract(it);
  std::free(block);
}

void* Pool::reallocate(void* block, int64_t size) {
  if (block == nullptr) return allocate(size, kAllocZeroed);
  const int64_t old = block_size(block);
  // Old and new block are live together: growing 60 bytes to 80 needs 140 under the limit. On
  // failure the old block stays valid.
  void* fresh = allocate(size, kAllocZeroed);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, block, static_cast<size_t>(old < size ? old : size));
  release(block);
  return fresh;
}

int64_t Pool::block_size(const void* block) const {
  auto it = blocks_.find(const_cast<void*>(block));
  if (it == blocks_.end()) throw std::logic_error("zolhost: size of a block the pool did not give");
  return it->second;
}

void Pool::release_all() {
  for (auto& [block, size] : blocks_) std::free(block);
  blocks_.clear();
  live_bytes_ = 0;
}

}  // namespace zolhost
