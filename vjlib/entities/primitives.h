// The analytic primitive surfaces (cylinder, cone, sphere, torus): small
// value objects built from a host surface, offset along their normal,
// transformed by rebuilding from transformed construction points, and
// converted to their exact rational NURBS form.
#pragma once

#include "core/point.h"
#include "core/vector.h"

namespace vjlib {

class Matrix;
class QelNurbsSurface;

/// Base of the primitive surfaces: a centre and two unit directions whose
/// meaning each subclass gives (reference direction and axis).
class VjPrimitiveSurface {
 public:
  double centre[3] = {0.0, 0.0, 0.0};      ///< centre, axis origin or base centre
  double firstAxis[3] = {1.0, 0.0, 0.0};   ///< reference direction (torus: axis)
  double secondAxis[3] = {0.0, 0.0, 1.0};  ///< axis (sphere: pole axis; torus: reference)

  virtual ~VjPrimitiveSurface() = default;
  /// A heap copy of the same class.
  virtual VjPrimitiveSurface* Clone() const = 0;
  /// 1 cylinder, 2 cone, 3 sphere, 4 torus.
  virtual int GetTypeCode() const = 0;
  /// Moves the surface by d along its outward normal. Result: 0 applied, 1
  /// rejected (a radius would fall below 1e-10; the object is unchanged).
  virtual int OffsetRadius(double d) = 0;
  /// Applies the 4 x 4 transform m (scaling included) by rebuilding the
  /// fields from transformed construction points; angles are kept.
  virtual void Transform(const Matrix& m) = 0;
  /// Builds the exact rational NURBS form in out (a surface of revolution of
  /// the profile over [startAngle, endAngle]). Result: out.
  virtual QelNurbsSurface& ToNurbsSurface(QelNurbsSurface& out) const = 0;

  /// The centre as a 3-coordinate point.
  Point GetCentre() const;
  /// The first direction as a 3-component vector.
  Vector GetFirstAxis() const;
  /// The second direction as a 3-component vector.
  Vector GetSecondAxis() const;

 protected:
  VjPrimitiveSurface(const Point& c, const Vector& first, const Vector& second);
  void SetCentre(const Point& c);
  void SetFirstAxis(const Vector& v);
  void SetSecondAxis(const Vector& v);
};

/// A cylinder: radius about secondAxis through centre, height along it.
class VjCylindricalSurface : public VjPrimitiveSurface {
 public:
  double radius, height, startAngle, endAngle;  ///< angles about the axis from refAxis
  /// origin on the axis, reference direction, axis, radius, height and angle range.
  VjCylindricalSurface(const Point& origin, const Vector& refAxis, const Vector& axis, double radius, double height,
                       double startAngle, double endAngle);
  VjPrimitiveSurface* Clone() const override { return new VjCylindricalSurface(*this); }
  int GetTypeCode() const override { return 1; }
  int OffsetRadius(double d) override;
  void Transform(const Matrix& m) override;
  QelNurbsSurface& ToNurbsSurface(QelNurbsSurface& out) const override;
};

/// A cone: base radius at centre, top radius at height along secondAxis.
class VjConicalSurface : public VjPrimitiveSurface {
 public:
  double baseRadius, topRadius, startAngle, endAngle, height;  ///< as the cylinder's, two radii
  /// base centre, reference direction, axis, base radius, height, top radius, angle range.
  VjConicalSurface(const Point& baseCentre, const Vector& refAxis, const Vector& axis, double baseRadius,
                   double height, double topRadius, double startAngle, double endAngle);
  VjPrimitiveSurface* Clone() const override { return new VjConicalSurface(*this); }
  int GetTypeCode() const override { return 2; }
  /// Offsets the profile line along its outward normal: the radii change by
  /// the radial part, the base centre moves by the axial part.
  int OffsetRadius(double d) override;
  void Transform(const Matrix& m) override;
  QelNurbsSurface& ToNurbsSurface(QelNurbsSurface& out) const override;
};

/// A sphere about centre with poles along secondAxis.
class VjSphericalSurface : public VjPrimitiveSurface {
 public:
  double radius, startAngle, endAngle;  ///< angles about the pole axis from refAxis
  /// centre, reference direction, pole axis, radius and angle range.
  VjSphericalSurface(const Point& centre, const Vector& refAxis, const Vector& poleAxis, double radius,
                     double startAngle, double endAngle);
  VjPrimitiveSurface* Clone() const override { return new VjSphericalSurface(*this); }
  int GetTypeCode() const override { return 3; }
  int OffsetRadius(double d) override;
  void Transform(const Matrix& m) override;
  QelNurbsSurface& ToNurbsSurface(QelNurbsSurface& out) const override;
};

/// A torus about firstAxis through centre; the tube's core circle has the
/// major radius, the tube the minor one.
class VjToroidalSurface : public VjPrimitiveSurface {
 public:
  double majorRadius, minorRadius, startAngle, endAngle;  ///< angles about the axis from refAxis
  /// centre, reference direction, axis, the two radii and angle range.
  VjToroidalSurface(const Point& centre, const Vector& refAxis, const Vector& axis, double majorRadius,
                    double minorRadius, double startAngle, double endAngle);
  VjPrimitiveSurface* Clone() const override { return new VjToroidalSurface(*this); }
  int GetTypeCode() const override { return 4; }
  int OffsetRadius(double d) override;
  void Transform(const Matrix& m) override;
  QelNurbsSurface& ToNurbsSurface(QelNurbsSurface& out) const override;
};

}  // namespace vjlib
