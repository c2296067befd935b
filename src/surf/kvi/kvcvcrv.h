// KvCVCurve: the editable control-vertex NURBS curve, built from control
// vertices, full NURBS data, an evaluator, a kernel edge or any other curve,
// edited by vertex, knot, degree, form, extension and refit, and stored in
// the host's scene files.
#pragma once

#include "host/storage.h"
#include "kvcurve.h"

class KvProceeduralCurve;

/// A control-vertex curve: a KvCurve with no state of its own beyond the
/// wire body and the two flags. Every edit rebuilds the kernel B-spline and
/// replaces the wire body; an edit whose new geometry could not be
/// installed returns 1 and leaves the curve as it was. Indices of control
/// vertices are visible indices (kernel index + 1 under the closed flag)
/// unless a member says otherwise. On an invalid curve (no wire body) every
/// edit returns 1 and does nothing.
class KvCVCurve : public KvCurve {
  KV_TYPE_MEMBERS(KvCVCurve, KvCurve, KvI::kTypeCVCurve)

 public:
  // ---- construction (a constructor that fails leaves the curve invalid) ----

  /// An empty, invalid curve with both flags 0. No kernel work.
  KvCVCurve() = default;
  /// A copy of the other's wire body and flags (no open edit is copied).
  KvCVCurve(const KvCVCurve& other) : KvCurve(other) {}
  /// The curve over numCVs (>= 2) control vertices with clamped uniform
  /// knots, then centripetal ones: degree 1, 2 or 3 for 2, 3 or more
  /// vertices. closed non-zero: the last vertex is moved onto the first and
  /// the curve is made closed and periodic (both flags 1); ends within
  /// resfit are joined too, flags 0. Nearly planar vertices are flattened
  /// and coincident neighbours pulled apart. Always rational.
  KvCVCurve(int numCVs, KvControlVertex const* cvs, int closed);
  /// As above with degree order - 1 and the caller's numKnots (= numCVs +
  /// order) knots, kept as given.
  KvCVCurve(int numCVs, KvControlVertex const* cvs, int order, int numKnots, double const* knots, int closed);
  /// The adaptive cubic fit of the evaluator within `tolerance`; both flags
  /// 0; invalid when no fit results (also for a null evaluator).
  KvCVCurve(KvProceeduralCurve const* evaluator, double tolerance);
  /// The B-spline of a kernel edge over the edge's parameter range (an
  /// intcurve's own, any other curve approximated within resfit); the flags
  /// are the kernel curve's closed and periodic tests. Invalid for a null
  /// edge or one without geometry.
  explicit KvCVCurve(EDGE const* edge);
  /// A control-vertex copy of any curve, with its flags: a control-vertex
  /// source is taken over as it is; a circle, fillet or ellipse is refitted
  /// by a cubic within 0.005 of its largest box extent; any other curve is
  /// rebuilt rational over its own control points and knots, and then its
  /// interior knots of full multiplicity are lowered; a trimmed curve gives
  /// its kept part (with the trimmed curve's flags). Invalid for an invalid
  /// or null source, or a trimmed curve that keeps nothing.
  explicit KvCVCurve(KvCurve const* source);
  /// One curve joining the end of `first` nearer to nearFirst to the end of
  /// `second` nearer to nearSecond (the start on a tie); a trimmed input
  /// takes part with its kept part. Ends within `tolerance` with parallel
  /// tangents (within resfit) are welded at the weighted mean of their end
  /// vertices; otherwise a non-zero `merge` concatenates the two control
  /// polygons (end vertices within `tolerance` used once) under clamped
  /// uniform knots of the higher degree, and a zero `merge` bridges the gap
  /// with a blend curve of the two tensions. A welded or bridged result
  /// whose ends meet is marked closed (and periodic when its unit end
  /// tangents agree) in the kernel; the flags stay 0. Invalid for a null or
  /// invalid input, or when the kernel could not connect the pieces.
  KvCVCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond, int merge,
            double tolerance, double tension1, double tension2);
  /// Ends an edit of this curve still open on this thread (dropping it) and
  /// deletes the wire body.
  ~KvCVCurve() override;
  /// A new KvCVCurve copied from this one, owned by the caller.
  KV_COPY_MEMBER(KvCVCurve)

  using KvCurve::SetFromBs3Curve;
  /// Installs `curve` regularised, as KvCurve::SetFromBs3Curve(curve, true);
  /// the caller keeps and deletes `curve`. Result: true when installed (a
  /// failure keeps the old body).
  bool SetFromBs3Curve(bs3_curve_def*& curve);

  // ---- knots -----------------------------------------------------------------

  /// Inserts the knot t once (shape kept, one vertex more); a degree-1
  /// curve is then raised to degree 2 over its vertices. Result: 0, or 1
  /// unchanged when the kernel refused t (outside the range).
  KvI::errCode AddKnot(double t);
  /// Removes the last knot equal to `knot` exactly and the kernel vertex
  /// whose parameter is nearest to it (the lower index on a tie); each
  /// vertex keeps its weight. The two other arguments are not read.
  /// Result: 0; 1 unchanged when no knot equals `knot` or the rebuild failed.
  KvI::errCode RemoveAKnot(double knot, int multiplicity, int& removed);
  /// Lowers by one every interior knot whose multiplicity equals the
  /// degree; nothing is rebuilt when none has, nor for a degree-1 curve
  /// (whose simple knots are its corners). Result: 0, or the first failing
  /// RemoveAKnot's result.
  KvI::errCode RemoveMultipleKnots();

  // ---- control vertices ------------------------------------------------------------

  /// Opens an edit: takes the kernel lock and keeps it until EndCVMods, and
  /// copies the B-spline as the pending edit. Nothing is opened (and no
  /// lock kept) for an invalid curve or while an edit is open on this
  /// thread.
  void BeginCVMods();
  /// Writes visible vertex i into this curve's open edit; on a closed curve
  /// the two hidden seam vertices follow the first and last visible one.
  /// Result: 0; 1 with nothing written unless this curve's edit is open on
  /// this thread, 0 <= i < NumberOfCV() and the kernel took the vertex.
  KvI::errCode SetControlVertexInner(int i, KvControlVertex const& cv);
  /// Closes this curve's open edit: the pending copy, flattened when nearly
  /// planar, becomes the curve's geometry, and the lock kept by BeginCVMods
  /// is left. Does nothing unless this curve's edit is open on this thread.
  void EndCVMods();
  /// BeginCVMods, SetControlVertexInner(i, cv), EndCVMods. Result: that of
  /// SetControlVertexInner (nothing installed when it fails); 1 when no
  /// edit could be opened or the edit could not be installed.
  KvI::errCode SetControlVertex(int i, KvControlVertex const& cv);
  /// Inserts a vertex of weight 1 on the control polygon at parameter t (the
  /// knot t inserted once); a degree-1 curve is then raised to degree 2.
  /// Out: index, the new vertex's index (one lower on a periodic kernel
  /// curve), written on success only. Result: 0; 31 unchanged when t is
  /// outside the range or within the knot tolerance of an end; 1 unchanged
  /// when the rebuild failed.
  KvI::errCode InsertCV(double t, int& index);
  /// Removes visible vertex i (on a closed curve the first or last visible
  /// vertex is first moved onto its inner neighbour), then sets clamped
  /// uniform and centripetal knots. Result: 0; 12 unchanged when no more
  /// than degree + 1 kernel vertices remain; 1 unchanged for an index
  /// outside the visible vertices or a failed rebuild.
  KvI::errCode RemoveControlPoint(int i);
  /// Out: removable, kernel vertex count - degree - 1. Result: 1 when a
  /// vertex can be removed, else 0 (0 and removable 0 for an invalid curve).
  int SafeToRemoveControlPoint(int& removable);
  /// Refits the curve through its own points within `tolerance` and makes
  /// the fit rational. Result: 0; 1 unchanged when the fit needs more
  /// vertices than the curve has, gives no curve, or cannot be installed.
  KvI::errCode RedistributeControlPoints(double tolerance);
  /// Rebuilds the curve as the rational cubic with `count` vertices through
  /// count - 2 of its points at uniformly spaced parameters (after making its
  /// knots centripetal), keeping its end derivatives. Result: 1 for count <
  /// 4 or when the cubic could not be installed; else the result of the
  /// second centripetal pass.
  KvI::errCode RedistributeControlPoints(int count);

  // ---- degree, weights and form ---------------------------------------------------------

  /// Rebuilds the curve with the given degree over the same control points
  /// (clamped uniform, then centripetal knots): not a degree elevation.
  /// Result: 0 (at once for the current degree); 16 for a degree below 2;
  /// 15 for a degree above kernel count - 1; 1 when the rebuild failed.
  /// The curve is unchanged unless the result is 0.
  KvI::errCode ChangeDegree(int degree);
  /// ChangeDegree(degree + 1). Result: its result.
  KvI::errCode IncreaseDegree();
  /// ChangeDegree(degree - 1). Result: its result.
  KvI::errCode ReduceDegree();
  /// Out: maxDegree, kernel count - 1. Result: 1 when the count exceeds
  /// degree + 1, else 0 (0 and maxDegree 0 for an invalid curve).
  int SafeToIncreaseDegree(int& maxDegree);
  /// Makes the curve rational, weights 1.0 where it had none; points,
  /// knots and marks kept. Result: 0, or 1 unchanged when it failed.
  KvI::errCode MakeRational();
  /// Clears both flags; the kernel curve is kept, its former hidden seam
  /// vertices become visible. Result: 0.
  KvI::errCode ChangeToOpen();
  /// Makes an open curve closed and periodic: ends apart get a closing span
  /// tangent to both ends; ends meeting at a corner get a knot in the first
  /// and last span and a tangent-continuous seam; smoothly meeting ends are
  /// kept. Then interior knots of full multiplicity are lowered and both
  /// flags set. Result: 0 (at once when the closed flag is set); 1, flags
  /// and geometry unchanged, when the new curve was not made.
  KvI::errCode ChangeToPeriodic();

  // ---- shape edits -------------------------------------------------------------------------

  /// Extends the curve from the end nearer t (PointNearestToStart) to
  /// `point`, leaving that end along the curve's direction there. Result:
  /// 30 for a curve with the closed flag; 1 unchanged when the span could
  /// not be made or connected; else RemoveMultipleKnots' result.
  KvI::errCode Extend(double t, PzGePoint3d point);
  /// Changes the curve to pass through `point` at t with the direction of
  /// `tangent` (its length is not used) and its speed there. Result: 1
  /// unchanged when the kernel refused the change; else RemoveMultipleKnots'
  /// result.
  KvI::errCode EditCurveByPositionAndTangent(double t, PzGePoint3d const& point, PzGeVector3d const& tangent);

  // ---- storage -------------------------------------------------------------------------------

  /// Writes chunk 1001: kernel closed and periodic marks, rational flag,
  /// kernel vertex count n, degree, knot count k (int32 each), the k knots,
  /// the n points (x, y, z), the n weights when rational (doubles), the
  /// closed and periodic flags (int32). Writing stops at the first failed
  /// write; the chunk is ended in every case. Result: 0, or the failed
  /// write's result; 2 with nothing written for a null stream or an
  /// invalid curve.
  IOResult Save(ISave* stream) const;
  /// Reads chunk 1001, or chunk 1000 (no flags: they are taken from the
  /// kernel marks), and rebuilds the curve. Counts that cannot form a curve
  /// are refused before anything is allocated. Result: 0 with the new
  /// geometry and flags; the stream's failure when the next chunk does not
  /// open; 2 for another chunk id, bad counts or a failed rebuild, or the
  /// first failed read's result; the curve and its flags are unchanged
  /// unless the result is 0. A null stream gives 2.
  IOResult Load(ILoad* stream);

 private:
  bool OpenCVMods();
  bool CloseCVMods(bool install);
  void BuildFromControlVertices(int numCVs, KvControlVertex const* cvs, int degree, int numKnots,
                                double const* knots, int closed);
};
