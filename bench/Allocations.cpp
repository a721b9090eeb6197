// Heap allocations counted across the whole process: the program replaces the global
// `operator new`, and the loaded module and the host library resolve to that replacement too.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "BenchHost.h"

namespace {

// A plain load and store rather than an atomic increment: the benchmarks run on one thread,
// and a locked instruction per allocation would weigh on the plugin's figures more than on
// the floors', which allocate less.
std::atomic<std::uint64_t> allocations{0};
std::atomic<bool> counting{true};

void noteAllocation() noexcept {
  if (!counting.load(std::memory_order_relaxed)) return;
  allocations.store(allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  noteAllocation();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  noteAllocation();
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* block = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return block;
  throw std::bad_alloc();
}

class AllocationCounter : public benchmark::MemoryManager {
 public:
  void Start() override { start_ = allocations.load(std::memory_order_relaxed); }
  void Stop(Result& result) override {
    result.num_allocs =
        static_cast<std::int64_t>(allocations.load(std::memory_order_relaxed) - start_);
  }
  // The library's older entry point, which it still declares pure.
  void Stop(Result* result) override { Stop(*result); }

 private:
  std::uint64_t start_ = 0;
};

}  // namespace

namespace bench {

bool countsLoadedLibraries() noexcept {
  void* (*const ours)(std::size_t) = &::operator new;
  return dlsym(RTLD_DEFAULT, "_Znwm") == reinterpret_cast<void*>(ours);
}

benchmark::MemoryManager& allocationCounter() {
  static AllocationCounter counter;
  return counter;
}

void pauseCounting() noexcept { counting.store(false, std::memory_order_relaxed); }
void resumeCounting() noexcept { counting.store(true, std::memory_order_relaxed); }

}  // namespace bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return operator new(size, alignment, std::nothrow);
}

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
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
