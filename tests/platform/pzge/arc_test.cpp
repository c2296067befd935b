/*
 * Tests circular and elliptical arcs, their conversion to NURBS curves, and the segment and
 * polyline curves. Expected values come from plain geometry: a converted arc is checked through
 * its control points, weights and knots, and by sampling points that must lie on the original
 * circle or ellipse. Most comparisons allow for rounding, and where lengths or angles are large
 * the tolerance grows with them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pzge/pzge.h"

namespace {

// Unpacks a curve into named fields. The members are initialised before the constructor body runs,
// so getDefinitionData fills containers that already exist.
struct Definition {
  int degree = 0;
  bool rational = false, periodic = false;
  PzGeKnotVector knots{1e-9};
  PzArray<PzGePoint3d> points;
  PzArray<double> weights;
  explicit Definition(const PzGeNurbCurve3d& c) { c.getDefinitionData(degree, rational, periodic, knots, points, weights); }
};

void expect_near(const PzGePoint3d& p, const PzGePoint3d& q, double tol) {
  EXPECT_NEAR(p.x, q.x, tol);
  EXPECT_NEAR(p.y, q.y, tol);
  EXPECT_NEAR(p.z, q.z, tol);
}

TEST(ArcNurbForm, QuarterCircle) {
  // Centre (1, 2, 3) and radius 2: at 45 degrees each offset is 2 * cos(45) = sqrt(2).
  const PzGeCircArc3d arc(PzGePoint3d(1, 2, 3), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0), 2.0, 0.0, M_PI / 2);
  expect_near(arc.eval_point(M_PI / 4), PzGePoint3d(1 + std::sqrt(2.0), 2 + std::sqrt(2.0), 3), 1e-12);
  const Definition d{PzGeNurbCurve3d(PzGeEllipArc3d(arc))};
  EXPECT_EQ(d.degree, 2);
  EXPECT_TRUE(d.rational);
  EXPECT_FALSE(d.periodic);
  EXPECT_EQ(d.knots.tolerance(), 1e-9);
  ASSERT_EQ(d.points.logical_length(), 3);
  expect_near(d.points[0], PzGePoint3d(3, 2, 3), 1e-12);
  // The middle control point is where the end tangents meet, off the circle at (1 + 2, 2 + 2, 3).
  // Its weight is the cosine of half the sweep, cos(45) = 0.7071.
  expect_near(d.points[1], PzGePoint3d(3, 4, 3), 1e-12);
  expect_near(d.points[2], PzGePoint3d(1, 4, 3), 1e-12);
  EXPECT_NEAR(d.weights[0], 1.0, 0.0);
  EXPECT_NEAR(d.weights[1], 0.70710678, 1e-8);
  EXPECT_NEAR(d.weights[2], 1.0, 0.0);
  // Three points of degree 2 need 3 + 2 + 1 = 6 knots. Each end value is repeated three times,
  // which makes the curve start and end on its outer control points.
  const double knots[] = {0, 0, 0, M_PI / 2, M_PI / 2, M_PI / 2};
  ASSERT_EQ(d.knots.length(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(d.knots[i], knots[i], 1e-15);
  const PzGeNurbCurve3d nurb{PzGeEllipArc3d(arc)};
  // The parameter of such a curve is not the angle in general, but the two agree at the middle of
  // the symmetric span.
  expect_near(nurb.eval_point(M_PI / 4), PzGePoint3d(1 + std::sqrt(2.0), 2 + std::sqrt(2.0), 3), 1e-12);
}

TEST(ArcNurbForm, FullCircleIsPeriodicWithNinePoints) {
  const PzGeCircArc3d arc(PzGePoint3d(0, 0, 0), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0), 1.0, 0.0, 2 * M_PI);
  EXPECT_TRUE(arc.is_full());
  const Definition d{PzGeNurbCurve3d(PzGeEllipArc3d(arc))};
  EXPECT_TRUE(d.periodic);
  // Four quarter pieces share their joints, giving 2 * 4 + 1 = 9 points, the last equal to the
  // first, and 9 + 2 + 1 = 12 knots.
  ASSERT_EQ(d.points.logical_length(), 9);
  EXPECT_TRUE(d.points[0].isEqualTo(d.points[8]));
  EXPECT_EQ(d.knots.length(), 12);
  EXPECT_EQ(d.knots[3], d.knots[4]);  // interior knots are double
}

TEST(ArcNurbForm, SweepsAndEllipsesLieOnTheirCurve) {
  const PzGeVector3d n = PzGeVector3d(1, 1, 1).normal();
  // Perpendicular to n, as 1 - 1 + 0 = 0, but of length sqrt(2). The ellipse check below divides
  // by the radii alone, so it holds only if the arc keeps unit axes.
  const PzGeVector3d ref = PzGeVector3d(1, -1, 0);
  struct Case {
    double degrees, a, b;
  };
  const Case cases[] = {{30, 3, 3}, {135, 3, 3}, {270, 3, 3}, {360, 3, 3}, {250, 10, 4}};
  for (const Case& c : cases) {
    const PzGePoint3d centre(1, 1, 1);
    const double start = 0.3, end = start + c.degrees * M_PI / 180;
    const PzGeEllipArc3d arc = c.a == c.b ? PzGeEllipArc3d(PzGeCircArc3d(centre, n, ref, c.a, start, end))
                                          : PzGeEllipArc3d(centre, ref, n.crossProduct(ref), c.a, c.b, start, end);
    const PzGeNurbCurve3d nurb(arc);
    EXPECT_EQ(nurb.is_periodic(), c.degrees == 360);
    // One piece covers at most 90 degrees: a sweep of 250 needs ceil(2.78) = 3 pieces and so 7
    // points.
    EXPECT_EQ(nurb.numControlPoints(), 2 * static_cast<int>(std::ceil(c.degrees / 90)) + 1);
    const double lo = nurb.param_low(), hi = nurb.param_high(), scale = c.a;
    double previous = start;
    for (int i = 0; i <= 256; ++i) {
      const PzGePoint3d p = nurb.eval_point(lo + (hi - lo) * i / 256);
      const PzGeVector3d r = p - centre;
      EXPECT_NEAR(r.dotProduct(arc.normal()), 0.0, 1e-12 * scale);
      // Scaled by the radii, a point of the ellipse falls on the unit circle, and its angle there
      // is the arc's own parameter.
      const double x = r.dotProduct(arc.majorAxis()) / c.a, y = r.dotProduct(arc.minorAxis()) / c.b;
      EXPECT_NEAR(x * x + y * y, 1.0, 1e-12);
      double angle = std::atan2(y, x);
      while (angle < previous - M_PI) angle += 2 * M_PI;  // unwrap
      // Samples are even in the parameter, not in the angle, so only steady growth is required.
      // atan2 stays within half a turn either way: the 270 degree sweep ends near 5.01, reported
      // as about -1.27 until a full turn is added.
      if (i > 0) {
        EXPECT_GT(angle, previous);
      }
      previous = angle;
      if (i == 0) expect_near(p, arc.startPoint(), 1e-12 * scale);
      if (i == 256) {
        expect_near(p, arc.endPoint(), 1e-12 * scale);
        EXPECT_NEAR(angle, end, 1e-9);
      }
    }
  }
}

TEST(Arc, AnglesAxesAndTransforms) {
  // The expected sweep is above 0 and at most one turn: from 1 to 0 runs on through the full
  // circle, equal angles mean a full turn, and 5 pi drops two turns to leave pi.
  struct Case {
    double start, end, sweep;
  };
  // Full turns far from angle 0 carry the rounding of their angles.
  const Case cases[] = {{0, 1, 1},          {1, 0, 2 * M_PI - 1},         {0, 0, 2 * M_PI},
                        {0, 5 * M_PI, M_PI}, {100, 100 + 2 * M_PI, 2 * M_PI}, {-3e3, -3e3 + 4 * M_PI, 2 * M_PI},
                        {100, 100 + 2 * M_PI - 1e-6, 2 * M_PI - 1e-6}};
  for (const Case& c : cases) {
    // The normal is not of unit length and the reference leans towards it. The arc normalises the
    // first and keeps only the perpendicular part of the second, (1, 0, 0).
    const PzGeCircArc3d arc(PzGePoint3d(), PzGeVector3d(0, 0, 2), PzGeVector3d(1, 0, 1), 1.0, c.start, c.end);
    EXPECT_NEAR(arc.sweep(), c.sweep, 1e-12 * std::fmax(1.0, std::fabs(c.start))) << c.start << " " << c.end;
    EXPECT_EQ(arc.is_full(), c.sweep == 2 * M_PI) << c.start << " " << c.end;
    EXPECT_TRUE(arc.refVec().isEqualTo(PzGeVector3d(1, 0, 0)));
    EXPECT_TRUE(arc.normal().isEqualTo(PzGeVector3d(0, 0, 1)));
  }
  PzGeCircArc3d arc(PzGePoint3d(1, 0, 0), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0), 1.0, 0, M_PI / 2);
  // The rightmost factor acts first: scale, then rotate, then shift. Only the scaling affects the
  // radius, which goes from 1 to 2.
  const PzGeMatrix3d m = PzGeMatrix3d::translation(PzGeVector3d(0, 0, 5)) *
                         PzGeMatrix3d::rotation_about(M_PI / 2, PzGeVector3d(1, 0, 0)) * PzGeMatrix3d::scaling(2.0);
  const PzGePoint3d before = arc.endPoint();
  arc.transformBy(m);
  expect_near(arc.endPoint(), m * before, 1e-12);
  EXPECT_NEAR(arc.radius(), 2.0, 1e-12);
  PzGeEllipArc3d e(PzGePoint3d(), PzGeVector3d(2, 0, 0), PzGeVector3d(0, 1, 0), 10, 4, 0, M_PI);
  const PzGePoint3d mid = e.eval_point(M_PI / 3);
  e.transformBy(PzGeMatrix3d::rotation_about(0.7, PzGeVector3d(1, 2, 3)));
  expect_near(e.eval_point(M_PI / 3), PzGeMatrix3d::rotation_about(0.7, PzGeVector3d(1, 2, 3)) * mid, 1e-12);
}

TEST(NurbCurve, SegmentAndPolyline) {
  const PzGeNurbCurve3d line{PzGeLineSeg3d(PzGePoint3d(0, 0, 0), PzGePoint3d(2, 4, 6))};
  EXPECT_FALSE(line.isRational());
  EXPECT_EQ(line.order(), 2);
  expect_near(line.eval_point(0.5), PzGePoint3d(1, 2, 3), 1e-15);
  PzArray<PzGePoint3d> pts;
  pts.append(PzGePoint3d(0, 0, 0));
  pts.append(PzGePoint3d(1, 0, 0));
  pts.append(PzGePoint3d(1, 1, 0));
  const PzGePolyline3d poly(pts);
  EXPECT_EQ(poly.numFitPoints(), 3);
  // The whole part of the parameter picks the segment: 1.5 is halfway between points 1 and 2.
  expect_near(poly.eval_point(1.5), PzGePoint3d(1, 0.5, 0), 1e-15);
  expect_near(poly.eval_point(7.0), PzGePoint3d(1, 1, 0), 0.0);  // clamped to the last point
  // A polyline without points evaluates to the origin.
  expect_near(PzGePolyline3d().eval_point(0.5), PzGePoint3d(0, 0, 0), 0.0);
  EXPECT_TRUE(poly.isKindOf(PzGe::kCurve3d));
  EXPECT_TRUE(line.isKindOf(PzGe::kSplineEnt3d));
  EXPECT_EQ(PzGeCircArc3d().type(), 11);
  EXPECT_EQ(PzGeEllipArc3d().type(), 17);
}

}  // namespace
