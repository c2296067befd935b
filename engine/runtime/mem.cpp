// The memory manager. Blocks carry an 8-byte header {length, module}; the
// length decides at release time whether the block goes back to a pool.
// Per-module statistics are booked into the thread's own MemStats and merged
// under a lock only now and then, so large allocations share nothing but the
// heap total.
#include "runtime/mem.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "os/heap.h"
#include "os/time.h"
#include "runtime/libhooks.h"
#include "runtime/lock.h"
#include "runtime/mempool.h"
#include "runtime/memvm.h"
#include "runtime/msg.h"

namespace {
struct MemHeader {
  std::int32_t length;  ///< bytes after the header (raw blocks: the whole size)
  std::int32_t module;  ///< ModuleId booked (0 for raw blocks)
};
static_assert(sizeof(MemHeader) == kMemUnit);
static_assert(sizeof(MemStats) == 1984);

// Totals and limits count 8-byte units: 1 << 17 of them make 1 MB, and 128 make 1 KB.
constexpr std::uint64_t kUnitsPerMB = 1u << 17;
constexpr std::uint64_t kShortageReserve = 104857600;  // 800 MB in units
// One unit short of 1 MB; the tests use >, so reports start at a full megabyte.
constexpr std::uint64_t kFlushReportUnits = 0x1FFFF;
constexpr int kHandlerAttempt = 30;
constexpr int kFatalAttempt = 60;
constexpr unsigned kShortageWaitMs = 2000;
// Leaves 16 bytes below INT32_MAX, so that a length plus its header still fits the header's int32
// field.
constexpr std::size_t kMaxLength = INT32_MAX - 2 * kMemUnit;

// While this is false, allocation still works, but without module statistics or flushing.
std::atomic<bool> active{false};
MemAllocFn heap_alloc = os_heap_allocate;
MemReallocFn heap_realloc = os_heap_reallocate;
MemFreeFn heap_free = os_heap_free;
int allocator_replacements = 0;

std::atomic<std::int64_t> heap_total{0};
std::atomic<std::int64_t> heap_peak{0};
std::atomic<std::uint64_t> high_limit{0};
std::atomic<std::uint64_t> low_limit{0};

LockHandle stats_lock, shortage_lock, postmortem_lock, flush_lock;
MemStats global_stats;
std::atomic<MemHandler> memory_handler{nullptr};
std::atomic<MemFlushFn> flush_callbacks[MOD_COUNT];
// While this is null, small blocks come from the heap too. is_pool_block judges by the present
// state, so a small block must be released in the same state, with or without pools, in which it
// was allocated.
std::atomic<MemBlockPool**> small_pools{nullptr};
std::atomic<bool> flush_running{false};
std::atomic<bool> memory_hint_given{false};
bool postmortem_written = false;
std::atomic<std::thread::id> postmortem_owner{};

int flush_count = 0;
double flush_seconds = 0;
std::uint64_t flush_kilobytes = 0;

MemHeader* header_of(void* block) { return static_cast<MemHeader*>(block) - 1; }

std::uint64_t units_to_mb(std::uint64_t units) { return units / kUnitsPerMB; }

std::uint64_t current_total() {
  std::int64_t total = heap_total.load();
  return total > 0 ? static_cast<std::uint64_t>(total) : 0;
}

bool has_resources_category() { return (zt_get_subverbosity(MOD_MEM) & MSGCAT_RESOURCES) != 0; }

// Pool i has blocks of 8 header bytes and 8 * i data bytes. Length 0 goes to pool 0, lengths 1 to
// 8 to pool 1, and 9 to pool 2 with its 24-byte blocks.
int pool_index(std::size_t length) { return static_cast<int>((length + 7) / 8); }

// A block of the small-block pools, or null when the length is not theirs.
void* pool_allocate(int module, std::size_t length) {
  MemBlockPool** pools = small_pools.load();
  if (pools == nullptr || length > kMemSmallBlockMax) return nullptr;
  auto* header = static_cast<MemHeader*>(zt_mem_blkallocate(pools[pool_index(length)]));
  header->length = static_cast<std::int32_t>(length);
  header->module = module;
  return header + 1;
}

bool is_pool_block(const MemHeader* header) {
  return small_pools.load() != nullptr && static_cast<std::size_t>(header->length) <= kMemSmallBlockMax;
}

// Runs before a heap allocation and does not know its size, so the total can pass the high limit
// until the next check. A high limit of 0 switches the check off.
void check_limits() {
  std::uint64_t high = high_limit.load();
  if (high != 0 && current_total() > high) mem_flush(low_limit.load());
}

// A length the block header cannot hold never succeeds: end at once rather
// than after two minutes of retries.
void refuse_impossible_length(std::size_t length) {
  if (length > kMaxLength) zt_nfatal(8, "can't allocate %zu bytes.", length);
}

// With retry, the heap path flushes and waits until it succeeds or gives up with a fatal error;
// without it, a refusal by the heap gives null.
void* allocate_for(const char* file, int line, int module, std::size_t length, bool retry) {
  if (void* block = pool_allocate(module, length)) return block;
  if (retry) return mem_heap_allocate_retrying(file, line, module, length);
  return mem_heap_allocate(file, line, module, length, 1);
}

void release_block(const char* file, int line, void* block) {
  MemHeader* header = header_of(block);
  if (is_pool_block(header)) {
    zt_mem_blkrelease(small_pools.load()[pool_index(static_cast<std::size_t>(header->length))], header);
    return;
  }
  mem_heap_release(file, line, block);
}

void* reallocate_for(const char* file, int line, int module, void* block, std::size_t length, bool retry) {
  if (block == nullptr) return allocate_for(file, line, module, length, retry);
  MemHeader* header = header_of(block);
  auto old_length = static_cast<std::size_t>(header->length);
  bool pools = small_pools.load() != nullptr;
  // The heap can resize the block when old and new length both belong to it. A heap block that
  // shrinks to pool size has to move, since its new length would send it to a pool at release.
  if (!is_pool_block(header) && (length > kMemSmallBlockMax || !pools)) {
    if (retry) refuse_impossible_length(length);
    for (int attempt = 1;; ++attempt) {
      if (void* moved = mem_heap_reallocate(file, line, block, length)) {
        if (attempt > 1) mem_raise_lower_limit();
        return moved;
      }
      if (!retry) return nullptr;
      mem_shortage(file, line, length, attempt);
    }
  }
  // A moved block is booked to the calling module, while a resize in the heap keeps the module in
  // the header. When this allocation fails, the old block is untouched and still belongs to the
  // caller.
  void* fresh = allocate_for(file, line, module, length, retry);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, block, std::min(old_length, length));
  release_block(file, line, block);
  return fresh;
}

