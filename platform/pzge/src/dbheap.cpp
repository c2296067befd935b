#include "pzge/dbheap.h"

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include "live_counters.h"
#include "pzge/entity.h"

namespace {
// What a pointer of the heap is, so that pzdbFree releases it the right way.
struct Block {
  enum Kind { kBytes, kEntity3d, kEntity2d } kind;
  void* owner;  // the entity pointer as it was adopted
};

std::mutex g_mutex;
std::unordered_map<void*, Block>& blocks() {
  static std::unordered_map<void*, Block> map;
  return map;
}

// Records a block; a pointer the heap holds already stays one block.
void enter(void* key, Block block) {
  std::lock_guard lock(g_mutex);
  const bool added = blocks().emplace(key, block).second;
  assert(added && "pzdb_adopt: the entity belongs to the database heap already");
  if (added) ++pzge_detail::g_liveDbBlocks;
}
}  // namespace

void* pzdbAlloc(std::size_t n) {
  void* p = std::calloc(n ? n : 1, 1);
  if (!p) throw std::bad_alloc();
  enter(p, {Block::kBytes, p});
  return p;
}

PzGeEntity3d* pzdb_adopt(PzGeEntity3d* entity) {
  if (entity) enter(entity, {Block::kEntity3d, entity});
  return entity;
}

PzGeEntity2d* pzdb_adopt(PzGeEntity2d* entity) {
  if (entity) enter(entity, {Block::kEntity2d, entity});
  return entity;
}

void pzdbFree(void* p) {
  if (!p) return;
  Block block;
  {
    std::lock_guard lock(g_mutex);
    const auto found = blocks().find(p);
    if (found == blocks().end()) {
      assert(!"pzdbFree: not a block of the database heap");
      return;
    }
    block = found->second;
    blocks().erase(found);
    --pzge_detail::g_liveDbBlocks;
  }
  switch (block.kind) {
    case Block::kBytes: std::free(p); break;
    case Block::kEntity3d: delete static_cast<PzGeEntity3d*>(block.owner); break;
    case Block::kEntity2d: delete static_cast<PzGeEntity2d*>(block.owner); break;
  }
}
