// Host geometry library: what spline and NURBS curves share in 2-D and 3-D.
//
// A NURBS curve of degree p has n control points, n + p + 1 knots and, when
// rational, n weights; its parameter range is [knot p, knot n]. A curve
// whose degree, points and knots do not fit together that way evaluates to
// NaN points; a negative degree gives the parameter range its low end 0.
//
// Names the library calls: order, numControlPoints, numKnots,
// controlPointAt, knots, isRational, weightAt.
// Names of this layer: PzGeSplineOf, PzGeNurbOf, degree, is_periodic.
#pragma once

#include <cassert>

#include "pzge/array.h"
#include "pzge/entity.h"
#include "pzge/knots.h"

/// Root of the spline curves: order, control points and knots.
template <class Curve, class Point, int Code>
class PzGeSplineOf : public Curve {
 public:
  PZGE_KIND(Curve, Code)
  /// Degree + 1.
  virtual int order() const = 0;
  virtual int numControlPoints() const = 0;
  virtual int numKnots() const = 0;
  /// Control point i, 0 <= i < numControlPoints().
  virtual Point controlPointAt(int i) const = 0;
  /// The knots.
  virtual const PzGeKnotVector& knots() const = 0;
};

/// The data and queries of a NURBS curve.
template <class Spline, class Point>
class PzGeNurbOf : public Spline {
 public:
  int degree() const { return degree_; }
  int order() const override { return degree_ + 1; }
  int numControlPoints() const override { return points_.logical_length(); }
  int numKnots() const override { return knots_.length(); }
  Point controlPointAt(int i) const override { return points_[i]; }
  const PzGeKnotVector& knots() const override { return knots_; }
  bool isRational() const { return weights_.logical_length() > 0; }
  /// Weight i; 1 for a polynomial curve.
  double weightAt(int i) const { return isRational() ? weights_[i] : 1.0; }
  bool is_periodic() const { return periodic_; }
  double param_low() const override { return degree_ >= 0 && knots_.length() > degree_ ? knots_[degree_] : 0.0; }
  double param_high() const override {
    return knots_.length() > numControlPoints() ? knots_[numControlPoints()] : 0.0;
  }

 protected:
  /// Empty weights: a polynomial curve; otherwise one weight per point.
  PzGeNurbOf(int degree, const PzGeKnotVector& knots, const PzArray<Point>& points, const PzArray<double>& weights,
             bool periodic)
      : degree_(degree), periodic_(periodic), knots_(knots), points_(points), weights_(weights) {
    assert(weights.logical_length() == 0 || weights.logical_length() == points.logical_length());
  }

  int degree_;
  bool periodic_;
  PzGeKnotVector knots_;
  PzArray<Point> points_;
  PzArray<double> weights_;
};
