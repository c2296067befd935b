// Point-grid utilities, curve-patch and triangle intersections, and the
// intersection piece lists with border nesting; the sample-grid pieces are
// checked against an independent implementation (Open CASCADE's GeomAPI_IntSS).
#include <gtest/gtest.h>
#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Plane.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

#include "algorithms/box.h"
#include "algorithms/intersect.h"
#include "algorithms/triangles.h"
#include "core/grid.h"
#include "faces/bline.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

// A 3-wide grid of rows x cols points f(i, j).
template <class F>
PointMatrix Grid(int rows, int cols, F f) {
  PointMatrix g(rows, cols, 3);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::vector<double> p = f(i, j);
      for (int k = 0; k < 3; ++k) g.At(i, j)[k] = p[static_cast<size_t>(k)];
    }
  return g;
}

PointMatrix UnitSquare(double scale) {
  return Grid(2, 2, [scale](int i, int j) { return std::vector<double>{scale * j, scale * i, 0.0}; });
}

std::vector<double> Corners(const PointMatrix& g) {
  std::vector<double> out;
  for (const Point& p : {g(0, 0), g(0, g.cols - 1), g(g.rows - 1, 0), g(g.rows - 1, g.cols - 1)})
    out.insert(out.end(), p.coords, p.coords + 3);
  return out;
}

}  // namespace

TEST(PointGrids, CornerPlaneFlatnessAndDegenerateCorners) {
  PointMatrix twisted = Grid(3, 3, [](int i, int j) { return std::vector<double>{double(i), double(j), 0.0}; });
  EXPECT_EQ(twisted.DeviatesFromPlane(1e-3), 0);
  EXPECT_TRUE(Near(Values(twisted.CornerPlane()), {0, 0, -1, 0}));
  twisted.At(1, 1)[2] = 0.01;
  EXPECT_EQ(twisted.DeviatesFromPlane(1e-3), 1);
  EXPECT_EQ(twisted.DeviatesFromPlane(0.02), 0);
  // Collinear corners span no plane: such a net is never taken as flat.
  const PointMatrix collinear = Grid(2, 2, [](int i, int j) { return std::vector<double>{double(i + j), 0, 0}; });
  EXPECT_TRUE(Near(Values(collinear.CornerPlane()), {0, 0, 0, 0}));
  EXPECT_EQ(collinear.DeviatesFromPlane(1.0), 1);
}

TEST(PointGrids, NearestPositionTransformAndBox) {
  PointMatrix g = Grid(3, 3, [](int i, int j) { return std::vector<double>{double(j), double(i), 0.0}; });
  // Just above the last row: the end of the row before it.
  const PointX nearest = g.NearestGridPoint(P({1.5, 2.1, 0}));
  EXPECT_EQ(nearest.index1, 1);
  EXPECT_DOUBLE_EQ(nearest.param1, 1.0);
  EXPECT_EQ(nearest.index2, 1);
  EXPECT_NEAR(nearest.param2, 0.5, 1e-12);
  const Matrix shift = Matrix::Identity(4);
  Matrix moved = shift;
  moved(3, 2) = 5.0;
  g.Transform(moved);
  EXPECT_EQ(g.dim, 3);
  const Box box = g.BoundingBox();
  EXPECT_TRUE(Near(Values(*box.GetCorner(0)), {0, 0, 5}));
  EXPECT_TRUE(Near(Values(*box.GetCorner(1)), {2, 2, 5}));
}

TEST(PointGrids, QuadrantsOfABezierNet) {
  PointMatrix net = Grid(2, 2, [](int i, int j) { return std::vector<double>{double(i), double(j), 0.0}; });
  PointMatrixArrayArray cache;
  double rect[4] = {0, 0, 1, 1}, quads[16];
  PointMatrix q(net);
  q.BezierQuadrant(cache, 0, 0, rect, quads, 1);
  EXPECT_TRUE(Near({rect, rect + 4}, {0, 0, 0.5, 0.5}));
  q.BezierQuadrant(cache, 0, 1, rect, quads, 4);
  EXPECT_TRUE(Near({rect, rect + 4}, {0, 0.5, 0.5, 1}));
  // Quadrant 1: u (down the rows) in [0, 1/2], v (along a row) in [1/2, 1].
  EXPECT_TRUE(Near(Corners(q), {0, 0.5, 0, 0, 1, 0, 0.5, 0.5, 0, 0.5, 1, 0}));
  EXPECT_TRUE(Near(Corners(*cache.At(0)->At(3)), {0.5, 0, 0, 0.5, 0.5, 0, 1, 0, 0, 1, 0.5, 0}));
}

