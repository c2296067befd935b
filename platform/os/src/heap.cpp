/*
 * Wraps malloc, realloc and free, with a counter that makes a chosen number of coming allocations
 * fail.
 */
#include "os/heap.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> pending_refusals{0};
std::atomic<long> refused_calls{0};

bool refuse_this_call() {
  long pending = pending_refusals.load();
  while (pending > 0) {
    // A lost race reloads pending and tries again, so two threads cannot spend the same refusal.
    if (pending_refusals.compare_exchange_weak(pending, pending - 1)) {
      ++refused_calls;
      return true;
    }
  }
  return false;
}
}  // namespace

void* os_heap_allocate(std::size_t size) {
  if (refuse_this_call()) return nullptr;
  // malloc(0) may return null, which a caller would take for failure.
  return std::malloc(size == 0 ? 1 : size);
}

void* os_heap_reallocate(void* block, std::size_t size) {
  // As with a failed realloc, the old block stays valid and still belongs to the caller.
  if (refuse_this_call()) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void os_heap_free(void* block) { std::free(block); }

long os_heap_refuse_next(long count) { return pending_refusals.exchange(count < 0 ? 0 : count); }

long os_heap_refused_calls() { return refused_calls.load(); }
