// The process heap as the engine's memory manager uses it, with a test switch
// that makes the heap refuse a number of calls.
#pragma once

#include <cstddef>

/// Allocates `size` bytes (uninitialised). Result: the block, or null when
/// the heap (or the test switch) refuses.
void* os_heap_allocate(std::size_t size);

/// Resizes `block` (null allocates) to `size` bytes, moving it when needed.
/// Result: the new block, or null when refused (the old block stays valid).
void* os_heap_reallocate(void* block, std::size_t size);

/// Frees a block of os_heap_allocate or os_heap_reallocate; null is ignored.
void os_heap_free(void* block);

/// Test switch: the next `count` allocate and reallocate calls are refused
/// (0 ends the refusals). Result: the number of refusals that were pending.
long os_heap_refuse_next(long count);

/// Number of calls refused since the process started (for tests).
long os_heap_refused_calls();
