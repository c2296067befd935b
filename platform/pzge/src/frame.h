// Helpers that set up the frames of arcs and surfaces.
#pragma once

#include "pzge/tol.h"
#include "pzge/vector3d.h"

namespace pzge_detail {

/// One full turn, 2 pi.
inline constexpr double kTurn = 6.283185307179586;

/// A unit vector along v; `fallback` for a zero vector.
PzGeVector3d unit_or(const PzGeVector3d& v, const PzGeVector3d& fallback);

/// The unit part of ref perpendicular to the unit vector n; n's
/// perpendicular vector when ref has no such part.
PzGeVector3d unit_reference(const PzGeVector3d& ref, const PzGeVector3d& n);

/// true when a sweep of that many radians at that radius closes up under tol:
/// the chord across the gap is at most the equal-point value.
bool closes_up(double sweep, double radius, const PzGeTol& tol);

}  // namespace pzge_detail
