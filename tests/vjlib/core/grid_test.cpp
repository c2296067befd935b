// Grids, matrices, products and the transforms of point rows.
#include <gtest/gtest.h>

#include <numbers>

#include "algorithms/transform.h"
#include "core/grid.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

constexpr double pi = std::numbers::pi;

// Points are row vectors multiplied from the left, so the translation sits in the last row and not
// in the last column.
Matrix TranslationBy102030() {
  Matrix m = Matrix::Identity(4);
  m(3, 0) = 10, m(3, 1) = 20, m(3, 2) = 30;
  return m;
}

// A 2 x 3 grid of width 4 whose point (i, j) is (i, j, i + j, 1) times w.
PointMatrix Grid4(double w) {
  // Multiplying all coordinates by w leaves the Cartesian point unchanged, so grids built with
  // different w describe the same points.
  PointMatrix g(2, 3, 4);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      double* p = g.At(i, j);
      p[0] = i * w, p[1] = j * w, p[2] = (i + j) * w, p[3] = w;
    }
  return g;
}

TEST(Matrix, ConstructionProductsAndInverse) {
  const Matrix filled(2, 3, 7.5);
  EXPECT_EQ(filled.rows, 2);
  EXPECT_EQ(filled.cols, 3);
  EXPECT_TRUE(Near({filled.values, filled.values + 6}, std::vector<double>(6, 7.5)));
  EXPECT_EQ(filled.Transposed().rows, 3);
  const Matrix product = filled * Matrix(3, 4, 1.0);
  EXPECT_EQ(product.rows, 2);
  EXPECT_EQ(product.cols, 4);
  // Each entry sums three products of 7.5 and 1, which makes 22.5.
  EXPECT_EQ(product(1, 3), 22.5);

  Matrix scale = Matrix::Identity(4);
  for (int i = 0; i < 3; ++i) scale(i, i) = 0.01;
  EXPECT_EQ(scale.Invert(), 0);
  EXPECT_NEAR(scale(0, 0), 100.0, 1e-9);
  EXPECT_NEAR(scale(2, 2), 100.0, 1e-9);
  EXPECT_EQ(scale(3, 3), 1.0);

  Matrix singular(3, 3, 1.0);
  // Three equal rows have no inverse. The failure is reported as -1 and the matrix is overwritten
  // with zeros, so a caller that still needs the old values must keep a copy.
  EXPECT_EQ(singular.Invert(), -1);
  EXPECT_TRUE(Near({singular.values, singular.values + 9}, std::vector<double>(9, 0.0)));

  Matrix general = BuildTransformMatrix(V({1, 2, 3}), P({1, 0, 0}), V({0, 0, 1}), 0.3, P({0, 1, 0}), 2, 3, 4);
  // Invert works in place, so the original is kept for the product check below.
  Matrix inverse = general;
  ASSERT_EQ(inverse.Invert(), 0);
  const Matrix identity = general * inverse;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(identity(i, j), i == j ? 1.0 : 0.0, 1e-12);
}

TEST(Matrix, BuildTransformMatrixComposesInRowVectorOrder) {
  const Point origin(3, 0.0);
  const Vector z = V({0, 0, 1}), none(3, 0.0);
  const Matrix move = BuildTransformMatrix(V({1, 0, 0}), origin, z, 0.0, origin, 1, 1, 1);
  EXPECT_TRUE(Near(Values(origin.Transformed(move)), {1, 0, 0}));
  const Matrix turn = BuildTransformMatrix(none, P({1, 0, 0}), z, pi / 2, origin, 1, 1, 1);
  // The offset from the centre (1, 0, 0) is (1, 0, 0). A quarter turn makes it (0, 1, 0), and
  // adding the centre back gives (1, 1, 0).
  EXPECT_TRUE(Near(Values(P({2, 0, 0}).Transformed(turn)), {1, 1, 0}));
  const Matrix grow = BuildTransformMatrix(none, origin, z, 0.0, P({1, 1, 1}), 2, 2, 2);
  // Only the offset from the fixed point (1, 1, 1) is doubled: (1, 0, 0) becomes (2, 0, 0), which
  // lands on (3, 1, 1).
  EXPECT_TRUE(Near(Values(P({2, 1, 1}).Transformed(grow)), {3, 1, 1}));
  // A then B: translate first, then turn about the origin.
  const Matrix both = TranslationMatrix(V({1, 0, 0})) * BuildTransformMatrix(none, origin, z, pi / 2, origin, 1, 1, 1);
  // The origin moves to (1, 0, 0) and then turns to (0, 1, 0). In the other order the turn would
  // leave it in place and the result would be (1, 0, 0).
  EXPECT_TRUE(Near(Values(origin.Transformed(both)), {0, 1, 0}));
  EXPECT_EQ(both(3, 3), 1.0);
  EXPECT_NEAR(both(3, 1), 1.0, 1e-15);
}

