// Axis-aligned bounding boxes with two owned corner points.
#pragma once

#include "core/point.h"

namespace vjlib {

/// A box of two owned corners of equal dimension.
class Box {
 public:
  Point* minimum;  ///< the minimum corner, owned
  Point* maximum;  ///< the maximum corner, owned

  /// Both corners dim coordinates of 0.0.
  explicit Box(int dim);
  /// Corners copied from the two points.
  Box(const Point& min, const Point& max);
  /// Corners copied from other's.
  Box(const Box& other);
  /// Deletes both corners.
  ~Box();

  /// Copies other's corner coordinates into this box's corners. Result: this box.
  Box& operator=(const Box& other);

  /// 1 when the boxes overlap in the first n coordinates (n < 1: this box's
  /// dimension) with a slack of 1e-5; 0 otherwise.
  int Overlaps(const Box& other, int n) const;
  /// Grows this box to the union with other. Result: this box.
  Box& Unite(const Box& other);
  /// The maximum corner when flag is nonzero, else the minimum (still owned by the box).
  Point* GetCorner(int flag) const { return flag ? maximum : minimum; }
  /// |maximum - minimum| / divisor.
  double DiagonalLength(double divisor) const;
};

}  // namespace vjlib
