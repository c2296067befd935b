// Page allocator and equal-block pools. Pages are aligned to 8192 so that a
// block's page is found by masking its address; all list operations are
// constant time.
#include "runtime/mempool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/poison.h"
#include "runtime/threadstate.h"

struct PoolChunk;

/// Header of every pool page; the pool fields are used in the first page only.
struct MemBlockPool {
  PoolChunk* chunk;          ///< owning chunk (also the first word of a free page)
  MemBlockPool* next;        ///< list of pages with free blocks, or of full pages
  MemBlockPool* prev;
  void* free_list;           ///< first free block of the page
  std::int32_t free_count;
  std::int32_t unused;
  MemBlockPool* full_list;   ///< first page only: the full pages
  std::int32_t blocks_per_page;
  std::int32_t block_size;
  LockHandle lock;
};
static_assert(sizeof(MemBlockPool) <= kMemPoolPageHeader);

namespace {
using PoolPage = MemBlockPool;
// The pool's lock stays visible to leak checking.
using Headers = PageHeaders<kMemPoolPageHeader, offsetof(MemBlockPool, lock)>;

/// A page while it belongs to the page allocator.
struct FreePage {
  PoolChunk* chunk;
  FreePage* next;
  FreePage* prev;
};

enum ChunkList { kPartlyUsed, kCompletelyFree, kFull, kChunkLists };
}  // namespace

struct PoolChunk {
  PoolChunk* prev;
  PoolChunk* next;
  FreePage* first_free;
  std::int32_t free_count;
  std::int32_t page_count;
  std::int32_t list;
};

