/*
 * Checks the 3D transforms by applying them to points whose images are easy to work out by hand.
 * Matrices multiply column points from the left, so in a product the right factor acts first, and
 * the tests for rotation and frame alignment rely on the same convention.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pzge/pzge.h"

namespace {

void expect_point(const PzGePoint3d& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
  EXPECT_NEAR(p.z, z, 1e-12);
}

TEST(Matrix3d, ProductsApplyTheRightFactorFirst) {
  const PzGeMatrix3d t = PzGeMatrix3d::translation(PzGeVector3d(1, 0, 0));
  const PzGeMatrix3d s = PzGeMatrix3d::scaling(2.0, PzGePoint3d::kOrigin);
  // t * s doubles (1, 1, 1) to (2, 2, 2) and then shifts x to 3; s * t shifts x to 2 first and
  // then doubles it to 4.
  expect_point((t * s) * PzGePoint3d(1, 1, 1), 3, 2, 2);
  expect_point((s * t) * PzGePoint3d(1, 1, 1), 4, 2, 2);
  // The offset from the centre, (1, 0, -1), triples to (3, 0, -3) and is added back to (1, 1, 1).
  expect_point(PzGeMatrix3d::scaling(3.0, PzGePoint3d(1, 1, 1)) * PzGePoint3d(2, 1, 0), 4, 1, -2);

  PzGePoint3d p(1, 1, 1);
  p.transformBy(t);
  expect_point(p, 2, 1, 1);
  PzGeVector3d v(1, 1, 1);
  v.transformBy(t * s);  // vectors ignore the translation
  EXPECT_NEAR(v.x, 2.0, 0.0);
  EXPECT_EQ(t.translation().x, 1.0);
  PzGeMatrix3d m = s;
  // Only the translation is replaced: the scale of 2 stays, so z becomes 1 * 2 + 7 = 9.
  m.setTranslation(PzGeVector3d(0, 0, 7));
  expect_point(m * PzGePoint3d(1, 1, 1), 2, 2, 9);
}

TEST(Matrix3d, RotationAboutAnAxisThroughAPoint) {
  expect_point(PzGeMatrix3d::rotation_about(M_PI / 2, PzGeVector3d(0, 1, 0), PzGePoint3d::kOrigin) *
                   PzGePoint3d(0, 0, 1),
               1, 0, 0);
  // The axis has length 2 and must not scale the result.
  expect_point(PzGeMatrix3d::rotation_about(M_PI / 2, PzGeVector3d(0, 0, 2), PzGePoint3d(1, 1, 0)) *
                   PzGePoint3d(2, 1, 5),
               1, 2, 5);
  // A zero axis has no direction, so the rotation is the identity.
  expect_point(PzGeMatrix3d::rotation_about(1.0, PzGeVector3d(), PzGePoint3d(1, 1, 1)) * PzGePoint3d(2, 3, 4), 2,
               3, 4);
}

TEST(Matrix3d, AlignCoordSysMapsOneFrameOntoAnother) {
  const PzGeMatrix3d m = PzGeMatrix3d::alignCoordSys(
      PzGePoint3d::kOrigin, PzGeVector3d(1, 0, 0), PzGeVector3d(0, 0, 1), PzGeVector3d(0, -1, 0),
      PzGePoint3d(5, 0, 0), PzGeVector3d(0, 1, 0), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0));
  expect_point(m * PzGePoint3d(2, 0, 0), 5, 2, 0);
  expect_point(m * PzGePoint3d(0, -1, 0), 6, 0, 0);
  expect_point((m * PzGeMatrix3d::scaling(2.0)) * PzGePoint3d(1, 0, 0), 5, 2, 0);

  // Dependent from-axes: the identity.
  const PzGeMatrix3d flat = PzGeMatrix3d::alignCoordSys(
      PzGePoint3d(1, 2, 3), PzGeVector3d(1, 0, 0), PzGeVector3d(2, 0, 0), PzGeVector3d(0, 0, 1),
      PzGePoint3d(5, 0, 0), PzGeVector3d(0, 1, 0), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0));
  expect_point(flat * PzGePoint3d(7, 8, 9), 7, 8, 9);
}

}  // namespace
