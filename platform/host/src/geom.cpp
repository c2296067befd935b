/*
 * Composes and inverts affine transforms that act on row vectors, with the translation in row 3,
 * and carries boxes through them.
 */
#include "host/geom.h"

Matrix3 Matrix3::operator*(const Matrix3& b) const {
  Matrix3 p;
  for (int r = 0; r < 4; ++r) {
    // Rows 0 to 2 are directions and take only b's linear part; row 3 is a point and also picks up
    // b's translation.
    const Point3 row = r < 3 ? VectorTransform(b, GetRow(r)) : GetRow(3) * b;
    p.SetRow(r, row);
  }
  return p;
}

Matrix3 Inverse(const Matrix3& M) {
  const auto& a = M.m;
  // Adjugate of the linear part (rows are the images of the axes).
  const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = static_cast<double>(a[0][0]) * c00 + static_cast<double>(a[0][1]) * c01 +
                     static_cast<double>(a[0][2]) * c02;
  Matrix3 inv;
  // A near-singular matrix yields the default-constructed one: a uniform scale of 1e-11 has
  // determinant 1e-33 and stops here, before the division.
  if (std::fabs(det) <= 1e-30) return inv;
  const float d = static_cast<float>(1.0 / det);
  inv.m[0][0] = c00 * d;
  inv.m[1][0] = c01 * d;
  inv.m[2][0] = c02 * d;
  inv.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * d;
  inv.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * d;
  inv.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * d;
  inv.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * d;
  inv.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * d;
  inv.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * d;
  // Needs the finished linear part: q = p * A + t gives p = q * inv - t * inv.
  inv.SetRow(3, -VectorTransform(inv, M.GetRow(3)));
  return inv;
}

Box3 operator*(const Box3& b, const Matrix3& M) {
  Box3 out;
  if (b.IsEmpty()) return out;
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner choose the sides: 5 takes pmax.x, pmin.y and pmax.z. A rotation can make
    // any corner the extreme one, so all eight are transformed.
    const Point3 p(corner & 1 ? b.pmax.x : b.pmin.x, corner & 2 ? b.pmax.y : b.pmin.y,
                   corner & 4 ? b.pmax.z : b.pmin.z);
    out += p * M;
  }
  return out;
}
