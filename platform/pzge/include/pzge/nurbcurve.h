// Host geometry library: spline curves, NURBS curves and polylines.
//
// A NURBS curve of degree p has n control points, n + p + 1 knots and, when
// rational, n weights; it is evaluated by de Boor's algorithm on
// homogeneous points over [knot p, knot n]. The NURB form of an elliptical
// (or circular) arc is ceil(sweep / 90 degrees) equal spans of rational
// quadratics: weights 1, cos(span / 2), 1, ...; knots clamped from startAng
// to endAng with each interior knot double; periodic exactly for a full
// turn.
//
// Names the library calls: PzGeSplineEnt3d, PzGeNurbCurve3d,
// getDefinitionData, order, numControlPoints, numKnots, controlPointAt,
// knots, isRational, weightAt, PzGePolyline3d, numFitPoints, fitPointAt.
// Names of this layer: degree, is_periodic, the constructors' shapes.
#pragma once

#include "pzge/arcs.h"
#include "pzge/array.h"
#include "pzge/curve.h"
#include "pzge/knots.h"
#include "pzge/linear.h"

/// Root of the spline curves (code 44): order, control points and knots.
class PzGeSplineEnt3d : public PzGeCurve3d {
 public:
  PZGE_KIND(PzGeCurve3d, PzGe::kSplineEnt3d)
  /// Degree + 1.
  virtual int order() const = 0;
  virtual int numControlPoints() const = 0;
  virtual int numKnots() const = 0;
  /// Control point i, 0 <= i < numControlPoints().
  virtual PzGePoint3d controlPointAt(int i) const = 0;
  /// The knots.
  virtual const PzGeKnotVector& knots() const = 0;
};

/// A NURBS curve (code 42).
class PzGeNurbCurve3d : public PzGeSplineEnt3d {
 public:
  PZGE_ENTITY(PzGeNurbCurve3d, PzGeSplineEnt3d, PzGe::kNurbCurve3d)
  /// A polynomial curve (no weights).
  PzGeNurbCurve3d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint3d>& points,
                  bool periodic = false);
  /// A rational curve; one weight per control point.
  PzGeNurbCurve3d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint3d>& points,
                  const PzArray<double>& weights, bool periodic = false);
  /// The NURB form of the arc.
  explicit PzGeNurbCurve3d(const PzGeEllipArc3d& arc);
  /// The line segment as a degree-1 curve with knots 0, 0, 1, 1.
  explicit PzGeNurbCurve3d(const PzGeLineSeg3d& segment);

  /// Out: every part of the definition. Weights are empty when the curve is
  /// not rational.
  void getDefinitionData(int& degree, bool& rational, bool& periodic, PzGeKnotVector& knots,
                         PzArray<PzGePoint3d>& controlPoints, PzArray<double>& weights) const;
  int degree() const { return degree_; }
  int order() const override { return degree_ + 1; }
  int numControlPoints() const override { return points_.logical_length(); }
  int numKnots() const override { return knots_.length(); }
  PzGePoint3d controlPointAt(int i) const override { return points_[i]; }
  const PzGeKnotVector& knots() const override { return knots_; }
  bool isRational() const { return weights_.logical_length() > 0; }
  /// Weight i; 1 for a polynomial curve.
  double weightAt(int i) const { return isRational() ? weights_[i] : 1.0; }
  bool is_periodic() const { return periodic_; }

  PzGePoint3d eval_point(double t) const override;
  double param_low() const override;
  double param_high() const override;
  /// Applies m to the control points (exact for affine maps).
  PzGeNurbCurve3d& transformBy(const PzGeMatrix3d& m) override;

 private:
  int degree_;
  bool periodic_;
  PzGeKnotVector knots_;
  PzArray<PzGePoint3d> points_;
  PzArray<double> weights_;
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
  PzGePoint3d eval_point(double t) const override;
  double param_low() const override { return 0.0; }
  double param_high() const override { return numFitPoints() > 0 ? numFitPoints() - 1 : 0.0; }
  PzGePolyline3d& transformBy(const PzGeMatrix3d& m) override;

 private:
  PzArray<PzGePoint3d> points_;
};
