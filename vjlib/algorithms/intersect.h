// Curve and surface piece intersections by recursive subdivision.
#pragma once

#include "core/grid.h"
#include "core/line.h"
#include "core/vjarray.h"

namespace vjlib {

class B_Line;
class QelNurbsCurve;
class QelNurbsSurface;

/// *status of the curve intersections: the search ran to its end, or it
/// stopped at 50 hits with pieces left (the curves overlap along a stretch;
/// the hits found so far are returned).
enum CurveIntersectionStatus : int { kCurvesSearched = 0, kCurvesOverlap = 1 };

/// The crossings in the x-y plane of the Bezier curves of two control
/// polygons, found by halving both (at most 16 levels, box rejection) until
/// they are flat and intersecting their chords. Both polygons are work space
/// (their contents afterwards are unspecified). Each hit: the point (z 0),
/// param1 on A and param2 on B in [0, 1]; near duplicates (1e-9) removed.
/// *status (when given) as CurveIntersectionStatus.
PointXArray IntersectBezierPolygons(Line& polygonA, Line& polygonB, int* status = nullptr);
/// The crossings of a and b in the x-y plane, segment pair by segment pair,
/// each polished by Newton's method (tangential contacts are dropped):
/// point on a, param1 on a, param2 on b. keepDuplicates 0 removes repeats
/// within 1e-9 (a crossing at a knot is found by both segments).
/// *status (when given) is kCurvesOverlap when a segment pair overlaps.
PointXArray IntersectCurves(const QelNurbsCurve& a, const QelNurbsCurve& b, int keepDuplicates,
                            int* status = nullptr);
/// Where an end of one curve lies on the other (within 1e-5), found by short
/// probes across each end (ends of a first), or else where two ends meet at
/// an angle. param1 on a, param2 on b; empty when there is none.
PointXArray FindEndTouchPoints(const QelNurbsCurve& a, const QelNurbsCurve& b, int keepDuplicates);

/// The intersections of the Bezier polygon with the Bezier net, found by
/// subdividing both (at most 16 levels, box rejection) until they are flat.
/// Each hit: the point, param1 = u (along a row of the net), param2 = v
/// (down a column), param3 = t on the curve, all local to the pieces; at
/// most 50 hits, near duplicates (1e-9) removed, in the order found.
PointXArray IntersectBezierCurvePatch(const Line& polygon, const PointMatrix& net);

/// Rebuilds the index-aligned intersection polylines onA (on a) and onB (on
/// b) with count rows at even steps of params (one chord parameter per row
/// of onA), rows 1 .. count - 2 refined onto the intersection; rows 0 and
/// count - 1 are left for the caller (zero). Result: 0; -1 when a
/// refinement fails (the polylines are then unchanged).
int ResampleIntersectionPolylines(QelNurbsSurface& a, QelNurbsSurface& b, const Vector& params, int count,
                                  B_Line& onA, B_Line& onB);
/// Evens out the spacing along onA: a segment more than twice as long as
/// its neighbour gets a refined midpoint (kept when it lands inside the
/// segment). Result: the new point count.
int EvenOutIntersectionPolylines(B_Line& onA, B_Line& onB, QelNurbsSurface& a, QelNurbsSurface& b);
/// Rebuilds the branch from startA/startB to endA/endB by adaptive halving
/// (at most 10 pending intervals) until every chord's sagitta on a is below
/// 8 tol, each new point refined onto the intersection; beyond 4 x the rows
/// of onA it resamples evenly instead. closed nonzero closes the result.
/// Result: 0; -1 when a refinement fails (polylines unchanged); or the
/// resampling's result.
int TraceIntersectionBranch(QelNurbsSurface& a, QelNurbsSurface& b, B_Line& onA, B_Line& onB, Point startA,
                            Point endA, Point startB, Point endB, double tol, int closed);

}  // namespace vjlib
