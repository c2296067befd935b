/*
 * Checks how loop vertices and their links are allocated, joined, numbered and given displaced
 * records, and how triangles over them are counted. Vertices and links live in two parallel lists
 * of chunks whose head is the newest chunk, and the tests read that order directly. Numbering and
 * displaced records follow the same order, so later allocations come first. Each test starts with
 * both lists null and lets the first allocation create them.
 */
#include <gtest/gtest.h>

#include "engine/support/runtime_fixture.h"
#include "gap/gapte.h"
#include "gap/geote.h"

namespace {

class LoopVertexTest : public RuntimeFixture {
 protected:
  void TearDown() override {
    gapte_free_pool(&vertices_);
    gapte_free_pool(&links_);
  }
  // A closed loop of `n` vertices at (i, 0).
  LoopVertex* Ring(std::uint32_t n) {
    // One request returns adjacent records, which is what lets the loop address the whole ring as
    // v[i].
    LoopVertex* v = gapte_alloc_loop_vertices(&vertices_, &links_, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      v[i].u = i;
      v[i].links->next = &v[(i + 1) % n];
      // Adding n before subtracting keeps the unsigned index from wrapping: for i = 0 and n = 3 it
      // gives 2, while 0 - 1 would wrap and give 0.
      v[i].links->prev = &v[(i + n - 1) % n];
    }
    return v;
  }
  LoopVertexPool* vertices_ = nullptr;
  LoopVertexPool* links_ = nullptr;
};

TEST_F(LoopVertexTest, SingleRequestsShareAChunkOfSixtyFour) {
  LoopVertex* first = gapte_alloc_loop_vertices(&vertices_, &links_, 1);
  for (int i = 1; i < 64; ++i) gapte_alloc_loop_vertices(&vertices_, &links_, 1);
  EXPECT_EQ(vertices_->next, nullptr);
  EXPECT_EQ(vertices_->used, 64u);
  // The 65th request no longer fits, so both lists get a new head chunk and the full one moves to
  // next.
  LoopVertex* v65 = gapte_alloc_loop_vertices(&vertices_, &links_, 1);
  ASSERT_NE(vertices_->next, nullptr);
  EXPECT_EQ(vertices_->records, v65);
  EXPECT_EQ(vertices_->next->records, first);
  EXPECT_EQ(links_->capacity, 64u);
  EXPECT_EQ(v65->links, links_->records);
  EXPECT_EQ(v65->index, -1);
}

TEST_F(LoopVertexTest, ALargerRequestGetsAnExactChunkAndLeavesTheOldRoom) {
  gapte_alloc_loop_vertices(&vertices_, &links_, 5);
  // With 5 used, 5 + 3 = 8 exceeds 7. The request is not split over two chunks: it gets one of
  // exactly 3, and the old chunk stays at 5 used.
  vertices_->capacity = 7;  // two records free in the head chunk
  LoopVertex* v = gapte_alloc_loop_vertices(&vertices_, &links_, 3);
  EXPECT_EQ(vertices_->capacity, 3u);
  EXPECT_EQ(vertices_->used, 3u);
  EXPECT_EQ(vertices_->next->used, 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i].links, static_cast<LoopVertexLinks*>(links_->records) + i);
}

TEST_F(LoopVertexTest, PointsHaveNoLinksAndStandForThemselves) {
  LoopVertex* p = gapte_alloc_points(&vertices_, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(p[i].links, nullptr);
    EXPECT_EQ(p[i].coincident, &p[i]);
    EXPECT_EQ(p[i].index, -1);
  }
}

