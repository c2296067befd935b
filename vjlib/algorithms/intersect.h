// Curve and surface piece intersections by recursive subdivision.
#pragma once

#include "core/grid.h"
#include "core/line.h"
#include "core/vjarray.h"

namespace vjlib {

class QelNurbsCurve;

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

}  // namespace vjlib
