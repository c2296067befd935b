/*
 * Backs the class-level new and delete of VoxHeapOperators with malloc and free, keeping an atomic
 * count of live blocks.
 */
#include "host/heap.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "live_counters.h"

namespace host_detail {
std::atomic<long> g_liveHeapBlocks{0};
}

namespace {
void* allocate(std::size_t n) {
  // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
  // asks for one byte.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++host_detail::g_liveHeapBlocks;
  return p;
}

void release(void* p) {
  if (!p) return;
  --host_detail::g_liveHeapBlocks;
  std::free(p);
}
}  // namespace

void* VoxHeapOperators::operator new(std::size_t n) { return allocate(n); }
void* VoxHeapOperators::operator new[](std::size_t n) { return allocate(n); }
void VoxHeapOperators::operator delete(void* p) noexcept { release(p); }
void VoxHeapOperators::operator delete[](void* p) noexcept { release(p); }
