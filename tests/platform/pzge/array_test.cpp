/*
 * Pins down how the array keeps its logical length, the entries in use, apart from its physical
 * length, the entries allocated, and how knot vectors and intervals hand back what they were
 * given. Each test builds its own objects and shares nothing with the other.
 */
#include <gtest/gtest.h>

#include "pzge/pzge.h"

namespace {

TEST(PzArray, LengthsGrowthRemovalAndCopies) {
  PzArray<int> a;
  EXPECT_EQ(a.grow_length(), 8);
  EXPECT_EQ(a.physical_length(), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.append(i), i);
  EXPECT_EQ(a.logical_length(), 20);
  EXPECT_EQ(a.physical_length(), 32);  // 8, 16, 32
  a.remove_at(0);
  // With index 0 gone, 19 entries remain at 0 to 18, so -1 and 19 are both out of range and must
  // remove nothing.
  a.remove_at(-1);
  a.remove_at(19);
  EXPECT_EQ(a.logical_length(), 19);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a.last(), 19);

  const PzArray<int> copy(a);
  EXPECT_EQ(copy.logical_length(), 19);
  EXPECT_EQ(copy.physical_length(), 32);
  EXPECT_EQ(copy[18], 19);

  a.set_logical_length(0);
  EXPECT_EQ(a.physical_length(), 32);
  // An explicit length allocates exactly 40, where append would have doubled 32 to 64.
  a.set_logical_length(40);
  EXPECT_EQ(a[39], 0);
  EXPECT_EQ(a.physical_length(), 40);

  for (const int grow : {0, -3}) {  // a grow length below 1 still grows
    PzArray<int> b(0, grow);
    EXPECT_EQ(b.grow_length(), 1);
    b.append(5);
    b.append(6);
    EXPECT_EQ(b[1], 6);
  }

  PzArray<PzGePoint3d> points;
  points.append(PzGePoint3d(1, 2, 3));
  for (int i = 0; i < 9; ++i) points.append(points[0]);  // appending an own entry survives growth
  EXPECT_EQ(points[9].z, 3.0);
}

TEST(KnotsAndIntervals, HoldWhatTheyAreGiven) {
  const double k[] = {0, 0, 1, 2, 2};
  PzGeKnotVector kv(5, k);
  EXPECT_EQ(kv.tolerance(), 1e-9);
  EXPECT_EQ(kv.length(), 5);
  EXPECT_EQ(kv.start_param(), 0.0);
  EXPECT_EQ(kv.end_param(), 2.0);
  kv.set_physical_length(7).set_logical_length(7);
  EXPECT_EQ(kv[6], 0.0);

  // Bounds given in falling order are swapped.
  PzGeInterval i(5.0, 2.0);
  double lo = 0, hi = 0;
  i.getBounds(lo, hi);
  EXPECT_EQ(lo, 2.0);
  EXPECT_EQ(hi, 5.0);
  EXPECT_EQ(i.lowerBound(), 2.0);
  EXPECT_EQ(i.upperBound(), 5.0);
  EXPECT_EQ(i.tolerance(), 1e-12);
}

}  // namespace
