// Host geometry library: curves and linear entities.
//
// A linear entity is a point on the line and a direction, with a parameter
// t along it (point = pointOnLine + t direction): a line spans all t, a ray
// t >= 0, a segment 0..1 from its start to its end.
//
// Names the library calls: PzGeLinearEnt3d, pointOnLine, direction,
// closestPointTo (the callers' PzGeCurve3d::closestPointTo, on lines),
// PzGeLine3d, PzGeRay3d, PzGeLineSeg3d, startPoint, endPoint,
// PzGeLinearEnt2d, intersectWith, PzGeLine2d, PzGeLineSeg2d.
// Names of this layer: point_at, set.
#pragma once

#include <limits>

#include "pzge/curve.h"
#include "pzge/point2d.h"
#include "pzge/point3d.h"

/// A point and a direction; base of lines, rays and segments.
class PzGeLinearEnt3d : public PzGeCurve3d {
 public:
  PZGE_KIND(PzGeCurve3d, PzGe::kLinearEnt3d)
  /// The point at t = 0.
  PzGePoint3d pointOnLine() const { return point_; }
  /// The direction (the step for t = 1; for a segment end minus start).
  PzGeVector3d direction() const { return direction_; }
  /// pointOnLine + t direction.
  PzGePoint3d point_at(double t) const { return point_ + direction_ * t; }
  PzGePoint3d eval_point(double t) const override { return point_at(t); }
  /// Moves the point and turns the direction by m.
  PzGeLinearEnt3d& transformBy(const PzGeMatrix3d& m) override;
  /// The point of this entity nearest to `other`, both within their bounds;
  /// out: the point of `other` nearest to it. For parallel entities the
  /// result is the projection onto this one of the other's point on line.
  PzGePoint3d closestPointTo(const PzGeLinearEnt3d& other, PzGePoint3d& pointOnOther,
                             const PzGeTol& tol = PzGeContext::gTol) const;
  /// Sets the point and the direction.
  void set(const PzGePoint3d& point, const PzGeVector3d& direction) {
    point_ = point;
    direction_ = direction;
  }

 protected:
  PzGeLinearEnt3d(const PzGePoint3d& point, const PzGeVector3d& direction)
      : point_(point), direction_(direction) {}

 private:
  PzGePoint3d point_;
  PzGeVector3d direction_;
};

/// An unbounded line.
class PzGeLine3d : public PzGeLinearEnt3d {
 public:
  PZGE_ENTITY(PzGeLine3d, PzGeLinearEnt3d, PzGe::kLine3d)
  /// The x axis: through the origin along (1, 0, 0).
  PzGeLine3d() : PzGeLinearEnt3d(PzGePoint3d::kOrigin, PzGeVector3d::kXAxis) {}
  /// The line through point along direction.
  PzGeLine3d(const PzGePoint3d& point, const PzGeVector3d& direction) : PzGeLinearEnt3d(point, direction) {}
  /// The line through a and b (direction b - a).
  PzGeLine3d(const PzGePoint3d& a, const PzGePoint3d& b) : PzGeLinearEnt3d(a, b - a) {}
};

/// A half-line from its point along its direction.
class PzGeRay3d : public PzGeLinearEnt3d {
 public:
  PZGE_ENTITY(PzGeRay3d, PzGeLinearEnt3d, PzGe::kRay3d)
  /// From the origin along (1, 0, 0).
  PzGeRay3d() : PzGeLinearEnt3d(PzGePoint3d::kOrigin, PzGeVector3d::kXAxis) {}
  /// From point along direction.
  PzGeRay3d(const PzGePoint3d& point, const PzGeVector3d& direction) : PzGeLinearEnt3d(point, direction) {}
  /// From a through b.
  PzGeRay3d(const PzGePoint3d& a, const PzGePoint3d& b) : PzGeLinearEnt3d(a, b - a) {}
  double param_low() const override { return 0.0; }
};

/// A segment from a start point to an end point.
class PzGeLineSeg3d : public PzGeLinearEnt3d {
 public:
  PZGE_ENTITY(PzGeLineSeg3d, PzGeLinearEnt3d, PzGe::kLineSeg3d)
  /// From the origin to (1, 0, 0).
  PzGeLineSeg3d() : PzGeLinearEnt3d(PzGePoint3d::kOrigin, PzGeVector3d::kXAxis) {}
  /// From start to end.
  PzGeLineSeg3d(const PzGePoint3d& start, const PzGePoint3d& end) : PzGeLinearEnt3d(start, end - start) {}
  /// The start point.
  PzGePoint3d startPoint() const { return pointOnLine(); }
  /// The end point.
  PzGePoint3d endPoint() const { return point_at(1.0); }
  double param_low() const override { return 0.0; }
  double param_high() const override { return 1.0; }
};

/// A 2-D point and direction; base of 2-D lines and segments.
class PzGeLinearEnt2d : public PzGeCurve2d {
 public:
  PZGE_KIND(PzGeCurve2d, PzGe::kLinearEnt2d)
  /// The point at t = 0.
  PzGePoint2d pointOnLine() const { return point_; }
  /// The direction (the step for t = 1).
  PzGeVector2d direction() const { return direction_; }
  /// pointOnLine + t direction.
  PzGePoint2d point_at(double t) const { return point_ + direction_ * t; }
  PzGePoint2d eval_point(double t) const override { return point_at(t); }
  /// The crossing of the two entities, within both bounds. Result: true and
  /// `point` set; false, `point` untouched, when they are parallel (unit
  /// directions with |a x b| <= equal vector, or a zero direction), cross
  /// outside a bound or hold a coordinate that is not finite.
  bool intersectWith(const PzGeLinearEnt2d& other, PzGePoint2d& point,
                     const PzGeTol& tol = PzGeContext::gTol) const;

 protected:
  PzGeLinearEnt2d(const PzGePoint2d& point, const PzGeVector2d& direction)
      : point_(point), direction_(direction) {}

 private:
  PzGePoint2d point_;
  PzGeVector2d direction_;
};

/// An unbounded 2-D line.
class PzGeLine2d : public PzGeLinearEnt2d {
 public:
  PZGE_ENTITY(PzGeLine2d, PzGeLinearEnt2d, PzGe::kLine2d)
  /// The x axis.
  PzGeLine2d() : PzGeLinearEnt2d(PzGePoint2d::kOrigin, PzGeVector2d(1.0, 0.0)) {}
  /// The line through point along direction.
  PzGeLine2d(const PzGePoint2d& point, const PzGeVector2d& direction) : PzGeLinearEnt2d(point, direction) {}
  /// The line through a and b.
  PzGeLine2d(const PzGePoint2d& a, const PzGePoint2d& b) : PzGeLinearEnt2d(a, b - a) {}
};

/// A 2-D segment.
class PzGeLineSeg2d : public PzGeLinearEnt2d {
 public:
  PZGE_ENTITY(PzGeLineSeg2d, PzGeLinearEnt2d, PzGe::kLineSeg2d)
  /// From the origin to (1, 0).
  PzGeLineSeg2d() : PzGeLinearEnt2d(PzGePoint2d::kOrigin, PzGeVector2d(1.0, 0.0)) {}
  /// From start to end.
  PzGeLineSeg2d(const PzGePoint2d& start, const PzGePoint2d& end) : PzGeLinearEnt2d(start, end - start) {}
  /// The start point.
  PzGePoint2d startPoint() const { return pointOnLine(); }
  /// The end point.
  PzGePoint2d endPoint() const { return point_at(1.0); }
  double param_low() const override { return 0.0; }
  double param_high() const override { return 1.0; }
};
