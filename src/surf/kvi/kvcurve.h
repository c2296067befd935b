// KvCurve: a possibly rational, open, closed or periodic NURBS curve whose
// exact geometry is the B-spline of a kernel wire body with one edge. It is
// the base of every curve kind and a complete curve of its own.
#pragma once

#include "host/tab.h"
#include "kernel/kernel_fwd.h"
#include "kernel/entity.h"
#include "kernel/topology.h"
#include "kvcontrolvertex.h"
#include "kvcurveendid.h"
#include "kvobject.h"
#include "pzge/array.h"
#include "pzge/linear.h"
#include "pzge/matrix3d.h"
#include "pzge/point3d.h"
#include "pzge/vector3d.h"

class KvCurveTrimPoint;

/// A NURBS curve held in a kernel wire body (body, lump, shell, wire, coedge,
/// edge, intcurve, B-spline). A curve without a body is invalid: every
/// operation on it returns at once, with result 1, null pointers, zero counts
/// and values and out-values 0, and does no kernel work.
///
/// When the closed flag is set the first and last kernel control vertices are
/// hidden: visible vertex k is kernel vertex k + 1. The virtual operations are
/// declared in the order the host binds to; do not reorder them.
class KvCurve : public KvObject {
  KV_TYPE_MEMBERS(KvCurve, KvObject, KvI::kTypeCurve)

 public:
  // ---- life cycle --------------------------------------------------------

  /// An invalid curve: no wire body, both flags 0. No kernel work.
  KvCurve() = default;
  /// Copies both flags and, in one modifying kernel block, the other's wire
  /// body; the copy has no body when the other has none or the copy fails.
  KvCurve(const KvCurve& other);
  /// Replaces this curve's body by a copy of the other's (none when the
  /// other has none or the copy fails) and copies both flags; nothing
  /// happens on self-assignment. Result: this curve.
  KvCurve& operator=(const KvCurve& other);
  /// Deletes the wire body, when there is one.
  ~KvCurve() override;
  /// A new KvCurve copied from this one, owned by the caller.
  KV_FIRST_COPY_MEMBER(KvCurve)

 public:
  // ---- virtual operations, in the host's slot order ------------------------

