// Internal helpers of the Kv layer: conversions between host values and the
// kernel's, the clamped knot vector and the cubic straight line, clean-up of
// control points and knots before they reach the kernel, and the geometry of
// the hidden control vertices of closed and periodic curves and surfaces,
// and the guard that deletes a method's scratch kernel entities.
//
// The kernel-touching helpers run their own kernel API block (they are also
// called from inside other blocks: the kernel lock is re-entrant) and report
// a kernel failure only through the state they leave: a curve they were asked
// to rebuild is then left as it was.
#pragma once

#include "host/tab.h"
#include "kernel/bs3_curve.h"
#include "kernel/entity.h"
#include "kernel/kernel_fwd.h"
#include "kernel/values.h"
#include "pzge/matrix3d.h"
#include "pzge/point2d.h"
#include "pzge/point3d.h"
#include "pzge/tol.h"
#include "pzge/vector3d.h"

class KvCurve;

/// Deletes the kernel entity it holds (null: nothing) when it goes out of
/// scope, so that the scratch copies a method makes never outlive it.
struct KvEntityGuard {
  ENTITY* entity = nullptr;
  ~KvEntityGuard() {
    if (entity) api_del_entity(entity);
  }
};

// ---- host <-> kernel values ------------------------------------------------

/// Reads the x, y, z of any three-double value (host point or vector, kernel
/// position or vector).
template <class T>
double KvCoordinate(T const& v, int i) {
  if constexpr (requires { v.x(); })
    return i == 0 ? v.x() : (i == 1 ? v.y() : v.z());
  else
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

/// Copies the three doubles of `from` into `to` (any of the host point and
/// vector and kernel position and vector types), unchanged. Result: `to`.
template <class To, class From>
To& CopyPoint3d(To& to, From const& from) {
  to = To(KvCoordinate(from, 0), KvCoordinate(from, 1), KvCoordinate(from, 2));
  return to;
}

/// Copies a host 2-D point into a kernel parameter position or back.
/// Result: `to`.
inline par_pos& CopyPoint2d(par_pos& to, PzGePoint2d const& from) { return to = par_pos(from.x, from.y); }
inline PzGePoint2d& CopyPoint2d(PzGePoint2d& to, par_pos const& from) { return to = PzGePoint2d(from.u, from.v); }
inline PzGePoint2d& CopyPoint2d(PzGePoint2d& to, PzGePoint2d const& from) { return to = from; }

/// The x and y of a position as a 2-D point (z dropped). Result: `out`.
inline PzGePoint2d& PositionToPoint2d(PzGePoint2d& out, position const& p) { return out = PzGePoint2d(p.x(), p.y()); }
/// The position (x, y, 0) of a 2-D point, as parameter-space curves take it.
/// Result: `out`.
inline position& Point2dToPosition(position& out, PzGePoint2d const& p) { return out = position(p.x, p.y, 0.0); }
/// The kernel unit vector of a host vector (normalised; zero stays zero).
/// Result: `out`.
inline unit_vector& MakeUnitVector(unit_vector& out, PzGeVector3d const& v) { return out = unit_vector(v.x, v.y, v.z); }

/// v normalised with the host's global tolerance; a zero v stays zero.
inline PzGeVector3d KvUnitOrZero(PzGeVector3d v) {
  if (v.lengthSqrd() > 0.0) v.normalize();
  return v;
}

/// The host point of a kernel position and the host vector of a kernel vector.
inline PzGePoint3d KvHostPoint(position const& p) { return {p.x(), p.y(), p.z()}; }
inline PzGeVector3d KvHostVector(vector const& v) { return {v.x(), v.y(), v.z()}; }
/// The kernel position of a host point.
inline position KvKernelPosition(PzGePoint3d const& p) { return {p.x, p.y, p.z}; }

/// Converts a host matrix (column vectors, translation in column 3) into the
/// kernel transform acting on row vectors: affine part the transpose of the
/// linear block, translation column 3, scaling the corner m[3][3]. The
/// transform is flagged as a rotation, as a reflection when the linear block
/// mirrors (negative determinant) and as a shear when its columns are not
/// orthogonal or not of one length; the perspective row is ignored. Runs as
/// a modifying kernel block. Out: `out`. Result: 0.
int MatrixToTransf(PzGeMatrix3d const& m, transf& out);

/// Clamped uniform knots on [0, 1] for numCVs control points of the given
/// degree (numCVs >= degree + 1): degree + 1 zeros, the simple interior knots
/// j / (numCVs - degree), degree + 1 ones. Out: numKnots = numCVs + degree + 1
/// and `knots`, from the kernel heap (released with acis_discard); 0 and
/// null for a negative degree, fewer than degree + 1 control points or a
/// knot count beyond the range of an int.
void MakeKnotVector(int degree, int numCVs, int& numKnots, double*& knots);

/// Makes `curve` rational with weights 1.0, keeping its points, knots and its
/// closed and periodic marks; a rational curve is left as the same object.
/// The rebuilt curve replaces the old one only when it was made: on a kernel
/// failure `curve` is the caller's unchanged curve. Result: 0.
int MakeBs3CurveRational(bs3_curve_def*& curve);

/// The straight cubic Bezier from start to end with uniform parameter speed
/// on [0, 1] (control points at thirds, not rational, open). Out: `out`, a
/// new kernel curve owned by the caller; left unset on a kernel failure.
/// Result: 0.
int MakeCubicLineCurve(PzGePoint3d const& start, PzGePoint3d const& end, bs3_curve_def*& out);

/// The end test of a B-spline: marks it closed when its end points are
/// equal under tol, and then periodic as well when its unit end tangents
/// are too. Result: 0 for neither, 1 closed, 2 closed and periodic.
int MarkMeetingEnds(bs3_curve bs, PzGeTol const& tol);

/// Owns a kernel B-spline and deletes it when it leaves scope (inside a
/// kernel block: the deletion is kernel work).
struct Bs3Guard {
  bs3_curve curve = nullptr;
  ~Bs3Guard() { bs3_curve_delete(curve); }
};

/// The kernel's B-spline data of one curve, extracted with
/// bs3_curve_to_array, with its closed and periodic marks; the arrays are
/// released with the object.
struct KvBs3Data {
  /// Extracts `curve` (which must not be null).
  explicit KvBs3Data(bs3_curve curve);
  KvBs3Data(const KvBs3Data&) = delete;
  KvBs3Data& operator=(const KvBs3Data&) = delete;
  ~KvBs3Data();
  /// Gives a non-rational curve one weight 1.0 per control point (the
  /// rational flag is left as read).
  void EnsureWeights();

  int dim = 3, degree = 0;
  logical rational = FALSE;
  int numPoints = 0;
  position* points = nullptr;
  double* weights = nullptr;  ///< null when not rational (until EnsureWeights)
  int numKnots = 0;
  double* knots = nullptr;
  logical closed = FALSE;    ///< bs3_curve_closed of the curve
  logical periodic = FALSE;  ///< bs3_curve_periodic of the curve
};

// ---- clean-up of points and knots --------------------------------------------

/// x rounded to four decimals, halves away from zero for positive x, towards
/// zero for negative x (0.00027 -> 0.0003, -0.00027 -> -0.0002). A value
/// too large to have digits below the fourth decimal, an infinity or a NaN
/// is returned as it is.
double RoundToFourDecimals(double x);

/// Snaps n nearly planar points onto one plane in place: the plane through
/// their centroid with the normal summed from consecutive chord cross
/// products, or a coordinate plane at the rounded centroid coordinate when
/// that normal lies within 0.01 of an axis. Points move only when every one
/// lies within 5e-4 of the plane. Nothing happens for n <= 2, nor when a
/// point is not finite. Result: 0.
int FlattenNearPlanarPoints(int n, position* pts);

/// Applies FlattenNearPlanarPoints to the control points of `curve`, in
/// place, keeping the weights. Result: 0.
int FlattenNearPlanarCurve(bs3_curve_def*& curve);

/// Flattens the control points of two curves together (a's first), so that
/// two nearly coplanar curves end exactly coplanar. Result: 0.
int FlattenNearPlanarCurvePair(bs3_curve_def*& a, bs3_curve_def*& b);

/// Makes two curves exactly coplanar: flattens copies of their B-splines
/// together and reinstalls each (regularised) in its curve. A curve whose
/// reinstallation fails keeps its geometry; nothing happens when either is
/// null. Result: 0.
int MakeCurvesCoplanar(KvCurve* c1, KvCurve* c2);

/// Spreads runs of equal consecutive points (equal within the gap, at most
/// 0.004 of the polygon's length) apart in steps of twice that gap along
/// the mean of the chords beside the run: centred inside the polygon,
/// starting at the first point for a run at the start, ending at the last
/// point for a run at the end. Nothing moves when a point is not finite.
/// Result: 1 when any run was found, else 0.
int SeparateCoincidentPoints(int n, position* pts, double gap);

/// Pushes interior knots closer than 10000 knot tolerances of the range apart
/// (keeping the end clamp) and separates coincident control points with the
/// gap; rebuilds `curve` only when something changed, keeping its rational
/// flag and its closed and periodic marks. On a kernel failure `curve` is
/// the caller's unchanged curve.
void RegularizeBs3Curve(bs3_curve_def*& curve, double gap);

/// RegularizeBs3Curve for a parameter-space curve, through its 3-D image.
/// On a kernel failure `curve` is the caller's unchanged curve.
void RegularizeBs2Curve(bs2_curve_def*& curve, double gap);

/// 1 when a and b differ by less than tol (or compare equal, which includes
/// a comparison with a NaN), else 0.
int NearlyEqual(double a, double b, double tol);

// ---- hidden control-vertex geometry --------------------------------------------

/// Where the dependent vertex B (weight wB) goes when the visible vertex moves
/// from C (weight wC) to N (weight wN), seen from the reference vertex A: B is
/// displaced by (N - C) scaled with s / |C - A|, s = |B - A| when B is not
/// farther from A than C, else |C - A| / 2; likewise its weight. When C
/// coincides with A (within 1e-10), B and wB are returned unchanged. wA is
/// not used. Out: outPoint, outWeight. Result: 0.
int MoveInnerControlVertex(PzGePoint3d const& A, double wA, PzGePoint3d const& B, double wB, PzGePoint3d const& N,
                           double wN, PzGePoint3d const& C, double wC, PzGePoint3d& outPoint, double& outWeight);

/// Where the line from P0 through P1 meets the line from P2 through P3, in
/// homogeneous coordinates (the law of sines in the triangle P0, P2, X), with
/// the weight of that point; reads resabs under the kernel lock. Out: outPoint, outWeight, written only on
/// success. Result: 0, or 1 when the lines are parallel or give no finite
/// point (outputs untouched); callers test it.
int TangentLinesIntersection(PzGePoint3d const& P0, double w0, PzGePoint3d const& P1, double w1,
                             PzGePoint3d const& P2, double w2, PzGePoint3d const& P3, double w3,
                             PzGePoint3d& outPoint, double& outWeight);

// ---- control nets ------------------------------------------------------------------------

/// The tolerance under which the library compares kernel points: resfit for
/// points, resabs for vectors. Read under the kernel lock: resabs is changed
/// for the length of an intersection, which holds the lock.
PzGeTol KernelPointTolerance();

/// The kernel's pole flags of the numU x numV net (row by row, entry
/// r * numV + c): poleU gets 1 when the whole first row coincides with its
/// first point within resfit, plus 2 when the last row does; poleV the same
/// for the first and last columns. Result: 0.
int FindCollapsedNetEdges(int numU, int numV, position const* net, int& poleU, int& poleV);

// ---- lofts and shared knots ----------------------------------------------------------------

/// Raises every pair of the n curves to one degree and knot vector, then
/// maps each onto [0, 1]. A kernel failure may leave some pairs done.
/// Result: 0.
int MakeCurvesCompatible(int n, bs3_curve_def** curves);
/// The loft of n compatible curves at params (curve k the u-line at
/// params[k]), rebuilt rational in both directions with every weight 1.
/// Result: the new surface (caller owns), or null when the kernel refused.
bs3_surf_def* LoftCurvesRational(int n, bs3_curve_def** curves, double* params);
/// A knot of the table of UnifyVKnots: value and multiplicity.
struct KvKnotRun {
  double value;
  int multiplicity;
};
/// Gives the surfaces one v knot vector: each is mapped onto [0, 1] in v,
/// their knot runs are merged (values closer than resabs count as one, the
/// larger multiplicity kept) and every knot past the first is raised to its
/// multiplicity in each surface. Result: 0.
int UnifyVKnots(Tab<bs3_surf_def*>& surfaces);
/// 1 when the knots are clamped for degree: degree + 1 equal knots at each
/// end (within bs3_curve_knottol inclusive) and no interior run above the
/// degree; else 0 (also for fewer than 2 degree + 2 knots).
int CheckClampedKnots(Tab<double>& knots, int degree);
/// The qsort comparator of doubles, ascending: -1, 1, or 0 (also for
/// unordered values).
int CompareDoubles(const void* a, const void* b);
