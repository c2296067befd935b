/*
 * Builds trimmed regions of the (u, v) plane by hand, triangulates them and checks the resulting
 * mesh for topology, area, constraint edges and refinement limits. DelaunayRegion owns the input
 * curves, the special points, the pools and the mesh, and takes its geometry from a PlaneSurface.
 * A test first adjusts the surface, the approximation record or the vertex flags, then calls
 * run(), and after that reads the mesh through the helpers, which walk the chunk list afresh on
 * each call. Mesh corners are compared by address with the input vertices, so the region has to
 * outlive whatever is read from it. A few tests skip the full run and call the in-circle, scaling,
 * queue and sampling functions directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geost.h"
#include "gap/geote_delaunay.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "triang_loops.h"

namespace {

// Base of the warning numbers: a test adds the message's own number, so 85 is looked up as 92085.
constexpr int kGapWarning = 92000;

// The plane x = u, y = v over [0, 1]² as a bilinear surface, or a
// biquadratic bump over it whose middle control point is raised.
struct PlaneSurface {
  SceneSurface surface{};
  // Four parameter values come first, two per direction, then the coordinates grouped by axis: x
  // at indices 4 to 7, y at 8 to 11, z at 12 to 15. Within a group u runs fastest, which is why x
  // reads 0, 1, 0, 1 and y reads 0, 0, 1, 1.
  std::vector<double> scalars = {0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
  PlaneSurface() {
    surface.u_params = surface.v_params = 2;
    surface.ctl_points = 4;
    surface.u_degree = surface.v_degree = 1;
    surface.ctl_dim = 3;
  }
  // Rebuilds the scalars for a 3 by 3 control net, again with u fastest: k = 5 gives x = 0.5 * 2 =
  // 1 and y = 0.5 * 1 = 0.5. Height goes to k = 4 alone, so the border stays flat, and the
  // surface's middle rises by a quarter of it, 0.15 for a height of 0.6. Call it before run() or
  // region(), since both pass on the pointer to the scalars.
  void raise_middle(double height) {
    geoev_init_binomials();  // the engine's start-up fills the table
    surface.ctl_points = 9;
    surface.u_degree = surface.v_degree = 2;
    scalars = {0, 1, 0, 1};
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 9; ++k) scalars.push_back(c == 0 ? 0.5 * (k % 3) : c == 1 ? 0.5 * (k / 3) : k == 4 ? height : 0);
  }
  // Gives the error measures the same surface that run() works on. The u scale is 1 because the
  // patch is as wide as it is high.
  RegionSurface region() const {
    RegionSurface rs;
    gapcu_init_surface_eval(&rs.eval, &surface, scalars.data(), nullptr);
    rs.u_scale = 1;
    return rs;
  }
};

// A region of hand-built curves (the first `trims` lists are the clockwise
// trimming loop and counter-clockwise holes, the rest special curves, open
// when listed in `open`) and special points, triangulated on the plane.
class DelaunayRegion {
 public:
  // The numbers in `open` count from the first special curve, not from the first list. All points
  // are in place before run(), so the vector no longer grows once triangles point at its elements.
  DelaunayRegion(const std::vector<LoopPoints>& all, std::uint32_t trims, std::vector<int> open = {},
                 const LoopPoints& points = {})
      : loops_(all), trims_(trims) {
    loops_.mark_region(trims, open);
    for (auto [u, v] : points) {
      points_.emplace_back();
      points_.back().u = u;
      points_.back().v = v;
      points_.back().flags = LV_SPECIAL_POINT;
    }
  }
  // A copy would carry pointers to this object's vertices and free the same mesh and pools a
  // second time.
  DelaunayRegion(const DelaunayRegion&) = delete;
  DelaunayRegion& operator=(const DelaunayRegion&) = delete;

  ~DelaunayRegion() {
    geote_chunk_list_free(&mesh);
    gapte_free_pool(&vertices_);
    gapte_free_pool(&links_);
  }
  // Returns 1 when the region was triangulated and 0 when its curves were refused. The trimming
  // lists and the special curves lie in one array, so the second group is passed as a pointer
  // `trims_` entries further on. Without a grid there are no discontinuity lines.
  int run(CellGrid* grid = nullptr) {
    std::uint32_t specials = static_cast<std::uint32_t>(loops_.loops.size()) - trims_;
    return geote_delaunay_region(&vertices_, &links_, loops_.loops.data(), trims_, loops_.loops.data() + trims_,
                                 specials, points_.data(), static_cast<std::uint32_t>(points_.size()),
                                 &plane.surface, plane.scalars.data(), &mesh, &approx, grid, nullptr);
  }
  // Collects what is stored, including hull triangles and those outside the region, so callers
  // filter by geote_triangle_real and geote_triangle_outside. Chunks come newest first and
  // triangles within a chunk in storage order.
  std::vector<MeshTriangle*> triangles() const {
    std::vector<MeshTriangle*> out;
    for (ChunkList* c = mesh; c != nullptr; c = c->next)
      for (std::uint32_t i = 0; i < c->used; ++i) out.push_back(static_cast<MeshTriangle*>(c->elements) + i);
    return out;
  }
  // Every link has its way back along the same edge; real triangles are
  // counter-clockwise.
  void expect_valid() const {
    // Edge e runs from vertex[e] to vertex[(e + 1) % 3]. Two triangles with the same turning sense
    // pass a shared edge in opposite directions, so a→b here has to be b→a in the neighbour. Hull
    // triangles take part too; their missing corner is a null pointer and compares like any other.
    for (MeshTriangle* t : triangles()) {
      for (int e = 0; e < 3; ++e) {
        MeshTriangle* n = t->neighbour[e];
        ASSERT_NE(n, nullptr);
        int back = -1;
        for (int k = 0; k < 3; ++k)
          if (n->neighbour[k] == t) back = k;
        ASSERT_GE(back, 0);
        EXPECT_EQ(n->vertex[back], t->vertex[(e + 1) % 3]);
        EXPECT_EQ(n->vertex[(back + 1) % 3], t->vertex[e]);
      }
      // The area needs three corners, and a hull triangle has a null one.
      if (geote_triangle_real(t)) {
        EXPECT_GT(area(t), 0);
      }
    }
  }
  // Half the cross product of two sides: positive when the corners run counter-clockwise, negative
  // when clockwise. It reads all three corners, so pass real triangles only.
  static double area(const MeshTriangle* t) {
    const LoopVertex *a = t->vertex[0], *b = t->vertex[1], *c = t->vertex[2];
    return 0.5 * ((b->u - a->u) * (c->v - a->v) - (b->v - a->v) * (c->u - a->u));
  }
  // Inside triangles should tile the region, so a gap, an overlap or a wrongly classified triangle
  // shows as a difference from the region's known area.
  double inside_area() const {
    double sum = 0;
    for (MeshTriangle* t : triangles())
      if (geote_triangle_real(t) && !geote_triangle_outside(t)) sum += area(t);
    return sum;
  }
  // Whether constrained edges of inside triangles run along a–b from a to
  // b (refinement may have split it at points on it).
  bool constrained(const LoopVertex* a, const LoopVertex* b) const {
    const LoopVertex* cur = a;
    // Distance to b as the sum of the coordinate differences. Each step has to make it strictly
    // smaller, which keeps the walk from turning back and guarantees that it ends.
    auto gap = [b](const LoopVertex* x) { return std::fabs(x->u - b->u) + std::fabs(x->v - b->v); };
    while (cur != b) {
      const LoopVertex* step = nullptr;
      for (MeshTriangle* t : triangles()) {
        if (!geote_triangle_real(t) || geote_triangle_outside(t)) continue;
        for (int e = 0; e < 3; ++e) {
          const LoopVertex* x = t->vertex[e];
          const LoopVertex* y = t->vertex[(e + 1) % 3];
          // The edge may be stored in either direction; after the exchange x is the end at the
          // current vertex if either end is.
          if (x != cur) std::swap(x, y);
          if (x != cur || (t->edge_flags & (1u << e)) == 0 || gap(y) >= gap(cur)) continue;
          if (y == b || geote_collinear(y, a, b)) step = y;
        }
      }
      // No constrained piece leads on from here towards b, so the chain is broken.
      if (step == nullptr) return false;
      cur = step;
    }
    return true;
  }
  // No constrained edge of an inside triangle has its opposite vertex in
  // its diametral circle.
  void expect_unencroached() const {
    // The dot product of the vectors from p to the edge's ends is positive when the angle at p is
    // acute, which means p lies outside the circle over the edge. For a = (0, 0), b = (1, 0), p =
    // (0.5, 0.1) it is -0.25 + 0.01 = -0.24, an encroached edge. Zero, a point on the circle,
    // fails as well. Triangles with bit 0x80 set are not checked.
    for (MeshTriangle* t : triangles()) {
      if (!geote_triangle_real(t) || geote_triangle_outside(t) || (t->edge_flags & 0x80) != 0) continue;
      for (int e = 0; e < 3; ++e) {
        if ((t->edge_flags & (1u << e)) == 0) continue;
        const LoopVertex *a = t->vertex[e], *b = t->vertex[(e + 1) % 3], *p = t->vertex[(e + 2) % 3];
        EXPECT_GT((a->u - p->u) * (b->u - p->u) + (a->v - p->v) * (b->v - p->v), 0);
      }
    }
  }
  std::size_t real_count() const {
    std::size_t n = 0;
    for (MeshTriangle* t : triangles()) n += geote_triangle_real(t);
    return n;
  }
  LoopVertex* vertex(int loop, int i) { return &loops_.vertices[loop][i]; }
  std::vector<LoopVertex>& points() { return points_; }

  // The real inside triangles not given up.
  std::vector<MeshTriangle*> live() const {
    // Triangles that refinement has given up may still exceed a tolerance, so tests of the
    // tolerances look at this list, while area and count checks include them.
    std::vector<MeshTriangle*> out;
    for (MeshTriangle* t : triangles())
      if (geote_triangle_real(t) && !geote_triangle_outside(t) && (t->edge_flags & kMeshGivenUp) == 0) out.push_back(t);
    return out;
  }
  std::size_t inside_count() const {
    std::size_t n = 0;
    for (MeshTriangle* t : triangles()) n += geote_triangle_real(t) && !geote_triangle_outside(t);
    return n;
  }
  // Every free edge between real inside triangles is locally Delaunay.
  void expect_delaunay() const {
    for (MeshTriangle* t : triangles()) {
      if (!geote_triangle_real(t)) continue;
      for (int e = 0; e < 3; ++e) {
        MeshTriangle* n = t->neighbour[e];
        // Constrained edges are exempt because they must stay even where the Delaunay rule would
        // flip them. The neighbour is tested for being real first, as its corners are read below.
        if (!geote_triangle_real(n) || (t->edge_flags & (1u << e)) != 0 || geote_triangle_outside(t) ||
            geote_triangle_outside(n))
          continue;
        // The search has no bound and relies on the mutual links that expect_valid checks, so call
        // that first. With the shared edge at `back`, the neighbour's corner facing it is at back
        // + 2.
        int back = 0;
        while (n->neighbour[back] != t) ++back;
        EXPECT_EQ(geote_incircle(t, n->vertex[(back + 2) % 3], 1.0), 0) << "every free edge is Delaunay";
      }
    }
  }

  ChunkList* mesh = nullptr;
  // The tolerances start at zero, which leaves them inactive, so a plain run splits encroached
  // edges but refines nothing further. Tests set the members they need before run().
  ApproxRecord approx{{}, 0, 0, 0, 0, 0, 0, 0, 0, 2147483647, 0};
  PlaneSurface plane;

 private:
  TriangLoops loops_;
  std::uint32_t trims_;
  // Triangles point straight at these elements, which is how tests find a special point in the
  // mesh.
  std::vector<LoopVertex> points_;
  LoopVertexPool* vertices_ = nullptr;
  LoopVertexPool* links_ = nullptr;
};

// Compares addresses, not coordinates: a different vertex at the same place is not found and gives
// -1.
int slot_of_vertex(const MeshTriangle* t, const LoopVertex* v) {
  for (int k = 0; k < 3; ++k)
    if (t->vertex[k] == v) return k;
  return -1;
}

class TriangDelaunay : public DriverModuleFixture {};

// The side from vertex 3 back to vertex 0 is the bottom one, which the tests on held and split
// edges use.
const LoopPoints kSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};  // clockwise

TEST_F(TriangDelaunay, TheFirstTriangleStartsCounterClockwiseWithItsHullRing) {
  // From (0, 0) over (0, 1) to (1, 0) the doubled area is 0 * 0 - 1 * 1 = -1, a clockwise turn, so
  // the first triangle can't take the vertices in loop order.
  DelaunayRegion r({{{0, 0}, {0, 1}, {1, 0}}}, 1);
  ASSERT_EQ(r.run(), 1);
  r.expect_valid();
  auto all = r.triangles();
  ASSERT_EQ(all.size(), 4u);
  // Stored in the order T, HA, HB, HC (newest chunk first: one chunk).
  MeshTriangle *t = all[0], *ha = all[1], *hb = all[2], *hc = all[3];
  EXPECT_EQ(t->vertex[0], r.vertex(0, 2)) << "the clockwise first three turn: A and C exchange";
  EXPECT_EQ(t->vertex[2], r.vertex(0, 0));
  // Row i lists the neighbours of all[i] by edge. Each hull triangle meets T across its edge 2,
  // from vertex[2] to vertex[0], and slot 1 between the other two edges holds no vertex.
  const MeshTriangle* expected[4][3] = {{ha, hb, hc}, {hc, hb, t}, {ha, hc, t}, {hb, ha, t}};
  for (int i = 0; i < 4; ++i)
    for (int e = 0; e < 3; ++e) EXPECT_EQ(all[i]->neighbour[e], expected[i][e]) << i << " " << e;
  EXPECT_EQ(ha->vertex[1], nullptr);
  EXPECT_NEAR(r.inside_area(), 0.5, 1e-15);
}

TEST_F(TriangDelaunay, CollinearFirstVerticesStartAFlatRing) {
  struct Case {
    const char* name;
    LoopPoints loop;
    double area;
  } cases[] = {
      {"three on a line", {{0, 0}, {0, 0.25}, {0, 0.5}, {0.5, 0.5}, {0.5, 0}}, 0.25},
      {"four on a line", {{0, 0}, {0, 0.25}, {0, 0.5}, {0, 0.75}, {0.5, 0.75}, {0.5, 0}}, 0.375},
      {"back below the first", {{0, 0.25}, {0, 0.5}, {0, 0.75}, {0.5, 0.75}, {0.5, 0}, {0, 0}}, 0.375},
  };
  for (const Case& c : cases) {
    DelaunayRegion r({c.loop}, 1);
    ASSERT_EQ(r.run(), 1) << c.name;
    r.expect_valid();
    EXPECT_NEAR(r.inside_area(), c.area, 1e-12) << c.name;
    // The remainder brings in the closing edge from the last vertex to the first. The collinear
    // vertices must each appear as ends of edges and not be skipped by one long edge.
    for (std::size_t i = 0; i < c.loop.size(); ++i)
      EXPECT_TRUE(r.constrained(r.vertex(0, i), r.vertex(0, (i + 1) % c.loop.size()))) << c.name << " " << i;
  }
}

TEST_F(TriangDelaunay, RandomPointsGiveADelaunayMeshOfTheRegionsArea) {
  // A fixed seed repeats the same points on each run; the margin of 0.02 keeps them off the
  // region's sides.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.02, 0.98);
  LoopPoints points;
  for (int i = 0; i < 200; ++i) points.emplace_back(unit(random), unit(random));
  DelaunayRegion r({{{0, 0}, {0, 0.5}, {0, 1}, {0.5, 1}, {1, 1}, {1, 0}}}, 1, {}, points);
  ASSERT_EQ(r.run(), 1);
  r.expect_valid();
  EXPECT_NEAR(r.inside_area(), 1, 1e-12);
  r.expect_delaunay();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(r.constrained(r.vertex(0, i), r.vertex(0, (i + 1) % 6)));
  r.expect_unencroached();
}

TEST_F(TriangDelaunay, RefinementSplitsEncroachedEdgesButNotHeldOnes) {
  // The point above the bottom side lies in its diametral circle.
  for (bool hold : {false, true}) {
    DelaunayRegion r({kSquare}, 1, {}, {{0.5, 0.1}});
    // The two ends carry different hold flags, so the edge counts as held with either flag at
    // either end.
    if (hold) r.vertex(0, 0)->flags |= LV_FIXED, r.vertex(0, 3)->flags |= LV_FIXED2;
    ASSERT_EQ(r.run(), 1);
    r.expect_valid();
    EXPECT_NEAR(r.inside_area(), 1, 1e-12);
    bool bottom_edge = false;
    // The triangle above the bottom side is counter-clockwise and passes it from (0, 0) to (1, 0),
    // so looking for that one direction is enough.
    for (MeshTriangle* t : r.triangles())
      for (int e = 0; e < 3; ++e)
        bottom_edge |= geote_triangle_real(t) && t->vertex[e] == r.vertex(0, 0) && t->vertex[(e + 1) % 3] == r.vertex(0, 3);
    EXPECT_EQ(bottom_edge, hold) << "a held loop edge is never split";
    if (!hold) r.expect_unencroached();
  }
  // A mesh that has its maximum already is left as it is.
  DelaunayRegion r({kSquare}, 1, {}, {{0.5, 0.1}});
  // One point inside the square gives four triangles. That is already more than 3, so refinement
  // does not start and the encroached bottom side stays whole.
  r.approx.max_triangles = 3;
  MessageCapture capture;
  ASSERT_EQ(r.run(), 1);
  EXPECT_EQ(r.real_count(), 4u);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 85));
  EXPECT_TRUE(capture.contains("Number of triangles exceeded before mesh refinement."));
}

TEST_F(TriangDelaunay, HolesAndCurvesAcrossManyEdgesBecomeEdges) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  LoopPoints points;
  for (int i = 0; i < 80; ++i) points.emplace_back(unit(random), unit(random));
  const LoopPoints hole = {{0.3, 0.42}, {0.6, 0.42}, {0.6, 0.6}, {0.3, 0.6}};  // counter-clockwise
  // The first special curve passes below the hole, at v of about 0.36 under its right end, and
  // crosses many edges between the random points. It must still come out as constrained edges
  // without touching the hole.
  DelaunayRegion r({kSquare, hole, {{0.01, 0.31}, {0.99, 0.39}}, {{0.2, 0.9}, {0.5, 0.7}, {0.8, 0.85}}}, 2,
                   {0, 1}, points);
  ASSERT_EQ(r.run(), 1);
  r.expect_valid();
  // The hole is 0.3 wide and 0.18 high, which leaves 0.946 of the square.
  EXPECT_NEAR(r.inside_area(), 1 - 0.3 * 0.18, 1e-12);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(r.constrained(r.vertex(1, i), r.vertex(1, (i + 1) % 4)));
  EXPECT_TRUE(r.constrained(r.vertex(2, 0), r.vertex(2, 1)));
  EXPECT_TRUE(r.constrained(r.vertex(3, 0), r.vertex(3, 1)));
  EXPECT_TRUE(r.constrained(r.vertex(3, 1), r.vertex(3, 2)));
}

TEST_F(TriangDelaunay, AConstraintCrossingOneEdgeIsOneFlip) {
  // The kite's Delaunay diagonal is the short one; the constraint asks for
  // the long one.
  DelaunayRegion r({{{0.5, 0.3}, {0, 0.5}, {0.5, 0.7}, {1, 0.5}}}, 1);
  ASSERT_EQ(r.run(), 1);
  ASSERT_EQ(r.real_count(), 2u);
  LoopVertex* a = r.vertex(0, 1);
  LoopVertex* b = r.vertex(0, 3);
  MeshTriangle* t = nullptr;
  int edge = -1;
  // The long diagonal's ends each belong to one triangle before the flip. The edge facing corner k
  // starts at corner k + 1, and that is the edge the constraint has to cross.
  for (MeshTriangle* x : r.triangles())
    for (int k = 0; k < 3; ++k)
      if (geote_triangle_real(x) && x->vertex[k] == a) t = x, edge = (k + 1) % 3;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(geote_insert_constraint(a, b, &t, edge, MESH_SPECIAL_EDGE, 1.0, 8), 1);
  r.expect_valid();
  EXPECT_EQ(r.real_count(), 2u);
  // The triangle pointer is passed by address, and after the call it must name a triangle that has
  // the constraint's far end.
  EXPECT_NE(slot_of_vertex(t, b), -1);
  int with_both = 0;
  for (MeshTriangle* x : r.triangles())
    with_both += geote_triangle_real(x) && slot_of_vertex(x, a) >= 0 && slot_of_vertex(x, b) >= 0;
  // The new diagonal is shared by the triangles on its two sides, so both contain a and b.
  EXPECT_EQ(with_both, 2);
  EXPECT_NEAR(r.inside_area(), 0.2, 1e-12);
}

TEST_F(TriangDelaunay, PointsOnEdgesOrAtVerticesSplitEdgesOrAddNothing) {
  // The square's two triangles meet on the diagonal (0, 0)–(1, 1).
  struct Case {
    const char* name;
    double u, v;
    int around;  // triangles at the point
  } cases[] = {
      {"inside", 0.7, 0.2, 4},
      {"within tolerance of an edge", 0.5, 0.5 + 1e-13, 4},
      {"within tolerance of two edge lines", 1 - 1e-13, 1 - 2e-13, 0},
  };
  // The point at (0.7, 0.2) first splits one triangle into three; it also lies in the other
  // triangle's circumcircle, so the diagonal flips and four meet there. A point on the diagonal
  // splits both triangles and gives four directly. The last one is within tolerance of two sides
  // at the corner (1, 1), so it adds no vertex and no triangle contains it.
  for (const Case& c : cases) {
    DelaunayRegion r({kSquare}, 1, {}, {{c.u, c.v}});
    r.approx.max_triangles = 0;  // no refinement
    ASSERT_EQ(r.run(), 1) << c.name;
    r.expect_valid();
    int around = 0;
    double smallest = 1;
    for (MeshTriangle* t : r.triangles()) {
      if (!geote_triangle_real(t)) continue;
      around += slot_of_vertex(t, &r.points()[0]) >= 0;
      smallest = std::fmin(smallest, DelaunayRegion::area(t));
    }
    EXPECT_EQ(around, c.around) << c.name;
    // Treating the point 1e-13 off the diagonal as an inside point would leave a triangle of area
    // 5e-14 between it and the diagonal.
    EXPECT_GT(smallest, 1e-3) << c.name << ": no sliver along the edge";
    EXPECT_NEAR(r.inside_area(), 1, 1e-9) << c.name;
  }
}

TEST_F(TriangDelaunay, ACurveThroughAnotherCurvesVertex) {
  // The first special curve runs through the second's first vertex: its
  // segment is left out. A trimming loop through a special curve's vertex
  // is refused.
  {
    DelaunayRegion r({kSquare, {{0.1, 0.5}, {0.9, 0.5}}, {{0.5, 0.5}, {0.5, 0.8}}}, 1, {0, 1});
    MessageCapture capture;
    EXPECT_EQ(r.run(), 1);
    EXPECT_FALSE(capture.has(MSG_WARNING, kGapWarning + 96));
    // The run succeeds without a warning, so the absence of the edge is the one sign that the
    // segment was left out.
    EXPECT_FALSE(r.constrained(r.vertex(1, 0), r.vertex(1, 1)));
  }
  {
    // A special curve starting on a corner of the trimming loop: its own
    // vertex there is not in the mesh, so its segment is left out.
    DelaunayRegion r({kSquare, {{0, 0}, {0.5, 0.5}}}, 1, {0});
    EXPECT_EQ(r.run(), 1);
    r.expect_valid();
    EXPECT_NEAR(r.inside_area(), 1, 1e-12);
  }
  // The curve starts at (0, 0.5), in the middle of the square's left side. That side has to become
  // an edge but runs through another curve's vertex, so the run returns 0 and the mesh is not
  // examined.
  DelaunayRegion r({kSquare, {{0, 0.5}, {0.5, 0.6}}}, 1, {0});
  MessageCapture capture;
  EXPECT_EQ(r.run(), 0);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 96));
  EXPECT_TRUE(capture.contains("intersecting or touching curves"));
}

// A grid over [0, 1]² with the listed lines, all flagged as
// discontinuities when `flagged`.
struct LineGrid {
  CellGrid grid{};
  LineGrid(const std::vector<double>& u, const std::vector<double>& v, bool flagged) {
    for (auto [lines, values] : {std::pair{&grid.u_lines, &u}, std::pair{&grid.v_lines, &v}}) {
      geozt_vararray_init(lines, sizeof(GridLine));
      geozt_vararray_reserve(lines, static_cast<std::uint32_t>(values->size()));
      // Elements are written past the current count, which is then raised by hand, so the
      // reservation above has to come first.
      for (double x : *values) *geozt_vararray_at<GridLine>(lines, lines->num++) = {x, flagged ? 1 : 0};
    }
  }
  ~LineGrid() {
    geozt_vararray_free(&grid.u_lines);
    geozt_vararray_free(&grid.v_lines);
  }
};

TEST_F(TriangDelaunay, DiscontinuityLinesBecomeConstraintChains) {
  // Three u lines and ten flagged v lines; the loop crosses none of them.
  // Each chained v line gets its point on the last u line and a separator:
  // more entries than the lines-minus-three sizing gives, all in bounds.
  {
    // The lines are declared before the region and are therefore destroyed after it.
    LineGrid lines({0, 0.5, 1}, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, true);
    DelaunayRegion r({{{0.1, 0.31}, {0.1, 0.39}, {0.4, 0.39}, {0.4, 0.31}}}, 1);
    ASSERT_EQ(r.run(&lines.grid), 1);
    r.expect_valid();
    EXPECT_NEAR(r.inside_area(), 0.3 * 0.08, 1e-12);
  }
  // Six flagged u lines through the square: the square is cut at the
  // chained lines 0.4 and 0.6, and their pieces are constraint edges.
  LineGrid lines({0, 0.2, 0.4, 0.6, 0.8, 1}, {0, 0.3, 0.6, 1}, true);
  DelaunayRegion r({kSquare}, 1);
  ASSERT_EQ(r.run(&lines.grid), 1);
  r.expect_valid();
  EXPECT_NEAR(r.inside_area(), 1, 1e-12);
  int on_lines = 0;
  for (MeshTriangle* t : r.triangles()) {
    if (!geote_triangle_real(t)) continue;
    for (int e = 0; e < 3; ++e) {
      const LoopVertex* a = t->vertex[e];
      const LoopVertex* b = t->vertex[(e + 1) % 3];
      // The comparison is exact, so an edge counts only if both ends carry the line's own u value,
      // without rounding.
      bool on_line = a->u == b->u && (a->u == 0.4 || a->u == 0.6);
      if (on_line) {
        EXPECT_NE(t->edge_flags & (1u << e), 0u) << a->u << " " << a->v << " " << b->v;
        ++on_lines;
      }
    }
  }
  // Without this the check in the loop could pass by finding no edge on the lines at all.
  EXPECT_GT(on_lines, 0);
}

TEST_F(TriangDelaunay, TheIncircleTestScalesU) {
  LoopVertex v[3] = {};
  v[1].u = 1;
  v[2].v = 1;
  MeshTriangle t{};
  for (int k = 0; k < 3; ++k) t.vertex[k] = &v[k];
  struct Case {
    double u, v, scale;
    int inside;
  } cases[] = {{0.9, 0.9, 1, 1}, {1, 1, 1, 0}, {2, 2, 1, 0}, {-0.15, 0.5, 1, 1}, {-0.15, 0.5, 2, 0}};
  // The triangle's circle has its centre at (0.5, 0.5) and squared radius 0.5. For (0.9, 0.9) the
  // squared distance is 0.32, inside; (1, 1) lies exactly on the circle and counts as outside. For
  // (-0.15, 0.5) it is 0.4225, inside. With u doubled the centre moves to (1, 0.5) and the squared
  // radius to 1.25, while the point at u = -0.3 is 1.69 away, outside.
  for (const Case& c : cases) {
    LoopVertex p{};
    p.u = c.u;
    p.v = c.v;
    EXPECT_EQ(geote_incircle(&t, &p, c.scale), c.inside) << c.u << " " << c.v << " " << c.scale;
  }
}

TEST_F(TriangDelaunay, TheUScaleFactorIsKeptOnlyBeyondATenth) {
  struct Case {
    double width, height, factor;
  } cases[] = {{1, 1, 1}, {1.05, 1, 1}, {2, 1, 2}, {1, 2, 0.5}};
  // The factor is width over height: 2 by 1 gives 2 and 1 by 2 gives 0.5. A ratio of 1.05 is
  // within a tenth of 1 and is replaced by 1.
  for (const Case& c : cases) {
    PlaneSurface plane;
    for (double* x : {&plane.scalars[5], &plane.scalars[7]}) *x = c.width;  // x of the u = 1 points
    for (double* y : {&plane.scalars[10], &plane.scalars[11]}) *y = c.height;
    SurfaceEvalRecord e = geoev_scene_surface_record(&plane.surface, plane.scalars.data());
    EXPECT_NEAR(geote_uscale_factor(&e), c.factor, 1e-12) << c.width << " " << c.height;
  }
}

// The same count and seed give the same points, so runs that differ in one setting can be compared
// by their triangle counts.
LoopPoints random_points(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  LoopPoints points;
  for (int i = 0; i < count; ++i) points.emplace_back(unit(random), unit(random));
  return points;
}

TEST_F(TriangDelaunay, RefinementMeetsEachToleranceAndKeepsTheRegion) {
  struct Case {
    int criterion;
    float tolerance;
    double bump;
  } cases[] = {{0, 0.15f, 0}, {0, 0.2f, 0.6}, {1, 0.004f, 0.6}, {2, 3, 0.6}};
  for (const Case& c : cases) {
    DelaunayRegion r({{{0, 0}, {0, 0.5}, {0, 1}, {1, 1}, {1, 0}}}, 1, {}, {{0.3, 0.6}});
    if (c.bump != 0) r.plane.raise_middle(c.bump);
    // The criterion is the index into the tolerances: 0 for length, 1 for distance and 2 for
    // angle, the last given in degrees.
    r.approx.constants[c.criterion] = c.tolerance;
    ASSERT_EQ(r.run(), 1);
    r.expect_valid();
    r.expect_delaunay();
    EXPECT_NEAR(r.inside_area(), 1, 1e-12);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(r.constrained(r.vertex(0, i), r.vertex(0, (i + 1) % 5)));
    RegionSurface rs = r.plane.region();
    // The input alone gives about five triangles, so this shows that refinement really ran and the
    // tolerance loop is not trivially satisfied.
    EXPECT_GT(r.inside_count(), 20u) << c.criterion;
    for (MeshTriangle* t : r.live()) {
      double error = c.criterion == 0   ? geote_length_error(t, nullptr, &r.approx)
                     : c.criterion == 1 ? geote_distance_error(t, &rs, nullptr, &r.approx)
                                        : geote_angle_error(t, nullptr, &r.approx);
      // The angle error is measured as one minus the cosine, so the tolerance is converted first:
      // 3 degrees become about 0.00137. The other two errors compare directly.
      EXPECT_LE(error, c.criterion == 2 ? 1 - std::cos(c.tolerance * 3.14159265358979323846 / 180) : c.tolerance);
    }
  }
}

TEST_F(TriangDelaunay, WithAnySetATriangleIsRefinedOnlyBeyondEveryActiveTolerance) {
  // On the plane no triangle has a distance error: with `any` nothing is
  // refined beyond the encroached edges.
  std::size_t counts[3];
  // Pass 0 sets both tolerances, pass 1 adds `any`, and pass 2 sets neither as the baseline. With
  // `any` a triangle must exceed both, and the distance error on a plane never does, so pass 1 has
  // to end at the baseline count.
  for (int any = 0; any < 3; ++any) {
    DelaunayRegion r({kSquare}, 1, {}, {{0.3, 0.6}});
    r.approx.constants[0] = any < 2 ? 0.1f : 0;
    r.approx.constants[1] = any < 2 ? 0.01f : 0;
    r.approx.any = static_cast<std::uint8_t>(any == 1);
    ASSERT_EQ(r.run(), 1);
    counts[any] = r.inside_count();
  }
  EXPECT_GT(counts[0], 4 * counts[2]);
  EXPECT_EQ(counts[1], counts[2]);
}

TEST_F(TriangDelaunay, GradingLiftsTheSmallestAngleUpToThirtyDegrees) {
  std::size_t counts[3];
  float angles[3] = {25, 30, 45};
  for (int k = 0; k < 3; ++k) {
    DelaunayRegion r({kSquare}, 1, {}, random_points(25, 5));
    r.approx.grading = angles[k];
    ASSERT_EQ(r.run(), 1);
    r.expect_valid();
    EXPECT_NEAR(r.inside_area(), 1, 1e-12);
    RegionSurface rs = r.plane.region();
    // Angles above 30 are capped, so the request for 45 is held to 30 as well.
    for (MeshTriangle* t : r.live()) EXPECT_GE(geote_min_angle(t, &rs, nullptr, &r.approx), std::min(angles[k], 30.0f));
    counts[k] = r.inside_count();
  }
  EXPECT_EQ(counts[1], counts[2]) << "a grading angle above 30 degrees behaves as 30";
  EXPECT_LT(counts[0], counts[1]);
}

TEST_F(TriangDelaunay, RefinementAndGradingStopAtTheTriangleLimit) {
  struct Case {
    float length, grading;
    int warning;
  } cases[] = {{0.01f, 0, 86}, {0, 30, 91}};
  for (const Case& c : cases) {
    DelaunayRegion r({kSquare}, 1, {}, random_points(40, 9));
    // The 40 points and four corners give about 2 * 40 + 4 - 2 = 82 triangles, below the limit of
    // 120, and both settings ask for more than it allows. The first case has to stop during
    // refinement and the second during grading, each with its own warning.
    r.approx.constants[0] = c.length;
    r.approx.grading = c.grading;
    r.approx.max_triangles = 120;
    MessageCapture capture;
    ASSERT_EQ(r.run(), 1);
    r.expect_valid();
    // A new vertex adds two inside triangles, or one on the outer boundary, so the count can stop
    // one off the limit.
    EXPECT_LE(r.inside_count(), 121u);
    EXPECT_GE(r.inside_count(), 119u);
    EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + c.warning)) << c.warning;
  }
}

TEST_F(TriangDelaunay, TheRefineQueueKeepsItsHeapsAndBucketsByRelativeExcess) {
  DelaunayRegion r({kSquare}, 1, {}, random_points(60, 11));
  r.plane.raise_middle(0.8);
  ASSERT_EQ(r.run(), 1);
  RegionSurface rs = r.plane.region();
  // The errors are measured on the surface, so the vertices get their surface points from this
  // record before the queue is filled. Shared vertices are simply evaluated again.
  for (MeshTriangle* t : r.live())
    for (LoopVertex* v : t->vertex) geote_eval_vertex(v, &rs);
  // Setting the tolerances on a copy, after the run, leaves a coarse mesh with many triangles to
  // queue.
  ApproxRecord approx = r.approx;
  approx.constants[0] = 0.12f;
  approx.constants[1] = 0.002f;
  RefineQueue q;
  geote_fill_refine_buckets(&q, &approx, &rs, nullptr, r.mesh);
  double worst = 0;
  for (MeshTriangle* t : r.live()) worst = std::max(worst, geote_length_error(t, nullptr, &approx));
  std::uint32_t queued = 0;
  for (MeshTriangle* t : r.live()) {
    RefineKey key = geote_refine_key(&q, t);
    // The bucket and index stored in a triangle must lead back to its own entry, since removal
    // starts from the triangle. Triangles within all tolerances carry kMeshNoBucket and have no
    // entry.
    EXPECT_EQ(key.bucket, t->queue_bucket);
    if (key.bucket == kMeshNoBucket) continue;
    ++queued;
    EXPECT_EQ(geozt_vararray_at<RefineEntry>(&q.bucket[key.bucket], t->queue_index)->triangle, t);
    if (key.criterion == 0 && key.error == worst) {
      EXPECT_EQ(key.bucket, 0);
    }
  }
  EXPECT_EQ(queued, q.count);
  ASSERT_GT(q.count, 10u);
  // Popped one by one, a bucket gives length-keyed triangles first, each
  // criterion by falling error.
  int last_bucket = 0, last_criterion = 0;
  double last_error = 1e300;
  while (MeshTriangle* t = geote_refine_top(&q)) {
    // The heap's root is at index 1, so it must be the entry of the triangle just returned. Its
    // first nonzero error tells which criterion it is keyed by.
    const RefineEntry& e = *geozt_vararray_at<RefineEntry>(&q.bucket[t->queue_bucket], 1);
    int criterion = e.error[0] != 0 ? 0 : e.error[1] != 0 ? 1 : 2;
    ASSERT_GE(t->queue_bucket, last_bucket);
    // Order is required within a bucket only: on entering the next one the criterion may go back
    // to 0 and the error may rise.
    if (t->queue_bucket == last_bucket) {
      ASSERT_GE(criterion, last_criterion);
      if (criterion == last_criterion) {
        ASSERT_LE(e.error[criterion], last_error);
      }
    }
    last_bucket = t->queue_bucket, last_criterion = criterion, last_error = e.error[criterion];
    // The loop ends only because the top is taken out here; the heap has to restore its order for
    // the next pass.
    geote_heap_remove(&q, t);
  }
  EXPECT_EQ(q.count, 0u);
  geote_queue_free(&q);
}

TEST_F(TriangDelaunay, SampleSizeAndShapeOfATriangle) {
  LoopVertex a{}, b{}, c{};
  a.u = 0, a.v = 0, b.u = 1, b.v = 0, c.u = 0, c.v = 0.5;
  MeshTriangle t{{nullptr, nullptr, nullptr}, {&a, &b, &c}, 0, kMeshNoBucket, 0};
  EXPECT_NEAR(geote_shape_measure(&t), 0.25, 1e-15);
  PlaneSurface plane;
  RegionSurface rs = plane.region();
  LoopVertex samples[4];
  ASSERT_EQ(geote_sample_points(samples, &t, &rs, 1), 1);
  // Sample 3 is the centroid: (0 + 1 + 0) / 3 and (0 + 0 + 0.5) / 3.
  EXPECT_NEAR(samples[3].u, 1.0 / 3, 1e-15);
  EXPECT_NEAR(samples[3].v, 1.0 / 6, 1e-15);
  EXPECT_NEAR(samples[3].x, 1.0 / 3, 1e-12) << "samples carry their surface points";
  // The area falls to 0.5 * 1 * 0.004 = 0.002. With the last argument set such a thin triangle is
  // refused and 0 comes back; with it clear the same triangle is sampled.
  c.u = 0.5, c.v = 0.004;  // a sliver
  EXPECT_EQ(geote_sample_points(samples, &t, &rs, 1), 0);
  EXPECT_EQ(geote_sample_points(samples, &t, &rs, 0), 1);
}

}  // namespace
