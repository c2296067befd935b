#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pzge/pzge.h"
#include "pzge/pzge_test_hooks.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool finite(const PzGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Vectors far from 1 in size keep their direction: the length neither
// overflows nor underflows on the way.
TEST(VectorBadInput, HugeAndTinyVectorsKeepTheirDirection) {
  for (double s : {1e200, 1e-200, 1e300, 1e-300}) {
    SCOPED_TRACE(s);
    const PzGeVector3d v(3 * s, 4 * s, 0);
    EXPECT_DOUBLE_EQ(v.length() / s, 5.0);
    const PzGeVector3d u = v.normal(PzGeTol(0, 0));
    EXPECT_NEAR(u.x, 0.6, 1e-15);
    EXPECT_NEAR(u.y, 0.8, 1e-15);
    const PzGeVector3d p = PzGeVector3d(0, 0, s).perpVector();
    EXPECT_NEAR(p.length(), 1.0, 1e-15);
    EXPECT_NEAR(p.z, 0.0, 1e-15);
    PzGeVector2d w(3 * s, 4 * s);
    EXPECT_DOUBLE_EQ(w.length() / s, 5.0);
    w.normalize(PzGeTol(0, 0));
    EXPECT_NEAR(w.x, 0.6, 1e-15);
  }
  // A rotation about a huge axis is the rotation about its direction.
  const PzGePoint3d r = PzGeMatrix3d::rotation_about(M_PI / 2, PzGeVector3d(0, 1e200, 0)) * PzGePoint3d(0, 0, 1);
  EXPECT_NEAR(r.x, 1.0, 1e-15);
  EXPECT_NEAR(r.z, 0.0, 1e-15);
}

// A vector so small that a 64th of its length underflows still has a unit
// perpendicular.
TEST(VectorBadInput, TinyVectorsHaveAUnitPerpendicular) {
  for (const PzGeVector3d& v : {PzGeVector3d(0, 0, 5e-324), PzGeVector3d(0, 5e-324, 5e-324),
                                PzGeVector3d(1e-310, 0, 1e-300)}) {
    const PzGeVector3d p = v.perpVector();
    EXPECT_NEAR(p.length(), 1.0, 1e-15) << v.x << " " << v.y << " " << v.z;
    EXPECT_NEAR(p.dotProduct(v / v.length()), 0.0, 1e-15);
  }
}

TEST(LinearBadInput, IntersectionsOfNonFiniteLinesAreNotFound) {
  struct Case {
    PzGePoint2d a0, a1, b0, b1;
  };
  const Case cases[] = {
      {{kNaN, 0}, {1, 1}, {0, 1}, {1, 0}},
      {{0, 0}, {1, 1}, {0, kNaN}, {1, 0}},
      {{kInf, 0}, {kInf, 1}, {0, 1}, {1, 0}},
      {{0, 0}, {1, 1}, {0, 1}, {kInf, 0}},
  };
  for (const Case& c : cases) {
    PzGePoint2d p(7, 7);
    EXPECT_FALSE(PzGeLine2d(c.a0, c.a1).intersectWith(PzGeLine2d(c.b0, c.b1), p));
    EXPECT_EQ(p.x, 7.0);
    EXPECT_EQ(p.y, 7.0);
  }
}

// Nearly parallel lines: the denominator a a e - b b cancels to 0 in
// floating point although the lines are not parallel under the tolerance.
TEST(LinearBadInput, NearlyParallelLinesGiveTheirFiniteClosestPoints) {
  const PzGeLine3d a(PzGePoint3d(0, 0, 0), PzGeVector3d(1, 0, 0));
  const PzGeLine3d b(PzGePoint3d(0, 1, 1), PzGeVector3d(1, 1e-11, 0));
  PzGePoint3d onB;
  const PzGePoint3d onA = a.closestPointTo(b, onB);
  ASSERT_TRUE(finite(onA) && finite(onB));
  EXPECT_NEAR(onA.distanceTo(onB), 1.0, 1e-6);
  EXPECT_NEAR(onB.y, 0.0, 1e-4);
}

// Planes with a coordinate that is not finite meet nowhere, and the line is
// left as it was.
TEST(PlaneBadInput, NonFinitePlanesDoNotMeet) {
  struct Case {
    PzGePoint3d origin;
    PzGeVector3d normal;
  };
  const Case cases[] = {
      {{kNaN, 0, 0}, {1, 0, 0}},
      {{0, 0, kInf}, {1, 0, 0}},
      {{0, 0, 0}, {kNaN, 0, 1}},
      {{0, 0, 0}, {1, kInf, 0}},
  };
  const PzGePlane z0(PzGePoint3d(0, 0, 0), PzGeVector3d(0, 0, 1));
  for (const Case& c : cases) {
    PzGeLine3d line(PzGePoint3d(7, 7, 7), PzGeVector3d(0, 0, 1));
    EXPECT_FALSE(z0.intersectWith(PzGePlane(c.origin, c.normal), line));
    EXPECT_FALSE(PzGePlane(c.origin, c.normal).intersectWith(z0, line));
    EXPECT_EQ(line.pointOnLine().x, 7.0);
    EXPECT_EQ(line.direction().z, 1.0);
  }
  // Huge but finite planes still meet.
  PzGeLine3d line;
  EXPECT_TRUE(z0.intersectWith(PzGePlane(PzGePoint3d(1e200, 0, 0), PzGeVector3d(1, 0, 0)), line));
  EXPECT_EQ(line.pointOnLine().x, 1e200);
}

