// Elliptical arcs and their exact rational form.
#pragma once

#include "core/point.h"
#include "core/vector.h"
#include "entities/entity.h"

namespace vjlib {

class QelNurbsCurve;

/// An ellipse by centre, major axis, plane normal and radius ratio, over
/// [startAngle, endAngle] counter-clockwise about the normal from the major
/// axis. Openness, end points, length and transform keep the entity defaults.
class VjEllipse : public QelEntity {
 public:
  double centre[3];      ///< centre point
  double majorAxis[3];   ///< centre to the point at angle 0
  double normal[3];      ///< plane normal
  double radiusRatio;    ///< minor radius / major radius
  double startAngle;     ///< angle of the first point
  double endAngle;       ///< angle of the last point

  /// Stores the centre, the two vectors and the three numbers.
  VjEllipse(const Point& centre, const Vector& majorAxis, const Vector& normal, double radiusRatio, double startAngle,
            double endAngle);
  /// Copies all twelve numbers.
  VjEllipse(const VjEllipse& other) = default;
  VjEllipse& operator=(const VjEllipse&) = delete;
  ~VjEllipse() override = default;

  /// Type code 22, as int and as short.
  int GetTypeCode() const override { return kVjEllipse; }
  short GetTypeCodeShort() const override { return kVjEllipse; }
  /// A heap copy.
  QelEntity* Clone() const override { return new VjEllipse(*this); }

  /// The centre as a view of the stored numbers.
  Point Center() { return Point(centre, 3); }
  /// The major axis and the normal as views of the stored numbers.
  Vector MajorAxis() { return Vector::View(majorAxis, 3); }
  Vector Normal() { return Vector::View(normal, 3); }
  /// The unit of normal x majorAxis times radiusRatio |majorAxis|.
  Vector MinorAxis() const;
  /// centre + majorAxis.
  Point MajorAxisPoint() const;
  /// centre + cos(a) majorAxis + sin(a) minorAxis.
  Point PointAtAngle(double a) const;
  /// The exact rational quadratic of the arc (the full closed ellipse when
  /// the range covers 2 pi).
  QelNurbsCurve ToNurbsCurve() const;
};

}  // namespace vjlib