  /// Out: start and end of the edge's parameter range. Result: 0.
  virtual KvI::errCode ParameterRange(double& start, double& end) const;
  /// 1 when t lies in the parameter range widened by resabs at each end
  /// (0 for a t that is not a number).
  virtual int ParameterIsInRange(double t) const;
  /// Out: the end nearer to t by arc length (2 also for the middle), 0 when
  /// t is out of range. Result: 0, or 31 when t is out of range.
  virtual KvI::errCode WhichEnd(double t, KvCurveEndId& end) const;
  /// Out: point, first and second derivative at t (also when t is out of
  /// range). Result: 0, or 22 when t is out of range (a t that is not a
  /// finite number counts as out of range; the kernel leaves the outputs).
  virtual KvI::errCode Evaluate(double t, PzGePoint3d& point, PzGeVector3d& first, PzGeVector3d& second) const;
  /// Out: point and first derivative at t. Result: 0, or 22 out of range.
  virtual KvI::errCode Evaluate(double t, PzGePoint3d& point, PzGeVector3d& first) const;
  /// Out: the point at t. Result: 0, or 22 out of range.
  virtual KvI::errCode Evaluate(double t, PzGePoint3d& point) const;
  /// Out: the coordinates of this class's own point evaluation at t (an
  /// override of the point Evaluate is not used). Result: as that evaluation.
  virtual KvI::errCode Evaluate(double t, double& x, double& y, double& z) const;
  /// Out: the curvature vector (curvature times principal normal) at t.
  /// Result: 0, or 22 out of range.
  virtual KvI::errCode EvaluateCurvature(double t, PzGeVector3d& curvature) const;
  /// Out: the curve points (at most 100) whose tangent line passes through
  /// `point` as seen along `direction`; the array is emptied first.
  /// Result: 0, or 1 (array empty) when there are none.
  virtual KvI::errCode FindTangentPoints(PzGePoint3d const& point, PzGeVector3d const& direction,
                                         PzArray<PzGePoint3d>& out) const;
  /// Out: t and foot of the curve point nearest to `point`, searched from
  /// `guess`. Result: 0; 22 when t is out of range; 36 when the foot is not
  /// perpendicular under the point (t and foot are written in every case).
  virtual KvI::errCode InVert(PzGePoint3d const& point, double& t, PzGePoint3d& foot, double guess) const;
  /// As the InVert above, without a start parameter.
  virtual KvI::errCode InVert(PzGePoint3d const& point, double& t, PzGePoint3d& foot) const;
  /// Out: t and point of the curve that the pick ray hits: the kernel's ray
  /// tests with widening radii, then its end vertices, then the sampling
  /// fallback. Result: 0; 1 with t and hit unwritten, and no kernel work,
  /// for a pick ray without a finite origin and a finite nonzero direction,
  /// or when the fallback fails.
  virtual KvI::errCode RayHitTest(PzGeRay3d const& pick, double& t, PzGePoint3d& hit) const;
  /// Out: the arc length between t0 and t1 (in either order, never
  /// negative). Result: 0, or 1 with length 0 when the kernel cannot
  /// measure it (a parameter that is not a finite number).
  virtual KvI::errCode ArcLength(double t0, double t1, double& length) const;
  /// Out: the arc length over the whole parameter range. Result: 0, or 1
  /// when the kernel could not measure it.
  virtual KvI::errCode ArcLength(double& length) const;
  /// Out: t at arc length `length` from the range start (extrapolated beyond
  /// the end). Result: 0, or 1 with t unwritten when the kernel cannot
  /// answer (a length that is not a finite number).
  virtual KvI::errCode PointAlong(double length, double& t) const;
  /// Out: the point at the range start. Result: as the point Evaluate.
  virtual KvI::errCode FirstPoint(PzGePoint3d& point) const;
  /// Out: the point at the range end. Result: as the point Evaluate.
  virtual KvI::errCode LastPoint(PzGePoint3d& point) const;
  /// Out: the point at the mid parameter. Result: as the point Evaluate.
  virtual KvI::errCode MidPoint(PzGePoint3d& point) const;
  /// Transforms the wire body's geometry in place by the host matrix.
  /// Result: 0; 1 with the curve unchanged for a matrix with an entry that
  /// is not finite, or one that maps the curve onto a point (zero linear
  /// block or zero scaling corner), and when the kernel refused it.
  virtual KvI::errCode TransformBy(PzGeMatrix3d const& matrix);
  /// Reverses the direction: parameter t becomes -t, the range [a, b]
  /// becomes [-b, -a]; the curve becomes rational. Result: 0, or 1 with the
  /// curve unchanged when the new geometry could not be installed.
  virtual KvI::errCode Reverse();
  /// Open curve: reverses it when t is strictly nearer the end, so that the
  /// nearer end comes first. Closed curve: moves the seam to t, keeping the
  /// parameter range, closed and periodic (nothing for t on or beyond an
  /// end). Result: 0; the break's code, or 1 when the change failed, with
  /// the curve unchanged.
  virtual KvI::errCode ChangeTheFirstPoint(double t);
  /// Out: two new open control-vertex curves (type 101), before and after
  /// t, owned by the caller; null for a side with no piece. Result: 31 when
  /// t is out of range, both null; else the code of the last piece's
  /// conversion (1 when a piece could not be made), 0 when none was made.
  virtual KvI::errCode BreakAtParameter(double t, KvCurve*& first, KvCurve*& second) const;
  /// The kernel's own B-spline under the wire body (not a copy; valid until
  /// the next geometry change). Null for an invalid curve.
  virtual bs3_curve_def* GetBs3Curve() const;
  /// Out: a new free copy of the wire's edge, owned by the caller (delete it
  /// with api_del_entity). Result: 0, or 1 with null when none was made.
  virtual KvI::errCode CopyKernelEdge(EDGE*& out) const;
  /// Out: a new copy of the wire body, owned by the caller. Result: 0, or 1
  /// with null when none was made.
  virtual KvI::errCode CopyKernelBody(BODY*& out) const;
  /// The intcurve of the wire's edge (not a copy; valid until the next
  /// geometry change). An invalid curve has none: it gets a shared empty
  /// intcurve whose use raises a kernel error in the caller's block.
  virtual intcurve const& GetIntCurve() const;