// Takes the merged peaks as the thread's starting point. The thread records its own peaks
// separately, and a merge compares the sum of the two with the global peak.
void stats_area_create(void* area) {
  auto* stats = static_cast<MemStats*>(area);
  if (stats_lock == nullptr) return;
  zt_lock(stats_lock);
  std::copy(std::begin(global_stats.peak), std::end(global_stats.peak), stats->baseline_peak);
  std::copy(std::begin(global_stats.peak_count), std::end(global_stats.peak_count), stats->baseline_peak_count);
  zt_unlock(stats_lock);
}

void stats_area_delete(void* area) { mem_stats_merge(static_cast<MemStats*>(area)); }

// Reads global_stats, so stats_lock must be held. Module 0 is left out because mem_book_module
// refuses it.
bool stats_merge_is_empty(const MemStats* s) {
  for (int m = 1; m < MOD_COUNT; ++m) {
    if (s->size[m] != 0 || s->count[m] != 0) return false;
    if (s->baseline_peak[m] + s->peak[m] > global_stats.peak[m]) return false;
    if (s->baseline_peak_count[m] + s->peak_count[m] > global_stats.peak_count[m]) return false;
  }
  return true;
}

// Calls module `module`'s flush callback; result: false once the target is reached.
bool flush_module(int module, std::uint64_t target) {
  // The callback is told how many bytes are still above the target. A module without a callback
  // does not stop the round.
  if (current_total() <= target) return false;
  MemFlushFn callback = flush_callbacks[module].load();
  if (callback == nullptr) return true;
  std::uint64_t before = current_total();
  callback(static_cast<std::size_t>((before - target) * kMemUnit));
  std::uint64_t after = current_total();
  if (before > after && before - after > kFlushReportUnits && has_resources_category())
    zt_info("%-5s freed %3d MB", lib_module_tag(module), static_cast<int>(units_to_mb(before - after)));
  return true;
}

