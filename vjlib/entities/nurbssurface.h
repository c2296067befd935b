// The NURBS surface of the surface library: a control net of rows in u and
// columns in v, a knot vector and an order per direction, an optional offset
// applied at evaluation time, a trim border in parameter space and a one-span
// power-form evaluation cache. A surface is evaluated by one thread at a time.
#pragma once

#include "algorithms/box.h"
#include "core/grid.h"
#include "core/line.h"
#include "core/vjarray.h"
#include "entities/entity.h"
#include "entities/knotvector.h"

namespace vjlib {

class Border;
class PatchGrid;
class QelNurbsCurve;
class QelNurbsSurfaceArray;
class VjTolerance;
class doubleArray;

/// A tensor-product B-spline surface. shared nonzero: the surface owns none of
/// its six objects (knots, nets, border, patch grid); its next copy takes them.
class QelNurbsSurface : public VjSurface {
 public:
  short shared = 0;                 ///< the hand-over flag, as above
  short trim_mode = 0;              ///< 2: point inversion stays inside the border
  short offset_kind = 0;            ///< 0 none, 1 along the normal, 2 with the sideways second value
  short dim = 0;                    ///< control point width: 3, or 4 homogeneous
  int ord_u = 0;                    ///< order in u
  int ord_v = 0;                    ///< order in v
  int num_u = 0;                    ///< control points in u (rows of the net)
  int num_v = 0;                    ///< control points in v (columns of the net)
  double orientation = 1.0;         ///< sign of the normal and the offset
  double offset_distance = 0.0;     ///< offset along the unit normal
  double offset_second = 0.0;       ///< second offset value (kind 2)
  double tolerance = 0.025;         ///< per-surface tolerance
  double lower_u = 0.0;             ///< cached span: start in u
  double upper_u = -1.0;            ///< cached span: end in u; -1: nothing cached
  double lower_v = 0.0;             ///< cached span: start in v
  double upper_v = 0.0;             ///< cached span: end in v
  PointMatrix* span_patch = nullptr;  ///< cached span: ord_u x ord_v power-form coefficients, highest first
  KnotVector* knots_u = nullptr;    ///< num_u + ord_u knots
  KnotVector* knots_v = nullptr;    ///< num_v + ord_v knots
  PointMatrix* poles = nullptr;     ///< num_u x num_v control points of width dim
  Border* border = nullptr;         ///< trim border; empty when untrimmed
  PatchGrid* patch_grid = nullptr;  ///< Bezier patch cache, or null
  int span_rebuilds = 0;            ///< number of times the span cache was built

  /// An empty surface: no net or knots, an empty border.
  QelNurbsSurface();
  /// Allocate(dim, ordU, ordV, numU, numV): knot and pole values unset.
  QelNurbsSurface(int dim, int ordU, int ordV, int numU, int numV);
  /// A copy: takes src's six objects when src is shared, else deep copies
  /// (patch grid then null); the span cache stays valid.
  QelNurbsSurface(const QelNurbsSurface& src);
  QelNurbsSurface& operator=(const QelNurbsSurface&) = delete;
  /// Skinning: rows holds num_v polylines of num_u u-control points; each set
  /// "point i of every polyline" is interpolated in v (order and knots of
  /// vCurve) into row i of the net; u form from uCurve.
  QelNurbsSurface(const LineArray& rows, const QelNurbsCurve& uCurve, const QelNurbsCurve& vCurve);
  /// Grid interpolation: the num_u x num_v points are interpolated along rows,
  /// then along columns, with the orders and knots of the two curves.
  QelNurbsSurface(const PointMatrix& points, const QelNurbsCurve& uCurve, const QelNurbsCurve& vCurve);
  /// Surface of revolution: every pole of profile turned about the axis
  /// through centre from a0 to a1 (taken ascending; a sweep above 2 pi by
  /// more than 1e-5 is reduced by 2 pi) along an exact rational arc. u: the
  /// profile's order, poles and knots; v: the arcs'; dimension 4.
  QelNurbsSurface(const Point& centre, const Vector& axis, const QelNurbsCurve& profile, double a0, double a1);
  /// Bicubic interpolation: the polynomial order 4 x 4 surface through src's
  /// points (offset included) at us x vs (ascending, at least two values
  /// each, from 0 to 1), leaving the grid's border rows and columns along
  /// src's derivatives.
  QelNurbsSurface(const QelNurbsSurface& src, const doubleArray& us, const doubleArray& vs);
  /// Fillet between contact curve c1 (in s1's parameters) and c2 (in s2's):
  /// cubic Bezier sections across (u; row 0 on s1, row 3 on s2), tangent to
  /// both surfaces and pointing at their tangent planes' meeting line, with
  /// handles from the radius r0 .. r1 (smooth nonzero: a smooth step) over
  /// the stretch t0 .. t1 of the whole fillet; v along the lifted c1. Where
  /// the tangent planes are parallel the sections aim at the chord midpoint.
  QelNurbsSurface(QelNurbsCurve* c1, QelNurbsSurface* s1, QelNurbsCurve* c2, QelNurbsSurface* s2, double r0,
                  double r1, int smooth, double t0, double t1);
  /// Rail constructor: the surface through the pieces' iso-curves at the
  /// rail's Greville abscissae (piece k covering railParams[k] ..
  /// railParams[k + 1] of the rail), with exactly the rail's order and knots in v.
  QelNurbsSurface(const QelNurbsCurve& rail, const doubleArray& railParams, const QelNurbsSurfaceArray& pieces);
  /// Frees the six objects unless shared.
  ~QelNurbsSurface() override;

