/*
 * Marks small grid cells as inside or outside a set of loops and compares the marks with an
 * independent even-odd count or with written-out answers. TriangLoops turns points into loop
 * records, LeafGrid supplies the cells, and mark passes both to geote_mark_inside_cells, which
 * writes the inside field the tests read back. Cells start at -1, so one that was not visited
 * differs from both answers, 0 and 1. The last test calls the slab lookup and the parity count
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geost.h"
#include "gap/geote_inside.h"
#include "runtime/msg.h"
#include "triang_loops.h"

namespace {

constexpr int kGapWarning = 92000;

// Even-odd rule over every loop: the oracle of the inside flag.
bool inside_oracle(const std::vector<LoopPoints>& all, double u, double v) {
  bool in = false;
  for (const auto& loop : all)
    for (std::size_t i = 0, n = loop.size(); i < n; ++i) {
      auto [au, av] = loop[i];
      auto [bu, bv] = loop[(i + 1) % n];
      // A segment counts when exactly one of its ends lies above v. This skips horizontal
      // segments, which would divide by zero, and counts a vertex passed by the outline once. In
      // the unit square at (0.5, 0.5) the side u = 1 flips the flag and the side u = 0 does not,
      // so the point is inside.
      if ((av > v) != (bv > v) && u < au + (bu - au) * (v - av) / (bv - av)) in = !in;
    }
  return in;
}

// One leaf per grid cell, bounds given per cell.
struct LeafGrid {
  CellGrid grid{};
  std::vector<GridCell> cells;
  std::vector<GridCell*> row_roots;
  std::vector<GridCell**> rows;

  // Both vectors get their full size here because addresses into them are kept: rows[i] points to
  // row_roots[i], which points to cells[i]. Growing either vector later, or copying the struct,
  // would leave pointers to the wrong storage.
  explicit LeafGrid(const std::vector<ParamRange>& leaves) : cells(leaves.size()), row_roots(leaves.size()) {
    // Lines bound intervals, so 400 leaves need 401 u lines, and 2 v lines make a single column.
    // Only the numbers of lines are set, since the bounds sit in the cells.
    grid.u_lines.num = static_cast<std::uint32_t>(leaves.size()) + 1;
    grid.v_lines.num = 2;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      cells[i].u_min = leaves[i].u_min;
      cells[i].u_max = leaves[i].u_max;
      cells[i].v_min = leaves[i].v_min;
      cells[i].v_max = leaves[i].v_max;
      cells[i].inside = -1;
      row_roots[i] = &cells[i];
    }
    for (auto& r : row_roots) rows.push_back(&r);
  }
  void mark(TriangLoops& loops, std::uint32_t count) {
    geote_mark_inside_cells(loops.loops.data(), count, &grid, rows.data());
  }
};

ParamRange around(double u, double v, double h = 1e-4) { return {u - h, u + h, v - h, v + h}; }

LoopPoints star(int points, double r0, double r1) {
  LoopPoints p;
  for (int i = 0; i < points; ++i) {
    // Even points lie on r0 and odd ones on r1. With an odd number of points, such as 15, the last
    // and the first both lie on r0 and are neighbours.
    double a = 2 * M_PI * i / points, r = i % 2 ? r1 : r0;
    p.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
  }
  return p;
}

class TriangInside : public RuntimeFixture {};

TEST_F(TriangInside, EveryMethodAgreesWithTheEvenOddRule) {
  LoopPoints square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The hole runs clockwise and the square counter-clockwise. The oracle does not depend on
  // direction, as it only counts crossings.
  LoopPoints hole{{0.3, 0.3}, {0.3, 0.7}, {0.7, 0.7}, {0.7, 0.3}};
  LoopPoints tri{{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}};
  LoopPoints tri_hole{{0.4, 0.3}, {0.5, 0.5}, {0.6, 0.3}};
  struct Case {
    const char* name;
    std::vector<LoopPoints> loops;
  } cases[] = {
      {"one loop of 15 (direct)", {star(15, 0.45, 0.2)}},
      {"one loop of 16 (slabs)", {star(16, 0.45, 0.2)}},
      {"two loops of 3 (slabs)", {tri, tri_hole}},
      {"square with a hole (slabs)", {square, hole}},
  };
  std::mt19937 random(7);
  // The range reaches 0.1 past the unit square, which holds all the loops, so cells outside them
  // are drawn as well. The fixed seed above makes a failure repeatable.
  std::uniform_real_distribution<double> coordinate(-0.1, 1.1);
  for (const Case& c : cases) {
    std::vector<ParamRange> leaves;
    for (int i = 0; i < 400; ++i) leaves.push_back(around(coordinate(random), coordinate(random)));
    TriangLoops loops(c.loops);
    LeafGrid grid(leaves);
    grid.mark(loops, static_cast<std::uint32_t>(loops.loops.size()));
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      // The centre is taken from the stored bounds and not from the number drawn, because u - h
      // and u + h are rounded.
      double u = (leaves[i].u_min + leaves[i].u_max) / 2, v = (leaves[i].v_min + leaves[i].v_max) / 2;
      EXPECT_EQ(grid.cells[i].inside, inside_oracle(c.loops, u, v) ? 1 : 0) << c.name << " at " << u << ", " << v;
    }
  }
}

TEST_F(TriangInside, SlabsAndCrossingCountsAgreeOnOneLoop) {
  // A second, empty loop sends the same 15 vertices through the slabs.
  auto points = star(15, 0.45, 0.15);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(0.0, 1.0);
  std::vector<ParamRange> leaves;
  for (int i = 0; i < 500; ++i) leaves.push_back(around(coordinate(random), coordinate(random)));
  TriangLoops direct({points}), slabs({points, {}});
  // Two grids over the same leaves keep the marks of both methods side by side. They are compared
  // with each other, without the oracle.
  LeafGrid a(leaves), b(leaves);
  a.mark(direct, 1);
  b.mark(slabs, 2);
  for (std::size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(a.cells[i].inside, b.cells[i].inside) << i;
}

TEST_F(TriangInside, CentresOnSlabBordersAndVerticalSegments) {
  // A hexagon-like loop with vertical sides at u = 0 and u = 1 and a top
  // segment from (0, 1) to (1, 1); a second empty loop forces the slabs.
  LoopPoints loop{{0, 0}, {0.5, -0.5}, {1, 0}, {1, 1}, {0, 1}};
  // The answers are written out because points on the border count as inside here, while
  // inside_oracle would give 0 at (0.5, 1) and at (1, 0.5).
  struct Case {
    const char* name;
    double u, v;
    int inside;
  } cases[] = {
      {"on the top segment", 0.5, 1.0, 1},
      {"above the top segment", 0.5, 1.2, 0},
      {"beside a vertical segment", 0.999, 0.5, 1},
      {"u on the last abscissa", 1.0, 0.5, 1},
      {"u before the first abscissa", -0.01, 0.5, 0},
  };
  std::vector<ParamRange> leaves;
  // Leaves of no size have their centre exactly at the wanted point, where a widened leaf could
  // miss the border by a rounding error.
  for (const Case& c : cases) leaves.push_back({c.u, c.u, c.v, c.v});
  TriangLoops loops({loop, {}});
  LeafGrid grid(leaves);
  grid.mark(loops, 2);
  for (std::size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(grid.cells[i].inside, cases[i].inside) << cases[i].name;
}

TEST_F(TriangInside, SplitTreesAreDescendedToTheirLeaves) {
  TriangLoops loops({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  GridCell root{}, lower{}, upper{};
  // The halves have their centres at u = 0.75, inside the unit square, and at u = 1.25, outside
  // it. The split cell itself keeps -1, since only leaves are marked.
  root = {0.5, 1.5, 0, 1, {0}, -1, &lower, &upper, nullptr, 0};
  lower = {0.5, 1.0, 0, 1, {0}, -1, nullptr, nullptr, &root, 0};
  upper = {1.0, 1.5, 0, 1, {0}, -1, nullptr, nullptr, &root, 0};
  GridCell* row[1] = {&root};
  GridCell** roots[1] = {row};
  CellGrid grid{};
  grid.u_lines.num = 2;
  grid.v_lines.num = 2;
  geote_mark_inside_cells(loops.loops.data(), 1, &grid, roots);
  EXPECT_EQ(lower.inside, 1);
  EXPECT_EQ(upper.inside, 0);
  EXPECT_EQ(root.inside, -1);
  // A single u line makes no grid cell: nothing is visited.
  lower.inside = upper.inside = -1;
  grid.u_lines.num = 1;
  geote_mark_inside_cells(loops.loops.data(), 1, &grid, roots);
  EXPECT_EQ(lower.inside, -1);
}

TEST_F(TriangInside, NoLoopsOrNoVerticesWarnAndChangeNothing) {
  // With 0 the loop is there but not counted, and with 1 a loop without vertices is passed. Both
  // must end in the same warning.
  for (std::uint32_t count : {0u, 1u}) {
    TriangLoops loops(std::vector<LoopPoints>{LoopPoints{}});
    LeafGrid grid({around(0.5, 0.5)});
    MessageCapture capture;
    grid.mark(loops, count);
    EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 1)) << count;
    // This stops the test on a mismatch, because the next lines read the first message.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "empty trimming curves");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(capture.messages()[0].line.rfind("GEOT ", 0), 0u) << capture.messages()[0].line;
    EXPECT_EQ(grid.cells[0].inside, -1);
  }
}

TEST_F(TriangInside, SlabParityAndLookupFollowTheirRules) {
  SlabSegment low{0, 0, 1, 0}, mid{0, 1, 1, 1}, high{0, 2, 1, 2};
  SlabSegment three[] = {low, mid, high};
  Slab slabs[] = {{0, 3, three}, {1, 0, nullptr}, {2, 0, nullptr}};
  // Slabs begin at u = 0, 1 and 2, and a u before the first or past the last finds none. The step
  // back from an empty slab goes one place at most: 2.0 gives slab 1, although that is empty too.
  EXPECT_EQ(geote_find_slab(slabs, 3, -0.1), nullptr);
  EXPECT_EQ(geote_find_slab(slabs, 3, 2.1), nullptr);
  EXPECT_EQ(geote_find_slab(slabs, 3, 2.0), &slabs[1]);
  EXPECT_EQ(geote_find_slab(slabs, 3, 1.5), &slabs[0]) << "an empty slab gives the one before";
  EXPECT_EQ(geote_find_slab(slabs, 3, 0.5), &slabs[0]);
  // Between the lines only odd or even matters: at v = 0.5 one line lies below, at 1.5 two do. On
  // the top line and below the lowest one the returned number itself is fixed.
  EXPECT_EQ(geote_slab_parity(&slabs[0], 0.5, 0.5) % 2, 1u);
  EXPECT_EQ(geote_slab_parity(&slabs[0], 0.5, 1.5) % 2, 0u);
  EXPECT_EQ(geote_slab_parity(&slabs[0], 0.5, 2.0), 1u) << "on the top line";
  EXPECT_EQ(geote_slab_parity(&slabs[0], 0.5, -0.5), 0u);
}

}  // namespace