void report_limits(int code, const char* what) {
  zt_nwarning(code, "%s heap limits to %dMB-%dMB", what, static_cast<int>(units_to_mb(low_limit.load())),
              static_cast<int>(units_to_mb(high_limit.load())));
}

double seconds_now() {
  return static_cast<double>(os_monotonic_count()) / static_cast<double>(os_monotonic_frequency());
}
}  // namespace

void* zt_mem_int_allocate(const char* file, int line, std::size_t length) {
  ModuleScope scope(MOD_MEM);
  return allocate_for(file, line, lib_caller_module(), length, true);
}

void* zt_mem_int_test_allocate(const char* file, int line, std::size_t length) {
  ModuleScope scope(MOD_MEM);
  return allocate_for(file, line, lib_caller_module(), length, false);
}

void* zt_mem_int_reallocate(const char* file, int line, void* block, std::size_t length) {
  ModuleScope scope(MOD_MEM);
  return reallocate_for(file, line, lib_caller_module(), block, length, true);
}

void* zt_mem_int_test_reallocate(const char* file, int line, void* block, std::size_t length) {
  ModuleScope scope(MOD_MEM);
  return reallocate_for(file, line, lib_caller_module(), block, length, false);
}

void zt_mem_int_release(const char* file, int line, void* block) {
  if (block == nullptr) return;
  ModuleScope scope(MOD_MEM);
  release_block(file, line, block);
}

char* zt_mem_int_strdup(const char* file, int line, const char* text) {
  if (text == nullptr) return nullptr;
  ModuleScope scope(MOD_MEM);
  std::size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(allocate_for(file, line, lib_caller_module(), length, true));
  std::memcpy(copy, text, length);
  return copy;
}

std::size_t zt_mem_getsize() { return current_total() * kMemUnit; }

std::size_t mem_get_peak() { return static_cast<std::size_t>(heap_peak.load()) * kMemUnit; }

// A request for 100 bytes takes 108 from the heap and is booked as 14 units. When the heap
// refuses, nothing is booked and the result is null.
void* mem_heap_allocate(const char*, int, int module, std::size_t length, int zero) {
  if (length > kMaxLength) return nullptr;
  check_limits();
  std::size_t bytes = length + sizeof(MemHeader);
  auto* header = static_cast<MemHeader*>(heap_alloc(bytes));
  if (header == nullptr) return nullptr;
  if (zero) std::memset(header, 0, bytes);
  header->length = static_cast<std::int32_t>(length);
  header->module = module;
  mem_book_heap(0, bytes);
  mem_book_module(module, 0, bytes);
  return header + 1;
}

void* mem_heap_reallocate(const char*, int, void* block, std::size_t length) {
  if (length > kMaxLength) return nullptr;
  check_limits();
  MemHeader* header = header_of(block);
  // Length and module are read now because heap_realloc may move the block and leave header
  // invalid.
  auto old_length = static_cast<std::size_t>(header->length);
  int module = header->module;
  auto* moved = static_cast<MemHeader*>(heap_realloc(header, length + sizeof(MemHeader)));
  if (moved == nullptr) return nullptr;
  // Growth reads as zero, like a zeroed new block: from 100 to 150 bytes the last 50 are cleared.
  if (length > old_length) std::memset(reinterpret_cast<char*>(moved + 1) + old_length, 0, length - old_length);
  moved->length = static_cast<std::int32_t>(length);
  mem_book_heap(old_length + sizeof(MemHeader), length + sizeof(MemHeader));
  mem_book_module(module, old_length + sizeof(MemHeader), length + sizeof(MemHeader));
  return moved + 1;
}

void mem_heap_release(const char*, int, void* block) {
  if (block == nullptr) return;
  MemHeader* header = header_of(block);
  std::size_t bytes = static_cast<std::size_t>(header->length) + sizeof(MemHeader);
  // Booked before the block is freed, as the module is still read from its header.
  mem_book_heap(bytes, 0);
  mem_book_module(header->module, bytes, 0);
  heap_free(header);
}

void* mem_heap_allocate_retrying(const char* file, int line, int module, std::size_t length) {
  refuse_impossible_length(length);
  // The loop has no null result: it ends with a block, or mem_shortage raises the fatal error at
  // attempt 60.
  for (int attempt = 1;; ++attempt) {
    if (void* block = mem_heap_allocate(file, line, module, length, 1)) {
      if (attempt > 1) mem_raise_lower_limit();
      return block;
    }
    mem_shortage(file, line, length, attempt);
  }
}

