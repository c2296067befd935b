/*
 * Builds 3 x 3 and 4 x 4 matrices for row vectors and applies them to points, vectors and matrix
 * rows. A vector stands on the left of its matrix, so the leftmost factor of a product acts first
 * and a translation sits in the last row. Rotations about an axis all come from one axis-angle
 * matrix, which the centred form wraps between two translations. The angle functions measure in
 * the same sense, so an angle they return can be passed straight to a rotation about the same
 * axis.
 */
#include "algorithms/transform.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace vjlib {

// A four-component point is multiplied as it is and keeps its homogeneous form; a three-component
// one is lifted and brought back, so the dimension never changes.
Point Point::Transformed(const Matrix& m) const {
  if (Dimension() == 4) return *this * m;
  assert(Dimension() == 3);
  return (ToHomogeneous() * m).ToCartesian();
}

Point& Point::Transform(const Matrix& m) { return *this = Transformed(m); }

// Takes over the position of other but keeps this point's own weight: (2, 4, 6, 2) set into a
// point of weight 3 gives (3, 6, 9, 3).
Point& Point::SetCartesian(const Point& other) {
  const double c = other.Dimension() == 4 ? other[3] : 1.0;
  if (Dimension() == 4) {
    const double w = coords[3];
    for (int k = 0; k < 3; ++k) coords[k] = other[k] / c * w;
  } else {
    for (int k = 0; k < Dimension(); ++k) coords[k] = other[k] / c;
  }
  return *this;
}

Matrix TranslationMatrix(const Vector& t) {
  Matrix m = Matrix::Identity(4);
  for (int k = 0; k < 3; ++k) m(3, k) = t[k];
  return m;
}

Matrix RotationAboutPoint(const Point* centre, const Matrix& rotation) {
  Matrix r4 = Matrix::Identity(4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r4(i, j) = rotation(i, j);
  if (!centre) return r4;
  // Moves the centre to the origin, rotates, then moves back: a quarter turn about z at (1, 0, 0)
  // takes (2, 0, 0) to (1, 1, 0).
  return TranslationMatrix(Vector(centre->Negated())) * r4 * TranslationMatrix(Vector(*centre));
}

Matrix ScalingAboutPoint(const Point& centre, const double& sx, const double& sy, const double& sz) {
  Matrix scale = Matrix::Identity(4);
  scale(0, 0) = sx, scale(1, 1) = sy, scale(2, 2) = sz;
  return TranslationMatrix(Vector(centre.Negated())) * scale * TranslationMatrix(Vector(centre));
}

// The axis must already have unit length, or the result is not a rotation.
Matrix RotationMatrix3(const Vector& axis, double angle) {
  const double x = axis[0], y = axis[1], z = axis[2];
  const double C = std::cos(angle), S = std::sin(angle), K = 1.0 - C;
  Matrix r(3, 3, 0.0);
  r(0, 0) = (1 - x * x) * C + x * x, r(0, 1) = z * S + x * y * K, r(0, 2) = x * z * K - y * S;
  r(1, 0) = x * y * K - z * S, r(1, 1) = (1 - y * y) * C + y * y, r(1, 2) = x * S + y * z * K;
  r(2, 0) = y * S + x * z * K, r(2, 1) = y * z * K - x * S, r(2, 2) = (1 - z * z) * C + z * z;
  return r;
}

Matrix AlignAxisMatrix(int axis, const Vector& dir, const Vector* second) {
  Vector e(3, 0.0);
  e[axis >= 0 && axis <= 2 ? axis : 2] = 1.0;
  Vector c = CrossProduct(dir, e);
  const double length = c.Length();
  c.Normalize();
  if (length < 1e-6 && !second) return Matrix::Identity(4);
  Vector r[3];
  if (axis == 0) {
    r[0] = dir, r[1] = CrossProduct(c, dir).Normalize(), r[2] = c;
  } else if (axis == 1) {
    r[1] = dir, r[2] = CrossProduct(c, dir).Normalize(), r[0] = CrossProduct(dir, r[2]);
  } else {
    r[2] = dir;
    r[0] = second ? *second : CrossProduct(c, dir).Normalize();
    r[1] = CrossProduct(dir, r[0]);
  }
  Matrix m = Matrix::Identity(4);
  // The target axes are stored as columns, so a row vector times m yields its components along
  // them; dir must be a unit vector.
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) m(k, l) = r[l][k];
  return m;
}

Point TransformPointToFrame(const Point& p, const Matrix& rotation, const Point* centre) {
  return p.Transformed(RotationAboutPoint(centre, rotation));
}

Vector RotateVector(const Vector& v, const Vector& axis, double angle) { return v * RotationMatrix3(axis, angle); }

Vector& Vector::Rotate(const Vector& axis, double angle) {
  Vector turned = RotateVector(*this, axis, angle);
  Take(turned);
  return *this;
}

Vector ProjectOntoDirection(const Vector& v, Vector dir) {
  dir.Normalize();
  return dir * v.Dot(dir);
}

// Both vectors must be unit, as the dot product is used directly as the cosine. From (1, 0) to (0,
// -1) the cross product is negative, giving 3 pi / 2.
double Vector::AngleTo2d(const Vector& other) const {
  double d = comps[0] * other[0] + comps[1] * other[1];
  if (std::fabs(d) > 1.0) d = d > 0.0 ? 1.0 : -1.0;
  const double angle = std::acos(d);
  return comps[0] * other[1] - other[0] * comps[1] < 0.0 ? 2.0 * std::numbers::pi - angle : angle;
}

double AngleAroundAxis(const Vector& a, const Vector& b, const Vector& axis) {
  const Vector pa = a - ProjectOntoDirection(a, axis);
  const Vector pb = b - ProjectOntoDirection(b, axis);
  const double f = pa.Length() * pb.Length();
  // A right angle is the answer when either vector has no part across the axis.
  double angle = std::acos(0.0);
  if (f != 0.0) {
    const double x = pa.Dot(pb) / f;
    angle = x > 1.0 ? 0.0 : (x < -1.0 ? std::numbers::pi : std::acos(x));
  }
  return CrossProduct(a, b).Dot(axis) < 0.0 ? 2.0 * std::numbers::pi - angle : angle;
}

Matrix& Matrix::RotateAboutRow(int i, double angle) {
  // The product is completed before the matrix is replaced, since the axis is one of its own rows;
  // that row is unchanged by the turn.
  Matrix turned = *this * RotationMatrix3(Row(i), angle);
  Take(turned);
  return *this;
}

}  // namespace vjlib
