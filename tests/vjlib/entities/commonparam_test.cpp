// Curve sets: smoothness breaks of curves and surfaces, common break
// parameters of several curves, joints placed by arc length, and chaining.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/numarrays.h"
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
using vjtest::Values;

namespace {

// Collects the breaks with the default tolerances and copies them into a std::vector, since the
// doubleArray that holds them ends with this call. The results include both ends of the domain, so
// a curve with no interior break gives {0, 1}.
std::vector<double> Breaks(QelNurbsCurve& c, int level = 0) {
  doubleArray out;
  c.CollectSmoothnessBreaks(out, DefaultVjTolerance, level);
  return {out.values, out.values + out.count};
}

// The quarter arc of radius 1 from start about centre, counter-clockwise in z.
QelNurbsCurve QuarterArc(const Point& start, const Point& centre, const Point& end) {
  return QelNurbsCurve(start, centre, end, M_PI / 2);
}

}  // namespace

TEST(SmoothnessBreaks, CornersAndCurvatureChangesAreBreaks) {
  // One cubic segment has no interior knot, so only the two ends are reported.
  QelNurbsCurve bezier(3, 4, 4);
  *bezier.poles = L({{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 0}});
  *bezier.knots = K({0, 0, 0, 0, 1, 1, 1, 1});
  EXPECT_TRUE(Near(Breaks(bezier), {0, 1}));

  // The legs meet at a right angle at knot 0.5, which makes that knot a break.
  QelNurbsCurve corner = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, K({0, 0, 0.5, 1, 1}));
  EXPECT_TRUE(Near(Breaks(corner), {0, 0.5, 1}));
  // The speed doubles at 0.5, from 1 / 0.5 = 2 to 2 / 0.5 = 4, but the direction stays the same. A
  // break is therefore judged by the shape and not by the parametrization.
  QelNurbsCurve straight = Polyline({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, K({0, 0, 0.5, 1, 1}));
  EXPECT_TRUE(Near(Breaks(straight), {0, 1}));

  // A segment followed by a tangent arc: one side straight, the other curved.
  QelNurbsCurve lineThenArc(P({0, 0, 0}), P({1, 0, 0}));
  // The arc starts below its centre, so its tangent there is +x like the segment's. Only the
  // curvature jumps, from 0 to 1.
  QelNurbsCurve arc = QuarterArc(P({1, 0, 0}), P({1, 1, 0}), P({2, 1, 0}));
  lineThenArc.Append(arc);
  const std::vector<double> b = Breaks(lineThenArc);
  ASSERT_EQ(b.size(), 3u);
  // The parameter of the joint depends on how Append divides the domain. Only its place inside (0,
  // 1) and the point it maps to are checked.
  EXPECT_GT(b[1], 0.0);
  EXPECT_LT(b[1], 1.0);
  EXPECT_TRUE(Near(Values(At(lineThenArc, b[1])), {1, 0, 0}, 1e-9));

  // Two tangent arcs of one radius: no break.
  QelNurbsCurve arcs = QuarterArc(P({1, 0, 0}), P({1, 1, 0}), P({2, 1, 0}));
  // The second arc goes on about the same centre (1, 1, 0), so tangent and curvature both agree
  // where the arcs meet.
  QelNurbsCurve second = QuarterArc(P({2, 1, 0}), P({1, 1, 0}), P({1, 2, 0}));
  arcs.Append(second);
  EXPECT_TRUE(Near(Breaks(arcs), {0, 1}));
}

