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
#include "entities/fitting.h"
#include "entities/knotvector.h"

namespace vjlib {

class QelArc;
class ParamPointList;
class PointXArray;
class QelNurbsSurface;
class VjTolerance;
class doubleArray;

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
  /// Interpolates the rows of points (width = dim). order's magnitude is the
  /// order; mode 0: general interpolation (Greville parameters of the given
  /// knots when order > 0, else chord parameters with the Greville fallback),
  /// 1-6: cubic with end conditions (1 estimated tangents, 2 free ends, 3 both
  /// tangents, 4 closed, 5 start tangent, 6 end tangent). Modes outside 0-6 or
  /// a singular system leave an invalid curve (dim negated).
  QelNurbsCurve(const Line& points, int order, int mode, KnotVector* knots = nullptr,
                Vector* startTangent = nullptr, Vector* endTangent = nullptr);
  /// The straight segment a-b (order 2); a point of other than 3 coordinates
  /// gives (x, y, 0) from its first two.
  QelNurbsCurve(const Point& a, const Point& b);
  /// The full circle through start about the axis through centre (9 poles, rational quadratic).
  QelNurbsCurve(const Point& start, const Point& centre, const Vector& axis);
  /// The arc of the circle through start about axis through centre (radius
  /// radius) from startAngle through sweep (radians; across the seam in two pieces).
  QelNurbsCurve(const Point& start, const Point& centre, const Vector& axis, double radius, double startAngle,
                double sweep);
  /// The exact arc from start about centre through angle radians (right-hand
  /// turn about axis) to end, in 1 to 4 quadratic pieces.
  QelNurbsCurve(const Point& start, const Point& centre, const Point& end, const Vector& axis, double angle);
  /// The arc of the entity: equalThirds 0 as the arc by angle, otherwise as
  /// three equal pieces (7 poles). rad is the arc's radius.
  QelNurbsCurve(const QelArc& arc, int equalThirds);
  /// The tangent-continuous cubic through points (double interior knots, no
  /// system solved); tangents (one row per point) or estimated from the chords.
  explicit QelNurbsCurve(const Line& points, const Line* tangents = nullptr);
  /// A cubic within tol of the rows of points: their interpolant (end
  /// tangents as given, mode 3/5/6/0) reduced by the points-and-reference
  /// constructor; two points give the straight interpolant. dev (optional)
  /// receives the deviation.
  QelNurbsCurve(const Line& points, double tol, FitDeviation* dev, const Vector* startTangent,
                const Vector* endTangent);
  /// A cubic with few poles within tol of the data points, which reference
  /// interpolates (data point j at its j-th distinct knot), refined by interval
  /// halving from 2-16 samples. With a surface, reference and result are (u, v)
  /// curves and distances are measured on the surface. Falls back to a copy of
  /// reference when the samples reach the data density.
  QelNurbsCurve(const Line& points, const QelNurbsCurve& reference, double tol, FitDeviation* dev,
                const QelNurbsSurface* surface);
  /// A cubic within tol of reference, refined from the given samples (the list
  /// is extended with the samples added); the deviation found goes to dev.
  QelNurbsCurve(const QelNurbsCurve& reference, double tol, ParamPointList& samples, FitDeviation* dev);
  /// A cubic within tol of reference from evenly spaced samples; a polynomial
  /// cubic Bezier segment is copied unchanged.
  QelNurbsCurve(const QelNurbsCurve& reference, double tol, FitDeviation* dev);
  /// A cubic within tol of reference from samples at params (exactly {0, 1}:
  /// evenly spaced samples).
  QelNurbsCurve(const QelNurbsCurve& reference, const doubleArray& params, double tol);
  /// Least-squares fit of order `order` through the end points (end tangents
  /// optional, normalised in place) whose span count (start: spans, or 1 when
  /// spans is 0) doubles until every point lies within tol; a nonzero spans
  /// with tol, or given knots, fix the spans. Too few points, tol 0 with spans
  /// 0, or no more spans to add: the interpolant of the points. report
  /// (optional) receives the largest and mean deviation.
  QelNurbsCurve(const Line& points, int order, double tol, int spans, KnotVector* knots, FitDeviation* report,
                Vector* startTangent, Vector* endTangent);
  /// The space image of uvCurve (in surface's parameters) on surface: a
  /// cubic through the images of 8 x the curve's poles + 1 even parameters
  /// (flag: the lifting mode; every value lifts as 0).
  QelNurbsCurve(const QelNurbsSurface* surface, const QelNurbsCurve* uvCurve, int flag);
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