TEST(Line, TransformsOfRows) {
  const Matrix m = TranslationBy102030();
  EXPECT_TRUE(Near(Values(L({{1, 2, 3}}).Transform(m)), {11, 22, 33}));
  EXPECT_TRUE(Near(Values(L({{1, 2}}).Transform(m)), {11, 22}));
  // The row stands for (1, 2, 3) with weight 2. It moves to (11, 22, 33) and is stored multiplied
  // by the weight again, which itself stays 2.
  EXPECT_TRUE(Near(Values(L({{2, 4, 6, 2}}).Transform(m)), {22, 44, 66, 2}));
  // The shift is scaled by the weight before it is added: 2 + 1 * 2 = 4.
  EXPECT_TRUE(Near(Values(L({{2, 4, 6, 2}}).Translate(V({1, 0, 0}))), {4, 4, 6, 2}));
  const Vector x = V({1, 0, 0});
  const Point origin(3, 0.0);
  // A direction limits the scaling to that axis, so y stays 2. The null direction in the next
  // check scales all coordinates alike.
  EXPECT_TRUE(Near(Values(L({{2, 2, 0}}).Scale(origin, 3, &x)), {6, 2, 0}, 1e-12));
  EXPECT_TRUE(Near(Values(L({{2, 2, 0}}).Scale(origin, 3, nullptr)), {6, 6, 0}, 1e-12));
  const Vector diagonal = V({std::sqrt(0.5), std::sqrt(0.5), 0});
  // (1, 1, 0) lies along the direction and doubles, while (1, -1, 0) is perpendicular to it and
  // stays.
  EXPECT_TRUE(Near(Values(L({{1, 1, 0}, {1, -1, 0}}).Scale(origin, 2, &diagonal)), {2, 2, 0, 1, -1, 0}, 1e-12));
  EXPECT_TRUE(Near(Values(L({{2, 0, 0}}).Rotate(P({1, 0, 0}), V({0, 0, 1}), pi / 2)), {1, 1, 0}, 1e-12));
}

TEST(PointMatrix, TransposeBoundsAndProducts) {
  PointMatrix g = Grid4(2.0);
  const double* moved = g.At(1, 2);
  // The values are copied out first, because Transpose rearranges the grid and the pointer would
  // no longer stand for point (1, 2).
  const std::vector<double> last(moved, moved + 4);
  g.Transpose();
  EXPECT_EQ(g.rows, 3);
  EXPECT_EQ(g.cols, 2);
  EXPECT_TRUE(Near({g.At(2, 1), g.At(2, 1) + 4}, last));
  Point lo(3, 0.0), hi(3, 0.0);
  // The bounds are Cartesian although the grid stores weighted values: the far corner (2, 4, 6, 2)
  // counts as (1, 2, 3).
  g.Bounds(lo, hi);
  EXPECT_TRUE(Near(Values(lo), {0, 0, 0}));
  EXPECT_TRUE(Near(Values(hi), {1, 2, 3}));

  const PointMatrix moved4 = Grid4(2.0).Transformed(TranslationBy102030());
  const PointMatrix cart = moved4.ToCartesian();
  EXPECT_TRUE(Near({cart.At(1, 2), cart.At(1, 2) + 3}, {11, 22, 33}));

  PointMatrix r = Grid4(1.0);
  r.RemoveColumn(0);
  EXPECT_EQ(r.cols, 2);
  EXPECT_TRUE(Near({r.At(1, 0), r.At(1, 0) + 4}, {1, 1, 2, 1}));
  EXPECT_TRUE(Near(Values(Grid4(1.0).GetColumn(2)), {0, 2, 2, 1, 1, 2, 3, 1}));

  const Line rows = L({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  Matrix m(2, 3, 0.0);
  m(0, 0) = 1, m(0, 1) = 1, m(1, 2) = 2;
  // The rows of m are (1, 1, 0) and (0, 0, 2), so the results are the sum of the first two unit
  // rows and twice the third.
  EXPECT_TRUE(Near(Values(MultiplyRows(m, rows, 0)), {1, 1, 0, 0, 0, 2}));
  // Here the columns of m are the factors. The first two columns each pick the first row, and the
  // third gives twice the second row.
  EXPECT_TRUE(Near(Values(TransposedMatrixTimesRows(L({{1, 0, 0}, {0, 1, 0}}), m)), {1, 0, 0, 1, 0, 0, 0, 2, 0}));
  // The last argument is the first row used, so the sum is 2 * (0, 1, 0) + 3 * (0, 0, 1).
  EXPECT_TRUE(Near(Values(WeightedRowSum(rows, V({2, 3}), 1)), {0, 2, 3}));
}

}  // namespace
