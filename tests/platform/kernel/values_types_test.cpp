/*
 * Checks the arithmetic of the kernel's value types: vectors, unit vectors, intervals, boxes and
 * transforms. Points and vectors act as rows multiplied from the left, so p * a * b applies a
 * first. The expected numbers are small enough to work out by hand, and the edge cases are unset
 * and empty ranges, extreme lengths and flags that disagree with their matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "kernel/memory.h"
#include "kernel/values.h"

namespace {

// These types may be copied byte by byte. A user-written copy constructor or destructor on one of
// them stops the build here.
static_assert(std::is_trivially_copyable_v<position> && std::is_trivially_copyable_v<vector> &&
              std::is_trivially_copyable_v<unit_vector> && std::is_trivially_copyable_v<interval> &&
              std::is_trivially_copyable_v<par_box> && std::is_trivially_copyable_v<box> &&
              std::is_trivially_copyable_v<transf>);

void expect_near(position const& a, position const& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x(), b.x(), tol);
  EXPECT_NEAR(a.y(), b.y(), tol);
  EXPECT_NEAR(a.z(), b.z(), tol);
}

TEST(ValuesTest, VectorArithmeticAndUnitVectors) {
  const vector a(1, 2, 3), b(-2, 0, 1);
  // % is the dot product: -2 + 0 + 3 = 1.
  EXPECT_DOUBLE_EQ(a % b, 1.0);
  const vector c = a * b;  // cross product
  // The cross product is (2, -7, 4), and 2 - 14 + 12 = 0.
  EXPECT_DOUBLE_EQ(c % a, 0.0);
  EXPECT_DOUBLE_EQ(c % b, 0.0);
  EXPECT_DOUBLE_EQ((vector(1, 0, 0) * vector(0, 1, 0)).z(), 1.0);
  EXPECT_DOUBLE_EQ(a.len_sq(), 14.0);
  const position p = position(1, 1, 1) + a - b;
  expect_near(p, {4, 3, 3});
  expect_near(position(0, 0, 0) + (p - position(1, 1, 1)), {3, 2, 2});

  // The constructor divides by the length 5, which gives (0.6, 0, 0.8).
  const unit_vector u(3, 0, 4);
  EXPECT_DOUBLE_EQ(u.len(), 1.0);
  EXPECT_DOUBLE_EQ(u.x(), 0.6);
  const unit_vector zero(0, 0, 0);  // a free direction, never NaN
  EXPECT_EQ(zero.x(), 0.0);
  EXPECT_EQ(zero.len(), 0.0);
}

// A direction whose length squared overflows or underflows keeps its
// direction; only a zero or non-finite one is free.
TEST(ValuesTest, UnitVectorsOfExtremeLengthKeepTheirDirection) {
  // With a scale of 1e200 the squares overflow to infinity, and with 1e-200 they underflow to 0,
  // so a plain square root of the sum would lose the direction. 4e-320 is subnormal, but 3 and 4
  // times it are still exact, so the ratio 3 : 4 survives.
  struct Case {
    double scale;
    double expectedLen;
  } cases[] = {{1e200, 1.0}, {1e-200, 1.0}, {4e-320, 1.0}, {HUGE_VAL, 0.0}, {std::nan(""), 0.0}, {0.0, 0.0}};
  for (Case const& k : cases) {
    const unit_vector u(3 * k.scale, 0, -4 * k.scale);
    EXPECT_NEAR(u.len(), k.expectedLen, 1e-15) << k.scale;
    if (k.expectedLen > 0.0) {
      EXPECT_NEAR(u.x(), 0.6, 1e-15) << k.scale;
      EXPECT_NEAR(u.z(), -0.8, 1e-15) << k.scale;
    }
  }
}

TEST(ValuesTest, IsZeroReadsTheCurrentTolerance) {
  // The tolerance is global, so it is restored at the end. The checks are EXPECT and not ASSERT,
  // so a failed one still reaches that line.
  const double saved = resabs;
  EXPECT_TRUE(is_zero(vector(1e-7, 0, 0)));
  resabs = 1e-8;
  EXPECT_FALSE(is_zero(vector(1e-7, 0, 0)));
  resabs = 0.0;  // a zero tolerance falls back to the floor instead of failing every test
  // The floor lies between 1e-13, which counts as zero, and 1e-11, which does not.
  EXPECT_TRUE(is_zero(vector(1e-13, 0, 0)));
  EXPECT_FALSE(is_zero(vector(1e-11, 0, 0)));
  resabs = saved;
}

TEST(ValuesTest, IntervalsIntersectAndUnite) {
  interval unset;
  EXPECT_TRUE(unset.unset());
  interval a(0, 2);
  // An unset interval sets no bound, so the intersection leaves [0, 2] as it was. In a union it
  // adds nothing.
  a &= unset;
  EXPECT_EQ(a.start_pt(), 0);
  EXPECT_EQ(a.end_pt(), 2);
  a &= interval(1, 5);
  EXPECT_EQ(a.start_pt(), 1);
  EXPECT_EQ(a.length(), 1);
  // The union of [1, 2] and [-3, -2] is the single interval [-3, 2], with the gap between them
  // included.
  a |= interval(-3, -2);
  EXPECT_EQ(a.start_pt(), -3);
  EXPECT_EQ(a.end_pt(), 2);
  interval disjoint(0, 1);
  disjoint &= interval(2, 3);
  // An empty interval has length 0, not the -1 that its crossed ends 2 and 1 would give.
  EXPECT_TRUE(disjoint.empty());
  EXPECT_EQ(disjoint.length(), 0);
  EXPECT_FALSE(disjoint.contains(0.5));
  interval grown;
  grown |= interval(4, 6);
  EXPECT_FALSE(grown.unset());
  // The tolerance widens [4, 6] to 6.5, and the end itself still counts as inside.
  EXPECT_TRUE(grown.contains(6.5, 0.5));
  const par_box pb(interval(0, 1), interval(2, 3));
  EXPECT_EQ(pb.v_range().start_pt(), 2);
}

TEST(ValuesTest, BoxesGrow) {
  box b;
  EXPECT_TRUE(b.unset());
  b |= position(1, 2, 3);
  // The corners come unsorted and are ordered on each axis, to low (-1, 4, 2) and high (0, 5, 3),
  // before the boxes unite.
  b |= box(position(0, 5, 3), position(-1, 4, 2));
  expect_near(b.low(), {-1, 2, 2});
  expect_near(b.high(), {1, 5, 3});
  EXPECT_TRUE(b.contains({0, 3, 2.5}));
  EXPECT_FALSE(b.contains({0, 3, 3.5}));
}

// Rotation of 90° about z (row vectors: x maps to y), a mirror in x = 0 and a
// shear, all applied as given whatever the flags say.
const matrix kRotZ(vector(0, 1, 0), vector(-1, 0, 0), vector(0, 0, 1));
const matrix kMirrorX(vector(-1, 0, 0), vector(0, 1, 0), vector(0, 0, 1));
const matrix kShear(vector(1, 0, 0), vector(0.5, 1, 0), vector(0, 0, 1));

TEST(ValuesTest, TransformsApplyTheFullAffineMap) {
  const transf rot = restore_transf(kRotZ, vector(1, 2, 3), 1.0, TRUE, FALSE, FALSE);
  // The point turns to (0, 1, 0) and then shifts to (1, 3, 3). The vector below turns but takes no
  // shift.
  expect_near(position(1, 0, 0) * rot, {1, 3, 3});
  EXPECT_LT((vector(1, 0, 0) * rot - vector(0, 1, 0)).len(), 1e-15);

  const transf mirrorUnflagged = restore_transf(kMirrorX, vector(0, 0, 0), 1.0, TRUE, FALSE, FALSE);
  expect_near(position(2, 1, 0) * mirrorUnflagged, {-2, 1, 0});
  const transf shearUnflagged = restore_transf(kShear, vector(0, 0, 0), 2.0, TRUE, FALSE, FALSE);
  // The shear adds half of y to x, giving (2, 2, 3), and the scale of 2 makes it (4, 4, 6).
  expect_near(position(1, 2, 3) * shearUnflagged, {4, 4, 6});

  EXPECT_TRUE(transf().identity());
  EXPECT_FALSE(rot.identity());
  EXPECT_TRUE(restore_transf(matrix(), vector(), 1.0, FALSE, FALSE, FALSE).identity());
}

TEST(ValuesTest, CompositionAppliesLeftThenRight) {
  const transf a = restore_transf(kRotZ, vector(1, 0, 0), 2.0, TRUE, FALSE, FALSE);
  const transf b = restore_transf(kShear, vector(0, -1, 4), 0.5, FALSE, TRUE, TRUE);
  // Rotation and shear do not commute, so testing both products catches a swapped order.
  for (position p : {position(1, 2, 3), position(-4, 0.5, 7)}) {
    expect_near(p * (a * b), (p * a) * b);
    expect_near(p * (b * a), (p * b) * a);
  }
  // The flags combine as given and are not worked out from the matrix, since b is marked as a
  // reflection although its matrix only shears. The scales multiply to 2 * 0.5 = 1, and two
  // reflections cancel.
  const transf ab = a * b;
  EXPECT_TRUE(ab.reflect());
  EXPECT_TRUE(ab.shear());
  EXPECT_DOUBLE_EQ(ab.scaling(), 1.0);
  EXPECT_FALSE((b * b).reflect());
}

}  // namespace
