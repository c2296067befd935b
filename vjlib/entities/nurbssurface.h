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
class ParamPointList;
class Patch;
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
  /// Adopts net, uKnots and vKnots (sizes as given), allocates the span
  /// patch and an empty border, then Validate: an inconsistent surface
  /// comes out with a negative dim.
  QelNurbsSurface(int dim, int ordU, int ordV, int numU, int numV, PointMatrix* net, KnotVector* uKnots,
                  KnotVector* vKnots);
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
  /// The polynomial bicubic through every point of grid (at least 3 x 3
  /// points of width 3): grid row i, column c at the mean chord parameters
  /// (r_i, s_c); 2 rows x 2 columns of poles per grid point. A grid it cannot
  /// take leaves a surface with a negative dim.
  explicit QelNurbsSurface(const PointMatrix& grid);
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

  /// Checks the sizes and repairs the data: simple end knots are clamped,
  /// end knots repeated beyond the order lose repeats together with
  /// coinciding poles, end knots are snapped, and an interior knot of full
  /// multiplicity between coinciding poles loses one copy and one pole.
  /// Result: 1 valid, 0 invalid (dim made negative).
  int Validate();
  /// Copies trim mode, offset, orientation and tolerance into out and empties
  /// out's span cache.
  void CopyAttributesTo(QelNurbsSurface& out) const;
  /// Copies src's sizes, attributes, span cache, net, knots and span patch
  /// (what src lacks stays) and, when both have one, its border. Result: this surface.
  QelNurbsSurface& CopyData(const QelNurbsSurface& src);
  /// A copy of pole (i, j) with the net's width (homogeneous when rational).
  Point GetControlPoint(int i, int j) const;
  /// Pole (i, j) := p's coordinates; empties the span cache.
  void SetControlPoint(int i, int j, const Point& p);
  /// out = the control column index as a curve along u (dir 0), or the
  /// control row index as a curve along v (dir nonzero), with the knots of
  /// that direction.
  void GetControlRowCurve(QelNurbsCurve& out, int dir, int index) const;
  /// True when the surface offset by a further d keeps the direction of
  /// both partial derivatives at two samples per knot span in u and v.
  bool OffsetKeepsOrientation(double d);
  /// The same test at four samples per knot span along the parameter-space curve c.
  bool OffsetKeepsOrientationAlongCurve(const QelNurbsCurve& c, double d);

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
  /// The Bezier patches of the spans (near-duplicate knots separated first):
  /// one array per u span holding one surface per v span; neighbours share
  /// their boundary poles and carry the offset.
  QelNurbsSurfaceArrayArray SplitIntoBezierPatches();
  /// out = samples of the iso-curve v = t (flag 1) or u = t (otherwise)
  /// within the fifth tolerance value (at least 1e-4), refined on the offset
  /// surface when there is an offset. *cache keeps the Bezier-extraction
  /// matrix of that direction for later calls (made when null; the caller
  /// deletes it). Result: out.
  ParamPointList& IsoCurvePolylines(ParamPointList& out, int flag, double t, Matrix** cache,
                                    const VjTolerance& tol);
  /// out = one patch over the surface: the parameters that flatten the iso
  /// control polygons at 0, 0.5 and 1 within tol (offset ones above 0.001
  /// moved onto the offset first) and the bounding box; with flag set a
  /// direction of order above 2 left with its two ends gets five uniform values.
  void MakeSamplingPatch(Patch& out, double tol, int flag);
  /// out = p (null: patch (i, j) of the patch grid) with its parameters
  /// mapped onto span (i, j).
  void GetSpanPatch(Patch& out, int i, int j, Patch* p) const;
  /// out = the 3-D points of the surface at the parameters of span patch
  /// (i, j) (p or the patch grid's, as GetSpanPatch maps it); a bilinear
  /// span of two parameters each without offset takes its corner poles.
  void SpanPatchGrid(PointMatrix& out, int i, int j, Patch* p);
  /// SpanPatchGrid from the patch grid's patch (i, j).
  void SpanPatchGrid(PointMatrix& out, int i, int j);
  /// Re-evaluates the samples of the iso-curve at fixed (alongV: u = fixed,
  /// the samples' t in v; else v = fixed) and inserts midpoints where a chord
  /// longer than tol strays from the surface by more than tol.
  void RefineIsoPolyline(int alongV, double fixed, double tol, ParamPointList* samples);
  /// Fills the knots and net of a surface sized 3, 4, 4, 2 x grid rows, 2 x
  /// grid columns so that it passes through grid (see the grid constructor);
  /// a grid of fewer than 3 x 3 points or repeated neighbours makes dim negative.
  void InterpolateGrid(const PointMatrix& grid);
  /// Writes the control net from the grid points, their v tangents tv, u
  /// tangents tu and twists at the v parameters s and u parameters r: one
  /// cubic Hermite patch per grid cell.
  void BuildHermiteNet(const PointMatrix& grid, const PointMatrix& tv, const PointMatrix& tu,
                       const PointMatrix& twist, const Vector& s, const Vector& r);
  /// out[k] for the boundaries v = 0, u = 1, v = 1, u = 0: -1 ordinary, 0
  /// collapsed (pole box diagonal below tol, on the offset surface when there
  /// is one), 1 coinciding with the opposite boundary (mean pole distance
  /// below tol), 2 coinciding and smooth across the seam. tol 0 means 0.025.
  void ClassifyBoundaries(int out[4], double tol);
  /// 1 when the surface turns smoothly across its seam (direction 1: v = 0
  /// against v = 1; 0: u = 0 against u = 1) at the Greville abscissae along
  /// it, the tangent across the far side leaving the near side's tangent
  /// plane by at most limit (sine); else 0.
  int IsSmoothAcrossSeam(int direction, double limit);
  /// Reverses v (inV nonzero) or u (inV 0): poles and knots (k becomes
  /// 1 - k), the trim border's points alike; drops the patch grid, empties
  /// the span cache and negates the orientation. Result: this surface.
  QelNurbsSurface& Reverse(int inV);
  /// 1 when the surface has no trim border (or an empty one) or (u, v) lies
  /// in the region it bounds; else 0.
  int ContainsParameter(double u, double v) const;
  /// The trim border (may be null), still owned by the surface.
  Border* GetBorder() const { return border; }
  /// The number of trim polylines; 0 without a border.
  short GetBorderLineCount() const;
  /// Deletes the patch grid and clears the pointer.
  void DropPatchGrid();
  /// Raises the v order by one by exact degree elevation (every distinct v
  /// knot gains a copy); the shape, attributes and border stay. Result: this surface.
  QelNurbsSurface& ElevateDegreeV();
  /// A new surface refined in u onto the merge of the u knots and
  /// reference's knots (within 1e-6), with this surface's attributes and
  /// border; this surface's u knots are snapped onto the merge. Result: the
  /// refined surface, or a copy when no knot was added.
  QelNurbsSurface MergeUKnots(const QelNurbsCurve& reference);
  /// Gives this surface and other a common dimension, common orders (by
  /// degree elevation) and a common u knot vector (by knot insertion); the
  /// v knots stay.
  void MakeCompatible(QelNurbsSurface& other);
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
  /// out = the part over [ua, ub] x [va, vb] (clamped to [0, 1]) mapped onto
  /// the unit square, with this surface's attributes; withBorder nonzero also
  /// carries the border over, clipped to the box and refined on the part. An
  /// empty box leaves out unchanged.
  void SubSurface(QelNurbsSurface& out, double ua, double va, double ub, double vb, int withBorder);
  /// Replaces this surface by JoinSurfacesAlongV of itself and a copy of
  /// other, unless that join is empty (then it stays). Result: this surface.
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

