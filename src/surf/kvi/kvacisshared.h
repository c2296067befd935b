// The operations that every kernel-backed surface answers the same way over
// its kernel B-spline surface (the one AcisCache() returns): net and knot
// queries, evaluation with the repair of degenerate derivatives, inversion
// with the foot test, the ray hit test, edge lookup, the kernel form of a
// net and the control-vertex edit of a kernel surface. Each surface class
// forwards its slots here with its own kernel surface; a null kernel
// surface does no kernel work (errCode results 1, counts 0).
#pragma once

#include <cstdint>

#include "host/storage.h"
#include "host/tab.h"
#include "kernel/kernel_fwd.h"
#include "kernel/values.h"
#include "kvcontrolvertex.h"
#include "kvsurface.h"

/// The arrays of bs3_surface_to_array of one kernel surface, released with
/// the object; `ok` is false when the kernel refused.
struct KvBs3SurfaceData {
  /// Extracts s inside a query block (nothing for a null s).
  explicit KvBs3SurfaceData(bs3_surf_def* s);
  KvBs3SurfaceData(const KvBs3SurfaceData&) = delete;
  KvBs3SurfaceData& operator=(const KvBs3SurfaceData&) = delete;
  ~KvBs3SurfaceData();
  /// The weight of net entry k (1 when not rational).
  double Weight(int k) const { return weights ? weights[k] : 1.0; }

  bool ok = false;
  int dim = 3;
  logical rationalU = FALSE, rationalV = FALSE;
  int formU = 0, formV = 0, poleU = 0, poleV = 0;
  int numU = 0, numV = 0;
  position* points = nullptr;
  double* weights = nullptr;
  int degreeU = 0, numKnotsU = 0, degreeV = 0, numKnotsV = 0;
  double* uKnots = nullptr;
  double* vKnots = nullptr;
};

/// Deletes a kernel surface when it leaves scope.
struct KvBs3SurfaceGuard {
  bs3_surf_def* surface = nullptr;
  ~KvBs3SurfaceGuard();
};