void* mem_raw_allocate(const char* file, int line, std::size_t length) {
  ModuleScope scope(MOD_MEM);
  refuse_impossible_length(length);
  std::size_t bytes = length + sizeof(MemHeader);
  for (int attempt = 1;; ++attempt) {
    check_limits();
    auto* header = bytes <= kMaxLength ? static_cast<MemHeader*>(heap_alloc(bytes)) : nullptr;
    if (header != nullptr) {
      std::memset(header, 0, bytes);
      // Raw blocks store their whole size, header included, and keep module 0. They count in the
      // heap total but in no module, and must go back through mem_raw_release, which takes the
      // length as it stands; mem_heap_release would add the header again.
      header->length = static_cast<std::int32_t>(bytes);
      mem_book_heap(0, bytes);
      if (attempt > 1) mem_raise_lower_limit();
      return header + 1;
    }
    mem_shortage(file, line, length, attempt);
  }
}

void mem_raw_release(const char*, int, void* block) {
  if (block == nullptr) return;
  MemHeader* header = header_of(block);
  mem_book_heap(static_cast<std::size_t>(header->length), 0);
  heap_free(header);
}

void mem_book_heap(std::size_t old_bytes, std::size_t new_bytes) {
  // Whole units per block, so that a block's bookings always cancel out.
  auto units = [](std::size_t bytes) { return static_cast<std::int64_t>((bytes + kMemUnit - 1) / kMemUnit); };
  // A block resized from 108 to 208 bytes goes from 14 to 26 units, a delta of 12.
  std::int64_t delta = units(new_bytes) - units(old_bytes);
  std::int64_t total = heap_total.fetch_add(delta) + delta;
  std::int64_t peak = heap_peak.load();
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (total > peak && !heap_peak.compare_exchange_weak(peak, total)) {
  }
}

void mem_book_module(int module, std::size_t old_bytes, std::size_t new_bytes) {
  if (!active.load() || module <= 0 || module >= MOD_COUNT) return;
  auto* stats = static_cast<MemStats*>(trans_get_context_area(MOD_MEM));
  if (stats == nullptr) return;
  auto ceil_units = [](std::size_t bytes) { return static_cast<std::int64_t>((bytes + kMemUnit - 1) / kMemUnit); };
  // A thread may release what another one allocated, so the figures of one thread need not
  // balance; the sums made by mem_stats_merge do.
  stats->size[module] += ceil_units(new_bytes) - ceil_units(old_bytes);
  // Sizes include the header, so 0 is free to serve as a marker: an old size of 0 means a new
  // block, a new size of 0 a release. A resize leaves the count alone.
  if (old_bytes == 0) ++stats->count[module];
  if (new_bytes == 0) --stats->count[module];
  stats->peak[module] = std::max(stats->peak[module], stats->size[module]);
  stats->peak_count[module] = std::max(stats->peak_count[module], stats->count[module]);
}

void mem_stats_merge(MemStats* stats) {
  // mem_exit clears active before it deletes stats_lock, so a thread area deleted later does not
  // touch the lock.
  if (!active.load() || stats_lock == nullptr) return;
  zt_lock(stats_lock);
  if (!stats_merge_is_empty(stats)) {
    for (int m = 1; m < MOD_COUNT; ++m) {
      global_stats.size[m] += stats->size[m];
      stats->size[m] = 0;
      global_stats.count[m] += stats->count[m];
      stats->count[m] = 0;
      // With a baseline of 1000 units and a thread peak of 200, the global peak becomes at least
      // 1200. The two highs need not have come at the same time, so the result is an estimate.
      global_stats.peak[m] = std::max(global_stats.peak[m], stats->baseline_peak[m] + stats->peak[m]);
      stats->peak[m] = 0;
      // The thread's next peak starts from 0 on top of this base, so what has just been merged is
      // not counted twice.
      stats->baseline_peak[m] = global_stats.peak[m];
      global_stats.peak_count[m] =
          std::max(global_stats.peak_count[m], stats->baseline_peak_count[m] + stats->peak_count[m]);
      stats->peak_count[m] = 0;
      stats->baseline_peak_count[m] = global_stats.peak_count[m];
    }
  }
  zt_unlock(stats_lock);
}

