// Curve interpolation: end conditions, closed curves, the general banded
// solve and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "entities/nurbscurve.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::L;
using vjtest::Near;
using vjtest::Values;

namespace {

Line Wave(int n) {
  Line l(n, 3);
  for (int i = 0; i < n; ++i) {
    const double x = i + 0.3 * std::sin(i * 1.7);
    l.Row(i)[0] = x;
    l.Row(i)[1] = std::sin(x);
    l.Row(i)[2] = 0.1 * i * i;
  }
  return l;
}

// The largest distance from the data rows to the curve at their chord parameters.
double Residual(QelNurbsCurve& c, const Line& points) {
  const Vector u = points.ChordParameters(0);
  double worst = 0.0;
  for (int i = 0; i < points.rows; ++i) {
    Point p(3, 0.0);
    c.Evaluate(u[i], p, nullptr, nullptr);
    worst = std::max(worst, p.DistanceTo(points[i]));
  }
  return worst;
}

}  // namespace

TEST(Interpolation, TwoPointsFreeEnds) {
  QelNurbsCurve c(L({{0, 0, 0}, {4, 0, 0}}), 4, 2);
  ASSERT_EQ(c.num, 4);
  EXPECT_TRUE(Near(Values(*c.poles), {0, 0, 0, 1, 0, 0, 3, 0, 0, 4, 0, 0}));
  EXPECT_TRUE(Near(Values(*c.knots), {0, 0, 0, 0, 1, 1, 1, 1}));
  QelNurbsCurve estimated(L({{0, 0, 0}, {4, 0, 0}}), 4, 1);
  EXPECT_TRUE(Near(Values(*estimated.poles), Values(*c.poles)));
}

TEST(Interpolation, EveryModePassesThroughItsData) {
  const Line data = Wave(7);
  Vector start = vjtest::V({1, 1, 0}), end = vjtest::V({0, 1, 1});
  struct Case {
    int order, mode;
    Vector *s, *e;
  } cases[] = {{4, 1, nullptr, nullptr}, {4, 2, nullptr, nullptr}, {4, 3, &start, &end},
               {4, 5, &start, nullptr},  {4, 6, nullptr, &end},    {4, 0, nullptr, nullptr},
               {3, 0, nullptr, nullptr}, {5, 0, nullptr, nullptr}, {-4, 0, nullptr, nullptr}};
  for (const Case& k : cases) {
    QelNurbsCurve c(data, k.order, k.mode, nullptr, k.s, k.e);
    ASSERT_GT(c.dim, 0) << k.mode;
    EXPECT_LT(Residual(c, data), 1e-9) << "order " << k.order << " mode " << k.mode;
  }
  // Mode 3: the first inner pole lies a third of the first chord along the tangent.
  QelNurbsCurve tangent(data, 4, 3, nullptr, &start, &end);
  const double chord = data[1].DistanceTo(data[0]);
  const Point want = data[0] + start * (chord / 3.0 / start.Length());
  EXPECT_TRUE(Near(Values((*tangent.poles)[1]), Values(want), 1e-12));
  // Given knots with a positive order interpolate at their Greville abscissae.
  QelNurbsCurve free(data, 4, 0);
  QelNurbsCurve atGreville(data, 4, 0, free.knots);
  const Vector g = free.knots->GrevilleAbscissae(4);
  for (int i = 0; i < data.rows; ++i) {
    Point p(3, 0.0);
    atGreville.Evaluate(g[i], p, nullptr, nullptr);
    EXPECT_TRUE(Near(Values(p), Values(data[i]), 1e-9));
  }
}

