// Curve sampling, projection, joining, the tangent cubic, and segment and
// polyline intersection; projection against an independent implementation
// (Open CASCADE's GeomAPI_ProjectPointOnCurve).
#include <gtest/gtest.h>

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <cmath>
#include <random>

#include "algorithms/segments.h"
#include "core/closest.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "vjlib/support/curves.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::At;
using vjtest::Polyline;
using vjtest::K;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

TEST(Sampling, AcrossKnotPointsAndPolygons) {
  // Two straight legs joined at t = 0.5, each covering half the range: the first has derivative
  // (1, 0, 0) / 0.5 = (2, 0, 0), the second (0, 2, 0) / 0.5 = (0, 4, 0). The two values tell which
  // side of the knot an evaluation used.
  QelNurbsCurve kink = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, K({0, 0, 0.5, 1, 1}));
  Point p(3, 0.0);
  Vector d(3, 0.0);
  kink.Evaluate(0.5, p, &d, nullptr);
  EXPECT_TRUE(Near(Values(d), {0, 4, 0}));  // the span starting at the knot
  double t = 0.5;
  // Evaluate has just answered for the span after the knot; this call at the same parameter gives
  // the derivative of the span before it. A return of 0 means there was a knot to cross.
  ASSERT_EQ(kink.EvaluateAcrossKnot(&t, p, &d, nullptr), 0);
  EXPECT_TRUE(Near(Values(d), {2, 0, 0}));
  Point untouched = P({9, 9, 9});
  t = 0.25;
  kink.Evaluate(0.25, p, nullptr, nullptr);
  // 0.25 lies inside a span, so there is no other side: the result is -1 and the point passed in
  // keeps its contents.
  EXPECT_EQ(kink.EvaluateAcrossKnot(&t, untouched, &d, nullptr), -1);
  EXPECT_TRUE(Near(Values(untouched), {9, 9, 9}));
  EXPECT_TRUE(Near(Values(kink.PointsAt(V({0, 0.25, 1}))), {0, 0, 0, 0.5, 0, 0, 1, 2, 0}));

  ParamPointList out;
  // Straight legs need no points between their ends, so only the knot and the two curve ends
  // remain, whatever the tolerance of 0.01 would allow.
  kink.Polygonize(out, 0.01);
  SampledPolyline s(out);
  EXPECT_TRUE(Near(Values(*s.params), {0, 0.5, 1}));
}

TEST(Sampling, BreakParameters) {
  // A corner (knot of multiplicity ord - 1) at 0.5 and a collapsed first leg.
  QelNurbsCurve corner(3, 3, 5);
  *corner.poles = L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}});
  *corner.knots = K({0, 0, 0, 0.5, 0.5, 1, 1, 1});
  // The double knot makes the curve pass through the pole (2, 0, 0), where the direction turns
  // from +x to +y. That is a break in the tangent itself, so level 0 lists it together with both
  // ends.
  EXPECT_TRUE(Near(Values(corner.GetBreakParameters(0)), {0, 0.5, 1}));
  QelNurbsCurve collapsed(corner);
  *collapsed.poles = L({{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}});
  // The poles were overwritten through the pointer in a copy of a curve that had already been
  // queried, so anything cached for the old poles must be dropped before the next query. The first
  // two poles now coincide, which makes the derivative at t = 0 vanish; that must not add a break
  // or hide the one at 0.5.
  collapsed.InvalidateCache();
  EXPECT_TRUE(Near(Values(collapsed.GetBreakParameters(0)), {0, 0.5, 1}));
  // A tangent joint where the curvature jumps: listed at level 1 only.
  QelNurbsCurve joint(3, 3, 4);
  *joint.poles = L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}});
  *joint.knots = K({0, 0, 0, 0.5, 1, 1, 1});
  // At 0.5 the first derivative is (2, 0, 0) from both sides, but the second goes from (-4, 0, 0)
  // to (4, 8, 0), so the curvature steps from 0 to 2 * 8 / 2^3 = 2.
  EXPECT_TRUE(Near(Values(joint.GetBreakParameters(0)), {0, 1}));
  EXPECT_TRUE(Near(Values(joint.GetBreakParameters(1)), {0, 0.5, 1}));
  QelNurbsCurve bezier(3, 4, 4);
  *bezier.poles = L({{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 0}});
  bezier.knots->SetBezier(4);
  // One span has no interior knot, so even level 1 returns just the two ends.
  EXPECT_TRUE(Near(Values(bezier.GetBreakParameters(1)), {0, 1}));
}

