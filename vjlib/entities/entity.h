// The entity base of the surface library and the two abstract intermediate
// classes of curves and surfaces.
#pragma once

#include <ostream>

#include "core/point.h"
#include "core/vector.h"

namespace vjlib {

class Matrix;
class QelNurbsCurve;
class QelNurbsCurveArray;

/// Entity type codes.
enum QelTypeCode : int {
  kQelArc = 3,
  kQelAugmentedLine = 10,
  kQelNurbsCurve = 15,
  kQelNurbsSurface = 16,
  kVjEllipse = 22,
};

/// Every geometric entity: type code, copy, openness, end points, length,
/// transformation. The default bodies report on standard output that the
/// kind does not support the operation and return neutral values.
class QelEntity {
 public:
  /// Entities are deleted through the base.
  virtual ~QelEntity() = default;
  /// The entity's type code.
  virtual int GetTypeCode() const = 0;
  /// The type code as a short.
  virtual short GetTypeCodeShort() const = 0;
  /// A new heap copy of the same kind; the caller owns it.
  virtual QelEntity* Clone() const = 0;
  /// 1 when the entity's ends lie farther apart than tol. Default: reports and returns 0.
  virtual int IsOpen(double tol);
  /// The first point. Default: reports and returns (0, 0, 0).
  virtual Point FirstPoint();
  /// The last point. Default: reports and returns (0, 0, 0).
  virtual Point LastPoint();
  /// The length. Default: reports and returns 0.0.
  virtual double Length();
  /// An integer query every kind answers with 0.
  virtual int Status() const { return 0; }
  /// Applies the 4 x 4 transform m. Default: reports and changes nothing.
  virtual void Transform(const Matrix& m);

 protected:
  QelEntity() = default;
  QelEntity(const QelEntity&) = default;
  QelEntity& operator=(const QelEntity&) = default;
};

/// The curve interface: evaluation, reversal, dump, sub-curves, end points.
class VjCurve : public QelEntity {
 public:
  short space_dim = 3;      ///< dimension of the curve's space
  double range_start = 0.0; ///< start of the parameter range
  double range_end = 1.0;   ///< end of the parameter range

  /// The point at t, written into p (its width chooses the form).
  virtual void PointAt(double t, Point& p) = 0;
  /// The point and first derivative at t.
  virtual void PointAndDerivativeAt(double t, Point& p, Vector* d1) = 0;
  /// Applies the 4 x 4 transform m (as Transform).
  virtual void ApplyTransform(const Matrix& m) = 0;
  /// Reverses the direction in place. Result: this curve.
  virtual VjCurve& Reverse() = 0;
  /// Writes the text dump. Result: os.
  virtual std::ostream& Dump(std::ostream& os) = 0;
  /// Appends the piece over [a, b] to out. Result: 0, negative on failure.
  virtual int AppendSubCurve(double a, double b, QelNurbsCurveArray& out) = 0;
  /// This curve as a NURBS curve.
  virtual QelNurbsCurve* AsNurbsCurve() = 0;
  /// This curve's NURBS form, as trimming code reads a coedge's curve.
  virtual QelNurbsCurve* NurbsForm() = 0;
  /// A curve-kind value; 0.0.
  virtual double CurveValue() const { return 0.0; }
  /// PointAt(range_start) as a point of space_dim coordinates.
  virtual Point StartPoint();
  /// PointAt(range_end) as a point of space_dim coordinates.
  virtual Point EndPoint();
};

/// The surface evaluation interface.
class VjSurface : public QelEntity {
 public:
  short space_dim = 3;                         ///< dimension of the surface's space
  double range[4] = {0.0, 0.0, 0.0, 1.0};      ///< parameter-range values (first 0, fourth 1)

  /// The surface point at (u, v).
  virtual void EvalPoint(double u, double v, Point& p) = 0;
  /// The point and first partial derivatives at (u, v).
  virtual void EvalPointDerivs(double u, double v, Point& p, Vector& du, Vector& dv) = 0;
};

}  // namespace vjlib
