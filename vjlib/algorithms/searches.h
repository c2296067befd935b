// Damped Newton searches on curve parameters: the meeting point of two
// curves and the projection of a point onto a curve lying on a surface.
#pragma once

#include "core/point.h"

namespace vjlib {

class QelNurbsCurve;
class QelNurbsSurface;
class VjTolerance;

/// The closest pair of points of first (at t1) and second (at t2), searched
/// from t1, t2, or from estimated parameters when t1 < 0. Result: a 3-D PointX
/// with the midpoint of the pair, param1 = t1, param2 = t2, param3 = their
/// distance (below "JWJOINGAP": the curves meet). A vanishing derivative gives
/// param1 = -1 and an infinite distance. Only the span caches are written.
PointX CurveCurveMeetingPoint(const QelNurbsCurve& first, const QelNurbsCurve& second, double t1, double t2);

/// Newton search (50 steps) for the parameter *t of the (u, v) curve uvCurve
/// whose surface image lies nearest p, from start (negative: a polyline
/// estimate). *distance: the smallest distance seen. Result: 0 converged, 1
/// the step limit was reached (*t is then the best parameter seen).
int ProjectPointOnCurveOnSurface(const QelNurbsCurve& uvCurve, const Point& p, const QelNurbsSurface& surface,
                                 double start, double* t, double* distance, const VjTolerance& tol);

}  // namespace vjlib