TEST(Sampling, PolygonizeOnAPlane) {
  QelNurbsSurface plane(3, 2, 2, 2, 2);
  for (KnotVector* k : {plane.knots_u, plane.knots_v}) *k = K({0, 0, 1, 1});
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // Bilinear poles at these corners make the surface S(u, v) = (2u, 3v, 1), so each expected
      // point can be worked out by hand.
      double* p = plane.poles->At(i, j);
      p[0] = 2.0 * i;
      p[1] = 3.0 * j;
      p[2] = 1.0;
    }
  // The poles are (u, v) pairs in the parameter plane of the surface, not points in space. The
  // vertex at t = 0.3 is (0.5, 0.3), which the surface maps to (2 * 0.5, 3 * 0.3, 1) = (1.0, 0.9,
  // 1.0).
  QelNurbsCurve line = Polyline({{0.1, 0.1, 0}, {0.5, 0.3, 0}, {0.9, 0.9, 0}}, K({0, 0, 0.3, 1, 1}));
  ParamPointList out;
  EXPECT_EQ(line.PolygonizeOnSurface(plane, out, DefaultVjTolerance), 0);
  SampledPolyline s(out);
  // The short span is accepted by its ends; the long one after the second probe.
  EXPECT_TRUE(Near(Values(*s.params), {0, 0.3, 1}));
  EXPECT_TRUE(Near(Values((*s.points)[1]), {1.0, 0.9, 1.0}));
}

TEST(Projection, NewtonAndEstimates) {
  QelNurbsCurve axis = Polyline({{0, 0, 0}, {1, 0, 0}}, K({0, 0, 1, 1}));
  double t = 0, d = 0;
  // The search starts at 0.5 and has to move to the foot at x = 0.25, one unit below the point.
  // The bounds of 1e-5 leave room for an iteration that stops early.
  EXPECT_EQ(axis.ProjectPoint(P({0.25, 1, 0}), &t, &d, 0.5), 0);
  EXPECT_NEAR(t, 0.25, 1e-5);
  EXPECT_NEAR(d, 1.0, 1e-5);
  // The starting value -1.0 is outside the range [0, 1], and the point is the end of the curve
  // itself, so the answer must be the end parameter with distance zero.
  EXPECT_EQ(axis.ProjectPoint(P({1, 0, 0}), &t, &d, -1.0), 0);
  EXPECT_DOUBLE_EQ(t, 1.0);
  EXPECT_DOUBLE_EQ(d, 0.0);
  // On a straight, evenly parametrised segment the estimate is already the exact foot, x = 0.7,
  // and the offset of 0.3 in y plays no part.
  EXPECT_NEAR(axis.EstimateParameter(P({0.7, 0.3, 0})), 0.7, 1e-12);
  // The coarse search returns one of its sample parameters without refining it: for x = 0.3 that
  // is 0.25, not 0.3.
  EXPECT_DOUBLE_EQ(axis.CoarseNearestParameter(P({0.3, 0, 0})), 0.25);

  double u = 0;
  QelNurbsCurve cross = Polyline({{0.6, -1, 0}, {0.6, 1, 0}}, K({0, 0, 1, 1}));
  // The lines cross at (0.6, 0, 0): 0.6 along the axis, and halfway up the other line, which runs
  // from y = -1 to y = 1.
  axis.EstimateClosestParameters(cross, &t, &u);
  EXPECT_NEAR(t, 0.6, 1e-12);
  EXPECT_NEAR(u, 0.5, 1e-12);

  QelNurbsCurveArray chain;
  chain.Set(0, new QelNurbsCurve(Polyline({{0, 0, 0}, {1, 0, 0}}, K({0, 0, 1, 1}))));
  chain.Set(1, new QelNurbsCurve(Polyline({{1, 0, 0}, {2, 0, 0}}, K({0, 0, 1, 1}))));
  // The arguments pair each curve index with the end that should meet the other curve, 0 for the
  // start and 1 for the end. The end of curve 0 already meets the start of curve 1, so neither is
  // reversed.
  chain.OrientForChaining(0, 1, 1, 0);
  EXPECT_TRUE(Near(Values((*chain.At(0)->poles)[0]), {0, 0, 0}));
  EXPECT_TRUE(Near(Values((*chain.At(1)->poles)[0]), {1, 0, 0}));
  // Now the start of curve 0 and the end of curve 1 are to meet, so both curves are reversed in
  // place and their first poles become the former last ones.
  chain.OrientForChaining(0, 0, 1, 1);
  EXPECT_TRUE(Near(Values((*chain.At(0)->poles)[0]), {1, 0, 0}));
  EXPECT_TRUE(Near(Values((*chain.At(1)->poles)[0]), {2, 0, 0}));
}

