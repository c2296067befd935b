// Shape judgements on point sequences: flat, arc or neither for three
// samples, tangent estimates; the Line members (EndTangents, FindLongSegments,
// FindReversals, Centroid, CollapsedToCentroid, MeanAbsoluteDeviation) are
// declared with Line.
#pragma once

#include "core/line.h"

namespace vjlib {

/// 1 when the piece start-mid-end is flat within tol, 2 when it is a circular
/// arc (radius and angle written), 0 neither (mid farther than arcTol from the chord).
int ClassifyChord(const Point& start, const Point& mid, const Point& end, double tol, double arcTol, double* radius,
                  double* angle);
/// The tangent direction at p1 of the parabola through the three points with
/// chord-length parameters, written into out (zero when both segments vanish).
void ThreePointTangent(const Point& p0, const Point& p1, const Point& p2, Vector& out);

}  // namespace vjlib
