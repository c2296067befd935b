// Host geometry library: 3-D points.
//
// Names the library calls: PzGePoint3d (x, y, z), isEqualTo, kOrigin.
// Names of this layer: distanceTo, asVector, transformBy, the operators.
#pragma once

#include "pzge/tol.h"
#include "pzge/vector3d.h"

/// A point of three doubles.
class PzGePoint3d {
 public:
  double x = 0.0, y = 0.0, z = 0.0;

  static const PzGePoint3d kOrigin;  ///< (0, 0, 0)

  PzGePoint3d() = default;
  /// The point (x, y, z).
  PzGePoint3d(double px, double py, double pz) : x(px), y(py), z(pz) {}

  /// Distance to p.
  double distanceTo(const PzGePoint3d& p) const { return (*this - p).length(); }
  /// true when the distance to p is at most tol's equal point.
  bool isEqualTo(const PzGePoint3d& p, const PzGeTol& tol = PzGeContext::gTol) const;
  /// The vector from the origin to this point.
  PzGeVector3d asVector() const { return {x, y, z}; }
  /// Applies m, translation included. Result: this point.
  PzGePoint3d& transformBy(const PzGeMatrix3d& m);

  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  PzGePoint3d operator+(const PzGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  PzGePoint3d operator-(const PzGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  PzGeVector3d operator-(const PzGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
  PzGePoint3d& operator+=(const PzGeVector3d& v) { return *this = *this + v; }
  PzGePoint3d& operator-=(const PzGeVector3d& v) { return *this = *this - v; }
  /// isEqualTo at the global tolerance.
  bool operator==(const PzGePoint3d& p) const { return isEqualTo(p); }
  bool operator!=(const PzGePoint3d& p) const { return !isEqualTo(p); }
};
