/*
 * Exercises the calls that edit a curve or read its spline data: reversal, start point,
 * transformation, control vertices, knots, planarity and reparametrisation. Cases build a
 * TestCurve from control points and clamped knots, apply the call, and read the result back by
 * evaluation, Knot or NurbsCurveData. The inputs are small enough for most expected numbers to be
 * worked out by hand. No fixture resets the test kernel here, so nothing in these tests relies on
 * its counters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "curve_fixtures.h"

namespace {

using kvtest::BezierSpline;
using kvtest::LineSpline;
using kvtest::Spline;
using kvtest::TestCurve;

// Bounded by NumOfKnots because Knot answers 0.0 for a bad index, which would pass for a real
// knot.
std::vector<double> KnotsOf(KvCurve const& c) {
  std::vector<double> k;
  for (int i = 0; i < c.NumOfKnots(); ++i) k.push_back(c.Knot(i));
  return k;
}

void ExpectKnots(KvCurve const& c, std::vector<double> const& expected, double tol = 1e-12) {
  const std::vector<double> k = KnotsOf(c);
  // A failed ASSERT leaves only this helper and not the calling test; it is needed here to keep
  // the loop from indexing past the shorter vector.
  ASSERT_EQ(k.size(), expected.size());
  for (std::size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], expected[i], tol) << i;
}

TEST(CurveEdits, ReverseMirrorsTheRangeAndMakesRational) {
  TestCurve bezier(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 1}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  PzGePoint3d before;
  bezier.Evaluate(0.3, before);
  ASSERT_EQ(bezier.Reverse(), KvI::kSuccess);
  double a = 0, b = 0;
  bezier.ParameterRange(a, b);
  EXPECT_EQ(a, -1.0);
  EXPECT_EQ(b, 0.0);
  PzGePoint3d mirrored;
  // Reversal negates the parameter, taking [0, 1] to [-1, 0], so the point that was at 0.3 is now
  // at -0.3.
  bezier.Evaluate(-0.3, mirrored);
  EXPECT_NEAR(mirrored.distanceTo(before), 0.0, 1e-12);
  int degree = 0, rational = 0, n = 0, m = 0;
  Tab<KvControlVertex> cvs;
  Tab<double> knots;
  bezier.NurbsCurveData(degree, rational, n, cvs, m, knots);
  EXPECT_EQ(rational, 1);
  // Unit weights mean that the curve became rational in form only and its shape is unchanged.
  for (int i = 0; i < n; ++i) EXPECT_EQ(cvs[i].Weight(), 1.0);
  ASSERT_EQ(bezier.Reverse(), KvI::kSuccess);
  bezier.ParameterRange(a, b);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 1.0);
  PzGePoint3d again;
  bezier.Evaluate(0.3, again);
  EXPECT_NEAR(again.distanceTo(before), 0.0, 1e-12);
}

// An open curve can start only at one of its two ends, so the parameter picks the nearer one. On
// [0, 1] the middle, 0.5, still keeps the start at x = 0; just past it the curve is reversed and
// starts at x = 2.
TEST(CurveEdits, ChangeTheFirstPointOfAnOpenCurve) {
  struct Case {
    double t;
    double firstX;
  } cases[] = {{0.5, 0.0}, {0.5 + 1e-9, 2.0}, {0.2, 0.0}};
  for (const Case& c : cases) {
    TestCurve line(LineSpline());
    EXPECT_EQ(line.ChangeTheFirstPoint(c.t), KvI::kSuccess);
    PzGePoint3d first;
    line.FirstPoint(first);
    EXPECT_NEAR(first.x, c.firstX, 1e-12) << c.t;
  }
}

TEST(CurveEdits, TransformByMovesEveryPoint) {
  TestCurve bezier(BezierSpline());
  EXPECT_EQ(bezier.TransformBy(PzGeMatrix3d::translation({1, 2, 3})), KvI::kSuccess);
  // Comparing at equal parameters, both ends included, checks that the move keeps the
  // parametrisation as well as the shape.
  for (double t : {0.0, 0.7, 2.0}) {
    PzGePoint3d p;
    bezier.Evaluate(t, p);
    TestCurve original(BezierSpline());
    PzGePoint3d q;
    original.Evaluate(t, q);
    EXPECT_NEAR(p.x, q.x + 1, 1e-12);
    EXPECT_NEAR(p.y, q.y + 2, 1e-12);
    EXPECT_NEAR(p.z, q.z + 3, 1e-12);
  }
}

TEST(CurveControlVertices, HiddenVerticesOfAClosedCurve) {
  // Eight kernel vertices, the first and last hidden by the closed flag.
  std::vector<position> pts;
  // The height 0.1 * i differs for each vertex, so a vertex taken from the wrong index shows up in
  // z.
  for (int i = 0; i < 8; ++i) pts.emplace_back(std::cos(i * 0.8), std::sin(i * 0.8), 0.1 * i);
  TestCurve closed(Spline(3, pts, {0, 0, 0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1}));
  closed.SetFlags(1, 0);
  EXPECT_EQ(closed.AllNumberOfCV(), 8);
  EXPECT_EQ(closed.NumberOfCV(), 6);
  // Visible index i is kernel index i + 1: 0 to 5 stand for 1 to 6, leaving out 0 and 7.
  EXPECT_EQ(closed.ControlVertex(0).Point().x, closed.AllControlVertex(1).Point().x);
  EXPECT_EQ(closed.ControlVertex(5).Point().z, closed.AllControlVertex(6).Point().z);
  double t = -1, u = -1;
  EXPECT_EQ(closed.ControlVertexParameter(0, t), KvI::kSuccess);
  closed.AllControlVertexParameter(1, u);
  EXPECT_EQ(t, u);
  // Bad indices give the defined values and leave t alone.
  for (int bad : {-1, 6, 100}) {
    // The limit is the visible count, so 6 is refused although the kernel has a vertex with that
    // index.
    EXPECT_EQ(closed.ControlVertex(bad).Weight(), 0.0) << bad;
    double kept = 42.0;
    EXPECT_EQ(closed.ControlVertexParameter(bad, kept), KvI::kFailure) << bad;
    EXPECT_EQ(kept, 42.0);
  }
  EXPECT_EQ(closed.AllControlVertex(8).Weight(), 0.0);
  EXPECT_EQ(closed.AllControlVertex(7).Weight(), 1.0);
  EXPECT_EQ(closed.Knot(-1), 0.0);
  // Eight vertices of degree 3 need 8 + 3 + 1 = 12 knots, which makes 12 the first index past the
  // end.
  EXPECT_EQ(closed.Knot(12), 0.0);
  double kept = 42.0;
  EXPECT_EQ(closed.AllControlVertexParameter(8, kept), KvI::kFailure);
  // A bad index on a valid curve leaves the output as it was, whereas an invalid curve sets it to
  // 0.
  EXPECT_EQ(kept, 42.0);
  EXPECT_EQ(closed.Degree(), 3);
  EXPECT_EQ(closed.Order(), 4);
}

TEST(CurveControlVertices, GrevilleParametersOfABezier) {
  TestCurve bezier(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  for (int i = 0; i < 4; ++i) {
    double t = -1;
    EXPECT_EQ(bezier.AllControlVertexParameter(i, t), KvI::kSuccess);
    // A vertex's parameter is the mean of the three knots after its own index: for vertex 1 that
    // is (0 + 0 + 1) / 3.
    EXPECT_NEAR(t, i / 3.0, 1e-15);
  }
}

TEST(CurveKnots, DistinctTrimmedAndMultiplicity) {
  TestCurve five(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  Tab<double> unique;
  const double junk = 9.0;
  unique.append(1, &junk);
  EXPECT_EQ(five.UniqueKnots(unique), KvI::kSuccess);
  ASSERT_EQ(unique.count(), 3);
  EXPECT_EQ(unique[1], 0.5);
  // Only interior knots count, otherwise the fourfold end knots would make this 4.
  EXPECT_EQ(five.HighestKnotMultiplicity(), 1);

  TestCurve bezier(BezierSpline());
  EXPECT_EQ(bezier.HighestKnotMultiplicity(), 1) << "no interior knot";
  Tab<double> trimmed;
  const double held = -5.0;
  trimmed.append(1, &held);
  EXPECT_EQ(bezier.TrimmedUniqueKnots(trimmed), KvI::kSuccess);
  ASSERT_EQ(trimmed.count(), 2) << "the held -5 lies outside the range and goes";
  EXPECT_EQ(trimmed[0], 0.0);
  EXPECT_EQ(trimmed[1], 2.0);
  // A narrower range: its ends are added to the knots within it.
  TestCurve narrow(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  // Changes only what ParameterRange answers; the spline keeps its knots 0, 0.5 and 1. The outer
  // two then fall outside [0.25, 0.75] and the new ends take their place.
  narrow.NarrowRange(0.25, 0.75);
  Tab<double> inside;
  narrow.TrimmedUniqueKnots(inside);
  ASSERT_EQ(inside.count(), 3);
  EXPECT_EQ(inside[0], 0.25);
  EXPECT_EQ(inside[1], 0.5);
  EXPECT_EQ(inside[2], 0.75);

  TestCurve triple(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}},
                          {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_EQ(triple.HighestKnotMultiplicity(), 3);
}

TEST(CurveKnots, TangentDiscontinuities) {
  TestCurve smooth(BezierSpline());
  Tab<double> out;
  const double junk = 1.0;
  out.append(1, &junk);
  EXPECT_EQ(smooth.TangentDiscontinuities(out), KvI::kSuccess);
  EXPECT_EQ(out.count(), 0);
  // Degree 1 makes each control point a corner at its own knot. The legs run +x, +y, +x, +y, so
  // the direction jumps at 1, 2 and 3, while the curve's ends at 0 and 4 are not reported.
  TestCurve polyline(Spline(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 3, 0}}, {0, 0, 1, 2, 3, 4, 4}));
  polyline.TangentDiscontinuities(out);
  ASSERT_EQ(out.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], i + 1.0);
}

TEST(CurvePlanarity, PlanarAndCoplanar) {
  TestCurve line(LineSpline());
  PzGeVector3d normal(5, 5, 5);
  // A straight line lies in many planes, so it counts as not planar and the preset normal is
  // cleared.
  EXPECT_EQ(line.IsPlanar(normal), 0);
  EXPECT_TRUE(normal.isZeroLength());
  TestCurve arc(Spline(2, {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}}, {0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(arc.IsPlanar(normal), 1);
  // The absolute value leaves open which side of the plane the normal points to.
  EXPECT_NEAR(std::fabs(normal.z), 1.0, 1e-12);

  TestCurve crossing(kvtest::Spline(1, {{1, -1, 0}, {1, 1, 0}}, {0, 0, 1, 1}));
  // The same segment as crossing but 1 higher, so it passes over the line without meeting it and
  // no plane holds both.
  TestCurve skew(kvtest::Spline(1, {{1, -1, 1}, {1, 1, 1}}, {0, 0, 1, 1}));
  EXPECT_EQ(line.AreCoPlanar(&crossing, normal), 1);
  EXPECT_NEAR(std::fabs(normal.z), 4.0, 1e-9) << "tangent 2 along x times 2 along y";
  EXPECT_EQ(line.AreCoPlanar(&skew, normal), 0);
  EXPECT_EQ(arc.AreCoPlanar(&skew, normal), 1) << "the skew line lies in the arc's plane z = 1";
  const PzGeVector3d average = arc.AveragePlaneNormal();
  EXPECT_NEAR(average.length(), 1.0, 1e-12);
}

TEST(CurveReparametrisation, UniformChordAndRange) {
  TestCurve bezier(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 4, 0}}, {0, 0, 0, 0, 2, 2, 2, 2}));
  EXPECT_EQ(bezier.SetUniformKnots(), KvI::kSuccess);
  ExpectKnots(bezier, {0, 0, 0, 0, 1, 1, 1, 1});
  EXPECT_EQ(bezier.SetChordLengthKnots(), KvI::kSuccess);
  const double s = 5.0;  // |P3 - P0|
  // With a single span the new length is the straight distance between the end points, |(3, 4)| =
  // 5, not the length of the control polygon.
  ExpectKnots(bezier, {0, 0, 0, 0, s, s, s, s});
  double a = 0, b = 0;
  bezier.ParameterRange(a, b);
  EXPECT_EQ(b, s);
  EXPECT_EQ(bezier.Reparameterize(0, 1), KvI::kSuccess);
  bezier.ParameterRange(a, b);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 1.0);

  TestCurve five(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}, {0, 0, 0, 0, 0.3, 1, 1, 1, 1}));
  five.SetUniformKnots();
  // Uniform knots space the distinct values evenly over [0, 1], so the one interior knot moves
  // from 0.3 to 0.5.
  ExpectKnots(five, {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
  TestCurve doubled(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}},
                           {0, 0, 0, 0, 0.4, 0.4, 1, 1, 1, 1}));
  doubled.SetChordLengthKnots();
  EXPECT_EQ(doubled.Knot(4), doubled.Knot(5)) << "a double knot stays double";
  EXPECT_GT(doubled.Knot(6), doubled.Knot(5));
}

TEST(CurveReparametrisation, CentripetalKnotsOfTheLine) {
  TestCurve line(LineSpline());
  EXPECT_EQ(line.SetCentripetalKnots(), KvI::kSuccess);
  const double r = std::sqrt(2.0);
  // The span is the square root of the chord length, here 2, where chord-length knots would use 2
  // itself.
  ExpectKnots(line, {0, 0, 0, 0, r, r, r, r}, 1e-9);
  KvCurve none;
  EXPECT_EQ(none.SetCentripetalKnots(), KvI::kFailure);
}

}  // namespace

namespace {

TEST(CurvePlanarity, MakeCurvesCoplanarFlattensBothTogether) {
  // The heights in both curves alternate between 0.0001 and 0.0002, so each is almost flat but not
  // exactly. Both must end on one common height, which is why every vertex is compared with the
  // first vertex of a.
  TestCurve a(Spline(3, {{0, 0, 0.0001}, {1, 0, 0.0002}, {2, 1, 0.0001}, {3, 1, 0.0002}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  TestCurve b(Spline(3, {{0, 2, 0.0002}, {1, 3, 0.0001}, {2, 3, 0.0002}, {3, 2, 0.0001}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(MakeCurvesCoplanar(&a, &b), 0);
  const double level = a.AllControlVertex(0).Point().z;
  for (KvCurve const* c : {static_cast<KvCurve const*>(&a), static_cast<KvCurve const*>(&b)})
    for (int i = 0; i < c->AllNumberOfCV(); ++i) EXPECT_EQ(c->AllControlVertex(i).Point().z, level);
  PzGeVector3d normal;
  EXPECT_EQ(a.AreCoPlanar(&b, normal), 1);
}

}  // namespace
