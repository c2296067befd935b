/*
 * Checks matrices, points and boxes against results worked out by hand. Points are row vectors on
 * the left of a matrix whose row 3 holds the translation, so in a product the left factor acts
 * first. The helpers change only some entries of a default Matrix3 and rely on it being the
 * identity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "host/geom.h"

namespace {

Matrix3 translation(float x, float y, float z) {
  Matrix3 m;
  m.SetRow(3, Point3(x, y, z));
  return m;
}

Matrix3 scale(float s) {
  Matrix3 m;
  for (int i = 0; i < 3; ++i) m.m[i][i] = s;
  return m;
}

// Row 0 is the image of the x axis, so a positive angle turns x towards y: at 90 degrees (1, 0, 0)
// becomes (0, 1, 0).
Matrix3 rotation_z(double angle) {
  Matrix3 m;
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  m.SetRow(0, Point3(c, s, 0.0f));
  m.SetRow(1, Point3(-s, c, 0.0f));
  return m;
}

// A tolerance of 0 asks for exact equality.
void expect_point(const Point3& p, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

TEST(Matrix3, ProductsApplyTheLeftFactorFirst) {
  const Matrix3 t = translation(1, 2, 3), s = scale(2), r = rotation_z(M_PI / 2);
  const Point3 ones(1.0f, 1.0f, 1.0f);
  expect_point(ones * t, 2, 3, 4);
  // Scaling first gives 1 * 2 + (1, 2, 3) = (3, 4, 5); moving first gives (2, 3, 4) * 2 = (4, 6,
  // 8).
  expect_point(ones * (s * t), 3, 4, 5);
  expect_point(ones * (t * s), 4, 6, 8);
  const Matrix3 rt = r * t;
  const Point3 p = Point3(1.0f, 0.0f, 0.0f) * rt;
  expect_point(p, 1, 3, 3);
  expect_point(p * Inverse(rt), 1, 0, 0);
  // Column 1 collects the y entries of the four rows, so its w is the y translation, 2.
  const Point4 column = rt.GetColumn(1);
  EXPECT_NEAR(column.x, 1.0f, 1e-6f);
  EXPECT_NEAR(column.y, 0.0f, 1e-6f);
  EXPECT_NEAR(column.z, 0.0f, 1e-6f);
  EXPECT_NEAR(column.w, 2.0f, 1e-6f);
  // A direction is turned but not moved, unlike the point above, which ended at (1, 3, 3).
  expect_point(VectorTransform(rt, Point3(1.0f, 0.0f, 0.0f)), 0, 1, 0);
}

TEST(Matrix3, SingularMatricesInvertToTheIdentity) {
  const Matrix3 cases[] = {scale(0), translation(5, 5, 5) * scale(0)};
  for (const Matrix3& m : cases) {
    const Matrix3 inv = Inverse(m);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(inv.m[r][c], r == c ? 1.0f : 0.0f);
  }
}

TEST(Point3, LengthAndNormalize) {
  EXPECT_FLOAT_EQ(Point3(3.0f, 4.0f, 0.0f).Length(), 5.0f);
  expect_point(Normalize(Point3(0.0f, 0.0f, 2.0f)), 0, 0, 1);
  // A zero vector has no direction and stays zero instead of becoming NaN.
  expect_point(Normalize(Point3()), 0, 0, 0, 0.0f);
}

TEST(Box3, GrowsAndTransforms) {
  Box3 box;
  EXPECT_TRUE(box.IsEmpty());
  box += Point3(1.0f, 2.0f, 3.0f);
  // Each axis widens on its own, so the corners mix both points: x from -1 to 1, y from 2 to 5, z
  // from 0 to 3.
  box += Point3(-1.0f, 5.0f, 0.0f);
  expect_point(box.pmin, -1, 2, 0, 0.0f);
  expect_point(box.pmax, 1, 5, 3, 0.0f);
  Box3 other;
  box += other;  // empty: nothing
  expect_point(box.pmax, 1, 5, 3, 0.0f);
  other += Point3(0.0f, 0.0f, 9.0f);
  box += other;
  EXPECT_EQ(box.pmax.z, 9.0f);

  const Box3 unit(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  // The result encloses all turned corners: (1, 0) goes to (0.707, 0.707), (0, 1) to (-0.707,
  // 0.707) and (1, 1) to (0, 1.414). Turning only pmin and pmax would give a box without width in
  // x.
  const Box3 turned = unit * rotation_z(M_PI / 4);
  expect_point(turned.pmin, -0.70711f, 0, 0, 1e-5f);
  expect_point(turned.pmax, 0.70711f, 1.41421f, 1, 1e-5f);
  EXPECT_TRUE((Box3() * rotation_z(1.0)).IsEmpty());
}

}  // namespace
