/*
 * Exercises how a surface grid adapts to what lies on it and how it is then turned into linked
 * vertices, starting from u and v lines at 0, 0.5 and 1. The first tests add lines for boxes,
 * curve ends and special points, or snap points onto lines already close by. The later ones build
 * the vertex and parity matrices, indexed by u line first and v line second, and cut polylines
 * where they cross the grid. Where a case may add lines, SetUp runs again before it so that they
 * do not reach the next case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/trimregion_fixture.h"

namespace {

using GridAdaptTest = TrimGridFixture;

TEST_F(GridAdaptTest, ALoopInsideOneCellGetsALineAcrossItsLongerSide) {
  struct Case {
    ParamRange box;
    std::vector<double> u, v;
  };
  const Case cases[] = {
      {{0.1, 0.4, 0.1, 0.2}, {0, 0.25, 0.5, 1}, {0, 0.5, 1}},  // wider than tall
      {{0.1, 0.3, 0.1, 0.3}, {0, 0.2, 0.5, 1}, {0, 0.5, 1}},   // square
      {{0.1, 0.2, 0.1, 0.4}, {0, 0.5, 1}, {0, 0.25, 0.5, 1}},  // taller than wide
      {{0.1, 0.5, 0.1, 0.2}, {0, 0.3, 0.5, 1}, {0, 0.5, 1}},   // reaching the next line still counts as inside
      {{0.1, 0.6, 0.1, 0.2}, {0, 0.5, 1}, {0, 0.5, 1}},        // across a line: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box.u_max);
    SetUp();
    // The new line runs through the middle of the box, not of the cell: a box from u 0.1 to 0.4
    // gives 0.25. A square box is treated like a wide one and cut at u.
    gapte_split_cell_for_box(&c.box, &grid_);
    EXPECT_EQ(line_values(grid_.u_lines), c.u);
    EXPECT_EQ(line_values(grid_.v_lines), c.v);
  }
}

TEST_F(GridAdaptTest, OpenCurveEndsGetALineUnlessTheyLieOnOne) {
  struct Case {
    double u, v;
    std::vector<double> ul, vl;
  };
  const Case cases[] = {
      {0.5 + 5e-8, 0.3, {0, 0.5, 1}, {0, 0.5, 1}},
      {0.5 + 1e-6, 0.5 + 1e-5, {0, 0.5, 1}, {0, 0.5, 0.5 + 1e-5, 1}},
      {0.2, 0.35, {0, 0.2, 0.5, 1}, {0, 0.5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u);
    SetUp();
    // Lying on a line in one direction is enough: 5e-8 from u 0.5 adds nothing although v 0.3 is
    // on no line, while 1e-6 already counts as apart. Otherwise the direction in which the point
    // is farther from its nearest line gets the new one: (0.2, 0.35) is 0.2 from u 0 but 0.15 from
    // v 0.5, so u 0.2 is added.
    gapte_grid_line_through_point(&grid_, c.u, c.v);
    EXPECT_EQ(line_values(grid_.u_lines), c.ul);
    EXPECT_EQ(line_values(grid_.v_lines), c.vl);
  }
}

TEST_F(GridAdaptTest, SpecialPointsSnapOntoNearLinesOrCutTheirCell) {
  LoopVertex* p = gapte_alloc_points(&vertices_, 2);
  p[0].u = 0.3;
  p[0].v = 0.5 + 5e-8;
  p[1].u = 0.2;
  p[1].v = 0.7;
  set(&grid_.u_lines, {0, 1});  // one cell twice as wide as tall
  gapte_snap_special_points(p, 2, &grid_);
  // The snapped point takes the exact value of the line, and having snapped it needs no cut, so
  // its u 0.3 does not turn up among the u lines.
  EXPECT_EQ(p[0].v, 0.5);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 0.2, 1}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 0.5, 1}));
}

TEST_F(GridAdaptTest, LoopVerticesSnapUnlessOntoTheLastLineOrFoldingTheLoop) {
  // Vertex 1 lies 5e-8 from u line 0.5 and moves; vertex 3 lies 5e-8 from
  // the last u line and stays.
  LoopVertex* a = ring({{0.1, 0.1}, {0.5 - 5e-8, 0.2}, {0.9, 0.1}, {1 - 5e-8, 0.8}});
  TrimLoop loop{a, nullptr, nullptr, nullptr, nullptr, a + 3, 4};
  gapte_snap_loops(&loop, 1, nullptr, 0, &grid_);
  EXPECT_EQ(a[1].u, 0.5);
  EXPECT_EQ(a[3].u, 1 - 5e-8);

  // Moving vertex 1 onto u = 0.5 would put its previous vertex on the new
  // segment from vertex 1 to its next.
  LoopVertex* b = ring({{0.5, 0.35}, {0.5 - 5e-8, 0.3}, {0.5, 0.4}, {0.2, 0.4}});
  // At u 0.5 the new segment would cover v 0.3 to 0.4, and the previous vertex sits at v 0.35 on
  // it, so the snap is refused although the distance allows it.
  gapte_snap_loop_vertex(&b[1], &grid_);
  EXPECT_EQ(b[1].u, 0.5 - 5e-8);
}

TEST_F(GridAdaptTest, GridVerticesAreLinkedToTheirNeighboursAndParityRunsAlongU) {
  geozt_vararray_at<GridLine>(&grid_.u_lines, 1)->discontinuity = 1;
  LoopVertex*** vertices = gapte_make_grid_vertices(&grid_, &vertices_, &links_);
  LoopVertex* centre = vertices[1][1];
  EXPECT_EQ(centre->flags, LV_GRID_NODE | LV_ON_NODE | LV_U_SEAM);
  // Slots 0 and 1 lead to the next vertex in rising v and rising u, slots 2 and 3 lead back, so
  // the reverse of slot d is d + 2. At the border of the grid the outward slots are null.
  EXPECT_EQ(centre->links->neighbour[0], vertices[1][2]);
  EXPECT_EQ(centre->links->neighbour[1], vertices[2][1]);
  EXPECT_EQ(centre->links->neighbour[2], vertices[1][0]);
  EXPECT_EQ(centre->links->neighbour[3], vertices[0][1]);
  EXPECT_EQ(vertices[0][0]->links->neighbour[3], nullptr);
  EXPECT_EQ(vertices[2][2]->links->neighbour[0], nullptr);
  gapte_free_matrix(vertices);

  std::int32_t** parity = gapte_make_cell_parity(&grid_);
  // Before accumulation an entry is a change of parity that holds from its cell onwards in u. The
  // 1 in cell (0, 1) therefore carries into (1, 1), and the row below stays 0.
  parity[0][1] = 1;
  gapte_accumulate_cell_parity(parity, &grid_);
  EXPECT_EQ(parity[0][1] + parity[1][1], 2);
  EXPECT_EQ(parity[0][0] + parity[1][0], 0);
  gapte_free_matrix(parity);
}

TEST_F(GridAdaptTest, PolylinesGetAPointAtEveryGridLineTheyCross) {
  struct Case {
    std::vector<std::pair<double, double>> points;
    std::vector<std::pair<double, double>> split;
  };
  const Case cases[] = {
      {{{0.1, 0.1}, {0.9, 0.9}}, {{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}}},              // through a node: one point
      {{{0.1, 0.2}, {0.9, 0.4}}, {{0.1, 0.2}, {0.5, 0.3}, {0.9, 0.4}}},              // one u line
      {{{0.9, 0.4}, {0.1, 0.2}}, {{0.9, 0.4}, {0.5, 0.3}, {0.1, 0.2}}},              // walking back
      {{{0.1, 0.2}, {0.5, 0.2}, {0.9, 0.2}}, {{0.1, 0.2}, {0.5, 0.2}, {0.9, 0.2}}},  // ending on a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.front().first);
    CurveApprox curve{0, 1, {}};
    geozt_vararray_init(&curve.points, sizeof(ApproxPoint));
    geozt_vararray_reserve(&curve.points, static_cast<std::uint32_t>(c.points.size()));
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      // Reserving makes room but leaves num at 0, so each stored point has to be counted here.
      ApproxPoint* p = geozt_vararray_at<ApproxPoint>(&curve.points, curve.points.num++);
      p->u = c.points[i].first;
      p->v = c.points[i].second;
      p->t = static_cast<double>(i);
    }
    VarArray out;
    geozt_vararray_init(&out, sizeof(ApproxPoint));
    gapte_split_polyline_at_grid_lines(&grid_, &curve, &out);
    std::vector<std::pair<double, double>> split;
    for (std::uint32_t i = 0; i < out.num; ++i) {
      const ApproxPoint* p = geozt_vararray_at<ApproxPoint>(&out, i);
      split.emplace_back(p->u, p->v);
    }
    ASSERT_EQ(split.size(), c.split.size());
    for (std::size_t i = 0; i < split.size(); ++i) {
      EXPECT_NEAR(split[i].first, c.split[i].first, 1e-15);
      EXPECT_NEAR(split[i].second, c.split[i].second, 1e-15);
    }
    // With two points t runs from 0 to 1 and the cut lies halfway, so its t must be interpolated
    // to 0.5 along with u and v.
    if (c.points.size() == 2) {
      EXPECT_NEAR(geozt_vararray_at<ApproxPoint>(&out, 1)->t, 0.5, 1e-15);
    }
    geozt_vararray_free(&out);
    geozt_vararray_free(&curve.points);
  }
}

}  // namespace
