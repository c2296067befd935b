/*
 * Exercises the growable array, the block pool and the statistics timer by calling them directly
 * and reading their raw fields afterwards. The array tests set the element count by hand, because
 * reserving changes only the capacity, then compare capacity, storage pointer and reported errors.
 * The pool tests follow the order reserve, take a slot, commit, and walk the elements again after
 * a rewind. Small counts that straddle a block or capacity limit make each rounding rule visible.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/support/runtime_fixture.h"
#include "gap/geozt.h"
#include "runtime/msg.h"

namespace {

constexpr int kGapError = 91000;

class VarArrayTest : public RuntimeFixture {};
class BlockPoolTest : public RuntimeFixture {};

TEST_F(VarArrayTest, ReserveDoublesOrTakesWhatIsNeeded) {
  struct Step {
    std::uint32_t count_before, reserve, capacity_after;
  };
  // The new capacity is the larger of twice the old one and count plus request: 5 + 1 = 6 gives 10
  // by doubling, while 10 + 30 = 40 beats 20. A request that already fits leaves the capacity at
  // 40.
  const Step steps[] = {{0, 5, 5}, {5, 1, 10}, {10, 30, 40}, {40, 0, 40}};
  VarArray a;
  geozt_vararray_init(&a, 12);
  EXPECT_EQ(a.ar, nullptr);
  for (const Step& s : steps) {
    a.num = s.count_before;
    geozt_vararray_reserve(&a, s.reserve);
    EXPECT_EQ(a.size, s.capacity_after) << "reserve " << s.reserve << " at " << s.count_before;
    EXPECT_EQ(a.num, s.count_before);
  }
  geozt_vararray_free(&a);
  EXPECT_EQ(a.ar, nullptr);
  EXPECT_EQ(a.size, 0u);
  EXPECT_EQ(a.elsize, 12u);
}

TEST_F(VarArrayTest, ReserveOnAClearedArrayZeroesItsOldStorage) {
  VarArray a;
  geozt_vararray_init(&a, sizeof(int));
  geozt_vararray_reserve(&a, 4);
  for (int i = 0; i < 4; ++i) *geozt_vararray_at<int>(&a, a.num++) = i + 7;
  a.num = 0;
  // The request fits in the four slots, so nothing grows, yet a count of zero makes the reserve
  // wipe the old values 7 to 10.
  geozt_vararray_reserve(&a, 1);
  EXPECT_EQ(a.size, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*geozt_vararray_at<int>(&a, i), 0);
  geozt_vararray_free(&a);
}

TEST_F(VarArrayTest, OverflowAndMissingElementSizeLeaveTheArrayAlone) {
  struct Case {
    std::uint32_t elsize, count, reserve;
    int number;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 5, kGapError + 2, "variable size array uninitialized: element size 0"},
      {8, 0xFFFFFFFEu - 5, 6, kGapError + 1, "length of variable size array: integer overflow"},
      {8, 0, 0xFFFFFFFFu, kGapError + 1, "length of variable size array: integer overflow"},
      {8, 3, 0xFFFFFFFEu, kGapError + 1, "length of variable size array: integer overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reserve);
    MessageCapture capture;
    // A nonzero count gets the largest capacity, so the error must come from the sum and not from
    // a lack of room.
    VarArray a{nullptr, c.count, c.count == 0 ? 0u : 0xFFFFFFFFu, c.elsize};
    VarArray before = a;
    geozt_vararray_reserve(&a, c.reserve);
    EXPECT_TRUE(capture.has(MSG_ERROR, c.number));
    EXPECT_TRUE(capture.contains(c.text));
    EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
  }
}

TEST_F(VarArrayTest, ShrinkTrimsToTheCountAndReleasesWhenEmpty) {
  VarArray a;
  geozt_vararray_init(&a, sizeof(double));
  // Shrinking an array that has no storage yet must be harmless.
  geozt_vararray_shrink(&a);
  EXPECT_EQ(a.ar, nullptr);
  geozt_vararray_reserve(&a, 10);
  a.num = 3;
  geozt_vararray_shrink(&a);
  EXPECT_EQ(a.size, 3u);
  EXPECT_NE(a.ar, nullptr);
  a.num = 0;
  geozt_vararray_shrink(&a);
  EXPECT_EQ(a.ar, nullptr);
  EXPECT_EQ(a.size, 0u);
}

TEST_F(BlockPoolTest, ReserveAppendAndWalkAcrossBlocks) {
  BlockPool pool;
  geozt_pool_init(&pool, 2048, sizeof(int));
  // 5000 elements at 2048 a block need three blocks, the last one partly used.
  geozt_pool_reserve(&pool, 5000);
  EXPECT_EQ(pool.blocks.num, 3u);
  for (int k = 0; k < 2048; ++k) {
    *static_cast<int*>(geozt_pool_next_slot(&pool)) = k;
    geozt_pool_commit(&pool);
  }
  EXPECT_EQ(geozt_pool_count(&pool), 2048u);
  // Filling the last slot does not move on; the pool enters block 1 only when element 2048 is
  // stored.
  EXPECT_EQ(pool.current, 0u);
  *static_cast<int*>(geozt_pool_next_slot(&pool)) = 2048;
  geozt_pool_commit(&pool);
  EXPECT_EQ(pool.current, 1u);
  EXPECT_EQ(*static_cast<int*>(geozt_pool_element(&pool, 2048)), 2048);
  EXPECT_EQ(geozt_pool_element(&pool, 2048), geozt_pool_block(&pool, 1)->storage);

  geozt_pool_rewind(&pool);
  void* last = nullptr;
  for (std::uint32_t k = 0; k < geozt_pool_count(&pool); ++k) {
    last = geozt_pool_next(&pool);
    ASSERT_EQ(*static_cast<int*>(last), static_cast<int>(k));
  }
  // Rewinding keeps the count, so the walk ends on element 2048, the first slot of block 1. A
  // count reset to zero would leave the pointer null.
  EXPECT_EQ(last, geozt_pool_block(&pool, 1)->storage);

  geozt_pool_free(&pool);
  // Freeing a pool that held blocks marks these fields with all bits set, so it needs a new init
  // before further use.
  EXPECT_EQ(pool.per_block, 0xFFFFFFFFu);
  EXPECT_EQ(pool.elsize, 0xFFFFFFFFu);
  EXPECT_EQ(pool.current, 0xFFFFFFFFu);
}

TEST_F(BlockPoolTest, ReserveCountsTheRoomOfThePartlyFilledBlock) {
  BlockPool pool;
  geozt_pool_init(&pool, 4, 8);
  geozt_pool_reserve(&pool, 0);
  EXPECT_EQ(pool.blocks.num, 1u);
  for (int k = 0; k < 3; ++k) {
    geozt_pool_next_slot(&pool);
    geozt_pool_commit(&pool);
  }
  // Three of four slots are taken: one more still fits, two more need a second block.
  geozt_pool_reserve(&pool, 1);
  EXPECT_EQ(pool.blocks.num, 1u);
  geozt_pool_reserve(&pool, 2);
  EXPECT_EQ(pool.blocks.num, 2u);
  geozt_pool_free(&pool);
}

// With no block reserved, free returns without writing the marks it leaves on a used pool.
TEST_F(BlockPoolTest, FreeOfAnUnusedPoolChangesNothing) {
  BlockPool pool;
  geozt_pool_init(&pool, 2048, 16);
  BlockPool before = pool;
  geozt_pool_free(&pool);
  EXPECT_EQ(std::memcmp(&pool, &before, sizeof pool), 0);
}

}  // namespace

namespace {

class StatisticsTest : public RuntimeFixture {};

TEST_F(StatisticsTest, StartClearsAndStopLeavesTheElapsedTime) {
  TessStatistics stats;
  stats.triangles = 12;
  geozt_stats_start(&stats);
  EXPECT_EQ(stats.triangles, 0u);
  EXPECT_GT(stats.time, 0);
  // Until the stop the field holds a positive start value; the stop replaces it with the
  // difference, which may be zero for so short a run.
  geozt_stats_stop(&stats);
  EXPECT_GE(stats.time, 0);
  EXPECT_LT(stats.time, 60e6);
}

}  // namespace