/// out = first followed in v by second (consumed): optionally aligned at
/// their common edge (align nonzero; an alignment sum above 0.1 gives an
/// empty out, dim 0), made compatible, the v range shared by firstLength
/// (0: by the mean row lengths) and the junction poles merged (smooth
/// nonzero: the arms aligned too). A first of rows shorter than 1e-5 gives
/// second, a second of such rows gives first unchanged.
void JoinSurfacesAlongV(const QelNurbsSurface& first, QelNurbsSurface& out, QelNurbsSurface second, double firstLength,
                        int align, int smooth);

/// 1 when the cross product of the first derivatives of s is no longer than
/// tol at all of (0.25 | 0.75, 0.25 | 0.75): the surface has no area; else 0.
int IsSurfaceDegenerate(const QelNurbsSurface& s, double tol);

/// Finds the pair of boundary edges (cases 0-7: u = 1, v = 1, u = 0, v = 0,
/// each walked either way) along which first and second meet best, by the
/// squared distances of the edges' end poles and two samples, and reorients
/// both so that first's edge lies at v = 1 and second's at v = 0, both
/// walked with rising u. firstCase and secondCase get the cases found.
/// Result: the best sum (callers judge it).
double AlignSurfacesAtCommonEdge(QelNurbsSurface& first, QelNurbsSurface& second, int* firstCase, int* secondCase);

}  // namespace vjlib