  /// Type code 16, as int and as short.
  int GetTypeCode() const override { return kQelNurbsSurface; }
  short GetTypeCodeShort() const override { return kQelNurbsSurface; }
  /// A heap copy.
  QelEntity* Clone() const override { return new QelNurbsSurface(*this); }
  /// Applies the 4 x 4 transform m to the net (a polynomial net through
  /// homogeneous form and back); invalidates the cache.
  void Transform(const Matrix& m) override;
  /// The point at (u, v) (see Evaluation in surfeval.cpp).
  void EvalPoint(double u, double v, Point& p) override;
  /// The point and first partial derivatives at (u, v).
  void EvalPointDerivs(double u, double v, Point& p, Vector& du, Vector& dv) override;

  /// Resets the bookkeeping (flags, offset, tolerance 0.025, patch grid
  /// pointer, span cache) without touching the data.
  void ResetState();
  /// Stores the sizes and allocates knots, net, span patch (values unset) and
  /// an empty border on fresh storage; then ResetState.
  void Allocate(int dim, int ordU, int ordV, int numU, int numV);
  /// The empty surface on existing storage (frees nothing).
  void InitEmpty();
  /// offset_distance = distance (added to the current one when add is
  /// nonzero), offset_second = second; kind 2 when second is nonzero, 1
  /// otherwise, 0 when both are 0. Result: this surface.
  QelNurbsSurface& SetOffset(double distance, double second, int add);
  /// Marks the span cache empty.
  void InvalidateCache() { upper_u = -1.0; }
  /// 1 when knots and net are present and fit the sizes.
  bool Evaluable() const;

  /// Makes the span of (u, v) the cached span (inclusive ends keep it; a
  /// parameter of 1 or more takes the last span).
  void SelectSpan(double u, double v);
  /// Point, first and second partial derivatives at (u, v) (argument order
  /// as written: duv before duu and dvv).
  void EvalPointDerivs2(double u, double v, Point& p, Vector& du, Vector& dv, Vector& duv, Vector& duu, Vector& dvv);
  /// Point, first derivatives and the oriented unit normal n, with fallbacks
  /// at collapsed edges and degenerate points.
  void EvalNormal(double u, double v, Point& p, Vector& du, Vector& dv, Vector& n);
  /// The first Cartesian coordinate of the point into *x.
  void EvalX(double u, double v, double* x);
  /// The point and first derivatives just across the cached span's nearest
  /// edge. Result: 0, or -1 (nothing written) when (u, v) is farther than
  /// 1e-6 from every edge.
  int EvalPointDerivsAcrossKnot(double u, double v, Point& p, Vector& du, Vector& dv);

  /// out = the iso-curve at t: dir 0 the curve in u at v = t, dir 1 the curve
  /// in v at u = t; kind 0 position, 1 cross derivative, 2 position carrying
  /// the kind-1 curve as its normal curve. Result: out.
  QelNurbsCurve& GetIsoCurve(QelNurbsCurve& out, int dir, int kind, double t);
  /// Exchanges u and v (net, span patch, knots, orders, counts, border
  /// coordinates); deletes the patch grid; negates orientation. Result: this surface.
  QelNurbsSurface& SwapUV();
  /// out = 0, the u knots (v with inV) where the surface creases (normal
  /// against the right tangent beyond tol, or the tangent turning beyond
  /// 8 tol) at joints of continuity up to C`level`, 1; level 1 also merges the
  /// control curves' breaks. The v search exchanges u and v while it runs
  /// (the patch grid is dropped). Result: out.
  Vector& FindKinkParameters(Vector& out, int level, int inV, double tol);
  /// 0: a crease across a knot line; 1: none, but a control curve has a
  /// curvature break; 2: smooth. Exchanges u and v while it runs (the patch
  /// grid is dropped).
  int CheckSmoothness();
  /// 1 when (u, v) lies on no span edge, or the derivative across the edge
  /// (dir 0: in u, else in v) stays in the tangent plane within tol; else 0.
  int IsTangentPlaneContinuous(int dir, double u, double v, double tol);
  /// Newton search (50 steps) for where the normal projection of curve
  /// crosses the iso-line u = w (fixU nonzero; s is v) or v = w (fixU 0, run
  /// on the exchanged surface and exchanged back). *s: start in, best out;
  /// *t: the last curve parameter. Result: 0 converged, -1 failed.
  int RefineProjection(const QelNurbsCurve& curve, int fixU, double w, double* s, double* t);
  /// Appends the merged break lists of all control rows in v (inV nonzero) or
  /// in u (inV 0, run on the exchanged surface and exchanged back) to out.
  void CollectSmoothnessBreaks(int inV, doubleArray& out, const VjTolerance& tol);
  /// Replaces this surface's data by other's, which is marked shared; with
  /// keepAttributes 0 also takes other's trim mode, offset, orientation and
  /// tolerance. Result: this surface.
  QelNurbsSurface& TakeData(QelNurbsSurface& other, int keepAttributes);
  /// Makes a 3-wide net homogeneous (weights 1); a rational surface is left
  /// alone. Result: this surface.
  QelNurbsSurface& MakeRational();
  /// The box of the net, grown on every side by |offset_distance +
  /// offset_second| when an offset is set.
  Box GetBoundingBox() const;

