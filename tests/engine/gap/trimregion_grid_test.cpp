#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/gap/surfapprox_fixture.h"
#include "gap/geost.h"

namespace {

class GridAdaptTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    set(&grid_.u_lines, {0, 0.5, 1});
    set(&grid_.v_lines, {0, 0.5, 1});
  }
  void TearDown() override {
    gapte_free_pool(&links_);
    gapte_free_pool(&vertices_);
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
    GapSceneFixture::TearDown();
  }
  static void set(VarArray* lines, const std::vector<double>& values) {
    geozt_vararray_free(lines);
    geozt_vararray_init(lines, sizeof(GridLine));
    geozt_vararray_reserve(lines, static_cast<std::uint32_t>(values.size()));
    for (double x : values) *geozt_vararray_at<GridLine>(lines, lines->num++) = {x, 0};
  }
  // A closed ring through the points; result: its first vertex.
  LoopVertex* ring(const std::vector<std::pair<double, double>>& points) {
    auto n = static_cast<std::uint32_t>(points.size());
    LoopVertex* v = gapte_alloc_loop_vertices(&vertices_, &links_, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      v[i].u = points[i].first;
      v[i].v = points[i].second;
      v[i].coincident = &v[i];
      v[i].links->next = &v[(i + 1) % n];
      v[i].links->prev = &v[(i + n - 1) % n];
    }
    return v;
  }
  CellGrid grid_{};
  LoopVertexPool *vertices_ = nullptr, *links_ = nullptr;
};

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
  gapte_snap_loop_vertex(&b[1], &grid_);
  EXPECT_EQ(b[1].u, 0.5 - 5e-8);
}

TEST_F(GridAdaptTest, GridVerticesAreLinkedToTheirNeighboursAndParityRunsAlongU) {
  geozt_vararray_at<GridLine>(&grid_.u_lines, 1)->discontinuity = 1;
  LoopVertex*** vertices = gapte_make_grid_vertices(&grid_, &vertices_, &links_);
  LoopVertex* centre = vertices[1][1];
  EXPECT_EQ(centre->flags, LV_GRID_NODE | LV_ON_NODE | LV_U_SEAM);
  EXPECT_EQ(centre->links->neighbour[0], vertices[1][2]);
  EXPECT_EQ(centre->links->neighbour[1], vertices[2][1]);
  EXPECT_EQ(centre->links->neighbour[2], vertices[1][0]);
  EXPECT_EQ(centre->links->neighbour[3], vertices[0][1]);
  EXPECT_EQ(vertices[0][0]->links->neighbour[3], nullptr);
  EXPECT_EQ(vertices[2][2]->links->neighbour[0], nullptr);
  gapte_free_matrix(vertices);

  std::int32_t** parity = gapte_make_cell_parity(&grid_);
  parity[0][1] = 1;
  gapte_accumulate_cell_parity(parity, &grid_);
  EXPECT_EQ(parity[0][1] + parity[1][1], 2);
  EXPECT_EQ(parity[0][0] + parity[1][0], 0);
  gapte_free_matrix(parity);
}

}  // namespace