namespace {
constexpr std::uintptr_t kPageMask = ~static_cast<std::uintptr_t>(kMemPageSize - 1);

LockHandle page_lock;
PoolChunk* chunk_lists[kChunkLists];

PoolPage* page_of(const void* block) {
  return reinterpret_cast<PoolPage*>(reinterpret_cast<std::uintptr_t>(block) & kPageMask);
}

char* first_block(PoolPage* page) { return reinterpret_cast<char*>(page) + kMemPoolPageHeader; }

// ---- chunk lists (under the page lock)

void chunk_unlink(PoolChunk* chunk) {
  if (chunk->prev) chunk->prev->next = chunk->next;
  else chunk_lists[chunk->list] = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
}

void chunk_push(PoolChunk* chunk, int list) {
  chunk->list = list;
  chunk->prev = nullptr;
  chunk->next = chunk_lists[list];
  if (chunk->next) chunk->next->prev = chunk;
  chunk_lists[list] = chunk;
}

void chunk_move(PoolChunk* chunk, int list) {
  chunk_unlink(chunk);
  chunk_push(chunk, list);
}

// The pool's lock. Its header field is never poisoned, so it is read without
// opening the header: only the lock's holder may open and close headers, or
// a thread closing them would poison what the holder is working on.
LockHandle pool_lock(const MemBlockPool* pool) { return pool->lock; }

// A chunk with all its pages linked free; its slack is poisoned.
PoolChunk* chunk_create() {
  auto* chunk = static_cast<PoolChunk*>(zt_mem_int_allocate(__FILE__, __LINE__, kMemChunkSize));
  char* start = reinterpret_cast<char*>(chunk);
  char* end = start + kMemChunkSize;
  auto first = (reinterpret_cast<std::uintptr_t>(start) + 40 + kMemPageSize - 1) & kPageMask;
  char* pages = reinterpret_cast<char*>(first);
  int count = static_cast<int>((end - pages) / static_cast<std::ptrdiff_t>(kMemPageSize));
  chunk->page_count = count;
  chunk->free_count = count;
  FreePage* next = nullptr;
  for (int i = count - 1; i >= 0; --i) {
    auto* page = reinterpret_cast<FreePage*>(pages + static_cast<std::size_t>(i) * kMemPageSize);
    page->chunk = chunk;
    page->next = next;
    page->prev = nullptr;
    if (next) next->prev = page;
    next = page;
  }
  chunk->first_free = next;
  RT_POISON(start + sizeof(PoolChunk), static_cast<std::size_t>(pages - start) - sizeof(PoolChunk));
  RT_POISON(pages, static_cast<std::size_t>(end - pages));
  return chunk;
}

void chunk_release(PoolChunk* chunk) {
  RT_UNPOISON(chunk, kMemChunkSize);
  zt_mem_int_release(__FILE__, __LINE__, chunk);
}

// ---- blocks within a page (the caller has the header open)

void* block_next(void* block) {
  RT_UNPOISON(block, sizeof(void*));
  void* next = *static_cast<void**>(block);
  RT_POISON(block, sizeof(void*));
  return next;
}

void block_push(PoolPage* page, void* block, std::size_t size) {
  RT_UNPOISON(block, sizeof(void*));
  *static_cast<void**>(block) = page->free_list;
  RT_POISON(block, size);
  page->free_list = block;
}

void* block_pop(PoolPage* page) {
  void* block = page->free_list;
  page->free_list = block_next(block);
  return block;
}

// Links every block of the page into its free list, lowest address first.
void page_fill_free_list(PoolPage* page, int blocks_per_page, std::size_t block_size) {
  page->free_list = nullptr;
  page->free_count = blocks_per_page;
  char* blocks = first_block(page);
  for (int i = blocks_per_page - 1; i >= 0; --i)
    block_push(page, blocks + static_cast<std::size_t>(i) * block_size, block_size);
  std::size_t used = kMemPoolPageHeader + static_cast<std::size_t>(blocks_per_page) * block_size;
  RT_POISON(reinterpret_cast<char*>(page) + used, kMemPageSize - used);
}

// ---- the pool's page lists (headers open)

void page_unlink(Headers& h, PoolPage* first, PoolPage* page, bool full) {
  if (page->prev) h.open(page->prev)->next = page->next;
  else if (full) first->full_list = page->next;
  if (page->next) h.open(page->next)->prev = page->prev;
  page->next = page->prev = nullptr;
}

void page_push_full(Headers& h, PoolPage* first, PoolPage* page) {
  page->prev = nullptr;
  page->next = first->full_list;
  if (page->next) h.open(page->next)->prev = page;
  first->full_list = page;
}

void page_push_free(Headers& h, PoolPage* first, PoolPage* page) {
  page->prev = first;
  page->next = first->next;
  if (page->next) h.open(page->next)->prev = page;
  first->next = page;
}

// Links `fresh`, a page just taken from the page allocator, with all its
// blocks free into the pool's list of pages with free blocks.
void pool_add_page(MemBlockPool* pool, void* fresh) {
  Headers h;
  PoolPage* first = h.open(pool);
  auto* page = h.open(static_cast<PoolPage*>(fresh));
  PoolChunk* chunk = page->chunk;
  std::memset(page, 0, kMemPoolPageHeader);
  page->chunk = chunk;
  page_fill_free_list(page, first->blocks_per_page, static_cast<std::size_t>(first->block_size));
  page_push_free(h, first, page);
}

// Takes a free block from the first page, else from the first page with free
// blocks. Out: `size`, the pool's block size. Result: the block (poisoned
// still), or null when no page has one.
void* pool_take_free(MemBlockPool* pool, std::size_t* size) {
  Headers h;
  PoolPage* first = h.open(pool);
  *size = static_cast<std::size_t>(first->block_size);
  PoolPage* page = first->free_count > 0 ? first : h.open(first->next);
  if (page == nullptr) return nullptr;
  if (page != first && page->free_count == 1) {
    page_unlink(h, first, page, false);
    page_push_full(h, first, page);
  }
  --page->free_count;
  return block_pop(page);
}

// Takes a free block, adding a page when none is left. The page is taken
// with no header open: a new chunk may flush, and a flush callback may give
// blocks back to this very pool.
void* pool_take(MemBlockPool* pool, std::size_t* size) {
  for (;;) {
    if (void* block = pool_take_free(pool, size)) return block;
    pool_add_page(pool, mem_page_alloc());
  }
}

// A page goes back to the page allocator only after its header is closed:
// once given back it may belong to another thread's pool at once.
void pool_give(MemBlockPool* pool, void* block) {
  PoolPage* emptied = nullptr;
  {
    Headers h;
    PoolPage* first = h.open(pool);
    PoolPage* page = h.open(page_of(block));
    auto size = static_cast<std::size_t>(first->block_size);
    ++page->free_count;
    if (page != first && page->free_count == first->blocks_per_page) {
      page_unlink(h, first, page, false);
      emptied = page;
    } else {
      block_push(page, block, size);
      if (page != first && page->free_count == 1) {
        page_unlink(h, first, page, true);
        page_push_free(h, first, page);
      }
    }
  }
  if (emptied != nullptr) mem_page_free(emptied);
}

// Gives every page but the first back; result: the first page's lists empty.
void pool_free_other_pages(PoolPage* first) {
  for (PoolPage* list : {first->next, first->full_list}) {
    while (list != nullptr) {
      PoolPage* page = list;
      {
        Headers h;
        list = h.open(page)->next;
      }
      mem_page_free(page);
    }
  }
  first->next = nullptr;
  first->full_list = nullptr;
}

template <class Visit>
void pool_enumerate(MemBlockPool* pool, Visit visit) {
  PoolPage* pages[2];
  int blocks_per_page;
  std::size_t size;
  {
    Headers h;
    PoolPage* first = h.open(pool);
    pages[0] = first;
    pages[1] = first->full_list;
    blocks_per_page = first->blocks_per_page;
    size = static_cast<std::size_t>(first->block_size);
  }
  bool in_free_list[8120 / 8];
  for (PoolPage* list : pages) {
    for (PoolPage* page = list; page != nullptr;) {
      char* blocks;
      PoolPage* next;
      {
        Headers h;
        h.open(page);
        std::memset(in_free_list, 0, sizeof in_free_list);
        blocks = first_block(page);
        for (void* b = page->free_list; b != nullptr; b = block_next(b))
          in_free_list[(static_cast<char*>(b) - blocks) / static_cast<std::ptrdiff_t>(size)] = true;
        next = page->next;
      }
      for (int i = 0; i < blocks_per_page; ++i)
        if (!in_free_list[i]) visit(blocks + static_cast<std::size_t>(i) * size);
      page = next;
    }
  }
}
}  // namespace

