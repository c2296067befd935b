// Anonymous virtual-memory regions and file mappings, mapped onto mmap.
#pragma once

#include <cstddef>

/// Maps `size` bytes of committed, zero-filled read-write memory.
/// Result: the region (page-aligned), or null when the system (or the test
/// switch) refuses; os_last_error then tells why.
void* os_vm_map(std::size_t size);

/// Unmaps a region of os_vm_map. Result: 1, or 0 when the system refuses.
int os_vm_unmap(void* region, std::size_t size);

/// Test switch: the next `count` os_vm_map calls are refused with "out of
/// memory". Result: the number of refusals that were pending.
long os_vm_refuse_next(long count);

/// Maps `size` bytes of the open file `fd`, shared, writable or read-only.
/// Result: the address, or null when the system refuses.
void* os_map_file(int fd, std::size_t size, int writable);

/// Unmaps a view of os_map_file. Result: 1, or 0 when the system refuses.
int os_unmap_file(void* address, std::size_t size);