TEST(Interpolation, ClosedCurves) {
  // Open ends: the first point is appended (rows + 3 poles); near ends merge (rows + 2).
  const Line square = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  QelNurbsCurve open(square, 4, 4);
  EXPECT_EQ(open.num, 7);
  const Line nearlyClosed = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 5e-5}});
  QelNurbsCurve merged(nearlyClosed, 4, 4);
  EXPECT_EQ(merged.num, 7);

  // Twelve unevenly spaced points on an ellipse: the closed interpolant meets
  // them and its ends meet with equal first and second derivatives.
  Line ellipse(12, 3);
  for (int i = 0; i < 12; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.35 * std::sin(i)) / 12;
    ellipse.Row(i)[0] = 3 * std::cos(a);
    ellipse.Row(i)[1] = std::sin(a);
    ellipse.Row(i)[2] = 0;
  }
  QelNurbsCurve c(ellipse, 4, 4);
  ASSERT_GT(c.dim, 0);
  Line closed(ellipse);
  closed.Close(1e-4);
  EXPECT_LT(Residual(c, closed), 1e-9);
  Point a(3, 0.0), b(3, 0.0);
  Vector a1(3, 0.0), a2(3, 0.0), b1(3, 0.0), b2(3, 0.0);
  c.Evaluate(0.0, a, &a1, &a2);
  c.Evaluate(1.0, b, &b1, &b2);
  EXPECT_TRUE(Near(Values(a), Values(b), 1e-12));
  EXPECT_TRUE(Near(Values(a1), Values(b1), 1e-8));
  EXPECT_TRUE(Near(Values(a2), Values(b2), 1e-6));

  // A long closed polygon (a wavy circle of 400 points) is solved as well.
  Line ring(400, 3);
  for (int i = 0; i < 400; ++i) {
    const double t = 2 * std::numbers::pi * i / 400;
    ring.Row(i)[0] = (2 + 0.1 * std::sin(7 * t)) * std::cos(t);
    ring.Row(i)[1] = (2 + 0.1 * std::sin(7 * t)) * std::sin(t);
    ring.Row(i)[2] = 0.05 * std::cos(3 * t);
  }
  QelNurbsCurve big(ring, 4, 4);
  ASSERT_GT(big.dim, 0);
  Line bigClosed(ring);
  bigClosed.Close(1e-4);
  EXPECT_LT(Residual(big, bigClosed), 1e-9);
}

TEST(Interpolation, InvalidInputGivesAnInvalidCurve) {
  // Coincident data at distinct Greville parameters: a singular collocation
  // system, which must not come back as poles at the origin.
  KnotVector knots = vjtest::K({0, 0, 0, 0.3, 0.6, 0.8, 1, 1, 1});
  Line points = L({{1, 1, 1}, {2, 1, 1}, {3, 2, 1}, {4, 1, 0}, {5, 0, 0}, {6, 0, 0}});
  KnotVector bad = vjtest::K({0, 0, 0, 0.4, 0.4, 0.4, 0.4, 1, 1});
  QelNurbsCurve singular(points, 3, 0, &bad);
  EXPECT_LT(singular.dim, 0);
  QelNurbsCurve fine(points, 3, 0, &knots);
  EXPECT_GT(fine.dim, 0);
  KnotVector shortKnots = vjtest::K({0, 0, 0, 1, 1, 1});
  QelNurbsCurve wrongCount(points, 3, 0, &shortKnots);
  EXPECT_LT(wrongCount.dim, 0);
  for (int mode : {-1, 7}) {
    QelNurbsCurve c(points, 4, mode);
    EXPECT_LT(c.dim, 0) << mode;
  }
}

TEST(Interpolation, WeightedNormalEquationsFitALine) {
  QelNurbsCurve c(3, 2, 2);
  *c.knots = vjtest::K({0, 0, 1, 1});
  const Line points = L({{0, 0, 0}, {0.5, 0.1, 0}, {1, 0, 0}});
  Vector band;
  c.WeightedNormalEquations(band, vjtest::V({0, 0.5, 1}), points, vjtest::V({1, 0, 1}));
  ASSERT_EQ(c.SolveBanded(band), 0);
  EXPECT_TRUE(Near(Values(*c.poles), {0, 0, 0, 1, 0, 0}, 1e-12));
}
