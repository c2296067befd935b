// The shader calls' module (PHEN): its start and stop steps, which make and
// free the code-entry table and the table of declared functions, and the
// caches keyed by tag paths that hold shader instances.
#include <cstring>

#include "runtime/libtree.h"
#include "scene/apiint.h"
#include "scene/zt_phen.h"

void phen_init() {
  link_entries_init();
  phen_requirements_init();
}

void phen_exit() {
  phen_requirements_exit();
  link_entries_exit();
}

// ---- tag-path cache ----

namespace {

// What precedes an entry's data block.
struct PathEntry {
  PathCacheCallback callback;
  Tag* key;
};

std::size_t key_length(const Tag* key) {
  std::size_t n = 0;
  while (key[n]) ++n;
  return n;
}

// Element by element as unsigned numbers; a key that the other extends sorts after it.
int compare_paths(const void* a, const void* b, std::size_t) {
  const Tag* x = static_cast<const Tag*>(a);
  const Tag* y = static_cast<const Tag*>(b);
  for (;; ++x, ++y) {
    if (*x == *y) {
      if (!*x) return 0;
      continue;
    }
    if (!*x) return 1;
    if (!*y) return -1;
    return *x < *y ? -1 : 1;
  }
}

void* data_of(PathEntry* entry) { return entry + 1; }

void free_entry(PathEntry* entry) {
  api_free(entry->key);
  api_free(entry);
}

struct WalkFilter {
  PathCacheCallback callback;
  void* user;
};

}  // namespace

PathCache* phen_pathcache_create() {
  auto* cache = static_cast<PathCache*>(api_alloc(sizeof(PathCache)));
  cache->tree = lib_tree_create_ptr(compare_paths, LIBTREE_UNIQUE | LIBTREE_OWNS_POOL);
  return cache;
}

void* phen_pathcache_find_or_create(PathCache* cache, const Tag* key, PathCacheCallback callback, void* user) {
  void* found = nullptr;
  if (lib_tree_find(cache->tree, key, &found)) return data_of(static_cast<PathEntry*>(found));
  const auto size = static_cast<std::size_t>(callback(2, nullptr, user));
  auto* entry = static_cast<PathEntry*>(api_alloc(sizeof(PathEntry) + size));
  entry->callback = callback;
  const std::size_t n = key_length(key) + 1;
  entry->key = static_cast<Tag*>(api_alloc(n * sizeof(Tag)));
  std::memcpy(entry->key, key, n * sizeof(Tag));
  if (!callback(0, data_of(entry), user)) {
    free_entry(entry);
    return nullptr;
  }
  lib_tree_insert(cache->tree, entry->key, entry);
  return data_of(entry);
}

void phen_pathcache_walk(PathCache* cache, PathCacheCallback filter, void* user) {
  WalkFilter f{filter, user};
  lib_tree_walk(
      cache->tree,
      [](const void*, void* value, void* data) {
        auto* entry = static_cast<PathEntry*>(value);
        const auto* w = static_cast<const WalkFilter*>(data);
        if (entry->callback == w->callback) entry->callback(3, data_of(entry), w->user);
        return 1;
      },
      &f);
}

void phen_pathcache_destroy(PathCache* cache) {
  if (!cache) return;
  lib_tree_walk(
      cache->tree,
      [](const void*, void* value, void*) {
        auto* entry = static_cast<PathEntry*>(value);
        entry->callback(1, data_of(entry), nullptr);
        free_entry(entry);
        return 1;
      },
      nullptr);
  lib_tree_destroy(cache->tree, 0);
  api_free(cache);
}
