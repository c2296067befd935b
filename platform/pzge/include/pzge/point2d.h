// Host geometry library: 2-D points and vectors.
//
// Names the library calls: PzGePoint2d (x, y), PzGeVector2d (x, y),
// isEqualTo, normalize.
// Names of this layer: length, lengthSqrd, isZeroLength, dotProduct,
// distanceTo, asVector, kOrigin, the operators.
#pragma once

#include "pzge/tol.h"

/// A vector of two doubles.
class PzGeVector2d {
 public:
  double x = 0.0, y = 0.0;

  PzGeVector2d() = default;
  /// The vector (x, y).
  PzGeVector2d(double vx, double vy) : x(vx), y(vy) {}

  /// Euclidean length.
  double length() const;
  /// Squared length.
  double lengthSqrd() const { return x * x + y * y; }
  /// 1 when the length is at most tol's equal vector.
  bool isZeroLength(const PzGeTol& tol = PzGeContext::gTol) const { return length() <= tol.equalVector(); }
  /// Makes the vector unit length unless it has zero length under tol (then
  /// it is kept). Result: this vector.
  PzGeVector2d& normalize(const PzGeTol& tol = PzGeContext::gTol);
  /// true when |this - v| is at most tol's equal vector.
  bool isEqualTo(const PzGeVector2d& v, const PzGeTol& tol = PzGeContext::gTol) const {
    return (*this - v).length() <= tol.equalVector();
  }
  /// this . v.
  double dotProduct(const PzGeVector2d& v) const { return x * v.x + y * v.y; }

  PzGeVector2d operator+(const PzGeVector2d& v) const { return {x + v.x, y + v.y}; }
  PzGeVector2d operator-(const PzGeVector2d& v) const { return {x - v.x, y - v.y}; }
  PzGeVector2d operator-() const { return {-x, -y}; }
  PzGeVector2d operator*(double s) const { return {x * s, y * s}; }
  PzGeVector2d operator/(double s) const { return {x / s, y / s}; }
  PzGeVector2d& operator+=(const PzGeVector2d& v) { return *this = *this + v; }
  PzGeVector2d& operator-=(const PzGeVector2d& v) { return *this = *this - v; }
  PzGeVector2d& operator*=(double s) { return *this = *this * s; }
  /// isEqualTo at the global tolerance.
  bool operator==(const PzGeVector2d& v) const { return isEqualTo(v); }
  bool operator!=(const PzGeVector2d& v) const { return !isEqualTo(v); }
};

/// s v.
inline PzGeVector2d operator*(double s, const PzGeVector2d& v) { return v * s; }

/// A point of two doubles.
class PzGePoint2d {
 public:
  double x = 0.0, y = 0.0;

  static const PzGePoint2d kOrigin;  ///< (0, 0)

  PzGePoint2d() = default;
  /// The point (x, y).
  PzGePoint2d(double px, double py) : x(px), y(py) {}

  /// Distance to p.
  double distanceTo(const PzGePoint2d& p) const { return (*this - p).length(); }
  /// true when the distance to p is at most tol's equal point.
  bool isEqualTo(const PzGePoint2d& p, const PzGeTol& tol = PzGeContext::gTol) const {
    return distanceTo(p) <= tol.equalPoint();
  }
  /// The vector from the origin to this point.
  PzGeVector2d asVector() const { return {x, y}; }

  double operator[](int i) const { return i == 0 ? x : y; }
  double& operator[](int i) { return i == 0 ? x : y; }
  PzGePoint2d operator+(const PzGeVector2d& v) const { return {x + v.x, y + v.y}; }
  PzGePoint2d operator-(const PzGeVector2d& v) const { return {x - v.x, y - v.y}; }
  PzGeVector2d operator-(const PzGePoint2d& p) const { return {x - p.x, y - p.y}; }
  PzGePoint2d& operator+=(const PzGeVector2d& v) { return *this = *this + v; }
  PzGePoint2d& operator-=(const PzGeVector2d& v) { return *this = *this - v; }
  /// isEqualTo at the global tolerance.
  bool operator==(const PzGePoint2d& p) const { return isEqualTo(p); }
  bool operator!=(const PzGePoint2d& p) const { return !isEqualTo(p); }
};