  // ---- validity, geometry replacement, kernel copies -----------------------

  /// 1 when the curve holds a wire body, else 0.
  int IsValid() const { return wireBody_ ? 1 : 0; }
  /// Installs `curve` as the curve's geometry in a new wire body, after
  /// regularising it in place with the gap 5 resfit when `regularize` is set.
  /// The old body is replaced only when the new one was made. The caller
  /// keeps `curve` and deletes it; the flags are not touched. When `curve`
  /// is this curve's own B-spline (GetBs3Curve), a copy of it is installed
  /// and `curve` dies with the old body. Result: true when the geometry
  /// was installed.
  bool SetFromBs3Curve(bs3_curve_def*& curve, bool regularize);
  /// Out: a new copy of the B-spline, owned by the caller. Result: 0, or 1
  /// with null for an invalid curve.
  KvI::errCode GetCopyOfBs3Curve(bs3_curve_def*& out) const;
  /// The kernel's loft-section record of the curve: one coedge (the wire's
  /// first) in a new[] array that the receiver releases with delete[].
  /// Empty (no array) for an invalid curve.
  Loft_Connected_Coedge_List GetLoftSection() const;

  // ---- flags -----------------------------------------------------------------

  /// The closed flag.
  int IsClosed() const { return closed_; }
  /// The closed flag too (the periodic flag is not read here).
  int IsPeriodic() const { return closed_; }
  /// 1 when the closed flag is set, the B-spline is marked closed or its end
  /// points coincide within resfit.
  int IsGeometricallyClosed() const;
  /// 1 when the periodic flag is set, the B-spline is marked periodic or its
  /// end points and unit end tangents coincide under the host's global
  /// tolerance.
  int IsGeometricallyPeriodic() const;

  // ---- parameters ---------------------------------------------------------------

  /// 1 when t is not nearer the end than the start of the range.
  int PointNearestToStart(double t) const;

  // ---- control vertices and knots ------------------------------------------------

  /// The degree; Order() is the degree + 1.
  int Degree() const;
  int Order() const { return IsValid() ? Degree() + 1 : 0; }
  /// The kernel's control-vertex count; NumberOfCV() hides the first and
  /// last vertex of a closed-flag curve.
  int AllNumberOfCV() const;
  int NumberOfCV() const;
  /// Kernel control vertex i with its weight (1.0 when not rational); a
  /// zero vertex for an index outside 0 .. AllNumberOfCV() - 1.
  KvControlVertex AllControlVertex(int i) const;
  /// Visible control vertex i (kernel vertex i + 1 when closed); a zero
  /// vertex for an index outside 0 .. NumberOfCV() - 1.
  KvControlVertex ControlVertex(int i) const;
  /// Out: the Greville parameter of kernel vertex i, the mean of the degree
  /// knots after knot i. Result: 0, or 1 with t unwritten for a bad index.
  KvI::errCode AllControlVertexParameter(int i, double& t) const;
  /// As AllControlVertexParameter for visible vertex i.
  KvI::errCode ControlVertexParameter(int i, double& t) const;
  /// The knot count (control vertices + degree + 1).
  int NumOfKnots() const;
  /// Knot i; 0.0 for an index outside the knot vector.
  double Knot(int i) const;
  /// The largest multiplicity of an interior knot value; 1 without any.
  int HighestKnotMultiplicity() const;
  /// Out: the whole definition: degree, rational flag, all kernel control
  /// vertices (weights 1.0 when not rational) and all knots; both tables are
  /// emptied first.
  void NurbsCurveData(int& degree, int& rational, int& numCVs, Tab<KvControlVertex>& cvs, int& numKnots,
                      Tab<double>& knots) const;
  /// Out: the distinct knot values, ascending (table emptied first).
  /// Result: 0.
  KvI::errCode UniqueKnots(Tab<double>& out) const;
  /// Appends the distinct knots within the parameter range, with the range
  /// ends, to what `out` holds, and keeps the table sorted. Result: 0.
  KvI::errCode TrimmedUniqueKnots(Tab<double>& out) const;
  /// Out: the parameters of the tangent discontinuities, ascending (table
  /// emptied first). Result: 0.
  KvI::errCode TangentDiscontinuities(Tab<double>& out) const;

