/*
 * Checks how triangles are joined into strips, first step by step and then on whole grids. Tables
 * holds hand-linked neighbours for the functions that pick the next triangle and grow a strip,
 * while the buckets are filled from counts alone. CellTriangles builds a lattice with two
 * triangles per cell, passes the cell lists to geost_strip_grid_cells and reads back an output
 * list with one flag byte per triangle. A triangle's place in that list is also the place of its
 * flag byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geost.h"
#include "gap/geost_strip.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

constexpr int kGapError = 91000;

// Strip-builder tables for hand-linked triangles 1..n.
struct Tables {
  // neighbour[j][a] is the triangle across side j of triangle a, and 0 means there is none. That
  // is why triangles are numbered from 1 and the tables have n + 1 entries.
  std::array<std::vector<std::uint32_t>, 3> neighbour;
  std::vector<std::uint32_t> used;
  std::vector<std::uint16_t> free_count;
  StripMesh mesh{};

  explicit Tables(std::uint32_t n) : used(n + 1), free_count(n + 1) {
    for (auto& side : neighbour) side.assign(n + 1, 0);
    // Entry 0 stands for a missing neighbour. Marked as used, it does not look like a triangle
    // that is free to take.
    used[0] = 1;
  }
  // The link is entered from both sides and raises both counts: link(1, 1, 2, 2) sets
  // neighbour[1][1] = 2 and neighbour[2][2] = 1, and both triangles then have one free neighbour.
  void link(std::uint32_t a, int j, std::uint32_t b, int k) {
    neighbour[j][a] = b;
    neighbour[k][b] = a;
    ++free_count[a];
    ++free_count[b];
  }
  StripMesh* get() {
    // The mesh only borrows the vectors, so it is valid as long as this object lives and they do
    // not grow.
    mesh = {{neighbour[0].data(), neighbour[1].data(), neighbour[2].data()}, used.data(), free_count.data()};
    return &mesh;
  }
};

class TriangStripBuilder : public RuntimeFixture {};

TEST_F(TriangStripBuilder, ALoneTriangleHasNoNextAndTwoMakeAnOpenStrip) {
  Tables one(1);
  EXPECT_EQ(geost_next_strip_triangle(one.get(), 1), 0u);

  Tables two(2);
  two.link(1, 1, 2, 2);
  StripMesh* mesh = two.get();
  EXPECT_EQ(geost_next_strip_triangle(mesh, 1), 2u);
  // The two triangles that open a strip are marked as used by the caller before the strip is
  // started.
  two.used[1] = two.used[2] = 1;
  std::vector<StripEntry> strip(3), spare(3);
  std::uint32_t forward = 0, total = 0;
  int kind = -1;
  geost_start_strip(1, 2, 0, mesh, strip.data(), &forward, &kind, &total);
  StripEntry* a = strip.data();
  StripEntry* b = spare.data();
  // Both buffers are handed over by address, so the finished strip is read through a and not
  // through strip.
  geost_assemble_strip(total, forward, &a, &b, kind);
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(kind, STRIP_OPEN);
  EXPECT_EQ(a[0].turn, 0u);
  EXPECT_EQ(a[1].turn, 0u);
}

TEST_F(TriangStripBuilder, BucketsHandOutFewestFreeLowestNumberFirst) {
  // Entry 0 is a filler. Triangles 1 and 3 have one free neighbour and triangle 2 has two, which
  // gives the order 1, 3, 2.
  std::vector<std::uint16_t> free_count{0, 1, 2, 1};
  std::array<std::vector<std::uint32_t>, 4> storage;
  StripBuckets buckets{};
  for (int f = 0; f < 4; ++f) {
    storage[f].resize(4);
    buckets.bucket[f] = storage[f].data();
  }
  geost_bucket_fill(&buckets, free_count.data(), 3);
  // The test sets the total itself, next to the fill.
  buckets.total = 3;
  EXPECT_EQ(geost_bucket_pop(&buckets), 1u);
  EXPECT_EQ(geost_bucket_pop(&buckets), 3u);
  EXPECT_EQ(geost_bucket_pop(&buckets), 2u);
  ModuleScope scope(MOD_GEOST);
  MessageCapture capture;
  EXPECT_EQ(geost_bucket_pop(&buckets), 0u);
  EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 37));
  EXPECT_TRUE(capture.contains("list underflow"));
  // A total of 1 over empty buckets is a contradiction, reported with a different number than
  // taking from a total of 0.
  buckets.total = 1;
  capture.clear();
  EXPECT_EQ(geost_bucket_pop(&buckets), 0u);
  EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 38));
}

// Chains of triangles where triangle i + 1 is entered through its side 0
// from side exits[i - 1] of triangle i; the strip starts at 1, 2.
TEST_F(TriangStripBuilder, ChainsAlternateAndFansKeepTheirTurn) {
  // Triangles are entered through side 0, so the turn of an entry is the side, 1 or 2, by which
  // the triangle before it was left. The exits 1, 1, 2, 1 therefore give the turns 1, 2, 1 from
  // entry 2 on.
  struct Case {
    const char* name;
    std::vector<int> exits;
    std::uint32_t total;
    int kind;
    std::vector<std::uint32_t> turns;  // of entries 2 on
  } cases[] = {
      {"alternating strip", {1, 1, 2, 1}, 5, STRIP_ALTERNATING, {1, 2, 1}},
      {"fan", {1, 1, 1}, 4, STRIP_FAN, {1, 1}},
      // The only free continuation repeats the last turn: the strip ends
      // before that triangle, which is left for a later strip.
      {"ends before a repeated turn", {1, 1, 2, 2}, 4, STRIP_ALTERNATING, {1, 2}},
  };
  for (const Case& c : cases) {
    std::uint32_t n = static_cast<std::uint32_t>(c.exits.size()) + 1;
    Tables chain(n);
    for (std::uint32_t i = 1; i < n; ++i) chain.link(i, c.exits[i - 1], i + 1, 0);
    StripMesh* mesh = chain.get();
    chain.used[1] = chain.used[2] = 1;
    std::vector<StripEntry> a(n + 1);
    std::uint32_t forward = 0, total = 0;
    int kind = -1;
    geost_start_strip(1, 2, 0, mesh, a.data(), &forward, &kind, &total);
    EXPECT_EQ(total, c.total) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    for (std::size_t i = 0; i < c.turns.size(); ++i) EXPECT_EQ(a[i + 2].turn, c.turns[i]) << c.name << " " << i;
    // A triangle past the end of the strip must still be unused, or no later strip could take it.
    // In the last case that is triangle 5.
    for (std::uint32_t t = c.total + 1; t <= n; ++t) EXPECT_EQ(chain.used[t], 0u) << c.name;
  }
}

// A lattice of vertices with two counter-clockwise triangles per cell.
struct CellTriangles {
  std::uint32_t rows, columns;
  // Two records are kept per lattice point, with the same coordinates but different addresses.
  // Triangles count as neighbours by address, so choosing the other copy cuts a connection.
  std::vector<LoopVertex> vertices;
  std::vector<GridLine> u_lines, v_lines;
  std::vector<ChunkList*> lists;
  CellGrid grid{};
  ChunkList* out = nullptr;
  void* flags = nullptr;
  std::uint32_t flag_size = 0;

  // `split_row`: the cells of this row take their own copies of the
  // vertices on their lower u line.
  CellTriangles(std::uint32_t r, std::uint32_t c, std::uint32_t split_row = 0)
      : rows(r), columns(c), vertices(2 * (r + 1) * (c + 1)), lists(r * c, nullptr) {
    for (std::uint32_t i = 0; i <= r; ++i) u_lines.push_back({double(i), 0});
    for (std::uint32_t j = 0; j <= c; ++j) v_lines.push_back({double(j), 0});
    // The grid points into u_lines and v_lines, which must not grow after this.
    grid.u_lines = {u_lines.data(), r + 1, r + 1, sizeof(GridLine)};
    grid.v_lines = {v_lines.data(), c + 1, c + 1, sizeof(GridLine)};
    for (std::uint32_t i = 0; i <= r; ++i)
      for (std::uint32_t j = 0; j <= c; ++j)
        for (int copy = 0; copy < 2; ++copy) {
          LoopVertex& v = vertices[index(i, j, copy)];
          v.u = i;
          v.v = j;
        }
    for (std::uint32_t i = 0; i < r; ++i)
      for (std::uint32_t j = 0; j < c; ++j) {
        // The row before split_row uses copy 0 on the common u line and this row uses copy 1, so
        // the two have no record in common there. Since 0 means no split, row 0 cannot be chosen.
        int lower = split_row != 0 && i == split_row ? 1 : 0;
        LoopVertex* p00 = &vertices[index(i, j, lower)];
        LoopVertex* p10 = &vertices[index(i + 1, j, 0)];
        LoopVertex* p11 = &vertices[index(i + 1, j + 1, 0)];
        LoopVertex* p01 = &vertices[index(i, j + 1, lower)];
        ChunkList** list = &lists[i * c + j];
        // The two triangles share the diagonal from p00 to p11, so a cell by itself already gives
        // a strip of two.
        geote_append_triangle(list, 32, p00, p10, p11);
        geote_append_triangle(list, 32, p00, p11, p01);
      }
  }
  ~CellTriangles() {
    for (auto*& l : lists) geote_chunk_list_free(&l);
    geote_chunk_list_free(&out);
    zt_mem_int_release("", 0, flags);
  }
  std::size_t index(std::uint32_t i, std::uint32_t j, int copy) const {
    // With 2 columns a row has 3 points, so the second copy of point (1, 0) is at 2 * (1 * 3 + 0)
    // + 1 = 7.
    return 2 * (i * (columns + 1) + j) + copy;
  }
  int run(int candidates) {
    return geost_strip_grid_cells(lists.data(), &out, &flags, &flag_size, &grid, candidates);
  }
  std::vector<std::array<LoopVertex*, 3>> output() const {
    std::vector<std::array<LoopVertex*, 3>> all;
    for (const ChunkList* c = out; c != nullptr; c = c->next)
      for (std::uint32_t k = 0; k < c->used; ++k) {
        const auto& t = static_cast<const OutputTriangle*>(c->elements)[k];
        all.push_back({t.vertex[0], t.vertex[1], t.vertex[2]});
      }
    return all;
  }
  const std::uint8_t* flag_bytes() const { return static_cast<const std::uint8_t*>(flags); }
};

std::array<LoopVertex*, 3> canonical(std::array<LoopVertex*, 3> t) {
  // Rotating the smallest address to the front makes equal triangles compare equal whichever
  // vertex they start with. The cyclic order stays, so a triangle turned over still counts as
  // different.
  auto first = std::min_element(t.begin(), t.end());
  std::rotate(t.begin(), first, t.end());
  return t;
}

int shared_vertices(const std::array<LoopVertex*, 3>& a, const std::array<LoopVertex*, 3>& b) {
  int n = 0;
  for (auto* x : a) n += std::count(b.begin(), b.end(), x);
  return n;
}

class TriangGridStrips : public RuntimeFixture {};

TEST_F(TriangGridStrips, EveryTriangleComesOutOnceInStripsThatShareEdges) {
  for (int candidates : {0, 1})
    for (auto [r, c] : {std::pair{1u, 1u}, {3u, 2u}, {4u, 5u}, {30u, 20u}}) {
      CellTriangles cells(r, c);
      ASSERT_EQ(cells.run(candidates), 1);
      auto out = cells.output();
      ASSERT_EQ(out.size(), 2u * r * c);
      ASSERT_GE(cells.flag_size, out.size());
      std::set<std::array<LoopVertex*, 3>> expected, seen;
      for (ChunkList* l : cells.lists)
        for (const ChunkList* ch = l; ch != nullptr; ch = ch->next)
          for (std::uint32_t k = 0; k < ch->used; ++k) {
            const auto& t = static_cast<const OutputTriangle*>(ch->elements)[k];
            expected.insert(canonical({t.vertex[0], t.vertex[1], t.vertex[2]}));
          }
      std::size_t strips = 0;
      for (std::size_t k = 0; k < out.size(); ++k) {
        EXPECT_TRUE(seen.insert(canonical(out[k])).second) << "triangle written twice";
        // Comparing with the mask, and not with zero, requires both bits to be set.
        for (auto* v : out[k]) EXPECT_EQ(v->flags & 0x202000u, 0x202000u);
        std::uint8_t f = cells.flag_bytes()[k];
        // Bit 1 marks a triangle that stands alone and bit 4 the first of a strip. With neither,
        // the triangle continues the strip and must share an edge with the one before it.
        bool starts = (f & 1) || (f & 4);
        strips += (f & 4) != 0;
        if (!starts) {
          // The very first triangle has to be a start, otherwise out[k - 1] would read before the
          // list.
          ASSERT_GT(k, 0u);
          EXPECT_EQ(shared_vertices(out[k - 1], out[k]), 2) << "a strip continues across an edge";
        }
      }
      EXPECT_EQ(seen, expected);
      EXPECT_GT(strips, 0u);
      // Only the 30 by 20 grid gets here, with 1200 triangles. The head of the list must be a full
      // chunk with another behind it.
      if (r * c * 2 > 512) {
        EXPECT_EQ(cells.out->used, 512u) << "the list runs in output order from its head";
        ASSERT_NE(cells.out->next, nullptr);
      }
    }
}

TEST_F(TriangGridStrips, StripOfTwoAndALoneTriangle) {
  CellTriangles cells(1, 1);
  ASSERT_EQ(cells.run(0), 1);
  ASSERT_EQ(cells.output().size(), 2u);
  EXPECT_EQ(cells.flag_bytes()[0] & (4 | 8), 4 | 8);
  EXPECT_EQ(cells.flag_bytes()[1] & 1, 0);

  // Clear the reference mark of one triangle's first vertex: it is not
  // counted, and the other triangle stands alone.
  CellTriangles lone(1, 1);
  static_cast<OutputTriangle*>(lone.lists[0]->elements)[1].vertex[0] = nullptr;
  ASSERT_EQ(lone.run(0), 1);
  ASSERT_EQ(lone.output().size(), 1u);
  EXPECT_EQ(lone.flag_bytes()[0], 1);
}

TEST_F(TriangGridStrips, CellsJoinOnlyAcrossSharedVertexRecords) {
  // Two rows of one cell. Shared records: one strip of four. Copies of the
  // records on the u line between them: a strip of two in each cell.
  for (std::uint32_t split : {0u, 1u}) {
    CellTriangles cells(2, 1, split);
    ASSERT_EQ(cells.run(1), 1);
    auto out = cells.output();
    ASSERT_EQ(out.size(), 4u);
    int starts = 0;
    // The joined cells give one start: the strip crosses the first diagonal, the common side and
    // the second diagonal. With separate records the common side is no edge between them, and each
    // cell has its own start.
    for (std::size_t k = 0; k < out.size(); ++k) starts += (cells.flag_bytes()[k] & (1 | 4)) != 0;
    EXPECT_EQ(starts, split != 0 ? 2 : 1) << "split " << split;
  }
}

TEST_F(TriangGridStrips, NoTrianglesWriteNothing) {
  CellTriangles cells(2, 2);
  // The reference passes the list heads held in the vector and not copies, so the cells really are
  // empty for the run.
  for (auto*& l : cells.lists) geote_chunk_list_free(&l);
  EXPECT_EQ(cells.run(0), 1);
  EXPECT_EQ(cells.out, nullptr);
}

}  // namespace
