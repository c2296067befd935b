// Ellipses: the derived minor axis, points by angle and the rational form,
// built as a circle whose in-plane direction is scaled to the minor radius.

#include "entities/ellipse.h"

#include <cmath>
#include <numbers>

#include "entities/nurbscurve.h"

namespace vjlib {

VjEllipse::VjEllipse(const Point& c, const Vector& major, const Vector& n, double ratio, double a0, double a1)
    : centre{c[0], c[1], c[2]},
      majorAxis{major[0], major[1], major[2]},
      normal{n[0], n[1], n[2]},
      radiusRatio(ratio),
      startAngle(a0),
      endAngle(a1) {}

Vector VjEllipse::MinorAxis() const {
  const Vector major(majorAxis[0], majorAxis[1], majorAxis[2]);
  // The cross product supplies only the direction; its length gives way to radiusRatio times the
  // major radius. Major axis (4, 0, 0), normal (0, 0, 1) and ratio 0.5 give (0, 4, 0), then (0, 1,
  // 0), then (0, 2, 0).
  Vector minor = CrossProduct(Vector(normal[0], normal[1], normal[2]), major);
  if (minor.Length() > 1e-6) minor.Normalize();
  return minor * (radiusRatio * major.Length());
}

Point VjEllipse::MajorAxisPoint() const { return PointAtAngle(0.0); }

Point VjEllipse::PointAtAngle(double a) const {
  const Vector minor = MinorAxis();
  Point p(3, 0.0);
  for (int k = 0; k < 3; ++k) p[k] = centre[k] + std::cos(a) * majorAxis[k] + std::sin(a) * minor[k];
  return p;
}

QelNurbsCurve VjEllipse::ToNurbsCurve() const {
  const double b = MinorAxis().Length();
  Point C(3, 0.0);
  for (int k = 0; k < 3; ++k) C[k] = centre[k];
  QelNurbsCurve full(MajorAxisPoint(), C, Vector(normal[0], normal[1], normal[2]), b, 0.0, 2 * std::numbers::pi);
  if (!(std::fabs(startAngle - endAngle) < 2 * std::numbers::pi - 1e-8)) return full;
  double a = 0.0, e = 0.0, d = 0.0;
  // Angle and curve parameter do not advance in proportion on the rational form, so each end
  // parameter is found by projecting the point at that angle.
  full.ProjectPoint(PointAtAngle(startAngle), &a, &d, -1.0);
  full.ProjectPoint(PointAtAngle(endAngle), &e, &d, -1.0);
  if (a <= e) return full.SubCurve(a, e);
  // The full curve's seam lies at angle 0. An arc from 270 to 90 degrees crosses it, so a > e and
  // two pieces are joined there.
  QelNurbsCurve first = full.SubCurve(a, 1.0), second = full.SubCurve(0.0, e);
  first.Append(second, 0.0, 0.0);
  return first;
}

}  // namespace vjlib
