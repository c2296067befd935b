/*
 * Converts arcs and line segments to NURBS form and evaluates, copies out and transforms the
 * resulting curves, along with polylines through fit points. The constructors start from empty
 * arrays and append control points, weights and knots in step, because evaluation accepts a
 * definition only when the knot count equals points plus degree plus one. Evaluation works on
 * homogeneous points and divides by the weight at the end.
 */
#include "pzge/nurbcurve.h"

#include <algorithm>
#include <cmath>

#include "deboor.h"
#include "pzge/matrix3d.h"

PzGeNurbCurve3d::PzGeNurbCurve3d(const PzGeEllipArc3d& arc)
    : PzGeNurbOf(2, PzGeKnotVector(1e-9), PzArray<PzGePoint3d>(), PzArray<double>(), arc.is_full()) {
  // Each span of at most 90 degrees is a rational quadratic whose middle
  // point is the corner of the tangents at the span's ends (weight
  // cos(half span)); the affine image of the circle's construction gives the
  // ellipse's.
  const double sweep = arc.sweep();
  // An arc whose angles are not finite has no sweep to divide: one span.
  const int spans =
      std::isfinite(sweep) ? std::max(1, static_cast<int>(std::ceil(sweep / (M_PI / 2.0) - 1e-12))) : 1;
  // A full turn gives 4 spans of pi/2 and w = cos(pi/4), about 0.707, with 9 control points and 12
  // knots.
  const double span = sweep / spans, half = span / 2.0, w = std::cos(half);
  const PzGePoint3d c = arc.center();
  const PzGeVector3d a = arc.majorAxis() * arc.majorRadius(), b = arc.minorAxis() * arc.minorRadius();
  const double start = arc.startAng(), end = arc.endAng();
  points_.set_physical_length(2 * spans + 1);
  weights_.set_physical_length(2 * spans + 1);
  for (int k = 0; k < spans; ++k) {
    const double t0 = start + k * span, mid = t0 + half;
    points_.append(arc.eval_point(t0));
    weights_.append(1.0);
    // Dividing by w pushes the point on the arc out to the corner of the tangents: on the first
    // quarter of a unit circle, (0.707, 0.707) becomes (1, 1).
    points_.append(c + (a * std::cos(mid) + b * std::sin(mid)) / w);
    weights_.append(w);
  }
  // Taken from the end angle itself, so that rounding in the span sums does not move the end
  // point.
  points_.append(arc.eval_point(end));
  weights_.append(1.0);
  // Triple end knots make the quadratic start and end on its outer control points; the double
  // inner knots make it pass through each joint between spans. That is 2 spans + 4 knots for 2
  // spans + 1 points.
  for (int i = 0; i < 3; ++i) knots_.append(start);
  for (int k = 1; k < spans; ++k) {
    knots_.append(start + k * span);
    knots_.append(start + k * span);
  }
  for (int i = 0; i < 3; ++i) knots_.append(end);
}

PzGeNurbCurve3d::PzGeNurbCurve3d(const PzGeLineSeg3d& segment)
    : PzGeNurbOf(1, PzGeKnotVector(1e-9), PzArray<PzGePoint3d>(), PzArray<double>(), false) {
  points_.append(segment.startPoint());
  points_.append(segment.endPoint());
  // Doubled end knots at degree 1 make the curve run straight from start at t = 0 to end at t = 1.
  const double k[] = {0.0, 0.0, 1.0, 1.0};
  knots_.set(4, k);
}

void PzGeNurbCurve3d::getDefinitionData(int& degree, bool& rational, bool& periodic, PzGeKnotVector& knots,
                                        PzArray<PzGePoint3d>& controlPoints, PzArray<double>& weights) const {
  degree = degree_;
  rational = isRational();
  periodic = periodic_;
  // The caller's knot tolerance outlives the assignment, which would otherwise be free to replace
  // it.
  const double tolerance = knots.tolerance();
  knots = knots_;
  knots.set_tolerance(tolerance);
  controlPoints = points_;
  weights = weights_;
}

PzGePoint3d PzGeNurbCurve3d::eval_point(double t) const {
  const auto h = pzge_detail::de_boor(degree_, numControlPoints(), knots_, t, param_low(), param_high(), [this](int j) {
    const PzGePoint3d& q = points_[j];
    const double w = weightAt(j);
    return std::array<double, 4>{q.x * w, q.y * w, q.z * w, w};
  });
  // A definition that de_boor rejects comes back as NaN in all three coordinates.
  return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

PzGeNurbCurve3d& PzGeNurbCurve3d::transformBy(const PzGeMatrix3d& m) {
  // Weights and knots stay as they are: an affine map of the control points maps the whole curve.
  for (int i = 0; i < points_.logical_length(); ++i) points_[i] = m * points_[i];
  return *this;
}

PzGePoint3d PzGePolyline3d::eval_point(double t) const {
  const int n = numFitPoints();
  if (n == 0) return PzGePoint3d::kOrigin;
  if (n == 1) return points_[0];
  // Must come before the conversion to int below, which is undefined for NaN.
  if (std::isnan(t)) return {t, t, t};
  t = std::min(std::max(t, 0.0), static_cast<double>(n - 1));
  // The cap at n - 2 keeps the last parameter on a real segment: with 4 points and t = 3, i is 2
  // and the fraction 1, which gives the last point.
  const int i = std::min(static_cast<int>(t), n - 2);
  return points_[i] + (points_[i + 1] - points_[i]) * (t - i);
}

PzGePolyline3d& PzGePolyline3d::transformBy(const PzGeMatrix3d& m) {
  for (int i = 0; i < points_.logical_length(); ++i) points_[i] = m * points_[i];
  return *this;
}
