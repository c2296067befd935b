#include "pzge/curves2d.h"

#include <cassert>
#include <cmath>

#include "deboor.h"

namespace {
PzGeVector2d unit_or_x(const PzGeVector2d& v) {
  const double len = v.length();
  return len > 0.0 ? v / len : PzGeVector2d(1.0, 0.0);
}

PzGeVector2d perp(const PzGeVector2d& v) { return {-v.y, v.x}; }
}  // namespace

PzGeCircArc2d::PzGeCircArc2d(const PzGePoint2d& center, double radius, double startAngle, double endAngle,
                             const PzGeVector2d& refVec)
    : PzGeArc2d(center, startAngle, endAngle), radius_(radius), ref_(unit_or_x(refVec)) {}

PzGePoint2d PzGeCircArc2d::eval_point(double angle) const {
  return center_ + (ref_ * std::cos(angle) + perp(ref_) * std::sin(angle)) * radius_;
}

PzGeEllipArc2d::PzGeEllipArc2d(const PzGePoint2d& center, const PzGeVector2d& majorAxis,
                               const PzGeVector2d& minorAxis, double majorRadius, double minorRadius,
                               double startAngle, double endAngle)
    : PzGeArc2d(center, startAngle, endAngle),
      major_(unit_or_x(majorAxis)),
      minor_(minorAxis.length() > 0.0 ? minorAxis / minorAxis.length() : perp(major_)),
      majorRadius_(majorRadius),
      minorRadius_(minorRadius) {}

PzGePoint2d PzGeEllipArc2d::eval_point(double angle) const {
  return center_ + major_ * (majorRadius_ * std::cos(angle)) + minor_ * (minorRadius_ * std::sin(angle));
}

PzGePoint2d PzGeNurbCurve2d::eval_point(double t) const {
  const auto h = pzge_detail::de_boor(degree_, numControlPoints(), knots_, t, param_low(), param_high(), [this](int j) {
    const PzGePoint2d& q = points_[j];
    const double w = weightAt(j);
    return std::array<double, 4>{q.x * w, q.y * w, 0.0, w};
  });
  return {h[0] / h[3], h[1] / h[3]};
}
