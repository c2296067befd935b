/*
 * Drives the path cache with four keys and a callback that stands in for a cache entry's whole
 * life, logging what the cache asks for. The callback reaches its log through a file-wide pointer,
 * so a test must set that pointer before the first cache call and clear it before the log goes out
 * of scope. The log then shows walk order and destruction.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/api_fixture.h"
#include "scene/zt_phen.h"

namespace {

using PathCacheTest = ApiFixture;

// Each entry holds the id its creator passed; the log records every op.
struct Log {
  int next_id = 0;
  bool refuse = false;
  std::vector<std::pair<int, int>> ops;  // (op, id)
};
Log* log_of = nullptr;

std::intptr_t entry_callback(int op, void* data, void*) {
  auto* id = static_cast<int*>(data);
  // Op 2 asks for the entry size and gets no id: it returns before the log, so size queries leave
  // no trace in the expected sequences.
  if (op == 2) return sizeof(int);
  if (op == 0) {
    // A refusal returns before an id is taken or logged, and the cache then hands the caller null.
    if (log_of->refuse) return 0;
    *id = log_of->next_id++;
  }
  log_of->ops.push_back({op, *id});
  return 1;
}

TEST_F(PathCacheTest, LongerPathsSortFirstAndEntriesAreMadeOnce) {
  Log log;
  log_of = &log;
  PathCache* cache = phen_pathcache_create();
  // Keys are zero-terminated tag paths. Made in this order they get ids 0 to 3, so b is entry 1,
  // and looking b up again must return 1 rather than a new id 4.
  const Tag a[] = {5, 7, 0}, b[] = {5, 7, 9, 0}, c[] = {5, 6, 0}, d[] = {6, 0};
  for (const Tag* key : {a, b, c, d}) ASSERT_NE(phen_pathcache_find_or_create(cache, key, entry_callback, nullptr), nullptr);
  EXPECT_EQ(*static_cast<int*>(phen_pathcache_find_or_create(cache, b, entry_callback, nullptr)), 1);
  log.refuse = true;
  const Tag e[] = {9, 0};
  EXPECT_EQ(phen_pathcache_find_or_create(cache, e, entry_callback, nullptr), nullptr);
  log.ops.clear();
  phen_pathcache_walk(cache, entry_callback, nullptr);
  // Op 3 is the walk. The ids 2, 1, 0, 3 differ from creation order, so the walk follows the
  // sorted keys, and the refused key (9) has left no entry.
  const std::vector<std::pair<int, int>> order = {{3, 2}, {3, 1}, {3, 0}, {3, 3}};
  EXPECT_EQ(log.ops, order) << "(5, 6), then (5, 7, 9) before (5, 7), then (6)";
  log.ops.clear();
  phen_pathcache_destroy(cache);
  // Op 1 is deletion, logged for the four entries that were really made.
  EXPECT_EQ(log.ops.size(), 4u);
  EXPECT_EQ(log.ops[0].first, 1);
  log_of = nullptr;
}

}  // namespace
