// Host geometry library: 3-D vectors.
//
// Names the library calls: PzGeVector3d (x, y, z), length, normalize,
// isZeroLength, isEqualTo, isPerpendicularTo, perpVector, crossProduct.
// Names of this layer: lengthSqrd, normal, dotProduct, negate, transformBy,
// is_parallel_to, kXAxis, kYAxis, kZAxis, the arithmetic operators.
#pragma once

#include "pzge/tol.h"

class PzGeMatrix3d;

/// A vector of three doubles.
class PzGeVector3d {
 public:
  double x = 0.0, y = 0.0, z = 0.0;

  static const PzGeVector3d kXAxis;     ///< (1, 0, 0)
  static const PzGeVector3d kYAxis;     ///< (0, 1, 0)
  static const PzGeVector3d kZAxis;     ///< (0, 0, 1)

  PzGeVector3d() = default;
  /// The vector (x, y, z).
  PzGeVector3d(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}

  /// Euclidean length.
  double length() const;
  /// Squared length.
  double lengthSqrd() const { return x * x + y * y + z * z; }
  /// 1 when the length is at most tol's equal vector.
  bool isZeroLength(const PzGeTol& tol = PzGeContext::gTol) const;
  /// Makes the vector unit length unless it has zero length under tol (then
  /// it is kept as it is). Result: this vector.
  PzGeVector3d& normalize(const PzGeTol& tol = PzGeContext::gTol);
  /// A normalised copy (see normalize).
  PzGeVector3d normal(const PzGeTol& tol = PzGeContext::gTol) const;
  /// true when |this - v| is at most tol's equal vector.
  bool isEqualTo(const PzGeVector3d& v, const PzGeTol& tol = PzGeContext::gTol) const;
  /// true when the unit vectors of this and v have |a . b| <= equal vector;
  /// false when either has zero length.
  bool isPerpendicularTo(const PzGeVector3d& v, const PzGeTol& tol = PzGeContext::gTol) const;
  /// true when the unit vectors of this and v have |a x b| <= equal vector
  /// (same or opposite sense); false when either has zero length.
  bool is_parallel_to(const PzGeVector3d& v, const PzGeTol& tol = PzGeContext::gTol) const;
  /// A unit vector perpendicular to this one: the unit of (0, 1, 0) x this
  /// when x and y are both below 1/64 of the length, else of (0, 0, 1) x
  /// this; (1, 0, 0) for the zero vector.
  PzGeVector3d perpVector() const;
  /// this x v.
  PzGeVector3d crossProduct(const PzGeVector3d& v) const;
  /// this . v.
  double dotProduct(const PzGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
  /// Reverses the vector. Result: this vector.
  PzGeVector3d& negate();
  /// Applies m's linear part (no translation). Result: this vector.
  PzGeVector3d& transformBy(const PzGeMatrix3d& m);

  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  PzGeVector3d operator+(const PzGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  PzGeVector3d operator-(const PzGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  PzGeVector3d operator-() const { return {-x, -y, -z}; }
  PzGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
  PzGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
  PzGeVector3d& operator+=(const PzGeVector3d& v) { return *this = *this + v; }
  PzGeVector3d& operator-=(const PzGeVector3d& v) { return *this = *this - v; }
  PzGeVector3d& operator*=(double s) { return *this = *this * s; }
  PzGeVector3d& operator/=(double s) { return *this = *this / s; }
  /// isEqualTo at the global tolerance.
  bool operator==(const PzGeVector3d& v) const { return isEqualTo(v); }
  bool operator!=(const PzGeVector3d& v) const { return !isEqualTo(v); }
};

/// s v.
inline PzGeVector3d operator*(double s, const PzGeVector3d& v) { return v * s; }