TEST(Projection, AgreesWithAnIndependentProjection) {
  // A rational cubic with an interior knot.
  const double xyz[6][3] = {{0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {3, 0, 1}, {4, -1, 0}, {5, 1, 0}};
  const double w[6] = {1, 2, 0.7, 1.5, 1, 1};
  QelNurbsCurve ours(4, 4, 6);
  *ours.knots = K({0, 0, 0, 0, 0.4, 0.7, 1, 1, 1, 1});
  TColgp_Array1OfPnt poles(1, 6);
  TColStd_Array1OfReal weights(1, 6);
  for (int i = 0; i < 6; ++i) {
    // Our poles are stored multiplied by their weight, with the weight in the fourth column: (1,
    // 2, 0) with weight 2 becomes (2, 4, 0, 2). Open CASCADE takes plain poles and separate
    // weights, in arrays that start at 1.
    for (int c = 0; c < 3; ++c) ours.poles->Row(i)[c] = xyz[i][c] * w[i];
    ours.poles->Row(i)[3] = w[i];
    poles.SetValue(i + 1, gp_Pnt(xyz[i][0], xyz[i][1], xyz[i][2]));
    weights.SetValue(i + 1, w[i]);
  }
  TColStd_Array1OfReal knots(1, 4);
  TColStd_Array1OfInteger mults(1, 4);
  // Open CASCADE wants each distinct knot once with its multiplicity: 4 + 1 + 1 + 4 = 10, the
  // length of our flat knot vector and also 6 poles + order 4.
  const double k[4] = {0, 0.4, 0.7, 1};
  const int m[4] = {4, 1, 1, 4};
  for (int i = 0; i < 4; ++i) {
    knots.SetValue(i + 1, k[i]);
    mults.SetValue(i + 1, m[i]);
  }
  Handle(Geom_BSplineCurve) oracle = new Geom_BSplineCurve(poles, weights, knots, mults, 3);
  // A fixed seed repeats the same 50 points on every run with the same library. Base parameters
  // stay 0.05 away from the ends because Open CASCADE reports perpendicular feet, and a point
  // nearest to a curve end may have none.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.05, 0.95), off(-0.2, 0.2);
  for (int i = 0; i < 50; ++i) {
    const gp_Pnt on = oracle->Value(unit(rng));
    const gp_Pnt q(on.X() + off(rng), on.Y() + off(rng), on.Z() + off(rng));
    GeomAPI_ProjectPointOnCurve projection(q, oracle);
    ASSERT_GT(projection.NbPoints(), 0);
    double t = 0, d = 0;
    ours.ProjectPoint(P({q.X(), q.Y(), q.Z()}), &t, &d, -1.0);
    const Point foot = At(ours, t);
    // Distances are compared instead of parameters, so two feet equally far from the point would
    // both pass, while a foot that is only a local minimum fails.
    EXPECT_NEAR(foot.DistanceTo(P({q.X(), q.Y(), q.Z()})), projection.LowerDistance(), 1e-7) << i;
  }
}

TEST(Joining, RatiosFormsAndDegenerateParts) {
  QelNurbsCurve a(3, 3, 3), b(3, 3, 3);
  *a.poles = L({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  *b.poles = L({{2, 0, 0}, {3, -1, 0}, {4, 0, 0}});
  a.knots->SetBezier(3);
  b.knots->SetBezier(3);
  // Three poles and three poles share the one at the joint, which leaves five. The ratio 1.0 gives
  // both parts equal spans, so the joint falls at 0.5, as a double knot.
  QelNurbsCurve j = a.Join(b, 1.0, 0.0);
  EXPECT_EQ(j.num, 5);
  EXPECT_TRUE(Near(Values(*j.knots), {0, 0, 0, 0.5, 0.5, 1, 1, 1}));
  EXPECT_TRUE(Near(Values((*j.poles)[2]), {2, 0, 0}));
  // Join also changes its argument: the knots of b are shifted to start at 1, where those of a
  // ended. A curve needed unchanged afterwards must be copied first.
  EXPECT_TRUE(Near(Values(*b.knots), {1, 1, 1, 2, 2, 2}));

  QelNurbsCurve s1 = Polyline({{0, 0, 0}, {1, 0, 0}}, K({0, 0, 1, 1}));
  QelNurbsCurve s2 = Polyline({{1, 0, 0}, {1, 3, 0}}, K({0, 0, 1, 1}));
  // Without a ratio the spans follow the lengths of the parts, 1 and 3, so the joint lands at 1 /
  // (1 + 3) = 0.25.
  s1.Append(s2);
  EXPECT_TRUE(Near(Values(*s1.knots), {0, 0, 0.25, 1, 1}));

  // Forms and orders: a rational or higher-order partner lifts the other.
  QelNurbsCurve r(a), cubic(3, 4, 4);
  r.MakeRational();
  *cubic.poles = L({{2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 0, 0}});
  cubic.knots->SetBezier(4);
  // Copies are used because Join may convert either curve in place. Only dimension and order are
  // checked for these pairs, and some of them do not even meet end to end.
  QelNurbsCurve q(a);
  QelNurbsCurve rational = q.Join(r, 0.0, 0.0);
  EXPECT_EQ(rational.dim, 4);
  QelNurbsCurve poly(a);
  // Here the rational curve is the receiver, so the conversion shows in the argument: poly itself
  // becomes four-dimensional. The call with low below does the same for the order.
  r.Join(poly, 0.0, 0.0);
  EXPECT_EQ(poly.dim, 4);
  QelNurbsCurve raised = a.Join(cubic, 0.0, 0.0);
  EXPECT_EQ(raised.ord, 4);
  QelNurbsCurve low(a);
  cubic.Join(low, 0.0, 0.0);
  EXPECT_EQ(low.ord, 4);
  // A second curve of no extent moves the end only.
  QelNurbsCurve dot(3, 3, 3);
  *dot.poles = L({{2, 0.5, 0}, {2, 0.5, 0}, {2, 0.5, 0}});
  dot.knots->SetBezier(3);
  QelNurbsCurve moved = a.Join(dot, 0.0, 0.0);
  EXPECT_EQ(moved.num, 3);
  EXPECT_TRUE(Near(Values((*moved.poles)[2]), {2, 0.5, 0}));
}

TEST(TangentCubic, CollinearClosedAndGivenTangents) {
  // Each gap between points becomes one cubic span, with a double knot between spans, so n points
  // give 2n poles: 6 for three points, 4 for two. An inner data point is not a pole: (1, 0, 0)
  // lies midway between the poles at 2/3 and 4/3.
  QelNurbsCurve c(L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_TRUE(Near(Values(*c.poles), {0, 0, 0, 1 / 3.0, 0, 0, 2 / 3.0, 0, 0, 4 / 3.0, 0, 0, 5 / 3.0, 0, 0, 2, 0, 0}));
  EXPECT_TRUE(Near(Values(*c.knots), {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
  QelNurbsCurve two(L({{0, 0, 0}, {3, 0, 0}}));
  EXPECT_TRUE(Near(Values(*two.poles), {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
  QelNurbsCurve dup(L({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}}));
  EXPECT_EQ(dup.num, 6);  // the duplicate point is dropped

  const Line wave = L({{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, -1, 0}, {4, 0, 0}});
  QelNurbsCurve through(wave);
  // The curve passes through its points at their chord-length parameters, so the same parameters
  // are used here to find them again. The ends are left out of the tangent check since they have a
  // curve on one side only.
  const Vector u = wave.ChordParameters(0);
  for (int i = 0; i < wave.rows; ++i) EXPECT_TRUE(Near(Values(At(through, u[i])), Values(wave[i]), 1e-12));
  for (int i = 1; i + 1 < wave.rows; ++i) EXPECT_EQ(through.IsTangentContinuousAt(u[i], 1e-9), 1);

  const Line square = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  QelNurbsCurve loop(square);
  Point p(3, 0.0);
  Vector d0(3, 0.0), d1(3, 0.0);
  loop.Evaluate(0.0, p, &d0, nullptr);
  loop.Evaluate(1.0, p, &d1, nullptr);
  // First and last points coincide, so the end tangents must lie along one line. The cross product
  // is zero for parallel vectors of whatever length.
  EXPECT_NEAR(CrossProduct(d0, d1).Length(), 0.0, 1e-12);

  const Line tangents = L({{1, 0, 0}, {0, 5, 0}, {2, 0, 0}});
  const Line unit = L({{1, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  const Line pts = L({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}});
  // The given tangents have lengths 1, 5 and 2 in one case and 1 in the other; equal curves show
  // that only their directions count.
  QelNurbsCurve g(pts, &tangents), h(pts, &unit);
  EXPECT_EQ(g.IsEqual(h), 1);
}

TEST(Segments, CodesAndPrimitives) {
  // Codes 0 to 3 combine two flags: 1 when the crossing of the lines lies outside the first
  // segment, 2 when it lies outside the second. Code 4 is parallel lines, 5 a first segment of no
  // length, 6 a second one.
  struct Case {
    double p0[2], p1[2], q0[2], q1[2];
    int code;
  } plane[] = {
      {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 0},  {{0, 0}, {1, 0}, {2, -1}, {2, 1}, 1},
      {{0, 0}, {2, 0}, {1, 1}, {1, 3}, 2},   {{0, 0}, {1, 0}, {2, 1}, {2, 3}, 3},
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}, 4},   {{1, 1}, {1, 1}, {0, 0}, {1, 0}, 5},
      {{0, 0}, {1, 0}, {2, 2}, {2, 2}, 6},
  };
  for (const Case& c : plane) {
    double t1 = -7, t2 = -7, x[2] = {-7, -7};
    EXPECT_EQ(IntersectSegments2d(c.p0, c.p1, c.q0, c.q1, &t1, &t2, x), c.code);
    if (c.code >= 4) {
      EXPECT_EQ(t1, -7);  // nothing written
    }
  }
  double t1, t2, x[3];
  const double a0[2] = {0, 0}, a1[2] = {2, 0}, b0[2] = {1, -1}, b1[2] = {1, 1};
  IntersectSegments2d(a0, a1, b0, b1, &t1, &t2, x);
  EXPECT_DOUBLE_EQ(t1, 0.5);
  EXPECT_DOUBLE_EQ(t2, 0.5);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  const double c0[2] = {0, 0}, c1[2] = {1, 0}, d0[2] = {2, -1}, d1[2] = {2, 1};
  IntersectSegments2d(c0, c1, d0, d1, &t1, &t2, x);
  // Parameters are also written for a crossing outside a segment, and are not clamped: x = 2 on a
  // segment from 0 to 1 gives 2.0.
  EXPECT_DOUBLE_EQ(t1, 2.0);
  EXPECT_DOUBLE_EQ(t2, 0.5);

  const double s0[3] = {0, 0, 0}, s1[3] = {2, 0, 0}, r0[3] = {1, -1, 0.1}, r1[3] = {1, 1, 0.1};
  // The segments pass each other 0.1 apart. With tolerance 0.01 that is a miss, code 4, yet the
  // parameters are still written; with 0.2 it is a hit, and the point is halfway across the gap,
  // at z = 0.05.
  EXPECT_EQ(IntersectSegments3d(s0, s1, r0, r1, &t1, &t2, x, 0.01), 4);
  EXPECT_DOUBLE_EQ(t1, 0.5);
  EXPECT_EQ(IntersectSegments3d(s0, s1, r0, r1, &t1, &t2, x, 0.2), 0);
  EXPECT_DOUBLE_EQ(x[2], 0.05);
  const double z0[3] = {0, 1, 0}, z1[3] = {2, 1, 0}, pt[3] = {3, 3, 3};
  // Code 4 is taken by the miss, so parallel and zero-length segments are numbered one higher than
  // in the plane: 5, 6 and 7.
  EXPECT_EQ(IntersectSegments3d(s0, s1, z0, z1, &t1, &t2, x, 0.2), 5);
  EXPECT_EQ(IntersectSegments3d(pt, pt, s0, s1, &t1, &t2, x, 0.2), 6);
  EXPECT_EQ(IntersectSegments3d(s0, s1, pt, pt, &t1, &t2, x, 0.2), 7);

  Point b = P({0, 1, -1});
  // b is both input and output: it holds the second point of the second line going in and the
  // midpoint coming out. The lines are nearest at (0, 0, 0) and (0, 1, 0).
  P({0, 0, 0}).LineLineMidpoint(P({1, 0, 0}), P({0, 1, 1}), b);
  EXPECT_TRUE(Near(Values(b), {0, 0.5, 0}));

  const double lo = 0, hi = 1;
  int side = -1;
  // The distance is measured from the end of the step to the nearest bound, not from its start:
  // 1.05 is 0.05 past the bound 1, and 0.1 in the last case is 0.1 short of the bound 0. It is
  // positive either way; side is 1 for the ends outside and 0 for the one inside.
  EXPECT_NEAR(P({0.5, 0.5}).StepBoundaryDistance(P({1.05, 0.5}), &lo, &lo, &hi, &hi, &side), 0.05, 1e-12);
  EXPECT_EQ(side, 1);
  side = -1;
  EXPECT_NEAR(P({0.5, 0.5}).StepBoundaryDistance(P({1.2, 0.5}), &lo, &lo, &hi, &hi, &side), 0.2, 1e-12);
  EXPECT_EQ(side, 1);
  EXPECT_NEAR(P({0.5, 0.5}).StepBoundaryDistance(P({0.5, 0.1}), &lo, &lo, &hi, &hi, &side), 0.1, 1e-12);
  EXPECT_EQ(side, 0);
}

TEST(Segments, PolylinesAndLists) {
  PointXArray list;
  for (double x : {0.0, 0.05, 1.0}) list.Set(list.count, new PointX(P({x, 0, 0})));
  // 0.05 is within 0.1 of its predecessor and goes; the earlier point of the pair stays.
  list.RemoveNearDuplicates(0, 0.1);
  ASSERT_EQ(list.count, 2);
  EXPECT_DOUBLE_EQ((*list.At(1))[0], 1.0);

  PointXArray sorted;
  const double keys[3][2] = {{2, 0.5}, {0, 0.25}, {1, 0.1}};
  for (const auto& k : keys) sorted.Set(sorted.count, new PointX(P({0, 0, 0}), int(k[0]), k[1], 0, 0.0));
  // The segment index ranks before the parameter within the segment. By parameter alone, index 1
  // with 0.1 would come first.
  sorted.SortByParameter(1);
  EXPECT_EQ(sorted.At(0)->index1, 0);
  EXPECT_EQ(sorted.At(2)->index1, 2);

  // A crossing at a shared vertex is reported once; boxes apart give nothing.
  const Line vee = L({{0, 1, 0}, {1, 0, 0}, {2, 1, 0}}), flat = L({{0, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(IntersectPolylines(vee, flat, 2, 0, 1e-9).count, 1);
  EXPECT_EQ(IntersectPolylines(vee, L({{5, 5, 0}, {6, 6, 0}}), 2, 0, 1e-9).count, 0);
  PointXArray out;
  vee.Intersect(out, flat, 2, 0, 1e-9);
  EXPECT_EQ(out.count, 1);
  // The two points define an endless line: the hits at x = 0.5 and x = 1.5 are far outside the
  // stretch from 5 to 6.
  const PointXArray lineHits = L({{0, 1, 0}, {1, -1, 0}, {2, 1, 0}}).IntersectWithLine(L({{5, 0, 0}, {6, 0, 0}}), 2, 1e-9);
  EXPECT_EQ(lineHits.count, 2);

  // Random zig-zags: the pruned search finds what the all-pairs search finds.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(0.0, 10.0);
  for (int trial = 0; trial < 20; ++trial) {
    Line a(30, 3), b(25, 3);
    for (Line* l : {&a, &b})
      for (int i = 0; i < l->rows; ++i) {
        l->Row(i)[0] = coord(rng);
        l->Row(i)[1] = coord(rng);
        l->Row(i)[2] = 0.0;
      }
    int brute = 0;
    for (int i = 0; i + 1 < a.rows; ++i)
      for (int j = 0; j + 1 < b.rows; ++j) {
        double s, t, p[2];
        // Only code 0, a crossing within both segments, counts. Random coordinates practically
        // never put a crossing on a vertex, so merging hits at shared vertices does not disturb
        // the comparison.
        if (IntersectSegments2d(a.Row(i), a.Row(i + 1), b.Row(j), b.Row(j + 1), &s, &t, p) == 0) ++brute;
      }
    EXPECT_EQ(IntersectPolylines(a, b, 2, 0, 1e-9).count, brute) << trial;
  }
}