void mem_page_init() {
  ModuleScope scope(MOD_MEM);
  if (page_lock == nullptr) zt_init_lock(&page_lock);
}

void* mem_page_alloc() {
  ModuleScope scope(MOD_MEM);
  zt_lock(page_lock);
  PoolChunk* chunk = chunk_lists[kPartlyUsed] ? chunk_lists[kPartlyUsed] : chunk_lists[kCompletelyFree];
  if (chunk == nullptr) {
    zt_unlock(page_lock);
    chunk = chunk_create();  // outside the page lock: it may need a shortage
    zt_lock(page_lock);
    chunk_push(chunk, kPartlyUsed);
  } else if (chunk->list == kCompletelyFree) {
    chunk_move(chunk, kPartlyUsed);
  }
  FreePage* page;
  {
    PageHeaders<sizeof(FreePage)> h;
    page = h.open(chunk->first_free);
    chunk->first_free = page->next;
    if (page->next) h.open(page->next)->prev = nullptr;
  }
  if (--chunk->free_count == 0) chunk_move(chunk, kFull);
  zt_unlock(page_lock);
  RT_UNPOISON(page, kMemPageSize);
  return page;
}

void mem_page_free(void* page_address) {
  ModuleScope scope(MOD_MEM);
  RT_UNPOISON(page_address, sizeof(FreePage));
  auto* page = static_cast<FreePage*>(page_address);
  zt_lock(page_lock);
  PoolChunk* chunk = page->chunk;
  {
    PageHeaders<sizeof(FreePage)> h;
    page->prev = nullptr;
    page->next = h.open(chunk->first_free);
    if (page->next) page->next->prev = page;
  }
  chunk->first_free = page;
  ++chunk->free_count;
  if (chunk->free_count == chunk->page_count) chunk_move(chunk, kCompletelyFree);
  else if (chunk->list == kFull) chunk_move(chunk, kPartlyUsed);
  RT_POISON(page_address, kMemPageSize);  // before the unlock: the next owner unpoisons it
  zt_unlock(page_lock);
}

void mem_page_release_free_chunks() {
  ModuleScope scope(MOD_MEM);
  if (page_lock == nullptr) return;
  zt_lock(page_lock);
  PoolChunk* chunk = chunk_lists[kCompletelyFree];
  chunk_lists[kCompletelyFree] = nullptr;
  zt_unlock(page_lock);
  while (chunk != nullptr) {
    PoolChunk* next = chunk->next;
    chunk_release(chunk);
    chunk = next;
  }
}

void mem_page_exit() {
  ModuleScope scope(MOD_MEM);
  if (page_lock == nullptr) return;
  if (chunk_lists[kPartlyUsed] || chunk_lists[kFull]) zt_debug("leaks: some memory is still left in memblocks.");
  mem_page_release_free_chunks();
  zt_delete_lock(&page_lock);
}

void mem_page_counts(int* partly_used, int* free, int* full) {
  int* out[kChunkLists] = {partly_used, free, full};
  zt_lock(page_lock);
  for (int list = 0; list < kChunkLists; ++list) {
    int n = 0;
    for (PoolChunk* c = chunk_lists[list]; c != nullptr; c = c->next) ++n;
    *out[list] = n;
  }
  zt_unlock(page_lock);
}

