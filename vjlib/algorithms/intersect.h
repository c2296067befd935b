// Curve and surface piece intersections by recursive subdivision.
#pragma once

#include "core/grid.h"
#include "core/line.h"
#include "core/vjarray.h"

namespace vjlib {

/// The intersections of the Bezier polygon with the Bezier net, found by
/// subdividing both (at most 16 levels, box rejection) until they are flat.
/// Each hit: the point, param1 = u (along a row of the net), param2 = v
/// (down a column), param3 = t on the curve, all local to the pieces; at
/// most 50 hits, near duplicates (1e-9) removed, in the order found.
PointXArray IntersectBezierCurvePatch(const Line& polygon, const PointMatrix& net);

}  // namespace vjlib
