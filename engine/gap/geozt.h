// The engine's tessellation containers (module GEOZT): the growable array of
// fixed-size elements and the pool of elements in blocks that never move.
// Both rely on the zero fill of the engine's memory manager. Also the
// statistics record of one tessellation job.
#pragma once

#include <cstddef>
#include <cstdint>

/// Growable array of fixed-size elements in one piece of storage. Element i
/// lies at ar + i × elsize; users append by reserving and writing past `num`.
struct VarArray {
  void* ar;              ///< storage, null exactly when `size` is 0
  std::uint32_t num;     ///< elements in use
  std::uint32_t size;    ///< elements the storage holds
  std::uint32_t elsize;  ///< bytes per element; 0 = not initialised
};

/// Largest element count of a VarArray (2^32 − 2).
inline constexpr std::uint32_t kVarArrayMaxCount = 0xFFFFFFFEu;

/// Sets `array` empty with elements of `elsize` bytes; allocates nothing.
void geozt_vararray_init(VarArray* array, std::uint32_t elsize);

/// Makes room for `n` more elements without changing the count; an array
/// whose count is 0 has its old storage zeroed first. The storage may move:
/// read `ar` afresh. Errors 1 (count + n above 2^32 − 2) and 2 (element size
/// 0) leave the array unchanged.
void geozt_vararray_reserve(VarArray* array, std::uint32_t n);

/// Trims the storage to the count, releasing it when the count is 0; an
/// array without storage is left alone.
void geozt_vararray_shrink(VarArray* array);

/// Releases the storage; count and capacity 0, element size kept.
void geozt_vararray_free(VarArray* array);

/// Element `i` of `array` as a `T` (valid while i < num).
template <typename T>
inline T* geozt_vararray_at(const VarArray* array, std::uint32_t i) {
  return reinterpret_cast<T*>(static_cast<char*>(array->ar) + std::size_t{i} * array->elsize);
}

/// One block of a BlockPool: storage of per_block elements, allocated once.
struct BlockPoolBlock {
  void* storage;         ///< per_block × elsize bytes
  std::uint32_t count;   ///< elements used in this block
};

/// Elements in equal blocks that never move, filled strictly in order.
/// Element k lies in block k / per_block at slot k mod per_block. After
/// geozt_pool_free per_block, elsize and current read −1 (pool unused).
struct BlockPool {
  VarArray blocks;             ///< BlockPoolBlock pointers, in order
  std::uint32_t per_block;     ///< elements per block
  std::uint32_t elsize;        ///< bytes per element
  std::uint32_t current;       ///< block being filled
  std::uint32_t cursor_block;  ///< read cursor: block index
  std::uint32_t cursor_slot;   ///< read cursor: slot in that block
};

/// Sets up an empty pool of `per_block` elements of `elsize` bytes per block;
/// allocates no block.
void geozt_pool_init(BlockPool* pool, std::uint32_t per_block, std::uint32_t elsize);

/// Makes sure `n` more elements can be taken without allocating, adding
/// blocks as needed (reserving 0 only creates the first block).
void geozt_pool_reserve(BlockPool* pool, std::uint32_t n);

/// Releases every block of a pool that has one and marks it unused (−1 in
/// per_block, elsize and current); a pool that never had a block is unchanged.
void geozt_pool_free(BlockPool* pool);

/// Block `i` of `pool`.
inline BlockPoolBlock* geozt_pool_block(const BlockPool* pool, std::uint32_t i) {
  return *geozt_vararray_at<BlockPoolBlock*>(&pool->blocks, i);
}

/// Number of elements taken (0 without blocks).
inline std::uint32_t geozt_pool_count(const BlockPool* pool) {
  if (pool->blocks.num == 0) return 0;
  return pool->current * pool->per_block + geozt_pool_block(pool, pool->current)->count;
}

/// Address of element `k`.
inline void* geozt_pool_element(const BlockPool* pool, std::uint32_t k) {
  return static_cast<char*>(geozt_pool_block(pool, k / pool->per_block)->storage) +
         std::size_t{pool->elsize} * (k % pool->per_block);
}

/// Address where the next element goes (moves to the next block when the
/// current one is full; a preceding reserve makes sure it exists).
inline void* geozt_pool_next_slot(BlockPool* pool) {
  BlockPoolBlock* block = geozt_pool_block(pool, pool->current);
  if (block->count == pool->per_block) {
    ++pool->current;
    return geozt_pool_block(pool, pool->current)->storage;
  }
  return static_cast<char*>(block->storage) + std::size_t{block->count} * pool->elsize;
}

/// Counts the element written at geozt_pool_next_slot.
inline void geozt_pool_commit(BlockPool* pool) {
  if (geozt_pool_block(pool, pool->current)->count == pool->per_block) ++pool->current;
  ++geozt_pool_block(pool, pool->current)->count;
}

/// Puts the read cursor on the first element.
inline void geozt_pool_rewind(BlockPool* pool) {
  pool->cursor_block = 0;
  pool->cursor_slot = 0;
}

/// The element under the read cursor, advancing the cursor; call it
/// geozt_pool_count times per pass.
inline void* geozt_pool_next(BlockPool* pool) {
  void* element = static_cast<char*>(geozt_pool_block(pool, pool->cursor_block)->storage) +
                  std::size_t{pool->elsize} * pool->cursor_slot;
  if (pool->cursor_slot + 1 < pool->per_block) {
    ++pool->cursor_slot;
  } else {
    ++pool->cursor_block;
    pool->cursor_slot = 0;
  }
  return element;
}

/// What one tessellation job processed; cleared by geozt_stats_start.
struct TessStatistics {
  double time;                          ///< start time while running, elapsed after the stop (µs)
  std::uint32_t polygons;               ///< polygons tessellated
  std::uint32_t subdivision_surfaces;   ///< subdivision surfaces tessellated
  std::uint32_t freeform_surfaces;      ///< free-form surfaces (faces) tessellated
  std::uint32_t converted_surfaces;     ///< surfaces converted to Bezier form
  std::uint32_t converted_curves;       ///< curves converted to Bezier form
  std::uint32_t triangles;              ///< triangles of the result
  std::uint32_t curves;                 ///< curves approximated
  std::uint32_t curve_points;           ///< points of the approximated curves
  std::uint32_t spacecurves;            ///< space curves approximated
};

/// Clears the record and stores the wall-clock time in microseconds.
void geozt_stats_start(TessStatistics* stats);

/// Replaces the start time by the elapsed wall-clock microseconds.
void geozt_stats_stop(TessStatistics* stats);

/// Reports a finished job: info "%d tri%s in %.1f ms ..." when it has
/// 100000 triangles or more or GEOZT's tessellate category is on, and
/// warnings 23-26 when the largest displacement exceeds `max_displace` (the
/// options' value; 0 takes the instanced object's). `instance` may be 0;
/// `job` is the job index or −1.
void geozt_stats_report(const TessStatistics* stats, std::uint32_t instance, int job, float max_displace,
                        float largest);
