/*
 * Exercises the pointer-keyed and the copying form of the tree through its public calls. Small
 * integers stand in for keys and values, and a walk turns each entry into one number, so order and
 * content can be checked together. Height is held against a logarithmic bound after inserts and
 * after removals. The remaining tests cover the duplicate flags, removal by position, reuse after
 * a destroy, and sizes that creation must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "runtime/libtree.h"

namespace {

class TreeTest : public RuntimeFixture {};

// The integer is the pointer's value and points at nothing, so these keys suit only trees that
// compare and store the pointers themselves.
void* Key(std::intptr_t k) { return reinterpret_cast<void*>(k); }

// Packs an entry as key * 1000 + value, so key 5 with value 1 becomes 5001. Values must stay below
// 1000 to keep the two apart. Returning 1 lets the walk go on to the next entry.
int Collect(const void* key, void* value, void* data) {
  static_cast<std::vector<std::intptr_t>*>(data)->push_back(reinterpret_cast<std::intptr_t>(key) * 1000 +
                                                              reinterpret_cast<std::intptr_t>(value));
  return 1;
}

std::vector<std::intptr_t> Walk(const LibTree* tree) {
  std::vector<std::intptr_t> seen;
  lib_tree_walk(tree, Collect, &seen);
  return seen;
}

TEST_F(TreeTest, AscendingInsertsStayBalancedAndWalkInOrder) {
  LibTree* tree = lib_tree_create_ptr(nullptr, 0);
  for (std::intptr_t k = 1; k <= 1000; ++k) ASSERT_EQ(lib_tree_insert(tree, Key(k), Key(k % 7)), 1);
  EXPECT_EQ(lib_tree_count(tree), 1000u);
  // Ascending keys would turn an unbalanced tree into a chain of height 1000. The bound is 2 *
  // log2(n + 1), about 19.9 for 1000 entries, so 19 levels is the most that passes.
  EXPECT_LT(lib_tree_height(tree), 2 * std::log2(1001.0));
  std::vector<std::intptr_t> seen = Walk(tree);
  ASSERT_EQ(seen.size(), 1000u);
  for (std::intptr_t k = 1; k <= 1000; ++k) ASSERT_EQ(seen[k - 1], k * 1000 + k % 7);
  void* value = nullptr;
  EXPECT_EQ(lib_tree_find(tree, Key(500), &value), 1);
  EXPECT_EQ(value, Key(500 % 7));
  lib_tree_destroy(tree, 0);
}

TEST_F(TreeTest, RemovalsKeepOrderAndBalance) {
  LibTree* tree = lib_tree_create_ptr(nullptr, LIBTREE_UNIQUE);
  std::vector<std::intptr_t> keys;
  // 379 and 600 have no common factor, so this yields each key from 1 to 600 once in scattered
  // order: 1, 380, 159 and so on.
  for (std::intptr_t k = 0; k < 600; ++k) keys.push_back((k * 379) % 600 + 1);
  for (std::intptr_t k : keys) lib_tree_insert(tree, Key(k), Key(1));
  for (std::intptr_t k = 1; k <= 600; k += 2) ASSERT_EQ(lib_tree_remove(tree, Key(k)), 1) << k;
  EXPECT_EQ(lib_tree_remove(tree, Key(1)), 0) << "already gone";
  EXPECT_EQ(lib_tree_remove(tree, Key(601)), 0);
  EXPECT_EQ(lib_tree_count(tree), 300u);
  // With 300 entries left the bound is about 16.5, so removals have to rebalance too.
  EXPECT_LT(lib_tree_height(tree), 2 * std::log2(301.0));
  std::vector<std::intptr_t> seen = Walk(tree);
  ASSERT_EQ(seen.size(), 300u);
  // The even keys remain, each with value 1: index 0 gives 2001 and index 299 gives 600001.
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<std::intptr_t>(2 * i + 2) * 1000 + 1);
  for (std::intptr_t k = 2; k <= 600; k += 2) ASSERT_EQ(lib_tree_remove(tree, Key(k)), 1);
  EXPECT_EQ(lib_tree_height(tree), 0);
  lib_tree_destroy(tree, 0);
}

TEST_F(TreeTest, UniqueTreesRefuseASecondInsert) {
  struct Case {
    std::uint32_t flags;
    int second;
    std::size_t walked;
  };
  // A unique tree refuses the second insert and returns 0. Without flags both entries are stored
  // and walked. With LIBTREE_SKIP_DUPLICATES the insert succeeds and the count is 2, yet the walk
  // visits one entry, the first inserted.
  for (Case c : {Case{LIBTREE_UNIQUE, 0, 1}, Case{0, 1, 2}, Case{LIBTREE_SKIP_DUPLICATES, 1, 1}}) {
    SCOPED_TRACE(c.flags);
    LibTree* tree = lib_tree_create_ptr(nullptr, c.flags);
    EXPECT_EQ(lib_tree_insert(tree, Key(5), Key(1)), 1);
    EXPECT_EQ(lib_tree_insert(tree, Key(5), Key(2)), c.second);
    EXPECT_EQ(lib_tree_count(tree), static_cast<std::uint32_t>(1 + c.second));
    std::vector<std::intptr_t> seen = Walk(tree);
    EXPECT_EQ(seen.size(), c.walked);
    EXPECT_EQ(seen[0], 5001);
    lib_tree_destroy(tree, 0);
  }
}

TEST_F(TreeTest, DuplicatesAreRemovedByPosition) {
  LibTree* tree = lib_tree_create_ptr(nullptr, 0);
  for (std::intptr_t v = 1; v <= 3; ++v) lib_tree_insert(tree, Key(9), Key(v));
  // Three entries share the key, at positions 0 to 2, so position 5 removes nothing.
  EXPECT_EQ(lib_tree_remove_nth(tree, Key(9), 5), 0);
  // Takes value 3, the last, before value 1 at position 0; in this order the first removal doesn't
  // shift the second, and value 2 is left.
  EXPECT_EQ(lib_tree_remove_nth(tree, Key(9), 2), 1);
  EXPECT_EQ(lib_tree_remove_nth(tree, Key(9), 0), 1);
  void* value = nullptr;
  EXPECT_EQ(lib_tree_find(tree, Key(9), &value), 1);
  EXPECT_EQ(value, Key(2));
  EXPECT_EQ(lib_tree_count(tree), 1u);
  lib_tree_destroy(tree, 0);
}

struct Record {
  int id;
  double weight;
};

TEST_F(TreeTest, CopiedKeysAndValuesAndAReusableDestroy) {
  LibTree* tree = lib_tree_create(nullptr, LIBTREE_UNIQUE, sizeof(std::uint64_t), sizeof(Record));
  ASSERT_NE(tree, nullptr);
  std::uint64_t key = 77;
  Record r{3, 1.5};
  EXPECT_EQ(lib_tree_insert(tree, &key, &r), 1);
  // Overwriting the caller's key and value shows that the tree kept its own copies: the lookup by
  // a separate 77 must still find id 3.
  key = 0;
  r.id = 0;
  std::uint64_t probe = 77;
  void* found = nullptr;
  ASSERT_EQ(lib_tree_find(tree, &probe, &found), 1);
  EXPECT_EQ(static_cast<Record*>(found)->id, 3) << "the value was copied into the node";
  // A second argument of 1 empties the tree but keeps the handle usable; the closing calls pass 0
  // to end it, after which the handle must not be used.
  lib_tree_destroy(tree, 1);
  EXPECT_EQ(lib_tree_count(tree), 0u);
  EXPECT_EQ(lib_tree_find(tree, &probe, nullptr), 0);
  EXPECT_EQ(lib_tree_insert(tree, &probe, &r), 1) << "the tree can be filled again";
  // The clone takes the settings but no entries: it accepts a key that the unique original already
  // holds. It is destroyed separately.
  LibTree* twin = lib_tree_clone_empty(tree, 1);
  EXPECT_EQ(lib_tree_insert(twin, &probe, &r), 1);
  lib_tree_destroy(twin, 0);
  lib_tree_destroy(tree, 0);
}

TEST_F(TreeTest, NodesNoPoolBlockHoldsAreRefused) {
  struct Case {
    std::size_t key_size, value_size;
  };
  // The huge sizes used to wrap to a small node and a pool that took them.
  for (Case c : {Case{4096, 8}, Case{8, 5000}, Case{SIZE_MAX, 8}, Case{8, SIZE_MAX}, Case{SIZE_MAX - 6, SIZE_MAX}}) {
    SCOPED_TRACE(c.key_size);
    MessageCapture capture;
    EXPECT_EQ(lib_tree_create(nullptr, 0, c.key_size, c.value_size), nullptr);
    EXPECT_TRUE(capture.contains("requested block size larger than 4060"));
  }
}

}  // namespace