void mem_stats_snapshot(MemStats* out) {
  // Brings in the calling thread's bookings. What other threads have booked since their last merge
  // is missing from the snapshot.
  if (auto* own = active.load() ? static_cast<MemStats*>(trans_get_context_area(MOD_MEM)) : nullptr)
    mem_stats_merge(own);
  if (stats_lock == nullptr) {
    *out = MemStats{};
    return;
  }
  zt_lock(stats_lock);
  *out = global_stats;
  zt_unlock(stats_lock);
}

int mem_active() { return active.load() ? 1 : 0; }

void zt_mem_error_handler(MemHandler handler) { memory_handler = handler; }

void mem_register_flush(int module, MemFlushFn callback) {
  if (module >= 0 && module < MOD_COUNT) flush_callbacks[module] = callback;
}

std::size_t mem_set_heap_limit(std::size_t bytes) {
  ModuleScope scope(MOD_MEM);
  std::size_t previous = static_cast<std::size_t>(high_limit.load()) * kMemUnit;
  // Limits are kept in units: 1 GB gives a high limit of 134217728 and a low one of 100663296. A
  // size of 0 turns the limit off.
  std::uint64_t high = bytes / kMemUnit;
  high_limit = high;
  // Three quarters without forming high * 3, which could overflow: 10 gives 2 * 3 + 2 * 3 / 4 = 7.
  low_limit = high / 4 * 3 + high % 4 * 3 / 4;
  if (bytes != 0) zt_info("heap size limit set to %d MB", static_cast<int>(bytes >> 20));
  return previous;
}

void mem_get_heap_limits(std::uint64_t* high, std::uint64_t* low) {
  *high = high_limit.load();
  *low = low_limit.load();
}

// A total of 4000 MB gives limits of 3200 and 2400 MB. At 1000 MB the reserve would leave just 200
// MB, so half the total is taken: 500 and 375 MB.
void mem_shortage_limits(std::uint64_t total, std::uint64_t* high, std::uint64_t* low) {
  std::uint64_t reserved = total > kShortageReserve ? total - kShortageReserve : 0;
  *high = std::max(reserved, total / 2);
  *low = *high / 4 * 3 + *high % 4 * 3 / 4;
}

// Takes the three functions together or not at all. Refused while the manager is active and after
// two replacements, a count that is not reset.
int mem_set_allocator(MemAllocFn allocate, MemReallocFn reallocate, MemFreeFn release) {
  if (allocate == nullptr || reallocate == nullptr || release == nullptr) return 0;
  if (active.load() || allocator_replacements >= 2) return 0;
  heap_alloc = allocate;
  heap_realloc = reallocate;
  heap_free = release;
  ++allocator_replacements;
  return 1;
}

std::uint64_t mem_flush(std::uint64_t target) {
  if (!active.load()) return 0;
  ModuleScope scope(MOD_MEM);
  std::uint64_t start_total = current_total();
  // Runs before the target is tested, so it may already make the callbacks unnecessary. What it
  // frees counts in the result.
  mem_page_release_free_chunks();
  auto freed_since_start = [&] {
    std::uint64_t now = current_total();
    return start_total > now ? start_total - now : 0;
  };
  // flush_lock is recursive and would let the same thread in again when a callback allocates;
  // flush_running stops that nesting. Another thread that finds a flush under way returns at once.
  if (flush_running.load() || target >= current_total()) return freed_since_start();
  if (!msg_trylock(flush_lock)) return freed_since_start();
  flush_running = true;
  double started = seconds_now();
  std::uint64_t before_callbacks = current_total();
  bool going = true;
  // Modules are asked in the order of their numbers until the target is reached, with MOD_JOB held
  // back to the end.
  for (int m = 0; m < MOD_COUNT && going; ++m)
    if (m != MOD_JOB) going = flush_module(m, target);
  if (going) flush_module(MOD_JOB, target);
  std::uint64_t after = current_total();
  std::uint64_t freed = before_callbacks > after ? before_callbacks - after : 0;
  double seconds = seconds_now() - started;
  ++flush_count;
  flush_seconds += seconds;
  // 128 units are 1 KB. The three counters are updated while flush_lock is held.
  flush_kilobytes += freed / 128;
  flush_running = false;
  zt_unlock(flush_lock);
  if (freed > kFlushReportUnits)
    zt_progress("scene cache flushed %d MB in %.2fs, now: %d MB", static_cast<int>(units_to_mb(freed)), seconds,
                static_cast<int>(units_to_mb(after)));
  return freed_since_start();
}

