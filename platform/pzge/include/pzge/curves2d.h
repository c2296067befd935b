// Host geometry library: 2-D arcs and NURBS curves.
//
// Arcs follow the 3-D rules (angles rising, sweep in (0, 2 pi]) in the plane:
// a circle's point at t is center + radius (cos t ref + sin t perp(ref)), an
// ellipse's center + majorRadius cos t majorAxis + minorRadius sin t
// minorAxis.
//
// Names the library calls: PzGeCircArc2d, PzGeEllipArc2d, PzGeSplineEnt2d,
// PzGeNurbCurve2d, center, radius, startAng, endAng, startPoint, endPoint,
// majorAxis, minorAxis, majorRadius, minorRadius (and the spline queries of
// spline_base.h).
// Names of this layer: refVec, the constructors' shapes.
#pragma once

#include "pzge/arc_base.h"
#include "pzge/array.h"
#include "pzge/curve.h"
#include "pzge/knots.h"
#include "pzge/spline_base.h"

using PzGeArc2d = PzGeArcOf<PzGeCurve2d, PzGePoint2d>;
using PzGeSplineEnt2d = PzGeSplineOf<PzGeCurve2d, PzGePoint2d, PzGe::kSplineEnt2d>;

/// A 2-D circular arc (code 10).
class PzGeCircArc2d : public PzGeArc2d {
 public:
  PZGE_ENTITY(PzGeCircArc2d, PzGeArc2d, PzGe::kCircArc2d)
  /// The unit circle, a full turn from x.
  PzGeCircArc2d() : PzGeCircArc2d(PzGePoint2d::kOrigin, 1.0, 0.0, 6.283185307179586) {}
  /// The arc about center from startAngle to endAngle, angle 0 along refVec.
  PzGeCircArc2d(const PzGePoint2d& center, double radius, double startAngle, double endAngle,
                const PzGeVector2d& refVec = PzGeVector2d(1.0, 0.0));
  double radius() const { return radius_; }
  /// The unit reference direction (angle 0).
  PzGeVector2d refVec() const { return ref_; }
  PzGePoint2d eval_point(double angle) const override;

 private:
  double radius_;
  PzGeVector2d ref_;
};

/// A 2-D elliptical arc (code 16).
class PzGeEllipArc2d : public PzGeArc2d {
 public:
  PZGE_ENTITY(PzGeEllipArc2d, PzGeArc2d, PzGe::kEllipArc2d)
  /// The unit circle, a full turn.
  PzGeEllipArc2d()
      : PzGeEllipArc2d(PzGePoint2d::kOrigin, PzGeVector2d(1.0, 0.0), PzGeVector2d(0.0, 1.0), 1.0, 1.0, 0.0,
                       6.283185307179586) {}
  /// The arc about center; the axes are made unit length.
  PzGeEllipArc2d(const PzGePoint2d& center, const PzGeVector2d& majorAxis, const PzGeVector2d& minorAxis,
                 double majorRadius, double minorRadius, double startAngle, double endAngle);
  PzGeVector2d majorAxis() const { return major_; }
  PzGeVector2d minorAxis() const { return minor_; }
  double majorRadius() const { return majorRadius_; }
  double minorRadius() const { return minorRadius_; }
  PzGePoint2d eval_point(double angle) const override;

 private:
  PzGeVector2d major_, minor_;
  double majorRadius_, minorRadius_;
};

/// A 2-D NURBS curve (code 36), evaluated like the 3-D one.
class PzGeNurbCurve2d : public PzGeNurbOf<PzGeSplineEnt2d, PzGePoint2d> {
 public:
  PZGE_ENTITY(PzGeNurbCurve2d, PzGeSplineEnt2d, PzGe::kNurbCurve2d)
  /// A polynomial curve.
  PzGeNurbCurve2d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint2d>& points,
                  bool periodic = false)
      : PzGeNurbOf(degree, knots, points, PzArray<double>(), periodic) {}
  /// A rational curve; one weight per control point.
  PzGeNurbCurve2d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint2d>& points,
                  const PzArray<double>& weights, bool periodic = false)
      : PzGeNurbOf(degree, knots, points, weights, periodic) {}
  PzGePoint2d eval_point(double t) const override;
};
