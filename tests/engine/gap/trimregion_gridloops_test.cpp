/*
 * Inserts trim loops, holes, special curves and special points into a grid of 0.25 spacing and
 * checks what they leave behind. Insertion cuts the loops at the grid lines, links the cuts into
 * the line chains and records parity changes, which a later accumulation turns into an inside flag
 * per cell. The line box tests then walk the same chains to mark the pieces inside the outer loop.
 * The node and parity matrices are sized by the grid lines, so lines must be set before the
 * matrices are made, and these before loops go in.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/trimregion_fixture.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// The matrices stay null until a test makes them, which leaves it free to replace the grid lines
// first. Tests with case loops call SetUp and TearDown themselves for each case, and gtest calls
// TearDown once more at the end; clearing the pointers after freeing keeps that last call from
// freeing the same matrices twice.
class GridLoopsTest : public TrimGridFixture {
 protected:
  void SetUp() override {
    TrimGridFixture::SetUp();
    set(&grid_.u_lines, {0, 0.25, 0.5, 0.75, 1});
    set(&grid_.v_lines, {0, 0.25, 0.5, 0.75, 1});
  }
  void TearDown() override {
    gapte_free_matrix(nodes_);
    gapte_free_matrix(parity_);
    nodes_ = nullptr;
    parity_ = nullptr;
    TrimGridFixture::TearDown();
  }
  void make_matrices() {
    nodes_ = gapte_make_grid_vertices(&grid_, &vertices_, &links_);
    parity_ = gapte_make_cell_parity(&grid_);
  }
  double u_line(std::uint32_t i) const { return geozt_vararray_at<GridLine>(&grid_.u_lines, i)->value; }
  double v_line(std::uint32_t k) const { return geozt_vararray_at<GridLine>(&grid_.v_lines, k)->value; }

  // Every line chain runs from its first node to its last through strictly
  // rising (or, for vertices beside each other, equal) coordinates on the
  // line, with matching back links; every node of the matrix lies on it.
  void expect_chains_consistent() const {
    std::uint32_t nu = grid_.u_lines.num, nv = grid_.v_lines.num;
    for (int d = 0; d < 2; ++d)
      for (std::uint32_t line = 0; line < (d == 0 ? nu : nv); ++line) {
        // Family 0 climbs a u line through neighbour[0], family 1 follows a v line through
        // neighbour[1]; both start at the node on the lower border.
        LoopVertex* a = d == 0 ? nodes_[line][0] : nodes_[0][line];
        std::uint32_t nodes_met = 1;
        for (LoopVertex* b = a->links->neighbour[d]; b != nullptr; a = b, b = b->links->neighbour[d]) {
          SCOPED_TRACE(testing::Message() << "family " << d << " line " << line);
          EXPECT_EQ(b->links->neighbour[d + 2], a);
          EXPECT_EQ(d == 0 ? b->u : b->v, d == 0 ? u_line(line) : v_line(line));
          EXPECT_LE(d == 0 ? a->v : a->u, d == 0 ? b->v : b->u);
          // nodes_met is also the index of the node expected next. Loop vertices between nodes are
          // passed over, and a node missing from the chain stops the count for good, so the total
          // checked after the walk falls short. The bound comes first because the index would
          // otherwise run past the matrix once the last node is met.
          std::uint32_t along = nodes_met;
          if (along < (d == 0 ? nv : nu) && b == (d == 0 ? nodes_[line][along] : nodes_[along][line])) ++nodes_met;
        }
        EXPECT_EQ(nodes_met, d == 0 ? nv : nu) << "family " << d << " line " << line;
      }
  }
  // The loop's vertices in ring order from its first.
  static Points walk(const TrimLoop& l) {
    // Both stops are needed: a closed loop never reaches null, and an open or broken one may end
    // before count. A result shorter than count therefore shows a broken chain.
    Points out;
    const LoopVertex* v = l.first;
    for (std::uint32_t i = 0; i < l.count && v != nullptr; ++i, v = v->links->next) out.emplace_back(v->u, v->v);
    return out;
  }
  LoopVertex*** nodes_ = nullptr;
  std::int32_t** parity_ = nullptr;
};

// Even-odd inside test of a polygon, the reference of the parity matrix.
bool inside(const Points& polygon, double u, double v) {
  bool in = false;
  // b trails a by one and starts at the last point, so the closing edge is tested too.
  for (std::size_t a = 0, b = polygon.size() - 1; a < polygon.size(); b = a++) {
    auto [ua, va] = polygon[a];
    auto [ub, vb] = polygon[b];
    // The strict comparison on both ends gives a vertex exactly at height v to one side, so it is
    // not counted twice, and it rules out level edges, for which the division would be by zero.
    // For the rectangle from u 0.1 to 0.6, the centre (0.375, 0.125) has just the edge at 0.6 to
    // its right: one toggle, inside.
    if ((va > v) != (vb > v) && u < ua + (v - va) / (vb - va) * (ub - ua)) in = !in;
  }
  return in;
}

TEST_F(GridLoopsTest, ParityMarksExactlyTheCellsWhoseCentresTheLoopsEnclose) {
  struct Case {
    const char* name;
    std::vector<Points> loops;
    std::uint32_t new_vertices;
  };
  const Case cases[] = {
      {"one centre only, no crossing", {{{0.3, 0.3}, {0.45, 0.3}, {0.45, 0.45}, {0.3, 0.45}}}, 0},
      {"rectangle over four cells", {{{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.45}, {0.1, 0.45}}}, 6},
      {"edges on grid lines", {{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.6}, {0.25, 0.6}}}, 4},
      {"slanted triangle", {{{0.05, 0.1}, {0.95, 0.3}, {0.4, 0.95}}}, 12},
      {"outer loop with a hole",
       {{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, {{0.3, 0.3}, {0.3, 0.7}, {0.7, 0.7}, {0.7, 0.3}}},
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    make_matrices();
    std::vector<TrimLoop> loops;
    std::uint32_t before = 0;
    for (const Points& p : c.loops) {
      loops.push_back(loop(p));
      before += loops.back().count;
    }
    // The second case shows where new_vertices comes from: the sides from u 0.1 to 0.6 cross 0.25
    // and 0.5, the sides from v 0.1 to 0.45 cross 0.25, so 2 + 1 + 2 + 1 = 6. The first case
    // crosses nothing and must still mark its cell.
    ASSERT_EQ(gapte_insert_region_loops(&grid_, &vertices_, &links_, nodes_, parity_, loops.data(),
                                        static_cast<std::uint32_t>(loops.size()), nullptr, 0),
              1);
    std::uint32_t after = 0;
    for (const TrimLoop& l : loops) {
      after += l.count;
      // Cuts in the closing segment come after the original last vertex, so last has to move along
      // with them for the ring to stay consistent.
      EXPECT_EQ(l.first->links->prev, l.last);
      EXPECT_EQ(walk(l).size(), l.count);
    }
    EXPECT_EQ(after - before, c.new_vertices);
    gapte_accumulate_cell_parity(parity_, &grid_);
    for (std::uint32_t i = 0; i + 1 < grid_.u_lines.num; ++i)
      for (std::uint32_t k = 0; k + 1 < grid_.v_lines.num; ++k) {
        double cu = (u_line(i) + u_line(i + 1)) / 2, cv = (v_line(k) + v_line(k + 1)) / 2;
        // The second loop of a case is a hole, so a centre inside both loops counts as outside.
        bool expected = inside(c.loops[0], cu, cv) && !(c.loops.size() > 1 && inside(c.loops[1], cu, cv));
        EXPECT_EQ(parity_[i][k], expected ? 1 : 0) << "cell " << i << ", " << k;
      }
    expect_chains_consistent();
    TearDown();
  }
}

TEST_F(GridLoopsTest, SegmentsThroughNodesOrAlongLinesTakeTheNodesPlaces) {
  make_matrices();
  // The first segment passes through node (1, 1); the fourth runs down u
  // line 0.25 from v 0.9 to v 0.3 across two v lines.
  TrimLoop l = loop({{0.1, 0.1}, {0.4, 0.4}, {0.4, 0.9}, {0.25, 0.9}, {0.25, 0.3}}, LV_TRIM);
  // The loop's original vertices lie next to each other in memory and insertion changes just the
  // links, so the fifth one is still found by its offset.
  LoopVertex* on_line = l.first + 4;
  ASSERT_EQ(gapte_insert_loop_in_grid(&grid_, nodes_, parity_, &vertices_, &links_, &l, LV_TRIM), 1);
  for (std::uint32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    LoopVertex* node = nodes_[1][k];
    // The loop's vertex has replaced the plain node in the matrix, which is why LV_GRID_NODE must
    // be gone while LV_ON_NODE is set.
    EXPECT_EQ(node->flags & (LV_TRIM | LV_ON_NODE | LV_GRID_NODE), LV_TRIM | LV_ON_NODE);
    EXPECT_EQ(node->u, 0.25);
    EXPECT_EQ(node->v, v_line(k));
  }
  EXPECT_EQ(on_line->flags & LV_ON_EDGE, LV_ON_EDGE);
  EXPECT_EQ(on_line->links->neighbour[2], nodes_[1][1]);
  EXPECT_EQ(on_line->links->neighbour[0], nodes_[1][2]);
  EXPECT_EQ(l.count, 5u + 1 + 2 + 0 + 2 + 1);  // a node, two v lines, none at an end on a line, two nodes, one
  expect_chains_consistent();
}

TEST_F(GridLoopsTest, SegmentsEndingOnALineAreLinkedThereWhenTheNextStarts) {
  make_matrices();
  // An open special curve whose middle vertex and end lie on v line 0.5.
  TrimLoop l = loop({{0.1, 0.3}, {0.6, 0.5}, {0.9, 0.5}}, LV_SPECIAL_CURVE, true);
  ASSERT_EQ(gapte_insert_region_loops(&grid_, &vertices_, &links_, nodes_, parity_, nullptr, 0, &l, 1), 1);
  // The first segment rises 0.2 in v over 0.5 in u, so it meets u 0.25 at 0.3 + 0.15 * 0.4 = 0.36
  // and u 0.5 at 0.46. Its end on v 0.5 gets no second vertex there, and the second segment adds
  // the node at u 0.75.
  const Points expected = {{0.1, 0.3}, {0.25, 0.36}, {0.5, 0.46}, {0.6, 0.5}, {0.75, 0.5}, {0.9, 0.5}};
  Points got = walk(l);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t j = 0; j < got.size(); ++j) {
    EXPECT_NEAR(got[j].first, expected[j].first, 1e-15) << j;
    EXPECT_NEAR(got[j].second, expected[j].second, 1e-15) << j;
  }
  LoopVertex* end = l.last;
  EXPECT_EQ(end->links->next, nullptr);
  EXPECT_EQ(end->flags & LV_ON_EDGE, LV_ON_EDGE);
  EXPECT_EQ(nodes_[3][2]->flags & (LV_SPECIAL_CURVE | LV_ON_NODE), LV_SPECIAL_CURVE | LV_ON_NODE);
  // An open curve encloses nothing, so it must leave the parity of the cells alone even though it
  // is cut and linked like a loop.
  for (std::uint32_t i = 0; i < grid_.u_lines.num; ++i)
    for (std::uint32_t k = 0; k < grid_.v_lines.num; ++k) EXPECT_EQ(parity_[i][k], 0);
  expect_chains_consistent();
}

TEST_F(GridLoopsTest, MarkingModeCutsOnlyAtFlaggedLinesAndTouchesNoMatrix) {
  set(&grid_.u_lines, {0, 0.2, 0.4, 0.6, 0.8, 1}, {0.6});
  TrimLoop l = loop({{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.9}}, LV_TRIM);
  // Null matrices select this mode: the loop is cut at the flagged line, but the cut joins no line
  // chain, hence the null neighbour below.
  ASSERT_EQ(gapte_insert_loop_in_grid(&grid_, nullptr, nullptr, &vertices_, &links_, &l, LV_TRIM), 1);
  // The first segment crosses 0.2, 0.4 and 0.8 unflagged and 0.6 flagged;
  // the second crosses the flagged line once more.
  ASSERT_EQ(l.count, 5u);
  LoopVertex* cut = l.first->links->next;
  EXPECT_EQ(cut->u, 0.6);
  // The cut is 0.5 of 0.8 along the segment in u, and v rises by 0.1: 0.1 + 0.625 * 0.1 = 0.1625.
  EXPECT_DOUBLE_EQ(cut->v, 0.1625);
  EXPECT_EQ(cut->flags, LV_TRIM | LV_U_SEAM);
  EXPECT_EQ(cut->links->neighbour[0], nullptr);
  EXPECT_EQ(l.first->links->next->links->next->u, 0.9);
}

TEST_F(GridLoopsTest, AVertexBetweenFixedEndsTakesTheNearerEndsPointInSpace) {
  make_matrices();
  TrimLoop l = loop({{0.2, 0.1}, {0.4, 0.1}, {0.4, 0.2}}, LV_TRIM);
  LoopVertex* p = l.first;
  LoopVertex* q = p + 1;
  p->flags |= LV_FIXED | LV_XYZ_VALID;
  q->flags |= LV_FIXED | LV_XYZ_VALID;
  p->x = 1, p->y = 2, p->z = 3;
  q->x = 4, q->y = 5, q->z = 6;
  ASSERT_EQ(gapte_insert_loop_in_grid(&grid_, nodes_, parity_, &vertices_, &links_, &l, LV_TRIM), 1);
  LoopVertex* cut = p->links->next;
  ASSERT_NE(cut, q);
  EXPECT_EQ(cut->u, 0.25);
  EXPECT_EQ(cut->flags & (LV_FIXED | LV_XYZ_VALID | LV_TRIM), LV_FIXED | LV_XYZ_VALID | LV_TRIM);
  // The cut at u 0.25 is 0.05 from p and 0.15 from q, so p is the one it takes its point from and
  // refers to.
  EXPECT_EQ(cut->coincident, p);
  EXPECT_EQ(cut->x, 1);
  EXPECT_EQ(cut->z, 3);
  // The closing segment from q's successor crosses u line 0.25 again
  // between unfixed ends: no point in space.
  LoopVertex* back = q->links->next->links->next;
  // This segment starts at the unfixed third vertex and ends at p, so one fixed end is not enough
  // to give a cut a point in space.
  EXPECT_EQ(back->flags & LV_XYZ_VALID, 0u);
}

TEST_F(GridLoopsTest, SpecialPointsAreLinkedAtTheirCells) {
  make_matrices();
  LoopVertex* p = gapte_alloc_loop_vertices(&vertices_, &links_, 3);
  const std::pair<double, double> at[] = {{0.5, 0.5}, {0.5, 0.6}, {0.1, 0.1}};
  for (int i = 0; i < 3; ++i) {
    p[i].u = at[i].first;
    p[i].v = at[i].second;
    p[i].flags = LV_SPECIAL_POINT;
    *p[i].links = LoopVertexLinks{};
  }
  gapte_link_special_points(p, 3, nodes_, &grid_);
  EXPECT_EQ(nodes_[2][2], &p[0]);
  EXPECT_EQ(p[0].flags, LV_SPECIAL_POINT | LV_ON_NODE);
  EXPECT_EQ(p[0].links->neighbour[0], &p[1]);
  EXPECT_EQ(p[1].flags, LV_SPECIAL_POINT | LV_ON_EDGE);
  EXPECT_EQ(p[2].flags, LV_SPECIAL_POINT);
  expect_chains_consistent();
}

TEST_F(GridLoopsTest, LineBoxesMarkTheGridLinePiecesInsideTheOuterLoop) {
  struct Case {
    const char* name;
    std::vector<double> u, v;
    Points outer;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marked_nodes;
  };
  const Case cases[] = {
      {"u lines crossed",
       {0.1, 0.2, 0.3, 0.4, 0.5},
       {0, 0.5, 1},
       {{0.15, 0.2}, {0.45, 0.2}, {0.45, 0.7}, {0.15, 0.7}},
       {{1, 1}, {2, 1}, {3, 1}}},
      {"between two u lines: v lines", {0, 0.5, 1}, {0, 0.25, 0.5, 0.75, 1},
       {{0.1, 0.1}, {0.4, 0.1}, {0.4, 0.9}, {0.1, 0.9}}, {}},
      {"a line only touched", {0.1, 0.2, 0.3, 0.4, 0.5}, {0, 0.5, 1},
       {{0.15, 0.2}, {0.3, 0.45}, {0.15, 0.7}}, {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    set(&grid_.u_lines, c.u);
    set(&grid_.v_lines, c.v);
    nodes_ = gapte_make_grid_vertices(&grid_, &vertices_, &links_);
    TrimLoop outer = loop(c.outer, LV_TRIM);
    // Line boxes need the chains but no parity, so the loops go in with a null parity matrix.
    ASSERT_EQ(gapte_insert_region_loops(&grid_, &vertices_, &links_, nodes_, nullptr, &outer, 1, nullptr, 0), 1);
    ASSERT_EQ(gapte_line_box_loops(&outer, 1, &grid_), 1);
    const LoopVertex* x = outer.first;
    for (std::uint32_t m = 0; m < outer.count; ++m, x = x->links->next)
      EXPECT_EQ(x->flags & (LV_USED | LV_REFERENCED), LV_USED | LV_REFERENCED) << m;
    for (std::uint32_t i = 0; i < grid_.u_lines.num; ++i)
      for (std::uint32_t k = 0; k < grid_.v_lines.num; ++k) {
        bool expected = false;
        for (auto [mi, mk] : c.marked_nodes) expected = expected || (mi == i && mk == k);
        EXPECT_EQ((nodes_[i][k]->flags & LV_USED) != 0, expected) << "node " << i << ", " << k;
      }
    TearDown();
  }
}

TEST_F(GridLoopsTest, ALineChainEndingBeforeTheLimitFailsTheLineBox) {
  nodes_ = gapte_make_grid_vertices(&grid_, &vertices_, &links_);
  TrimLoop outer = loop({{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.6}, {0.1, 0.6}}, LV_TRIM);
  ASSERT_EQ(gapte_insert_region_loops(&grid_, &vertices_, &links_, nodes_, nullptr, &outer, 1, nullptr, 0), 1);
  nodes_[1][2]->links->neighbour[0] = nullptr;  // u line 0.25 ends at v 0.5, inside the loop
  MessageCapture capture;
  EXPECT_EQ(gapte_line_box_loops(&outer, 1, &grid_), 0);
  ASSERT_EQ(capture.at(MSG_ERROR).size(), 1u);
  EXPECT_TRUE(capture.has_code(MSG_ERROR, 50));
  EXPECT_EQ(capture.at(MSG_ERROR)[0].text, "surface approximation for line boxes failed");
}

}  // namespace
