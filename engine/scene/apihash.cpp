// The scene API's string hash for names that live inside one object
// definition: buckets and overflow cells in one array, chained through the
// overflow cells; when no overflow cell is left the array grows and every
// entry is inserted again.
#include <cstring>

#include "scene/apiint.h"

namespace {

// Maps names to pointers without copying the names, so each string must outlive its entry. An
// insert hashes the name to a bucket, walks that bucket's chain and either rejects a duplicate or
// appends a cell; a lookup walks the same chain. A null name marks an empty cell, so new cell
// arrays must start out zeroed.
constexpr int kInitialBuckets = 17;
constexpr int kInitialCells = 21;

ApiHashCell* new_cells(int count) {
  return static_cast<ApiHashCell*>(api_alloc(sizeof(ApiHashCell) * static_cast<std::size_t>(count)));
}

ApiHashCell* free_overflow_cell(ApiHash* hash) {
  for (int i = hash->buckets; i < hash->cells; ++i)
    if (!hash->cell[i].name) return &hash->cell[i];
  return nullptr;
}

// x = 2 * overflow + 1 gives 4x + 1 buckets and 5x + 1 cells (17/21, 37/46, 77/96 ...).
void grow(ApiHash* hash) {
  ApiHashCell* old = hash->cell;
  const int old_cells = hash->cells;
  const int x = 2 * (hash->cells - hash->buckets) + 1;
  hash->buckets = 4 * x + 1;
  hash->cells = 5 * x + 1;
  hash->cell = new_cells(hash->cells);
  hash->entries = 0;
  // A name's bucket depends on the bucket count, so entries cannot be copied across; the old array
  // must live until the last one is inserted.
  for (int i = 0; i < old_cells; ++i)
    if (old[i].name) api_hash_insert(hash, old[i].name, old[i].value);
  api_free(old);
}

}  // namespace

std::uint32_t api_hash_code(const char* name) {
  std::uint32_t h = 0;
  unsigned shift = 0;
  for (const char* p = name; *p; ++p) {
    ++shift;
    // For "ab" this gives 97, then (97 << 2) + 98 = 486, which is bucket 10 of 17. Bytes above 127
    // count as negative.
    h = (h << (shift % 32)) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    if (const std::uint32_t top = h & 0xf0000000u) {
      // The top four bits are folded into bits 4 to 7, so the result stays below 2^28.
      h &= 0x0fffffffu;
      h ^= (top >> 28) << 4;
      shift = 1;
    }
  }
  return h;
}

ApiHash* api_hash_create() {
  auto* hash = static_cast<ApiHash*>(api_alloc(sizeof(ApiHash)));
  hash->buckets = kInitialBuckets;
  hash->cells = kInitialCells;
  hash->cell = new_cells(kInitialCells);
  return hash;
}

int api_hash_insert(ApiHash* hash, const char* name, void* value) {
  for (;;) {
    ApiHashCell* cell = &hash->cell[api_hash_code(name) % static_cast<std::uint32_t>(hash->buckets)];
    if (!cell->name) {
      *cell = ApiHashCell{name, value, nullptr};
      ++hash->entries;
      return 1;
    }
    for (;; cell = cell->next) {
      // A duplicate keeps its first value. Otherwise the loop stops at the chain's tail, where the
      // new cell is attached.
      if (std::strcmp(cell->name, name) == 0) return 0;
      if (!cell->next) break;
    }
    if (ApiHashCell* free_cell = free_overflow_cell(hash)) {
      *free_cell = ApiHashCell{name, value, nullptr};
      cell->next = free_cell;
      ++hash->entries;
      return 1;
    }
    // Growing frees the array that `cell` points into, so the search restarts from the bucket.
    grow(hash);
  }
}

void* api_hash_find(const ApiHash* hash, const char* name) {
  for (const ApiHashCell* cell = &hash->cell[api_hash_code(name) % static_cast<std::uint32_t>(hash->buckets)];
       cell && cell->name; cell = cell->next)
    if (std::strcmp(cell->name, name) == 0) return cell->value;
  // A stored null value looks the same as a missing name.
  return nullptr;
}

void api_hash_destroy(ApiHash* hash, int free_names) {
  if (!hash) return;
  if (free_names)
    for (int i = 0; i < hash->cells; ++i) api_free(const_cast<char*>(hash->cell[i].name));
  api_free(hash->cell);
  api_free(hash);
}
