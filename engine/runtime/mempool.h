// 8-KB pages cut from large heap chunks, and MemBlockPool: a pool of equal
// blocks living in such pages (module MEM). A page of any block is its
// address rounded down to 8192. Under the address sanitizer free blocks,
// free pages and page headers are poisoned, so overruns inside pools are caught.
#pragma once

#include <cstddef>

inline constexpr std::size_t kMemPageSize = 8192;
inline constexpr std::size_t kMemChunkSize = 524000;
inline constexpr std::size_t kMemPoolPageHeader = 72;
inline constexpr std::size_t kMemPoolMaxBlock = 4060;

/// A pool of equal-sized blocks, known by its first page.
struct MemBlockPool;

/// Creates the page allocator's lock (zt_mem_init).
void mem_page_init();

/// A free page (from a partly used chunk, else a free one, else a new chunk).
void* mem_page_alloc();

/// Gives a page back to its chunk.
void mem_page_free(void* page);

/// Gives every completely free chunk back to the heap.
void mem_page_release_free_chunks();

/// Reports debug "leaks: some memory is still left in memblocks." when chunks
/// are still in use, frees the free chunks and deletes the page lock.
void mem_page_exit();

/// Counts of chunks in the three lists (partly used, free, full), for statistics.
void mem_page_counts(int* partly_used, int* free, int* full);

/// A pool of blocks of `block_size` rounded up to 8. Result: the pool, or
/// null with error 7 "requested block size larger than 4060" when a page
/// would hold fewer than 2 blocks.
MemBlockPool* zt_mem_int_blkcreate(const char* file, int line, std::size_t block_size);

/// A zero-filled block of the pool, under the pool's lock.
void* zt_mem_blkallocate(MemBlockPool* pool);

/// As zt_mem_blkallocate without the lock (the caller serialises).
void* zt_mem_blkfallocate(MemBlockPool* pool);

/// Returns a block to the pool, under the pool's lock; null is ignored.
void zt_mem_blkrelease(MemBlockPool* pool, void* block);

/// As zt_mem_blkrelease without the lock.
void mem_blkfrelease(MemBlockPool* pool, void* block);

/// Frees every block: the first page's blocks become free again and every
/// other page goes back to the page allocator.
void zt_mem_blkclear(MemBlockPool* pool);

/// Deletes the pool: its lock and all its pages, the first included.
void zt_mem_blkdelete(MemBlockPool* pool);

/// Calls `callback` with every block in use (page by page, address order);
/// takes no lock.
void zt_mem_blkenumerate(MemBlockPool* pool, void (*callback)(void* block));

/// As zt_mem_blkenumerate, passing `data` as the second argument.
void mem_blkenumerate_data(MemBlockPool* pool, void (*callback)(void* block, void* data), void* data);

/// Blocks per page and block size of a pool. Out: both (either may be null).
void mem_blkpool_geometry(const MemBlockPool* pool, int* blocks_per_page, int* block_size);

/// Number of pages the pool holds (the first page included).
int mem_blkpool_page_count(const MemBlockPool* pool);
