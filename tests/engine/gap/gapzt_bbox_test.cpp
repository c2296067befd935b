/*
 * Checks the box arithmetic on small boxes whose results can be worked out by hand: union, corner
 * order, transformation and the bounds of control points.
 */
#include <gtest/gtest.h>

#include "gap/gapzt.h"

namespace {

void ExpectBox(const Box6& box, const Box6& want) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(box.min[c], want.min[c]) << c;
    EXPECT_FLOAT_EQ(box.max[c], want.max[c]) << c;
  }
}

TEST(BoxOperations, UnionAndCornerOrder) {
  Box6 a{{0, 0, 0}, {1, 2, 3}}, b{{-1, 1, 1}, {0.5, 4, 2}};
  Box6 u;
  gapzt_box_union(&u, &a, &b);
  ExpectBox(u, {{-1, 0, 0}, {1, 4, 3}});
  float corners[8][3];
  gapzt_box_corners(corners, &a, nullptr, 0);
  // The order is fixed: four corners at the lowest z, then four at the highest, starting from (1,
  // 2, 3).
  const float want[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {1, 2, 3}, {0, 2, 3}, {0, 0, 3}, {1, 0, 3}};
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(corners[k][c], want[k][c]);
}

TEST(BoxOperations, TransformsAsPointsAndAsVectors) {
  // A quarter turn about z, then a translation by (10, 0, 0); scaled w = 2.
  const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  // The turn maps (x, y) to (10 - y, x), so y from 0 to 2 gives x from 8 to 10. As a vector the
  // box misses the translation and spans -2 to 0.
  Box6 box{{0, 0, 0}, {1, 2, 3}}, out;
  gapzt_transform_box(&out, &box, turn, 0);
  ExpectBox(out, {{8, 0, 0}, {10, 1, 3}});
  gapzt_transform_box(&out, &box, turn, 1);
  ExpectBox(out, {{-2, 0, 0}, {0, 1, 3}});
  const float halve[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
  gapzt_transform_box(&out, &box, halve, 0);
  ExpectBox(out, {{0, 0, 0}, {0.5, 1, 1.5}});
}

TEST(BoxOperations, ControlPointBoxesDivideRationalPoints) {
  // Divided by w, the x values become 1, 4 and -1; undivided, the lowest is -2. No points give a
  // box of zeros.
  const double x[3] = {2, 4, -2}, y[3] = {0, 2, 2}, z[3] = {1, 1, 1}, w[3] = {2, 1, 2};
  Box6 box;
  gapzt_points_box(3, x, y, z, w, 1, &box, nullptr);
  ExpectBox(box, {{-1, 0, 0.5}, {4, 2, 1}});
  gapzt_points_box(3, x, y, z, w, 0, &box, nullptr);
  ExpectBox(box, {{-2, 0, 1}, {4, 2, 1}});
  gapzt_points_box(0, x, y, z, w, 0, &box, nullptr);
  ExpectBox(box, {{0, 0, 0}, {0, 0, 0}});
}

}  // namespace
