/*
 * Checks the matrix storage and the two linear solvers behind interpolation. Both solvers work in
 * two steps: a decomposition overwrites the matrix with its factors, then a solve applies them to
 * a right-hand side. The band pair takes bandwidths and exchanges no rows, while the other pair
 * pivots and passes its row order through a permutation. A decomposition returns 1, or 0 with a
 * message when a check fails, and the solve must follow a successful one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"
#include "runtime/mem.h"

namespace {

class GeomoMatrixTest : public RuntimeFixture {
 protected:
  // Builds a square matrix from as many rows as columns; the caller releases it with
  // geomo_matrix_free and the same row count.
  RowMatrix Make(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    RowMatrix m = nullptr;
    geomo_matrix_alloc(&m, n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) m[i][j] = rows[i][j];
    return m;
  }
};

TEST_F(GeomoMatrixTest, AllocatedRowsAreZero) {
  RowMatrix m = nullptr;
  geomo_matrix_alloc(&m, 3, 200);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 200; ++j) ASSERT_EQ(m[i][j], 0.0);
  geomo_matrix_free(m, 3);
  // Freeing a null matrix is allowed and does nothing harmful.
  geomo_matrix_free(nullptr, 3);
}

// A tridiagonal system solved inside its band, and the same system solved
// densely and by the pivoting pair, agree with the known solution.
TEST_F(GeomoMatrixTest, BandAndPivotingSolversAgree) {
  const std::vector<std::vector<double>> a = {{4, 1, 0, 0}, {1, 4, 1, 0}, {0, 1, 4, 1}, {0, 0, 1, 4}};
  const std::vector<double> x_true = {1, -2, 3, 0.5};
  std::vector<double> b(4, 0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) b[i] += a[i][j] * x_true[j];
  // Bandwidth 1 just fits the tridiagonal matrix and 4 covers all of it; the answer must not
  // depend on the choice.
  for (int band : {1, 4}) {
    RowMatrix m = Make(a);
    ASSERT_EQ(geomo_band_lu_decompose(m, 4, band, band), 1);
    std::vector<double> x(4);
    ASSERT_EQ(geomo_band_lu_solve(m, b.data(), 4, band, band, x.data()), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], x_true[i], 1e-12) << band;
    geomo_matrix_free(m, 4);
  }
  RowMatrix m = Make(a);
  std::uint32_t perm[4] = {1, 2, 3, 4};
  ASSERT_EQ(geomo_lu_decompose(m, 4, perm), 1);
  std::vector<double> x(4);
  geomo_lu_solve(m, b.data(), 4, perm, x.data());
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], x_true[i], 1e-12);
  geomo_matrix_free(m, 4);
}

TEST_F(GeomoMatrixTest, OrderOneAndUpperTriangularBand) {
  RowMatrix one = Make({{4}});
  EXPECT_EQ(geomo_band_lu_decompose(one, 1, 0, 0), 1);
  const double b1 = 2.0;
  double x1 = 0.0;
  EXPECT_EQ(geomo_band_lu_solve(one, &b1, 1, 0, 0, &x1), 1);
  EXPECT_EQ(x1, 0.5);
  geomo_matrix_free(one, 1);
  // Lower bandwidth 0: pure back substitution, the lower triangle ignored.
  RowMatrix upper = Make({{2, 1}, {99, 4}});
  // The third argument is the upper bandwidth and the fourth the lower. The 99 is never eliminated
  // or read, so x[1] = 8 / 4 = 2 and x[0] = (4 - 2) / 2 = 1.
  EXPECT_EQ(geomo_band_lu_decompose(upper, 2, 1, 0), 1);
  EXPECT_EQ(upper[1][0], 99.0);
  const double b[2] = {4, 8};
  double x[2];
  EXPECT_EQ(geomo_band_lu_solve(upper, b, 2, 1, 0, x), 1);
  EXPECT_DOUBLE_EQ(x[1], 2.0);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  geomo_matrix_free(upper, 2);
}

TEST_F(GeomoMatrixTest, PivotRowsAndPermutation) {
  // Column 1's largest scaled candidate is row 3: entry 1 becomes 3.
  RowMatrix m = Make({{1, 2, 0}, {0, 3, 1}, {5, 1, 1}});
  std::uint32_t perm[3] = {1, 2, 3};
  ASSERT_EQ(geomo_lu_decompose(m, 3, perm), 1);
  // Candidates are divided by the largest entry of their row: 1/2, 0/3 and 5/5, so row 3 wins.
  EXPECT_EQ(perm[0], 3u);
  geomo_matrix_free(m, 3);
  // Already diagonal dominant: no swap, identity untouched.
  RowMatrix d = Make({{5, 1}, {1, 5}});
  std::uint32_t id[2] = {1, 2};
  ASSERT_EQ(geomo_lu_decompose(d, 2, id), 1);
  EXPECT_EQ(id[0], 1u);
  EXPECT_EQ(id[1], 2u);
  geomo_matrix_free(d, 2);
  // Equal scaled candidates: the later row wins.
  RowMatrix tie = Make({{1, 1}, {1, -1}});
  std::uint32_t t[2] = {1, 2};
  ASSERT_EQ(geomo_lu_decompose(tie, 2, t), 1);
  // Both rows scale to 1/1, and the swap puts row 2 first. The solve must reorder b in the same
  // way to reach x + y = 0 and x - y = 2.
  EXPECT_EQ(t[0], 2u);
  const double b[2] = {0, 2};  // leading zero: the forward sums start late
  double x[2];
  geomo_lu_solve(tie, b, 2, t, x);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  EXPECT_DOUBLE_EQ(x[1], -1.0);
  geomo_matrix_free(tie, 2);
}

// Singular systems report the failed check and leave the process alive.
TEST_F(GeomoMatrixTest, SingularSystemsReportTheirCheck) {
  ModuleScope scope(MOD_GEOMO);
  MessageCapture capture;
  // The largest entry of the second row is 1e-12, which is below the epsilon, so the row counts as
  // zero.
  RowMatrix zero_row = Make({{1, 2}, {1e-12, 0}});
  std::uint32_t perm[2] = {1, 2};
  EXPECT_EQ(geomo_lu_decompose(zero_row, 2, perm), 0);
  EXPECT_TRUE(capture.has(2, msg_number(2, MOD_GEOMO, kGeomoErrCheck)));
  EXPECT_TRUE(capture.contains("fabs( big ) >= ztGEO_SCALAR_EPSILON"));
  geomo_matrix_free(zero_row, 2);
  capture.clear();
  // The second row is twice the first, so elimination leaves a zero pivot although no row is zero.
  RowMatrix rank1 = Make({{1, 2}, {2, 4}});
  std::uint32_t p2[2] = {1, 2};
  EXPECT_EQ(geomo_lu_decompose(rank1, 2, p2), 0);
  EXPECT_TRUE(capture.contains("ztGEO_SCALAR_EPSILON"));
  geomo_matrix_free(rank1, 2);
  capture.clear();
  // This matrix can be inverted, but the band solver does not swap rows, so the zero in the first
  // diagonal place stops it.
  RowMatrix band = Make({{0, 1}, {1, 0}});
  EXPECT_EQ(geomo_band_lu_decompose(band, 2, 1, 1), 0);
  EXPECT_TRUE(capture.contains("fabs(matrix[k][k]) > 0.0"));
  geomo_matrix_free(band, 2);
}

}  // namespace
