// The fillet surface between two surfaces and the surfaces along a rail.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/numarrays.h"
#include "core/vjarray.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "vjlib/support/curves.h"
#include "vjlib/support/surfaces.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Bilinear;
using vjtest::Eval;
using vjtest::K;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// The floor z = 0 as (2u, v, 0) and the wall x = 0 as (0, u, 2v), both with
// normals pointing into the quarter space x, z > 0; the contact lines x = 1
// on the floor and z = 1 on the wall.
struct RightAngle {
  QelNurbsSurface floor = Bilinear([](int i, int j) { return std::vector<double>{2.0 * i, double(j), 0}; });
  QelNurbsSurface wall = Bilinear([](int i, int j) { return std::vector<double>{0, double(i), 2.0 * j}; });
  QelNurbsCurve onFloor = vjtest::Polyline({{0.5, 0, 0}, {0.5, 1, 0}}, K({0, 0, 1, 1}));
  QelNurbsCurve onWall = vjtest::Polyline({{0, 0.5, 0}, {1, 0.5, 0}}, K({0, 0, 1, 1}));
};

double Handle(double rho) {
  return (1.5 * rho - std::sqrt(2.25 * rho * rho - 1.125)) / (1.125 * std::sqrt(0.5));
}

}  // namespace

TEST(Fillet, SectionsAimAtTheCornerOfPerpendicularPlanes) {
  RightAngle r;
  QelNurbsSurface fillet(&r.onFloor, &r.floor, &r.onWall, &r.wall, 1, 1, 0, 0, 1);
  EXPECT_EQ(fillet.num_u, 4);
  EXPECT_NEAR(Handle(1), 0.5523, 1e-4);
  const double f = Handle(1);
  for (int i = 0; i < fillet.num_v; ++i) {
    SCOPED_TRACE(i);
    const Point p0 = (*fillet.poles)(0, i), p1 = (*fillet.poles)(1, i), p2 = (*fillet.poles)(2, i),
                p3 = (*fillet.poles)(3, i);
    EXPECT_NEAR(p0[0], 1, 1e-9);
    EXPECT_NEAR(p0[2], 0, 1e-9);
    EXPECT_NEAR(p1[0], 1 - f, 1e-9);
    EXPECT_NEAR(p1[2], 0, 1e-9);
    EXPECT_NEAR(p2[0], 0, 1e-9);
    EXPECT_NEAR(p2[2], 1 - f, 1e-9);
    EXPECT_NEAR(p3[2], 1, 1e-9);
  }
}

TEST(Fillet, TheSmoothRadiusLawSetsTheHandles) {
  RightAngle r;
  const double r0 = 1.0, r1 = 1.2;
  QelNurbsSurface fillet(&r.onFloor, &r.floor, &r.onWall, &r.wall, r0, r1, 1, 0, 1);
  const QelNurbsCurve lifted(&r.floor, &r.onFloor, 0);
  const Vector g = lifted.knots->GrevilleAbscissae(lifted.ord);
  ASSERT_EQ(fillet.num_v, g.Count());
  for (int i = 0; i < g.Count(); ++i) {
    const double t = g[i], rho = r0 + (r1 - r0) * t * t * (3 - 2 * t);
    // The middle of section i: x = (1 + 3 (1 - f)) / 8.
    EXPECT_NEAR(Eval(fillet, 0.5, t)[0], (1 + 3 * (1 - Handle(rho))) / 8, 1e-9);
  }
  EXPECT_NEAR(0.25 * 0.25 * (3 - 2 * 0.25), 0.15625, 1e-15);
}

TEST(Fillet, ParallelTangentPlanesGiveAFiniteFlatSurface) {
  // Two pieces of the plane z = 0: their tangent planes coincide.
  QelNurbsSurface left = Bilinear([](int i, int j) { return std::vector<double>{2.0 * i, double(j), 0}; });
  QelNurbsSurface right = Bilinear([](int i, int j) { return std::vector<double>{3.0 + 2.0 * i, double(j), 0}; });
  QelNurbsCurve onLeft = vjtest::Polyline({{0.5, 0, 0}, {0.5, 1, 0}}, K({0, 0, 1, 1}));
  QelNurbsCurve onRight = vjtest::Polyline({{0.5, 0, 0}, {0.5, 1, 0}}, K({0, 0, 1, 1}));
  QelNurbsSurface fillet(&onLeft, &left, &onRight, &right, 1, 1, 0, 0, 1);
  for (int i = 0; i < fillet.num_v; ++i)
    for (int j = 0; j < 4; ++j) {
      const Point p = (*fillet.poles)(j, i);
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
      EXPECT_NEAR(p[2], 0, 1e-12);
      EXPECT_GE(p[0], 1 - 1e-9);  // the handles run along the chord from x = 1 to x = 4
      EXPECT_LE(p[0], 4 + 1e-9);
    }
}

TEST(RailSurfaces, TheRailConstructorTakesTheRailsKnotStructure) {
  // One piece z = 0.2 u v over a cubic rail of five poles.
  QelNurbsSurface piece = Bilinear([](int i, int j) { return std::vector<double>{double(i), double(j), 0.2 * i * j}; });
  QelNurbsCurve rail(3, 4, 5);
  *rail.poles = L({{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 3, 1}, {0, 4, 0}});
  *rail.knots = K({0, 0, 0, 0, 0.5, 1, 1, 1, 1});
  QelNurbsSurfaceArray pieces(1, 1);
  pieces.Set(0, new QelNurbsSurface(piece));
  doubleArray params;
  for (double x : {0.0, 1.0}) params.Append(&x);
  QelNurbsSurface along(rail, params, pieces);
  EXPECT_EQ(along.num_v, 5);
  EXPECT_EQ(Values(*along.knots_v), Values(*rail.knots));
  const Vector g = rail.knots->GrevilleAbscissae(4);
  for (int i = 0; i < g.Count(); ++i)
    for (double u : {0.0, 0.5, 1.0}) EXPECT_TRUE(Near(Values(Eval(along, u, g[i])), Values(Eval(piece, u, g[i])), 1e-9));

  // Skinning along a cubic Bezier rail samples the piece at v = 0 and 1.
  QelNurbsCurve bezier(3, 4, 4);
  *bezier.poles = L({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
  *bezier.knots = K({0, 0, 0, 0, 1, 1, 1, 1});
  QelNurbsSurfaceArray out;
  EXPECT_EQ(pieces.SkinAlongRail(params, 0, 1, bezier, out), 0);
  ASSERT_EQ(out.count, 1);
  QelNurbsSurface& skin = *out.At(0);
  EXPECT_EQ(skin.num_v, 4);
  for (double v : {0.0, 1.0})
    for (double u : {0.0, 0.5, 1.0}) EXPECT_TRUE(Near(Values(Eval(skin, u, v)), Values(Eval(piece, u, v)), 1e-9));
}