TEST(SmoothnessBreaks, SurfaceRowsMergeInEitherDirection) {
  // Order 2 in both directions; the net folds along u = 0.5 (row 1 is raised).
  QelNurbsSurface s(3, 2, 2, 3, 2);
  *s.knots_u = K({0, 0, 0.5, 1, 1});
  *s.knots_v = K({0, 0, 1, 1});
  // Row i lies at x = i and column j at y = j, with heights 0, 1, 0 over the rows. The rows of
  // poles are straight in v, and the columns bend at u = 0.5.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      double* p = s.poles->At(i, j);
      p[0] = i;
      p[1] = j;
      p[2] = i == 1 ? 1.0 : 0.0;
    }
  // The u knots are kept for comparison, because collecting breaks in either direction must leave
  // the surface's knots, orientation and pole count as they were.
  const std::vector<double> net = Values(s.poles->Row(0)), knotsU = Values(*s.knots_u);
  for (int inV : {0, 1}) {
    SCOPED_TRACE(inV);
    doubleArray out;
    s.CollectSmoothnessBreaks(inV, out, DefaultVjTolerance);
    const std::vector<double> got(out.values, out.values + out.count);
    // Along v there is no bend, so only the ends are reported; along u the fold adds 0.5.
    EXPECT_TRUE(Near(got, inV ? std::vector<double>{0, 1} : std::vector<double>{0, 0.5, 1}));
    EXPECT_TRUE(Near(Values(*s.knots_u), knotsU));
    EXPECT_EQ(s.orientation, 1.0);
    EXPECT_EQ(s.num_u, 3);
  }
}

TEST(CommonBreaks, AgreeingCurvesMoveToTheAverageBreaks) {
  QelNurbsCurveArray curves;
  curves.Set(0, new QelNurbsCurve(Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, K({0, 0, 0.4, 1, 1}))));
  curves.Set(1, new QelNurbsCurve(Polyline({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, K({0, 0, 0.6, 1, 1}))));
  // Each curve has one interior break, so the breaks pair up and move to their mean, (0.4 + 0.6) /
  // 2 = 0.5.
  EXPECT_EQ(curves.AlignBreakParameters(0, 2, DefaultVjTolerance), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Near(Values(*curves.At(i)->knots), {0, 0, 0.5, 1, 1}, 1e-12));
    // Moving the knot must carry the corner along: the pole at (1, 0, i) is now reached at 0.5 on
    // both curves.
    EXPECT_TRUE(Near(Values(At(*curves.At(i), 0.5)), {1, 0, double(i)}, 1e-12));
  }
}

TEST(CommonBreaks, DifferingCurvesMoveToTheNearestGroupedBreak) {
  QelNurbsCurveArray curves;
  // The curves have two, one and no interior breaks, so they cannot be paired one to one. Nearby
  // breaks are grouped instead: 0.3 and 0.32 become 0.31, while 0.7 stands alone and keeps its
  // value.
  curves.Set(0, new QelNurbsCurve(
                    Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, K({0, 0, 0.3, 0.7, 1, 1}))));
  curves.Set(1, new QelNurbsCurve(Polyline({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, K({0, 0, 0.32, 1, 1}))));
  curves.Set(2, new QelNurbsCurve(Polyline({{0, 0, 2}, {2, 0, 2}}, K({0, 0, 1, 1}))));
  EXPECT_EQ(curves.AlignBreakParameters(0, 3, DefaultVjTolerance), 0);
  EXPECT_TRUE(Near(Values(*curves.At(0)->knots), {0, 0, 0.31, 0.7, 1, 1}, 1e-12));
  EXPECT_TRUE(Near(Values(*curves.At(1)->knots), {0, 0, 0.31, 1, 1}, 1e-12));
  // A curve without interior knots has nothing to move and keeps its knots.
  EXPECT_TRUE(Near(Values(*curves.At(2)->knots), {0, 0, 1, 1}));
  EXPECT_TRUE(Near(Values(At(*curves.At(1), 0.31)), {1, 0, 1}, 1e-12));

  // No interior break anywhere: an empty common list leaves the curves alone.
  QelNurbsCurveArray smooth;
  // The knot at 0.2 lies on a straight run, so it is no break and must stay where it is.
  smooth.Set(0, new QelNurbsCurve(Polyline({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, K({0, 0, 0.2, 1, 1}))));
  EXPECT_EQ(smooth.AlignBreakParameters(0, 1, DefaultVjTolerance), 0);
  EXPECT_TRUE(Near(Values(*smooth.At(0)->knots), {0, 0, 0.2, 1, 1}));
}

TEST(ArcLengthJoints, JointsMoveToTheirLengthFractions) {
  // The legs have lengths 1 and 3, so the joint moves from 0.5 to 1 / (1 + 3) = 0.25.
  QelNurbsCurve c = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 3, 0}}, K({0, 0, 0.5, 1, 1}));
  c.ReparametrizeJointsByArcLength();
  EXPECT_TRUE(Near(Values(*c.knots), {0, 0, 0.25, 1, 1}, 1e-12));
  EXPECT_TRUE(Near(Values(At(c, 0.25)), {1, 0, 0}, 1e-12));
  // A single span has no joint, so its knots stay at 0 and 1.
  QelNurbsCurve single(P({0, 0, 0}), P({1, 0, 0}));
  single.ReparametrizeJointsByArcLength();
  EXPECT_TRUE(Near(Values(*single.knots), {0, 0, 1, 1}));
}