void mem_flush_statistics(int* flushes, double* seconds, std::uint64_t* kilobytes) {
  *flushes = flush_count;
  *seconds = flush_seconds;
  *kilobytes = flush_kilobytes;
}

void mem_raise_lower_limit() {
  std::uint64_t high = high_limit.load();
  // Brings the low limit back up to three quarters of the high one after mem_shortage has lowered
  // it. A low limit already there, or a high limit of 0, is left alone.
  std::uint64_t wanted = high / 4 * 3 + high % 4 * 3 / 4;
  if (high == 0 || low_limit.load() >= wanted) return;
  low_limit = wanted;
  report_limits(4, "setting");
}

// Handles one failed attempt: set limits from the present total, flush and sleep 2 seconds, after
// which the caller tries again. A handler, when set, runs from attempt 30 on, after at least 58
// seconds of sleep; attempt 60 is fatal, after at least 118.
void mem_shortage(const char* file, int line, std::size_t size, int attempt) {
  ModuleScope scope(MOD_MEM);
  MemHandler handler = memory_handler.load();
  if (attempt == kHandlerAttempt && handler != nullptr) mem_postmortem();
  if (attempt >= kHandlerAttempt && handler != nullptr) {
    if (has_resources_category()) zt_nwarning(9, "alloc of %dKB failed.", static_cast<int>(size / 1024));
    handler();
  }
  if (attempt >= kFatalAttempt) zt_nfatal(8, "can't allocate %d bytes.", static_cast<int>(size));
  bool manager_active = active.load();
  // One thread flushes while others that run short go straight to the sleep. Before the manager is
  // active the lock may not exist, so it is left alone.
  if (!manager_active || msg_trylock(shortage_lock)) {
    if (file != nullptr && file[0] != '\0')
      zt_info("allocation of %d bytes in %s line %d failed: flushing", static_cast<int>(size), file, line);
    else
      zt_info("allocation of %d bytes failed: flushing", static_cast<int>(size));
    std::uint64_t total = current_total();
    std::uint64_t high = 0, low = 0;
    mem_shortage_limits(total, &high, &low);
    high_limit = high;
    low_limit = low;
    // Given once per process and rounded down to a multiple of 50: 3230 MB becomes 3200.
    if (!memory_hint_given.exchange(true))
      zt_info("try '-memory %d' for future runs", static_cast<int>(units_to_mb(high) / 50 * 50));
    if (has_resources_category()) report_limits(7, "setting");
    // The first flush was not enough, so the target drops to three quarters of the low limit: at a
    // total of 4000 MB from 2400 to 1800 MB. The low limit is raised again after the flush.
    if (attempt >= 2) {
      std::uint64_t lowered = std::min(low, total);
      low_limit = lowered / 4 * 3 + lowered % 4 * 3 / 4;
      report_limits(8, "lowering");
    }
    mem_flush(low_limit.load());
    if (attempt >= 2) mem_raise_lower_limit();
    if (manager_active) zt_unlock(shortage_lock);
  }
  os_sleep_ms(kShortageWaitMs);
}

void mem_postmortem() {
  ModuleScope scope(MOD_MEM);
  // The lock is recursive and postmortem_written is set at the end, so neither would keep a
  // shortage during the report from starting a second one in this thread. The owner id does.
  if (postmortem_owner.load() == std::this_thread::get_id() || postmortem_lock == nullptr) return;
  zt_lock(postmortem_lock);
  if (postmortem_written) {
    zt_unlock(postmortem_lock);
    return;
  }
  postmortem_owner = std::this_thread::get_id();
  int relay = msg_relay();
  msg_set_relay(0);
  const LibHooks& hooks = lib_hooks();
  zt_info("================ memory error post-mortem ================");
  zt_info("-------- memory summary --------");
  zt_mem_summary();
  zt_info("-------- database summary --------");
  if (hooks.db_summary) hooks.db_summary();
  if (zt_get_subverbosity(MOD_MEM) & MSGCAT_DEBUG) {
    zt_info("-------- database dump --------");
    if (hooks.db_dump) hooks.db_dump();
    zt_info("-------- memory dump --------");
    zt_mem_dump();
  } else {
    zt_info("run with '-message mem debug --' for more info.");
  }
  zt_info("please try lower -memory settings.");
  msg_set_relay(relay);
  postmortem_written = true;
  postmortem_owner = std::thread::id{};
  zt_unlock(postmortem_lock);
}