// Negative lengths leave an array as it was; null knots give no knots.
TEST(ArrayBadInput, NegativeLengthsAndNullKnotsChangeNothing) {
  PzArray<int> a(4);
  a.append(1);
  a.append(2);
  a.set_logical_length(-1);
  a.set_physical_length(-5);
  ASSERT_EQ(a.logical_length(), 2);
  EXPECT_EQ(a.physical_length(), 4);
  EXPECT_EQ(a.append(3), 2) << "the next entry lands after the others";
  EXPECT_EQ(a[1], 2);
  EXPECT_EQ(PzArray<int>(-3).physical_length(), 0);

  PzGeKnotVector knots(3, nullptr);
  EXPECT_EQ(knots.length(), 0);
  const double k[] = {0, 1};
  knots.set(2, k);
  knots.set(4, nullptr);
  EXPECT_EQ(knots.length(), 0);
}

TEST(CurveBadInput, NonFiniteParametersAndAnglesAreNoUndefinedBehaviour) {
  PzArray<PzGePoint3d> pts;
  pts.append(PzGePoint3d(0, 0, 0));
  pts.append(PzGePoint3d(1, 0, 0));
  pts.append(PzGePoint3d(1, 1, 0));
  const PzGePolyline3d poly(pts);
  EXPECT_TRUE(std::isnan(poly.eval_point(kNaN).x));
  EXPECT_EQ(poly.eval_point(kInf).y, 1.0);
  EXPECT_EQ(poly.eval_point(-kInf).x, 0.0);

  for (double start : {kNaN, kInf}) {
    const PzGeCircArc3d arc(PzGePoint3d(0, 0, 0), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0), 1, start, 1);
    const PzGeNurbCurve3d nurb{PzGeEllipArc3d(arc)};
    EXPECT_GE(nurb.numControlPoints(), 3);
    EXPECT_EQ(nurb.numKnots(), nurb.numControlPoints() + 3);
  }
}

// NURBS curves whose degree, points and knots do not fit together have no
// points; reading their range stays inside the knots.
TEST(CurveBadInput, IllFormedNurbsCurvesEvaluateToNaN) {
  PzArray<PzGePoint3d> pts;
  pts.append(PzGePoint3d(0, 0, 0));
  pts.append(PzGePoint3d(1, 0, 0));
  pts.append(PzGePoint3d(1, 1, 0));
  const double k6[] = {0, 0, 0, 1, 1, 1};
  const double k4[] = {0, 0, 1, 1};
  struct Case {
    const char* what;
    int degree;
    PzGeKnotVector knots;
  };
  const Case cases[] = {
      {"negative degree", -1, PzGeKnotVector(4, k4)},
      {"degree not below the point count", 3, PzGeKnotVector(6, k6)},
      {"too few knots", 2, PzGeKnotVector(4, k4)},
      {"no knots", 1, PzGeKnotVector()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PzGeNurbCurve3d curve(c.degree, c.knots, pts);
    EXPECT_TRUE(std::isfinite(curve.param_low()));
    EXPECT_TRUE(std::isnan(curve.eval_point(0.5).x));
    PzArray<PzGePoint2d> flat;
    for (int i = 0; i < pts.logical_length(); ++i) flat.append(PzGePoint2d(pts[i].x, pts[i].y));
    EXPECT_TRUE(std::isnan(PzGeNurbCurve2d(c.degree, c.knots, flat).eval_point(0.5).y));
  }
  const PzGeNurbCurve3d good(2, PzGeKnotVector(6, k6), pts);
  EXPECT_EQ(good.eval_point(1.0).y, 1.0);
}

// A curve given twice to a boundary that adopts its curves is owned once.
TEST(CurveBoundaryBadInput, ACurveAdoptedTwiceIsOwnedOnce) {
  const long before = pzge_test::live_entities();
  {
    PzGeEntity3d* seg = new PzGeLineSeg3d(PzGePoint3d(0, 0, 0), PzGePoint3d(1, 0, 0));
    PzGeEntity3d* model[] = {seg, seg, seg};
    PzGeEntity2d* param = new PzGeLineSeg2d(PzGePoint2d(0, 0), PzGePoint2d(1, 0));
    PzGeEntity2d* params[] = {param, nullptr, param};
    const PzGeCurveBoundary b(3, model, params, nullptr, nullptr, 0);
    EXPECT_EQ(b.num_elements(), 3);
    const PzGeCurveBoundary copy(b);
    EXPECT_EQ(copy.num_elements(), 3);
  }
  EXPECT_EQ(pzge_test::live_entities(), before);
}

}  // namespace