TEST(Chaining, CurvesMeetingSmoothlyJoinInOrder) {
  QelNurbsCurveArray curves;
  // In space the order is curve 2, curve 0, then curve 1 reversed. The chain has to sort and flip
  // its members as well as join them.
  curves.Set(0, new QelNurbsCurve(P({1, 0, 0}), P({2, 0, 0})));
  curves.Set(1, new QelNurbsCurve(P({3, 0, 0}), P({2.001, 0, 0})));  // reversed, a gap of 1e-3
  curves.Set(2, new QelNurbsCurve(P({0, 0, 0}), P({1, 0, 0})));
  curves.ChainCurves();
  ASSERT_EQ(curves.count, 1);
  QelNurbsCurve& chain = *curves.At(0);
  // The direction of the joined curve is left open, so the distance between its ends is compared
  // by absolute value. The poles are made Cartesian first in case they carry weights.
  const Point s = chain.FirstPoint().ToCartesian(), e = chain.LastPoint().ToCartesian();
  EXPECT_NEAR(std::fabs(e[0] - s[0]), 3.0, 1e-12);
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) EXPECT_NEAR(At(chain, t)[1], 0.0, 1e-12);
}

TEST(Chaining, KinksAndClosedCurvesAreNotJoined) {
  QelNurbsCurveArray kinked;
  kinked.Set(0, new QelNurbsCurve(P({1, 0, 0}), P({0, 0, 0})));  // runs into the meeting point backwards
  // This line leaves the meeting point at 0.02 radians to the x axis, a bend too large for the two
  // to be joined.
  kinked.Set(1, new QelNurbsCurve(P({1, 0, 0}), P({2, std::tan(0.02), 0})));
  kinked.ChainCurves();
  ASSERT_EQ(kinked.count, 2);
  // Although they stay apart, the curves are left head to tail: the first in the array ends at (1,
  // 0, 0) and the second starts there. One of them must have been turned for this, since both were
  // built starting at that point.
  EXPECT_TRUE(Near(Values(kinked.At(0)->LastPoint().ToCartesian()), {1, 0, 0}));
  EXPECT_TRUE(Near(Values(kinked.At(1)->FirstPoint().ToCartesian()), {1, 0, 0}));

  QelNurbsCurveArray closed;
  // The circle starts and ends at the point where the line begins, so the ends coincide. A closed
  // curve must still not be taken into a chain.
  closed.Set(0, new QelNurbsCurve(P({1, 0, 0}), P({0, 0, 0}), Vector(0, 0, 1)));  // full circle through (1, 0, 0)
  closed.Set(1, new QelNurbsCurve(P({1, 0, 0}), P({1, 0, 1})));
  closed.ChainCurves();
  EXPECT_EQ(closed.count, 2);
}
