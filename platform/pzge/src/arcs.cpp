#include "pzge/arcs.h"

#include <cmath>

#include "frame.h"
#include "pzge/matrix3d.h"

using pzge_detail::kTurn;
using pzge_detail::unit_reference;

namespace {
// A unit normal; the z axis for a zero vector.
PzGeVector3d unit_normal(const PzGeVector3d& n) { return pzge_detail::unit_or(n, PzGeVector3d::kZAxis); }
}  // namespace

PzGeCircArc3d::PzGeCircArc3d()
    : PzGeArc3d(PzGePoint3d::kOrigin, 0.0, kTurn), normal_(PzGeVector3d::kZAxis), ref_(PzGeVector3d::kXAxis),
      radius_(1.0) {}

PzGeCircArc3d::PzGeCircArc3d(const PzGePoint3d& center, const PzGeVector3d& normal, const PzGeVector3d& refVector,
                             double radius, double startAngle, double endAngle)
    : PzGeArc3d(center, startAngle, endAngle),
      normal_(unit_normal(normal)),
      ref_(unit_reference(refVector, normal_)),
      radius_(radius) {}

PzGePoint3d PzGeCircArc3d::eval_point(double angle) const {
  return center_ + (ref_ * std::cos(angle) + normal_.crossProduct(ref_) * std::sin(angle)) * radius_;
}

PzGeCircArc3d& PzGeCircArc3d::transformBy(const PzGeMatrix3d& m) {
  const PzGeVector3d ref = m * (ref_ * radius_);
  const PzGeVector3d perp = m * normal_.crossProduct(ref_);
  center_ = m * center_;
  radius_ = ref.length();
  normal_ = unit_normal(ref.crossProduct(perp));
  ref_ = unit_reference(ref, normal_);
  return *this;
}

PzGeEllipArc3d::PzGeEllipArc3d()
    : PzGeArc3d(PzGePoint3d::kOrigin, 0.0, kTurn), major_(PzGeVector3d::kXAxis), minor_(PzGeVector3d::kYAxis),
      majorRadius_(1.0), minorRadius_(1.0) {}

PzGeEllipArc3d::PzGeEllipArc3d(const PzGeCircArc3d& arc)
    : PzGeArc3d(arc.center(), arc.startAng(), arc.endAng()),
      major_(arc.refVec()),
      minor_(arc.normal().crossProduct(arc.refVec())),
      majorRadius_(arc.radius()),
      minorRadius_(arc.radius()) {}

PzGeEllipArc3d::PzGeEllipArc3d(const PzGePoint3d& center, const PzGeVector3d& majorAxis,
                               const PzGeVector3d& minorAxis, double majorRadius, double minorRadius,
                               double startAngle, double endAngle)
    : PzGeArc3d(center, startAngle, endAngle),
      major_(pzge_detail::unit_or(majorAxis, PzGeVector3d::kXAxis)),
      minor_(unit_reference(minorAxis, major_)),
      majorRadius_(majorRadius),
      minorRadius_(minorRadius) {}

PzGePoint3d PzGeEllipArc3d::eval_point(double angle) const {
  return center_ + major_ * (majorRadius_ * std::cos(angle)) + minor_ * (minorRadius_ * std::sin(angle));
}

PzGeEllipArc3d& PzGeEllipArc3d::transformBy(const PzGeMatrix3d& m) {
  const PzGeVector3d major = m * (major_ * majorRadius_);
  const PzGeVector3d minor = m * (minor_ * minorRadius_);
  center_ = m * center_;
  majorRadius_ = major.length();
  minorRadius_ = minor.length();
  major_ = pzge_detail::unit_or(major, PzGeVector3d::kXAxis);
  minor_ = unit_reference(minor, major_);
  return *this;
}
