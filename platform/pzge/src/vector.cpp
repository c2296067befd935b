/*
 * Implements vector and point arithmetic together with the shared axis and origin constants.
 * Lengths and directions are compared under the equal-vector tolerance, point distances under the
 * equal-point one. The angle tests reject vectors of zero length first and then compare unit
 * vectors, so that the result does not depend on how long the operands are.
 */
#include <cmath>

#include "pzge/matrix3d.h"
#include "pzge/point2d.h"
#include "pzge/point3d.h"
#include "pzge/vector3d.h"

const PzGeVector3d PzGeVector3d::kXAxis(1.0, 0.0, 0.0);
const PzGeVector3d PzGeVector3d::kYAxis(0.0, 1.0, 0.0);
const PzGeVector3d PzGeVector3d::kZAxis(0.0, 0.0, 1.0);
const PzGePoint3d PzGePoint3d::kOrigin(0.0, 0.0, 0.0);
const PzGePoint2d PzGePoint2d::kOrigin(0.0, 0.0);

// hypot: the squares of huge or tiny components would overflow or underflow.
double PzGeVector3d::length() const { return std::hypot(x, y, z); }

bool PzGeVector3d::isZeroLength(const PzGeTol& tol) const { return length() <= tol.equalVector(); }

PzGeVector3d& PzGeVector3d::normalize(const PzGeTol& tol) {
  const double len = length();
  // A vector within tolerance of zero is left as it is, so the result is not certain to have unit
  // length; callers that depend on it check isZeroLength first.
  if (len > tol.equalVector()) *this /= len;
  return *this;
}

PzGeVector3d PzGeVector3d::normal(const PzGeTol& tol) const {
  PzGeVector3d copy(*this);
  return copy.normalize(tol);
}

bool PzGeVector3d::isEqualTo(const PzGeVector3d& v, const PzGeTol& tol) const {
  return (*this - v).length() <= tol.equalVector();
}

bool PzGeVector3d::isPerpendicularTo(const PzGeVector3d& v, const PzGeTol& tol) const {
  if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
  // The dot product of unit vectors is the cosine of their angle, so the tolerance acts as an
  // angle in radians near 90 degrees.
  return std::fabs(normal(tol).dotProduct(v.normal(tol))) <= tol.equalVector();
}

bool PzGeVector3d::is_parallel_to(const PzGeVector3d& v, const PzGeTol& tol) const {
  if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
  // The cross product's length is the sine of the angle, which is zero for opposite directions
  // too: those count as parallel.
  return normal(tol).crossProduct(v.normal(tol)).length() <= tol.equalVector();
}

PzGeVector3d PzGeVector3d::perpVector() const {
  const double len = length();
  if (len == 0.0) return kXAxis;
  // The arbitrary-axis rule on the unit vector: cross with the axis that is
  // far from parallel. (Scaled to unit first, so that len / 64 cannot
  // underflow for a tiny vector along z and leave a zero cross product.)
  const PzGeVector3d u = *this / len;
  // For (0, 0, 5), u is (0, 0, 1) and the Y axis is used, giving (1, 0, 0); for (1, 0, 0) the Z
  // axis gives (0, 1, 0).
  const bool nearZ = std::fabs(u.x) < 1.0 / 64.0 && std::fabs(u.y) < 1.0 / 64.0;
  PzGeVector3d p = (nearZ ? kYAxis : kZAxis).crossProduct(u);
  // The cross product is shorter than 1 unless u is at right angles to the chosen axis, so it is
  // scaled again.
  return p / p.length();
}

PzGeVector3d PzGeVector3d::crossProduct(const PzGeVector3d& v) const {
  return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
}

PzGeVector3d& PzGeVector3d::negate() { return *this = -*this; }

PzGeVector3d& PzGeVector3d::transformBy(const PzGeMatrix3d& m) { return *this = m * *this; }

bool PzGePoint3d::isEqualTo(const PzGePoint3d& p, const PzGeTol& tol) const {
  return distanceTo(p) <= tol.equalPoint();
}

PzGePoint3d& PzGePoint3d::transformBy(const PzGeMatrix3d& m) { return *this = m * *this; }

double PzGeVector2d::length() const { return std::hypot(x, y); }

PzGeVector2d& PzGeVector2d::normalize(const PzGeTol& tol) {
  const double len = length();
  if (len > tol.equalVector()) *this = *this / len;
  return *this;
}
