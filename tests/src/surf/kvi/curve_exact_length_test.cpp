// The curve class's lengths follow the kernel's exact ones.
#include <gtest/gtest.h>

#include "curve_fixtures.h"

namespace {

using kvtest::Spline;
using kvtest::TestCurve;

// The cubic over (0,0,0), (1,2,0), (2,-2,0), (3,0,0) is symmetric about its
// middle point: half its length lies at its middle parameter.
TEST(CurveExactLength, HalfTheLengthOfAPointSymmetricCurveIsItsMiddle) {
  TestCurve s(Spline(3, {{0, 0, 0}, {1, 2, 0}, {2, -2, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  double whole = 0.0, firstHalf = 0.0, t = -1.0;
  ASSERT_EQ(s.ArcLength(whole), KvI::kSuccess);
  EXPECT_NEAR(whole, 3.934066, 1e-6);
  EXPECT_EQ(s.PointAlong(0.5 * whole, t), KvI::kSuccess);
  EXPECT_NEAR(t, 0.5, 1e-12);
  s.ArcLength(0.0, 0.5, firstHalf);
  EXPECT_NEAR(firstHalf, 0.5 * whole, 1e-10 * whole);
}

}  // namespace
