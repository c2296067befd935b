// Partial evaluation of a span patch in power form.
#include <gtest/gtest.h>

#include "core/grid.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::V;
using vjtest::Values;

namespace {

// The bilinear patch in power form: c(0,0) = (0,0,1), c(0,1) = (1,0,0),
// c(1,0) = (0,1,0), c(1,1) = 0.
PointMatrix Bilinear() {
  PointMatrix g(2, 2, 3);
  // Points are stored row by row, with the highest power first in both indices. Called s and t,
  // the parameters of the first and second index give the patch (s, t, s * t).
  const double values[12] = {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  std::copy(values, values + 12, g.data);
  return g;
}

TEST(SpanPatch, PartialEvaluation) {
  const PointMatrix g = Bilinear();
  // Fixes t = 0.5 and leaves one point per row: 0.5 * c(0,0) + c(0,1) = (1, 0, 0.5) and 0.5 *
  // c(1,0) + c(1,1) = (0, 0.5, 0).
  const Line values = g.PartialEvaluate(0.5, 0, 0);
  EXPECT_TRUE(Near(Values(values), {1, 0, 0.5, 0, 0.5, 0}));
  EXPECT_TRUE(Near(Values(values.EvaluatePolynomialDerivative(0.5, 0)), {0.5, 0.5, 0.25}));
  // Order 1 differentiates in t, which leaves c(0,0) and c(1,0).
  const Line dv = g.PartialEvaluate(0.5, 1, 0);
  EXPECT_TRUE(Near(Values(dv), {0, 0, 1, 0, 1, 0}));
  EXPECT_TRUE(Near(Values(dv.EvaluatePolynomialDerivative(0.5, 0)), {0, 1, 0.5}));

  const LineArray both = g.PartialEvaluateWithDerivative(0.5, 0);
  EXPECT_TRUE(Near(Values(*both.At(0)), Values(values)));
  EXPECT_TRUE(Near(Values(*both.At(1)), Values(dv)));

  // A single column is constant in t, so its derivative is zero and its values pass through
  // unchanged.
  PointMatrix column(3, 1, 3);
  for (int i = 0; i < 9; ++i) column.data[i] = i + 1;
  EXPECT_TRUE(Near(Values(column.PartialEvaluate(0.3, 1, 0)), std::vector<double>(9, 0.0)));
  const LineArray flat = column.PartialEvaluateWithDerivative(0.3, 0);
  EXPECT_TRUE(Near(Values(*flat.At(0)), {1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(Near(Values(*flat.At(1)), std::vector<double>(9, 0.0)));

  EXPECT_EQ(g.PartialEvaluateFirstAndWeight(0.5, 0, 1).dim, 1);
  PointMatrix h(1, 2, 4);
  const double hv[8] = {1, 9, 9, 2, 3, 9, 9, 1};
  std::copy(hv, hv + 8, h.data);
  // Only the first coordinate and the weight are evaluated: 2 * 1 + 3 = 5 and 2 * 2 + 1 = 5.
  EXPECT_TRUE(Near(Values(h.PartialEvaluateFirstAndWeight(2, 0, 0)), {5, 5}));
  EXPECT_TRUE(Near(Values(3 * V({1, -2, 0.5})), {3, -6, 1.5}));
}

}  // namespace
