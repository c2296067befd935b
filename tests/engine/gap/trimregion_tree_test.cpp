/*
 * Exercises the finer adaptation in which each grid cell is the root of a binary tree of splits,
 * so that detail in one cell adds no line across the whole grid. Boxes and points split leaves,
 * vertices snap onto leaf sides, and then vertices are made at the leaf corners and loops are cut
 * where they pass from leaf to leaf. The order matters: roots follow the grid lines, splits follow
 * the roots, and the corner vertices come after the splits because leaves refer to them through
 * start. Polylines can also be cut without any corner vertices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/trimregion_fixture.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// A grid of u lines 0, 0.5, 1 and v lines 0, 0.5, 1 with unsplit roots.
class TreeAdaptTest : public TrimGridFixture {
 protected:
  void SetUp() override {
    TrimGridFixture::SetUp();
    make_roots();
  }
  void TearDown() override {
    gapte_free_matrix(nodes_);
    nodes_ = nullptr;
    TrimGridFixture::TearDown();
  }
  // Indexed by u line, then v line, of the cell's lower left corner, like the node matrix.
  GridCell* root(std::uint32_t i, std::uint32_t k) const { return grid_.roots[i][k]; }
  LoopVertex*** nodes_ = nullptr;
};

TEST_F(TreeAdaptTest, ABoxEndingInItsLeafOrOnItsUpperSideSplitsIt) {
  struct Case {
    const char* name;
    ParamRange box;
    double first_split;  ///< a split of root (0, 0) at u made before, 0 for none
    int direction;       ///< -1: nothing split
    double split;
  };
  const Case cases[] = {
      {"inside the root, wider than tall", {0.1, 0.3, 0.1, 0.2}, 0, 0, 0.2},
      {"taller than wide", {0.1, 0.2, 0.1, 0.4}, 0, 1, 0.25},
      {"to the leaf's upper right corner", {0.1, 0.5, 0.1, 0.5}, 0, 0, 0.3},
      {"into the next leaf", {0.1, 0.3, 0.1, 0.2}, 0.25, -1, 0},
      {"to the upper side of a split leaf", {0.1, 0.25, 0.1, 0.4}, 0.25, 1, 0.25},
      {"across a grid line", {0.1, 0.6, 0.1, 0.2}, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The point (0.25, 0.1) is 0.25 from the u sides and 0.1 from the nearest v side, which makes
    // this a split at u and leaves [0, 0.25] and [0.25, 0.5].
    if (c.first_split != 0) gapte_split_leaf_at_point(&grid_, grid_.roots, c.first_split, 0.1);
    // The leaf is fetched before the call because splitting turns this same cell into an inner
    // one: it keeps its range and gains lower and upper. A null lower is what tells a leaf.
    GridCell* leaf = geote_cell_leaf(root(0, 0), c.box.u_min, c.box.v_min);
    gapte_split_leaf_for_box(&c.box, &grid_, grid_.roots);
    if (c.direction < 0) {
      EXPECT_EQ(leaf->lower, nullptr);
    } else {
      ASSERT_NE(leaf->lower, nullptr);
      EXPECT_EQ(leaf->direction, c.direction);
      // The cut is the middle of the box in its longer direction: u 0.1 to 0.3 gives 0.2, and v
      // 0.1 to 0.4 gives 0.25. A square box is cut at u.
      EXPECT_EQ(leaf->split, c.split);
      EXPECT_EQ(leaf->lower->parent, leaf);
      double lower_area = (leaf->lower->u_max - leaf->lower->u_min) * (leaf->lower->v_max - leaf->lower->v_min);
      double upper_area = (leaf->upper->u_max - leaf->upper->u_min) * (leaf->upper->v_max - leaf->upper->v_min);
      // The two children must cover the parent's range without gap or overlap.
      EXPECT_DOUBLE_EQ(lower_area + upper_area, (leaf->u_max - leaf->u_min) * (leaf->v_max - leaf->v_min));
    }
    TearDown();
  }
}

TEST_F(TreeAdaptTest, PointsSplitTheirLeafUnlessTheyLieOnASide) {
  // 5e-8 from one side is enough to prevent the split, even though u 0.3 is far from both u sides.
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.3, 0.5 - 5e-8);  // on the top side: nothing
  EXPECT_EQ(root(0, 0)->lower, nullptr);
  // The distances are 0.2 to the nearer u side and 0.1 to the nearer v side; cutting where the
  // point is farther from the sides avoids a thin leaf.
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.3, 0.1);  // nearer the v sides: split at u
  ASSERT_NE(root(0, 0)->lower, nullptr);
  EXPECT_EQ(root(0, 0)->direction, 0);
  EXPECT_EQ(root(0, 0)->split, 0.3);
  // A special point in the left leaf, whose parent is split at u, splits it
  // at its v; one 5e-8 from a grid line only moves onto it.
  LoopVertex* p = gapte_alloc_points(&vertices_, 2);
  p[0].u = 0.1, p[0].v = 0.2;
  p[1].u = 0.7, p[1].v = 0.5 + 5e-8;
  gapte_tree_snap_special_points(p, 2, &grid_, grid_.roots);
  GridCell* left = root(0, 0)->lower;
  ASSERT_NE(left->lower, nullptr);
  EXPECT_EQ(left->direction, 1);
  EXPECT_EQ(left->split, 0.2);
  EXPECT_EQ(p[1].v, 0.5);
  // After the snap the point lies on the lower side of this root, so no cut is made for it.
  EXPECT_EQ(root(1, 1)->lower, nullptr);
}

TEST_F(TreeAdaptTest, LoopVerticesSnapOntoLeafSidesAndTheLastGridLine) {
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.25, 0.1);
  const std::vector<std::pair<double, double>> ring_points = {
      {0.25 + 5e-8, 0.3}, {1 - 5e-8, 0.2}, {0.9, 0.9}, {0.1, 0.45}};
  TrimLoop l = loop(ring_points, LV_TRIM);
  gapte_tree_snap_loops(&l, 1, nullptr, 0, &grid_, grid_.roots);
  EXPECT_EQ(l.first[0].u, 0.25);  // a leaf side inside the grid cell
  // Here the tree differs from gapte_snap_loops, which leaves a vertex this close to the last u
  // line where it is.
  EXPECT_EQ(l.first[1].u, 1.0);   // the last grid line
  EXPECT_EQ(l.first[3].u, 0.1);
}

TEST_F(TreeAdaptTest, TreeVerticesSitAtEveryLeafCornerAndAreSharedAcrossCells) {
  set(&grid_.v_lines, {0, 1});
  // The roots are made again because SetUp built them from the former v lines; there are now two,
  // one on each side of u 0.5.
  make_roots();
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.25 + 0.01, 0.5);  // nearer the u sides: split at v
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.75 - 0.01, 0.5);
  ASSERT_EQ(root(0, 0)->direction, 1);
  ASSERT_EQ(root(1, 0)->direction, 1);
  nodes_ = gapte_make_tree_vertices(&grid_, grid_.roots, &vertices_, &links_);
  std::uint32_t made = 0;
  // Vertices come from a chain of pools, so the number made is the sum over the pools rather than
  // the use of the first.
  for (LoopVertexPool* c = vertices_; c != nullptr; c = c->next) made += c->used;
  EXPECT_EQ(made, 3u * 2 + 3);  // the grid nodes, then (0, 0.5), (0.5, 0.5) shared, (1, 0.5)
  // Starting from the lower left node, one step up the first u line reaches the corner the split
  // added, and steps in rising u then follow v 0.5 across both cells.
  LoopVertex* left = nodes_[0][0]->links->neighbour[0];
  LoopVertex* middle = left->links->neighbour[1];
  LoopVertex* right = middle->links->neighbour[1];
  EXPECT_EQ(left->u, 0.0);
  EXPECT_EQ(left->v, 0.5);
  EXPECT_EQ(left->links->neighbour[0], nodes_[0][1]);
  EXPECT_EQ(middle->u, 0.5);
  EXPECT_EQ(middle->links->neighbour[2], nodes_[1][0]);
  EXPECT_EQ(middle->links->neighbour[0], nodes_[1][1]);
  // The link from the shared corner back to the left one shows that the chain along v 0.5 passes
  // over the border between the two roots.
  EXPECT_EQ(middle->links->neighbour[3], left);
  EXPECT_EQ(right->u, 1.0);
  EXPECT_EQ(right->links->neighbour[3], middle);
  EXPECT_EQ(right->links->neighbour[1], nullptr);
  EXPECT_EQ(middle->flags, LV_GRID_NODE | LV_ON_NODE);
  // A leaf's start is the vertex at its lower left corner, so the upper half of a cell split at v
  // starts at the new vertex, not at the grid node.
  EXPECT_EQ(root(0, 0)->lower->start, nodes_[0][0]);
  EXPECT_EQ(root(0, 0)->upper->start, left);
  EXPECT_EQ(root(1, 0)->upper->start, middle);
}

// Root (0, 0) split at u 0.25, its right half again at v 0.25: the leaf
// [0.25, 0.5] x [0.25, 0.5] has its corner (0.25, 0.25) on no grid line.
class TreeLinkTest : public TreeAdaptTest {
 protected:
  void SetUp() override {
    TreeAdaptTest::SetUp();
    gapte_split_leaf_at_point(&grid_, grid_.roots, 0.25, 0.1);
    gapte_split_leaf_at_point(&grid_, grid_.roots, 0.4, 0.25);
    // Tests that call SetUp again on top of gtest's own call still hold the matrix of the earlier
    // one, which has to go before a new one takes its place.
    gapte_free_matrix(nodes_);
    nodes_ = gapte_make_tree_vertices(&grid_, grid_.roots, &vertices_, &links_);
    // The context outlives the test, and one test changes fine_approximation in it. Saving it here
    // and writing it back in TearDown keeps that setting from reaching later tests.
    saved_ = *gapzt_context();
  }
  void TearDown() override {
    *gapzt_context() = saved_;
    TreeAdaptTest::TearDown();
  }
  // The first upper is the half right of u 0.25, the second its part above v 0.25. Its start is
  // the vertex at (0.25, 0.25), which the tests below compete for.
  GridCell* corner_leaf() const { return root(0, 0)->upper->upper; }
  int insert(TrimLoop* l, std::uint32_t kind) {
    return gapte_insert_loop_in_tree(&grid_, grid_.roots, &vertices_, &links_, nodes_, l, kind);
  }
  GapContext saved_{};
};

TEST_F(TreeLinkTest, LoopsMeetingAtALeafCornerAreReportedOncePerWalk) {
  for (int fine = 0; fine < 2; ++fine) {
    SCOPED_TRACE(fine);
    SetUp();
    gapzt_context()->fine_approximation = fine;
    TrimLoop a = loop({{0.1, 0.1}, {0.25, 0.25}, {0.1, 0.4}}, LV_TRIM);
    TrimLoop b = loop({{0.4, 0.1}, {0.25, 0.25}, {0.45, 0.4}, {0.25, 0.25}, {0.3, 0.45}}, LV_HOLE);
    MessageCapture capture;
    ASSERT_EQ(insert(&a, LV_TRIM), 1);
    EXPECT_EQ(corner_leaf()->start, a.first + 1);
    EXPECT_TRUE(capture.at(MSG_WARNING).empty());
    // Loop b meets a's vertex at the corner and later its own, two meetings in one walk, yet one
    // warning is expected, and none with fine_approximation set. The latest vertex to arrive, the
    // fourth of b, ends up as the corner's start.
    ASSERT_EQ(insert(&b, LV_HOLE), 1);
    EXPECT_EQ(corner_leaf()->start, b.first + 3);
    EXPECT_EQ(corner_leaf()->start->flags & LV_ON_NODE, LV_ON_NODE);
    if (fine == 0) {
      ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
      EXPECT_TRUE(capture.has_code(MSG_WARNING, 106));
      EXPECT_EQ(capture.at(MSG_WARNING)[0].text, "touching or self-intersecting loops in object ");
    } else {
      EXPECT_TRUE(capture.at(MSG_WARNING).empty());
    }
    TearDown();
  }
}

TEST_F(TreeLinkTest, CornerOccupantsDecideHowAVertexIsLinked) {
  LoopVertex* crossing = corner_leaf()->start;
  // A crossing vertex is not displaced from its corner, unlike the plain and loop vertices in the
  // other cases. The special point at the same place is chained after it on the u line and so
  // counts as on an edge rather than on a node.
  crossing->flags |= LV_CROSSING | LV_TRIM;
  LoopVertex* p = gapte_alloc_loop_vertices(&vertices_, &links_, 4);
  const std::pair<double, double> at[] = {{0.25, 0.25}, {0.5, 0.5}, {0.4, 0.4}, {0.75, 0.75}};
  for (int j = 0; j < 4; ++j) {
    p[j].u = at[j].first, p[j].v = at[j].second;
    p[j].flags = LV_SPECIAL_POINT;
    *p[j].links = LoopVertexLinks{};
  }
  MessageCapture capture;
  ASSERT_EQ(gapte_link_tree_special_points(p, 4, nodes_, &grid_, grid_.roots), 1);
  EXPECT_EQ(corner_leaf()->start, crossing);  // chained beside the crossing vertex
  EXPECT_EQ(p[0].flags, LV_SPECIAL_POINT | LV_ON_EDGE);
  EXPECT_EQ(crossing->links->neighbour[0], &p[0]);
  EXPECT_EQ(nodes_[1][1], &p[1]);  // a grid node: the point takes its place
  // Both references to the corner have to change together, the matrix entry and the start of the
  // leaf, or later links would go to a vertex that has been replaced.
  EXPECT_EQ(root(1, 1)->start, &p[1]);
  EXPECT_EQ(p[2].flags, LV_SPECIAL_POINT);  // strictly inside a leaf: not linked
  EXPECT_EQ(p[3].flags, LV_SPECIAL_POINT);
  EXPECT_TRUE(capture.at(MSG_WARNING).empty());
  root(1, 1)->start = nullptr;  // a leaf without its corner vertex cannot take a point
  int off = 0;
  // The corner vertex is needed even for (0.75, 0.75), which lies strictly inside the leaf:
  // without it the call returns 0 instead of passing the point over.
  EXPECT_EQ(gapte_link_tree_vertex(&p[3], 1, 1, &grid_, grid_.roots, nodes_, &off, gapzt_context()), 0);
}

TEST_F(TreeLinkTest, SegmentsAreCutWhereTheyLeaveALeafOrWhereALeafAcrossEnds) {
  struct Case {
    const char* name;
    Points points;
    Points expected;
  };
  const Case cases[] = {
      {"into the right neighbour", {{0.1, 0.1}, {0.4, 0.2}}, {{0.1, 0.1}, {0.25, 0.15}, {0.4, 0.2}}},
      {"ending on a side", {{0.1, 0.1}, {0.25, 0.2}, {0.1, 0.3}}, {{0.1, 0.1}, {0.25, 0.2}, {0.1, 0.3}}},
      {"along a side past a corner", {{0.25, 0.1}, {0.25, 0.4}}, {{0.25, 0.1}, {0.25, 0.25}, {0.25, 0.4}}},
      {"through a corner", {{0.1, 0.1}, {0.4, 0.4}}, {{0.1, 0.1}, {0.25, 0.25}, {0.4, 0.4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TrimLoop l = loop(c.points, LV_SPECIAL_CURVE, true);
    // Side and corner cases depend on the split at v 0.25, which exists right of u 0.25 alone. A
    // segment along u 0.25 from v 0.1 to 0.4 passes that corner and gets a vertex there, and the
    // diagonal through it gets one vertex, not one for each direction.
    ASSERT_EQ(insert(&l, LV_SPECIAL_CURVE), 1);
    Points got;
    for (const LoopVertex* v = l.first; v != nullptr; v = v->links->next) got.emplace_back(v->u, v->v);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(l.count, c.expected.size());
    TearDown();
  }
  // A curve ending on the grid's last u line is linked in the last cell.
  SetUp();
  TrimLoop border = loop({{0.1, 0.1}, {1.0, 0.3}}, LV_SPECIAL_CURVE, true);
  ASSERT_EQ(insert(&border, LV_SPECIAL_CURVE), 1);
  EXPECT_EQ(border.count, 4u);  // cut at the leaf side 0.25 and at u line 0.5
  TearDown();
  // The walk's cut on the shared side is chained between the side's corners.
  SetUp();
  TrimLoop l = loop({{0.1, 0.1}, {0.4, 0.2}}, LV_SPECIAL_CURVE, true);
  ASSERT_EQ(insert(&l, LV_SPECIAL_CURVE), 1);
  // The segment rises 0.1 over 0.3 in u, so the cut at u 0.25 lies at v 0.15, between the grid
  // node at v 0 and the corner at v 0.25.
  LoopVertex* cut = l.first->links->next;
  EXPECT_EQ(cut->flags & LV_ON_EDGE, LV_ON_EDGE);
  EXPECT_EQ(cut->links->neighbour[2]->v, 0.0);
  EXPECT_EQ(cut->links->neighbour[0]->v, 0.25);
}

TEST_F(TreeAdaptTest, ALeafAcrossASideTheSegmentRunsAlongCutsItWhereItEnds) {
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.25, 0.1);
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.1, 0.3);  // the left leaf ends at v 0.3
  nodes_ = gapte_make_tree_vertices(&grid_, grid_.roots, &vertices_, &links_);
  // The segment lies on the side shared by both halves. The right leaf spans v 0 to 0.5 and has no
  // corner in between, so the cut at v 0.3 can come just from the end of the leaf on the left.
  TrimLoop l = loop({{0.25, 0.1}, {0.25, 0.4}}, LV_SPECIAL_CURVE, true);
  ASSERT_EQ(gapte_insert_loop_in_tree(&grid_, grid_.roots, &vertices_, &links_, nodes_, &l, LV_SPECIAL_CURVE), 1);
  ASSERT_EQ(l.count, 3u);
  EXPECT_EQ(l.first->links->next->v, 0.3);
}

TEST_F(TreeAdaptTest, CutPolylinesKeepTheirCurveParametersInStep) {
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.25, 0.1);
  for (int closed = 0; closed < 2; ++closed) {
    SCOPED_TRACE(closed);
    TrimLoop l = loop({{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.4}, {0.3, 0.4}}, LV_TRIM, closed == 0);
    VarArray params;
    geozt_vararray_init(&params, sizeof(double));
    geozt_vararray_reserve(&params, 4);
    for (int j = 0; j < 4; ++j) {
      *geozt_vararray_at<double>(&params, params.num++) = j;
      l.first[j].index = j;
    }
    LoopVertex* old3 = l.first + 3;
    // The walk needs no node matrix: it cuts the loop at leaf sides, and for each cut it adds a
    // parameter to params and renumbers the vertices behind it.
    ASSERT_EQ(gapte_cut_polyline_loop_in_tree(&grid_, grid_.roots, &vertices_, &links_, &l, LV_TRIM, &params,
                                              closed),
              1);
    EXPECT_EQ(old3->index, 4);
    EXPECT_EQ(l.count, closed != 0 ? 6u : 5u);  // closed: the segment back to the start is cut too
    ASSERT_EQ(params.num, l.count);
    // The third segment runs from u 0.2 to 0.3 and is cut at 0.25, halfway between parameters 2
    // and 3. The new value goes in at place 3 and moves the old last vertex to 4.
    EXPECT_DOUBLE_EQ(*geozt_vararray_at<double>(&params, 3), 2.5);
    std::int32_t expect = 0;
    // The count ends this walk, since the closed case is a ring without a null next.
    for (const LoopVertex* v = l.first; expect < static_cast<std::int32_t>(l.count); v = v->links->next)
      EXPECT_EQ(v->index, expect++);
    geozt_vararray_free(&params);
  }
}

TEST_F(TreeAdaptTest, ASpecialPointOnALeafSideDoesNotCutAnEmptyLeaf) {
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.1, 0.25);  // root (0, 0) at v 0.25
  // In the upper half, [0, 0.5] x [0.25, 0.5], the point is 0.25 from the u sides and 0.1 from the
  // nearer v side, so the cut is made at u.
  gapte_split_leaf_at_point(&grid_, grid_.roots, 0.25, 0.4);  // its upper half at u 0.25
  GridCell* leaf = root(0, 0)->upper->upper;                  // [0.25, 0.5] x [0.25, 0.5], cut at u above
  LoopVertex* p = gapte_alloc_points(&vertices_, 1);
  p->u = 0.4, p->v = 0.25;  // on its lower side: a cut at v would leave nothing below
  gapte_tree_snap_special_point(p, &grid_, grid_.roots);
  EXPECT_EQ(leaf->lower, nullptr);
}

}  // namespace
