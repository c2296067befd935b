// Segment and polyline intersection in the plane and in space.
#pragma once

#include "core/line.h"
#include "core/vjarray.h"

namespace vjlib {

/// Intersects segments p0-p1 and q0-q1 (two coordinates each). Result: 0-3
/// meeting (1 adds t1 outside [0, 1], 2 adds t2 outside; t1, t2 and the point
/// written), 4 parallel, 5 first segment a point, 6 second a point.
int IntersectSegments2d(const double* p0, const double* p1, const double* q0, const double* q1, double* t1,
                        double* t2, double* point);
/// As IntersectSegments2d in space: 0-3 when the lines meet within tol (the
/// point the midpoint of the two line points), 4 lines pass farther apart
/// (t1, t2 written), 5 parallel, 6 and 7 a point-like first or second segment.
int IntersectSegments3d(const double* p0, const double* p1, const double* q0, const double* q1, double* t1,
                        double* t2, double* point, double tol);
/// The intersections of polylines a and b over dims coordinates (0: a's
/// width): mode 1 the first segments as lines, mode 2 a against the line of
/// b's first segment, otherwise all segment pairs with box pruning.
/// Entries: point, segment and fraction on a, segment and fraction on b.
PointXArray IntersectPolylines(const Line& a, const Line& b, int dims, int mode, double tol);

}  // namespace vjlib
