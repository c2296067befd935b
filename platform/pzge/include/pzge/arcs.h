// Host geometry library: circular and elliptical arcs.
//
// An arc runs from startAng to endAng (radians, rising) about its centre in
// the plane through the centre normal to its normal. The parameter of a
// point is its angle: a circle's point at t is
//   centre + radius (cos t ref + sin t (normal x ref)),
// an ellipse's
//   centre + majorRadius cos t majorAxis + minorRadius sin t minorAxis
// (a parametric angle from the major axis). The constructors make the axes
// unit length, the circle's reference axis perpendicular to its normal and
// the ellipse's minor axis perpendicular to its major axis, and the sweep
// endAng - startAng lie in (0, 2 pi]: a sweep outside it is brought in by
// whole turns, and a sweep of whole turns (start = end included) is a full
// turn (see pzge_arc_end_angle).
//
// Names the library calls: PzGeCircArc3d, PzGeEllipArc3d, center, normal,
// radius, startAng, endAng, startPoint, endPoint, majorAxis, minorAxis,
// majorRadius, minorRadius, transformBy.
// Names of this layer: refVec, sweep, is_full (PzGeArcOf).
#pragma once

#include "pzge/arc_base.h"
#include "pzge/curve.h"

using PzGeArc3d = PzGeArcOf<PzGeCurve3d, PzGePoint3d>;

/// A circular arc (code 11).
class PzGeCircArc3d : public PzGeArc3d {
 public:
  PZGE_ENTITY(PzGeCircArc3d, PzGeArc3d, PzGe::kCircArc3d)
  /// The unit circle about the origin in the xy plane, a full turn from x.
  PzGeCircArc3d();
  /// The arc about center, normal to normal, angle 0 along refVector.
  PzGeCircArc3d(const PzGePoint3d& center, const PzGeVector3d& normal, const PzGeVector3d& refVector,
                double radius, double startAngle, double endAngle);

  /// The unit normal.
  PzGeVector3d normal() const { return normal_; }
  /// The unit reference axis (angle 0).
  PzGeVector3d refVec() const { return ref_; }
  double radius() const { return radius_; }
  PzGePoint3d eval_point(double angle) const override;
  /// Applies m (exact for similarities: rotation, mirror, uniform scale,
  /// translation; the radius follows the reference axis).
  PzGeCircArc3d& transformBy(const PzGeMatrix3d& m) override;

 private:
  PzGeVector3d normal_, ref_;
  double radius_;
};

/// An elliptical arc (code 17).
class PzGeEllipArc3d : public PzGeArc3d {
 public:
  PZGE_ENTITY(PzGeEllipArc3d, PzGeArc3d, PzGe::kEllipArc3d)
  /// The unit circle about the origin in the xy plane, a full turn.
  PzGeEllipArc3d();
  /// The ellipse of the circular arc, same parameter.
  explicit PzGeEllipArc3d(const PzGeCircArc3d& arc);
  /// The arc about center with the given axes and radii.
  PzGeEllipArc3d(const PzGePoint3d& center, const PzGeVector3d& majorAxis, const PzGeVector3d& minorAxis,
                 double majorRadius, double minorRadius, double startAngle, double endAngle);

  /// The unit major axis (angle 0).
  PzGeVector3d majorAxis() const { return major_; }
  /// The unit minor axis (angle pi/2).
  PzGeVector3d minorAxis() const { return minor_; }
  /// majorAxis x minorAxis.
  PzGeVector3d normal() const { return major_.crossProduct(minor_); }
  double majorRadius() const { return majorRadius_; }
  double minorRadius() const { return minorRadius_; }
  PzGePoint3d eval_point(double angle) const override;
  /// Applies m (exact for similarities; radii follow the transformed axes).
  PzGeEllipArc3d& transformBy(const PzGeMatrix3d& m) override;

 private:
  PzGeVector3d major_, minor_;
  double majorRadius_, minorRadius_;
};
