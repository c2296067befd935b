// Circular arcs: three points, the plane normal, the sweep and the radius.
#pragma once

#include "core/point.h"
#include "core/vector.h"
#include "entities/entity.h"

namespace vjlib {

/// A circular arc running counter-clockwise about normal from start to end.
class QelArc : public QelEntity {
 public:
  Vector normal;          ///< unit normal of the arc's plane
  Point start;            ///< first point
  Point centre;           ///< centre of the circle
  Point end;              ///< last point
  double sweepAngle;      ///< angle from start to end about normal, radians
  double cosSweep;        ///< cos(sweepAngle)
  double radius;          ///< circle radius

  /// The arc of the given points, normal, sweep and radius.
  QelArc(const Point& start, const Point& centre, const Point& end, Vector normal, double sweepAngle, double radius);
  /// radius |start - centre|; sweep the angle from start to end about normal (in [0, 2 pi)).
  QelArc(const Point& start, const Point& centre, const Point& end, const Vector& normal);
  /// A deep copy.
  QelArc(const QelArc& other) = default;
  QelArc& operator=(const QelArc&) = delete;
  ~QelArc() override = default;

  /// Type code 3, as int and as short.
  int GetTypeCode() const override { return kQelArc; }
  short GetTypeCodeShort() const override { return kQelArc; }
  /// A heap copy.
  QelEntity* Clone() const override { return new QelArc(*this); }
  /// 1 when start and end differ in some coordinate by more than 1e-6 (tol unused).
  int IsOpen(double tol) override;
  /// A copy of start / end.
  Point FirstPoint() override { return start; }
  Point LastPoint() override { return end; }
  /// radius x sweepAngle.
  double Length() override { return radius * sweepAngle; }
  /// Applies the 4 x 4 transform to the points and the normal; the radius is
  /// measured again, the sweep kept. A mirroring transform (negative
  /// determinant) flips the normal so the arc stays the image of the arc.
  void Transform(const Matrix& m) override;

  /// A copy of the normal.
  Vector GetNormal() const { return normal; }
  /// A copy of the centre.
  Point GetCenter() const { return centre; }
};

}  // namespace vjlib
