/*
 * Allocates and frees table blocks, each a header followed by its entries, while counting the live
 * ones.
 */
#include "host/tab.h"

#include "live_counters.h"

namespace host_detail {
std::atomic<long> g_liveTableBlocks{0};
}
using host_detail::g_liveTableBlocks;

TabHeader* TBMakeSize(int capacity, std::size_t entrySize) {
  const std::size_t bytes = sizeof(TabHeader) + static_cast<std::size_t>(capacity) * entrySize;
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  // Counted only after the null check, so a failed allocation leaves the count unchanged.
  ++g_liveTableBlocks;
  return new (p) TabHeader{0, capacity};
}

void zfree(void* block) {
  if (!block) return;
  --g_liveTableBlocks;
  std::free(block);
}

void TBDelete(TabHeader* block) { zfree(block); }
