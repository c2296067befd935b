/*
 * Checks the point and vector tolerances and the comparisons that use them when no tolerance is
 * passed. Those comparisons read the global PzGeContext::gTol, so a test that changes it has to
 * put it back, either through a ScopedTolerance or with reset_all, or later tests would compare
 * under the wrong values.
 */
#include <gtest/gtest.h>

#include "pzge/pzge.h"
#include "pzge/pzge_test_hooks.h"

namespace {

TEST(Tolerance, DefaultsAndSettingOneValueAlone) {
  PzGeTol tol;
  EXPECT_EQ(tol.equalPoint(), 1e-10);
  EXPECT_EQ(tol.equalVector(), 1e-12);
  tol.setEqualPoint(0.01);
  EXPECT_EQ(tol.equalPoint(), 0.01);
  EXPECT_EQ(tol.equalVector(), 1e-12);
  EXPECT_EQ(PzGeContext::gTol.equalPoint(), 1e-10);
}

TEST(Tolerance, ComparisonsUnderTheGlobalTolerance) {
  pzge_test::ScopedTolerance scoped(PzGeTol(1e-3, 1e-6));
  const PzGePoint3d o(0, 0, 0);
  EXPECT_TRUE(o.isEqualTo(PzGePoint3d(0.0005, 0, 0)));
  EXPECT_FALSE(o.isEqualTo(PzGePoint3d(0.002, 0, 0)));
  EXPECT_TRUE(PzGePoint2d(1, 1).isEqualTo(PzGePoint2d(1.0005, 1)));

  const PzGeVector3d x(1, 0, 0);
  // Vectors are held to 1e-6 and not to the point tolerance of 1e-3, so 5e-7 passes and 2e-6 does
  // not.
  EXPECT_TRUE(x.isEqualTo(PzGeVector3d(1, 5e-7, 0)));
  EXPECT_FALSE(x.isEqualTo(PzGeVector3d(1, 2e-6, 0)));

  PzGeVector3d tiny(5e-7, 0, 0);
  EXPECT_TRUE(tiny.isZeroLength());
  // A vector within the tolerance counts as zero and is left as it is, not stretched to length 1.
  tiny.normalize();
  EXPECT_EQ(tiny.x, 5e-7);
  PzGeVector2d tiny2(5e-7, 0);
  EXPECT_EQ(tiny2.normalize().x, 5e-7);
  EXPECT_DOUBLE_EQ(PzGeVector2d(3, 4).normalize().y, 0.8);

  struct Case {
    PzGeVector3d a, b;
    bool perpendicular, parallel;
  };
  // In the second row the cosine is about 1e-3, far above 1e-6. A zero vector is neither
  // perpendicular nor parallel to anything.
  const Case cases[] = {
      {{0, 0, 5}, {3, 0, 0}, true, false},
      {{0, 0, 1}, {1, 0, 1e-3}, false, false},
      {{0, 0, 2}, {0, 0, -7}, false, true},
      {{0, 0, 0}, {1, 0, 0}, false, false},
      {{1, 0, 0}, {0, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.isPerpendicularTo(c.b), c.perpendicular) << c.a.x << " " << c.a.z;
    EXPECT_EQ(c.a.is_parallel_to(c.b), c.parallel) << c.a.x << " " << c.a.z;
  }
}

TEST(Tolerance, ScopedToleranceRestoresAndResetAllRestoresDefaults) {
  {
    pzge_test::ScopedTolerance scoped(PzGeTol(0.5, 0.5));
    EXPECT_EQ(PzGeContext::gTol.equalPoint(), 0.5);
  }
  EXPECT_EQ(PzGeContext::gTol.equalPoint(), 1e-10);
  PzGeContext::gTol.setEqualVector(0.25);
  pzge_test::reset_all();
  EXPECT_EQ(PzGeContext::gTol.equalVector(), 1e-12);
}

TEST(Vector, PerpVectorIsUnitAndPerpendicular) {
  const PzGeVector3d cases[] = {{0, 0, 3}, {1, 2, 3}, {-4, 0, 0}, {1e-3, 0, 5}};
  for (const PzGeVector3d& v : cases) {
    const PzGeVector3d p = v.perpVector();
    EXPECT_NEAR(p.length(), 1.0, 1e-15);
    EXPECT_NEAR(p.dotProduct(v), 0.0, 1e-14);
  }
  // Even the zero vector yields a unit vector.
  EXPECT_NEAR(PzGeVector3d().perpVector().length(), 1.0, 0.0);
}

}  // namespace