  /// Fills the poles of an allocated cubic (num = rows + 2, knots set) for the
  /// end-condition mode; points' end rows and the tangents are overwritten.
  /// Result: 0, or -1 when the system is singular.
  int InterpolateCubic(Line& points, int mode, Vector& startTangent, Vector& endTangent);
  /// num = number of params; band = the collocation matrix of the basis at
  /// params, num rows of 2 ord - 1 values (diagonal at ord - 1).
  void CollocationBand(Vector& band, const Vector& params);
  /// band = the weighted least-squares normal matrix (num poles); the poles
  /// become the right-hand side.
  void WeightedNormalEquations(Vector& band, const Vector& params, const Line& points, const Vector& weights);
  /// Solves the banded system in place on the poles (right-hand side in,
  /// solution out). Result: 0, or -1 (poles undefined) when a pivot is below
  /// 1e-6 of its row.
  int SolveBanded(const Vector& band);
  /// The poles of this curve (knots set) as the weighted least-squares fit of
  /// points at params through the first and last point, with the end
  /// tangents (normalised in place) when given. Result: 0, -1 when singular.
  int FitPolesLeastSquares(const Vector& params, const Line& points, const Vector& weights, Vector* startTangent,
                           Vector* endTangent);
  /// Marks the curve invalid (dim negated).
  void MarkInvalid();

  /// A reversed copy.
  QelNurbsCurve Reversed() const;
  /// Reverses other when it runs against this curve (9 samples). Result: 1
  /// when other was reversed, else 0.
  int AlignDirection(QelNurbsCurve& other);
  /// Moves the poles by v. Result: this curve.
  QelNurbsCurve& Translate(const Vector& v);
  /// The piece over [a, b] (0 <= a <= b <= 1) as a curve over [0, 1]; b - a
  /// below 1e-6 gives ord equal poles at a.
  QelNurbsCurve SubCurve(double a, double b) const;
  /// The Bezier segments (neighbours share their end pole); extraction, when
  /// given, is the matrix from the poles to the Bezier poles.
  QelNurbsCurveArray ToBezierSegments(const Matrix* extraction = nullptr) const;
  /// The poles refined onto the piecewise-Bezier knots (interior distinct
  /// knots ord - 1 times): segment i is rows i (ord - 1) .. i (ord - 1) + ord - 1.
  Line BezierPoles() const;
  /// The sweep point at x and the frame (rows: unit tangent T, side S, N =
  /// T x S): N from the fixed direction (T x F) when given and nonzero, else
  /// from the direction curve's point as a vector, else Frenet; a vanishing
  /// N falls back to the control polygon's normal. Result: 0; -1 when the
  /// frame is degenerate (identity) or the fixed direction lay along T.
  int GetSweepFrame(double x, Point& point, Matrix& frame, const QelNurbsCurve* directionCurve,
                    const Vector* fixedDirection);
  /// Moves, turns and scales the poles (uniform nonzero: in all directions,
  /// else along the chord) so that the first lies on A and the last on B;
  /// A = B collapses the curve onto A.
  void FitBetweenPoints(const Point& A, const Point& B, int uniform);
  /// The self-intersections in the x-y plane: every pair of Bezier segments
  /// (neighbours too) is intersected and polished; hits whose parameters
  /// meet (a shared joint) are dropped. param1 < param2 on this curve.
  PointXArray SelfIntersect();
  /// 1 when sizes agree and poles and knots lie within 1e-6, else 0.
  int IsEqual(const QelNurbsCurve& other) const;
  /// 1 when the tangents on both sides of the knot t are parallel within tol
  /// (sine of their angle), or t is not at a span end; 0 otherwise.
  int IsTangentContinuousAt(double t, double tol);
  /// The third parameter (param3) of the element of points nearest to the
  /// curve. Result: -1 for an empty array.
  double ClosestPointXParameter(const PointXArray& points);
  /// Moves this iso-curve of s (dir 0: along u at v = x; 1: along v at u = x)
  /// onto s's offset; refine nonzero inserts knots until the offset is
  /// followed within CurveTolerance. s's offset is suspended during the call
  /// and restored. Result: this curve.
  QelNurbsCurve& OffsetIsoCurve(QelNurbsSurface& s, int dir, double x, int refine);
  /// Cuts out the spans whose ends lie closer than max(dist, 1e-6) and joins
  /// the rest. Result: this curve.
  QelNurbsCurve& RemoveDegenerateSpans(double dist);

  /// This curve followed by other, at a knot dividing the range by the end
  /// speeds (spanRatio 0) or with other's span spanRatio times this one's;
  /// tangentRatio nonzero also aligns the joint arms. other is changed: it
  /// may be made rational and raised, and its knots are rescaled (callers
  /// that use other afterwards pass a copy).
  QelNurbsCurve Join(QelNurbsCurve& other, double spanRatio, double tangentRatio) const;
  /// This curve becomes Join(other, spanRatio, tangentRatio); other changes
  /// as Join says. Result: this curve.
  QelNurbsCurve& Append(QelNurbsCurve& other, double spanRatio = 0, double tangentRatio = 0);