void zt_mem_summary() {
  ModuleScope scope(MOD_MEM);
  if (active.load()) {
    MemStats stats;
    mem_stats_snapshot(&stats);
    std::int64_t summed = 0;
    std::int64_t blocks = 0;
    for (int m = 1; m < MOD_COUNT; ++m) {
      summed += stats.size[m];
      blocks += stats.count[m];
    }
    zt_info("  module    max KB  maxnblks        KB   nblocks    %%bytes");
    for (int m = 1; m < MOD_COUNT; ++m) {
      // Leaves out modules that peaked below 1 KB (128 units) and have no block peak.
      if (stats.peak[m] <= 127 && stats.peak_count[m] == 0) continue;
      double share = summed > 0 ? 100.0 * static_cast<double>(stats.size[m]) / static_cast<double>(summed) : 0.0;
      zt_info("%8.8s %9u %9d %9u %9d %9.2f", lib_module_tag(m), static_cast<unsigned>(stats.peak[m] / 128),
              stats.peak_count[m], static_cast<unsigned>(stats.size[m] / 128), stats.count[m], share);
    }
    zt_info("   total                     %9lu %9d    %6.2f", static_cast<unsigned long>(summed / 128),
            static_cast<int>(blocks), summed > 0 ? 100.0 : 0.0);
  }
  // Raw blocks count in these figures but not in the table above, so the two need not agree.
  zt_info("max heap memory approx. %d MB, now approx. %d MB",
          static_cast<int>(units_to_mb(static_cast<std::uint64_t>(heap_peak.load()))),
          static_cast<int>(units_to_mb(current_total())));
}

void zt_mem_check() {
  ModuleScope scope(MOD_MEM);
  zt_debug("zt_mem_check not available");
}

void zt_mem_dump() {
  ModuleScope scope(MOD_MEM);
  zt_debug("zt_mem_dump not available");
}

void zt_mem_init() {
  ModuleScope scope(MOD_MEM);
  if (active.load()) return;
  zt_init_lock(&stats_lock);
  zt_init_lock(&shortage_lock);
  zt_init_lock(&postmortem_lock);
  mem_page_init();
  zt_init_lock(&flush_lock);
  // The pools' own locks and this table are heap blocks: no pool exists yet.
  auto* pools = static_cast<MemBlockPool**>(
      mem_heap_allocate_retrying(__FILE__, __LINE__, MOD_MEM, kMemSmallPoolCount * sizeof(MemBlockPool*)));
  for (int i = 0; i < kMemSmallPoolCount; ++i)
    pools[i] = zt_mem_int_blkcreate(__FILE__, __LINE__, static_cast<std::size_t>(i + 1) * kMemUnit);
  heap_alloc = os_heap_allocate;
  heap_realloc = os_heap_reallocate;
  heap_free = os_heap_free;
  // Published after the last pool is made, because from here on small requests index this table.
  small_pools = pools;
  // Registered before active is set, since mem_book_module asks for this area from then on.
  trans_register_context_area(MOD_MEM, stats_area_create, stats_area_delete, sizeof(MemStats));
  active = true;
  mem_vm_init();
  mem_mmap_init();
}

void mem_exit() {
  ModuleScope scope(MOD_MEM);
  if (!active.load()) return;
  // Cleared first, so that new flushes and module bookings stop before the locks and pools go
  // away.
  active = false;
  mem_mmap_exit();
  mem_vm_exit();
  // From here on a release takes the heap path. The locks below need that, as they were allocated
  // before the pools existed; small blocks from the pools must have been released by now.
  MemBlockPool** pools = small_pools.exchange(nullptr);
  for (int i = 0; i < kMemSmallPoolCount; ++i) zt_mem_blkdelete(pools[i]);
  mem_heap_release(__FILE__, __LINE__, pools);
  zt_delete_lock(&flush_lock);
  mem_page_exit();
  zt_delete_lock(&postmortem_lock);
  zt_delete_lock(&shortage_lock);
  zt_delete_lock(&stats_lock);
}