TEST_F(LoopVertexTest, InsertionAfterTheLastVertexOfRingAndChain) {
  LoopVertex* ring = Ring(3);
  // In a ring the successor's prev must be relinked too; at the end of the open chain below there
  // is no successor, and next stays null.
  LoopVertex* added = gapte_insert_loop_vertex(&ring[2], 2.5, 1, &vertices_, &links_, LV_TRIM);
  EXPECT_EQ(added->links->prev, &ring[2]);
  EXPECT_EQ(added->links->next, &ring[0]);
  EXPECT_EQ(ring[0].links->prev, added);
  EXPECT_EQ(ring[2].links->next, added);
  EXPECT_EQ(added->coincident, added);
  EXPECT_EQ(added->flags, LV_TRIM);
  for (LoopVertex* n : added->links->neighbour) EXPECT_EQ(n, nullptr);

  LoopVertex* chain = Ring(2);
  chain[0].links->prev = nullptr;
  chain[1].links->next = nullptr;
  LoopVertex* end = gapte_insert_loop_vertex(&chain[1], 3, 0, &vertices_, &links_, LV_SPECIAL_CURVE);
  EXPECT_EQ(end->links->next, nullptr);
  EXPECT_EQ(chain[1].links->next, end);
}

TEST_F(LoopVertexTest, NumberingRunsNewestChunkFirst) {
  LoopVertex* old_v = gapte_alloc_loop_vertices(&vertices_, &links_, 2);
  // This request starts its own chunk at the head, so its used vertices get 0 and 1 before the
  // older ones get 2 and 3. The unused one between them keeps -1 and takes no number.
  LoopVertex* new_v = gapte_alloc_loop_vertices(&vertices_, &links_, 3);
  old_v[0].flags = old_v[1].flags = LV_USED;
  new_v[0].flags = LV_USED;
  new_v[2].flags = LV_USED;
  EXPECT_EQ(gapte_number_used_vertices(vertices_), 4u);
  EXPECT_EQ(new_v[0].index, 0);
  EXPECT_EQ(new_v[1].index, -1);
  EXPECT_EQ(new_v[2].index, 1);
  EXPECT_EQ(old_v[0].index, 2);
  EXPECT_EQ(old_v[1].index, 3);
}

TEST_F(LoopVertexTest, DisplacedRecordsFollowTheChainOrder) {
  LoopVertexPool* displaced = nullptr;
  // An empty vertex list allocates nothing and leaves the output null.
  gapte_alloc_displaced_vertices(vertices_, &displaced);
  EXPECT_EQ(displaced, nullptr);
  LoopVertex* old_v = gapte_alloc_loop_vertices(&vertices_, &links_, 2);
  LoopVertex* new_v = gapte_alloc_loop_vertices(&vertices_, &links_, 3);
  gapte_alloc_displaced_vertices(vertices_, &displaced);
  ASSERT_NE(displaced, nullptr);
  EXPECT_EQ(displaced->used, 5u);
  auto* record = static_cast<DisplacedPoint*>(displaced->records);
  EXPECT_EQ(new_v[0].displaced, record);
  // All five records share one chunk: the newer three vertices take 0 to 2, the older two 3 and 4.
  EXPECT_EQ(old_v[1].displaced, record + 4);
  // TearDown frees only the vertex and link lists, so this local one is released here.
  gapte_free_pool(&displaced);
}

TEST_F(LoopVertexTest, TrianglesWithANullFirstVertexDoNotCount) {
  ChunkList* triangles = nullptr;
  LoopVertex* v = gapte_alloc_points(&vertices_, 3);
  auto* slot = static_cast<OutputTriangle*>(geote_chunk_reserve(&triangles, 4));
  *slot = {{nullptr, &v[1], &v[2]}};
  // Reserving only provides the slot; the record becomes part of the list once used is raised by
  // hand. The count must then skip it for its null first vertex, so after the append two records
  // count as one.
  ++triangles->used;
  EXPECT_EQ(gapte_count_triangles(triangles), 0u);
  ASSERT_EQ(geote_append_triangle(&triangles, 4, &v[0], &v[1], &v[2]), 1);
  EXPECT_EQ(gapte_count_triangles(triangles), 1u);
  EXPECT_EQ(v[0].flags, LV_USED | LV_REFERENCED);
  geote_chunk_list_free(&triangles);
}

}  // namespace
