// Host geometry library: 3-D points.
//
// Names the library calls: PzGePoint3d (x, y, z).
#pragma once

/// A point of three doubles.
class PzGePoint3d {
 public:
  double x = 0.0, y = 0.0, z = 0.0;
  PzGePoint3d() = default;
  /// The point (x, y, z).
  PzGePoint3d(double px, double py, double pz) : x(px), y(py), z(pz) {}
};
