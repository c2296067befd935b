// Boxes, transforms and rotations.
#include <gtest/gtest.h>

#include <numbers>

#include "algorithms/box.h"
#include "algorithms/transform.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

constexpr double pi = std::numbers::pi;

Matrix QuarterTurnAboutZ() { return RotationMatrix3(V({0, 0, 1}), pi / 2); }

TEST(Box, OverlapWithSlackUnionAndDiagonal) {
  const Box a(P({0, 0, 0}), P({1, 1, 1}));
  // The second box starts at x = 1 + gap. A gap of 5e-6 still counts as contact and 2e-5 does not,
  // so the built-in slack must lie between the two.
  for (auto [gap, overlaps] : std::vector<std::pair<double, int>>{{2e-5, 0}, {5e-6, 1}, {0.0, 1}, {-0.5, 1}}) {
    const Box b(P({1 + gap, 0, 0}), P({2, 1, 1}));
    EXPECT_EQ(a.Overlaps(b, 0), overlaps) << gap;
  }
  const Box above(P({0, 0, 5}), P({1, 1, 6}));
  EXPECT_EQ(a.Overlaps(above, 0), 0);
  // With 2 the gap in z, from 1 to 5, is ignored and the boxes overlap in x and y; with 0 it
  // separates them.
  EXPECT_EQ(a.Overlaps(above, 2), 1);
  Box grown(3);
  grown = a;
  grown.Unite(Box(P({-1, 0.5, 0.5}), P({0.5, 3, 0.5})));
  EXPECT_TRUE(Near(Values(*grown.GetCorner(0)), {-1, 0, 0}));
  EXPECT_TRUE(Near(Values(*grown.GetCorner(1)), {1, 3, 1}));
  // GetCorner hands out the box's own point, not a copy, so writing through it would change the
  // box.
  EXPECT_EQ(grown.GetCorner(1), grown.maximum);
  const Box diagonal(P({0, 0, 0}), P({3, 4, 0}));
  EXPECT_DOUBLE_EQ(diagonal.DiagonalLength(1), 5.0);
  // The argument divides the diagonal: 5 / 10000 = 0.0005.
  EXPECT_DOUBLE_EQ(diagonal.DiagonalLength(10000), 0.0005);
}

TEST(Transform, PointMatricesAndFrames) {
  const Point centre = P({1, 0, 0});
  const Matrix turn = RotationAboutPoint(&centre, QuarterTurnAboutZ());
  // The point one unit to the right of the centre moves to one unit above it, while the centre
  // itself stays put.
  EXPECT_TRUE(Near(Values(P({2, 0, 0}).Transformed(turn)), {1, 1, 0}, 1e-15));
  EXPECT_TRUE(Near(Values(P({1, 0, 0}).Transformed(turn)), {1, 0, 0}, 1e-15));
  EXPECT_TRUE(Near(Values(TransformPointToFrame(P({2, 0, 0}), QuarterTurnAboutZ(), &centre)), {1, 1, 0}, 1e-15));
  EXPECT_TRUE(Near(Values(P({2, 1, 1}).Transformed(ScalingAboutPoint(P({1, 1, 1}), 2, 2, 2))), {3, 1, 1}));
  // A four-coordinate point is stored multiplied by its weight: this is (2, 1, 1) with weight 2,
  // so a shift by 1 adds 2 to the stored x.
  EXPECT_TRUE(Near(Values(P({4, 2, 2, 2}).Transformed(TranslationMatrix(V({1, 0, 0})))), {6, 2, 2, 2}));
  Point weighted = P({0, 0, 0, 2});
  EXPECT_TRUE(Near(Values(weighted.SetCartesian(P({1, 2, 3}))), {2, 4, 6, 2}));

  EXPECT_TRUE(Near(Values(P({1, 0, 0}).Transformed(AlignAxisMatrix(2, V({1, 0, 0}), nullptr))), {0, 0, 1}, 1e-15));
  // For a direction exactly opposite to the axis the expected matrix is the identity, compared
  // without tolerance.
  const Matrix flip = AlignAxisMatrix(2, V({0, 0, -1}), nullptr);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(flip(i, j), i == j ? 1.0 : 0.0);
  for (int axis = 0; axis < 3; ++axis) {
    // The squares 0.2304 + 0.36 + 0.4096 add up to 1, so the aligned point must land exactly one
    // unit along the axis.
    const Vector dir = V({0.48, 0.6, 0.64});
    const Point onto = P({0.48, 0.6, 0.64}).Transformed(AlignAxisMatrix(axis, dir, nullptr));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(onto[k], k == axis ? 1.0 : 0.0, 1e-12) << axis;
  }
  Matrix frame = Matrix::Identity(3);
  frame.RotateAboutRow(2, pi / 2);
  EXPECT_TRUE(Near({frame.values, frame.values + 3}, {0, 1, 0}, 1e-15));
}

TEST(Transform, VectorsAndAngles) {
  EXPECT_TRUE(Near(Values(RotateVector(V({1, 0, 0}), V({0, 0, 1}), pi / 2)), {0, 1, 0}, 1e-15));
  Vector v = V({1, 0, 0});
  v.Rotate(V({0, 0, 1}), pi);
  EXPECT_TRUE(Near(Values(v), {-1, 0, 0}, 1e-15));
  // The length of the direction, 5, must not scale the result.
  EXPECT_TRUE(Near(Values(ProjectOntoDirection(V({2, 3, 4}), V({0, 0, 5}))), {0, 0, 4}));
  EXPECT_TRUE(Near(Values(V({1, 2}) * Matrix::Identity(2)), {1, 2}));
  // The angle runs counter-clockwise from 0 up to a full turn, so a quarter turn clockwise reads
  // as 3 * pi / 2.
  EXPECT_DOUBLE_EQ(V({1, 0}).AngleTo2d(V({0, -1})), 3 * pi / 2);
  EXPECT_EQ(V({1, 0}).AngleTo2d(V({1, 0})), 0.0);
  const Vector x = V({1, 0, 0}), y = V({0, 1, 0});
  EXPECT_DOUBLE_EQ(AngleAroundAxis(x, y, V({0, 0, 1})), pi / 2);
  EXPECT_DOUBLE_EQ(AngleAroundAxis(x, y, V({0, 0, -1})), 3 * pi / 2);
  // The first vector lies along the axis and has no part across it to measure from; the plain
  // angle between the vectors is expected.
  EXPECT_DOUBLE_EQ(AngleAroundAxis(V({0, 0, 1}), y, V({0, 0, 1})), pi / 2);
}

}  // namespace
