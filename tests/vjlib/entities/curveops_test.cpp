// Whole-curve operations, arcs, ellipses and augmented lines.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "algorithms/transform.h"
#include "core/tolerance.h"
#include "entities/arc.h"
#include "entities/augline.h"
#include "entities/ellipse.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "vjlib/support/curves.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::At;
using vjtest::K;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::Polyline;
using vjtest::V;
using vjtest::Values;

namespace {

constexpr double pi = std::numbers::pi;

// A cubic with one simple interior knot at 0.4. The tests below use that knot as a place where
// splitting is delicate but the tangent is still continuous.
QelNurbsCurve Cubic() {
  QelNurbsCurve c(3, 4, 5);
  *c.poles = L({{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 1, 0}, {4, 0, 2}});
  *c.knots = K({0, 0, 0, 0, 0.4, 1, 1, 1, 1});
  return c;
}

// The largest deviation of the curve's points from radius r about centre.
double RadiusError(QelNurbsCurve& c, const Point& centre, double r) {
  double worst = 0.0;
  for (int i = 0; i <= 200; ++i) worst = std::max(worst, std::fabs(At(c, i / 200.0).DistanceTo(centre) - r));
  return worst;
}

}  // namespace

TEST(CurveOps, ReverseSubCurveAndBezierSegments) {
  QelNurbsCurve q(3, 3, 4);
  *q.poles = L({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
  *q.knots = K({0, 0, 0, 0.3, 1, 1, 1});
  // Reversal maps each knot k to 1 - k, so 0.3 becomes 0.7 and the point at 0.2 is the old point
  // at 0.8.
  QelNurbsCurve r = q.Reversed();
  EXPECT_TRUE(Near(Values(*r.knots), {0, 0, 0, 0.7, 1, 1, 1}));
  EXPECT_TRUE(Near(Values(At(r, 0.2)), Values(At(q, 0.8))));
  // The first call finds r running against q, flips it and returns 1. The second finds them
  // aligned and returns 0.
  EXPECT_EQ(r.AlignDirection(q), 1);
  EXPECT_EQ(r.AlignDirection(q), 0);

  QelNurbsCurve c = Cubic();
  // An empty range gives a curve with the usual four poles, all of them at the point c(0.5),
  // rather than an empty curve.
  const QelNurbsCurve point = c.SubCurve(0.5, 0.5);
  ASSERT_EQ(point.num, 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(Values((*point.poles)[i]), Values(At(c, 0.5))));
  // The ranges cover one that crosses the knot at 0.4, one that ends on it, one that starts on it,
  // and a wider one across it.
  for (auto [a, b] : std::vector<std::pair<double, double>>{{0.25, 0.75}, {0.0, 0.4}, {0.4, 1.0}, {0.1, 0.9}}) {
    QelNurbsCurve s = c.SubCurve(a, b);
    EXPECT_DOUBLE_EQ((*s.knots)[0], 0.0);
    EXPECT_DOUBLE_EQ((*s.knots)[s.knots->count - 1], 1.0);
    // The piece is rescaled linearly to [0, 1]: for the range 0.25 to 0.75, f = 0.3 corresponds to
    // 0.25 + 0.3 * 0.5 = 0.4.
    for (double f : {0.0, 0.3, 1.0}) EXPECT_TRUE(Near(Values(At(s, f)), Values(At(c, a + f * (b - a))), 1e-12));
  }
  QelNurbsCurveArray pieces;
  EXPECT_EQ(c.AppendSubCurve(0.2, 0.6, pieces), 0);
  EXPECT_EQ(pieces.count, 1);

  QelNurbsCurve two(3, 4, 5);
  *two.poles = *c.poles;
  *two.knots = K({0, 0, 0, 0, 0.5, 1, 1, 1, 1});
  // The split falls at the interior knot 0.5 and gives two cubics of four poles that share an end
  // point. The middle of the second one is the old 0.5 + 0.5 * 0.5 = 0.75.
  const QelNurbsCurveArray segments = two.ToBezierSegments();
  ASSERT_EQ(segments.count, 2);
  EXPECT_EQ(segments.At(0)->num, 4);
  EXPECT_TRUE(Near(Values((*segments.At(0)->poles)[3]), Values((*segments.At(1)->poles)[0])));
  EXPECT_TRUE(Near(Values(At(*segments.At(1), 0.5)), Values(At(two, 0.75)), 1e-12));

  EXPECT_EQ(c.IsEqual(Cubic()), 1);
  QelNurbsCurve moved = Cubic();
  moved.Translate(V({0, 0, 1e-3}));
  EXPECT_EQ(c.IsEqual(moved), 0);
}

TEST(CurveOps, EmptyCurvesAreLeftAlone) {
  QelNurbsCurve empty;
  EXPECT_EQ(empty.SubCurve(0.2, 0.4).num, 0);
  double t = 0.5, d = 0.0;
  // With no curve to project on, the call reports -1.
  EXPECT_EQ(empty.ProjectPoint(P({1, 1, 1}), &t, &d, -1.0), -1);
  // An empty curve has no kink, so it counts as continuous, and it still yields two break
  // parameters.
  EXPECT_EQ(empty.IsTangentContinuousAt(0.5, 0.01), 1);
  EXPECT_EQ(empty.GetBreakParameters(0).Count(), 2);
}

TEST(CurveOps, TangentContinuityAndClosestPointX) {
  QelNurbsCurve kink = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, K({0, 0, 0.5, 1, 1}));
  EXPECT_EQ(kink.IsTangentContinuousAt(0.5, 0.01), 0);
  QelNurbsCurve c = Cubic();
  // A simple knot of a cubic keeps the tangent continuous, so 0.4 passes just like 0.7, which is
  // no knot at all.
  EXPECT_EQ(c.IsTangentContinuousAt(0.4, 0.01), 1);
  EXPECT_EQ(c.IsTangentContinuousAt(0.7, 0.01), 1);

  PointXArray none;
  // An empty list has no closest point, and -1 is returned for it.
  EXPECT_EQ(c.ClosestPointXParameter(none), -1.0);
  PointXArray points;
  PointX far(P({10, 10, 10})), near(At(c, 0.3));
  // The result is the param3 stored in the nearest point, not a parameter worked out on the curve.
  // The near point lies at 0.3 but carries 2.5, which tells the two apart.
  far.param3 = 1.5;
  near.param3 = 2.5;
  points.Set(0, new PointX(far));
  points.Set(1, new PointX(near));
  EXPECT_EQ(c.ClosestPointXParameter(points), 2.5);
}

TEST(CurveOps, CirclesAndArcs) {
  const Point C = P({1, 2, 0});
  // The radius comes from the start point, 3 - 1 = 2. The circle is made of four quarter arcs with
  // double knots between them, which takes 2 * 4 + 1 = 9 poles.
  QelNurbsCurve full(P({3, 2, 0}), C, V({0, 0, 1}));
  EXPECT_EQ(full.num, 9);
  EXPECT_TRUE(Near(Values(*full.knots), {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}));
  EXPECT_LT(RadiusError(full, C, 2.0), 1e-12);
  EXPECT_TRUE(Near(Values(At(full, 0.5)), {-1, 2, 0}, 1e-12));
  EXPECT_TRUE(Near(Values(At(full, 0.25)), {1, 4, 0}, 1e-12));  // counter-clockwise about +z
  EXPECT_EQ(full.IsOpen(1e-6), 0);

  // Arcs by start angle and sweep; the seam-crossing one is built from two pieces.
  struct Case {
    double a0, sweep;
  } cases[] = {{0, 2 * pi}, {0, pi}, {pi / 4, pi / 2}, {3 * pi / 2, pi}};
  // Angle 0 is the direction from the centre to (3, 2, 0), that is +x. This is why the expected
  // ends are plain cosines and sines about C.
  for (const Case& k : cases) {
    QelNurbsCurve arc(P({3, 2, 0}), C, V({0, 0, 1}), 2.0, k.a0, k.sweep);
    EXPECT_LT(RadiusError(arc, C, 2.0), 2e-7) << k.a0;  // the 0.7071068 weight
    const Point start = C + V({2 * std::cos(k.a0), 2 * std::sin(k.a0), 0});
    const Point end = C + V({2 * std::cos(k.a0 + k.sweep), 2 * std::sin(k.a0 + k.sweep), 0});
    EXPECT_TRUE(Near(Values(At(arc, 0)), Values(start), 1e-6));
    EXPECT_TRUE(Near(Values(At(arc, 1)), Values(end), 1e-6));
  }
  QelNurbsCurve seam(P({3, 2, 0}), C, V({0, 0, 1}), 2.0, 3 * pi / 2, pi);
  // Each quarter has three poles and they share the one at the seam: 3 + 3 - 1 = 5.
  EXPECT_EQ(seam.num, 5);  // two quarter pieces joined at the seam
  // The sweep runs from 270 to 450 degrees, so its middle is 360 degrees, the seam point itself.
  EXPECT_TRUE(Near(Values(At(seam, 0.5)), {3, 2, 0}, 1e-6));
}

TEST(CurveOps, OffsetIsoCurveKeepsTheOffset) {
  // A plane z = 0 offset by 2: the iso-curve moves by 2 along +z, and the
  // surface keeps its offset kind and both values.
  QelNurbsSurface s(3, 2, 2, 2, 2);
  for (KnotVector* k : {s.knots_u, s.knots_v}) *k = K({0, 0, 1, 1});
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      s.poles->At(i, j)[0] = i;
      s.poles->At(i, j)[1] = j;
      s.poles->At(i, j)[2] = 0;
    }
  for (double second : {0.0, 0.5}) {
    // The kind follows from the second distance: 1 when it is zero, 2 otherwise. The call on the
    // iso-curve must not change it.
    s.SetOffset(2.0, second, 0);
    QelNurbsCurve iso;
    // The iso-curve lies at v = 0.5 and runs along x from (0, 0.5) to (1, 0.5).
    s.GetIsoCurve(iso, 0, 0, 0.5);
    iso.OffsetIsoCurve(s, 0, 0.5, 0);
    // Only the first distance moves the curve, so z is 2 for both values of the second one.
    EXPECT_TRUE(Near(Values(*iso.poles), {0, 0.5, 2, 1, 0.5, 2}));
    EXPECT_EQ(s.offset_kind, second == 0.0 ? 1 : 2);
    EXPECT_EQ(s.offset_distance, 2.0);
    EXPECT_EQ(s.offset_second, second);
  }
  s.SetOffset(0.0, 0.0, 0);
  QelNurbsCurve iso;
  s.GetIsoCurve(iso, 0, 0, 0.5);
  // With no offset on the surface the curve stays at z = 0.
  iso.OffsetIsoCurve(s, 0, 0.5, 1);
  EXPECT_TRUE(Near(Values(*iso.poles), {0, 0.5, 0, 1, 0.5, 0}));

  // A bent sheet z = 4 (u - 1/2)^2 offset by 0.5: the refined iso-curve
  // follows the true offset within the library tolerance.
  QelNurbsSurface bent(3, 3, 2, 3, 2);
  *bent.knots_u = K({0, 0, 0, 1, 1, 1});
  *bent.knots_v = K({0, 0, 1, 1});
  // The x and z of the three poles along u. Heights 1, -1, 1 give (1 - u)^2 - 2u(1 - u) + u^2,
  // which equals 4 (u - 1/2)^2.
  const double rows[3][2] = {{0, 1}, {0.5, -1}, {1, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      double* p = bent.poles->At(i, j);
      p[0] = rows[i][0];
      p[1] = j;
      p[2] = rows[i][1];
    }
  bent.SetOffset(0.5, 0.0, 0);
  QelNurbsCurve curve;
  bent.GetIsoCurve(curve, 0, 0, 0.5);
  curve.OffsetIsoCurve(bent, 0, 0.5, 1);
  // The offset of a parabola is not itself a quadratic, so more than the three original poles are
  // needed to follow it.
  EXPECT_GT(curve.num, 3);
  for (int i = 0; i <= 20; ++i) {
    Point q(3, 0.0);
    // EvalPoint has to include the surface's offset here: a point on the base sheet would lie
    // about 0.5 away, far beyond CurveTolerance. Projecting onto the curve compares the shape
    // without requiring equal parameters.
    bent.EvalPoint(i / 20.0, 0.5, q);
    double t = 0, d = 0;
    curve.ProjectPoint(q, &t, &d, -1.0);
    EXPECT_LT(d, CurveTolerance) << i;
  }
}

TEST(CurveOps, RemoveDegenerateSpans) {
  // The second and third poles coincide, so the span from 0.3 to 0.6 has no length. One of the two
  // poles is dropped and the visible shape stays the same.
  QelNurbsCurve c = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, K({0, 0, 0.3, 0.6, 1, 1}));
  c.RemoveDegenerateSpans(1e-3);
  EXPECT_EQ(c.num, 3);
  EXPECT_TRUE(Near(Values(*c.poles), {0, 0, 0, 1, 0, 0, 2, 0, 0}));
  // A curve without such spans must come back unchanged.
  QelNurbsCurve clean = Cubic();
  clean.RemoveDegenerateSpans(1e-3);
  EXPECT_EQ(clean.IsEqual(Cubic()), 1);
}

