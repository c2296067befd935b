// Host geometry library: spline curves, NURBS curves and polylines.
//
// NURBS curves are evaluated by de Boor's algorithm on homogeneous points.
// The NURB form of an elliptical
// (or circular) arc is ceil(sweep / 90 degrees) equal spans of rational
// quadratics: weights 1, cos(span / 2), 1, ...; knots clamped from startAng
// to endAng with each interior knot double; periodic exactly for a full
// turn.
//
// Names the library calls: PzGeSplineEnt3d, PzGeNurbCurve3d,
// getDefinitionData (and the spline queries of spline_base.h),
// PzGePolyline3d, numFitPoints, fitPointAt.
// Names of this layer: the constructors' shapes.
#pragma once

#include "pzge/arcs.h"
#include "pzge/array.h"
#include "pzge/curve.h"
#include "pzge/knots.h"
#include "pzge/linear.h"
#include "pzge/spline_base.h"

using PzGeSplineEnt3d = PzGeSplineOf<PzGeCurve3d, PzGePoint3d, PzGe::kSplineEnt3d>;

/// A NURBS curve (code 42).
class PzGeNurbCurve3d : public PzGeNurbOf<PzGeSplineEnt3d, PzGePoint3d> {
 public:
  PZGE_ENTITY(PzGeNurbCurve3d, PzGeSplineEnt3d, PzGe::kNurbCurve3d)
  /// A polynomial curve (no weights).
  PzGeNurbCurve3d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint3d>& points,
                  bool periodic = false)
      : PzGeNurbOf(degree, knots, points, PzArray<double>(), periodic) {}
  /// A rational curve; one weight per control point.
  PzGeNurbCurve3d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint3d>& points,
                  const PzArray<double>& weights, bool periodic = false)
      : PzGeNurbOf(degree, knots, points, weights, periodic) {}
  /// The NURB form of the arc.
  explicit PzGeNurbCurve3d(const PzGeEllipArc3d& arc);
  /// The line segment as a degree-1 curve with knots 0, 0, 1, 1.
  explicit PzGeNurbCurve3d(const PzGeLineSeg3d& segment);

  /// Out: every part of the definition; the knot vector keeps its own
  /// tolerance. Weights are empty when the curve is not rational.
  void getDefinitionData(int& degree, bool& rational, bool& periodic, PzGeKnotVector& knots,
                         PzArray<PzGePoint3d>& controlPoints, PzArray<double>& weights) const;
  PzGePoint3d eval_point(double t) const override;
  /// Applies m to the control points (exact for affine maps).
  PzGeNurbCurve3d& transformBy(const PzGeMatrix3d& m) override;
};

/// A polyline through fit points (code 40); parameter i at point i.
class PzGePolyline3d : public PzGeCurve3d {
 public:
  PZGE_ENTITY(PzGePolyline3d, PzGeCurve3d, PzGe::kPolyline3d)
  /// No points.
  PzGePolyline3d() = default;
  /// Through the points in order.
  explicit PzGePolyline3d(const PzArray<PzGePoint3d>& points) : points_(points) {}
  int numFitPoints() const { return points_.logical_length(); }
  /// Fit point i.
  PzGePoint3d fitPointAt(int i) const { return points_[i]; }
  /// The point at t, clamped to the fit points; the origin without points;
  /// a NaN point for a NaN t (with at least two points).
  PzGePoint3d eval_point(double t) const override;
  double param_low() const override { return 0.0; }
  double param_high() const override { return numFitPoints() > 0 ? numFitPoints() - 1 : 0.0; }
  PzGePolyline3d& transformBy(const PzGeMatrix3d& m) override;

 private:
  PzArray<PzGePoint3d> points_;
};