TEST(CurvePatch, FlatPiecesMeetAtEveryScale) {
  for (double scale : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE(scale);
    const Line segment = vjtest::L({{0.5 * scale, 0.5 * scale, -scale}, {0.5 * scale, 0.5 * scale, scale}});
    const PointXArray hits = IntersectBezierCurvePatch(segment, UnitSquare(scale));
    ASSERT_EQ(hits.count, 1);
    EXPECT_TRUE(Near(Values(*hits.At(0)), {0.5 * scale, 0.5 * scale, 0}, 1e-12 * scale));
    EXPECT_NEAR(hits.At(0)->param1, 0.5, 1e-12);
    EXPECT_NEAR(hits.At(0)->param2, 0.5, 1e-12);
    EXPECT_NEAR(hits.At(0)->param3, 0.5, 1e-12);
  }
  EXPECT_EQ(IntersectBezierCurvePatch(vjtest::L({{2, 0.5, -1}, {2, 0.5, 1}}), UnitSquare(1)).count, 0);
  EXPECT_EQ(IntersectBezierCurvePatch(vjtest::L({{0, 0.5, 0}, {1, 0.5, 0}}), UnitSquare(1)).count, 0);
}

TEST(CurvePatch, CurvedPiecesAreSubdividedToTheirCrossings) {
  // A parabola through z = 0 twice: z(t) = 0.5 - 3 t + 3 t^2, x(t) = t.
  const Line arch = vjtest::L({{0, 0.3, 0.5}, {0.5, 0.3, -1}, {1, 0.3, 0.5}});
  const PointXArray hits = IntersectBezierCurvePatch(arch, UnitSquare(1));
  ASSERT_EQ(hits.count, 2);
  for (int k = 0; k < 2; ++k) {
    const double t = hits.At(k)->param3;
    EXPECT_NEAR(t, k == 0 ? (3 - std::sqrt(3.0)) / 6 : (3 + std::sqrt(3.0)) / 6, 1e-4);
    EXPECT_NEAR(hits.At(k)->param1, t, 1e-4);  // x = t along a row of the net
    EXPECT_NEAR(hits.At(k)->param2, 0.3, 1e-9);
  }
  // A bent patch: the saddle-free dome z = 0.5 - x(1-x) - y(1-y) shape as a
  // quadratic net, crossed by a vertical segment over (0.3, 0.6).
  const PointMatrix dome = Grid(3, 3, [](int i, int j) {
    return std::vector<double>{0.5 * j, 0.5 * i, (i == 1 ? -0.5 : 0.0) + (j == 1 ? -0.5 : 0.0) + 0.2};
  });
  const PointXArray down = IntersectBezierCurvePatch(vjtest::L({{0.3, 0.6, -2}, {0.3, 0.6, 2}}), dome);
  ASSERT_EQ(down.count, 1);
  const double u = 0.3, v = 0.6;
  const double z = 0.2 - 0.5 * 2 * u * (1 - u) - 0.5 * 2 * v * (1 - v);
  EXPECT_NEAR(down.At(0)->param1, u, 1e-4);
  EXPECT_NEAR(down.At(0)->param2, v, 1e-4);
  EXPECT_NEAR((*down.At(0))[2], z, 1e-4);
}