MemBlockPool* zt_mem_int_blkcreate(const char*, int, std::size_t block_size) {
  ModuleScope scope(MOD_MEM);
  // Checked before rounding: a size near SIZE_MAX would round to 0.
  std::size_t rounded = block_size > kMemPoolMaxBlock ? block_size : (block_size + 7) / 8 * 8;
  if (rounded == 0) rounded = 8;
  if (rounded > kMemPoolMaxBlock) {
    zt_nerror(7, "requested block size larger than %d", static_cast<int>(kMemPoolMaxBlock));
    return nullptr;
  }
  LockHandle lock = nullptr;
  zt_init_lock(&lock);
  Headers h;
  auto* first = h.open(static_cast<PoolPage*>(mem_page_alloc()));
  PoolChunk* chunk = first->chunk;
  std::memset(first, 0, kMemPoolPageHeader);
  first->chunk = chunk;
  first->block_size = static_cast<std::int32_t>(rounded);
  first->blocks_per_page = static_cast<std::int32_t>((kMemPageSize - kMemPoolPageHeader) / rounded);
  first->lock = lock;
  page_fill_free_list(first, first->blocks_per_page, rounded);
  return first;
}

void* zt_mem_blkfallocate(MemBlockPool* pool) {
  ModuleScope scope(MOD_MEM);
  std::size_t size;
  void* block = pool_take(pool, &size);
  RT_UNPOISON(block, size);
  std::memset(block, 0, size);
  return block;
}

void* zt_mem_blkallocate(MemBlockPool* pool) {
  ModuleScope scope(MOD_MEM);
  LockHandle lock = pool_lock(pool);
  std::size_t size;
  zt_lock(lock);
  void* block = pool_take(pool, &size);
  zt_unlock(lock);
  RT_UNPOISON(block, size);
  std::memset(block, 0, size);
  return block;
}

void mem_blkfrelease(MemBlockPool* pool, void* block) {
  if (block == nullptr) return;
  ModuleScope scope(MOD_MEM);
  pool_give(pool, block);
}

void zt_mem_blkrelease(MemBlockPool* pool, void* block) {
  // Null is ignored, as by the other releases: its "page" would be address 0.
  if (block == nullptr) return;
  ModuleScope scope(MOD_MEM);
  LockHandle lock = pool_lock(pool);
  zt_lock(lock);
  pool_give(pool, block);
  zt_unlock(lock);
}

void zt_mem_blkclear(MemBlockPool* pool) {
  ModuleScope scope(MOD_MEM);
  LockHandle lock = pool_lock(pool);
  zt_lock(lock);
  {
    Headers h;
    PoolPage* first = h.open(pool);
    pool_free_other_pages(first);
    RT_UNPOISON(first_block(first), kMemPageSize - kMemPoolPageHeader);
    page_fill_free_list(first, first->blocks_per_page, static_cast<std::size_t>(first->block_size));
  }
  zt_unlock(lock);
}

void zt_mem_blkdelete(MemBlockPool* pool) {
  ModuleScope scope(MOD_MEM);
  {
    Headers h;
    PoolPage* first = h.open(pool);
    zt_delete_lock(&first->lock);
    pool_free_other_pages(first);
  }
  mem_page_free(pool);
}

void zt_mem_blkenumerate(MemBlockPool* pool, void (*callback)(void* block)) {
  ModuleScope scope(MOD_MEM);
  pool_enumerate(pool, [&](void* block) { callback(block); });
}

void mem_blkenumerate_data(MemBlockPool* pool, void (*callback)(void* block, void* data), void* data) {
  ModuleScope scope(MOD_MEM);
  pool_enumerate(pool, [&](void* block) { callback(block, data); });
}

void mem_blkpool_geometry(const MemBlockPool* pool, int* blocks_per_page, int* block_size) {
  LockHandle lock = pool_lock(pool);
  zt_lock(lock);
  {
    Headers h;
    const PoolPage* first = h.open(pool);
    if (blocks_per_page) *blocks_per_page = first->blocks_per_page;
    if (block_size) *block_size = first->block_size;
  }
  zt_unlock(lock);
}

int mem_blkpool_page_count(const MemBlockPool* pool) {
  LockHandle lock = pool_lock(pool);
  zt_lock(lock);
  int count = 1;
  PoolPage* lists[2];
  {
    Headers h;
    const PoolPage* first = h.open(pool);
    lists[0] = first->next;
    lists[1] = first->full_list;
  }
  for (PoolPage* page : lists) {
    while (page != nullptr) {
      Headers h;
      page = h.open(page)->next;
      ++count;
    }
  }
  zt_unlock(lock);
  return count;
}