  // ---- planarity -------------------------------------------------------------------

  /// The unit normal of the plane the control polygon lies nearest to; zero
  /// when the control points are collinear.
  PzGeVector3d AveragePlaneNormal() const;
  /// Out: the average plane normal. Result: 1 when every control vertex lies
  /// in that plane, else 0 (also for a straight curve).
  int IsPlanar(PzGeVector3d& normal) const;
  /// Out: the common plane's normal (when one is found). Result: 1 when this
  /// curve and `other` lie in one plane, else 0.
  int AreCoPlanar(KvCurve const* other, PzGeVector3d& normal) const;

  // ---- knot re-parametrisation (control points kept, flags kept) ------------------

  /// Knots from the cumulative chords between the points at successive
  /// distinct knots, range [0, total chord]. Result: 0, or 1 unchanged when
  /// the new geometry could not be installed.
  KvI::errCode SetChordLengthKnots();
  /// Clamped, equally spaced knots on [0, 1]. Result: 0, or 1 unchanged.
  KvI::errCode SetUniformKnots();
  /// Knots from the cumulative square roots of the span arc lengths,
  /// iterated until the length settles (at most 31 passes). Result: 0, or
  /// 1 when a pass could not install its geometry.
  KvI::errCode SetCentripetalKnots();
  /// Maps the parameter range linearly onto [a, b]. Result: 0, or 1
  /// unchanged when the new geometry could not be installed.
  KvI::errCode Reparameterize(double a, double b);

  // ---- intersection ---------------------------------------------------------------------

  /// Out: the intersection of this curve with `other` nearest (by arc
  /// length) to the parameters of near1 and near2, as trim points (out1 on
  /// this curve, out2 on other; a direction 0 of a near point becomes the
  /// side of the intersection). Works under resabs = 1e-4 of the shorter
  /// length, restored on every path. Result: 0, or 21 (outputs unchanged)
  /// when the curves do not meet within their ranges; 1 (outputs unchanged)
  /// when a near parameter is not a finite number.
  KvI::errCode CurveCurveIntersect(KvCurve const* other, KvCurveTrimPoint const& near1,
                                   KvCurveTrimPoint const& near2, KvCurveTrimPoint& out1,
                                   KvCurveTrimPoint& out2) const;

 protected:
  BODY* wireBody_ = nullptr;  ///< owned wire body, set by SetWireBody; null: invalid curve
  int closed_ = 0;            ///< made closed: hides the end control vertices
  int periodic_ = 0;          ///< made periodic

  /// Makes body (owned from now on; null for none) the wire body, without
  /// deleting the one it replaces, and keeps its edge for the queries.
  void SetWireBody(BODY* body);

 private:
  EDGE* wireEdge_ = nullptr;  // the wire body's one edge: walked once, read by every query
  EDGE* WireEdge() const;
  COEDGE* WireCoedge() const;
  KvI::errCode EvaluateKernel(double t, PzGePoint3d& point, PzGeVector3d* first, PzGeVector3d* second) const;
  int HiddenOffset() const { return closed_ ? 1 : 0; }
  template <class Edit>
  KvI::errCode RebuildRational(Edit&& edit, bool markPeriodic, bool regularize);
  KvI::errCode SetCentripetalKnotsOnce();
};

// The trim points and the trimmed curve complete this header: they need the
// whole KvCurve, and every user of a curve may meet them.
#include "kvcurvetrim.h"
