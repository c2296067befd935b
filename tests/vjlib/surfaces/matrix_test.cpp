// Minors, determinants and cofactor inverses of small dense matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "core/grid.h"
#include "core/vector.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;

namespace {

// Builds small matrices from literal rows and checks minors, determinants and inverses against
// values worked out by hand or against the identity. M takes its width from the first row, so it
// needs at least one row and no later row may be longer. Values flattens a matrix row by row for
// Near.
Matrix M(std::initializer_list<std::initializer_list<double>> rows) {
  Matrix m(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()), 0.0);
  int i = 0;
  for (const auto& r : rows) {
    int j = 0;
    for (double x : r) m(i, j++) = x;
    ++i;
  }
  return m;
}

std::vector<double> Values(const Matrix& m) { return {m.values, m.values + m.rows * m.cols}; }

TEST(Matrix, MinorsAndDeterminants) {
  const Matrix a = M({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
  const Matrix minor = a.Minor(0, 0);
  EXPECT_EQ(minor.rows, 2);
  EXPECT_TRUE(Near(Values(minor), {5, 6, 8, 10}));
  // Removes row 1 and column 2, which leaves 1, 2 and 7, 8.
  EXPECT_TRUE(Near(Values(a.Minor(1, 2)), {1, 2, 7, 8}));
  // The second matrix has equal rows 0 and 2, hence 0. For a, expansion along the first row gives
  // 1 * 2 - 2 * (-2) + 3 * (-3) = -3.
  struct Case {
    Matrix m;
    double det;
  } cases[] = {{Matrix::Identity(4), 1.0},
               {M({{1, 2, 3, 4}, {0, 1, 0, 2}, {1, 2, 3, 4}, {5, 0, 1, 1}}), 0.0},
               {a, -3.0},
               {M({{2, 1}, {7, 4}}), 1.0}};
  for (const Case& c : cases) EXPECT_NEAR(c.m.Determinant(), c.det, 1e-12);
}

// Product with the original within 1e-12 of the identity.
void ExpectInverts(const Matrix& m) {
  // Starts at -1, neither of the two answers, so a flag that was never written is noticed.
  int singular = -1;
  const Matrix inv = m.Inverse(&singular);
  EXPECT_EQ(singular, 0);
  EXPECT_TRUE(Near(Values(m * inv), Values(Matrix::Identity(m.rows)), 1e-12));
}

TEST(Matrix, InverseIsScaleFree) {
  Matrix scale = Matrix::Identity(4);
  // The determinant is only 0.005 cubed, 1.25e-7, yet the matrix inverts well. A fixed threshold
  // on the determinant would wrongly call it singular.
  for (int i = 0; i < 3; ++i) scale(i, i) = 0.005;
  ExpectInverts(scale);
  Matrix frame = Matrix::Identity(4);
  frame(0, 0) = 1e-7;
  frame(3, 0) = 2.0;
  frame(3, 2) = -1.0;
  EXPECT_NEAR(frame.Determinant(), 1e-7, 1e-20);
  ExpectInverts(frame);
  ExpectInverts(M({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}));
}

TEST(Matrix, RotationInverseIsItsTransposeAndSingularGivesZero) {
  const Matrix r = BuildTransformMatrix(Vector(1, 2, 3), Point(3, 0.0), Vector(0.6, 0, 0.8), 0.7, Point(3, 0.0), 1,
                                        1, 1);
  Matrix rotation = Matrix::Identity(3);
  // Copies only the upper left 3 x 3 part, which is a pure rotation. With the translation
  // included, the transpose would not be the inverse.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation(i, j) = r(i, j);
  EXPECT_TRUE(Near(Values(rotation.Inverse()), Values(rotation.Transposed()), 1e-12));

  int singular = 0;
  // Two equal rows make the matrix singular: the flag becomes 1 and the result is a 3 x 3 matrix
  // of zeros.
  const Matrix zero = M({{1, 2, 3}, {1, 2, 3}, {0, 1, 4}}).Inverse(&singular);
  EXPECT_EQ(singular, 1);
  EXPECT_TRUE(Near(Values(zero), std::vector<double>(9, 0.0)));
}

}  // namespace
