// The NURBS curve of the surface library: polynomial (poles of 3 values) or
// rational (homogeneous poles (x w, y w, z w, w)) of any order over a knot
// vector running from 0 to 1, evaluated through a one-span power-form cache.
#pragma once

#include <ostream>

#include "algorithms/box.h"
#include "core/grid.h"
#include "core/line.h"
#include "core/vjarray.h"
#include "entities/entity.h"
#include "entities/knotvector.h"

namespace vjlib {

/// A B-spline curve. shared nonzero: the curve owns none of poles, knots,
/// span_rows and normal_curve, and its next copy takes them over.
class QelNurbsCurve : public VjCurve {
 public:
  int tag = -1;                           ///< caller's tag, carried by copies
  short display_control_point = 0;        ///< display flag
  double rad = 0.0;                       ///< radius value
  double tolerance;                       ///< CurveTolerance at construction
  short dim = 0;                          ///< pole width (3, or 4 rational); negated when invalid
  int ord = 0;                            ///< order (degree + 1)
  int num = 0;                            ///< number of poles
  double lower = 0.0;                     ///< start knot of the cached span
  double upper = -1.0;                    ///< end knot of the cached span; -1: none cached
  Line* span_rows = nullptr;              ///< cached span: ord power-form coefficient rows, highest first
  Line* poles = nullptr;                  ///< num rows of dim values
  KnotVector* knots = nullptr;            ///< ord + num knots
  QelNurbsCurve* normal_curve = nullptr;  ///< optional companion curve of normals
  short shared = 0;                       ///< the borrowed flag, as above
  int span_rebuilds = 0;                  ///< number of times the span cache was built

  /// An empty curve (no poles or knots).
  QelNurbsCurve();
  /// Allocate(dim, ord, num).
  QelNurbsCurve(int dim, int ord, int num);
  /// Takes ownership of poles and knots, then Validate (see its result through dim).
  QelNurbsCurve(int dim, int ord, int num, Line* poles, KnotVector* knots);
  /// Takes ownership of knots and poles after separating close knots; no validation.
  QelNurbsCurve(int dim, int ord, int num, KnotVector* knots, Line* poles);
  /// The single rational quadratic arc from start to end about centre through
  /// angle radians (below pi).
  QelNurbsCurve(const Point& start, const Point& centre, const Point& end, double angle);
  /// A copy: takes other's data when other is shared, else deep; the cache stays valid.
  QelNurbsCurve(const QelNurbsCurve& other);
  /// Steals other's data; other is left empty.
  QelNurbsCurve(QelNurbsCurve&& other) noexcept;
  /// Copies other's fields and data into this curve's objects (created when
  /// missing); parts other lacks stay; shared is unchanged. Result: this curve.
  QelNurbsCurve& operator=(const QelNurbsCurve& other);
  /// Deletes the data unless shared.
  ~QelNurbsCurve() override;

  /// Stores the sizes and allocates poles (num x dim), knots (ord + num) and
  /// span rows (ord x dim) with unset values; resets the state.
  void Allocate(int dim, int ord, int num);

  /// Type code 15, as int and as short.
  int GetTypeCode() const override { return kQelNurbsCurve; }
  short GetTypeCodeShort() const override { return kQelNurbsCurve; }
  /// A heap copy.
  QelEntity* Clone() const override { return new QelNurbsCurve(*this); }
  /// 1 when the first and last pole (Cartesian) lie farther apart than tol.
  int IsOpen(double tol) override;
  /// A view of pole 0.
  Point FirstPoint() override;
  /// A view of the last pole.
  Point LastPoint() override;
  /// ArcLength(0, 1).
  double Length() override { return ArcLength(0.0, 1.0); }
  /// Applies the 4 x 4 transform to the poles.
  void Transform(const Matrix& m) override;
  /// Evaluate without and with the first derivative.
  void PointAt(double t, Point& p) override { Evaluate(t, p, nullptr, nullptr); }
  void PointAndDerivativeAt(double t, Point& p, Vector* d1) override { Evaluate(t, p, d1, nullptr); }
  /// Transform(m).
  void ApplyTransform(const Matrix& m) override { Transform(m); }
  /// Reverses the direction: pole order, knots k -> 1 - k, the normal curve alike.
  QelNurbsCurve& Reverse() override;
  /// Dump(os, *this).
  std::ostream& Dump(std::ostream& os) override { return Dump(os, *this); }
  /// The piece over [a, b] is appended by the sub-curve operations; not available yet: -1.
  int AppendSubCurve(double a, double b, QelNurbsCurveArray& out) override;
  /// This curve itself.
  QelNurbsCurve* AsNurbsCurve() override { return this; }
  QelNurbsCurve* NurbsForm() override { return this; }

  /// 1 when the data is a valid clamped curve (reshaped where the rules allow);
  /// 0 otherwise, with dim negated.
  int Validate();
  /// The point at t into p (dim-wide p: homogeneous; 3-wide: Cartesian), with
  /// first and second derivatives in the same form when d1 (and d2) are given.
  /// A curve that is not Evaluable gives the origin and zero derivatives.
  void Evaluate(double t, Point& p, Vector* d1, Vector* d2);
  /// The span basis matrix of the span whose first pole is firstPole.
  void SpanBasis(int firstPole, Matrix& m) const;
  /// The Box of the poles.
  Box BoundingBox() const { return poles->BoundingBox(); }
  /// Writes the text dump of c. Result: os.
  static std::ostream& Dump(std::ostream& os, const QelNurbsCurve& c);
  /// Arc length between a and b, span by span (order 2: chords).
  double ArcLength(double a, double b);
  /// Composite Simpson length over 12 intervals of the speed between a and b,
  /// evaluated on the span that holds their midpoint.
  double SimpsonArcLength(double a, double b);
  /// 1 when poles and knots are present and fit dim, ord and num.
  bool Evaluable() const;
  /// Marks the span cache empty.
  void InvalidateCache() { upper = -1.0; }

  /// Makes a 3-wide curve homogeneous (weights 1). Result: this curve.
  QelNurbsCurve& MakeRational();
  /// Clamps a curve with single end knots in place (same shape over the old domain).
  void Clamp();
  /// The same curve with order ord + 1.
  QelNurbsCurve RaiseOrder() const;
  /// The same curve over this curve's knots merged with other's (this curve's
  /// knots are snapped onto the merged ones).
  QelNurbsCurve RefinedToMergedKnots(const QelNurbsCurve& other);
  /// Takes over other's data; other is marked shared. Result: this curve.
  QelNurbsCurve& TakeData(QelNurbsCurve& other);
  /// Sets pole index from p (a rational pole given a 3-coordinate point keeps its weight).
  void SetPole(int index, const Point& p);

 private:
  void ResetState();
  void DeleteData();
  void SelectSpan(double t);
  double SpeedOnCachedSpan(double t) const;
  void RemovePoleAndKnot(int pole, int knot);
};

/// Owning array of NURBS curves.
class QelNurbsCurveArray : public VjArrayOf<QelNurbsCurve> {
 public:
  using VjArrayOf<QelNurbsCurve>::VjArrayOf;
};

}  // namespace vjlib