TEST(Triangles, SegmentsPlanesAndDegenerateCases) {
  const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0};
  const double b0[3] = {0.25, 0.25, -1}, b1[3] = {0.25, 0.25, 1}, b2[3] = {0.25, 2, 0};
  double onA[4], onB[4];
  ASSERT_EQ(IntersectTriangles(a0, a1, a2, b0, b1, b2, onA, onB), 2);
  EXPECT_TRUE(Near({onA, onA + 4}, {0.25, 0.25, 0.25, 0.75}, 1e-12));
  const double up[3] = {0, 0, 1}, c0[3] = {0, 0, 1}, c1[3] = {1, 0, 1}, c2[3] = {0, 1, 1};
  EXPECT_EQ(IntersectTriangles(a0, a1, a2, c0, c1, c2, onA, onB), 0);  // parallel planes
  const double d2[3] = {2, 0, 0};
  EXPECT_EQ(IntersectTriangles(a0, a1, a2, b0, b1, b0, onA, onB), 0);  // collinear vertices
  EXPECT_EQ(IntersectTriangles(a0, a1, d2, b0, b1, b2, onA, onB), 0);
  // The plane x = 1 through vertex p1 of (0,0,0) (1,0,0) (1,1,0)... a plane
  // through p1 cutting the opposite edge: one crossing ends edge 0, one on edge 2.
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 1, 0}, p2[3] = {2, 0, 0}, q[3] = {1, 0, 0}, n[3] = {1, 0, 0};
  double t[2];
  int edge[2];
  ASSERT_EQ(IntersectTrianglePlane(p0, p1, p2, q, n, t, edge), 2);
  EXPECT_EQ(edge[0], 0);
  EXPECT_NEAR(t[0], 1.0, 1e-12);
  EXPECT_EQ(edge[1], 2);
  EXPECT_NEAR(t[1], 0.5, 1e-12);
  (void)up;
  // Touching in one point only.
  const double e0[3] = {1, 0, -1}, e1[3] = {1, 0, 1}, e2[3] = {2, 0, 0};
  EXPECT_EQ(IntersectTriangles(a0, a1, a2, e0, e1, e2, onA, onB), 0);
  double st[4];
  ParallelogramCoordinates(b2, a0, a0, a1, a2, st);
  EXPECT_TRUE(Near({st, st + 4}, {0.25, 1, 0, 0}));
}

TEST(IntersectionPieces, PairsAreFiledOnceAndLooseEndsDropped) {
  B_LineArray onA, onB;
  const double first[4] = {0.3, 0.2, 0.2, 0.2}, again[4] = {0.2, 0.2, 0.3, 0.2}, dot[4] = {0.5, 0.5, 0.5, 0.5 + 5e-7};
  const double other[4] = {0, 0, 1, 1};
  for (const double* xy : {first, again, dot}) {
    B_Line a(2, xy), b(2, other);
    onA.AddPiecePair(a, onB, b);
  }
  ASSERT_EQ(onA.count, 1);
  ASSERT_EQ(onB.count, 1);
  EXPECT_TRUE(Near(Values(*onA.At(0)), {first, first + 4}));

  B_LineArray a, b;
  const std::vector<std::vector<double>> pieces = {
      {0, 0.3, 0.7, 1},                        // boundary to boundary: kept
      {0.2, 0.2, 0.4, 0.2, 0.3, 0.4, 0.2, 0.2},  // closed: kept
      {0, 0.3, 0.5, 0.5},                      // ends inside both domains: removed
      {0.5, 0.5, 0.6, 0.6},                    // inside on a, on the border on b: kept
  };
  const std::vector<std::vector<double>> companions = {
      {0.5, 0.5, 0.5, 0.6}, {0.2, 0.2, 0.4, 0.2, 0.3, 0.4, 0.2, 0.2}, {0.5, 0.5, 0.4, 0.4}, {0, 0.5, 1, 0.6}};
  for (size_t k = 0; k < pieces.size(); ++k) {
    a.Set(static_cast<int>(k), new B_Line(static_cast<int>(pieces[k].size() / 2), pieces[k].data()));
    b.Set(static_cast<int>(k), new B_Line(static_cast<int>(companions[k].size() / 2), companions[k].data()));
  }
  a.RemoveLooseEndedPieces(b);
  ASSERT_EQ(a.count, 3);
  ASSERT_EQ(b.count, 3);
  EXPECT_EQ(a.At(1)->rows, 4);
  EXPECT_TRUE(Near(Values(*a.At(2)), pieces[3]));
  EXPECT_TRUE(Near(Values(*b.At(2)), companions[3]));
}

