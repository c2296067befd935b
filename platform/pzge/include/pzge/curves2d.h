// Host geometry library: 2-D arcs and NURBS curves.
//
// Arcs follow the 3-D rules (angles rising, sweep in (0, 2 pi]) in the plane:
// a circle's point at t is center + radius (cos t ref + sin t perp(ref)), an
// ellipse's center + majorRadius cos t majorAxis + minorRadius sin t
// minorAxis.
//
// Names the library calls: PzGeCircArc2d, PzGeEllipArc2d, PzGeSplineEnt2d,
// PzGeNurbCurve2d, center, radius, startAng, endAng, startPoint, endPoint,
// majorAxis, minorAxis, majorRadius, minorRadius, order, numControlPoints,
// numKnots, controlPointAt, knots, isRational, weightAt.
// Names of this layer: refVec, degree, is_periodic, the constructors' shapes.
#pragma once

#include "pzge/array.h"
#include "pzge/curve.h"
#include "pzge/knots.h"

/// A 2-D circular arc (code 10).
class PzGeCircArc2d : public PzGeCurve2d {
 public:
  PZGE_ENTITY(PzGeCircArc2d, PzGeCurve2d, PzGe::kCircArc2d)
  /// The unit circle, a full turn from x.
  PzGeCircArc2d() : PzGeCircArc2d(PzGePoint2d::kOrigin, 1.0, 0.0, 6.283185307179586) {}
  /// The arc about center from startAngle to endAngle, angle 0 along refVec.
  PzGeCircArc2d(const PzGePoint2d& center, double radius, double startAngle, double endAngle,
                const PzGeVector2d& refVec = PzGeVector2d(1.0, 0.0));
  PzGePoint2d center() const { return center_; }
  double radius() const { return radius_; }
  double startAng() const { return start_; }
  double endAng() const { return end_; }
  /// The unit reference direction (angle 0).
  PzGeVector2d refVec() const { return ref_; }
  PzGePoint2d startPoint() const { return eval_point(start_); }
  PzGePoint2d endPoint() const { return eval_point(end_); }
  PzGePoint2d eval_point(double angle) const override;
  double param_low() const override { return start_; }
  double param_high() const override { return end_; }

 private:
  PzGePoint2d center_;
  double radius_, start_, end_;
  PzGeVector2d ref_;
};

/// A 2-D elliptical arc (code 16).
class PzGeEllipArc2d : public PzGeCurve2d {
 public:
  PZGE_ENTITY(PzGeEllipArc2d, PzGeCurve2d, PzGe::kEllipArc2d)
  /// The unit circle, a full turn.
  PzGeEllipArc2d()
      : PzGeEllipArc2d(PzGePoint2d::kOrigin, PzGeVector2d(1.0, 0.0), PzGeVector2d(0.0, 1.0), 1.0, 1.0, 0.0,
                       6.283185307179586) {}
  /// The arc about center; the axes are made unit length.
  PzGeEllipArc2d(const PzGePoint2d& center, const PzGeVector2d& majorAxis, const PzGeVector2d& minorAxis,
                 double majorRadius, double minorRadius, double startAngle, double endAngle);
  PzGePoint2d center() const { return center_; }
  PzGeVector2d majorAxis() const { return major_; }
  PzGeVector2d minorAxis() const { return minor_; }
  double majorRadius() const { return majorRadius_; }
  double minorRadius() const { return minorRadius_; }
  double startAng() const { return start_; }
  double endAng() const { return end_; }
  PzGePoint2d startPoint() const { return eval_point(start_); }
  PzGePoint2d endPoint() const { return eval_point(end_); }
  PzGePoint2d eval_point(double angle) const override;
  double param_low() const override { return start_; }
  double param_high() const override { return end_; }

 private:
  PzGePoint2d center_;
  PzGeVector2d major_, minor_;
  double majorRadius_, minorRadius_, start_, end_;
};

/// Root of the 2-D spline curves (code 38).
class PzGeSplineEnt2d : public PzGeCurve2d {
 public:
  PZGE_KIND(PzGeCurve2d, PzGe::kSplineEnt2d)
  virtual int order() const = 0;
  virtual int numControlPoints() const = 0;
  virtual int numKnots() const = 0;
  virtual PzGePoint2d controlPointAt(int i) const = 0;
  virtual const PzGeKnotVector& knots() const = 0;
};

/// A 2-D NURBS curve (code 36), evaluated like the 3-D one.
class PzGeNurbCurve2d : public PzGeSplineEnt2d {
 public:
  PZGE_ENTITY(PzGeNurbCurve2d, PzGeSplineEnt2d, PzGe::kNurbCurve2d)
  /// A polynomial curve.
  PzGeNurbCurve2d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint2d>& points,
                  bool periodic = false);
  /// A rational curve; one weight per control point.
  PzGeNurbCurve2d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint2d>& points,
                  const PzArray<double>& weights, bool periodic = false);
  int degree() const { return degree_; }
  int order() const override { return degree_ + 1; }
  int numControlPoints() const override { return points_.logical_length(); }
  int numKnots() const override { return knots_.length(); }
  PzGePoint2d controlPointAt(int i) const override { return points_[i]; }
  const PzGeKnotVector& knots() const override { return knots_; }
  bool isRational() const { return weights_.logical_length() > 0; }
  double weightAt(int i) const { return isRational() ? weights_[i] : 1.0; }
  bool is_periodic() const { return periodic_; }
  PzGePoint2d eval_point(double t) const override;
  double param_low() const override;
  double param_high() const override;

 private:
  int degree_;
  bool periodic_;
  PzGeKnotVector knots_;
  PzArray<PzGePoint2d> points_;
  PzArray<double> weights_;
};
