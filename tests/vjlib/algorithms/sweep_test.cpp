// Sweep frames, the two-rail sweep net and placing a profile between points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/grid.h"
#include "entities/nurbscurve.h"
#include "vjlib/support/curves.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::K;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

QelNurbsCurve Quadratic(std::initializer_list<std::initializer_list<double>> rows) {
  QelNurbsCurve c(3, 3, 3);
  *c.poles = L(rows);
  *c.knots = K({0, 0, 0, 1, 1, 1});
  return c;
}

QelNurbsCurve Segment(std::initializer_list<std::initializer_list<double>> rows) {
  return vjtest::Polyline(rows, K({0, 0, 1, 1}));
}

::testing::AssertionResult Orthonormal(const Matrix& f) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += f(i, k) * f(j, k);
      if (std::fabs(dot - (i == j ? 1 : 0)) > 1e-12) return ::testing::AssertionFailure() << i << "," << j;
    }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SweepFrames, FrenetDirectionCurveFixedDirectionAndFallbacks) {
  QelNurbsCurve bend = Quadratic({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  Point p(3, 0.0);
  Matrix frame;
  EXPECT_EQ(bend.GetSweepFrame(0.5, p, frame, nullptr, nullptr), 0);
  EXPECT_TRUE(Orthonormal(frame));
  EXPECT_TRUE(Near(Values(p), {0.75, 0.25, 0}));
  EXPECT_NEAR(frame(0, 0), std::sqrt(0.5), 1e-12);  // tangent (1, 1, 0) / sqrt 2
  EXPECT_NEAR(frame(2, 2), 1.0, 1e-12);             // T x C'' is +z on a left turn
  const Vector up = V({0, 0, 1});
  EXPECT_EQ(bend.GetSweepFrame(0.5, p, frame, nullptr, &up), 0);
  EXPECT_TRUE(Near({frame(1, 0), frame(1, 1), frame(1, 2)}, {0, 0, 1}, 1e-12));  // S = N x T lies along up
  QelNurbsCurve lifted = Quadratic({{0, 0, 5}, {0, 0, 5}, {0, 0, 5}});
  EXPECT_EQ(bend.GetSweepFrame(0.5, p, frame, &lifted, nullptr), 0);
  EXPECT_TRUE(Orthonormal(frame));
  // A fixed direction along the tangent falls back to the polygon normal.
  const Vector along = V({1, 0, 0});
  EXPECT_EQ(bend.GetSweepFrame(0.0, p, frame, nullptr, &along), -1);
  EXPECT_TRUE(Orthonormal(frame));
  // A straight path has no normal at all: the identity, -1.
  QelNurbsCurve straight = Quadratic({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}});
  EXPECT_EQ(straight.GetSweepFrame(0.5, p, frame, nullptr, nullptr), -1);
  EXPECT_TRUE(Near({frame.values, frame.values + 9}, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(TwoRailSweep, SectionsFollowTheRailsAndScaleWithTheirDistance) {
  QelNurbsCurveArray curves(4, 1);
  curves.Set(0, new QelNurbsCurve(Quadratic({{0, 0, 0}, {0.5, 0, 1}, {1, 0, 0}})));
  curves.Set(2, new QelNurbsCurve(Segment({{0, 0, 0}, {0, 10, 0}})));
  curves.Set(3, new QelNurbsCurve(Segment({{1, 0, 0}, {2, 10, 0}})));
  PointMatrix net;
  struct Case {
    int keep;
    double endBulge;
  };
  // The section's point at its middle Greville abscissa bulges by 0.5.
  for (const Case& c : {Case{0, 1.0}, Case{1, 0.5}}) {
    SCOPED_TRACE(c.keep);
    TwoRailSweepControlNet(net, curves, c.keep);
    ASSERT_EQ(net.rows, 2);
    ASSERT_EQ(net.cols, 3);
    EXPECT_TRUE(Near(Values(net(0, 1)), {0.5, 0, 0.5}, 1e-12));
    EXPECT_TRUE(Near(Values(net(1, 1)), {1, 10, c.endBulge}, 1e-12));
    EXPECT_TRUE(Near(Values(net(1, 0)), {0, 10, 0}, 1e-12));
    EXPECT_TRUE(Near(Values(net(1, 2)), {2, 10, 0}, 1e-12));
  }
  // A section on the straight blend between the rail points stays on it.
  curves.Set(0, new QelNurbsCurve(Quadratic({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}})));
  curves.Set(3, new QelNurbsCurve(Segment({{1, 0, 0}, {1, 10, 0}})));
  TwoRailSweepControlNet(net, curves, 0);
  EXPECT_TRUE(Near(Values(net(1, 1)), {0.5, 10, 0}, 1e-12));
  // With an end section the offsets blend from the start to the end section.
  curves.Set(1, new QelNurbsCurve(Quadratic({{0, 10, 0}, {0.5, 10, -3}, {1, 10, 0}})));
  TwoRailSweepControlNet(net, curves, 0);
  EXPECT_TRUE(Near(Values(net(0, 1)), {0.5, 0, 0}, 1e-12));
  EXPECT_TRUE(Near(Values(net(1, 1)), {0.5, 10, -1.5}, 1e-12));
}

TEST(TwoRailSweep, ARationalSectionCarriesItsWeights) {
  // A quarter circle between two parallel straight rails.
  const QelNurbsCurve arc(P({0, 0, 0}), P({0.5, 0, 0}), P({0.5, 0, 0.5}), std::numbers::pi / 2);
  ASSERT_EQ(arc.dim, 4);
  QelNurbsCurveArray curves(4, 1);
  curves.Set(0, new QelNurbsCurve(arc));
  curves.Set(2, new QelNurbsCurve(Segment({{0, 0, 0}, {0, 10, 0}})));
  curves.Set(3, new QelNurbsCurve(Segment({{0.5, 0, 0.5}, {0.5, 10, 0.5}})));
  PointMatrix net;
  TwoRailSweepControlNet(net, curves, 0);
  ASSERT_EQ(net.dim, 4);
  const Vector s = arc.knots->GrevilleAbscissae(arc.ord);
  QelNurbsCurve section(arc);
  for (int k = 0; k < net.rows; ++k)
    for (int j = 0; j < net.cols; ++j) {
      Point h(4, 0.0), p(3, 0.0);
      section.Evaluate(s[j], h, nullptr, nullptr);
      section.Evaluate(s[j], p, nullptr, nullptr);
      EXPECT_NEAR(net(k, j)[3], h[3], 1e-12);  // polynomial rails: the section's weight
      std::vector<double> want = Values(p);
      want[1] += 10.0 * k;
      EXPECT_TRUE(Near(Values(net(k, j).ToCartesian()), want, 1e-12));
    }
}

TEST(TwoRailSweep, ProfilesArePlacedBetweenTwoPoints) {
  struct Case {
    std::vector<double> a, b;
    int uniform;
  };
  // The first case turns a chord lying along the first rotation axis.
  for (const Case& c : {Case{{1, 1, 1}, {1, 4, 1}, 1}, Case{{0, 0, 0}, {-2, 0, 3}, 0}, Case{{2, 0, 0}, {5, 0, 0}, 0}}) {
    QelNurbsCurve arc = Quadratic({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    const Point A = P({c.a[0], c.a[1], c.a[2]}), B = P({c.b[0], c.b[1], c.b[2]});
    arc.FitBetweenPoints(A, B, c.uniform);
    EXPECT_TRUE(Near(Values(arc.FirstPoint()), c.a, 1e-12));
    EXPECT_TRUE(Near(Values(arc.LastPoint()), c.b, 1e-12));
  }
  QelNurbsCurve arc = Quadratic({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  arc.FitBetweenPoints(P({3, 3, 3}), P({3, 3, 3}), 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(Values((*arc.poles)[i]), {3, 3, 3}, 1e-12));
}
