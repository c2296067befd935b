// Private: the kernel's own evaluation of a B-spline curve, read straight
// from the Open CASCADE object's poles, weights and flat knots.
#pragma once

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <gp_XY.hxx>
#include <gp_XYZ.hxx>
#include <vector>

#include "kernel_length.h"

namespace kernel_geom {

/// The largest degree of an Open CASCADE B-spline.
inline constexpr int kMaxSplineDegree = 25;

/// The arrays of a B-spline curve that its evaluation reads, looked up once
/// for many evaluations of the same curve (each lookup is a call into Open
/// CASCADE): degree, pole count, poles, weights (null when not rational)
/// and flat knots. Valid while the curve lives unchanged.
template <class Curve, class Pole>
struct SplineArraysOf {
  explicit SplineArraysOf(Curve const& curve)
      : g(curve), periodic(curve.IsPeriodic()), degree(curve.Degree()), knots(&curve.KnotSequence().First()) {
    auto const& poleArray = curve.Poles();
    count = poleArray.Length();
    poles = &poleArray.First();
    auto const* weightArray = curve.Weights();
    weights = weightArray ? &weightArray->First() : nullptr;
  }
  Curve const& g;
  bool periodic;
  int degree;
  double const* knots;
  int count;
  Pole const* poles;
  double const* weights;
};
using SplineArrays = SplineArraysOf<Geom_BSplineCurve, gp_Pnt>;

/// The point of g at u in out[0] and its derivatives up to nderiv (at most
/// 3) in out[1..nderiv], from the basis functions of the span holding u;
/// outside the range the end span extends. A span (the 0-based index of
/// its first flat knot) other than -1 is used instead, also at its ends:
/// its own piece, not the neighbour's, at a knot.
void bspline_eval(Geom_BSplineCurve const& g, double u, int nderiv, gp_XYZ* out, int span = -1);
/// As above, on arrays read before.
void bspline_eval(SplineArrays const& s, double u, int nderiv, gp_XYZ* out, int span = -1);
/// As bspline_eval at t, wrapped into the range first for a curve with the
/// kernel's periodic mark (the span found for the wrapped parameter).
void bspline_eval_marked(Geom_BSplineCurve const& g, bool periodic, double t, int nderiv, gp_XYZ* out);
void bspline_eval_marked(Geom2d_BSplineCurve const& g, bool periodic, double t, int nderiv, gp_XY* out);

/// g as the arc length reads it. The speed of a curve of degree 3 at most
/// comes from Taylor forms of the weighted points and the weight over the
/// span read last, built from the derivatives at the span's start: the
/// quadrature's nodes of one piece all lie in one span. Spans whose
/// weights lie far apart are evaluated directly.
class SplineLength {
 public:
  /// The most speeds evaluated together from the Taylor forms.
  static constexpr int kSpeedBlock = 24;
  explicit SplineLength(Geom_BSplineCurve const& g);
  SplineLength(const SplineLength&) = delete;
  SplineLength& operator=(const SplineLength&) = delete;
  /// The curve for ArcLength; valid while this object lives.
  ArcLength::Curve curve() const { return {speeds, point, this}; }
  /// The breaks for ArcLength: the distinct knots, and the middle of each
  /// span of a rational curve that does not wrap whose weights differ by
  /// more than half, as such a span seldom passes its first rule whole.
  std::vector<double> breaks() const;

 private:
  static void speeds(void const* self, double const* u, int n, double* out);
  void locate(double u) const;
  bool taylor_speeds(double const* u, int n, double* out) const;
  double speed(double u) const;
  static void point(void const* self, double u, gp_XYZ& p);
  SplineArrays s_;
  bool power_;
  bool rational_;
  mutable double lo_ = 1.0, hi_ = 0.0;  // the span of the Taylor forms; empty at first
  mutable bool taylor_ = false;         // the forms hold for that span
  mutable gp_XYZ a_[4];                 // Taylor coefficients of the weighted points at lo_
  mutable double w_[4];                 // and of the weight
};

}  // namespace kernel_geom

namespace kernel_geom {

/// The parameter of the point of g nearest p over g's range, the ends
/// included; among points equally near (within resabs) the one nearest
/// guess, when one is given.
double bspline_nearest(Geom_BSplineCurve const& g, gp_XYZ const& p, double const* guess);

}  // namespace kernel_geom
