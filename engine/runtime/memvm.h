// Further memory services of MEM: 8-KB pages from 256-KB virtual-memory
// regions, MemVarPool (blocks in 8-byte size classes on those pages), and
// the bookkeeping of memory-mapped files.
#pragma once

#include <cstddef>

inline constexpr std::size_t kMemVmRegionSize = 262144;
inline constexpr std::size_t kMemVarPoolLargest = 2456;
inline constexpr std::size_t kMemVarPageHeader = 56;

/// A variable-size block pool.
struct MemVarPool;

/// Creates a pool; the second 32-bit word of `parameters` (or null) is the
/// largest block size (0 or above 2456 means 2456). Result: never null.
MemVarPool* zt_mem_int_vblkcreate(const char* file, int line, const int* parameters);

/// A zero-filled block of at least `size` bytes (sizes 0-8 use 8-byte blocks).
/// Result: null for a size above the pool's largest.
void* zt_mem_vblkallocate(MemVarPool* pool, std::size_t size);

/// Resizes `block` (null allocates): the same block when the rounded size is
/// unchanged, else a new block with min(old, new) bytes and the old one
/// released. Result: null for a size above the largest (the block stays).
void* zt_mem_vblkreallocate(MemVarPool* pool, void* block, std::size_t size);

/// Returns a block; null is ignored.
void zt_mem_vblkrelease(MemVarPool* pool, void* block);

/// The block size of the block's page.
std::size_t zt_mem_vblkgetsize(MemVarPool* pool, const void* block);

/// Gives every page of the pool back to the virtual-memory page area.
void zt_mem_vblkclear(MemVarPool* pool);

/// Clears the pool, deletes its lock and frees the record.
void zt_mem_int_vblkdelete(const char* file, int line, MemVarPool* pool);

/// Clears the page area and creates its lock (zt_mem_init).
void mem_vm_init();

/// Releases every region and deletes the lock (memory manager shutdown).
void mem_vm_exit();

/// A page of the area (zero-filled except its first 24 bytes).
void* mem_vm_page_take();

/// Gives a page back; a region whose pages are all free is released.
void mem_vm_page_give(void* page);

/// Number of regions the area holds.
int mem_vm_region_count();

/// Maps `size` bytes of file `fd` (writable or read-only) while the manager
/// is active, recording and booking the block to the caller's module.
/// Result: the address, or null when inactive or refused.
void* mem_mmap_file(const char* file, int line, int fd, std::size_t size, int writable);

/// Unmaps a recorded block. Result: 1; 0 with error 17 when the system
/// refuses (the record is dropped), 0 with a debug line for an address never mapped.
int mem_munmap_block(const char* file, int line, void* address);

/// Creates the mapped-block lock, tree and record pool.
void mem_mmap_init();

/// Unmaps every recorded block (warning 13 when any remain) and deletes the
/// lock, tree and record pool.
void mem_mmap_exit();