TEST(Arcs, AngleThresholdsAndThirds) {
  const Point O = P({0, 0, 0});
  QelNurbsCurve quarter(P({1, 0, 0}), O, P({0, 1, 0}), V({0, 0, 1}), pi / 2);
  EXPECT_EQ(quarter.num, 3);
  const double h = std::cos(pi / 4);
  // The middle pole is the tangent corner (1, 1, 0) with weight cos(45 degrees) = h, stored
  // multiplied in as (h, h, 0, h).
  EXPECT_TRUE(Near(Values(*quarter.poles), {1, 0, 0, 1, h, h, 0, h, 0, 1, 0, 1}, 1e-12));

  // The number of pieces grows with the angle, and k pieces take 2k + 1 poles. The first two cases
  // show that 0.9 pi itself already belongs to the larger count.
  struct Case {
    double angle;
    int poles;
  } cases[] = {{0.9 * pi - 1e-9, 3}, {0.9 * pi, 5}, {1.4 * pi, 7}, {1.9 * pi, 9}, {2 * pi, 9}};
  for (const Case& k : cases) {
    const Point end = P({std::cos(k.angle), std::sin(k.angle), 0});
    QelNurbsCurve arc(P({1, 0, 0}), O, end, V({0, 0, 1}), k.angle);
    EXPECT_EQ(arc.num, k.poles) << k.angle;
    EXPECT_LT(RadiusError(arc, O, 1.0), 1e-12) << k.angle;
    EXPECT_TRUE(Near(Values(At(arc, 1.0)), Values(end), 1e-12));
  }
  QelNurbsCurve exact(P({1, 0, 0}), O, P({std::cos(0.9 * pi), std::sin(0.9 * pi), 0}), V({0, 0, 1}), 0.9 * pi);
  // The pieces are not of equal size: the first is a full quarter and the second takes the
  // remaining 0.4 pi. The double knot therefore sits at 0.5 / 0.9 = 1 / 1.8 rather than at 0.5.
  EXPECT_NEAR((*exact.knots)[3], 1 / 1.8, 1e-12);
  EXPECT_NEAR((*exact.knots)[4], 1 / 1.8, 1e-12);
  QelNurbsCurve circle(P({1, 0, 0}), O, P({1, 0, 0}), V({0, 0, 1}), 2 * pi);
  EXPECT_TRUE(Near(Values(*circle.knots), {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, 1e-12));

  const QelArc half(P({1, 0, 0}), O, P({-1, 0, 0}), V({0, 0, 1}));
  // A flag of 1 asks for three equal arcs whatever the sweep. A half circle splits into 60 degree
  // pieces, giving 7 poles and middle weights of cos(30 degrees).
  QelNurbsCurve thirds(half, 1);
  EXPECT_EQ(thirds.num, 7);
  const double w = std::cos(pi / 6);
  std::vector<double> weights;
  for (int i = 0; i < 7; ++i) weights.push_back(thirds.poles->Row(i)[3]);
  EXPECT_TRUE(Near(weights, {1, w, 1, w, 1, w, 1}, 1e-12));
  EXPECT_TRUE(Near(Values(*thirds.knots), {0, 0, 0, 1 / 3.0, 1 / 3.0, 2 / 3.0, 2 / 3.0, 1, 1, 1}, 1e-12));
  EXPECT_LT(RadiusError(thirds, O, 1.0), 1e-12);
  // A flag of 0 selects the split by angle instead, and the curve still records the arc's radius
  // in rad.
  QelNurbsCurve byAngle(half, 0);
  EXPECT_EQ(byAngle.rad, 1.0);
  EXPECT_LT(RadiusError(byAngle, O, 1.0), 1e-12);
}

TEST(ArcEntity, SweepLengthAndTransforms) {
  // The sweep is derived from the ends and the normal. It is measured counter-clockwise about the
  // normal, so turning the normal over changes a quarter into three quarters.
  const QelArc up(P({1, 0, 0}), P({0, 0, 0}), P({0, 1, 0}), V({0, 0, 1}));
  EXPECT_NEAR(up.sweepAngle, pi / 2, 1e-12);
  QelArc down(P({1, 0, 0}), P({0, 0, 0}), P({0, 1, 0}), V({0, 0, -1}));
  EXPECT_NEAR(down.sweepAngle, 3 * pi / 2, 1e-12);
  EXPECT_EQ(down.GetTypeCode(), 3);
  // Start and end coincide, so the points alone cannot tell a full turn from none; the sweep is
  // passed explicitly.
  QelArc closed(P({1, 0, 0}), P({0, 0, 0}), P({1, 0, 0}), V({0, 0, 1}), 2 * pi, 1.0);
  EXPECT_EQ(closed.IsOpen(100.0), 0);

  QelArc scaled(up);
  scaled.Transform(ScalingAboutPoint(P({0, 0, 0}), 2, 2, 2));
  EXPECT_DOUBLE_EQ(scaled.radius, 2.0);
  // The radius doubles and the sweep stays pi / 2, so the length is 2 * pi / 2 = pi.
  EXPECT_NEAR(scaled.Length(), pi, 1e-12);

  // A mirror in x = 0: the arc's points are the mirror images of the original's.
  QelArc mirrored(up);
  // A mirror reverses the turning sense, so the normal has to turn over as well. Otherwise the arc
  // from (-1, 0, 0) to (0, 1, 0) would take the 270 degree way round. Comparing at equal t catches
  // that.
  mirrored.Transform(ScalingAboutPoint(P({0, 0, 0}), -1, 1, 1));
  QelArc original(up);
  QelNurbsCurve a(original, 0), b(mirrored, 0);
  for (double t : {0.0, 0.3, 0.5, 1.0}) {
    Point p = At(a, t);
    p[0] = -p[0];
    EXPECT_TRUE(Near(Values(At(b, t)), Values(p), 1e-12)) << t;
  }
}

TEST(Ellipse, NurbsForms) {
  // The axis vector gives a half-length of 2 along x and the ratio 0.5 makes the other one 1, with
  // the angles measured from the +x end.
  const VjEllipse full(P({1, 1, 0}), V({2, 0, 0}), V({0, 0, 1}), 0.5, 0.0, 2 * pi);
  QelNurbsCurve c = full.ToNurbsCurve();
  EXPECT_EQ(c.num, 9);
  EXPECT_TRUE(Near(Values((*c.poles)[0].ToCartesian()), {3, 1, 0}));
  EXPECT_TRUE(Near(Values((*c.poles)[8].ToCartesian()), {3, 1, 0}));
  // Points of the rational form stay on the ellipse ((x-1)/2)^2 + (y-1)^2 = 1.
  double worst = 0.0;
  for (int i = 0; i <= 200; ++i) {
    const Point p = At(c, i / 200.0);
    worst = std::max(worst, std::fabs(std::hypot((p[0] - 1) / 2, p[1] - 1) - 1));
  }
  EXPECT_LT(worst, 2e-7);

  // Angles from pi / 2 to pi are the second quarter of the full turn, so this must equal the full
  // ellipse cut from 0.25 to 0.5.
  const VjEllipse part(P({1, 1, 0}), V({2, 0, 0}), V({0, 0, 1}), 0.5, pi / 2, pi);
  QelNurbsCurve quarter = part.ToNurbsCurve();
  const QelNurbsCurve sub = c.SubCurve(0.25, 0.5);
  EXPECT_EQ(quarter.IsEqual(sub), 1);
  const VjEllipse seam(P({1, 1, 0}), V({2, 0, 0}), V({0, 0, 1}), 0.5, 3 * pi / 2, 2.5 * pi);
  QelNurbsCurve across = seam.ToNurbsCurve();
  // The range from 1.5 pi to 2.5 pi crosses the seam at 2 pi, which falls at its middle and maps
  // to (3, 1, 0).
  EXPECT_TRUE(Near(Values(At(across, 0.5)), {3, 1, 0}, 1e-6));
  EXPECT_TRUE(Near(Values(At(across, 0.0)), Values(seam.PointAtAngle(3 * pi / 2)), 1e-6));
  EXPECT_EQ(full.GetTypeCode(), 22);
}

TEST(AugmentedLine, TransformsAndOwnership) {
  // A line with no points still has its vectors table, just with zero rows.
  QelAugmentedLine empty(0);
  EXPECT_EQ(empty.vectors->rows, 0);
  QelAugmentedLine line(2);
  EXPECT_DOUBLE_EQ(line.scale, 0.5);
  *line.points = L({{0, 0, 0}, {0, 0, 0}});
  for (int c = 0; c < 3; ++c) (*line.vectors)(0, c) = (*line.vectors)(1, c) = c == 0 ? 1.0 : 0.0;
  // Both points are at the origin, so the ends meet and the line counts as closed.
  EXPECT_EQ(line.IsOpen(0.001), 0);
  line.Transform(BuildTransformMatrix(V({1, 2, 3}), P({0, 0, 0}), V({0, 0, 1}), 0, P({0, 0, 0}), 1, 1, 1));
  EXPECT_TRUE(Near(Values(line.FirstPoint()), {1, 2, 3}));
  // A translation moves the points but must leave the vectors alone, since they are directions.
  EXPECT_DOUBLE_EQ((*line.vectors)(0, 0), 1.0);
  line.Transform(ScalingAboutPoint(P({0, 0, 0}), 2, 2, 2));
  // Scaling does apply to the vectors, so the unit x vector grows to length 2.
  EXPECT_DOUBLE_EQ((*line.vectors)(1, 0), 2.0);
  EXPECT_EQ(line.IsOpen(0.001), 0);

  auto* shared = new QelAugmentedLine(line);
  // With the flag set, a copy takes over the points table itself instead of cloning it. Deleting
  // the source must then leave the table alone, because the copy frees it.
  shared->shared = 1;
  const Line* rows = shared->points;
  QelAugmentedLine owner(*shared);
  delete shared;
  EXPECT_EQ(owner.points, rows);
}