namespace KvAcisShared {

// ---- net and knots ---------------------------------------------------------------------------

/// The operations of KvSurface of the same name over kernel surface s; the
/// user net follows `owner`'s periodic flags.
void NurbsSurfaceData(bs3_surf_def* s, int& degreeU, int& degreeV, int& rational, int& numU, int& numV,
                      Tab<KvControlVertex>& cvs, int& numKnotsU, int& numKnotsV, Tab<double>& uKnots,
                      Tab<double>& vKnots);
int NumberOfCVInU(KvSurface const& owner, bs3_surf_def* s);
int NumberOfCVInV(KvSurface const& owner, bs3_surf_def* s);
void ControlVertices(KvSurface const& owner, bs3_surf_def* s, int& numU, int& numV, Tab<KvControlVertex>& cvs);
KvControlVertex ControlVertex(KvSurface const& owner, bs3_surf_def* s, int i, int j);
KvI::errCode ControlVertexParameter(KvSurface const& owner, bs3_surf_def* s, int i, int j, double& u, double& v);
int AllNumberOfCVInU(bs3_surf_def* s);
int AllNumberOfCVInV(bs3_surf_def* s);
KvControlVertex AllControlVertex(bs3_surf_def* s, int i, int j);
KvI::errCode AllControlVertexParameter(bs3_surf_def* s, int i, int j, double& u, double& v);
int DegreeInU(bs3_surf_def* s);
int DegreeInV(bs3_surf_def* s);
int NumOfKnotsInU(bs3_surf_def* s);
int NumOfKnotsInV(bs3_surf_def* s);
double UKnot(bs3_surf_def* s, int k);
double VKnot(bs3_surf_def* s, int k);
KvI::errCode UniqueUKnots(bs3_surf_def* s, Tab<double>& knots);
KvI::errCode UniqueVKnots(bs3_surf_def* s, Tab<double>& knots);
int HighestKnotMultiplicityInU(bs3_surf_def* s);
int HighestKnotMultiplicityInV(bs3_surf_def* s);
int IsGeometricallyClosedInU(bs3_surf_def* s);
int IsGeometricallyClosedInV(bs3_surf_def* s);
int IsGeometricallyPeriodicInU(bs3_surf_def* s);
int IsGeometricallyPeriodicInV(bs3_surf_def* s);

// ---- range and edges -------------------------------------------------------------------------

KvI::errCode ParameterRange(bs3_surf_def* s, double& uMin, double& uMax, double& vMin, double& vMax);
/// Through owner's ParameterRange.
int ParametersAreInRange(KvSurface& owner, PzGePoint2d const& uv);
/// owner's WhichEdge(uv, id) as 0 u-min, 1 u-max, 2 v-min, 3 v-max, 4 other.
int WhichEdgeIndex(KvSurface& owner, PzGePoint2d const& uv);
/// The "EdgeIdAttribute" of the coedge of `body` whose edge passes nearest
/// to p (the earlier on a tie): 1 to 5, else 0.
int NearestEdgeId(BODY* body, PzGePoint3d const& p);
/// The edge of `owner` that `oldId` names on `oldSurface`, matched by the
/// corner points and inward derivatives of both surfaces. Result: 0, or 1
/// with newId 0 when no edge of owner matches.
KvI::errCode MapEdgeIdFromOldSurface(KvSurface& owner, KvSurfaceEdgeId const& oldId, KvSurface const* oldSurface,
                                     KvSurfaceEdgeId& newId, int& reversed);

// ---- evaluation, inversion and hit test -------------------------------------------------

KvI::errCode EvaluatePoint(bs3_surf_def* s, double u, double v, PzGePoint3d& p);
/// Point and first partials (and second when duu is given), with a
/// vanishing or parallel du (dv) taken a step of resabs times the range
/// inside. The range comes from owner's ParameterRange.
KvI::errCode EvaluateDerivatives(KvSurface& owner, bs3_surf_def* s, double u, double v, PzGePoint3d& p,
                                 PzGeVector3d& du, PzGeVector3d& dv, PzGeVector3d* duu = nullptr,
                                 PzGeVector3d* dvv = nullptr, PzGeVector3d* duv = nullptr);
/// The unit normal, negated when owner's reverse-normal flag is 1; where the
/// kernel gives none, unit(du x dv) of EvaluateDerivatives.
KvI::errCode EvaluateNormal(KvSurface& owner, bs3_surf_def* s, double u, double v, PzGeVector3d& normal);
/// (u, v) of the point of s nearest p, from guess when given.
KvI::errCode InvertPoint(bs3_surf_def* s, PzGePoint3d const& p, par_pos const* guess, double& u, double& v);
/// InvertPoint, then the foot through owner's first-derivative Evaluate:
/// 36 when p - foot is not perpendicular to both partials within resabs.
KvI::errCode InvertWithFoot(KvSurface& owner, bs3_surf_def* s, PzGePoint3d const& p, par_pos const* guess,
                            double& u, double& v, PzGePoint3d& foot);
/// The hit test of a line against s through a temporary sheet body of a
/// copy of s (deleted before the call returns); hits are inverted through
/// owner's InVert with foot. Result: 0, 11 on a miss, else the last
/// inversion's code; 1 without a surface or for a line without a finite
/// point and direction.
KvI::errCode RayHitTest(KvSurface& owner, bs3_surf_def* s, PzGeRay3d const& line, double& u, double& v,
                        PzGePoint3d& hit);

// ---- flow lines -----------------------------------------------------------------------------------

/// Out: the exact iso-line of s at the parameter clamped into the range of
/// the other direction (u flow line when alongU), made rational. Result:
/// 0, or 1 with `line` unchanged when none was made.
KvI::errCode FlowLine(KvSurface& owner, bs3_surf_def* s, bool alongU, double at, KvCVCurve& line);
/// The flow line of `owner` (as FlowLine, at the clamped parameter) and a
/// cubic interpolating, at the distinct knots along the line and the thirds
/// of their spans, the surface points (crossPartials false) or the partials
/// across the line (true). Both curves change only when both were made.
/// Result: the last evaluation's, or 1 with both curves unchanged.
KvI::errCode FlowLinePair(KvSurface& owner, bs3_surf_def* s, bool alongU, double at, KvCVCurve& line,
                          KvCVCurve& second, bool crossPartials);
/// Simpson's estimate of the flow line's length over 12 steps of the
/// partial along it (owner's first-derivative Evaluate).
KvI::errCode ApproxFlowLineArcLength(KvSurface& owner, bool alongU, double at, double& length);

// ---- kernel form of a net ---------------------------------------------------------------------

/// Closure and periodicity of a numU x numV net (row by row): a direction is
/// closed when its first and last rows agree within resfit, periodic when
/// the unit seam tangents agree within resabs as well.
void ClassifyNetClosure(int numU, int numV, position const* net, int& closedU, int& periodicU, int& closedV,
                        int& periodicV);
/// Gives s the pole flags and the closed and periodic marks of its net,
/// rebuilding it when the pole flags change (s may be replaced). Leaves s
/// as it was when the kernel refuses.
void NormaliseSurfaceForm(bs3_surf_def*& s);

// ---- storage chunk -----------------------------------------------------------------------------

/// The KvSurface closure flags in chunk order: closedU, closedV, periodicU,
/// periodicV.
using KvClosureFlags = std::int32_t[4];
/// Writes chunk `id` of s: header, knots, net, weights when rational, and
/// `flags`. Result: 0 or the first failed write (the chunk is still
/// ended); 2, writing nothing, for a null stream or surface.
IOResult SaveNetChunk(ISave* save, bs3_surf_def* s, std::uint16_t id, KvClosureFlags const& flags);
/// Reads the rest of an opened net chunk, with the four flags when
/// withFlags, else the flags derived from the forms. Counts are checked
/// before anything is allocated and arrays are read in bounded pieces.
/// Out: `built`, the kernel surface (caller owns), or null; flags only with
/// a surface. Result: 0, the failed read's result, or 2 for bad counts or
/// a net the kernel refuses.
IOResult ReadNetChunk(ILoad* load, bool withFlags, bs3_surf_def*& built, KvClosureFlags& flags);

// ---- control-vertex edits ------------------------------------------------------------------------

/// Writes user vertex (i, j) of an edit copy e whose user net follows the
/// periodic flags, moving the seam vertices it drives and, at a corner of a
/// doubly periodic net, the four shared corners onto the meeting point of
/// the lines through their seam neighbours. Result: 0; 1 for (i, j) outside
/// the user net, a vertex without a finite point and positive weight or a
/// kernel failure (e unchanged), or when the corner lines are parallel (the
/// corners then stay).
KvI::errCode EditNetVertex(bs3_surf_def* e, int periodicU, int periodicV, int i, int j, KvControlVertex const& cv);
/// Opens owner's edit in the pending-edit record `Pending` on a copy of its
/// kernel surface (nothing without one).
template <class Pending, class Owner>
void BeginSurfaceEdit(Owner& owner) {
  Pending::Begin(&owner, [&owner] {
    bs3_surf_def* copy = nullptr;
    owner.GetCopyOfAcisBS3Surface(copy);
    return copy;
  });
}
/// Installs owner's open edit of `Pending` with its SetSheetBody (which
/// takes the copy over in every case) and leaves the lock.
template <class Pending, class Owner>
void EndSurfaceEdit(Owner& owner) {
  Pending::End(&owner, [&owner](bs3_surf_def*& pending) {
    owner.SetSheetBody(pending);
    pending = nullptr;
  });
}
/// Marks s closed and periodic in u (v) when periodicU (periodicV).
void MarkPeriodic(bs3_surf_def* s, int periodicU, int periodicV);
/// owner's BeginCVMods, SetControlVertexInner and EndCVMods. Result: that of
/// SetControlVertexInner.
KvI::errCode SetControlVertex(KvSurface& owner, int i, int j, KvControlVertex const& cv);
/// Out: a copy of s owned by the caller. Result: 0, or 1 with null.
KvI::errCode GetCopyOfAcisBS3Surface(bs3_surf_def* s, bs3_surf_def*& out);

}  // namespace KvAcisShared
