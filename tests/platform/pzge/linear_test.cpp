/*
 * Checks where 2D lines and segments meet, which points of two 3D linear entities lie closest, and
 * how entities report their type and are counted while alive. The geometry tests compare results
 * with positions worked out by hand, under a small tolerance. The last test reads a process-wide
 * counter, so it compares against a value taken at its start rather than against zero.
 */
#include <gtest/gtest.h>

#include "pzge/pzge.h"
#include "pzge/pzge_test_hooks.h"

namespace {

TEST(LinearEnt2d, IntersectWith) {
  struct Case {
    PzGePoint2d a0, a1, b0, b1;
    bool segments, meet;
    PzGePoint2d at;
  };
  const Case cases[] = {
      {{0, 0}, {1, 1}, {0, 1}, {1, 0}, false, true, {0.5, 0.5}},
      {{0, 0}, {1, 1}, {0, 1}, {1, 2}, false, false, {0, 0}},   // parallel
      {{0, 0}, {1, 0}, {3, 1}, {3, 2}, false, true, {3, 0}},    // lines meet beyond the points
      {{0, 0}, {1, 0}, {3, 1}, {3, 2}, true, false, {0, 0}},    // segments do not
      {{0, 0}, {0, 0}, {0, 1}, {1, 0}, false, false, {0, 0}},   // zero direction
  };
  for (const Case& c : cases) {
    // The rows without a meeting expect 0, 0, so a miss must leave p at its starting value.
    PzGePoint2d p(0, 0);
    bool met;
    if (c.segments)
      met = PzGeLineSeg2d(c.a0, c.a1).intersectWith(PzGeLineSeg2d(c.b0, c.b1), p);
    else
      met = PzGeLine2d(c.a0, c.a1).intersectWith(PzGeLine2d(c.b0, c.b1), p);
    EXPECT_EQ(met, c.meet);
    EXPECT_NEAR(p.x, c.at.x, 1e-12);
    EXPECT_NEAR(p.y, c.at.y, 1e-12);
  }
}

TEST(LinearEnt3d, ClosestPointTo) {
  PzGePoint3d onOther;
  // Skew lines: the x axis and the line x = 2 along z at y = 1.
  const PzGeLine3d xAxis;
  EXPECT_TRUE(xAxis.direction().isEqualTo(PzGeVector3d(1, 0, 0)));
  const PzGeLine3d skew(PzGePoint3d(2, 1, 5), PzGeVector3d(0, 0, 1));
  // The shortest connection runs along y, at x = 2 and z = 0, so the lines stay 1 apart.
  PzGePoint3d p = xAxis.closestPointTo(skew, onOther);
  EXPECT_TRUE(p.isEqualTo(PzGePoint3d(2, 0, 0)));
  EXPECT_TRUE(onOther.isEqualTo(PzGePoint3d(2, 1, 0)));

  // Parallel: the projection of the other's point.
  const PzGeLine3d parallel(PzGePoint3d(7, 3, 0), PzGePoint3d(9, 3, 0));
  p = xAxis.closestPointTo(parallel, onOther);
  EXPECT_TRUE(onOther.isEqualTo(PzGePoint3d(7, 3, 0)));
  EXPECT_TRUE(p.isEqualTo(PzGePoint3d(7, 0, 0)));

  // A ray stays on its half: its start is the nearest point.
  const PzGeRay3d ray(PzGePoint3d(4, 0, 0), PzGeVector3d(1, 0, 1));
  // Unbounded, the ray's line would come nearest at parameter -2, the point (2, 0, -2). That lies
  // before the start, so the parameter is held at 0 and the other line's point is then taken
  // nearest to (4, 0, 0).
  p = ray.closestPointTo(skew, onOther);
  EXPECT_TRUE(p.isEqualTo(PzGePoint3d(4, 0, 0)));
  EXPECT_TRUE(onOther.isEqualTo(PzGePoint3d(2, 1, 0)));

  // Segments clamp both ends.
  const PzGeLineSeg3d s1(PzGePoint3d(0, 0, 0), PzGePoint3d(1, 0, 0));
  const PzGeLineSeg3d s2(PzGePoint3d(3, -1, 1), PzGePoint3d(3, 1, 1));
  p = s1.closestPointTo(s2, onOther);
  EXPECT_TRUE(p.isEqualTo(PzGePoint3d(1, 0, 0)));
  EXPECT_TRUE(onOther.isEqualTo(PzGePoint3d(3, 0, 1)));
}

TEST(Entity, TypesKindsCopiesAndTheLiveCounter) {
  const long before = pzge_test::live_entities();
  {
    const PzGeRay3d ray(PzGePoint3d(1, 2, 3), PzGeVector3d(0, 0, 1));
    EXPECT_EQ(ray.type(), PzGe::kRay3d);
    EXPECT_TRUE(ray.isKindOf(PzGe::kCurve3d));
    EXPECT_TRUE(ray.isKindOf(PzGe::kLinearEnt3d));
    EXPECT_FALSE(ray.isKindOf(PzGe::kLine3d));
    // Literal numbers make a renumbering of the type values fail here.
    EXPECT_EQ(PzGeLineSeg3d().type(), 23);
    EXPECT_EQ(PzGeLineSeg2d().type(), 22);
    PzGeEntity3d* copy = ray.copy();
    EXPECT_EQ(pzge_test::live_entities(), before + 2);
    EXPECT_TRUE(static_cast<PzGeRay3d*>(copy)->pointOnLine().isEqualTo(PzGePoint3d(1, 2, 3)));
    // The caller owns what copy() returns; without this delete the final count would be one too
    // high.
    delete copy;
  }
  EXPECT_EQ(pzge_test::live_entities(), before);
}

}  // namespace