  /// Newton search for the (u, v) nearest target, from start (null: the
  /// nearest control point). target is overwritten with the surface point
  /// found, its distance goes to *distance. Result: 0 converged, -1 not.
  int InvertPoint(Point& target, Point& uv, double* distance, const Point* start);
  /// out = the part over [ua, ub] x [va, vb], knots renormalised; withBorder
  /// nonzero also carries the border over.
  void SubSurface(QelNurbsSurface& out, double ua, double va, double ub, double vb, int withBorder);
  /// This surface followed in v by other (firstLength: this surface's share
  /// of the joined v range; align, smooth: the join options). A pair that
  /// cannot be joined leaves this surface unchanged. Result: this surface.
  QelNurbsSurface& JoinAlongV(const QelNurbsSurface& other, double firstLength, int align, int smooth);
  /// Refines start parameters onto the intersection with other. Result: 0 or
  /// more on success, negative on failure.
  int FindIntersectionPoint(QelNurbsSurface& other, int dir, double ratio, Point& uvThis, Point& uvOther,
                            Point& pointThis, Point& pointOther);
  /// 1 when both orders are at most 2, a span is cached and its first
  /// (twist) coefficient has |x| + |y| + |z| below 1e-8: the span is a flat
  /// parallelogram. Otherwise 0.
  int IsFirstSpanCoefficientZero() const;

  /// out = u parameters for a bicubic refit within tol: seed merged with
  /// the knots of tolerance approximations of the iso-curves v = isoValues
  /// (an offset surface also gets midpoints where its interpolant strays).
  /// Result: 1 when an approximation needed 10 or more times the iso-curve's
  /// poles, else 0.
  int CollectRefitParameters(const doubleArray& seed, const doubleArray& isoValues, double tol, doubleArray& out);
  /// Replaces the surface (offset included) by a bicubic interpolation on a
  /// grid chosen from its breaks and iso-curve approximations within tol;
  /// the orientation, trim mode and border are kept, the offset is baked in.
  /// Result: 0 replaced; -1 left unchanged (an approximation was too long).
  int RefitBicubic(double tol);
  /// out = this surface cut to v in [0, 1 - cutThis], a cubic strip tangent
  /// to both, and other (compatible in u) cut to v in [cutOther, 1], joined
  /// in v. Result: out.
  QelNurbsSurface& BridgeSurfaces(QelNurbsSurface& out, const QelNurbsSurface& other, double cutThis,
                                  double cutOther);
  /// Replaces this surface by BridgeSurfaces when that is not empty.
  /// Result: this surface.
  QelNurbsSurface& BridgeJoin(const QelNurbsSurface& other, double cutThis, double cutOther);
  /// 1 when a first derivative vanishes (below 2e-8) at the corner (0, 0) or
  /// (1, 1), or a boundary iso-curve is shorter than 0.001; else 0.
  int IsDegenerate();
  /// Replaces the poles of each boundary row or column whose iso-curve is
  /// shorter than 0.001 (but not 0) by their centroid (weights kept).
  /// Result: this surface.
  QelNurbsSurface& CollapseDegenerateEdges();
  /// Collapses degenerate edges, then cuts off thin strips (up to 2e-3 wide)
  /// along which a corner derivative vanishes; withBorder is passed to
  /// SubSurface. Result: this surface.
  QelNurbsSurface& TrimDegenerateBorders(int withBorder);
  /// Clamps the u (inU nonzero) and v (inV nonzero) knot vectors by knot
  /// insertion, keeping the counts and the shape over the domain; then
  /// renormalises both knot vectors (also with both flags 0).
  void Clamp(int inU, int inV);
  /// Pushes apart knots that lie within 1e-6 of a distinct value; the net is
  /// not changed.
  void SeparateNearKnots();

 private:
  struct Derivs;
  void DeleteData();
  void BaseDerivs(double u, double v, int order, Derivs& d);
  void OffsetPoint(const Derivs& d, double* P) const;
  void OffsetFirstDerivs(const Derivs& d, double* du, double* dv) const;
  void OffsetSecondDerivs(double u, double v, Vector& duv, Vector& duu, Vector& dvv);
  void EvalOffsetPoint(double u, double v, double* P);
};

}  // namespace vjlib
