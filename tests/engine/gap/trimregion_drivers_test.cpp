/*
 * Runs the grid, tree and Delaunay drivers on whole trimmed regions of a flat unit surface and
 * checks the triangles, loop counts, warnings and evaluated points they leave. A test adds its
 * curves, calls a driver and reads the result from region_, whose loops, vertices and triangles
 * the fixture releases. Outcomes also depend on the grid and on the shared gapzt_context(). The
 * grid style inserts lines, so a run that follows another successful one needs the grid and its
 * roots rebuilt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/gap/trimregion_fixture.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"

namespace {

constexpr std::int32_t kTrim = 0, kHole = 1, kSpecial = 2;

// One region of a face over the flat surface x = u, y = v on [0, 1]², its
// grid and the thread's tessellation context, restored after each test.
class TrimDriverTest : public TrimGridFixture {
 protected:
  void SetUp() override {
    TrimGridFixture::SetUp();
    set(&grid_.u_lines, {0, 0.25, 0.5, 0.75, 1});
    set(&grid_.v_lines, {0, 0.25, 0.5, 0.75, 1});
    // The roots take their bounds from the line lists, so they are made after the five-line lists
    // have replaced the base fixture's three-line ones.
    make_roots();
    face_.u_min = face_.v_min = 0;
    face_.u_max = face_.v_max = 1;
    context_.object = &object_;
    context_.specials = specials_.data();
    // Copied before a test changes the options or spacecurve_object, because the context outlives
    // the fixture and TearDown has to put it back for the next test.
    saved_ = *gapzt_context();
  }
  void TearDown() override {
    *gapzt_context() = saved_;
    gapte_free_pool(&region_.displaced);
    zt_mem_int_release("", 0, region_.strips);
    gapte_free_region_work(&region_.vertices, &region_.links, region_.trim_loops, region_.special_loops, nullptr,
                           nullptr, &region_.triangles);
    // Copies of a CurveApprox share one point array, so the arrays are released once, from
    // curves_; region_.curves merely points into that vector.
    for (CurveApprox& c : curves_) geozt_vararray_free(&c.points);
    curves_.clear();
    region_ = TrimRegion{};
    TrimGridFixture::TearDown();
  }
  // push_back may move the vector, so region_.curves is set again after each curve. A test that
  // resets region_ has to add its curves afterwards.
  void add(std::int32_t kind, bool new_loop, const std::vector<Pt>& points) {
    curves_.push_back(make_polyline(kind, new_loop, points));
    region_.curves = curves_.data();
    region_.curve_count = static_cast<std::uint32_t>(curves_.size());
  }
  int grid_region() {
    return gapte_triangulate_grid_region(&face_, &surface_.surface, surface_.scalars.data(), &grid_, &context_,
                                         &region_);
  }
  int tree_region() {
    return gapte_triangulate_tree_region(&face_, &surface_.surface, surface_.scalars.data(), &grid_, &context_,
                                         &region_);
  }
  // Walks the chain of pool blocks; `used` bounds the filled part of each, so records beyond it
  // are not looked at.
  template <typename Visit>
  void for_each_vertex(Visit visit) const {
    for (LoopVertexPool* c = region_.vertices; c != nullptr; c = c->next)
      for (std::uint32_t i = 0; i < c->used; ++i) visit(static_cast<const LoopVertex*>(c->records)[i]);
  }
  // When this holds, a test may overwrite region_ without releasing it, since none of these five
  // pointers owns anything.
  void expect_region_empty() const {
    EXPECT_EQ(region_.vertices, nullptr);
    EXPECT_EQ(region_.links, nullptr);
    EXPECT_EQ(region_.triangles, nullptr);
    EXPECT_EQ(region_.trim_loops, nullptr);
    EXPECT_EQ(region_.special_loops, nullptr);
  }
  HandSurface surface_{{0, 1}, {0, 1}, 1, 1};
  ztFace face_{};
  SceneObject object_{};
  std::vector<ApproxPoint> specials_ = std::vector<ApproxPoint>(1);
  ObjectApproxContext context_{};
  std::vector<CurveApprox> curves_;
  TrimRegion region_{};
  GapContext saved_{};
};

TEST_F(TrimDriverTest, ASpaceCurveObjectsGridRegionBecomesALineBox) {
  gapzt_context()->spacecurve_object = 1;
  add(kTrim, true, {{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.6}, {0.1, 0.6}});
  // No grid line crosses the hole, as 0.3 to 0.45 lies between 0.25 and 0.5 in both directions.
  // The added u line is at (0.3 + 0.45) / 2 = 0.375.
  add(kHole, true, {{0.3, 0.3}, {0.45, 0.3}, {0.45, 0.45}, {0.3, 0.45}});
  MessageCapture capture;
  ASSERT_EQ(grid_region(), 1);
  EXPECT_EQ(capture.count("number of curve intersections 0"), 1);
  EXPECT_EQ(region_.triangles, nullptr);
  EXPECT_EQ(region_.strips, nullptr);
  EXPECT_EQ(region_.loop_count, 2u);
  EXPECT_EQ(region_.special_loop_count, 0u);
  // The hole lay inside one cell and got a u line through its middle.
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 0.25, 0.375, 0.5, 0.75, 1}));
  for (std::uint32_t l = 0; l < region_.loop_count; ++l) {
    const LoopVertex* v = region_.trim_loops[l].first;
    for (std::uint32_t m = 0; m < region_.trim_loops[l].count; ++m, v = v->links->next)
      EXPECT_EQ(v->flags & (LV_USED | LV_REFERENCED), LV_USED | LV_REFERENCED);
  }
  // Grid nodes on the marked pieces of u lines 0.25, 0.375 and 0.5: those
  // at v 0.25 and 0.5, none inside the hole; every marked vertex has its
  // point on the surface.
  std::vector<std::pair<double, double>> nodes;
  for_each_vertex([&](const LoopVertex& v) {
    if ((v.flags & LV_USED) == 0) return;
    EXPECT_EQ(v.flags & LV_XYZ_VALID, LV_XYZ_VALID);
    EXPECT_NEAR(v.x, v.u, 1e-15);
    EXPECT_NEAR(v.y, v.v, 1e-15);
    if ((v.flags & LV_GRID_NODE) != 0) nodes.emplace_back(v.u, v.v);
  });
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(nodes, (std::vector<std::pair<double, double>>{
                       {0.25, 0.25}, {0.25, 0.5}, {0.375, 0.25}, {0.375, 0.5}, {0.5, 0.25}, {0.5, 0.5}}));
}

TEST_F(TrimDriverTest, FailingStepsLeaveTheRegionEmpty) {
  struct Case {
    const char* name;
    bool new_loop;
    std::int32_t special_points;
    int warning;
  };
  // In the first case the opening curve lacks the new-loop mark; in the second the curve is
  // accepted, but the special point (5, 5) lies outside the unit square.
  const Case cases[] = {
      {"region not starting a loop", false, 0, 27},
      {"special point outside the face", true, 1, 55},
  };
  specials_[0].u = specials_[0].v = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int style = 0; style < 3; ++style) {
      // Nothing is released here because the previous run was expected to leave the region empty.
      // The reset comes before add, which fills in the curve fields again.
      region_ = TrimRegion{};
      for (CurveApprox& curve : curves_) geozt_vararray_free(&curve.points);
      curves_.clear();
      surface_.surface.specpoints = c.special_points;
      add(kTrim, c.new_loop, {{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.6}, {0.1, 0.6}});
      MessageCapture capture;
      int result = style == 0   ? grid_region()
                   : style == 1 ? gapte_triangulate_tree_region(&face_, &surface_.surface, surface_.scalars.data(),
                                                                &grid_, &context_, &region_)
                                : gapte_triangulate_delaunay_region(&face_, &face_.approx, &surface_.surface,
                                                                    surface_.scalars.data(), &grid_, &context_,
                                                                    &region_);
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(capture.has_code(MSG_WARNING, c.warning));
      expect_region_empty();
    }
  }
}

TEST_F(TrimDriverTest, DelaunayRegionsWarnThatTheyMakeNeitherLineBoxesNorStrips) {
  gapzt_context()->spacecurve_object = 1;
  gapzt_context()->options.strips = 1;
  // With new_loop false the driver stops at warning 27, so the two warnings about line boxes and
  // strips have to come before the curves are turned into loops.
  add(kTrim, false, {{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.6}});
  MessageCapture capture;
  EXPECT_EQ(gapte_triangulate_delaunay_region(&face_, &face_.approx, &surface_.surface, surface_.scalars.data(),
                                              &grid_, &context_, &region_),
            0);
  std::vector<std::pair<int, std::string>> warnings;
  for (const CapturedMessage& m : capture.at(MSG_WARNING)) warnings.emplace_back(m.number % 1000, m.text);
  EXPECT_EQ(warnings, (std::vector<std::pair<int, std::string>>{
                          {80, "line boxes for triangle meshes not implemented"},
                          {81, "strip output for triangle meshes not implemented"},
                          {27, "region must start with new loop"}}));
}

TEST_F(TrimDriverTest, VerticesGetTheirPointsInSpaceWhereTheOutputNeedsThem) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::int32_t displace_style;
    std::uint8_t object_fine;
    bool evaluated;
  };
  // LV_USED alone is enough. An unused loop vertex needs a fine style or, with style 0, a fine
  // object: style 1 with object_fine 1 stays unevaluated, so a set style overrules the object. An
  // unused grid node is left out even when style and object are both fine.
  const Case cases[] = {
      {"used vertex", LV_USED, 0, 0, true},
      {"unused grid node", LV_GRID_NODE, 4, 1, false},
      {"loop vertex, no fine style", LV_TRIM, 1, 1, false},
      {"loop vertex, fine displacement style", LV_HOLE, 5, 0, true},
      {"loop vertex, no style, fine object", LV_TRIM, 0, 1, true},
      {"already evaluated", LV_USED | LV_XYZ_VALID, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopVertexPool* pool = nullptr;
    LoopVertex* v = gapte_alloc_points(&pool, 1);
    v->u = 0.25;
    v->v = 0.75;
    // The flat surface cannot give -1 here, so coordinates that still hold it show that the vertex
    // was not evaluated.
    v->x = v->y = v->z = -1;
    v->flags = c.flags;
    gapzt_context()->options.approx[1].style = c.displace_style;
    object_.fine_approx = c.object_fine;
    gapte_evaluate_vertices(pool, nullptr, &surface_.surface, surface_.scalars.data(), &face_, &context_);
    EXPECT_EQ(v->x == 0.25 && v->y == 0.75 && v->z == 0, c.evaluated);
    EXPECT_EQ((v->flags & LV_XYZ_VALID) != 0, c.evaluated || (c.flags & LV_XYZ_VALID) != 0);
    gapte_free_pool(&pool);
  }
}

TEST_F(TrimDriverTest, TrimmedSquaresAreCoveredExactlyInEveryStyleWithTheirLoopCounts) {
  const std::vector<Pt> square = {{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.6}, {0.1, 0.6}};
  const std::vector<Pt> hole = {{0.3, 0.3}, {0.45, 0.3}, {0.45, 0.45}, {0.3, 0.45}};
  const std::vector<Pt> across = {{0.2, 0.35}, {0.55, 0.2}};
  // The square measures 0.5 by 0.5 = 0.25 and the hole 0.15 by 0.15 = 0.0225. A special curve
  // inside the square only adds edges, so the area is unchanged.
  struct Case {
    const char* name;
    bool with_hole, with_curve;
    double area;
  } cases[] = {
      {"square", false, false, 0.25},
      {"square with a hole", true, false, 0.25 - 0.0225},
      {"square with a special curve", false, true, 0.25},
  };
  const char* styles[] = {", grid style", ", delaunay style", ", tree style"};
  for (int style = 0; style < 3; ++style) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + styles[style]);
      gapte_free_region_work(&region_.vertices, &region_.links, region_.trim_loops, region_.special_loops, nullptr,
                             nullptr, &region_.triangles);
      region_ = TrimRegion{};
      for (CurveApprox& curve : curves_) geozt_vararray_free(&curve.points);
      curves_.clear();
      set(&grid_.u_lines, {0, 0.25, 0.5, 0.75, 1});  // the grid style adds lines; the trees need their roots
      set(&grid_.v_lines, {0, 0.25, 0.5, 0.75, 1});
      make_roots();
      face_.approx.max_triangles = 1 << 20;
      add(kTrim, true, square);
      if (c.with_hole) add(kHole, true, hole);
      if (c.with_curve) add(2, true, across);
      MessageCapture capture;
      // The numbering follows styles[]: 1 is Delaunay and 2 is the tree, the reverse of the
      // failing-steps test.
      int result = style == 0   ? grid_region()
                   : style == 1 ? gapte_triangulate_delaunay_region(&face_, &face_.approx, &surface_.surface,
                                                                    surface_.scalars.data(), &grid_, &context_,
                                                                    &region_)
                                : tree_region();
      ASSERT_EQ(result, 1);
      EXPECT_TRUE(capture.at(MSG_WARNING).empty());
      EXPECT_EQ(region_.loop_count, c.with_hole ? 2u : 1u);
      EXPECT_EQ(region_.special_loop_count, c.with_curve ? 1u : 0u);
      // Every triangle counter-clockwise, together the region's area.
      double area = 0;
      for (const ChunkList* chunk = region_.triangles; chunk != nullptr; chunk = chunk->next)
        for (std::uint32_t i = 0; i < chunk->used; ++i) {
          const OutputTriangle& t = static_cast<const OutputTriangle*>(chunk->elements)[i];
          // A null vertex[0] marks a removed triangle whose record stays in the chunk.
          if (t.vertex[0] == nullptr) continue;
          const LoopVertex *a = t.vertex[0], *b = t.vertex[1], *d = t.vertex[2];
          // Half the cross product of two sides, positive for counter-clockwise corners: (0, 0),
          // (1, 0), (0, 1) give 0.5 * (1 * 1 - 0 * 0) = 0.5, and swapping the last two gives -0.5.
          // A flipped triangle thus fails by itself, even if the sum came out right.
          double s = 0.5 * ((b->u - a->u) * (d->v - a->v) - (b->v - a->v) * (d->u - a->u));
          EXPECT_GT(s, 0);
          area += s;
        }
      EXPECT_NEAR(area, c.area, 1e-12);
    }
  }
}

// A trimmed square with one hole and one open special curve: the triangles
// keep out of the hole, use every loop vertex and run along the special
// curve's inside pieces, and both loop counts are stored.
TEST_F(TrimDriverTest, DelaunayRegionsUseTheLoopsAndTheSpecialCurveAndStoreTheLoopCounts) {
  add(kTrim, true, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
  add(kHole, true, {{0.3, 0.3}, {0.3, 0.45}, {0.45, 0.45}, {0.45, 0.3}});
  add(kSpecial, true, {{0.6, 0.2}, {0.7, 0.5}, {0.8, 0.7}});
  MessageCapture capture;
  face_.approx.max_triangles = 1 << 20;
  int result = gapte_triangulate_delaunay_region(&face_, &face_.approx, &surface_.surface,
                                                 surface_.scalars.data(), &grid_, &context_, &region_);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(region_.loop_count, 2u);
  EXPECT_EQ(region_.special_loop_count, 1u);
  std::set<std::pair<const LoopVertex*, const LoopVertex*>> edges;
  for (const ChunkList* c = region_.triangles; c != nullptr; c = c->next)
    for (std::uint32_t t = 0; t < c->used; ++t) {
      const OutputTriangle& tri = static_cast<const OutputTriangle*>(c->elements)[t];
      if (tri.vertex[0] == nullptr) continue;
      const LoopVertex *a = tri.vertex[0], *b = tri.vertex[1], *d = tri.vertex[2];
      // The hole is convex, so a triangle lying inside it has its centroid inside too; testing
      // that one point is enough to find it.
      double cu = (a->u + b->u + d->u) / 3, cv = (a->v + b->v + d->v) / 3;
      EXPECT_FALSE(cu > 0.3 && cu < 0.45 && cv > 0.3 && cv < 0.45) << "a triangle in the hole";
      for (int e = 0; e < 3; ++e) {
        const LoopVertex* p = tri.vertex[e];
        const LoopVertex* q = tri.vertex[(e + 1) % 3];
        // Ordering the two ends turns an edge shared by two triangles, which run along it in
        // opposite directions, into one entry of the set.
        edges.insert({std::min(p, q), std::max(p, q)});
      }
    }
  for (std::uint32_t l = 0; l < region_.loop_count; ++l) {
    const LoopVertex* v = region_.trim_loops[l].first;
    for (std::uint32_t m = 0; m < region_.trim_loops[l].count; ++m, v = v->links->next)
      EXPECT_NE(v->flags & LV_USED, 0u) << "loop " << l << " vertex " << m;
  }
  const TrimLoop& special = region_.special_loops[0];
  // The curve is open, so its last vertex has no next and starts no piece. LV_INSIDE_SPECIAL on a
  // vertex stands for the piece from it to its successor, which must appear as a triangle edge.
  for (const LoopVertex* v = special.first; v != nullptr && v->links->next != nullptr; v = v->links->next) {
    if ((v->flags & LV_INSIDE_SPECIAL) == 0) continue;
    const LoopVertex* w = v->links->next;
    EXPECT_NE(v->flags & LV_USED, 0u);
    EXPECT_EQ(edges.count({std::min(v, w), std::max(v, w)}), 1u) << v->u << ", " << v->v;
  }
}

}  // namespace