TEST(IntersectionPieces, BordersGroupAsOuterBoundariesWithTheirHoles) {
  auto square = [](double lo, double hi, bool ccw) {
    std::vector<double> xy = {lo, lo, hi, lo, hi, hi, lo, hi, lo, lo};
    if (!ccw) xy = {lo, lo, lo, hi, hi, hi, hi, lo, lo, lo};
    return B_Line(5, xy.data());
  };
  Border border;
  // A hole listed first (counter-clockwise, to be turned), then the outer
  // boundary (clockwise, to be turned), an island inside the hole and a
  // second outer boundary with its own hole.
  const std::vector<B_Line> lines = {square(0.1, 0.4, true), square(0.0, 0.45, false), square(0.2, 0.3, true),
                                     square(0.6, 0.9, true), square(0.7, 0.8, true)};
  for (int k = 0; k < static_cast<int>(lines.size()); ++k) border.Set(k, new B_Line(lines[static_cast<size_t>(k)]));
  border.GroupByNesting();
  ASSERT_EQ(border.count, 5);
  const Vector up = V({1, 0});
  struct Want {
    double lo;
    int reserved;
  };
  const std::vector<Want> order = {{0.2, 1}, {0.0, 2}, {0.1, 0}, {0.6, 3}, {0.7, 0}};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const B_Line& line = *border.At(k);
    EXPECT_DOUBLE_EQ(line.Row(0)[0], order[static_cast<size_t>(k)].lo);
    EXPECT_EQ(line.reserved, order[static_cast<size_t>(k)].reserved);
    const double area = line.PolygonArea(&up);
    EXPECT_EQ(area > 0, order[static_cast<size_t>(k)].reserved > 0);
  }
}

TEST(SampleGrids, CrossingPlanesGiveOnePieceFromBorderToBorder) {
  // z = 0 sampled over [0, 1]^2 against the plane x = 0.4 + 0.2 z sampled on
  // other parameters, so that no grid lines of the two coincide.
  const Vector u = V({0, 0.25, 0.5, 0.75, 1}), v = u;
  const Vector wallU = V({0, 0.3, 0.55, 0.8, 1}), wallV = V({0, 0.2, 0.55, 0.7, 1});
  for (double scale : {1.0, 1e-3}) {
    SCOPED_TRACE(scale);
    const PointMatrix flat =
        Grid(5, 5, [&](int i, int j) { return std::vector<double>{scale * u[i], scale * v[j], 0.0}; });
    const PointMatrix wall = Grid(5, 5, [&](int i, int j) {
      const double z = -0.4 + wallV[j];
      return std::vector<double>{scale * (0.4 + 0.2 * z), scale * wallU[i], scale * z};
    });
    B_LineArray onFlat, onWall;
    EXPECT_EQ(flat.IntersectSampleGrids(u, v, wall, wallU, wallV, onFlat, onWall), 0);
    ASSERT_EQ(onFlat.count, 1);
    ASSERT_EQ(onWall.count, 1);
    const B_Line& a = *onFlat.At(0);
    const B_Line& b = *onWall.At(0);
    ASSERT_EQ(a.rows, b.rows);
    for (int r = 0; r < a.rows; ++r) {
      EXPECT_NEAR(a.Row(r)[0], 0.4, 1e-9);          // x = 0.4 on z = 0
      EXPECT_NEAR(b.Row(r)[1], 0.4, 1e-9);          // z = 0 on the wall
      EXPECT_NEAR(a.Row(r)[1], b.Row(r)[0], 1e-9);  // the same y
    }
    EXPECT_NEAR(std::fabs(a.Row(0)[1] - a.Row(a.rows - 1)[1]), 1.0, 1e-9);
    // Every point of the piece, taken into space on the floor, lies on the
    // oracle's intersection line of the two planes.
    const Handle(Geom_Plane) floorPlane = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    const Handle(Geom_Plane) wallPlane = new Geom_Plane(gp_Pnt(0.4 * scale, 0, 0), gp_Dir(1, 0, -0.2));
    GeomAPI_IntSS oracle(floorPlane, wallPlane, 1e-9);
    ASSERT_TRUE(oracle.IsDone());
    ASSERT_EQ(oracle.NbLines(), 1);
    for (int r = 0; r < a.rows; ++r) {
      const gp_Pnt onFloor(scale * a.Row(r)[0], scale * a.Row(r)[1], 0.0);
      GeomAPI_ProjectPointOnCurve foot(onFloor, oracle.Line(1));
      ASSERT_GT(foot.NbPoints(), 0);
      EXPECT_LT(foot.LowerDistance(), 1e-6 * scale);
    }
  }
}
