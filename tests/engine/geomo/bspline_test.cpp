/*
 * Checks the B-spline helpers for basis functions, knot insertion, segment cutting, degree raising
 * and point distance against hand-worked values, exact identities or the oracle's evaluation. Nets
 * are held as one array per coordinate and handed over through NetPointers; Points turns them back
 * into points for the oracle. The helpers that change a curve work in place, so the arrays need
 * room for added knots and control points before the call.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"
#include "oracle.h"

namespace {

using Knots = std::vector<double>;
using Net = std::vector<std::vector<double>>;  // per coordinate

class GeomoBsplineTest : public RuntimeFixture {};

std::vector<oracle::Point> Points(const Net& net, int count, bool rational = false) {
  std::vector<oracle::Point> pts;
  for (int i = 0; i < count; ++i)
    pts.push_back({net[0][i], net[1][i], net[2][i], rational ? net[3][i] : 1.0});
  return pts;
}

// Borrows the arrays of the net, so it must be built after they are resized: growing one later
// would leave its pointer dangling. Coordinates the net lacks stay null.
struct NetPointers {
  double* p[4] = {};
  explicit NetPointers(Net& net) {
    for (size_t c = 0; c < net.size(); ++c) p[c] = net[c].data();
  }
};

TEST_F(GeomoBsplineTest, BasisFunctions) {
  const Knots linear = {0, 0, 1, 1};
  double n[2], d[2];
  geomo_basis_functions(1, 0.25, 1, linear.data(), n, d);
  EXPECT_DOUBLE_EQ(n[0], 0.75);
  EXPECT_DOUBLE_EQ(n[1], 0.25);
  EXPECT_DOUBLE_EQ(d[0], -1.0);
  EXPECT_DOUBLE_EQ(d[1], 1.0);
  const Knots cubic = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
  // At the clamped start and at a simple knot the derivatives are exact.
  double b0[4], d0[4];
  geomo_basis_functions(3, 0.0, 3, cubic.data(), b0, d0);
  // The slope at a clamped start is the degree over the first knot interval: 3 / 0.3 = 10, with
  // opposite signs for the first two functions.
  EXPECT_NEAR(d0[0], -10.0, 1e-12);
  EXPECT_NEAR(d0[1], 10.0, 1e-12);
  for (double u : {0.3, 0.45, 0.6, 0.0}) {
    // The 5 is the last control point index: 10 knots less degree 3 less 1 gives 6 points.
    const int span = geomo_find_span(5, 3, u, cubic.data());
    double b[4], db[4];
    geomo_basis_functions(span, u, 3, cubic.data(), b, db);
    EXPECT_NEAR(std::accumulate(b, b + 4, 0.0), 1.0, 1e-14) << u;
    EXPECT_NEAR(std::accumulate(db, db + 4, 0.0), 0.0, 1e-12) << u;
  }
  // Derivatives against central differences of the values.
  const double u = 0.45, h = 1e-6;
  double b1[4], b2[4], db[4];
  geomo_basis_functions(4, u, 3, cubic.data(), b1, db);
  geomo_basis_functions(4, u + h, 3, cubic.data(), b2, nullptr);
  // b1 is reused for the lower sample; db still holds the derivatives from the first call, because
  // nullptr leaves them out here. Span 4 covers 0.3 to 0.6, so it fits both shifted parameters.
  geomo_basis_functions(4, u - h, 3, cubic.data(), b1, nullptr);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(db[k], (b2[k] - b1[k]) / (2 * h), 1e-6);
}

TEST_F(GeomoBsplineTest, KnotInsertion) {
  // The trailing zeros in the knots and the net are room for the one knot and one control point to
  // be added.
  Knots k = {0, 0, 0, 1, 1, 1, 0};
  Net net = {{0, 1, 2, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}};
  NetPointers p(net);
  geomo_insert_knot(3, 2, 0.5, 2, 3, k.data(), p.p);
  const Knots want = {0, 0, 0, 0.5, 1, 1, 1};
  for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(k[i], want[i]);
  // 0.5 halves the interval, so the two inner points are midpoints of the old legs: (0.5, 1) and
  // (1.5, 1).
  const double x[4] = {0, 0.5, 1.5, 2}, y[4] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(net[0][i], x[i]);
    EXPECT_DOUBLE_EQ(net[1][i], y[i]);
  }
}

// Cuts of a cubic: the full range, an interior range (against the oracle),
// and a degenerate one.
TEST_F(GeomoBsplineTest, SegmentExtraction) {
  const Knots k0 = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
  const Net n0 = {{0, 1, 2, 3, 4, 5}, {0, 2, -1, 2, 0, 1}, {0, 0, 1, 1, 0, 2}};
  {
    Knots k = k0;
    Net net = n0;
    NetPointers p(net);
    int nk = 10;
    geomo_extract_segment(3, 3, &nk, 0.0, 1.0, p.p, k.data(), 1e-9);
    EXPECT_EQ(nk, 10);
    EXPECT_EQ(k, k0);
    EXPECT_EQ(net, n0);
  }
  // Cuts of a copy with room for the insertions. Out: knots and net.
  auto cut = [&](double left, double right, Knots* k, Net* net) {
    *k = k0;
    k->resize(20);
    *net = n0;
    for (auto& c : *net) c.resize(20);
    NetPointers p(*net);
    int nk = 10;
    geomo_extract_segment(3, 3, &nk, left, right, p.p, k->data(), 1e-9);
    return nk;
  };
  {
    Knots k;
    Net net;
    const int nk = cut(0.2, 0.7, &k, &net);
    ASSERT_EQ(nk, 10);
    k.resize(nk);
    EXPECT_EQ(k, (Knots{0.2, 0.2, 0.2, 0.2, 0.3, 0.6, 0.7, 0.7, 0.7, 0.7}));
    const auto seg = Points(net, nk - 4);
    const auto orig = Points(n0, 6);
    for (int s = 0; s <= 50; ++s) {
      // The cut keeps the original parameters, so both curves are compared at the same u.
      const double u = 0.2 + 0.5 * s / 50;
      EXPECT_LT(oracle::distance(oracle::de_boor(k, seg, 3, u, false), oracle::de_boor(k0, orig, 3, u, false)),
                1e-12);
    }
  }
  {
    Knots k;
    Net net;
    const int nk = cut(0.45, 0.45, &k, &net);
    // A range of no length still yields a valid cubic: the knots span one unit from 0.45 and the
    // four control points fall together on the curve point.
    ASSERT_EQ(nk, 8);
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(k[i], 0.45);
      EXPECT_DOUBLE_EQ(k[4 + i], 1.45);
    }
    const auto at = oracle::de_boor(k0, Points(n0, 6), 3, 0.45, false);
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(net[c][i], at[c], 1e-12);
  }
}

TEST_F(GeomoBsplineTest, DegreeRaisingOnce) {
  // Quadratic Bezier to cubic: the classical formula.
  Knots k = {0, 0, 0, 1, 1, 1, 0, 0};
  Net net = {{0, 1, 4, 0}, {0, 3, 1, 0}, {1, 1, 1, 0}};
  NetPointers p(net);
  int nk = 6;
  geomo_elevate_degree_once(p.p, k.data(), &nk, 2, 3, 1e-9);
  ASSERT_EQ(nk, 8);
  const Knots want = {0, 0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(k[i], want[i]);
  // The inner points are P0/3 + 2 P1/3 and 2 P1/3 + P2/3: x gives 2/3 and 2, y gives 2 and 7/3.
  const double x[4] = {0, 2.0 / 3, 2, 4}, y[4] = {0, 2, 7.0 / 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(net[0][i], x[i], 1e-14);
    EXPECT_NEAR(net[1][i], y[i], 1e-14);
    EXPECT_NEAR(net[2][i], 1.0, 1e-14);
  }
  // A B-spline with interior knots (one double): same curve, multiplicities + 1.
  const Knots k2 = {0, 0, 0, 0.3, 0.6, 0.6, 1, 1, 1};
  const Net n2 = {{0, 1, 2, 3, 4, 5}, {0, 2, -1, 2, 0, 1}, {0, 0, 1, 1, 0, 2}};
  Knots kk = k2;
  kk.resize(20);
  Net nn = n2;
  for (auto& c : nn) c.resize(20);
  NetPointers q(nn);
  int nkk = 9;
  geomo_elevate_degree_once(q.p, kk.data(), &nkk, 2, 3, 1e-9);
  // One more copy of 0, 0.3, 0.6 and 1 turns 9 knots into 13, which leaves 13 - 4 = 9 control
  // points at degree 3.
  ASSERT_EQ(nkk, 13);  // four distinct values
  kk.resize(nkk);
  EXPECT_LT(oracle::max_deviation(k2, Points(n2, 6), 2, kk, Points(nn, nkk - 4), 3, false, 0, 1), 1e-12);
}

TEST_F(GeomoBsplineTest, PointDistanceDividesByWeights) {
  Net a = {{2}, {4}, {6}, {2}};
  Net b = {{1}, {2}, {3}, {1}};
  NetPointers pa(a), pb(b);
  // With four coordinates (2, 4, 6) is divided by its weight 2 and meets (1, 2, 3); with three the
  // weights are left out and the difference is (1, 2, 3).
  EXPECT_DOUBLE_EQ(geomo_point_distance_3d(pa.p, pb.p, 4, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(geomo_point_distance_3d(pa.p, pb.p, 3, 0, 0), std::sqrt(1 + 4 + 9.0));
}

}  // namespace
