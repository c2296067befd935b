#include "host/tab.h"

#include <atomic>

namespace {
std::atomic<long> g_liveBlocks{0};
}

TabHeader* TBMakeSize(int capacity, std::size_t entrySize) {
  const std::size_t bytes = sizeof(TabHeader) + static_cast<std::size_t>(capacity) * entrySize;
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  ++g_liveBlocks;
  return new (p) TabHeader{0, capacity};
}

void zfree(void* block) {
  if (!block) return;
  --g_liveBlocks;
  std::free(block);
}

void TBDelete(TabHeader* block) { zfree(block); }

long tab_live_blocks() { return g_liveBlocks.load(); }