  /// Evaluates just across the end of the cached span nearest *t (one-sided
  /// values from the neighbouring span). Result: 0, or -1 when *t is at
  /// neither end (nothing evaluated).
  int EvaluateAcrossKnot(double* t, Point& p, Vector* d1, Vector* d2);
  /// The Cartesian curve points at params, one row each.
  Line PointsAt(const Vector& params);
  /// out = chord samples within tol, span by span through the Bezier form
  /// (bezierRefinement: the matrix to it, or null). Result: out.
  ParamPointList& Polygonize(ParamPointList& out, double tol, Matrix* bezierRefinement = nullptr);
  /// Samples the surface image of this parameter-plane curve into out within
  /// the fifth value of tol. Result: 0.
  int PolygonizeOnSurface(QelNurbsSurface& s, ParamPointList& out, const VjTolerance& tol);
  /// Appends to out the unit cross directions (tangent x normal of the
  /// surface image) of this (u, v) curve with their parameters, bisecting
  /// each span until pieces are narrower than 1 / max(num_u, num_v) and turn
  /// by less than 100 x tol's fit_tol (at most 10 pending ends). Result: 0.
  int SampleCrossDirections(const QelNurbsSurface& surface, ParamPointList& out, const VjTolerance& tol);
  /// 0, the interior knots where the curve is not smooth (level 0: corners;
  /// 1: also curvature jumps), 1.
  Vector GetBreakParameters(int level);

  /// The parameter of the nearest of 8 samples per span.
  double CoarseNearestParameter(const Point& p);
  /// The parameter of the nearest point on a chord polyline of the curve.
  double EstimateParameter(const Point& p);
  /// Newton search (50 steps) for the foot of p from start (negative: the
  /// coarse estimate); writes *t and *dist. Result: 0 converged, -1 not.
  int ProjectPoint(const Point& p, double* t, double* dist, double start);
  /// The parameters of the closest approach of this curve (*t) and other (*u).
  void EstimateClosestParameters(const QelNurbsCurve& other, double* t, double* u);
  /// For this (u, v) curve on surface: *t = the parameter of the nearest point
  /// of its surface image to p on a polyline within tol's fit_tol. Result: 0.
  int EstimateParameterOnSurface(const Point& p, const QelNurbsSurface& surface, double* t, const VjTolerance& tol);

  /// Appends the break list to out: 0, the interior joints (runs of at least
  /// ord - level - 1 knots) where the tangent direction jumps or exactly one
  /// side is straight (tol's zero, point and angle values), 1.
  void CollectSmoothnessBreaks(doubleArray& out, const VjTolerance& tol, int level);
  /// Moves each joint to the arc-length fraction of the curve before it; a
  /// single piece is left unchanged.
  void ReparametrizeJointsByArcLength();

  /// Makes a 3-wide curve homogeneous (weights 1). Result: this curve.
  QelNurbsCurve& MakeRational();
  /// Clamps a curve with single end knots in place (same shape over the old domain).
  void Clamp();
  /// The same curve with order ord + 1.
  QelNurbsCurve RaiseOrder() const;
  /// The same curve over this curve's knots merged with other's (this curve's
  /// knots are snapped onto the merged ones).
  QelNurbsCurve RefinedToMergedKnots(const QelNurbsCurve& other);
  /// Raises the lower order of the two curves, merges their knots and makes
  /// the polynomial one rational when the other is: both end with one order,
  /// knot vector and dim; shapes are unchanged.
  void MakeCompatible(QelNurbsCurve& other);
  /// This curve becomes its RaiseOrder (order + 1, same shape). Result: this curve.
  QelNurbsCurve& RaiseOrderInPlace();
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
/// The control net of a surface swept by sections along two rails: curves
/// holds section 0, section 1 (or null), rail R0 and rail R1. One row per
/// Greville abscissa of R0, one column per Greville abscissa of section 0;
/// each section's offset from the straight blend between its rail points is
/// carried along in the rails' frame and scaled with the rail distance
/// (keepSectionSize nonzero: not scaled). Homogeneous when section 0 is
/// rational. Result: out.
PointMatrix& TwoRailSweepControlNet(PointMatrix& out, const QelNurbsCurveArray& curves, int keepSectionSize);

class QelNurbsCurveArray : public VjArrayOf<QelNurbsCurve> {
 public:
  using VjArrayOf<QelNurbsCurve>::VjArrayOf;
  /// Reverses curves i and j as needed so that the end of i named by iEndMeets
  /// (nonzero: last) meets the end of j named by jEndMeets.
  void OrientForChaining(int i, int iEndMeets, int j, int jEndMeets);
  /// Moves the joints of curves start .. end - 1 onto common break
  /// parameters: the average breaks when all curves agree in count and
  /// corners, else the nearest of the merged breaks. Result: 0.
  int AlignBreakParameters(int start, int end, const VjTolerance& tol);
  /// Makes curves start .. end - 1 compatible (one order, knot vector, dim).
  /// mode 0: exactly, by pairwise MakeCompatible; 1: refitted on common
  /// breaks within "JWPFITTOL" (polylines re-sampled); both do nothing when the
  /// curves already agree. 2 or more: refitted always.
  void MakeCompatible(int start, int end, int mode);
  /// Reorders, reverses and joins curves that meet end to end (within 1e-2)
  /// with tangents within 0.01 radians; closed curves are never joined.
  void ChainCurves();
};

}  // namespace vjlib
