// The engine's memory manager (module MEM): zero-filled blocks with an
// 8-byte header, small blocks from pools, large ones from the heap booked to
// the calling module, and shortage handling (flush, lower limits, wait,
// retry, handler, fatal exit). Sizes in "units" are bytes / 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/threadstate.h"

inline constexpr std::size_t kMemUnit = 8;              ///< bytes per unit
inline constexpr std::size_t kMemSmallBlockMax = 1000;  ///< largest pool-served length
inline constexpr int kMemSmallPoolCount = 126;          ///< pools of 8, 16, ... 1008 bytes

/// Per-module memory statistics, indexed by ModuleId. One per thread (the
/// MEM context area) and one process-wide record.
struct MemStats {
  std::int64_t size[MOD_COUNT];            ///< current size, units
  std::int64_t peak[MOD_COUNT];            ///< peak size, units
  std::int64_t baseline_peak[MOD_COUNT];   ///< process-wide peak when the record was last merged
  std::int32_t count[MOD_COUNT];           ///< current block count
  std::int32_t peak_count[MOD_COUNT];      ///< peak block count
  std::int32_t baseline_peak_count[MOD_COUNT];
};

/// A zero-filled block of `length` bytes (booked to the caller's module when
/// it comes from the heap). Never null: shortages retry until memory comes or
/// the process ends. `file` and `line` only appear in the shortage message.
void* zt_mem_int_allocate(const char* file, int line, std::size_t length);

/// Resizes `block` (null allocates) to `length` bytes keeping min(old, new)
/// bytes, the rest zero. Result: the block, which may have moved; never null.
void* zt_mem_int_reallocate(const char* file, int line, void* block, std::size_t length);

/// Returns a block of the two calls above; null is ignored.
void zt_mem_int_release(const char* file, int line, void* block);

/// As zt_mem_int_allocate, but null at once when the heap refuses.
void* zt_mem_int_test_allocate(const char* file, int line, std::size_t length);

/// As zt_mem_int_reallocate, but null (old block untouched) when the heap refuses.
void* zt_mem_int_test_reallocate(const char* file, int line, void* block, std::size_t length);

/// A copy of `text` in a new block; null for null.
char* zt_mem_int_strdup(const char* file, int line, const char* text);

/// Heap total in bytes.
std::size_t zt_mem_getsize();

/// Peak heap total ("max resident") in bytes.
std::size_t mem_get_peak();

/// Starts the manager once (locks, the 126 pools, the heap functions, the
/// virtual-memory area, mapped blocks, the MEM context area); later calls do nothing.
void zt_mem_init();

/// Stops the manager (last step of the library shutdown); allocations go
/// straight to the heap afterwards.
void mem_exit();

/// 1 while the manager is active.
int mem_active();

/// Memory handler: called on every failed attempt from the 30th on.
using MemHandler = void (*)();

/// Installs the memory handler (null removes it).
void zt_mem_error_handler(MemHandler handler);

/// Flush callback of a module: asked to give back `bytes`.
using MemFlushFn = void (*)(std::size_t bytes);

/// Sets module `module`'s flush callback (null removes it).
void mem_register_flush(int module, MemFlushFn callback);

/// Sets the high limit to `bytes` and the low limit to 3/4 of it, with info
/// "heap size limit set to %d MB"; 0 removes both silently.
/// Result: the previous high limit in bytes.
std::size_t mem_set_heap_limit(std::size_t bytes);

/// Current limits in units (0 none). Out: `high`, `low`.
void mem_get_heap_limits(std::uint64_t* high, std::uint64_t* low);

/// The limits a shortage sets for a heap of `total` units: high =
/// max(total - 800 MB, total / 2) without wrapping, low = high * 3/4.
void mem_shortage_limits(std::uint64_t total, std::uint64_t* high, std::uint64_t* low);

/// Heap functions: allocate, reallocate, free.
using MemAllocFn = void* (*)(std::size_t);
using MemReallocFn = void* (*)(void*, std::size_t);
using MemFreeFn = void (*)(void*);

/// Replaces the heap functions until zt_mem_init installs the run-time ones.
/// Result: 1, or 0 when one is null, the manager is active or two
/// replacements were made already.
int mem_set_allocator(MemAllocFn allocate, MemReallocFn reallocate, MemFreeFn release);

/// A zero-filled raw block (header: whole size, module 0), retried through the
/// shortage procedure; books the heap total only. Never null.
void* mem_raw_allocate(const char* file, int line, std::size_t length);

/// Frees a raw block; null is ignored.
void mem_raw_release(const char* file, int line, void* block);

/// One heap attempt: limit check, header {length, module}, booking (heap
/// total and module), zeroing when `zero`. Result: the block or null.
void* mem_heap_allocate(const char* file, int line, int module, std::size_t length, int zero);

/// One heap reallocation attempt of a heap block (growth zeroed, booking
/// adjusted). Result: the block or null (the old one then stays).
void* mem_heap_reallocate(const char* file, int line, void* block, std::size_t length);

/// Frees a heap block and unbooks it; null is ignored.
void mem_heap_release(const char* file, int line, void* block);

/// mem_heap_allocate retried through the shortage procedure. Never null.
void* mem_heap_allocate_retrying(const char* file, int line, int module, std::size_t length);

/// Adds (new - old) / 8 units to the heap total and updates its peak.
void mem_book_heap(std::size_t old_bytes, std::size_t new_bytes);

/// Books a block's change from `old_bytes` to `new_bytes` into the calling
/// thread's MemStats for `module` (a block more when old is 0, one less when
/// new is 0; peaks follow).
void mem_book_module(int module, std::size_t old_bytes, std::size_t new_bytes);

/// Merges a thread's statistics into the process-wide record.
void mem_stats_merge(MemStats* stats);

/// Copy of the process-wide statistics after merging the caller's.
void mem_stats_snapshot(MemStats* out);

/// Gives memory back until the heap total is at or below `target` units
/// (free pool chunks, then the modules' flush callbacks, JOB last).
/// Result: units freed.
std::uint64_t mem_flush(std::uint64_t target);

/// One step of the shortage procedure after attempt `attempt` to get `size`
/// bytes was refused: post-mortem and handler from 30, fatal at 60, flushing
/// and limits, then a 2-second wait.
void mem_shortage(const char* file, int line, std::size_t size, int attempt);

/// Raises the low limit back to high * 3/4 when it is below that (warning 4).
void mem_raise_lower_limit();

/// Writes the memory post-mortem report (once per process).
void mem_postmortem();

/// Prints the per-module statistics and the heap figures as info lines.
void zt_mem_summary();

/// Reports debug "zt_mem_check not available".
void zt_mem_check();

/// Reports debug "zt_mem_dump not available".
void zt_mem_dump();

/// Flush statistics. Out: number of flushes, seconds spent, kilobytes freed.
void mem_flush_statistics(int* flushes, double* seconds, std::uint64_t* kilobytes);
