#include "pzge/curves2d.h"

#include <cassert>
#include <cmath>

#include "deboor.h"
#include "frame.h"

namespace {
PzGeVector2d unit_or_x(const PzGeVector2d& v) {
  const double len = v.length();
  return len > 0.0 ? v / len : PzGeVector2d(1.0, 0.0);
}

PzGeVector2d perp(const PzGeVector2d& v) { return {-v.y, v.x}; }
}  // namespace

PzGeCircArc2d::PzGeCircArc2d(const PzGePoint2d& center, double radius, double startAngle, double endAngle,
                             const PzGeVector2d& refVec)
    : center_(center),
      radius_(radius),
      start_(startAngle),
      end_(pzge_detail::normalised_end(startAngle, endAngle)),
      ref_(unit_or_x(refVec)) {}

PzGePoint2d PzGeCircArc2d::eval_point(double angle) const {
  return center_ + (ref_ * std::cos(angle) + perp(ref_) * std::sin(angle)) * radius_;
}

PzGeEllipArc2d::PzGeEllipArc2d(const PzGePoint2d& center, const PzGeVector2d& majorAxis,
                               const PzGeVector2d& minorAxis, double majorRadius, double minorRadius,
                               double startAngle, double endAngle)
    : center_(center),
      major_(unit_or_x(majorAxis)),
      minor_(minorAxis.length() > 0.0 ? minorAxis / minorAxis.length() : perp(major_)),
      majorRadius_(majorRadius),
      minorRadius_(minorRadius),
      start_(startAngle),
      end_(pzge_detail::normalised_end(startAngle, endAngle)) {}

PzGePoint2d PzGeEllipArc2d::eval_point(double angle) const {
  return center_ + major_ * (majorRadius_ * std::cos(angle)) + minor_ * (minorRadius_ * std::sin(angle));
}

PzGeNurbCurve2d::PzGeNurbCurve2d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint2d>& points,
                                 bool periodic)
    : degree_(degree), periodic_(periodic), knots_(knots), points_(points) {}

PzGeNurbCurve2d::PzGeNurbCurve2d(int degree, const PzGeKnotVector& knots, const PzArray<PzGePoint2d>& points,
                                 const PzArray<double>& weights, bool periodic)
    : degree_(degree), periodic_(periodic), knots_(knots), points_(points), weights_(weights) {
  assert(weights.logical_length() == points.logical_length());
}

double PzGeNurbCurve2d::param_low() const { return pzge_detail::knot_low(knots_, degree_); }

double PzGeNurbCurve2d::param_high() const { return pzge_detail::knot_high(knots_, numControlPoints()); }

PzGePoint2d PzGeNurbCurve2d::eval_point(double t) const {
  const auto h = pzge_detail::de_boor(degree_, numControlPoints(), knots_, t, [this](int j) {
    const PzGePoint2d& q = points_[j];
    const double w = weightAt(j);
    return std::array<double, 4>{q.x * w, q.y * w, 0.0, w};
  });
  return {h[0] / h[3], h[1] / h[3]};
}
