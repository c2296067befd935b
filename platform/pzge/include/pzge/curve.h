// Host geometry library: the curve roots.
//
// A curve is a map from a parameter interval to points (eval_point).
//
// Names the library calls: PzGeCurve3d, PzGeCurve2d.
// Names of this layer: eval_point, param_low, param_high, transformBy.
#pragma once

#include <limits>

#include "pzge/entity.h"
#include "pzge/point2d.h"
#include "pzge/point3d.h"

class PzGeMatrix3d;

/// Root of the 3-D curves (kind 15).
class PzGeCurve3d : public PzGeEntity3d {
 public:
  PZGE_KIND(PzGeEntity3d, PzGe::kCurve3d)
  /// The point at parameter t.
  virtual PzGePoint3d eval_point(double t) const = 0;
  /// Lowest parameter (-infinity when unbounded).
  virtual double param_low() const { return -std::numeric_limits<double>::infinity(); }
  /// Highest parameter (+infinity when unbounded).
  virtual double param_high() const { return std::numeric_limits<double>::infinity(); }
  /// Applies m to the curve. Result: this curve.
  virtual PzGeCurve3d& transformBy(const PzGeMatrix3d& m) = 0;
};

/// Root of the 2-D curves.
class PzGeCurve2d : public PzGeEntity2d {
 public:
  PZGE_KIND(PzGeEntity2d, PzGe::kCurve2d)
  /// The point at parameter t.
  virtual PzGePoint2d eval_point(double t) const = 0;
  /// Lowest parameter (-infinity when unbounded).
  virtual double param_low() const { return -std::numeric_limits<double>::infinity(); }
  /// Highest parameter (+infinity when unbounded).
  virtual double param_high() const { return std::numeric_limits<double>::infinity(); }
};
