/*
 * Checks curve interpolation from parameters to control points. Each test derives knots from the
 * parameters, fills a collocation matrix, solves it once per coordinate, and evaluates the curve
 * or compares its control points with known values. Open and end-tangent systems use the band
 * solver, while the closed one uses the pivoting solver.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"
#include "oracle.h"

namespace {

using Vec = std::vector<double>;

class GeomoInterpTest : public RuntimeFixture {};

// Solves the system for one coordinate with the given solver choice.
Vec SolveBand(RowMatrix m, int n, int p, int q, const Vec& b) {
  Vec x(n);
  // The factors replace the entries of m, so each coordinate needs a newly filled matrix. Here p
  // is the upper bandwidth and q the lower one.
  EXPECT_EQ(geomo_band_lu_decompose(m, n, p, q), 1);
  EXPECT_EQ(geomo_band_lu_solve(m, b.data(), n, n, n, x.data()), 1);
  return x;
}

const Vec kX = {0.0, 1.0, 3.0, 3.5, 5.0, 6.5};
const Vec kY = {0.0, 2.0, -1.0, 0.5, 2.0, 0.0};

std::vector<oracle::Point> Curve(const Vec& x, const Vec& y) {
  std::vector<oracle::Point> pts;
  for (size_t i = 0; i < x.size(); ++i) pts.push_back({x[i], y[i], 0.0, 1.0});
  return pts;
}

// Open global interpolation reproduces its points at their parameters, at
// every degree below the point count.
TEST_F(GeomoInterpTest, OpenInterpolationReproducesPoints) {
  const Vec t = {0, 0.15, 0.4, 0.55, 0.8, 1};
  const int n = 6;
  for (int degree = 1; degree <= 5; ++degree) {
    // A curve with n control points has n + degree + 1 knots; degree 5 is the highest that six
    // points allow.
    Vec knot(n + degree + 1);
    geomo_knots_by_averaging(n, t.data(), degree, knot.data());
    RowMatrix m = nullptr;
    geomo_matrix_alloc(&m, n, n);
    geomo_open_collocation(m, t.data(), n, knot.data(), degree);
    RowMatrix m2 = nullptr;
    geomo_matrix_alloc(&m2, n, n);
    geomo_open_collocation(m2, t.data(), n, knot.data(), degree);
    const Vec px = SolveBand(m, n, degree - 1, n, kX);
    const Vec py = SolveBand(m2, n, degree - 1, n, kY);
    const auto pts = Curve(px, py);
    for (int k = 0; k < n; ++k) {
      const auto at = oracle::de_boor(knot, pts, degree, t[k], false);
      EXPECT_NEAR(at[0], kX[k], 1e-12 * 7) << degree;
      EXPECT_NEAR(at[1], kY[k], 1e-12 * 7) << degree;
    }
    // At degree 1 the curve is the polyline itself, so the control points equal the data.
    if (degree == 1) {
      for (int k = 0; k < n; ++k) EXPECT_NEAR(px[k], kX[k], 1e-14);
    }
    geomo_matrix_free(m, n);
    geomo_matrix_free(m2, n);
  }
}

// Closed cubic through four sections: seven control points, the last three
// the first three, and the curve passes through every point.
TEST_F(GeomoInterpTest, PeriodicCubicThroughFourPoints) {
  const Vec x = {1, 0, -1, 0}, y = {0, 1, 0, -1};
  const Vec t = {0, 0.25, 0.5, 0.75, 1};
  const int n = 4;
  // Seven control points at degree 3 need 7 + 3 + 1 = 11 knots, which is n + 1 + 6 for n = 4.
  Vec knot(n + 1 + 6);
  geomo_knots_periodic_cubic(t.data(), 5, knot.data());
  Vec ctl[2];
  for (int c = 0; c < 2; ++c) {
    RowMatrix m = nullptr;
    geomo_matrix_alloc(&m, n, n);
    ASSERT_EQ(geomo_periodic_collocation(m, t.data(), n, knot.data(), 3), 1);
    // The permutation counts from 1 and has to start as the identity, because the decomposition
    // records its row swaps in it.
    std::uint32_t perm[4] = {1, 2, 3, 4};
    ASSERT_EQ(geomo_lu_decompose(m, n, perm), 1);
    ctl[c].resize(n);
    geomo_lu_solve(m, (c == 0 ? x : y).data(), n, perm, ctl[c].data());
    // Only n points are unknown; repeating the first three closes the curve smoothly.
    for (int k = 0; k < 3; ++k) ctl[c].push_back(ctl[c][k]);
    geomo_matrix_free(m, n);
  }
  ASSERT_EQ(ctl[0].size(), 7u);
  const auto pts = Curve(ctl[0], ctl[1]);
  // Includes k = n, where parameter 1 must come back to point 0.
  for (int k = 0; k <= n; ++k) {
    const auto at = oracle::de_boor(knot, pts, 3, t[k], false);
    EXPECT_NEAR(at[0], x[k % n], 1e-12);
    EXPECT_NEAR(at[1], y[k % n], 1e-12);
  }
}

// Two points with end tangents at degree 3: P0, P0 + T0/3, P1 - T1/3, P1.
TEST_F(GeomoInterpTest, EndDerivativeConditions) {
  const Vec t = {0, 1};
  Vec knot(8);
  geomo_knots_cubic_end_derivs(2, t.data(), knot.data());
  RowMatrix m = nullptr;
  geomo_matrix_alloc(&m, 4, 4);
  geomo_end_deriv_collocation(m, t.data(), 2, knot.data(), 3);
  const double p0 = 1.0, p1 = 4.0, t0 = 3.0, t1 = -6.0;
  // The order is point, start tangent, end tangent, point. With knots of four zeros and four ones
  // the tangent rows are control point differences: x1 - x0 = 3 / 3 = 1 gives x1 = 2, and x3 - x2
  // = -6 / 3 = -2 gives x2 = 6.
  const Vec b = {p0, knot[4] / 3 * t0, (1 - knot[3]) / 3 * t1, p1};
  const Vec x = SolveBand(m, 4, 2, 4, b);
  EXPECT_NEAR(x[0], p0, 1e-14);
  EXPECT_NEAR(x[1], p0 + t0 / 3, 1e-14);
  EXPECT_NEAR(x[2], p1 - t1 / 3, 1e-14);
  EXPECT_NEAR(x[3], p1, 1e-14);
  geomo_matrix_free(m, 4);
}

}  // namespace
