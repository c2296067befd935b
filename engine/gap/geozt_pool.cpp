/*
 * Stores elements in separately allocated blocks listed by a growable array of pointers, so growth
 * may move the list but leaves the elements where they are. Initialising only sets fields; the
 * first reserve creates block 0, and later ones append blocks after those already there. Freeing a
 * pool that has blocks also wipes its element and block sizes, so it must be initialised again
 * before another reserve.
 */
#include "gap/geozt.h"
#include "runtime/mem.h"

namespace {
constexpr std::uint32_t kPoolUnused = 0xFFFFFFFFu;

void append_block(BlockPool* pool) {
  auto* block = static_cast<BlockPoolBlock*>(zt_mem_int_allocate("", 0, sizeof(BlockPoolBlock)));
  block->storage = zt_mem_int_allocate("", 0, std::size_t{pool->per_block} * pool->elsize);
  block->count = 0;
  geozt_vararray_reserve(&pool->blocks, 1);
  *geozt_vararray_at<BlockPoolBlock*>(&pool->blocks, pool->blocks.num) = block;
  ++pool->blocks.num;
}
}  // namespace

void geozt_pool_init(BlockPool* pool, std::uint32_t per_block, std::uint32_t elsize) {
  geozt_vararray_init(&pool->blocks, sizeof(BlockPoolBlock*));
  pool->per_block = per_block;
  pool->elsize = elsize;
  pool->current = 0;
  pool->cursor_block = 0;
  pool->cursor_slot = 0;
}

void geozt_pool_reserve(BlockPool* pool, std::uint32_t n) {
  if (pool->blocks.num == 0) append_block(pool);
  std::uint32_t i = pool->current;
  std::uint32_t remaining = n;
  for (;;) {
    std::uint32_t room = pool->per_block - geozt_pool_block(pool, i)->count;
    // An exact fit adds no further block: with 4 per block and 3 in use, reserving 5 takes 1 + 4
    // and appends one block.
    if (remaining <= room) return;
    remaining -= room;
    ++i;
    if (i >= pool->blocks.num) append_block(pool);
  }
}

void geozt_pool_free(BlockPool* pool) {
  if (pool->blocks.num == 0) return;
  for (std::uint32_t i = 0; i < pool->blocks.num; ++i) {
    BlockPoolBlock* block = geozt_pool_block(pool, i);
    zt_mem_int_release("", 0, block->storage);
    zt_mem_int_release("", 0, block);
  }
  geozt_vararray_free(&pool->blocks);
  pool->per_block = kPoolUnused;
  pool->elsize = kPoolUnused;
  pool->current = kPoolUnused;
}
