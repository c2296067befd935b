// Host SDK: the host heap operators.
//
// Names the library calls: VoxHeapOperators.
// Names of this layer: none (the live-block count is host_test::live_heap_blocks
// in host_test_hooks.h).
#pragma once

#include <cstddef>

/// Base of host objects that live on the host heap: new and delete go to
/// malloc and free, counting the live blocks.
class VoxHeapOperators {
 public:
  /// Allocates n bytes; throws std::bad_alloc when they cannot be had.
  static void* operator new(std::size_t n);
  static void* operator new[](std::size_t n);
  /// Releases a block of operator new; null is ignored.
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
};
